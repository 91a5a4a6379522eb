// AnalogInPreTrig on the simulated boards: what it asks the board for, the design-time count checks, its event
// order in the foreground and the background, and the runs that deliver nothing.
#include <gtest/gtest.h>

#include "daq/blocks/AnalogInPreTrigCtrl.h"
#include "daq/blocks/tests/DaqScene.h"
#include "platform/com/Memory.h"
#include "platform/devlib/Simulator.h"

namespace fmdaq {
namespace {

using testing::board_report;
using testing::kOk;
using testing::Scene;
using testing::system_report;
using Ctrl = AnalogInPreTrigCtrl;

// Runs AnalogInPreTrig against the simulator and compares three things: the recorded fmAPretrig
// call, the trace of fired events and the shape of the returned array. Handlers scripted on an
// event act in the middle of a run, which is how cancel, Break and a Board change are tested.
// Scenario text and injected faults live in the simulator, outside the scene, so the table test
// resets it before each case. Scenes built with false are in design mode, where a bad count is
// refused by the put itself.
std::string shape(const fm::Variant& v) {
  if (!(v.vt & VT_ARRAY) || !v.parray) return "none";
  std::string s = "[";
  for (UINT d = 0; d < v.parray->cDims; ++d) {
    if (d) s += ",";
    // A SAFEARRAY descriptor keeps its bounds with the rightmost dimension first, so they are read
    // backwards to print the leftmost first: 2 channels by 1000 samples gives "[2,1000]".
    s += std::to_string(v.parray->rgsabound[v.parray->cDims - 1 - d].cElements);
  }
  return s + "]";
}

TEST(AnalogInPreTrig, TwoChannelsForeground) {
  Scene<Ctrl> s;
  ASSERT_EQ(s.put("HighChannel", fm::Variant(1)), S_OK);
  ASSERT_EQ(s.put("BackgroundMode", fm::Variant(false)), S_OK);
  const fm::Variant v = s.call("Scan");
  const auto log = fm::devlib::call_log();
  ASSERT_EQ(log.size(), 1u);
  // Finding the text at position 0 makes this a prefix test, leaving the later arguments
  // unchecked. The board is given counts over both channels: 100 pre-trigger samples and 1000 in
  // total per channel become 200 and 2000.
  EXPECT_EQ(log[0].rfind("fmAPretrig(0, 0, 1, 200, 2000, ", 0), 0u) << log[0];
  EXPECT_EQ(shape(v), "[2,1000]");
  EXPECT_EQ(v.vt, VT_ARRAY | VT_R4);
  EXPECT_EQ(s.trace(), "RunBlock, RateReady, DataReady, " + kOk);
  // The property counts samples per channel, so it reads 1000 although the board was asked for
  // 2000.
  EXPECT_EQ(s.get("ActualTotalCount").lVal, 1000);
  EXPECT_EQ(fm::devlib::live_buffers(), 0);
}

TEST(AnalogInPreTrig, EventOrder) {
  struct Case {
    const char* name;
    bool background;
    std::function<void(Scene<Ctrl>&)> arrange;
    std::string trace;
  };
  // In the foreground RunBlock comes first and RateReady follows; in the background RateReady and
  // the polls come before RunBlock. Code 28 is reported through StatusReady yet DataReady still
  // fires, whereas the failed start goes to ValidateGroup and delivers nothing.
  const Case cases[] = {
      {"background", true, [](Scene<Ctrl>&) {},
       "RateReady, BackgroundReady, RunBlock, DataReady, " + kOk},
      {"too few pre-trigger samples: code 28 in the foreground", false,
       [](Scene<Ctrl>&) { fm::devlib::use_scenario_text("board.0.pretrigger_time = 0.05\n"); },
       "RunBlock, RateReady, DataReady, StatusReady, " + board_report(28) + ", ControlOut"},
      {"cancel still ends with ControlOut", false,
       [](Scene<Ctrl>& s) { s.on(EVENT_RunBlock, [&s] { s.put("CancelBlock", fm::Variant(true)); }); },
       "RunBlock, ValidateGroup(0), ControlOut"},
      {"a failed start fires no RunBlock", false,
       [](Scene<Ctrl>&) { fm::devlib::inject_fault("fmAPretrig", 1, fm::devlib::kBadRange); },
       "ValidateGroup(1), ValidateGroup(2), StatusReady, " + board_report(fm::devlib::kBadRange) + ", ControlOut"},
      {"Break in the background still delivers", true,
       [](Scene<Ctrl>& s) { s.on(Ctrl::EVENT_BackgroundReady, [&s] { s.put("Break", fm::Variant(1)); }); },
       "RateReady, BackgroundReady, RunBlock, DataReady, " + kOk},
      {"a Board change stops the background run", true,
       [](Scene<Ctrl>& s) { s.on(Ctrl::EVENT_BackgroundReady, [&s] { s.put("Board", fm::Variant(0)); }); },
       "RateReady, BackgroundReady, OnChanged(65538), RunBlock, DataReady, " + kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fm::devlib::reset_for_test();
    Scene<Ctrl> s;
    s.put("BackgroundMode", fm::Variant(c.background));
    c.arrange(s);
    // Clearing after the puts and the arrangement leaves only the events of Scan in the trace.
    s.box.clear_trace();
    s.call("Scan");
    std::string trace = s.trace();
    // Polls between the first and the last BackgroundReady depend on the chunking; keep one.
    const std::string br = "BackgroundReady, ";
    // While a second copy directly follows the first, one copy is erased and the search finds the
    // same position again. Three polls in a row thus shrink to one, and a trace with no poll is
    // left alone.
    for (auto p = trace.find(br); p != std::string::npos && trace.find(br, p + br.size()) == p + br.size();)
      trace.erase(p, br.size());
    EXPECT_EQ(trace, c.trace);
    EXPECT_EQ(fm::devlib::live_buffers(), 0);
  }
}

TEST(AnalogInPreTrig, BreakStopsTheBoard) {
  Scene<Ctrl> s;
  s.on(Ctrl::EVENT_BackgroundReady, [&s] { s.put("Break", fm::Variant(1)); });
  // The run is over when this returns, so the status read below shows whether Break really stopped
  // the board. The array still has its full 1000 elements, in one dimension because there is a
  // single channel.
  s.call("Scan");
  SHORT status = 0;
  LONG count = 0, index = 0;
  fmGetStatus(0, &status, &count, &index);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(shape(s.get("Value")), "[1000]");
}

TEST(AnalogInPreTrig, DesignTimeCountChecks) {
  struct Case {
    LONG high;
    const char* member;
    LONG value;
    const char* refusal;  // "" when accepted
  };
  // The checks multiply by the channel count. With two channels 16000 makes 32000, which is not
  // below the limit, while 15999 makes 31998 and fails only the second check. The total is 2000,
  // so the pre-trigger samples must stay below 1488: 743 makes 1486 and passes, 744 makes exactly
  // 1488. With one channel and 100 pre-trigger samples the smallest total is 612.
  const Case cases[] = {
      {1, "PreTrigCount", 16000, "Pretrig count must be less than 32000."},
      {1, "PreTrigCount", 15999, "Pretrig count must be less than Total count - 512."},
      {1, "PreTrigCount", 743, ""},
      {1, "PreTrigCount", 744, "Pretrig count must be less than Total count - 512."},
      {0, "TotalCount", 511, "Total count must be greater than or equal to Pretrig count+512"},
      {0, "TotalCount", 612, ""},
      {0, "TotalCount", 611, "Total count must be greater than or equal to Pretrig count+512"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.value));
    Scene<Ctrl> s(false);
    ASSERT_EQ(s.put("HighChannel", fm::Variant(c.high)), S_OK);
    const HRESULT hr = s.put(c.member, fm::Variant(c.value));
    if (*c.refusal) {
      EXPECT_EQ(hr, kInvalidPropertyValue);
      EXPECT_EQ(s.fault_text(), c.refusal);
    } else {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(s.get(c.member).lVal, c.value);
    }
  }
  // With no pre-trigger samples 511 still fails the first check; two channels of 300 fail only the second.
  Scene<Ctrl> s(false);
  ASSERT_EQ(s.put("PreTrigCount", fm::Variant(0)), S_OK);
  EXPECT_EQ(s.put("TotalCount", fm::Variant(511)), kInvalidPropertyValue);
  EXPECT_EQ(s.fault_text(), "Total count must be greater than or equal to Pretrig count+512");
  ASSERT_EQ(s.put("HighChannel", fm::Variant(1)), S_OK);
  // Both channels together make 600, enough for the first check's 0 + 512, but the second check
  // looks at the 300 of one channel.
  EXPECT_EQ(s.put("TotalCount", fm::Variant(300)), kInvalidPropertyValue);
  EXPECT_EQ(s.fault_text(), "Total count must be greater than 512.");
}

TEST(AnalogInPreTrig, BackgroundModeClearsExternalMemory) {
  Scene<Ctrl> s;
  s.put("BackgroundMode", fm::Variant(false));
  s.put("ExternalMemory", fm::Variant(true));
  // With background mode off, external memory is the sole option bit set. Turning background mode
  // on must drop that bit as well as the property, leaving 0x1.
  EXPECT_EQ(s.get("Options").lVal, 0x800);
  s.put("BackgroundMode", fm::Variant(true));
  EXPECT_EQ(s.get("ExternalMemory").boolVal, VARIANT_FALSE);
  EXPECT_EQ(s.get("Options").lVal, 0x1);
}

TEST(AnalogInPreTrig, CrossedChannelsReachNoBoard) {
  Scene<Ctrl> s;
  ASSERT_EQ(s.put("LowChannel", fm::Variant(3)), S_OK);
  ASSERT_EQ(s.put("HighChannel", fm::Variant(1)), S_OK);
  // The puts accept low 3 above high 1 at run time; the pair is refused here, before any board
  // call is made.
  s.call("Scan");
  EXPECT_EQ(s.trace(), "ValidateGroup(1), ValidateGroup(2), StatusReady, " + system_report(kInvalidData) +
                           ", ControlOut");
  EXPECT_EQ(fm::devlib::call_count("fmAPretrig"), 0);
  // At design time a loaded crossed pair must not divide by zero either.
  s.box.set_user_mode(false);
  EXPECT_EQ(s.put("PreTrigCount", fm::Variant(10)), kInvalidPropertyValue);
}

TEST(AnalogInPreTrig, NoArrayNoDataReady) {
  Scene<Ctrl> s;
  s.put("BackgroundMode", fm::Variant(false));
  s.box.clear_trace();
  const fm::Variant before = s.get("Value");
  {
    // The board's calls allocate nothing from task memory; the array is the first allocation.
    fm::AllocationFailure fail(0, 1);
    fm::Variant out;
    // Called on the object rather than by name, so that no allocation of the late-bound path can
    // use up the one injected failure. The enclosing scope ends the injection before the trace and
    // Value are read.
    s.block->Scan(&out);
  }
  EXPECT_EQ(s.trace(), "ValidateGroup(1), ValidateGroup(2), StatusReady, " + system_report(kOutOfMemory) +
                           ", ControlOut");
  // The failed run must leave the earlier Value in place.
  EXPECT_EQ(shape(s.get("Value")), shape(before));
}

}  // namespace
}  // namespace fmdaq
