// AnalogIn, AnalogInTrig and SetTrigger on the simulated boards: their runs as event traces, their level checks
// in both modes and the conversions between counts and volts.
#include <gtest/gtest.h>

#include <cmath>

#include "daq/blocks/AnalogInCtrl.h"
#include "daq/blocks/AnalogInTrigCtrl.h"
#include "daq/blocks/SetTriggerCtrl.h"
#include "daq/blocks/tests/DaqScene.h"
#include "platform/devlib/Simulator.h"
#include "platform/win/Clock.h"

namespace fmdaq {
namespace {

using testing::board_report;
using testing::kOk;
using testing::Scene;
using testing::system_report;

// Drives three single-point blocks on simulated boards and compares the fired events, as one
// string, with the expected sequence. Expected counts and volts come from the board library's own
// conversions, so the tests follow its rounding instead of fixed numbers. Scenario text sets up
// signals and board types and must be in place before the run that uses it; injected faults select
// a call by its number. Level checks run in both modes because a refusal surfaces differently in
// each.
const std::string kRun = "RunBlock, DataReady, " + kOk;
// What a refused put leaves in the trace at run time, where the put itself returns S_OK; in design
// mode the put returns the error instead.
const std::string kRefused = system_report(kInvalidPropertyValue);

float volts_of(LONG board, LONG range, WORD count) {
  float v = 0;
  fmToEngUnits(board, range, count, &v);
  return v;
}
WORD count_of(LONG board, LONG range, float volts) {
  WORD c = 0;
  fmFromEngUnits(board, range, volts, &c);
  return c;
}

// ---- AnalogIn ----------------------------------------------------------------------------------------------------

TEST(AnalogIn, CountsOrVolts) {
  Scene<AnalogInCtrl> s;
  fm::Variant v = s.call("Input");
  EXPECT_EQ(v.vt, VT_R4);
  EXPECT_GE(v.fltVal, -5.0f);
  EXPECT_LE(v.fltVal, 5.0f);
  EXPECT_EQ(s.trace(), kRun);
  s.box.clear_trace();
  // Format 0 switches the result from volts as VT_R4 to the raw count as VT_UI2, and Value takes
  // the same type.
  ASSERT_EQ(s.put("DataFormat", fm::Variant(0)), S_OK);
  v = s.call("Input");
  EXPECT_EQ(v.vt, VT_UI2);
  EXPECT_EQ(s.trace(), kRun);
  EXPECT_EQ(s.get("Value").vt, VT_UI2);
}

TEST(AnalogIn, PutsThatRunIt) {
  Scene<AnalogInCtrl> s;
  s.wire();
  ASSERT_EQ(s.put("DataFormat", fm::Variant(0)), S_OK);
  EXPECT_EQ(s.trace(), "ValidateGroup(0)");  // refreshes its group only
  s.box.clear_trace();
  ASSERT_EQ(s.put("Channel", fm::Variant(2)), S_OK);
  EXPECT_EQ(s.trace(), kRun);
  // One call in total shows that the DataFormat put did not read the board and that the Channel
  // put read it once.
  EXPECT_EQ(fm::devlib::call_count("fmAIn"), 1);
}

TEST(AnalogIn, FailureAndCancel) {
  struct Case {
    const char* name;
    INT code;
    bool cancel;
    std::string trace;
  };
  const Case cases[] = {
      {"a fatal code keeps Value", 7, false,
       "RunBlock, ValidateGroup(1), StatusReady, " + board_report(7) + ", ControlOut"},
      {"a non-fatal read delivers", 28, false, kRun},
      {"a cancel ends the run", 0, true, "RunBlock, ValidateGroup(0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's injected fault and call counts, so that call number 1 is again
    // this scene's first read.
    fm::devlib::reset_for_test();
    Scene<AnalogInCtrl> s;
    if (c.code) fm::devlib::inject_fault("fmAIn", 1, c.code);
    if (c.cancel) s.on(EVENT_RunBlock, [&s] { s.put("CancelBlock", fm::Variant(true)); });
    // 9.5 V lies outside the board's range of -5 to 5 V, so no reading could produce it; getting
    // it back proves that the fatal run kept the old Value.
    s.put("Value", fm::Variant(9.5f));
    s.box.clear_trace();
    const fm::Variant v = s.call("Input");
    EXPECT_EQ(s.trace(), c.trace);
    if (c.code == 7) {
      EXPECT_EQ(v.fltVal, 9.5f);
    }
  }
}

// ---- AnalogInTrig ------------------------------------------------------------------------------------------------

TEST(AnalogInTrig, NewLevelIsThreeQuartersOfFullScale) {
  Scene<AnalogInTrigCtrl> s;
  const fm::Variant level = s.get("TriggerValue");
  ASSERT_EQ(level.vt, VT_R4);
  EXPECT_NEAR(level.fltVal, 3.75f, 1e-3);
  // The level is derived from the voltage of the top count 0xFFFF, not from a nominal 5 V, which
  // is why the comparison with 3.75 above has a tolerance.
  EXPECT_FLOAT_EQ(level.fltVal, 0.75f * volts_of(0, 0, 0xFFFF));
}

TEST(AnalogInTrig, LevelChecks) {
  struct Case {
    fm::Variant value;
    bool design_ok, run_ok;
    const char* text;
  };
  const char* range = "Value must be between -5.000000 and 5.000000 volts.";
  // Design mode allows a tiny overshoot: 5.00007 passes and 5.0001 does not, while run mode is
  // looser and takes both. 1e40 is a valid double but exceeds the largest float, about 3.4e38, so
  // it is refused as no number rather than as out of range.
  const Case cases[] = {
      {fm::Variant(5.00007), true, true, ""},
      {fm::Variant(5.0001), false, true, range},
      {fm::Variant(-6.0), false, false, range},
      {fm::Variant("x"), false, false, "Value must be a valid number."},
      {fm::Variant(1e40), false, false, "Value must be a valid number."},
  };
  for (const Case& c : cases) {
    for (bool run : {false, true}) {
      SCOPED_TRACE(std::string(c.text) + (run ? " run" : " design"));
      Scene<AnalogInTrigCtrl> s(run);
      const HRESULT hr = s.put("TriggerValue", c.value);
      const std::string fault = s.fault_text();
      const bool ok = run ? c.run_ok : c.design_ok;
      const fm::Variant stored = s.get("TriggerValue");
      if (ok) {
        EXPECT_EQ(hr, S_OK);
        // An accepted level announces a property change in design mode only; at run time it fires
        // nothing and starts no run.
        EXPECT_EQ(s.trace(), run ? "" : "OnChanged(3)");
        EXPECT_NE(stored.fltVal, 3.75f);
      } else if (run) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(s.trace(), kRefused);
        // The refused value must not replace the default level of 3.75 V.
        EXPECT_FLOAT_EQ(stored.fltVal, 3.75f);
      } else {
        EXPECT_EQ(hr, kInvalidPropertyValue);
        EXPECT_EQ(fault, c.text);
      }
    }
  }
}

TEST(AnalogInTrig, FormatSwitchConvertsTheLevel) {
  Scene<AnalogInTrigCtrl> s;
  ASSERT_EQ(s.put("TriggerValue", fm::Variant(2.5f)), S_OK);
  ASSERT_EQ(s.put("DataFormat", fm::Variant(0)), S_OK);
  fm::Variant level = s.get("TriggerValue");
  ASSERT_EQ(level.vt, VT_I4);
  // The level becomes a VT_I4 count, unlike a reading, which is VT_UI2.
  EXPECT_EQ(level.lVal, count_of(0, 0, 2.5f));
  ASSERT_EQ(s.put("DataFormat", fm::Variant(1)), S_OK);
  level = s.get("TriggerValue");
  ASSERT_EQ(level.vt, VT_R4);
  // Going through a count rounds the level, so the expected value takes the same trip instead of
  // being 2.5 exactly.
  EXPECT_FLOAT_EQ(level.fltVal, volts_of(0, 0, count_of(0, 0, 2.5f)));
}

TEST(AnalogInTrig, TwelveBitBoardShiftsTheLevel) {
  ASSERT_EQ(fm::devlib::use_scenario_text(
                "board.3.present = yes\nboard.3.type = 0xE03\nboard.3.bits = 12\nboard.3.signal = sine 4 1 -2\n"),
            "");
  Scene<AnalogInTrigCtrl> s;
  ASSERT_EQ(s.put("Board", fm::Variant(3)), S_OK);
  // Count 2048 is the middle of a 12-bit scale, about 0 V. The trigger compares on a 16-bit scale,
  // so the level must be shifted by four bits: 2048 * 16 = 32768. Unshifted, 2048 of 65536 would
  // mean about -4.7 V.
  const float level = volts_of(3, 0, 2048);
  // Makes sure the voltage converts back to exactly 2048; otherwise the put below would set a
  // neighbouring level.
  ASSERT_EQ(count_of(3, 0, level), 2048);
  ASSERT_EQ(s.put("TriggerValue", fm::Variant(level)), S_OK);
  s.box.clear_trace();
  const fm::Variant v = s.call("Trigger");
  EXPECT_EQ(s.trace(), kRun);
  // Compared at 32768 the sine (-6 V to 2 V) crosses at about 0 V; at 2048 it would be above it at once.
  EXPECT_NEAR(v.fltVal, level, 0.1);
  EXPECT_GT(fm::clock_now_us(), 0);
}

TEST(AnalogInTrig, TimeoutIsFatal) {
  // A constant 0 V signal never reaches the default level of 3.75 V, so the wait must end by the
  // 50 ms timeout.
  ASSERT_EQ(fm::devlib::use_scenario_text("board.0.signal = constant 0\nboard.0.trigger_timeout_ms = 50\n"), "");
  Scene<AnalogInTrigCtrl> s;
  s.call("Trigger");
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(1), StatusReady, " + board_report(fm::devlib::kTriggerTimeout) +
                           ", ControlOut");
}

// ---- SetTrigger --------------------------------------------------------------------------------------------------

TEST(SetTrigger, Board82UsesRangeZero) {
  ASSERT_EQ(fm::devlib::use_scenario_text("board.4.present = yes\nboard.4.type = 82\n"), "");
  Scene<SetTriggerCtrl> s(false);
  // The range in use decides the limits: range 1 gives -10 to 10 V, and range 0, used for board
  // type 82, gives -5 to 5 V. -20 V is outside both, so each refusal text names the range that was
  // applied.
  EXPECT_EQ(s.block->threshold_range(), 1);
  EXPECT_EQ(s.put("LowThreshold", fm::Variant(-20.0)), kInvalidPropertyValue);
  EXPECT_EQ(s.fault_text(), "Value must be between -10.000000 and 10.000000 volts.");
  ASSERT_EQ(s.put("Board", fm::Variant(4)), S_OK);
  EXPECT_EQ(s.block->threshold_range(), 0);
  EXPECT_EQ(s.put("LowThreshold", fm::Variant(-20.0)), kInvalidPropertyValue);
  EXPECT_EQ(s.fault_text(), "Value must be between -5.000000 and 5.000000 volts.");
  // 7 V would fit the wider range, so its refusal shows that the limits followed the board change.
  EXPECT_EQ(s.put("LowThreshold", fm::Variant(7.0)), kInvalidPropertyValue);
}

TEST(SetTrigger, TextIsNoNumberInBothModes) {
  for (bool run : {false, true}) {
    Scene<SetTriggerCtrl> s(run);
    const HRESULT hr = s.put("LowThreshold", fm::Variant("x"));
    if (run) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(s.trace(), kRefused);
    } else {
      EXPECT_EQ(hr, kInvalidPropertyValue);
      EXPECT_EQ(s.fault_text(), "Value must be a valid number.");
    }
    // In both modes the refused text leaves the default threshold of 0.5 V.
    EXPECT_FLOAT_EQ(s.get("LowThreshold").fltVal, 0.5f);
  }
}

TEST(SetTrigger, OperateReturnsTheCode) {
  Scene<SetTriggerCtrl> s;
  EXPECT_EQ(s.call("Operate").lVal, 0);
  EXPECT_EQ(s.trace(), "RunBlock, " + kOk);
  s.box.clear_trace();
  // Calls are numbered from the start of the test: the first Operate made call 1, so 2 makes the
  // next one fail.
  fm::devlib::inject_fault("fmSetTrigger", 2, fm::devlib::kBadTriggerType);
  // A board error comes back with the bits 0x0F000000 added to the code, while success is a plain
  // 0.
  EXPECT_EQ(s.call("Operate").lVal, fm::devlib::kBadTriggerType | 0x0F000000);
  EXPECT_EQ(s.trace(), "RunBlock, StatusReady, " + board_report(fm::devlib::kBadTriggerType) + ", ControlOut");
  s.box.clear_trace();
  s.on(EVENT_RunBlock, [&s] { s.put("CancelBlock", fm::Variant(true)); });
  s.call("Operate");
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
  // The third Operate was cancelled in RunBlock, before the board call, so the count stays at 2.
  EXPECT_EQ(fm::devlib::call_count("fmSetTrigger"), 2);
}

TEST(SetTrigger, FormatSwitchConvertsTheThresholds) {
  Scene<SetTriggerCtrl> s;
  ASSERT_EQ(s.put("DataFormat", fm::Variant(0)), S_OK);
  const fm::Variant low = s.get("LowThreshold");
  ASSERT_EQ(low.vt, VT_I4);
  // The second argument is range 1, the one the thresholds use on this board; converting with
  // range 0 would give a different count for the same 0.5 V.
  EXPECT_EQ(low.lVal, count_of(0, 1, 0.5f));
  EXPECT_EQ(s.get("HighThreshold").lVal, count_of(0, 1, 1.0f));
}

}  // namespace
}  // namespace fmdaq
