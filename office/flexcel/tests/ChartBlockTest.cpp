// The chart block: the calls of a run in order, the wizard's arguments, the value axis both ways, loaded
// settings, cancel and failures.
#include "office/flexcel/tests/FlExcelScene.h"

#include <sstream>

#include "office/flexcel/FlExcelChartCtrl.h"
#include "platform/ole/PropertyBag.h"
#include "platform/ole/Stream.h"

namespace {

using namespace fmexcel::testing;
using fmexcel::CFlExcelChartCtrl;
using ChartScene = fm::testing::BlockScene<CFlExcelChartCtrl>;

// The whole event trace of a run that succeeds. It is compared for equality, so an extra, missing
// or reordered event fails the check.
constexpr const char* kChartRun = "RunBlock, ErrorOut(self,0,\"No Errors\"), StatusReady, ControlOut";

// The log's lines from the chart collection on, without instance numbers.
std::string chart_calls() {
  std::string calls, line;
  std::istringstream lines(fmsheet::call_log_text());
  bool from_charts = false;
  while (std::getline(lines, line)) {
    // The flag stays set once the chart collection has been fetched, so calls made earlier in the
    // run, such as those that open the workbook, are left out and every later line is kept.
    from_charts = from_charts || line.find("Workbook.Charts") != std::string::npos;
    // Three characters are cut from each line, which fits a prefix like "#1 " and so relies on
    // instance numbers of one digit.
    if (from_charts) calls += (calls.empty() ? "" : "\n") + line.substr(3);
  }
  return calls;
}

class ChartBlock : public SheetTest {
 protected:
  // A block over A1:A3 of the fixture book with these numbers.
  void aim(ChartScene& s, std::vector<Variant> values) {
    // The workbook has to hold the numbers before a run reads them. The row count is taken from
    // the same vector, so three values give the source range A1:A3.
    book(column(values));
    s.put("FileName", Variant(kBook));
    s.put("NumberOfRows", Variant(static_cast<LONG>(values.size())));
    s.wire();
    // Events raised while the scene was being set up are dropped here, so that a later trace holds
    // the run alone.
    s.box.clear_trace();
  }
};

TEST_F(ChartBlock, TheFirstRunAddsTheChartSheetTheNextRedrawsIt) {
  ChartScene s;
  aim(s, {Variant(3.0), Variant(12.0), Variant(27.0)});
  s.put("ChartTitle", Variant("Beats"));
  s.put("ControlIn", Variant(true));
  EXPECT_EQ(s.trace(), kChartRun);
  // The chart is looked up by name before one is added, and it gets its name only after the wizard
  // has run. The limits are read last, after both have been set to automatic, because the
  // application works them out.
  EXPECT_EQ(chart_calls(),
            "Workbook.Charts\n"
            "Charts.Item(BSTR \"Chart1\")\n"
            "Charts.Add(missing x3)\n"
            "Chart.ChartWizard(DISPATCH object, I2 4, I2 2, I2 2, I2 0, I2 0, I2 1, BSTR \"Beats\", BSTR \"\", "
            "BSTR \"\", missing)\n"
            "Chart.Name = BSTR \"Chart1\"\n"
            "Chart.Axes(I4 2, I4 1)\n"
            "Axis.MaximumScaleIsAuto = BOOL TRUE\n"
            "Axis.MinimumScaleIsAuto = BOOL TRUE\n"
            "Axis.MaximumScale\n"
            "Axis.MinimumScale");
  // The data ends at 27 and the axis at 30: the property holds the limit read back from the
  // application, not the largest value.
  EXPECT_EQ(s.get("YAxisMaximum").dblVal, 30);
  EXPECT_EQ(s.get("YAxisMinimum").dblVal, 0);
  EXPECT_EQ(s.get("ChartObject").vt, VT_DISPATCH);
  fmsheet::clear_call_log();
  s.put("ControlIn", Variant(true));
  const std::string again = fmsheet::call_log_text();
  EXPECT_EQ(again.find("Charts.Add"), std::string::npos) << again;
  // This searches the raw log, hence the "#1 " prefix. The wizard call directly after the lookup
  // shows that the chart found by name is redrawn, with no second naming step in between.
  EXPECT_NE(again.find("Charts.Item(BSTR \"Chart1\")\n#1 Chart.ChartWizard"), std::string::npos) << again;
}

TEST_F(ChartBlock, TheChartIsSavedWithTheWorkbookWhenTheBlockGoes) {
  {
    // The inner scope matters: the block must be destroyed before the saved workbook is opened
    // below, since the save under check belongs to its end.
    ChartScene s;
    aim(s, {Variant(3.0), Variant(12.0), Variant(27.0)});
    s.put("ChartTitle", Variant("Beats"));
    s.put("CategoryTitle", Variant("Minute"));
    s.put("ValueTitle", Variant("Rate"));
    s.call("Operate");
  }
  SavedBook saved(kBook);
  ASSERT_EQ(saved.workbook.vt, VT_DISPATCH);
  Variant charts, chart;
  ASSERT_EQ(fm::DispatchDriver(fm::ComPtr<IDispatch>(saved.workbook.pdispVal)).get(121, &charts), S_OK);
  fm::DispatchDriver collection(fm::ComPtr<IDispatch>(charts.pdispVal));
  LONG count = 0;
  ASSERT_EQ(collection.get_as<VT_I4>(118, &count), S_OK);
  // A count of one shows that the run left a single chart in the collection; the lookup by name
  // then shows it is the right one.
  EXPECT_EQ(count, 1);
  const Variant name("Chart1");
  ASSERT_EQ(collection.get(170, &chart, {static_cast<const VARIANT*>(&name), 1}), S_OK);
  EXPECT_EQ(fmsheet::describe_chart(chart.pdispVal),
            "Chart1: type 4 format 1 by columns of Sheet1!A1:A3, legend, titles \"Beats\" \"Minute\" \"Rate\", "
            "limits auto auto");
}

TEST_F(ChartBlock, TheValueAxisIsScaledByTheApplicationOrSetByTheBlock) {
  {
    ChartScene s;
    aim(s, {Variant(-4.0), Variant(9.0)});
    s.call("Operate");
    // With automatic scaling both properties take the application's limits: data from -4 to 9
    // gives an axis from -4 to 10.
    EXPECT_EQ(s.get("YAxisMinimum").dblVal, -4);
    EXPECT_EQ(s.get("YAxisMaximum").dblVal, 10);
  }
  // Equal limits leave no range to show, so 5 and 5 send nothing to the axis, although it is still
  // fetched. For 50 and -5 the maximum is put first, then the minimum.
  struct Case {
    double maximum, minimum;
    const char* axis_puts;
  } cases[] = {{5, 5, ""}, {50, -5, "Axis.MaximumScale = R8 50\nAxis.MinimumScale = R8 -5"}};
  for (const Case& c : cases) {
    ChartScene s;
    aim(s, {Variant(1.0), Variant(2.0)});
    s.put("AutoScale", Variant(false));
    s.put("YAxisMaximum", Variant(c.maximum));
    s.put("YAxisMinimum", Variant(c.minimum));
    fmsheet::clear_call_log();
    s.call("Operate");
    const std::string calls = chart_calls();
    const std::string axes = "Chart.Axes(I4 2, I4 1)";
    ASSERT_NE(calls.find(axes), std::string::npos) << calls;
    std::string after = calls.substr(calls.find(axes) + axes.size());
    // The text after the axis call starts with a line break when more calls follow. Removing it
    // lets the rest be compared with the expected puts, and an empty rest stays empty.
    if (!after.empty()) after.erase(0, 1);
    EXPECT_EQ(after, c.axis_puts) << calls;
    // The maximum set by the user survives the run, even in the case where it was not sent.
    EXPECT_EQ(s.get("YAxisMaximum").dblVal, c.maximum);
  }
}

TEST_F(ChartBlock, AFormatTheTypeLacksIsSentAndStoredAsOne) {
  ChartScene s;
  aim(s, {Variant(1.0), Variant(2.0)});
  // The put itself does not settle the format: 9 is replaced during the run, so both the wizard
  // argument and the property read afterwards are 1.
  s.put("ChartFormat", Variant(9));
  s.put("ChartType", Variant(7));  // no chart type: ignored
  EXPECT_EQ(s.get("ChartType").iVal, 4);
  s.put("PlotBy", Variant(3));
  EXPECT_EQ(s.get("PlotBy").iVal, 2);
  s.call("Operate");
  EXPECT_NE(chart_calls().find("ChartWizard(DISPATCH object, I2 4, I2 1, I2 2,"), std::string::npos) << chart_calls();
  EXPECT_EQ(s.get("ChartFormat").iVal, 1);
}

TEST_F(ChartBlock, LoadedSettingsAreChecked) {
  auto bag = fm::ole::PropertyBag::create();
  // A maximum of 0 below a minimum of 1 is not a usable range, and loading replaces both limits
  // with 10 and 0 instead of repairing one of them.
  bag->WriteProperty("YAxisMaximum", Variant(0.0));
  bag->WriteProperty("YAxisMinimum", Variant(1.0));
  bag->WriteProperty("PlotBy", Variant(7));
  bag->WriteProperty("ChartType", Variant(7));
  ChartScene s(true, bag.get());
  EXPECT_EQ(s.get("YAxisMaximum").dblVal, 10);
  EXPECT_EQ(s.get("YAxisMinimum").dblVal, 0);
  EXPECT_EQ(s.get("PlotBy").iVal, 2);
  EXPECT_EQ(s.get("ChartType").iVal, 4);
  // Saved and loaded again, every item comes back.
  s.put("ChartType", Variant(-4120));
  s.put("ChartName", Variant("Rates"));
  s.put("HasLegend", Variant(false));
  auto again = fm::ole::PropertyBag::create();
  fm::ComPtr<IPersistPropertyBag> persist;
  ASSERT_EQ(s.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
  // The last argument asks for all properties to be saved, including those that still have their
  // default value.
  ASSERT_EQ(persist->Save(again.get(), TRUE, TRUE), S_OK);
  ChartScene loaded(true, again.get());
  EXPECT_EQ(loaded.get("ChartType").iVal, -4120);
  EXPECT_EQ(fm::describe(loaded.get("ChartName")), "BSTR \"Rates\"");
  EXPECT_EQ(loaded.get("HasLegend").boolVal, VARIANT_FALSE);
}

TEST_F(ChartBlock, ACancelledRunStartsNothing) {
  ChartScene s;
  aim(s, {Variant(1.0), Variant(2.0)});
  // The cancel is put from inside the RunBlock handler, while the run is waiting on that event.
  // The trace then ends without StatusReady, ErrorOut or ControlOut, and the spreadsheet
  // application gets no call at all.
  s.on("RunBlock", [&] { s.put("CancelBlock", Variant(1)); });
  fmsheet::clear_call_log();
  s.put("ControlIn", Variant(true));
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
  EXPECT_EQ(fmsheet::call_log_text(), "");
}

TEST_F(ChartBlock, FailuresReportTheirCodes) {
  struct Case {
    const char* what;
    LONG code;
    const char* text;
  } cases[] = {{"the wizard raises", kInvalidInputCode, "Invalid input"},
               {"the step throws", static_cast<LONG>(0x80070057), nullptr},
               {"the data sheet is missing", kInvalidInputCode, "Invalid input"}};
  for (const Case& c : cases) {
    // Each case gets its own block, so a status left by one failure cannot satisfy the next case.
    ChartScene s;
    aim(s, {Variant(1.0), Variant(2.0)});
    const std::string what = c.what;
    if (what == "the wizard raises") fmsheet::fail_next("Chart.ChartWizard", kInvalidInputCode, "Refused.");
    if (what == "the step throws") CFlExcelChartCtrl::throw_in_next_chart_step_for_test();
    if (what == "the data sheet is missing") s.put("WorkSheet", Variant("Data"));
    s.call("Operate");
    EXPECT_EQ(s.get("StatusCode").lVal, c.code) << c.what;
    if (c.text) {
      EXPECT_EQ(s.block->status_text(), c.text) << c.what;
    }
    EXPECT_NE(s.trace().find("ErrorOccurred"), std::string::npos) << c.what;
  }
}

TEST_F(ChartBlock, TheStreamKeepsTheItemsInTheirStoredOrder) {
  auto stream = fm::ole::MemoryStream::create();
  {
    ChartScene s;
    const std::pair<const char*, Variant> puts[] = {
        {"FileName", Variant("f")},   {"WorkSheet", Variant("s")},     {"StartColumn", Variant("C")},
        {"StartRow", Variant(7)},     {"NumberOfColumns", Variant(2)}, {"NumberOfRows", Variant(3)},
        {"AutoScale", Variant(false)}, {"ChartType", Variant(-4120)},  {"PlotBy", Variant(1)},
        {"YAxisMaximum", Variant(50.0)}, {"YAxisMinimum", Variant(-5.0)}, {"ChartFormat", Variant(3)},
        {"ChartTitle", Variant("T")}, {"HasLegend", Variant(false)},   {"CategoryTitle", Variant("C")},
        {"ValueTitle", Variant("V")}, {"ChartName", Variant("N")}};
    for (const auto& [name, value] : puts) ASSERT_EQ(s.put(name, value), S_OK) << name;
    fm::ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(s.block->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(persist.put())), S_OK);
    ASSERT_EQ(persist->Save(stream.get(), TRUE), S_OK);
  }
  // Texts are stored as a length byte and their characters, so "f" is 0166. Numbers are
  // little-endian: row 7 is 07000000, and the chart type -4120 takes two bytes, e8ef. Reordering
  // the stored items would break streams already saved.
  const std::string own = "0166" "0173" "0143" "07000000" "02000000" "03000000" "01000000" "00000000" "e8ef" "0100"
                          "0000000000004940" "00000000000014c0" "0300" "0154" "00000000" "0143" "0156" "014e";
  const std::string hex = stream->hex();
  // Without this check a shorter stream would make the unsigned subtraction below wrap around.
  ASSERT_GE(hex.size(), own.size());
  // Only the tail is compared, because the block's own items come last in the stream.
  EXPECT_EQ(hex.substr(hex.size() - own.size()), own);
  // Saving leaves the position at the end, so the stream is rewound before the second block loads
  // from it.
  stream->Seek(0, 0, nullptr);
  fm::testing::TestContainer box;
  auto block = fm::make_object<CFlExcelChartCtrl>();
  ASSERT_NE(box.add_from_stream(block.get(), "Loaded", stream.get()), nullptr);
  fm::DispatchDriver d(fm::ComPtr<IDispatch>(block->self_dispatch()));
  Variant v;
  d.get("YAxisMinimum", &v);
  EXPECT_EQ(fm::describe(v), "R8 -5");
  d.get("ChartType", &v);
  // The type must come back as a signed 16-bit value; read as unsigned, the same two bytes would
  // give 61416.
  EXPECT_EQ(fm::describe(v), "I2 -4120");
  box.remove("Loaded");
}

}  // namespace
