// The toggle switch, LED and bar meter as controls: what a put stores, draws and fires, in run and design mode,
// wired or not; clicks; refusals; what repaints.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "instruments/base/tests/InstrumentScene.h"
#include "instruments/switches/BarMeterCtrl.h"
#include "instruments/switches/BarMeterPicture.h"
#include "instruments/switches/LedCtrl.h"
#include "instruments/switches/LedPicture.h"
#include "instruments/switches/ToggleSwitchCtrl.h"
#include "instruments/switches/ToggleSwitchPicture.h"
#include "platform/gdi/Text.h"
#include "platform/ole/Stream.h"
#include "platform/win/Input.h"

namespace fmvi {
namespace {

using testing::refusal_trace;
using testing::run_trace;
using testing::Scene;

POINT centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The control drawn into a memory picture, with the texts it drew and the height of their lines.
struct Drawn {
  std::unique_ptr<fm::testing::TestContainer::Picture> picture;
  std::string texts;
  // Taken from the last text drawn; it stays 0 when the control drew none. Tests pass it to the
  // layout functions to find the same rectangles the control used.
  int line = 0;
};
Drawn draw(const fm::testing::TestContainer& box, int width, int height) {
  Drawn d;
  // The recording covers only this draw, so the collected texts belong to this one picture.
  fm::gdi::start_text_recording();
  d.picture = box.draw("Block1", width, height);
  fm::gdi::stop_text_recording();
  for (const auto& t : fm::gdi::recorded_text()) {
    d.texts += (d.texts.empty() ? "" : "|") + t.text;
    d.line = t.height;
  }
  return d;
}

// The control in place in the container's window, both shown, first paint done.
template <class T>
HWND shown(Scene<T>& s, const RECT& rect) {
  // The block has a window to show and click only once its site has been activated in place.
  EXPECT_EQ(s.box.site("Block1")->activate(rect), S_OK);
  // A child window counts as visible only when its parents are shown too, so the container's
  // window is shown as well as the control's.
  ShowWindow(s.box.window(), SW_SHOW);
  ShowWindow(s.block->GetHwnd(), SW_SHOW);
  // Handling the waiting messages here gets the first paint over with, so a test that reads
  // paint_count() afterwards counts only the repaints it causes.
  testing::pump_messages();
  EXPECT_TRUE(IsWindowVisible(s.block->GetHwnd()));
  return s.block->GetHwnd();
}

// ---- Toggle switch --------------------------------------------------------------------------------------------

TEST(ToggleSwitch, PutsFireTheChangeOnlyOnAChangeAndRunEveryTimeWhenReady) {
  // before is the state ahead of the put, trace is everything the put sets off, in order, and
  // after is the state read back. An empty trace means the put fired nothing.
  struct Case {
    const char* name;
    bool run_mode, wired, before;
    fm::Variant put;
    const char* trace;
    bool after;
  } cases[] = {
      {"change, wired", true, true, false, fm::Variant(true),
       "ToggleStateChanged(True), RunBlock, ErrorOut(self,0,\"No Errors\"), DataReady(True), ControlOut", true},
      {"same state, wired", true, true, true, fm::Variant(true), "RunBlock, ErrorOut(self,0,\"No Errors\"), DataReady(True), ControlOut",
       true},
      {"switch off, wired", true, true, true, fm::Variant(false),
       "ToggleStateChanged(False), RunBlock, ErrorOut(self,0,\"No Errors\"), DataReady(False), ControlOut", false},
      {"integer 1 is on", true, true, false, fm::Variant(1),
       "ToggleStateChanged(True), RunBlock, ErrorOut(self,0,\"No Errors\"), DataReady(True), ControlOut", true},
      {"unwired", true, false, false, fm::Variant(true), "ToggleStateChanged(True)", true},
      {"unwired, same state", true, false, true, fm::Variant(true), "", true},
      {"design mode", false, true, false, fm::Variant(true), "OnChanged(6), ToggleStateChanged(True)", true},
  };
  for (const Case& c : cases) {
    Scene<CToggleSwitchCtrl> s(c.run_mode);
    // The starting state is put before the block is wired, and the trace is cleared afterwards, so
    // the change event of this preparation does not mix with the case's own.
    if (c.before) {
      ASSERT_EQ(s.put("Value", fm::Variant(true)), S_OK);
    }
    if (c.wired) s.wire();
    s.box.clear_trace();
    // ToggleStateChanged comes first when the state differs, because SetState announces the change
    // before it starts the run. In design mode the notice for property 6 precedes it and no run
    // follows, although the block is wired.
    EXPECT_EQ(s.put("Value", c.put), S_OK) << c.name;
    EXPECT_EQ(s.trace(), c.trace) << c.name;
    const fm::Variant v = s.get("Value");
    // The type is checked as well as the value: the integer 1 put above must come back as a true
    // VT_BOOL, not as the number.
    EXPECT_EQ(v.vt, VT_BOOL) << c.name;
    EXPECT_EQ(v.boolVal, c.after ? VARIANT_TRUE : VARIANT_FALSE) << c.name;
  }
}

TEST(ToggleSwitch, AValueThatIsNoBooleanIsRefusedAndChangesNothing) {
  Scene<CToggleSwitchCtrl> s;
  s.wire();
  // The text cannot be converted to the property's boolean type, so the put fails with the plain
  // automation error even on a wired block, before any event or run.
  EXPECT_EQ(s.put("Value", fm::Variant("maybe")), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(s.trace(), "");
  EXPECT_EQ(s.get("Value").boolVal, VARIANT_FALSE);
}

TEST(ToggleSwitch, AClickFlipsRedrawsAndRuns) {
  Scene<CToggleSwitchCtrl> s;
  s.wire();
  const HWND hwnd = shown(s, RECT{0, 0, 40, 60});
  // The count is taken after the first paint, so any rise comes from the click.
  const int paints = s.block->paint_count();
  s.box.clear_trace();
  // The handler does not look at the coordinates, so a press anywhere in the control flips it.
  fm::input::click(hwnd, 10, 30);
  testing::pump_messages();
  EXPECT_EQ(s.trace(), "ToggleStateChanged(True), RunBlock, ErrorOut(self,0,\"No Errors\"), DataReady(True), ControlOut");
  EXPECT_TRUE(s.block->on());
  EXPECT_GT(s.block->paint_count(), paints);
  // The second click follows at once on the same spot and may arrive as a double click. It must
  // flip the switch back either way, which is why the handler accepts both messages.
  s.box.clear_trace();
  fm::input::click(hwnd, 10, 30);
  testing::pump_messages();
  EXPECT_EQ(s.trace(), "ToggleStateChanged(False), RunBlock, ErrorOut(self,0,\"No Errors\"), DataReady(False), ControlOut");
}

TEST(ToggleSwitch, ADeferredStartRunsItWithItsStoredState) {
  Scene<CToggleSwitchCtrl> s;
  // The state is stored while the block is unwired, so this put does not run it; the run comes
  // from the ControlIn put below.
  ASSERT_EQ(s.put("Value", fm::Variant(true)), S_OK);
  s.wire();
  // This starts the block without a new Value. DataReady must then carry the True stored earlier,
  // which shows that the event reads the switch's state and not the argument of a put.
  EXPECT_EQ(s.put("ControlIn", fm::Variant(false)), S_OK);
  EXPECT_EQ(s.trace(), run_trace("DataReady(True)"));
}

TEST(ToggleSwitch, ThePictureFollowsTheState) {
  Scene<CToggleSwitchCtrl> s;
  ASSERT_EQ(s.put("Caption", fm::Variant("Bit 0")), S_OK);
  ASSERT_EQ(s.put("OnLabel", fm::Variant("Closed")), S_OK);
  ASSERT_EQ(s.put("OffLabel", fm::Variant("Open")), S_OK);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // A new switch is off, so both passes change the state, and the second shows that the lever also
  // returns to the lower half.
  for (bool on : {true, false}) {
    ASSERT_EQ(s.put("Value", fm::Variant(on)), S_OK);
    const Drawn d = draw(s.box, 60, 60);
    EXPECT_EQ(d.texts, "Bit 0|Closed|Open");
    // Uses the line height just recorded, so the probed lever halves match the drawn ones whatever
    // font the container gives.
    const ToggleSwitchLayout l = toggle_switch_layout(RECT{0, 0, 60, 60}, d.line, true);
    const POINT up = centre(l.lever_up), down = centre(l.lever_down);
    EXPECT_EQ(d.picture->pixel(up.x, up.y), on ? face : kSlotColor) << on;
    EXPECT_EQ(d.picture->pixel(down.x, down.y), on ? kSlotColor : face) << on;
  }
}

// ---- LED ------------------------------------------------------------------------------------------------------

TEST(Led, APutLightsOrDarkensAndRunsOnlyAWiredBlock) {
  // Unlike the switch, the LED fires no event of its own, so an unwired put leaves the trace
  // empty. The design mode case also expects no property notice, where the switch sends one.
  struct Case {
    const char* name;
    bool run_mode, wired;
    fm::Variant put;
    const char* trace;
    bool lit;
  } cases[] = {
      {"wired, on", true, true, fm::Variant(true), "RunBlock, ErrorOut(self,0,\"No Errors\"), ControlOut", true},
      {"wired, off", true, true, fm::Variant(false), "RunBlock, ErrorOut(self,0,\"No Errors\"), ControlOut", false},
      {"unwired", true, false, fm::Variant(true), "", true},
      {"a non-zero number", true, false, fm::Variant(2.5), "", true},
      {"text True", true, false, fm::Variant("True"), "", true},
      {"design mode", false, true, fm::Variant(true), "", true},
  };
  for (const Case& c : cases) {
    Scene<CLedCtrl> s(c.run_mode);
    if (c.wired) s.wire();
    EXPECT_EQ(s.put("Value", c.put), S_OK) << c.name;
    EXPECT_EQ(s.trace(), c.trace) << c.name;
    EXPECT_EQ(s.block->lit(), c.lit) << c.name;
    // Whatever type was put, a number such as 2.5 or the text True, the property reads back as a
    // plain boolean.
    EXPECT_EQ(s.get("Value").boolVal, c.lit ? VARIANT_TRUE : VARIANT_FALSE) << c.name;
  }
}

TEST(Led, LitAndDarkPicturesShowTheirColourAndLabel) {
  Scene<CLedCtrl> s;
  // Colours are stored as 0x00BBGGRR, so 0x00FF00 is full green and 0x004000 is RGB(0, 64, 0).
  ASSERT_EQ(s.put("ColorOn", fm::Variant(LONG{0x00FF00})), S_OK);
  ASSERT_EQ(s.put("ColorOff", fm::Variant(LONG{0x004000})), S_OK);
  ASSERT_EQ(s.put("OnLabel", fm::Variant("Pulses<>XX%")), S_OK);
  ASSERT_EQ(s.put("OffLabel", fm::Variant("Pulses = XX%")), S_OK);
  for (bool lit : {true, false}) {
    ASSERT_EQ(s.put("Value", fm::Variant(lit)), S_OK);
    const Drawn d = draw(s.box, 100, 60);
    EXPECT_EQ(d.texts, lit ? "Pulses<>XX%" : "Pulses = XX%");
    const POINT p = centre(led_layout(RECT{0, 0, 100, 60}, kLedRound, true, d.line).lamp);
    EXPECT_EQ(d.picture->pixel(p.x, p.y), lit ? RGB(0, 255, 0) : RGB(0, 64, 0)) << lit;
  }
  // A system colour is drawn as what it stands for.
  ASSERT_EQ(s.put("ColorOff", fm::Variant(static_cast<LONG>(0x8000000F))), S_OK);
  // The high bit marks a system colour and the low byte is its index, here 15, the button face.
  // The property must return this number unchanged; only the drawing resolves it. The lamp is
  // still dark from the loop's last pass, so ColorOff is the colour on show.
  EXPECT_EQ(s.get("ColorOff").lVal, static_cast<LONG>(0x8000000F));
  const Drawn d = draw(s.box, 100, 60);
  const POINT p = centre(led_layout(RECT{0, 0, 100, 60}, kLedRound, true, d.line).lamp);
  EXPECT_EQ(d.picture->pixel(p.x, p.y), GetSysColor(COLOR_BTNFACE));
}

TEST(Led, TheRectangleStyleFillsTheControl) {
  Scene<CLedCtrl> s;
  ASSERT_EQ(s.put("Style", fm::Variant(SHORT{1})), S_OK);
  ASSERT_EQ(s.put("Value", fm::Variant(true)), S_OK);
  const Drawn d = draw(s.box, 200, 20);
  // The points lie 3 pixels in from two opposite corners and in the middle. In a control 200 wide
  // and 20 high, a round lamp would miss the corners.
  for (POINT p : {POINT{3, 3}, POINT{196, 16}, POINT{100, 10}}) EXPECT_EQ(d.picture->pixel(p.x, p.y), RGB(255, 0, 0));
}

TEST(Led, AColourThatIsNoColourIsRefusedDirectlyByExceptionWiredAsStatus) {
  Scene<CLedCtrl> s;
  // Unwired, the refusal reaches the caller as an exception with a code and a text, and the old
  // colour stays in place.
  const testing::Refusal r = testing::put_refused(s.driver, "ColorOn", fm::Variant("red"));
  EXPECT_EQ(r.code, testing::kInvalidValueCode);
  EXPECT_EQ(r.text, "Invalid property value.");
  EXPECT_EQ(s.get("ColorOn").lVal, 0x0000FF);
  s.wire();
  // Once the block is wired, the same kind of refusal returns S_OK. The failure shows up in the
  // trace and in StatusCode instead, so a caller cannot detect it from the result of the put.
  EXPECT_EQ(s.put("ColorOff", fm::Variant("dark")), S_OK);
  EXPECT_EQ(s.trace(), refusal_trace(testing::kInvalidValueCode, "Invalid property value."));
  EXPECT_EQ(s.get("ColorOff").lVal, 0x000080);
  EXPECT_EQ(s.get("StatusCode").lVal, testing::kInvalidValueCode);
}

// A style the LED does not know is kept, and drawn as the round lamp.
TEST(Led, AnUnknownStyleIsKeptAndDrawnRound) {
  Scene<CLedCtrl> s;
  ASSERT_EQ(s.put("Style", fm::Variant(SHORT{7})), S_OK);
  // The number is read back as it was put, so a style this control cannot draw survives instead of
  // being replaced by 0.
  EXPECT_EQ(s.get("Style").iVal, 7);
  ASSERT_EQ(s.put("Value", fm::Variant(true)), S_OK);
  const Drawn d = draw(s.box, 40, 40);
  EXPECT_EQ(d.picture->pixel(20, 20), RGB(255, 0, 0));
  EXPECT_NE(d.picture->pixel(1, 1), RGB(255, 0, 0)) << "the corner is outside a round lamp";
}

// The start-up blink puts True 20,001 times, then False 20,001 times: only the two changes repaint.
TEST(Led, OnlyAChangeOfStateRepaints) {
  Scene<CLedCtrl> s;
  shown(s, RECT{0, 0, 24, 24});
  const int before = s.block->paint_count();
  // Each blink has two changes, off to on and on to off; the other 398 of its 400 puts repeat the
  // present state. Two blinks therefore give 4 paints.
  for (int blink = 0; blink < 2; ++blink) {
    for (int i = 0; i < 200; ++i) ASSERT_EQ(s.put("Value", fm::Variant(true)), S_OK);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(s.put("Value", fm::Variant(false)), S_OK);
  }
  // Messages are pumped here only after all the puts, yet four paints are expected. Each change
  // therefore has to paint at once; invalidations left waiting would merge into fewer.
  testing::pump_messages();
  EXPECT_EQ(s.block->paint_count() - before, 4);
}

// ---- Bar meter ------------------------------------------------------------------------------------------------

TEST(BarMeter, TheBarReachesTheValuesHeightClippedToTheScale) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float value;
    // The expected share is already limited to the scale: 7 on a scale of 0 to 5 gives 1, while -3
    // and NaN give 0.
    double fill;  // of the well's height
  } cases[] = {{2.5f, 0.5}, {0, 0}, {5, 1}, {7, 1}, {-3, 0}, {1.25f, 0.25}, {nan, 0}};
  Scene<CBarMeterCtrl> s;
  // One control serves all the cases, so the bar must shrink as well as grow, for example from the
  // full bar at 7 to none at -3.
  for (const Case& c : cases) {
    ASSERT_EQ(s.put("Value", fm::Variant(c.value)), S_OK);
    const fm::Variant back = s.get("Value");
    EXPECT_EQ(back.vt, VT_R4);
    // NaN compares unequal even to itself, so it needs its own check. It is kept as the value
    // although the bar shows empty.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(back.fltVal));
    } else {
      EXPECT_EQ(back.fltVal, c.value) << "read back as put";
    }
    const Drawn d = draw(s.box, 50, 130);
    // The well's rows depend on the line height alone; its right part is bar whatever the numbers' width.
    const RECT well = bar_meter_layout(RECT{0, 0, 50, 130}, d.line, 0).well;
    // A column 6 pixels in from the right edge, which crosses the bar and stays clear of the
    // numbers on the left.
    const int x = 50 - 6;
    int blue = 0;
    // Each comparison adds 0 or 1, so the sum is the height of the bar in rows, counted over the
    // whole picture and not just inside the well.
    for (int y = 0; y < 130; ++y) blue += d.picture->pixel(x, y) == RGB(0, 0, 255);
    EXPECT_EQ(blue, std::lround(c.fill * (well.bottom - well.top))) << c.value;
  }
}

TEST(BarMeter, APutRunsAWiredBlockAndAStoredScaleIsKept) {
  Scene<CBarMeterCtrl> s;
  s.wire();
  // The double is converted to the property's single-precision type on the way in, and the wired
  // block runs once.
  EXPECT_EQ(s.put("Value", fm::Variant(3.0)), S_OK);
  EXPECT_EQ(s.trace(), "RunBlock, ErrorOut(self,0,\"No Errors\"), ControlOut");
  EXPECT_EQ(s.get("MinValue").fltVal, 0.0f);
  EXPECT_EQ(s.get("MaxValue").fltVal, 5.0f);
  // Any scale is taken, an upside-down one too.
  EXPECT_EQ(s.put("MinValue", fm::Variant(10.0f)), S_OK);
  EXPECT_EQ(s.put("MaxValue", fm::Variant(-10.0f)), S_OK);
  EXPECT_EQ(s.get("MaxValue").fltVal, -10.0f);
  // The trace still holds just the one run from the Value put above, since it was not cleared in
  // between.
  EXPECT_EQ(s.trace(), "RunBlock, ErrorOut(self,0,\"No Errors\"), ControlOut") << "scale puts fire nothing";
}

// ---- Settings -------------------------------------------------------------------------------------------------

std::string hex(const std::vector<BYTE>& bytes) { return fm::ole::MemoryStream::create(bytes)->hex(); }

// A value that is not a string gives a question mark, so a wrong type cannot pass for an empty
// text.
std::string text_of(const fm::Variant& v) { return v.vt == VT_BSTR ? fm::bstr_to_utf8(v.bstrVal) : "?"; }

// Each class's items after the shared part (version, extent, BackColor, ForeColor, the designer tag), in the
// order docs/instruments-stream.md pins; a loaded control saves the same bytes again.
TEST(SwitchStreams, EachClassStoresItsItemsInOneOrder) {
  // Numbers are stored with the low byte first: 0f000080 is the system colour 0x8000000F. All
  // three classes share these bytes, which follow the version and the extent.
  const std::string shared_tail = "0f000080" "12000080" "00" "08000000";
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
    std::string golden;
  };
  // Each class adds a new control first and a configured one second. The checks at the end rely on
  // this order, taking the configured streams from indexes 1, 3 and 5.
  std::vector<Case> cases;
  {
    Scene<CToggleSwitchCtrl> s(false);
    // The extent 22040000 34060000 is 1058 by 1588 HIMETRIC, or 40 by 60 pixels at 96 DPI. A text
    // is a length byte and its characters: 00 is the empty caption and 02 4f 6e is On. The state
    // closes the stream in four bytes.
    cases.push_back({"a new switch", testing::saved_stream(s.block.get()),
                     "00000100" "22040000" "34060000" + shared_tail + "00" "024f6e" "034f6666" "00000000"});
    for (auto [name, text] : {std::pair{"Caption", "p28"}, {"OnLabel", "Closed"}, {"OffLabel", "Open"}})
      ASSERT_EQ(s.put(name, fm::Variant(text)), S_OK);
    ASSERT_EQ(s.put("Value", fm::Variant(true)), S_OK);
    cases.push_back({"switch p28, on", testing::saved_stream(s.block.get()),
                     "00000100" "22040000" "34060000" + shared_tail + "03703238" "06436c6f736564" "044f70656e"
                     "01000000"});
    // Reading the properties back from a loaded control shows that the items land in the right
    // fields, which matching bytes alone would not prove.
    testing::LoadedFromStream<CToggleSwitchCtrl> copy(cases.back().bytes);
    EXPECT_EQ(text_of(copy.get("Caption")), "p28");
    EXPECT_EQ(text_of(copy.get("OnLabel")), "Closed");
    EXPECT_EQ(text_of(copy.get("OffLabel")), "Open");
    EXPECT_EQ(copy.get("Value").boolVal, VARIANT_TRUE);
  }
  {
    Scene<CLedCtrl> s(false);
    // After the shared part come the two lamp colours, two empty labels and the style, which takes
    // two bytes where the switch's state takes four.
    cases.push_back({"a new LED", testing::saved_stream(s.block.get()),
                     "00000100" "7b020000" "7b020000" + shared_tail + "ff000000" "80000000" "00" "00" "0000"});
    ASSERT_EQ(s.put("OnLabel", fm::Variant("before")), S_OK);
    ASSERT_EQ(s.put("OffLabel", fm::Variant("after")), S_OK);
    ASSERT_EQ(s.put("ColorOn", fm::Variant(LONG{0x00FFFF})), S_OK);
    ASSERT_EQ(s.put("ColorOff", fm::Variant(static_cast<LONG>(0x80000005))), S_OK);
    ASSERT_EQ(s.put("Style", fm::Variant(SHORT{1})), S_OK);
    // The lamp is lit before saving to show that its state leaves no trace: the expected bytes
    // have no item for it, and the loaded copy is dark.
    ASSERT_EQ(s.put("Value", fm::Variant(true)), S_OK);
    cases.push_back({"LED before/after, a rectangle", testing::saved_stream(s.block.get()),
                     "00000100" "7b020000" "7b020000" + shared_tail + "ffff0000" "05000080" "066265666f7265"
                     "056166746572" "0100"});
    testing::LoadedFromStream<CLedCtrl> copy(cases.back().bytes);
    EXPECT_EQ(text_of(copy.get("OnLabel")), "before");
    EXPECT_EQ(text_of(copy.get("OffLabel")), "after");
    EXPECT_EQ(copy.get("ColorOff").lVal, static_cast<LONG>(0x80000005));
    EXPECT_FALSE(copy.control->lit()) << "the lamp's state is not stored";
  }
  {
    Scene<CBarMeterCtrl> s(false);
    // The scale ends are single-precision floats with the low byte first: 0000a040 is 0x40A00000,
    // which is 5.0. In the second case, 0000c0bf is -1.5 and 00009040 is 4.5.
    cases.push_back({"a new bar meter", testing::saved_stream(s.block.get()),
                     "00000100" "22040000" "670c0000" + shared_tail + "00000000" "0000a040"});
    ASSERT_EQ(s.put("MinValue", fm::Variant(-1.5f)), S_OK);
    ASSERT_EQ(s.put("MaxValue", fm::Variant(4.5f)), S_OK);
    // Put so that a stored value would show up, either as extra bytes or as a copy that does not
    // start at 0.
    ASSERT_EQ(s.put("Value", fm::Variant(3.0f)), S_OK);
    cases.push_back({"bar meter -1.5 to 4.5", testing::saved_stream(s.block.get()),
                     "00000100" "22040000" "670c0000" + shared_tail + "0000c0bf" "00009040"});
    testing::LoadedFromStream<CBarMeterCtrl> copy(cases.back().bytes);
    EXPECT_EQ(copy.get("MinValue").fltVal, -1.5f);
    EXPECT_EQ(copy.get("MaxValue").fltVal, 4.5f);
    EXPECT_EQ(copy.get("Value").fltVal, 0.0f) << "the value shown is not stored";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hex(c.bytes), c.golden);
  }
  // The same bytes again from a loaded control.
  EXPECT_EQ(hex(testing::saved_stream(testing::LoadedFromStream<CToggleSwitchCtrl>(cases[1].bytes).control.get())),
            cases[1].golden);
  // The configured stream is used because its settings differ from the defaults; a load that
  // dropped an item would save different bytes.
  EXPECT_EQ(hex(testing::saved_stream(testing::LoadedFromStream<CLedCtrl>(cases[3].bytes).control.get())),
            cases[3].golden);
  EXPECT_EQ(hex(testing::saved_stream(testing::LoadedFromStream<CBarMeterCtrl>(cases[5].bytes).control.get())),
            cases[5].golden);
}

// A stream that ends inside an item fails the load and leaves every default.
TEST(SwitchStreams, ACutStreamLeavesTheDefaults) {
  Scene<CToggleSwitchCtrl> s(false);
  ASSERT_EQ(s.put("Caption", fm::Variant("p28")), S_OK);
  ASSERT_EQ(s.put("OnLabel", fm::Variant("Closed")), S_OK);
  std::vector<BYTE> bytes = testing::saved_stream(s.block.get());
  // The last 8 bytes are the off label (4) and the state (4). Cutting 6 leaves 03 4f, a length of
  // three with one character behind it, so the read fails inside the text.
  bytes.resize(bytes.size() - 6);  // into the off label ("Off": 03 4f 66 66), before the state
  testing::LoadedFromStream<CToggleSwitchCtrl> copy(bytes);
  EXPECT_NE(copy.result, S_OK);
  // The caption and the on label lie whole in front of the cut. Finding the defaults here shows
  // that a failed load does not keep the items it had already read.
  EXPECT_EQ(text_of(copy.get("Caption")), "");
  EXPECT_EQ(text_of(copy.get("OnLabel")), "On");
}

}  // namespace
}  // namespace fmvi
