// The spreadsheet blocks' pages: Fill List through an application of its own, the read page's coupled fields and
// checks, the cell format and chart format conversions, Browse.
#include "office/flexcel/tests/FlExcelScene.h"

#include "office/flexcel/FlExcelChartCtrl.h"
#include "office/flexcel/FlExcelClasses.h"
#include "office/flexcel/FlExcelPages.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/ole/PropertyBag.h"
#include "platform/win/MessageBox.h"

namespace {

using namespace fmexcel::testing;
using fmexcel::CFlExcelChartCtrl;
using ChartScene = fm::testing::BlockScene<CFlExcelChartCtrl>;

// Control ids on the pages. Some serve more than one page: kNumberOfRows is used on the chart page
// as well as the read page.
constexpr int kWorkSheet = 209, kFileName = 202, kStartRow = 205, kStartColumn = 206, kEndRow = 236,
              kEndColumn = 235, kNumberOfRows = 217, kNumberOfColumns = 216, kSpecifyRows = 241;

// Hands the block to a page as a property frame would, but without a frame, so a test can type,
// select and leave fields directly. The check is EXPECT and not ASSERT because a function that
// returns a value cannot use ASSERT.
template <class Page>
fm::ComPtr<Page> open_page(IUnknown* block) {
  auto page = fm::make_object<Page>();
  IUnknown* objects[] = {block};
  EXPECT_EQ(page->SetObjects(1, objects), S_OK);
  return page;
}

class Pages : public SheetTest {};

TEST_F(Pages, FillListReadsTheSheetsThroughAnApplicationOfItsOwn) {
  ASSERT_EQ(fmsheet::write_fixture(fm::map_path("C:\\d\\three.xlsx"), {{"Data", {}}, {"Sheet2", {}}, {"Notes", {}}}),
            "");
  ReadScene s;
  auto page = open_page<fmexcel::ReadPage>(s.block->unknown());
  ASSERT_EQ(page->type(kFileName, "C:\\d\\three.xlsx"), S_OK);
  // Typed before the list is filled, so the test can see that filling keeps the current sheet and
  // selects it, here item 1 of three.
  ASSERT_EQ(page->type(kWorkSheet, "Sheet2"), S_OK);
  ASSERT_EQ(page->click(208), S_OK);
  EXPECT_EQ(page->items(kWorkSheet), (std::vector<std::string>{"Data", "Sheet2", "Notes"}));
  EXPECT_EQ(page->selection(kWorkSheet), 1);
  EXPECT_EQ(page->text(kWorkSheet), "Sheet2");
  // The block's shared link has no application even now: the page started one for itself and quit
  // it again.
  EXPECT_FALSE(fmexcel::spreadsheet_link()->ApplicationRef);
  EXPECT_EQ(fmsheet::live_instances(), 0);
  EXPECT_EQ(fmsheet::call_log().back(), "#1 Application.Quit()");

  // A wrong name: the message, the list as it was, and still no application left behind.
  ASSERT_EQ(page->type(kFileName, "C:\\d\\none.xlsx"), S_OK);
  // The second argument is text the message must contain. That no answer is left pending
  // afterwards proves that the message was shown.
  fm::dialog_answer_next(IDOK, "Could not open file specified");
  ASSERT_EQ(page->click(208), S_OK);
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
  EXPECT_EQ(page->items(kWorkSheet).size(), 3u);
  EXPECT_EQ(fmsheet::live_instances(), 0);
  // One instance for each click, the failed one included; neither is still running.
  EXPECT_EQ(fmsheet::instances_created(), 2);
  // Chosen from the list, the sheet's name is the field's text.
  ASSERT_EQ(page->select(kWorkSheet, 2), S_OK);
  // The chosen name reaches the block with Apply.
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(fm::describe(s.get("WorkSheet")), "BSTR \"Notes\"");
}

TEST_F(Pages, LeavingAFieldOfTheReadPageDerivesItsPartner) {
  ReadScene s;
  auto page = open_page<fmexcel::ReadPage>(s.block->unknown());
  ASSERT_EQ(page->type(kStartColumn, "Z"), S_OK);
  ASSERT_EQ(page->select(242, 1), S_OK);  // by number of columns
  struct Case {
    const char* columns;
    const char* end;
  } cases[] = {{"3", "AB"}, {"300", "IV"}, {"2147483647", "A"}};
  // The end is start + number - 1, with Z as 26. Three columns give 28, AB; 300 give 325, which is
  // held at 256, IV. The last number takes the sum past the range of a 32-bit LONG, and the field
  // must show A.
  for (const Case& c : cases) {
    ASSERT_EQ(page->type(kNumberOfColumns, c.columns), S_OK);
    ASSERT_EQ(page->leave(kNumberOfColumns), S_OK);
    EXPECT_EQ(page->text(kEndColumn), c.end) << c.columns;
  }
  ASSERT_EQ(page->select(242, 0), S_OK);
  ASSERT_EQ(page->type(kEndColumn, " ab "), S_OK);
  ASSERT_EQ(page->leave(kEndColumn), S_OK);
  EXPECT_EQ(page->text(kEndColumn), "AB");
  // The other direction: AB is 28, and 28 - 26 + 1 = 3 columns.
  EXPECT_EQ(page->text(kNumberOfColumns), "3");
  ASSERT_EQ(page->type(kStartColumn, "300"), S_OK);  // clamped to 256 by the page
  ASSERT_EQ(page->leave(kStartColumn), S_OK);
  EXPECT_EQ(page->text(kStartColumn), "IV");
  ASSERT_EQ(page->type(kStartRow, "4"), S_OK);
  ASSERT_EQ(page->select(kSpecifyRows, 1), S_OK);
  ASSERT_EQ(page->type(kNumberOfRows, "5"), S_OK);
  ASSERT_EQ(page->leave(kNumberOfRows), S_OK);
  // 4 + 5 - 1 = 8, since the start row is itself one of the five.
  EXPECT_EQ(page->text(kEndRow), "8");
  ASSERT_EQ(page->select(kSpecifyRows, 0), S_OK);
  ASSERT_EQ(page->type(kEndRow, "20"), S_OK);
  ASSERT_EQ(page->leave(kEndRow), S_OK);
  // 20 - 4 + 1 = 17, both ends counted.
  EXPECT_EQ(page->text(kNumberOfRows), "17");
}

TEST_F(Pages, TheReadPageRefusesRowsAndColumnsThatMeanNothing) {
  ReadScene s;
  {
    auto page = open_page<fmexcel::ReadPage>(s.block->unknown());
    ASSERT_EQ(page->type(kStartRow, "10"), S_OK);
    ASSERT_EQ(page->type(kEndRow, "5"), S_OK);
    ASSERT_EQ(page->select(kSpecifyRows, 0), S_OK);
    fm::dialog_answer_next(IDOK, "End Row must be greater than or equal to Start Row");
    // A refused Apply moves the focus to the offending field, leaves the page dirty and writes
    // nothing: the block's StartRow is still 1, not 10.
    EXPECT_EQ(page->Apply(), E_FAIL);
    EXPECT_EQ(page->focused(), kEndRow);
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    EXPECT_EQ(s.get("StartRow").lVal, 1);
  }
  struct Case {
    const char* column;
    const char* refusal;  // nullptr: accepted
  } cases[] = {{"A1", nullptr}, {"IW", "IW is not a valid column identifier"}, {"ABC", "no more than 2"}};
  // Each case opens a new page, so a refused text does not carry over to the next. IW is one past
  // IV, the last column allowed; ABC fails on its length alone, while A1 has two characters and is
  // accepted.
  for (const Case& c : cases) {
    auto page = open_page<fmexcel::ReadPage>(s.block->unknown());
    ASSERT_EQ(page->type(kStartColumn, c.column), S_OK);
    if (c.refusal) fm::dialog_answer_next(IDOK, c.refusal);
    EXPECT_EQ(page->Apply(), c.refusal ? E_FAIL : S_OK) << c.column;
    if (c.refusal) {
      EXPECT_EQ(page->focused(), kStartColumn);
    }
  }
  // The second Specify item: the number is given, the end derived; also as the page opens.
  auto page = open_page<fmexcel::ReadPage>(s.block->unknown());
  EXPECT_TRUE(page->enabled(kEndRow));
  EXPECT_FALSE(page->enabled(kNumberOfRows));
  ASSERT_EQ(page->select(kSpecifyRows, 1), S_OK);
  EXPECT_FALSE(page->enabled(kEndRow));
  EXPECT_TRUE(page->enabled(kNumberOfRows));
  // Set on the block and not on the page, so the reopened page must work out which fields to
  // disable from the stored value as it loads.
  s.put("SpecifyRows", Variant(1));
  auto reopened = open_page<fmexcel::ReadPage>(s.block->unknown());
  EXPECT_FALSE(reopened->enabled(kEndRow));
  EXPECT_TRUE(reopened->enabled(kNumberOfRows));
}

TEST_F(Pages, TheCellFormatPageShowsAndStoresTheBits) {
  WriteScene s;
  auto page = open_page<fmexcel::CellFormatPage>(s.block->unknown());
  EXPECT_EQ(page->text(214), "Black");
  EXPECT_EQ(page->text(215), "No Fill");
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(s.get("CellFormat").lVal, 0x80400);
  // The low three bits are bold, italic and underline; a font colour is one bit from 3 to 10 and a
  // fill one bit from 11 to 19. So 1 << 3 and 1 << 11 are the same grey as font and as fill. 0x60
  // sets two font bits and no fill bit, and the page falls back to Black and No Fill.
  struct Case {
    LONG bits;
    const char* font;
    const char* fill;
    bool bold, underline;
  } cases[] = {{0x60, "Black", "No Fill", false, false},
               {0x1 | (1 << 8) | (1 << 15), "Red", "Blue", true, false},
               {0x4 | (1 << 3) | (1 << 11), "Dark Gray (50%)", "Dark Gray (50%)", false, true}};
  for (const Case& c : cases) {
    s.put("CellFormat", Variant(c.bits));
    auto shown = open_page<fmexcel::CellFormatPage>(s.block->unknown());
    EXPECT_EQ(shown->text(214), c.font) << c.bits;
    EXPECT_EQ(shown->text(215), c.fill) << c.bits;
    EXPECT_EQ(shown->checked(211), c.bold);
    EXPECT_EQ(shown->checked(213), c.underline);
  }
  ASSERT_EQ(page->check(212, true), S_OK);
  ASSERT_EQ(page->select(214, 1), S_OK);
  ASSERT_EQ(page->select(215, 4), S_OK);
  // This page was opened before the cases ran and keeps its own fields, so Apply replaces the
  // whole value and nothing of the last case survives: 0x2 is italic, 1 << 9 font item 1, 1 << 14
  // fill item 4.
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(s.get("CellFormat").lVal, 0x2 | (1 << 9) | (1 << 14));
}

// A block that answers a chart type no list holds.
class OddChart final : public fm::DispatchObject<OddChart> {
 public:
  // ChartType is the one member offered, so the page gets no answer for the format or the scale.
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<OddChart>;
    static const fm::DispatchTable table(fm::guid("{1C0D3B40-5A6E-4F71-8E92-0B3C4D5E6F70}"), "OddChart",
                                         {M::get<&OddChart::get_ChartType, VT_I4>("ChartType", 11)});
    return table;
  }
  HRESULT get_ChartType(LONG* out) {
    *out = 7;
    return S_OK;
  }
};

TEST_F(Pages, TheChartFormatPageMapsTypesAndFormats) {
  ChartScene s;
  {
    auto page = open_page<fmexcel::ChartFormatPage>(s.block->unknown());
    EXPECT_EQ(page->text(223), "Line");
    EXPECT_EQ(page->text(224), "2 - Lines only - no data points");
    // The scale fields are disabled while box 229 is checked, and clearing it enables them at
    // once, before Apply.
    EXPECT_FALSE(page->enabled(230));
    EXPECT_FALSE(page->enabled(231));
    ASSERT_EQ(page->check(229, false), S_OK);
    EXPECT_TRUE(page->enabled(231));
    ASSERT_EQ(page->select(223, 4), S_OK);
    // A new type brings its own list of formats with none chosen; applied like that, ChartFormat
    // is stored as 0.
    EXPECT_EQ(page->selection(224), -1);
    EXPECT_EQ(page->items(224).size(), 6u);
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(s.get("ChartType").iVal, -4169);
    EXPECT_EQ(s.get("ChartFormat").iVal, 0);
    EXPECT_EQ(s.get("AutoScale").boolVal, VARIANT_FALSE);
  }
  // Both values are set before the page opens, because it takes its fields from the block at that
  // moment.
  s.put("ChartType", Variant(-4120));
  s.put("ChartFormat", Variant(7));
  auto doughnut = open_page<fmexcel::ChartFormatPage>(s.block->unknown());
  EXPECT_EQ(doughnut->selection(223), 14);
  EXPECT_EQ(doughnut->text(224), "7 - All slices exploded with series and data(%) labels");
  ASSERT_EQ(doughnut->select(223, 2), S_OK);
  // Formats are numbered from 1 and list items from 0, so item 4 is format 5.
  EXPECT_EQ(doughnut->items(224)[4], "5 - 100% stacked column chart");
  auto odd = fm::make_object<OddChart>();
  // The type 7 is in no list, and the page must still open, showing Line.
  auto unknown_type = open_page<fmexcel::ChartFormatPage>(odd->unknown());
  EXPECT_EQ(unknown_type->text(223), "Line");
}

TEST_F(Pages, BrowseOffersWorkbooksAndTheChartPageBoundsItsRows) {
  WriteScene s;
  auto page = open_page<fmexcel::WritePage>(s.block->unknown());
  EXPECT_TRUE(page->visible(204));
  // Empties the dialog log, so the single entry expected below is the one this click makes.
  fm::forms::reset_common_dialogs_for_test();
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\d\\template.xls"});
  ASSERT_EQ(page->click(246), S_OK);
  EXPECT_EQ(page->text(245), "C:\\d\\template.xls");
  const auto log = fm::forms::common_dialog_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, "FileOpen");
  EXPECT_EQ(log[0].default_ext, "xls");
  EXPECT_EQ(log[0].filters, (std::vector<std::pair<std::string, std::string>>{
                                {"Excel files (*.xls, *.xlb, *.xlw)", "*.xls;*.xlb;*.xlw"}, {"All files (*.*)", "*.*"}}));
  ReadScene r;
  // The same page class serves both blocks and hides field 204 when the block is a read block.
  EXPECT_FALSE(open_page<fmexcel::WritePage>(r.block->unknown())->visible(204));

  ChartScene c;
  auto chart = open_page<fmexcel::ChartPage>(c.block->unknown());
  EXPECT_EQ(chart->text(220), "Columns");
  ASSERT_EQ(chart->select(220, 0), S_OK);
  // One above the limit; the limit itself is accepted further down, so the range includes 65536.
  ASSERT_EQ(chart->type(kNumberOfRows, "65537"), S_OK);
  fm::dialog_answer_next(IDOK, "between 1 and 65536");
  EXPECT_EQ(chart->Apply(), E_FAIL);
  EXPECT_EQ(chart->focused(), kNumberOfRows);
  ASSERT_EQ(chart->type(kNumberOfRows, "65536"), S_OK);
  ASSERT_EQ(chart->Apply(), S_OK);
  // List item 0 is stored as 1, not as its index.
  EXPECT_EQ(c.get("PlotBy").iVal, 1);
  EXPECT_EQ(c.get("NumberOfRows").lVal, 65536);
}

TEST_F(Pages, EachBlockShowsItsTwoPages) {
  // SetUp registers just the application. This test goes through the block's own property frame
  // instead of open_page, so FlExcel is registered first.
  ASSERT_EQ(fm::testing::register_deliverables({"FlExcel"}), S_OK);
  WriteScene s;
  // The answer is queued ahead of the call, which would otherwise have nothing to close the frame
  // with. A cancelled frame still counts as shown, hence the -1.
  fm::dialog_answer_next(IDCANCEL, "FlExcelWrite Control");
  EXPECT_EQ(fm::describe(s.call("ShowPropertyPages")), "BOOL -1");
  const auto frames = fm::dialog_log();
  ASSERT_FALSE(frames.empty());
  EXPECT_NE(frames.back().find("PropertyFrame(FlExcelWrite Control|General|Format"), std::string::npos)
      << frames.back();
}

}  // namespace
