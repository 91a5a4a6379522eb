// The slider and the knob on their own: the scale and rounding rules, the event traces, the user's drag, the
// picture, the stored values.
#include <gtest/gtest.h>

#include <cmath>

#include "instruments/base/tests/InstrumentScene.h"
#include "instruments/knob/KnobCtrl.h"
#include "instruments/slider/SliderCtrl.h"
#include "platform/ole/PropertyBag.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"

namespace fmvi {
namespace {

using testing::run_trace;
using SliderScene = testing::Scene<CSliderCtrl>;
using KnobScene = testing::Scene<CKnobCtrl>;

// Reads fltVal without looking at vt, so it suits only members that are got as VT_R4.
float value_of(SliderScene& s, const char* name) { return s.get(name).fltVal; }

// The results of the three puts are dropped, so a refused scale shows only in what the test reads
// afterwards.
template <class S>
void set_scale(S& s, float min_value, float max_value, SHORT precision) {
  s.put("MinValue", fm::Variant(min_value));
  s.put("MaxValue", fm::Variant(max_value));
  s.put("OutputPrecision", fm::Variant(precision));
}

// ---- Scale and rounding ------------------------------------------------------------------------------------------

TEST(SliderScale, APutIsClampedThenRoundedToTheOutputPrecision) {
  // The two expected values differ where rounding matters: ValueIn keeps the clamped but unrounded
  // number, ValueOut the rounded one. With 0.575 at precision 1 they are 0.575 and 0.6. Putting
  // 1.3 on 0..1 is clamped first, so both read 1. The puts are doubles, singles and integers on
  // purpose, since a put accepts each of them.
  struct Case {
    float min_value, max_value;
    SHORT precision;
    fm::Variant put;
    float value_in, value_out;
  };
  const Case cases[] = {
      {0, 1, 3, fm::Variant(1.3), 1.0f, 1.0f},
      {0, 1, 3, fm::Variant(-0.025), 0.0f, 0.0f},
      {0, 1, 3, fm::Variant(0.575), 0.575f, 0.575f},
      {0, 1, 3, fm::Variant(0.02f), 0.02f, 0.02f},
      {0, 1, 1, fm::Variant(0.575f), 0.575f, 0.6f},
      {0, 1, 0, fm::Variant(0.5f), 0.5f, 1.0f},  // half away from zero
      {-1, 1, 0, fm::Variant(-0.5f), -0.5f, -1.0f},
      {10, 100, 0, fm::Variant(42), 42.0f, 42.0f},
      {10, 100, 0, fm::Variant(SHORT{1}), 10.0f, 10.0f},
      {-2.5f, 2.5f, 3, fm::Variant(-1.23456), -1.23456f, -1.235f},
      {1, 0, 3, fm::Variant(3.0), 1.0f, 1.0f},  // a scale put upside down still bounds the value
  };
  for (const Case& c : cases) {
    SliderScene s;
    set_scale(s, c.min_value, c.max_value, c.precision);
    SCOPED_TRACE(::testing::Message() << c.min_value << ".." << c.max_value << " @" << c.precision);
    ASSERT_EQ(s.put("ValueIn", c.put), S_OK);
    // Whatever type was put, the value is got back as a single.
    EXPECT_EQ(s.get("ValueIn").vt, VT_R4);
    EXPECT_EQ(value_of(s, "ValueIn"), c.value_in);
    EXPECT_EQ(value_of(s, "ValueOut"), c.value_out);
  }
}

// The comparison is exact, so rounding to three digits has to land on the very float that was put,
// not merely near it. The finest step, 0.025, needs all three digits.
TEST(SliderScale, TheDriveStepsSurviveTheRounding) {
  SliderScene s;
  set_scale(s, 0, 1, 3);
  for (float v : {0.8f, 0.4f, 0.2f, 0.1f, 0.05f, 0.025f, 0.04f}) {
    s.put("ValueIn", fm::Variant(v));
    EXPECT_EQ(value_of(s, "ValueOut"), v);
  }
}

TEST(SliderScale, BadValuesAreRefusedAndChangeNothing) {
  struct Case {
    const char* member;
    fm::Variant value;
  };
  // ValueIn, a scale bound and the precision are each tried. Both 8 and -1 are refused as
  // precisions here, whereas a stored precision out of range is clamped on loading.
  const Case cases[] = {
      {"ValueIn", fm::Variant(std::nan(""))},
      {"ValueIn", fm::Variant(INFINITY)},
      {"MinValue", fm::Variant(std::nan(""))},
      {"OutputPrecision", fm::Variant(SHORT{8})},
      {"OutputPrecision", fm::Variant(SHORT{-1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    SliderScene s;
    set_scale(s, 0, 10, 2);
    // 4.25 has two decimals and the precision is 2, so ValueIn and ValueOut start out equal and a
    // change to either would show.
    s.put("ValueIn", fm::Variant(4.25f));
    // The setup fires SliderMove of its own, so the trace is emptied to leave only what the
    // refused put does.
    s.box.clear_trace();
    const testing::Refusal r = testing::put_refused(s.driver, c.member, c.value);
    EXPECT_EQ(r.code, CTL_E_INVALIDPROPERTYVALUE);
    EXPECT_EQ(r.text, "Invalid property value.");
    EXPECT_EQ(value_of(s, "ValueIn"), 4.25f);
    EXPECT_EQ(value_of(s, "ValueOut"), 4.25f);
    EXPECT_EQ(value_of(s, "MinValue"), 0.0f);
    EXPECT_EQ(s.get("OutputPrecision").iVal, 2);
    // The refusal goes back to the caller of this unwired slider; no event reports it.
    EXPECT_EQ(s.trace(), "");
  }
}

// ---- Event traces ------------------------------------------------------------------------------------------------

TEST(SliderEvents, AWiredReadyPutMovesThenRuns) {
  SliderScene s;
  s.wire();
  s.put("ValueIn", fm::Variant(2.5));
  EXPECT_EQ(s.trace(), "SliderMove(2.5), " + run_trace("DataReady(2.5)"));
}

TEST(SliderEvents, UnwiredDesignModeOrDisabledPutsOnlyMove) {
  struct Case {
    const char* what;
    bool user_mode, wired, enabled;
    const char* trace;
  };
  // Each row withholds one condition for a run: a wire, user mode, or being enabled. In the design
  // mode row, the 9 in OnChanged(9) is DISPID_ValueIn.
  const Case cases[] = {
      {"unwired", true, false, true, "SliderMove(7)"},
      {"design mode", false, true, true, "OnChanged(9), SliderMove(7)"},  // the container hears of it
      {"disabled", true, true, false, "SliderMove(7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SliderScene s(c.user_mode);
    if (c.wired) s.wire();
    // Put before the trace is cleared, so that nothing this put causes is counted against the row.
    s.put("Enabled", fm::Variant(c.enabled));
    s.box.clear_trace();
    s.put("ValueIn", fm::Variant(7.0));
    EXPECT_EQ(s.trace(), c.trace);
    // ValueOut follows the put even though no run came after it.
    EXPECT_EQ(value_of(s, "ValueOut"), 7.0f);
  }
}

TEST(SliderEvents, AWiredNaNBecomesStatusAndLeavesBothValues) {
  SliderScene s;
  s.put("ValueIn", fm::Variant(3.0));
  s.wire();
  // Once wired, the slider reports the refusal through its status events, where an unwired one
  // fails the put itself. The 3 put before wiring must survive in both values.
  s.put("ValueIn", fm::Variant(std::nan("")));
  EXPECT_EQ(s.trace(), testing::refusal_trace(testing::kInvalidValueCode, "Invalid property value."));
  EXPECT_EQ(value_of(s, "ValueIn"), 3.0f);
  EXPECT_EQ(value_of(s, "ValueOut"), 3.0f);
}

TEST(KnobEvents, APutRunsAReadyKnobWithoutAMoveEvent) {
  KnobScene s;
  set_scale(s, -2.5f, 2.5f, 3);
  s.wire();
  // 5 lies above the scale's 2.5, so ValueIn, ValueOut and the DataReady argument all carry the
  // clamped 2.5.
  s.put("ValueIn", fm::Variant(5.0));
  EXPECT_EQ(s.trace(), run_trace("DataReady(2.5)"));
  EXPECT_EQ(s.get("ValueOut").fltVal, 2.5f);
  EXPECT_EQ(s.get("ValueIn").fltVal, 2.5f);
  EXPECT_EQ(fm::dispid_of(s.driver.object(), "ValueIn"), CKnobCtrl::DISPID_ValueIn);
}

// ---- The protocol's other members ---------------------------------------------------------------------------------

std::string g_help;
void record_help(HWND, const std::string& path, UINT command, DWORD_PTR context) {
  g_help = path + " " + std::to_string(command) + " " + std::to_string(context);
}

TEST(SliderProtocol, AboutHelpAndPages) {
  SliderScene s;
  // The answer is queued before AboutBox is called, because the box is answered while that call is
  // still running.
  fm::dialog_answer_next(IDOK, "Slider Control");
  EXPECT_EQ(s.call("AboutBox").vt, VT_EMPTY);
  const auto records = fm::dialog_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].caption, "About Slider Control");
  EXPECT_EQ(records[0].text, "Slider Control\nVersion 1.0");
  fmmath::set_help_provider(&record_help);
  s.call("ShowHelp");
  EXPECT_EQ(g_help, "c:\\FM\\Flowmesh\\Flowmesh.chm 15 4005");
  // The provider is process-wide, so it is taken out again before other tests run.
  fmmath::set_help_provider(nullptr);
  EXPECT_EQ(s.call("ShowPropertyPages").boolVal, VARIANT_FALSE);  // no pages
}

// ---- The user's drag and the picture -----------------------------------------------------------------------------

// A wired slider on 0..100 at 10, in its window.
struct SliderDrag : ::testing::Test {
  void SetUp() override {
    set_scale(s, 0, 100, 0);
    // Put before wiring, so the starting value causes no run that the tests would have to allow
    // for.
    s.put("ValueIn", fm::Variant(10.0));
    s.wire();
    // The window is there once the site is activated, which is why the handle is fetched
    // afterwards. A failed ASSERT here keeps the test body from running.
    ASSERT_EQ(s.box.site("Block1")->activate(r), S_OK);
    hwnd = s.block->GetHwnd();
    ASSERT_NE(hwnd, nullptr);
  }
  void TearDown() override { s.box.site("Block1")->deactivate(); }
  SliderScene s;
  // Declared before top and bottom, which are computed from it; members are initialised in the
  // order of their declaration.
  const RECT r{0, 0, 60, 160};
  const int top = CSliderCtrl::track_top(r), bottom = CSliderCtrl::track_bottom(r);
  HWND hwnd = nullptr;
};

TEST_F(SliderDrag, APressAndADragSetValueOutAndRunButKeepValueIn) {
  // The middle row need not be exactly half. With a 16-pixel caption the track runs from 24 to
  // 151, the middle row is 87, and (151 - 87) / 127 of 100 is 50.39, which precision 0 rounds to
  // 50.
  fm::input::mouse_down(hwnd, fm::input::Button::Left, 30, (top + bottom) / 2);
  testing::pump_messages();
  EXPECT_EQ(s.trace(), "SliderMove(50), " + run_trace("DataReady(50)"));
  s.box.clear_trace();
  fm::input::mouse_move(hwnd, 30, top);
  fm::input::mouse_up(hwnd, fm::input::Button::Left, 30, top);
  fm::input::mouse_move(hwnd, 30, bottom);  // the button is up: no drag
  testing::pump_messages();
  // One SliderMove for the whole sequence: the move to the top sets 100, the release sets nothing,
  // and the later move finds the drag over.
  EXPECT_EQ(s.trace(), "SliderMove(100), " + run_trace("DataReady(100)"));
  EXPECT_EQ(value_of(s, "ValueOut"), 100.0f);
  // A drag writes only the output, so ValueIn still shows the last value put.
  EXPECT_EQ(value_of(s, "ValueIn"), 10.0f);
}

// Sent straight to the window: the block's own guard, not only the platform's refusal of input to it.
TEST_F(SliderDrag, ADisabledSliderTakesNoPressOrDrag) {
  s.put("Enabled", fm::Variant(false));
  s.box.clear_trace();
  SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, (top + bottom) / 2));
  // Checked between the press and the move, since a press that was refused must not have captured
  // the mouse either.
  EXPECT_NE(GetCapture(), hwnd);
  // MK_LBUTTON is set, so it is the missing drag state and not the button test that makes the
  // slider ignore this move.
  SendMessage(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, top));
  SendMessage(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(30, top));
  testing::pump_messages();
  EXPECT_EQ(s.trace(), "");
  EXPECT_EQ(value_of(s, "ValueOut"), 10.0f);
}

TEST(SliderPicture, ThePointerStandsAtTheValueOnTheTrack) {
  SliderScene s;
  set_scale(s, 0, 4, 0);
  s.put("ForeColor", fm::Variant(LONG{0x0000FF}));
  s.put("BackColor", fm::Variant(LONG{0xFFFFFF}));
  const RECT r{0, 0, 60, 160};
  const int top = CSliderCtrl::track_top(r), bottom = CSliderCtrl::track_bottom(r);
  for (int v = 0; v <= 4; ++v) {
    SCOPED_TRACE(v);
    s.put("ValueIn", fm::Variant(v));
    auto picture = s.box.draw("Block1", 60, 160);
    // The division here drops the fraction where Paint rounds, so y can be one row off: a quarter
    // of 127 is 31 here and 32 there. The pointer is nine rows high, which absorbs the difference.
    const int y = bottom - (bottom - top) * v / 4;
    // The track covers columns 29 to 31 and the pointer 18 to 41, so column 20 shows the pointer
    // but never the track.
    EXPECT_EQ(picture->pixel(20, y), 0x0000FFu);  // the pointer, left of the track
    // The end farther from the pointer is sampled, where the background must show.
    const int away = v < 2 ? top : bottom;
    EXPECT_EQ(picture->pixel(20, away), 0xFFFFFFu);
  }
}

TEST(SliderPicture, OnlyAPutThatChangesThePictureRepaints) {
  SliderScene s;
  set_scale(s, 0, 10, 1);
  ASSERT_EQ(s.box.site("Block1")->activate(RECT{0, 0, 60, 160}), S_OK);
  ShowWindow(s.box.window(), SW_SHOW);
  // Lets the first paint happen before any counting starts.
  testing::pump_messages();
  struct Case {
    const char* member;
    fm::Variant value;
    int paints;
  };
  // The rows run in order on one slider and build on each other. 4.04 rounds to 4.0 at precision
  // 1, so the pointer has no reason to move; raising MaxValue from 10 to 20 halves the pointer's
  // height on the track, which needs a paint.
  const Case cases[] = {
      {"ValueIn", fm::Variant(4.0), 1},   {"ValueIn", fm::Variant(4.0), 0},     // the same value again
      {"ValueIn", fm::Variant(4.04), 0},  // rounds to the same output: the pointer stays
      {"Caption", fm::Variant("Gain"), 1}, {"Caption", fm::Variant("Gain"), 0},
      {"OutputPrecision", fm::Variant(SHORT{2}), 0}, {"MaxValue", fm::Variant(20.0f), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    // The count only accumulates, so each row compares it with its own starting point.
    const int before = s.block->paint_count();
    s.put(c.member, c.value);
    EXPECT_EQ(s.block->paint_count() - before, c.paints);
  }
  s.box.site("Block1")->deactivate();
}

TEST(KnobPicture, ThePointerTurnsFromMinusToPlus135Degrees) {
  KnobScene s;
  set_scale(s, 0.001f, 10, 3);
  // The new knob has had no value put and stands at the lowest end of its sweep.
  EXPECT_DOUBLE_EQ(s.block->pointer_degrees(), -135.0);
  s.put("ValueIn", fm::Variant(10.0));
  EXPECT_DOUBLE_EQ(s.block->pointer_degrees(), 135.0);
  s.put("ForeColor", fm::Variant(LONG{0x0000FF}));
  // Straight up at mid-scale: the pointer's pixels above the centre, none below.
  set_scale(s, 0, 10, 3);
  s.put("ValueIn", fm::Variant(5.0));
  // 5 is half of 0..10, so the pointer is half way through its 270 degrees: -135 + 135 = 0.
  EXPECT_DOUBLE_EQ(s.block->pointer_degrees(), 0.0);
  auto picture = s.box.draw("Block1", 80, 96);
  // The dial is centred in the area below a 16-row caption: (16 + 96) / 2 = 56, so the rows
  // sampled are 36 and 76.
  const int cx = 40, cy = (16 + 96) / 2;
  EXPECT_EQ(picture->pixel(cx, cy - 20), 0x0000FFu);
  EXPECT_NE(picture->pixel(cx, cy + 20), 0x0000FFu);
}

// ---- Stored values -----------------------------------------------------------------------------------------------

TEST(SliderStored, AStoredZeroOutsideTheScaleReadsZeroUntilMoved) {
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("MinValue", fm::Variant(5.0f));
  bag->WriteProperty("MaxValue", fm::Variant(30.0f));
  bag->WriteProperty("ValueIn", fm::Variant(0.0f));
  bag->WriteProperty("OutputPrecision", fm::Variant(SHORT{1}));
  bag->WriteProperty("Caption", fm::Variant("Average (sec)"));
  SliderScene s(true, bag.get());
  // Loading does not clamp ValueIn: 0 stays 0 although the scale is 5..30. Clamping belongs to a
  // put, and 12.34 is then taken and rounded to 12.3.
  EXPECT_EQ(value_of(s, "ValueIn"), 0.0f);
  EXPECT_EQ(value_of(s, "ValueOut"), 0.0f);
  EXPECT_EQ(fm::bstr_to_utf8(s.get("Caption").bstrVal), "Average (sec)");
  s.put("ValueIn", fm::Variant(12.34));
  EXPECT_EQ(value_of(s, "ValueOut"), 12.3f);
}

TEST(SliderStored, AStoredPrecisionOutsideTheRangeIsClampedAndValueOutRoundsTheStoredValue) {
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("ValueIn", fm::Variant(2.123456f));
  bag->WriteProperty("OutputPrecision", fm::Variant(SHORT{-4}));
  SliderScene s(true, bag.get());
  // Loading turns -4 into 0 rather than failing, and ValueOut is derived with that clamped
  // precision: 2.123456 becomes 2.
  EXPECT_EQ(s.get("OutputPrecision").iVal, 0);
  EXPECT_EQ(value_of(s, "ValueOut"), 2.0f);
}

// The stream's bytes (docs/instruments-stream.md): version, extent, stock colours (and the slider's Enabled), the
// designer tag, then MinValue, MaxValue, ValueIn, OutputPrecision, Caption.
std::string hex(const std::vector<BYTE>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The high half of each byte comes first, so 0x1f is written as 1f and the bytes keep their
  // stream order.
  for (BYTE b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(ScaledStream, TheSliderAndTheKnobStoreTheirItemsInOneOrder) {
  struct Case {
    const char* what;
    bool knob;
    const char* golden;
  };
  // Adjacent literals join into one string, so the splits are only for the reader. A change in the
  // order or width of any item breaks these rows.
  const Case cases[] = {
      {"a new slider", false,
       "00000100" "34060000" "89100000" "0f000080" "12000080" "01000000" "00" "08000000"
       "00000000" "00002041" "00000000" "0300" "00"},
      {"View Compression", false,
       "00000100" "34060000" "89100000" "0f000080" "12000080" "00000000" "02" "7431" "08000000"
       "00002041" "0000c842" "00002842" "0000" "10" "5669657720436f6d7072657373696f6e"},
      {"a new knob", true,
       "00000100" "45080000" "ec090000" "0f000080" "12000080" "00" "08000000"
       "00000000" "00002041" "00000000" "0300" "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> bytes;
    if (c.knob) {
      KnobScene s;
      bytes = testing::saved_stream(s.block.get());
    } else {
      SliderScene s;
      // The row's name also selects its setup, so renaming the row in the table alone would leave
      // the slider at its defaults.
      if (std::string(c.what) == "View Compression") {
        set_scale(s, 10, 100, 0);
        s.put("ValueIn", fm::Variant(42.0));
        s.put("Caption", fm::Variant("View Compression"));
        s.put("Enabled", fm::Variant(false));
        const fm::Variant eight(8), tag("t1");
        // FlowmeshInfo is put with an argument: 8 is passed as the single index and t1 is the
        // value.
        s.driver.put("FlowmeshInfo", tag, std::span<const VARIANT>(static_cast<const VARIANT*>(&eight), 1));
      }
      bytes = testing::saved_stream(s.block.get());
    }
    EXPECT_EQ(hex(bytes), c.golden);
    if (c.knob) continue;
    // Loading the bytes into a fresh slider and saving again must give the same bytes, which shows
    // that reading and writing agree on each item.
    testing::LoadedFromStream<CSliderCtrl> copy(bytes);
    EXPECT_EQ(copy.result, S_OK);
    EXPECT_EQ(hex(testing::saved_stream(copy.control.get())), c.golden);  // the same bytes again
  }
}

}  // namespace
}  // namespace fmvi
