// The scope as a control: Data puts and their refusals, the run, the axes through YAxis, the colour and caption
// puts, the cursor placed by a scripted mouse press.
#include <gtest/gtest.h>

#include <cmath>

#include "instruments/base/tests/InstrumentScene.h"
#include "instruments/scope/ScopeCtrl.h"
#include "instruments/scope/ScopePainter.h"
#include "instruments/scope/tests/ScopeArrays.h"
#include "platform/ole/Container.h"
#include "platform/ole/Stream.h"
#include "platform/win/Input.h"

namespace fmvi {
namespace {

using test::plot_array;
using testing::put_refused;
using testing::refusal_trace;
using ScopeScene = testing::Scene<CScopeCtrl>;

// Drives the scope control through its dispatch interface inside a test container and checks the
// model, the drawn pixels, the repaint count and the trace of fired events. Data arrays mostly
// take their values from p * 10000 + i, so plot 1, point 1000 reads 11000 and swapped subscripts
// would show. An unwired scene returns a refusal from the put itself; a wired one returns S_OK and
// reports it in the trace. Tests that look at the trace clear it after their setup, so that it
// holds just the step under test.
double code(long p, long i) { return p * 10000.0 + i; }

// Every pixel of the scope drawn at w x h.
std::vector<COLORREF> pixels(ScopeScene& s, int w = 200, int h = 120) {
  auto pic = s.box.draw("Block1", w, h);
  std::vector<COLORREF> out;
  // Row by row from the top, so two results of the same size are equal only when each pixel
  // matches.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(pic->pixel(x, y));
  return out;
}

fm::DispatchDriver scale_of(ScopeScene& s, int index) {
  fm::Variant axis, scale;
  const fm::Variant i{std::int16_t(index)};
  // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function with a result
  // cannot do.
  EXPECT_EQ(s.driver.get("YAxis", &axis, std::span<const VARIANT>(static_cast<const VARIANT*>(&i), 1)), S_OK);
  EXPECT_EQ(fm::DispatchDriver(fm::ComPtr<IDispatch>(axis.pdispVal)).get("LinearScale", &scale), S_OK);
  return fm::DispatchDriver(fm::ComPtr<IDispatch>(scale.pdispVal));
}

std::vector<float> floats_of(const fm::Variant& v) {
  std::vector<float> out;
  // Any other type gives an empty list, so a test that expects no values passes for an empty array
  // and for no array alike.
  if (v.vt != (VT_ARRAY | VT_R4)) return out;
  const float* data = static_cast<const float*>(v.parray->pvData);
  out.assign(data, data + fm::safearray_count(v.parray));
  return out;
}

// ---- Data ------------------------------------------------------------------------------------------------------

TEST(ScopeData, PutsReplaceThePlotsAndSpanTheXAxis) {
  ScopeScene s;
  ASSERT_EQ(s.put("XSpacing", fm::Variant(0.1)), S_OK);
  ASSERT_EQ(s.put("Data", plot_array(7, 20, code)), S_OK);
  // Differs from the first put in both plots and points, so anything left over from 7 x 20 would
  // show in the counts.
  ASSERT_EQ(s.put("Data", plot_array(VT_R4, 2, 1001, code)), S_OK);
  const ScopeModel& m = s.block->model();
  EXPECT_EQ(m.plots().plot_count(), 2u);
  EXPECT_EQ(m.plots().plot(1)[1000], 11000.0f);
  EXPECT_FLOAT_EQ(float(m.x_axis().xmin + 1000 * m.x_axis().spacing), 100.0f);  // point 1000 lies at X 100
  // Zero plots asks plot_array for a 1-D array, which becomes a single plot; its R8 elements are
  // stored as floats.
  ASSERT_EQ(s.put("Data", plot_array(VT_R8, 0, 64, code)), S_OK);
  EXPECT_EQ(m.plots().plot_count(), 1u);
  EXPECT_EQ(m.plots().point_count(), 64u);
}

TEST(ScopeData, BadValuesAreRefusedAndLeaveThePicture) {
  struct Case {
    const char* what;
    fm::Variant value;
  } cases[] = {
      {"a scalar", fm::Variant(3.5)},
      {"33 plots", plot_array(33, 10, code)},
      {"3-D", fm::Variant(fm::SafeArray::create(VT_R4, {{2}, {2}, {2}}))},
  };
  for (Case& c : cases) {
    ScopeScene s;
    ASSERT_EQ(s.put("Data", plot_array(2, 50, [](long p, long i) { return p + (i % 10); })), S_OK);
    // Taken with valid plots on show, so the later comparison also proves that the old lines are
    // still drawn.
    const std::vector<COLORREF> before = pixels(s);
    const testing::Refusal r = put_refused(s.driver, "Data", c.value);
    EXPECT_EQ(r.code, testing::kInvalidValueCode) << c.what;
    EXPECT_EQ(r.text, "Invalid property value.") << c.what;
    // The 33-plot array has 10 points, so 50 shows that the earlier data is still held.
    EXPECT_EQ(s.block->model().plots().point_count(), 50u) << c.what;
    EXPECT_EQ(pixels(s), before) << c.what;
    EXPECT_EQ(s.trace(), "") << c.what;
  }
}

TEST(ScopeData, AWiredScopeRunsAndReportsRefusalsAsStatus) {
  ScopeScene s;
  EXPECT_EQ(s.put("Data", plot_array(1, 5, code)), S_OK);
  EXPECT_EQ(s.trace(), "");  // not wired: drawn, no run
  s.wire();
  EXPECT_EQ(s.put("Data", plot_array(1, 5, code)), S_OK);
  EXPECT_EQ(s.trace(), testing::scope_run_trace());
  s.box.clear_trace();
  // S_OK although a scalar is refused: on a wired scope the caller learns of it through the trace
  // checked next.
  EXPECT_EQ(s.put("Data", fm::Variant(1.0)), S_OK);
  EXPECT_EQ(s.trace(), refusal_trace(testing::kInvalidValueCode, "Invalid property value.", testing::kScopeGroup));

  // The same wiring and put as above, but with run mode off, so a valid put must not start a run.
  ScopeScene design(false);
  design.wire();
  EXPECT_EQ(design.put("Data", plot_array(1, 5, code)), S_OK);
  EXPECT_EQ(design.trace(), "");
}

// ---- Axes ------------------------------------------------------------------------------------------------------

TEST(ScopeAxes, YAxisGivesTheSameObjectsAndRefusesOtherIndexes) {
  ScopeScene s;
  // Each call walks YAxis and LinearScale afresh, so this compares two separate lookups. Indexes 0
  // and 7 are the two ends of the valid range.
  EXPECT_TRUE(fm::same_object(scale_of(s, 0).object(), scale_of(s, 0).object()));
  EXPECT_FALSE(fm::same_object(scale_of(s, 0).object(), scale_of(s, 7).object()));
  fm::Variant axis;
  // The nearest index outside the range on either side.
  for (int bad : {8, -1}) {
    const fm::Variant i{std::int16_t(bad)};
    EXPECT_EQ(s.driver.get("YAxis", &axis, std::span<const VARIANT>(static_cast<const VARIANT*>(&i), 1)), DISP_E_BADINDEX) << bad;
  }
}

TEST(ScopeAxes, ScalePutsRedrawAndKeptScalesFailOnceTheScopeIsGone) {
  // Declared outside the block so that it outlives the scene and still holds the scale when the
  // scope is destroyed.
  fm::DispatchDriver scale;
  {
    ScopeScene s;
    ASSERT_EQ(s.box.site("Block1")->activate(RECT{0, 0, 200, 120}), S_OK);
    ShowWindow(s.box.window(), SW_SHOW);
    // Lets the paints caused by showing the window finish before the count is taken; otherwise
    // they would be added to those of the puts.
    testing::pump_messages();
    scale = scale_of(s, 0);
    const int before = s.block->paint_count();
    ASSERT_EQ(scale.put("MaxValue", fm::Variant(std::int16_t{600})), S_OK);
    ASSERT_EQ(scale.put("MinValue", fm::Variant(0)), S_OK);
    // Read without pumping messages after the scale puts, so both repaints must have happened by
    // the time the puts return.
    EXPECT_EQ(s.block->paint_count(), before + 2);
    // A put that changes nothing visible does not repaint.
    ASSERT_EQ(s.put("Caption", fm::Variant("Heart Rate")), S_OK);
    ASSERT_EQ(s.put("Caption", fm::Variant("Heart Rate")), S_OK);
    ASSERT_EQ(s.put("PlotBackground", fm::Variant(LONG{0xFFFFFF})), S_OK);
    ASSERT_EQ(s.put("AutoScalePercent", fm::Variant(10)), S_OK);
    // One more for four puts: only the first caption is new. The second repeats it, and white and
    // 10 percent are what the scope already has.
    EXPECT_EQ(s.block->paint_count(), before + 3);
    // The caption's colour: a new one repaints, the same again does not.
    ASSERT_EQ(s.put("ForeColor", fm::Variant(LONG{0x0000FF})), S_OK);
    ASSERT_EQ(s.put("ForeColor", fm::Variant(LONG{0x0000FF})), S_OK);
    EXPECT_EQ(s.block->paint_count(), before + 4);
    ASSERT_EQ(s.put("Data", plot_array(1, 5, code)), S_OK);
    EXPECT_EQ(s.block->paint_count(), before + 5);
    fm::Variant max;
    ASSERT_EQ(scale.get("MaxValue", &max), S_OK);
    // The value went in as a 16-bit integer and comes back in single precision, the type the scale
    // holds.
    EXPECT_EQ(max.vt, VT_R4);
    EXPECT_EQ(max.fltVal, 600.0f);
    EXPECT_EQ(s.trace(), "");
    s.box.site("Block1")->deactivate();
  }
  fm::Variant out;
  // The model's destructor has detached the axes, so the kept object answers reads and writes with
  // an error instead of reaching into a destroyed scope.
  EXPECT_EQ(scale.get("MaxValue", &out), E_UNEXPECTED);
  EXPECT_EQ(scale.put("MinValue", fm::Variant(1.0f)), E_UNEXPECTED);
}

// ---- Caption and colours -----------------------------------------------------------------------------------------

TEST(ScopeLook, CaptionAndColoursChangeThePictureAndFireNothing) {
  ScopeScene s;
  s.wire();
  const int w = 200, h = 120;
  // Computed from the default GUI font, because this scope is only drawn and never activated; it
  // has to match the font the scope itself draws with.
  const RECT area = plot_area(w, h, text_height(nullptr));
  ASSERT_EQ(s.put("PlotBackground", fm::Variant(LONG{0x80FFFF})), S_OK);
  ASSERT_EQ(s.put("Caption", fm::Variant("Oxygen  Saturation")), S_OK);
  ASSERT_EQ(s.put("ForeColor", fm::Variant(LONG{0x0000FF})), S_OK);
  auto alarm = s.box.draw("Block1", w, h);
  // Two pixels in from the left and bottom edges, clear of the frame, which lies just outside the
  // area. Without data no line can cross this pixel.
  EXPECT_EQ(alarm->pixel(area.left + 2, area.bottom - 2), COLORREF(0x80FFFF));
  int red = 0;
  // The rows above the frame hold the caption alone. A COLORREF keeps red in its low byte, so
  // 0x0000FF is pure red.
  for (int y = 0; y < area.top - 1; ++y)
    for (int x = area.left; x < area.right; ++x) red += alarm->pixel(x, y) == COLORREF(0x0000FF);
  // A low bound, since the exact number of pixels depends on the font's glyphs.
  EXPECT_GT(red, 3);
  ASSERT_EQ(s.put("PlotBackground", fm::Variant(LONG{0xFFFFFF})), S_OK);
  ASSERT_EQ(s.put("ForeColor", fm::Variant(LONG{0})), S_OK);
  auto normal = s.box.draw("Block1", w, h);
  EXPECT_EQ(normal->pixel(area.left + 2, area.bottom - 2), COLORREF(0xFFFFFF));
  for (int y = 0; y < area.top - 1; ++y)
    for (int x = area.left; x < area.right; ++x) ASSERT_NE(normal->pixel(x, y), COLORREF(0x0000FF));
  EXPECT_EQ(s.trace(), "");
  // A value that is no colour is refused; on this wired scope as its status.
  EXPECT_EQ(s.put("PlotBackground", fm::Variant("pale")), S_OK);
  EXPECT_EQ(s.trace(), refusal_trace(testing::kInvalidValueCode, "Invalid property value.", testing::kScopeGroup));
  // The refused put has left the colour of the last accepted one.
  EXPECT_EQ(s.get("PlotBackground").lVal, 0xFFFFFF);
  fm::Variant caption = s.get("Caption");
  EXPECT_EQ(fm::bstr_to_utf8(caption.bstrVal), "Oxygen  Saturation");
}

// ---- The cursor ----------------------------------------------------------------------------------------------------

// A scope whose plot area is 1001 pixels wide: with 1001 points at spacing 0.1, column j of the area is X j / 10.
struct CursorScene : ScopeScene {
  RECT area{};
  HWND hwnd = nullptr;
  explicit CursorScene(bool run_mode = true) : ScopeScene(run_mode) {
    const int th = text_height(nullptr);
    // Adds to the 1001 columns what plot_area takes for labels and margins. A text height of 13
    // gives 52 + 1001 + 6 + 4 = 1063; the check on the area's width below catches any mismatch.
    const int w = 4 * th + 1001 + th / 2 + 4, h = 200;
    EXPECT_EQ(put("XSpacing", fm::Variant(0.1)), S_OK);
    EXPECT_EQ(box.site("Block1")->activate(RECT{0, 0, w, h}), S_OK);
    // Window and plot area are read after activate, which sets the control's size.
    hwnd = block->GetHwnd();
    area = block->plot_rect();
    EXPECT_EQ(area.right - area.left, 1001);
    box.clear_trace();
  }
  // Runs before the base class is destroyed, so the container is still there to deactivate the
  // control.
  ~CursorScene() { box.site("Block1")->deactivate(); }
  void press(double x) {
    // Ten columns per unit of X: 37.23 becomes column 372. Button down and up share one position,
    // so no drag takes place.
    fm::input::mouse_down(hwnd, fm::input::Button::Left, area.left + int(std::lround(x * 10)), area.top + 20);
    fm::input::mouse_up(hwnd, fm::input::Button::Left, area.left + int(std::lround(x * 10)), area.top + 20);
    testing::pump_messages();
  }
};

TEST(ScopeCursor, APressPlacesTheCursorOnTheNearestPointOfEveryPlot) {
  CursorScene s;
  ASSERT_EQ(s.put("Data", plot_array(2, 1001, [](long p, long i) { return p == 0 ? i * 0.5 : -i; })), S_OK);
  EXPECT_EQ(floats_of(s.get("Cursors")), std::vector<float>{});
  s.box.clear_trace();
  s.press(37.23);
  // Repeats the model's own arithmetic, a double product narrowed once, so that the floats can be
  // compared exactly.
  const float x = static_cast<float>(372 * double(0.1f));
  // Two values per plot: X comes again before each Y. Point 372 has 372 * 0.5 = 186 in plot 0 and
  // -372 in plot 1.
  EXPECT_EQ(floats_of(s.get("Cursors")), (std::vector<float>{x, 186.0f, x, -372.0f}));
  EXPECT_EQ(s.trace(), "AllCursorsReady");
  // A drag with the button held moves it; a move without the button does nothing.
  s.box.clear_trace();
  fm::input::mouse_down(s.hwnd, fm::input::Button::Left, s.area.left + 100, s.area.top + 5);
  testing::pump_messages();
  fm::input::mouse_move(s.hwnd, s.area.left + 1000, s.area.top + 5);
  fm::input::mouse_up(s.hwnd, fm::input::Button::Left, s.area.left + 1000, s.area.top + 5);
  fm::input::mouse_move(s.hwnd, s.area.left + 500, s.area.top + 5);
  testing::pump_messages();
  // One event for the press at column 100 and one for the drag to column 1000; neither the release
  // nor the move after it adds another.
  EXPECT_EQ(s.trace(), "AllCursorsReady, AllCursorsReady");
  // Column 1000 is point 1000, so the cursor stands where the drag ended and not at column 500.
  EXPECT_EQ(floats_of(s.get("Cursors"))[0], 100.0f);
}

TEST(ScopeCursor, NothingIsPlacedOffThePointsOrOnADisabledScope) {
  struct Case {
    const char* what;
    ULONG points;
    bool disabled;
    // Tenths of a column count, as press() takes it, and equal to X only with 1001 points. With
    // 500 points, 100.0 is column 1000, whose index of about 499.5 rounds up to 500, one past the
    // last point.
    double x;
    bool run_mode = true;
  } cases[] = {
      {"past the last point", 500, false, 100.0},  // the last column is X 49.95, index 499.5
      {"no data", 0, false, 10.0},
      {"disabled by its host", 1001, true, 10.0},
      {"design mode", 1001, false, 10.0, false},
  };
  for (const Case& c : cases) {
    CursorScene s(c.run_mode);
    if (c.points) {
      ASSERT_EQ(s.put("Data", plot_array(1, c.points, code)), S_OK);
    }
    // Disabled after the data is in. The press at column 100 would hit point 100, so only the
    // disabled state can keep the cursor away.
    if (c.disabled) {
      fm::DispatchDriver host(s.box.extender("Block1"));
      ASSERT_EQ(host.put(fm::ole::kExtEnabled, fm::Variant(false)), S_OK);
    }
    s.box.clear_trace();
    s.press(c.x);
    EXPECT_EQ(s.trace(), "") << c.what;
    EXPECT_TRUE(floats_of(s.get("Cursors")).empty()) << c.what;
  }
}

// The windows zoom a scope through its host's width: the plot area follows the control's size.
TEST(ScopeCursor, ThePlotAreaFollowsTheWidthTheHostGives) {
  ScopeScene s;
  ASSERT_EQ(s.box.site("Block1")->activate(RECT{0, 0, 300, 150}), S_OK);
  fm::DispatchDriver host(s.box.extender("Block1"));
  ASSERT_EQ(host.put(fm::ole::kExtHeight, fm::Variant(2250.0f)), S_OK);  // twips: 150 pixels
  ASSERT_EQ(host.put(fm::ole::kExtWidth, fm::Variant(4500.0f)), S_OK);   // 300 pixels
  const RECT before = s.block->plot_rect();
  float width = 0;
  ASSERT_EQ(host.get_as<VT_R4>(fm::ole::kExtWidth, &width), S_OK);
  // 4500 twips become 6750, which is 450 pixels instead of 300.
  ASSERT_EQ(host.put(fm::ole::kExtWidth, fm::Variant(static_cast<float>(width * 1.5))), S_OK);
  const RECT after = s.block->plot_rect();
  EXPECT_GT(before.right, before.left);
  // The margins depend on the text height and not on the width, so the plot area gains all 150
  // pixels and its left edge stays put.
  EXPECT_EQ(after.right - before.right, 150);
  EXPECT_EQ(after.left, before.left);
  s.box.site("Block1")->deactivate();
}

// ---- Stored settings -----------------------------------------------------------------------------------------------

fm::ComPtr<fm::ole::MemoryStream> saved(ScopeScene& s) {
  auto stream = fm::ole::MemoryStream::create();
  EXPECT_EQ(s.box.site("Block1")->save(stream.get()), S_OK);
  return stream;
}

// The scope's items after the base's part (docs/instruments-stream.md), byte for byte.
TEST(ScopeSettings, StoredInTheirOrderAndReadBack) {
  ScopeScene s;
  ASSERT_EQ(s.put("Caption", fm::Variant("Heart Rate")), S_OK);
  ASSERT_EQ(s.put("PlotBackground", fm::Variant(LONG{0x80FFFF})), S_OK);
  ASSERT_EQ(s.put("XSpacing", fm::Variant(0.1)), S_OK);
  ASSERT_EQ(s.put("AutoScale", fm::Variant(true)), S_OK);
  fm::DispatchDriver scale = scale_of(s, 0);
  ASSERT_EQ(scale.put("MinValue", fm::Variant(300)), S_OK);
  ASSERT_EQ(scale.put("MaxValue", fm::Variant(700)), S_OK);
  auto stream = saved(s);
  // Caption, PlotBackground, XSpacing, XMinValue, AutoScale, AutoScalePercent, then the first axis's range.
  const std::string items = "0a" "48656172742052617465" "ffff8000" "cdcccc3d" "00000000" "01000000" "0a000000"
                            "00009643" "00002f44";
  const std::string hex = stream->hex();
  // Must come first: with a shorter stream the unsigned subtraction below would wrap and substr
  // would throw.
  ASSERT_GE(hex.size(), items.size());
  // Compares the tail only, because the base's part comes before the scope's items.
  EXPECT_EQ(hex.substr(hex.size() - items.size()), items);

  ScopeScene fresh;
  EXPECT_EQ(saved(fresh)->hex(), "00000100" "13210000" "ac140000" "12000080" "00" "08000000" "00" "ffffff00"
                                 "0000803f" "00000000" "00000000" "0a000000" "00000000" "00002041");

  // Saving has left the position at the end, and loading reads from the current position.
  stream->Seek(0, 0, nullptr);
  fm::testing::TestContainer box;
  auto copy = fm::make_object<CScopeCtrl>();
  box.add_from_stream(copy->unknown(), "Copy", stream.get());
  // Exact, because 0.1 is narrowed to the same float before it is stored.
  EXPECT_EQ(copy->model().x_spacing(), 0.1f);
  EXPECT_TRUE(copy->model().auto_scale());
  EXPECT_EQ(copy->model().scale(0).min_value(), 300.0f);
  EXPECT_EQ(copy->model().scale(0).max_value(), 700.0f);
  box.remove("Copy");

  // A stored spacing the X axis cannot use loads as the default.
  const std::string zero = "00000100" "13210000" "ac140000" "12000080" "00" "08000000" "00" "ffffff00" "00000000";
  std::vector<BYTE> bytes;
  // Two hex digits make one byte.
  for (std::size_t i = 0; i < zero.size(); i += 2) bytes.push_back(BYTE(std::stoi(zero.substr(i, 2), nullptr, 16)));
  auto bad = fm::ole::MemoryStream::create(bytes);
  auto other = fm::make_object<CScopeCtrl>();
  box.add_from_stream(other->unknown(), "Other", bad.get());
  // set_x_spacing refuses 0, and a new model starts with a spacing of 1.
  EXPECT_EQ(other->model().x_spacing(), 1.0f);
  box.remove("Other");
}

}  // namespace
}  // namespace fmvi
