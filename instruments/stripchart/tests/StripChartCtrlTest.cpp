// The strip chart control: Data appends, refusals, the run, repaints, the picture and the stored settings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "instruments/base/tests/InstrumentScene.h"
#include "instruments/stripchart/StripChartCtrl.h"

namespace fmvi {
namespace {

using ChartScene = testing::Scene<CStripChartCtrl>;
using Floats = std::vector<float>;

// A (traces x samples) R4 array whose element (t, s) is first + s + 10000 t.
fm::Variant chunk(ULONG traces, ULONG samples, float first = 0) {
  fm::SafeArray a = fm::SafeArray::create(VT_R4, {{traces, 0}, {samples, 0}});
  for (ULONG t = 0; t < traces; ++t)
    for (ULONG s = 0; s < samples; ++s) *a.at<float>({LONG(t), LONG(s)}) = first + float(s) + 10000.0f * float(t);
  return fm::Variant(std::move(a));
}

// Both ends are included, so counting(0, 3) has four values. Adding 1 is exact in a float for
// whole numbers of this size, so the results can be compared for equality.
Floats counting(float from, float to) {
  Floats out;
  for (float x = from; x <= to; ++x) out.push_back(x);
  return out;
}

// ---- Data ------------------------------------------------------------------------------------------------------

TEST(StripChartData, PutsAppendInOrderAndDropTheOldestOnceFull) {
  // The spacing is put before the data so that the capacity is already 431 when samples arrive: 10
  // / (1/43) is 430 steps, plus one sample.
  ChartScene s;
  ASSERT_EQ(s.put("XSpacing", fm::Variant(1.0 / 43)), S_OK);  // as FMDivide2 gives it: 431 samples kept
  ASSERT_EQ(s.block->history().capacity(), 431u);
  ASSERT_EQ(s.put("Data", chunk(2, 217, 0)), S_OK);
  EXPECT_EQ(s.block->history().samples(0), counting(0, 216));
  ASSERT_EQ(s.put("Data", chunk(2, 217, 217)), S_OK);
  // Two puts bring 434 samples, 0 to 433, into room for 431, so the oldest three, 0 to 2, are
  // gone.
  EXPECT_EQ(s.block->history().samples(0), counting(3, 433));  // the newest is the second put's last
  EXPECT_EQ(s.block->history().samples(1), counting(10003, 10433));
  EXPECT_EQ(s.block->history().trace_count(), 2u);
}

// Values without a trace dimension extend trace 0 alone. The traces may then differ in length,
// here seven samples against three, and trace 1 is neither padded nor cleared.
TEST(StripChartData, ANumberIsOneSampleOfTraceZeroAndOtherTracesKeepTheirs) {
  ChartScene s;
  s.put("Data", chunk(2, 3, 0));
  s.put("Data", fm::Variant(2.5));
  s.put("Data", fm::Variant(std::int16_t(7)));
  s.put("Data", testing::floats({8, 9}));  // a 1-D array is trace 0
  EXPECT_EQ(s.block->history().samples(0), (Floats{0, 1, 2, 2.5f, 7, 8, 9}));
  EXPECT_EQ(s.block->history().samples(1), (Floats{10000, 10001, 10002}));
}

TEST(StripChartData, AGrowingBeatWaveKeepsTheHistoryBounded) {
  ChartScene s;  // 0.02 apart: 501 samples
  // k runs from 240 to 2160, so the early puts are shorter than the 501 samples kept and those
  // from 720 on are longer. This covers both the wrapping write in append and the cut to the
  // newest samples of one put.
  for (ULONG k = 240; k < 2400; k += 240) s.put("Data", chunk(5, k, float(k)));
  for (std::size_t t = 0; t < 5; ++t) EXPECT_EQ(s.block->history().size(t), 501u) << t;
  // The last put starts at 2160 and has 2160 samples, so its final one is 2160 + 2159 = 4319, at
  // index 500 of 501.
  EXPECT_EQ(s.block->history().at(0, 500), float(2160 + 2159));
}

TEST(StripChartData, ANewSpacingKeepsTheNewestSamples) {
  ChartScene s;
  s.put("Data", testing::floats(counting(0, 500)));
  s.put("XSpacing", fm::Variant(0.1f));  // 10 / F32(0.1) is just below 100: still 101 samples
  EXPECT_EQ(s.block->history().samples(0), counting(400, 500));
  // Going back to the finer spacing makes room for 501 samples again, but those dropped at 101 do
  // not return.
  s.put("XSpacing", fm::Variant(0.02));
  EXPECT_EQ(s.block->history().samples(0), counting(400, 500));
  s.put("Data", testing::floats({501, 502}));
  // The 101 samples kept plus 2 new ones make 103. The append goes into a buffer that has been
  // resized twice, so it also checks that the write position was set right.
  EXPECT_EQ(s.block->history().size(0), 103u);
  EXPECT_EQ(s.block->history().at(0, 102), 502.0f);
}

// ---- Refusals --------------------------------------------------------------------------------------------------

TEST(StripChartRefusals, BadValuesAreRefusedByADirectCallAndChangeNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  fm::SafeArray cube = fm::SafeArray::create(VT_R4, {{1, 0}, {1, 0}, {1, 0}});
  // The cases cover too many traces, too many dimensions, values that are not numbers, a spacing
  // that is not positive or not finite, axis bounds that are not finite, and colours that are an
  // unknown name or too large for 32 bits.
  struct Case {
    const char* member;
    fm::Variant value;
  } cases[] = {
      {"Data", chunk(33, 2)},
      {"Data", fm::Variant(std::move(cube))},
      {"Data", fm::Variant("1.5")},
      {"Data", fm::Variant()},
      {"XSpacing", fm::Variant(0.0)},
      {"XSpacing", fm::Variant(-0.1)},
      {"XSpacing", fm::Variant(inf)},
      {"YMin", fm::Variant(std::nan(""))},
      {"YMax", fm::Variant(-inf)},
      {"PlotBackground", fm::Variant("dark olive")},
      {"PlotBackground", fm::Variant(std::int64_t(1) << 33)},
  };
  for (const Case& c : cases) {
    // A new chart for each case keeps one refusal from hiding the effect of another. The four
    // samples put first give the refused put something it could spoil.
    ChartScene s;
    s.put("Data", chunk(1, 4));
    // Counted after the good put, so a difference further down can come from nothing but the
    // refused one.
    const int paints = s.block->paint_count();
    const testing::Refusal r = testing::put_refused(s.driver, c.member, c.value);
    EXPECT_EQ(r.code, HRESULT(0x800A017C)) << c.member << " " << fm::describe(c.value);
    EXPECT_EQ(r.text, "Invalid property value.") << c.member;
    EXPECT_EQ(s.block->history().samples(0), counting(0, 3)) << c.member;
    // 501 is the capacity for the default spacing: 10 / 0.02 is 500 steps, plus one. A spacing
    // that was stored before it was checked would show here.
    EXPECT_EQ(s.block->history().capacity(), 501u) << c.member;
    EXPECT_EQ(s.get("YMin").fltVal, -5.0f);
    EXPECT_EQ(s.get("YMax").fltVal, 5.0f);
    EXPECT_EQ(s.get("PlotBackground").lVal, 0);
    EXPECT_EQ(s.block->paint_count(), paints) << c.member;
  }
}

// Once the chart is wired, the put itself returns S_OK and the refusal appears in the recorded
// trace instead. The trace count of 0 shows that none of the 33 traces was stored.
TEST(StripChartRefusals, AWiredChartReportsARefusalAsStatus) {
  ChartScene s;
  s.wire();
  EXPECT_EQ(s.put("Data", chunk(33, 1)), S_OK);
  EXPECT_EQ(s.trace(), testing::refusal_trace(testing::kInvalidValueCode, "Invalid property value."));
  EXPECT_EQ(s.block->history().trace_count(), 0u);
}

// ---- The run ---------------------------------------------------------------------------------------------------

TEST(StripChartRun, AWiredChartInRunModeRunsOnEachDataPutAndOnNothingElse) {
  // What one run records. Each case makes two Data puts, so a chart that runs is expected to
  // record this twice, joined by a comma.
  const std::string run = "RunBlock, ErrorOut(self,0,\"No Errors\"), ControlOut";
  // A run needs both user mode and a wire; the second and third cases each take one of the two
  // away and expect an empty trace.
  struct Case {
    bool user_mode, wired;
    std::string data_trace;
  } cases[] = {
      {true, true, run},
      {true, false, ""},
      {false, true, ""},
  };
  for (const Case& c : cases) {
    ChartScene s(c.user_mode);
    if (c.wired) s.wire();
    s.put("Data", chunk(2, 217));
    s.put("Data", fm::Variant(1.0));
    EXPECT_EQ(s.trace(), c.data_trace.empty() ? "" : c.data_trace + ", " + c.data_trace)
        << c.user_mode << c.wired;
    // 217 samples from the array and one from the number.
    EXPECT_EQ(s.block->history().size(0), 218u) << "appended whether or not it runs";
    // Cleared so that the check after the settings puts sees nothing left over from the Data puts.
    s.box.clear_trace();
    s.put("YMin", fm::Variant(-7.5));
    s.put("YMax", fm::Variant(2.5));
    s.put("XSpacing", fm::Variant(1.0 / 43));
    s.put("PlotBackground", fm::Variant(LONG{0x004040}));
    s.put("Caption", fm::Variant("Pulse Pleth"));
    EXPECT_EQ(s.trace(), "") << c.user_mode << c.wired;
    EXPECT_EQ(s.get("YMin").fltVal, -7.5f);
    EXPECT_EQ(s.get("YMax").fltVal, 2.5f);
    // 1.0 / 43 goes in as a double and is held as a float, so the expected value is narrowed the
    // same way before comparing.
    EXPECT_EQ(s.get("XSpacing").fltVal, float(1.0 / 43));
  }
}

// ---- Repaints and the picture ----------------------------------------------------------------------------------

TEST(StripChartPaint, PutsThatChangeThePictureRepaintAndOthersDoNot) {
  // One chart goes through all the cases in order, so each builds on the values left by those
  // before it. The puts expected not to repaint give the value the chart already has, or no
  // samples.
  ChartScene s;
  ASSERT_EQ(s.box.site("Block1")->activate(RECT{0, 0, 320, 160}), S_OK);
  ShowWindow(s.box.window(), SW_SHOW);
  // Handles the waiting window messages, so that paints caused by showing the window are over
  // before the first count is taken.
  testing::pump_messages();
  struct Case {
    const char* member;
    fm::Variant value;
    int paints;
  } cases[] = {
      {"Data", chunk(2, 217), 1},
      {"Data", testing::floats({}), 0},
      {"YMin", fm::Variant(-5.0), 0},  // the value it has
      {"YMin", fm::Variant(-1.0), 1},
      {"YMax", fm::Variant(1.0), 1},
      {"XSpacing", fm::Variant(0.02), 0},
      {"XSpacing", fm::Variant(0.05), 1},
      {"PlotBackground", fm::Variant(LONG{0}), 0},
      {"PlotBackground", fm::Variant(LONG{0x004040}), 1},
      {"Caption", fm::Variant("Pulse Pleth"), 1},
  };
  for (const Case& c : cases) {
    // The count is taken anew before each put, so the expected number is for that put alone.
    const int before = s.block->paint_count();
    ASSERT_EQ(s.put(c.member, c.value), S_OK) << c.member;
    EXPECT_EQ(s.block->paint_count() - before, c.paints) << c.member << " " << fm::describe(c.value);
  }
  s.box.site("Block1")->deactivate();
}

TEST(StripChartPaint, TheEnginesColoursFillThePlotAreaAndTheNewestSampleIsAtTheRight) {
  ChartScene s;
  s.put("YMin", fm::Variant(-1.0));
  s.put("YMax", fm::Variant(1.0));
  // Fifty zeros make a flat line on the middle row, and the 1.0 put next makes the line climb to
  // the top row in its last step. That gives one pixel to check at the corner and a level stretch
  // to check further left.
  s.put("Data", testing::floats(Floats(50, 0.0f)));
  s.put("Data", fm::Variant(1.0));  // the newest sample at the top
  const RECT plot = plot_area(RECT{0, 0, 320, 160}, s.block->look());
  // The row comes from the same mapping that painting uses, so the test does not depend on how the
  // middle of the plot is rounded.
  const int zero = ChartMapping(plot, s.block->look()).y_of(0);
  for (COLORREF colour : {RGB(0, 0, 0), RGB(64, 64, 0)}) {
    s.put("PlotBackground", fm::Variant(LONG(colour)));
    auto picture = s.box.draw("Block1", 320, 160);
    // A point near the top left, well away from the 51 samples at the right, shows the bare plot
    // colour.
    EXPECT_EQ(picture->pixel(plot.left + 1, plot.top + 1), colour);
    EXPECT_EQ(picture->pixel(plot.right - 1, plot.top), RGB(255, 0, 0));
    // 51 samples 0.02 apart on 10 units span the right 32 pixels.
    EXPECT_EQ(picture->pixel(plot.right - 20, zero), RGB(255, 0, 0));
    // 51 samples reach back 50 steps of 0.63 pixels, about 31 columns, so 40 columns from the
    // right edge there is no line yet.
    EXPECT_EQ(picture->pixel(plot.right - 40, zero), colour);
  }
}

// ---- Stored settings -------------------------------------------------------------------------------------------

TEST(StripChartStored, ANewChartsStream) {
  ChartScene s;
  // 1.0; 320 x 160 pixels; the empty tag; "", -5, 5, 0.02, 10, black.
  const std::vector<BYTE> expected = {0x00, 0x00, 0x01, 0x00, 0x13, 0x21, 0x00, 0x00, 0x89, 0x10, 0x00, 0x00,
                                      0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xa0, 0xc0, 0x00, 0x00,
                                      0xa0, 0x40, 0x0a, 0xd7, 0xa3, 0x3c, 0x00, 0x00, 0x20, 0x41, 0x00, 0x00,
                                      0x00, 0x00};
  // Compares the whole stream, so a changed default, order or item size fails here. Streams saved
  // earlier depend on all three staying as they are.
  EXPECT_EQ(testing::saved_stream(s.block.get()), expected);
}

TEST(StripChartStored, SettingsGoIntoTheStreamInTheirOrderAndComeBack) {
  ChartScene s;
  s.put("Caption", fm::Variant("Pulse Pleth"));
  s.put("YMin", fm::Variant(-2.0f));
  s.put("YMax", fm::Variant(0.5f));
  s.put("XSpacing", fm::Variant(0.1f));
  s.put("PlotBackground", fm::Variant(LONG{0x004040}));
  // Samples are put before saving so that the empty history after loading proves they were left
  // out, not that there were none.
  s.put("Data", chunk(1, 3));
  const std::vector<BYTE> bytes = testing::saved_stream(s.block.get());
  // After the version, extent and designer tag: "Pulse Pleth", -2, 0.5, 0.1, 10, 0x004040.
  const std::vector<BYTE> items = {11,   'P',  'u',  'l',  's',  'e',  ' ',  'P',  'l',  'e',  't',  'h',
                                   0x00, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x00, 0x3f, 0xcd, 0xcc, 0xcc, 0x3d,
                                   0x00, 0x00, 0x20, 0x41, 0x40, 0x40, 0x00, 0x00};
  ASSERT_GE(bytes.size(), items.size());
  // Compares just the tail, which holds the chart's own settings.
  EXPECT_EQ(std::vector<BYTE>(bytes.end() - std::ptrdiff_t(items.size()), bytes.end()), items);

  testing::LoadedFromStream<CStripChartCtrl> copy(bytes);
  ASSERT_EQ(copy.result, S_OK);
  EXPECT_EQ(fm::bstr_to_utf8(copy.get("Caption").bstrVal), "Pulse Pleth");
  EXPECT_EQ(copy.get("YMin").fltVal, -2.0f);
  EXPECT_EQ(copy.get("YMax").fltVal, 0.5f);
  EXPECT_EQ(copy.get("XSpacing").fltVal, 0.1f);
  EXPECT_EQ(copy.get("PlotBackground").lVal, 0x004040);
  // 10 / 0.1 is 100 steps, plus one: the capacity has to follow the spacing that was loaded, not
  // the default the control was built with.
  EXPECT_EQ(copy.control->history().capacity(), 101u);
  EXPECT_EQ(copy.control->history().trace_count(), 0u);  // samples are not stored
}

TEST(StripChartStored, AStoredSpacingOfZeroLoadsAsTheDefault) {
  ChartScene s;
  std::vector<BYTE> bytes = testing::saved_stream(s.block.get());
  // XSpacing is the third float from the end, before XAxisWidth and the colour.
  const std::size_t at = bytes.size() - 12;
  // The float is stored low byte first, so its high byte is at offset 3. Checking it makes sure
  // the zeros below overwrite the spacing and not a neighbouring item, should the layout change.
  ASSERT_EQ(bytes[at + 3], 0x3c);  // 0.02f is 0x3ca3d70a
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = 0;
  testing::LoadedFromStream<CStripChartCtrl> copy(bytes);
  ASSERT_EQ(copy.result, S_OK);
  EXPECT_EQ(copy.get("XSpacing").fltVal, 0.02f);
  // The default must also reach the history: 501 samples, not the single one that history_capacity
  // gives for a spacing of 0.
  EXPECT_EQ(copy.control->history().capacity(), 501u);
}

}  // namespace
}  // namespace fmvi
