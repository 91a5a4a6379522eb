// BIDCounter on the simulated encoder of board 2, its timer on the virtual clock.
#include <gtest/gtest.h>

#include "daq/blocks/BIDCounterCtrl.h"
#include "daq/blocks/FmDaqClasses.h"
#include "daq/blocks/tests/DaqScene.h"
#include "daq/blocks/tests/FakeLoopStack.h"
#include "platform/devlib/Simulator.h"
#include "core/client/LoopStackClient.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Timer.h"

namespace fmdaq {
namespace {

using testing::Scene;
using testing::system_report;
using Ctrl = BIDCounterCtrl;

const std::string kTick = "DataReady, ErrorOut(self,0,\"No Errors\")";

struct Encoder : Scene<Ctrl> {
  Encoder(const char* encoder, LONG ppr, LONG interval = 100) {
    EXPECT_EQ(fm::devlib::use_scenario_text(std::string("board.2.encoder = ") + encoder + "\n"), "");
    put("Board", fm::Variant(2));
    put("PulsesPerRevolution", fm::Variant(ppr));
    put("MeasurementInterval", fm::Variant(interval));
    box.clear_trace();
  }
  void first_tick() {
    call("Start");
    while (trace().find("DataReady") == std::string::npos && fm::clock_now_ms() < 10000) fm::run_loop_for_ms(10);
  }
};

TEST(BIDCounter, PositionAndSpeed) {
  struct Case {
    const char* encoder;
    LONG ppr;
    double position, frequency;
  };
  const Case cases[] = {
      {"120 500 0", 500, 72, 120},   // 100 counts in 100 ms
      {"-150 360 0", 360, 270, -1},  // counter 1 a quarter turn ahead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoder);
    fm::devlib::reset_for_test();
    fm::clock_reset_for_test();
    Encoder s(c.encoder, c.ppr);
    s.first_tick();
    EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0), " + kTick);
    EXPECT_EQ(s.get("Position").dblVal, c.position);
    if (c.frequency >= 0) {
      EXPECT_EQ(s.get("Frequency").dblVal, c.frequency);
    }
    EXPECT_EQ(fm::time_period_counts().outstanding, 1);
    s.put("Reset", fm::Variant(1));
    EXPECT_FALSE(s.block->timer_running());
    EXPECT_EQ(fm::time_period_counts().outstanding, 0);
  }
}

TEST(BIDCounter, WrapKeepsTheSpeed) {
  // 36000 counts a second: counter 2 wraps after about 1.8 s; a missed wrap would show as a jump of 65536.
  Encoder s("6000 360 0", 360);
  std::string speeds;
  s.on(Ctrl::EVENT_DataReady, [&] {
    const double f = s.get("Frequency").dblVal;
    if (f < 5900 || f > 6100) speeds += " " + std::to_string(f);
  });
  s.call("Start");
  fm::run_loop_for_ms(3000);
  EXPECT_EQ(speeds, "");
  const std::string trace = s.trace();
  EXPECT_GT(std::count(trace.begin(), trace.end(), 'D'), 20);
}

TEST(BIDCounter, From65530To5IsOneWrap) {
  // 60 rpm puts the index pulse and the counter load on a whole second; the first sample of a run comes 101 ms
  // after it. 648812 pulses a second give 65530 counts in that time, 50 pulses a second give 5. The wraps and
  // the last counts outlive a run, so the second run's first sample (5) follows the first run's (65530).
  struct Case {
    const char* fast;
    const char* slow;
    double position_before, position_after;
  };
  const Case cases[] = {
      {"60 648812 0", "60 50 0", 10, 21},        // counter 2: net 65530, then 65536 + 5
      {"-60 648812 0", "-60 50 0", 350, 339},    // counter 1: net -65530, then -(65536 + 5)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fast);
    fm::devlib::reset_for_test();
    fm::clock_reset_for_test();
    Encoder s(c.fast, 360);
    s.first_tick();
    EXPECT_EQ(s.get("Position").dblVal, c.position_before);
    s.put("Reset", fm::Variant(1));
    ASSERT_EQ(fm::devlib::use_scenario_text(std::string("board.2.encoder = ") + c.slow + "\n"), "");
    s.box.clear_trace();
    s.first_tick();
    EXPECT_EQ(s.get("Position").dblVal, c.position_after);
    // 11 counts in 101 ms at 360 pulses a revolution; a missed wrap would be 65525 counts.
    EXPECT_EQ(s.get("Frequency").dblVal, 18);
    s.put("Reset", fm::Variant(1));
  }
}

TEST(BIDCounter, RunsThatStartNoTimer) {
  struct Case {
    const char* name;
    std::function<void(Encoder&)> arrange;
    std::string trace;
  };
  const Case cases[] = {
      {"interval 0", [](Encoder& s) { s.put("MeasurementInterval", fm::Variant(0)); }, "RunBlock, ValidateGroup(0)"},
      {"cancelled", [](Encoder& s) { s.on(EVENT_RunBlock, [&s] { s.put("CancelBlock", fm::Variant(true)); }); },
       "RunBlock, ValidateGroup(0)"},
      {"no pulses per revolution", [](Encoder& s) { s.put("PulsesPerRevolution", fm::Variant(0)); },
       "RunBlock, " + system_report(kInvalidData) + ", ControlOut, ValidateGroup(0)"},
      {"no index pulse", [](Encoder& s) { s.put("BitNumber", fm::Variant(5)); },
       "RunBlock, " + system_report(kIndexPulseTimeout) + ", ControlOut, ValidateGroup(0)"},
      {"no timer", [](Encoder&) { fm::win::fail_timer_creation(1); },
       "RunBlock, ErrorOut(self,-1962934271,\"A system timer could not be started.\"), "
       "ErrorOccurred(-1962934271,\"A system timer could not be started.\"), ValidateGroup(0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fm::devlib::reset_for_test();
    Encoder s("120 500 0", 500);
    c.arrange(s);
    s.box.clear_trace();
    s.call("Start");
    fm::run_loop_for_ms(500);
    EXPECT_EQ(s.trace(), c.trace);
    EXPECT_FALSE(s.block->timer_running());
    EXPECT_EQ(fm::win::live_timer_count(), 0);
  }
  // The counters are configured even when the handler cancels.
  EXPECT_GT(fm::devlib::call_count("fmC8254Config"), 0);
}

TEST(BIDCounter, ResetEndsInOneEmptyTick) {
  Encoder s("120 500 0", 500);
  s.first_tick();
  s.box.clear_trace();
  s.put("Reset", fm::Variant(true));
  EXPECT_EQ(s.trace(), "ErrorOut(self,0,\"No Errors\"), ControlOut");
  fm::run_loop_for_ms(500);
  EXPECT_EQ(s.trace(), "ErrorOut(self,0,\"No Errors\"), ControlOut");
}

TEST(BIDCounter, BreakFromDataReadyStopsTheTimer) {
  testing::FakeLoopStackScope loops;
  Encoder s("120 500 0", 500);
  s.on(Ctrl::EVENT_DataReady, [] { fm::LoopStackTerminateInnermostLoop(); });  // what a Break block does
  s.call("Start");
  fm::run_loop_for_ms(1000);
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0), " + kTick + ", ControlOut");
  EXPECT_FALSE(s.block->timer_running());
  EXPECT_EQ(loops.stack->entries.size(), 0u);
}

TEST(BIDCounter, CoclassNamedApart) {
  EXPECT_EQ(block_coclass("BIDCounter")->name, "CBIDCounter");
  EXPECT_EQ(Ctrl::dispatch_table().name(), "_DBIDCounter");
}

TEST(BIDCounter, QuitFreezesTheTicks) {
  testing::FakeLoopStackScope loops;
  Encoder s("120 500 0", 500);
  s.first_tick();
  loops.stack->quit = true;
  s.box.clear_trace();
  fm::run_loop_for_ms(500);
  s.put("Reset", fm::Variant(1));
  EXPECT_EQ(s.trace(), "");
  EXPECT_TRUE(s.block->timer_running());
  loops.stack->quit = false;
  s.put("Reset", fm::Variant(1));
  EXPECT_FALSE(s.block->timer_running());
}

TEST(BIDCounter, TickStoppingAnotherDuringTheWalk) {
  // Two counters on one thread: the first one's DataReady resets the second; the walk must not trip over it.
  Encoder a("120 500 0", 500);
  fm::testing::TestContainer box2;
  auto b = fm::make_object<Ctrl>();
  box2.add(b->unknown(), "Other");
  fm::DispatchDriver db(fm::ComPtr<IDispatch>(b->self_dispatch()));
  db.put("Board", fm::Variant(2));
  db.put("PulsesPerRevolution", fm::Variant(500));
  db.put("MeasurementInterval", fm::Variant(100));
  a.on(Ctrl::EVENT_DataReady, [&] { db.put("Reset", fm::Variant(1)); });
  a.call("Start");
  db.call("Start");
  EXPECT_EQ(Ctrl::running_count(), 2u);
  fm::run_loop_for_ms(250);
  EXPECT_EQ(Ctrl::running_count(), 1u);
  EXPECT_FALSE(b->timer_running());
  a.put("Reset", fm::Variant(1));
  box2.remove("Other");
  EXPECT_EQ(Ctrl::running_count(), 0u);
}

}  // namespace
}  // namespace fmdaq
