/*
 * Runs Timer and Count blocks in a simulated container and checks the text that the timer's
 * property page derives from an interval, a frequency or a time. A block test places blocks in a
 * FlowScene, puts properties or triggers them, and compares the recorded event trace with an
 * expected string. Time is virtual: run_loop_for_ms or clock_advance_us moves it, so tick counts
 * are exact. The live timers, the list of running timer blocks, the error service and the armed
 * failures lie outside the scene, which is why tests check that the counts return to zero and
 * unregister the service they registered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/blocks/CountCtrl.h"
#include "core/blocks/LoopSupport.h"
#include "core/blocks/TimerCtrl.h"
#include "core/blocks/TimerPageText.h"
#include "core/blocks/tests/FlowTestSupport.h"
#include "platform/com/SystemMessages.h"
#include "platform/services/ErrorService.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "platform/win/Timer.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Window.h"

namespace {

using namespace fmcore;
using namespace fmcore::testing;

const std::string kOk = kNoErrorsOut;
// What one ordinary tick adds to the trace. ControlOut is absent because it comes only when the
// timer stops.
const std::string kTick = "StatusReady, " + kOk;
const std::string kRefused = "ErrorOut(self,-1962934271,\"A system timer could not be started.\"), "
                             "ErrorOccurred(-1962934271,\"A system timer could not be started.\")";

// Cuts the line end that system messages carry, so the text can be compared with a status text. A
// code without a message gives "?" and not an empty string.
std::string system_text(DWORD code) {
  std::string text = fm::system_message(code).value_or("?");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// Joins n copies the way the trace joins its entries: n = 3 gives "x, x, x", and n = 0 gives an
// empty string.
std::string repeat(const std::string& entry, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += (i ? ", " : "") + entry;
  return r;
}

// ---- Timer -----------------------------------------------------------------------------------------------------

// Interval 250 with Beep: a beep and a tick every 250 ms, no ControlOut while it runs.
TEST(Timer, TicksOnTheVirtualClock) {
  FlowScene s(true);
  Placed& t = s.add("Timer");
  EXPECT_EQ(t.get_indexed_info(3), "BOOL 1");
  fm::beep_reset();
  t.put("Beep", fm::Variant(true));
  std::string indexes;
  // LoopIndex is read inside the event, which shows that it has already advanced when StatusReady
  // fires: the first tick reads 1.
  t.on(EVENT_StatusReady, [&] { indexes += " " + std::to_string(t.get_long("LoopIndex")); });
  t.put("Interval", fm::Variant(250.0f));  // an arrival: the block runs and starts its timer
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
  s.box.clear_trace();
  // 760 ms covers the ticks at 250, 500 and 750; the next would come at 1000.
  fm::run_loop_for_ms(760);
  EXPECT_EQ(indexes, " 1 2 3");
  EXPECT_EQ(s.trace(), repeat(kTick, 3));
  EXPECT_EQ(fm::beep_log().size(), 3u);
  EXPECT_EQ(fm::win::live_timer_count(), 1);
}

// A minute of the program runs in milliseconds: a 1 s timer ticks 60 times, then a Break put ends it.
TEST(Timer, AVirtualMinute) {
  FlowScene s(true);
  Placed& t = s.add("Timer");
  // No Interval is put, so this also pins the default of 1000 ms: 60000 / 1000 = 60, with the tick
  // due exactly at the end included.
  t.trigger();
  s.box.clear_trace();
  fm::run_loop_for_ms(60000);
  EXPECT_EQ(t.get_long("LoopIndex"), 60);
  EXPECT_EQ(s.trace(), repeat(kTick, 60));
  s.box.clear_trace();
  // A Break from outside a tick finishes the loop at once. It reports the status and fires
  // ControlOut, but no StatusReady, since no tick took place.
  t.put("Break", fm::Variant(true));
  EXPECT_EQ(s.trace(), kOk + ", ControlOut");
  EXPECT_EQ(fm::win::live_timer_count(), 0);
  EXPECT_EQ(running_timer_blocks_for_test(), 0u);
}

// Each case starts a timer with the default 1000 ms interval and clears the trace, so the expected
// text holds only what `act` causes. Except in the last case, no timer may be left afterwards.
TEST(Timer, StoppingAndBreaking) {
  struct Case {
    const char* what;
    std::function<void(FlowScene&, Placed&)> act;
    std::string trace;
  };
  const Case cases[] = {
      {"TimerEnabled False while ticking, ControlIn not wired: the put runs the block, whose tick stops it",
       [](FlowScene&, Placed& t) { t.put("TimerEnabled", fm::Variant(false)); },
       "RunBlock, " + kOk + ", ControlOut, ValidateGroup(0)"},
      {"TimerEnabled False with ControlIn wired: the next tick stops it",
       [](FlowScene&, Placed& t) {
         // With ControlIn wired the put does not run the block, so the trace opens with
         // ValidateGroup(0) alone; the 1000 ms that follow bring the one tick that notices the
         // change.
         t.wire_control_in();
         t.put("TimerEnabled", fm::Variant(false));
         fm::run_loop_for_ms(1000);
       },
       "ValidateGroup(0), " + kOk + ", ControlOut"},
      {"Break put inside the timer's own StatusReady: that tick is the last",
       [](FlowScene&, Placed& t) {
         // The second tick still completes its status outputs before ControlOut. The loop then
         // runs for 3000 ms in all, so a third tick would show if the timer had survived.
         t.on(EVENT_StatusReady, [&t] {
           if (t.get_long("LoopIndex") == 2) t.put("Break", fm::Variant(true));
         });
         fm::run_loop_for_ms(3000);
       },
       kTick + ", " + kTick + ", ControlOut"},
      {"a Break block inside a tick ends the tick's loop",
       [](FlowScene& s, Placed& t) {
         // The scene's trace mixes both blocks: the Break block's RunBlock and ControlOut fall
         // between the timer's StatusReady and its status outputs.
         Placed& stop = s.add("Break");
         t.on(EVENT_StatusReady, [&stop] { stop.trigger(); });
         fm::run_loop_for_ms(3000);
       },
       "StatusReady, RunBlock, ControlOut, " + kOk + ", ControlOut"},
      {"CancelBlock from a tick's handler stops the timer",
       [](FlowScene&, Placed& t) {
         // The cancelled tick still reports its status, then ControlOut follows; two more ticks
         // would have fitted into the 3000 ms.
         t.on(EVENT_StatusReady, [&t] { t.put("CancelBlock", fm::Variant(1)); });
         fm::run_loop_for_ms(3000);
       },
       kTick + ", ControlOut"},
      {"a tick whose loop entry cannot be had reports it and keeps the timer",
       [](FlowScene&, Placed& t) {
         // One failure is armed and 1000 ms holds one tick, so that tick is the one that fails. It
         // fires no StatusReady, only the error pair; -2147024882 is 0x8007000E as a signed
         // number.
         fail_loop_entries_for_test(1);
         fm::run_loop_for_ms(1000);
         EXPECT_EQ(fm::win::live_timer_count(), 1);
       },
       "ErrorOut(self,-2147024882,\"" + system_text(0x8007000E) + "\"), ErrorOccurred(-2147024882,\"" +
           system_text(0x8007000E) + "\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowScene s(true);
    Placed& t = s.add("Timer");
    t.trigger();
    s.box.clear_trace();
    c.act(s, t);
    EXPECT_EQ(s.trace(), c.trace);
    // The case that keeps its timer is recognised by the start of its description, so rewording
    // that text means changing this test too. Its timer count is checked inside `act`.
    if (std::string(c.what).starts_with("a tick whose")) continue;
    EXPECT_EQ(fm::win::live_timer_count(), 0);
    EXPECT_EQ(running_timer_blocks_for_test(), 0u);
  }
}

// Interval in milliseconds and Frequency in hertz are two views of one value, 1000 / x. Setting
// Frequency raises a result below 1 ms to 1, while setting Interval keeps the small value and
// starts no timer.
TEST(Timer, IntervalAndFrequency) {
  FlowScene s(true);
  Placed& t = s.add("Timer");
  t.put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant(true));  // wired, ControlIn not
  // Frequency 2000 gives 1 ms: ten ticks in ten milliseconds.
  t.put("Frequency", fm::Variant(2000.0f));
  // 1000 / 2000 is 0.5, which is raised to 1.
  EXPECT_EQ(fm::describe(t.get("Interval")), "R4 1");
  s.box.clear_trace();
  fm::run_loop_for_ms(10);
  EXPECT_EQ(t.get_long("LoopIndex"), 10);
  // The same Interval again is no arrival: the outputs are only declared valid.
  s.box.clear_trace();
  t.put("Interval", fm::Variant(1.0f));
  EXPECT_EQ(s.trace(), "ValidateGroup(0)");
  t.put("Break", fm::Variant(true));

  // Interval 0.5: Frequency 2000, and no timer.
  s.box.clear_trace();
  // The block does run, as the trace shows, but 0.5 ms is too short to start a timer. Frequency
  // still follows: 1000 / 0.5 = 2000.
  t.put("Interval", fm::Variant(0.5f));
  EXPECT_EQ(fm::describe(t.get("Frequency")), "R4 2000");
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
  EXPECT_EQ(fm::win::live_timer_count(), 0);

  // `interval` is the value read back after the put, `timer` tells whether one is live, and
  // `refused` whether the run reports the start failure.
  struct Case {
    const char* what;
    const char* member;
    float value;
    const char* interval;
    bool timer;
    bool refused;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The cases share one block, so their order matters: a put that leaves Interval unchanged would
  // be no arrival and would not run the block. The second NaN case still expects a run, although
  // Interval reads nan before and after it. 3e9 lies above 2147483647, the longest period a system
  // timer takes.
  const Case cases[] = {
      {"a negative Interval starts no timer", "Interval", -250.0f, "R4 -250", false, false},
      {"an Interval beyond the timer's range is refused", "Interval", 3e9f, "R4 3e+09", false, true},
      {"a NaN Interval starts no timer", "Interval", nan, "R4 nan", false, false},
      {"a NaN Frequency leaves a NaN Interval: no timer", "Frequency", nan, "R4 nan", false, false},
      {"a negative Frequency gives 1 ms", "Frequency", -4.0f, "R4 1", true, false},
      {"Frequency 0 gives Interval 0", "Frequency", 0.0f, "R4 0", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.box.clear_trace();
    t.put(c.member, fm::Variant(c.value));
    EXPECT_EQ(fm::describe(t.get("Interval")), c.interval);
    EXPECT_EQ(fm::win::live_timer_count(), c.timer ? 1 : 0);
    EXPECT_EQ(s.trace(), c.refused ? "RunBlock, " + kRefused + ", ValidateGroup(0)" : "RunBlock, ValidateGroup(0)");
    // Stops the timer a case may have started, so that the next case counts from zero.
    t.put("Break", fm::Variant(true));
  }
}

TEST(Timer, TwoTimersTickIndependently) {
  FlowScene s(true);
  Placed& a = s.add("Timer");
  Placed& b = s.add("Timer");
  a.put("Interval", fm::Variant(100.0f));
  b.put("Interval", fm::Variant(300.0f));
  // In 610 ms the first timer ticks at 100 to 600, six times, and the second at 300 and 600.
  fm::run_loop_for_ms(610);
  EXPECT_EQ(a.get_long("LoopIndex"), 6);
  EXPECT_EQ(b.get_long("LoopIndex"), 2);
  // A tick of one that stops the other: the other is not ticked again.
  a.on(EVENT_StatusReady, [&] { b.put("Break", fm::Variant(true)); });
  // The first timer ticks at 700, 800 and 900. Its tick at 700 already breaks the second, whose
  // next tick was due at 900, so that one stays at 2.
  fm::run_loop_for_ms(300);
  EXPECT_EQ(b.get_long("LoopIndex"), 2);
  EXPECT_EQ(a.get_long("LoopIndex"), 9);
  EXPECT_EQ(running_timer_blocks_for_test(), 1u);
}

// A timer ticks inside another block's loop when that loop pumps; during a tick the timer is the innermost loop,
// so a Break block in a tick's handler stops the timer and not the loop around it. After a quit no tick reports.
TEST(Timer, TicksInsideAPumpingLoop) {
  FlowScene s(true);
  Placed& t = s.add("Timer");
  Placed& loop = s.add("DoLoop");
  Placed& stop = s.add("Break");
  t.put("Interval", fm::Variant(250.0f));
  t.on(EVENT_StatusReady, [&] {
    if (t.get_long("LoopIndex") == 3) stop.trigger();
  });
  loop.on(EVENT_StatusReady, [&] {
    // Each pass moves the clock by 100 ms, so the ticks due at 250, 500 and 750 can be delivered
    // as the loop pumps. Twelve passes make 1200 ms, enough for a fourth tick at 1000 if the timer
    // were still running.
    fm::clock_advance_us(100000);
    if (loop.get_long("LoopIndex") == 12) loop.put("Break", fm::Variant(true));
  });
  s.box.clear_trace();
  loop.trigger();
  EXPECT_EQ(t.get_long("LoopIndex"), 3);
  EXPECT_EQ(loop.get_long("LoopIndex"), 13);  // the pass that did not run
  // This trace is limited to the timer, so the Break block's own events do not appear in it,
  // unlike in StoppingAndBreaking.
  EXPECT_EQ(s.box.trace(t.name), repeat(kTick, 2) + ", StatusReady, " + kOk + ", ControlOut");
  EXPECT_EQ(fm::win::live_timer_count(), 0);

  // Quit: the timer's ticks reach nobody and report nothing.
  t.trigger();
  s.box.clear_trace();
  // The quit message is only posted here; the yield below pumps it, and the assertion makes sure
  // the loop stack has noticed it before the tick is tried.
  PostQuitMessage(0);
  fm::LoopStackYieldBlock();
  ASSERT_TRUE(fm::LoopStackApplicationQuit());
  fm::clock_advance_us(1000000);
  // Calls the timer procedure directly with the block's own timer id, so the check does not depend
  // on a pump delivering WM_TIMER after the quit. LoopIndex stays at the 0 that the new trigger
  // gave it.
  TimerCtrl::TimerBlockProc(nullptr, WM_TIMER, static_cast<TimerCtrl*>(t.unknown.query<IDispatch>().get())->timer_id(), 0);
  EXPECT_EQ(t.get_long("LoopIndex"), 0);
  EXPECT_EQ(s.trace(), "");
}

// A refused timer reports at the run, not through the error service and without ControlOut.
TEST(Timer, RefusedTimers) {
  // The service is registered so that the empty report list below means the block did not call it,
  // and not that there was none to call.
  fm::register_error_service();
  fm::clear_error_service_log();
  // Both failures must look the same from outside: the same error pair, no live timer and no entry
  // in the running list. Each is armed after the block is placed, so it hits the start of the
  // timer.
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which ? "the list of running timers cannot grow" : "the system refuses the timer");
    FlowScene s(true);
    Placed& t = s.add("Timer");
    if (which) fail_running_timer_list_for_test(1);
    else fm::win::fail_timer_creation(1);
    t.trigger();
    EXPECT_EQ(s.trace(), "RunBlock, " + kRefused + ", ValidateGroup(0)");
    EXPECT_EQ(fm::win::live_timer_count(), 0);
    EXPECT_EQ(running_timer_blocks_for_test(), 0u);
  }
  EXPECT_TRUE(fm::error_service_reports().empty());
  {
    SCOPED_TRACE("Break while idle reports once");
    FlowScene s(true);
    Placed& t = s.add("Timer");
    t.put("Break", fm::Variant(true));
    EXPECT_EQ(s.trace(), kOk + ", ControlOut");
  }
  fm::unregister_error_service();
}

// A tick's handler may release the last reference to its own block: the tick finishes on a held block.
TEST(Timer, ABlockReleasedDuringItsTick) {
  FlowScene s(true);
  // Made with new and added to the container by hand, so that the handler can delete it and with
  // it the test's own reference.
  auto* t = new Placed("Timer", "Lonely1");
  ASSERT_NE(s.box.add(t->unknown.get(), t->name), nullptr);
  t->trigger();
  s.box.clear_trace();
  // The order matters: the sinks go first, the container needs the name while the object still
  // exists, and the delete comes last. Nothing may use t after it.
  t->on(EVENT_StatusReady, [&s, t] {
    t->sinks_off();
    s.box.remove(t->name);
    delete t;
  });
  fm::run_loop_for_ms(1000);
  // The status outputs and ControlOut of the finishing tick are not recorded, since the block has
  // left the container by then.
  EXPECT_EQ(s.trace(), "StatusReady");
  EXPECT_EQ(fm::win::live_timer_count(), 0);
  EXPECT_EQ(running_timer_blocks_for_test(), 0u);
}

// ---- Count -----------------------------------------------------------------------------------------------------

std::string counted(Placed& c) {
  return std::to_string(c.get_long("Value"));
}

// Each case gets a new block with InitialValue 5 and IncrementValue 2, so plain triggers count 5,
// 7, 9. `values` collects Value at each StatusReady, and the trace is checked beside it.
TEST(Count, CountsItsTriggers) {
  struct Case {
    const char* what;
    std::function<void(Placed&, std::string&)> act;
    const char* values;
    std::string trace;
  };
  const std::string run = "RunBlock, StatusReady, " + kOk + ", ControlOut";
  const Case cases[] = {
      {"InitialValue 5 and IncrementValue 2",
       [](Placed& c, std::string&) {
         c.trigger();
         c.trigger();
         c.trigger();
       },
       " 5 7 9", repeat(run, 3)},
      {"Reset between triggers fires at once with 0; the next trigger gives InitialValue",
       [](Placed& c, std::string&) {
         c.trigger();
         c.put("Reset", fm::Variant(true));
         c.trigger();
       },
       " 5 0 5", repeat(run, 3)},
      {"Reset inside its own StatusReady fires nothing; the next trigger gives InitialValue",
       [](Placed& c, std::string&) {
         c.trigger();
         // Added beside the handler that collects the values: 7 is still collected and the run
         // ends with its usual events. The next trigger then gives 5 and not 9.
         c.on(EVENT_StatusReady, [&c] {
           if (c.get_long("Value") == 7) c.put("Reset", fm::Variant(true));
         });
         c.trigger();
         c.trigger();
       },
       " 5 7 5", repeat(run, 3)},
      {"a cancelled run still advances the count",
       [](Placed& c, std::string& values) {
         // Value already reads 7 in RunBlock, so the count advances before the event fires. The
         // cancelled run has no StatusReady to collect it, hence the bracketed entry added by hand
         // below.
         c.on(EVENT_RunBlock, [&c] {
           if (c.get_long("Value") == 7) c.put("CancelBlock", fm::Variant(1));
         });
         c.trigger();
         c.trigger();
         values += " (" + counted(c) + ")";
         c.trigger();
       },
       " 5 (7) 9", run + ", RunBlock, ValidateGroup(0), " + run},
      {"the count wraps at 32 bits",
       [](Placed& c, std::string&) {
         // The second trigger adds 2: 2147483646 + 2 is 2147483648, one past the largest LONG, and
         // comes out as -2147483648.
         c.put("InitialValue", fm::Variant(2147483646));
         c.trigger();
         c.trigger();
       },
       " 2147483646 -2147483648", repeat(run, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowScene s;
    Placed& count = s.add("Count");
    count.put("InitialValue", fm::Variant(5));
    count.put("IncrementValue", fm::Variant(2));
    std::string values;
    count.on(EVENT_StatusReady, [&] { values += " " + counted(count); });
    c.act(count, values);
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(s.trace(), c.trace);
  }
}

// In ctrLabel format the text field shows the count after every run that isn't cancelled.
TEST(Count, TheDisplay) {
  FlowScene s;
  Placed& c = s.add("Count");
  EXPECT_EQ(c.get_indexed_info(7), "BOOL 1");
  EXPECT_EQ(CountCtrl::control_class().misc_status, 0x20191u);
  c.put("DisplayFormat", fm::Variant(LONG{ctrLabel}));
  c.put("InitialValue", fm::Variant(3));
  RECT r{0, 0, 100, 25};
  ASSERT_EQ(s.box.site(c.name)->activate(r), S_OK);
  // A plain pointer that outlives the temporary reference it came from; the Placed object keeps
  // the block alive.
  auto* block = static_cast<CountCtrl*>(c.unknown.query<IDispatch>().get());
  ASSERT_NE(block->display(), nullptr);
  auto shown = [&] {
    char text[32] = {};
    GetWindowText(block->display(), text, sizeof text);
    return std::string(text);
  };
  // Before the first trigger the field already shows InitialValue. Of the two triggers below, the
  // first gives 3 and the second 13.
  EXPECT_EQ(shown(), "3");
  c.put("IncrementValue", fm::Variant(10));
  c.trigger();
  c.trigger();
  EXPECT_EQ(shown(), "13");
  c.on(EVENT_RunBlock, [&c] { c.put("CancelBlock", fm::Variant(1)); });
  c.trigger();
  EXPECT_EQ(shown(), "13");
  // The cancelled run has advanced the count to 23 while the field still shows 13, so the two may
  // differ.
  EXPECT_EQ(c.get_long("Value"), 23);

  // Before it paints, the field asks its parent for its colours: BackColor's brush and ForeColor's text.
  constexpr UINT kCtlColorEdit = 0x0133;
  HDC dc = CreateCompatibleDC(nullptr);
  // Asks as an edit control does: WM_CTLCOLOREDIT goes to the parent with the device context and
  // the edit window. The answer is the background brush, whose colour GetObject reads; the text
  // colour is what the parent set in the device context.
  auto colours = [&] {
    const auto brush = reinterpret_cast<HBRUSH>(SendMessage(GetParent(block->display()), kCtlColorEdit,
                                                            reinterpret_cast<WPARAM>(dc),
                                                            reinterpret_cast<LPARAM>(block->display())));
    LOGBRUSH lb{};
    if (!brush || GetObject(brush, sizeof lb, &lb) != sizeof lb) return std::string("no brush");
    char text[40];
    std::snprintf(text, sizeof text, "back %06X text %06X", static_cast<unsigned>(lb.lbColor),
                  static_cast<unsigned>(GetTextColor(dc)));
    return std::string(text);
  };
  char expected[40];
  // Before any colour is put, the background is the system's button face. ForeColor may name a
  // system colour, so it is translated to an RGB value first.
  std::snprintf(expected, sizeof expected, "back %06X text %06X", static_cast<unsigned>(GetSysColor(COLOR_BTNFACE)),
                static_cast<unsigned>(fm::ctl::TranslateColor(block->GetForeColor())));
  EXPECT_EQ(colours(), expected);
  c.put("BackColor", fm::Variant(LONG{0x0000FF}));
  c.put("ForeColor", fm::Variant(LONG{0x00FF00}));
  EXPECT_EQ(colours(), "back 0000FF text 00FF00");
  // Another window's request is not the block's to answer.
  EXPECT_EQ(SendMessage(GetParent(block->display()), kCtlColorEdit, reinterpret_cast<WPARAM>(dc), 0), 0);
  DeleteDC(dc);
}

// At design time: bound-property notices for InitialValue and IncrementValue, the icon's size, its picture.
TEST(Count, DesignTime) {
  FlowScene s(false, false);
  Placed& c = s.add("Count");
  c.put("InitialValue", fm::Variant(4));
  c.put("IncrementValue", fm::Variant(2));
  c.trigger();  // nothing runs at design time
  // 3 and 4 are the two properties' dispids. The trigger adds nothing to the trace.
  EXPECT_EQ(s.trace(), "OnChanged(3), OnChanged(4)");
  auto object = c.unknown.query<IOleObject>();
  SIZEL size{};
  c.put("DisplayFormat", fm::Variant(LONG{ctrLabel}));
  object->GetExtent(DVASPECT_CONTENT, &size);
  EXPECT_EQ(fm::ctl::himetric_to_pixels(size.cx), 100);
  EXPECT_EQ(fm::ctl::himetric_to_pixels(size.cy), 25);
  c.put("DisplayFormat", fm::Variant(LONG{ctrNoUI}));
  // Extents are in HIMETRIC units, hence the conversions. In ctrNoUI format the request for 60 by
  // 40 pixels has no effect and the size stays 24 by 24.
  SIZEL asked{fm::ctl::pixels_to_himetric(60), fm::ctl::pixels_to_himetric(40)};
  object->SetExtent(DVASPECT_CONTENT, &asked);
  object->GetExtent(DVASPECT_CONTENT, &size);
  EXPECT_EQ(fm::ctl::himetric_to_pixels(size.cx), 24);
  EXPECT_EQ(fm::ctl::himetric_to_pixels(size.cy), 24);
  auto picture = s.box.draw(c.name, 24, 24);
  ASSERT_TRUE(picture);
  // The middle of the icon has the button face colour, while two opposite corners must differ from
  // it.
  EXPECT_EQ(picture->pixel(12, 12), GetSysColor(COLOR_BTNFACE));
  EXPECT_NE(picture->pixel(0, 0), GetSysColor(COLOR_BTNFACE));
  EXPECT_NE(picture->pixel(23, 23), GetSysColor(COLOR_BTNFACE));
}

// A stream stored with version 1.0 has none of the block's items: the defaults 1, 1 and ctrNoUI.
TEST(Count, Persistence) {
  FlowScene s;
  Placed& c = s.add("Count");
  // The three values differ from the defaults, so a load that fell back to the defaults would fail
  // the checks.
  c.put("InitialValue", fm::Variant(5));
  c.put("IncrementValue", fm::Variant(2));
  c.put("DisplayFormat", fm::Variant(LONG{ctrLabel}));
  auto stream = s.save(c);
  Placed& same = s.add_loaded("Count", stream.get());
  EXPECT_EQ(same.get_long("InitialValue"), 5);
  EXPECT_EQ(same.get_long("IncrementValue"), 2);
  EXPECT_EQ(same.get_long("DisplayFormat"), ctrLabel);

  std::vector<BYTE> bytes = stream->bytes();
  // The version is stored low byte first, so clearing the first byte turns 1.1 into 1.0. The
  // stored 5 and 2 are still in the stream, but a 1.0 load must not read them.
  bytes[0] = 0x00;  // version 1.0: the low word is the minor version
  auto old = fm::ole::MemoryStream::create(bytes);
  Placed& older = s.add_loaded("Count", old.get());
  EXPECT_EQ(older.get_long("InitialValue"), 1);
  EXPECT_EQ(older.get_long("IncrementValue"), 1);
  EXPECT_EQ(older.get_long("DisplayFormat"), ctrNoUI);
}

}  // namespace

namespace {

using fmcore::TimerPageFields;

// Puts one result on a line for comparison. A "-" marks a field for which the function gave no new
// text, such as the interval when 250 ms was the input.
std::string fields(const TimerPageFields& f) {
  auto v = [](const std::optional<std::string>& s) { return s ? *s : std::string("-"); };
  return v(f.interval_ms) + " | " + v(f.frequency) + " | " + v(f.hours) + ":" + v(f.minutes) + ":" + v(f.seconds) +
         "." + v(f.milliseconds) + " | " + v(f.hidden);
}

TEST(TimerPage, FieldsFollowEachOther) {
  struct Case {
    const char* what;
    TimerPageFields got;
    const char* expected;
  };
  // 3723004 ms is 3600000 + 120000 + 3000 + 4, so 1:2:3.4, where the last part is a count of
  // milliseconds and not a decimal fraction. The time 0, 1, 30, 500 makes 60000 + 30000 + 500 =
  // 90500 ms, and 1000 / 90500 gives 0.011049724 Hz. The huge interval ends at 2500000000000
  // hours, which is 9e18 ms and still fits a signed 64-bit integer.
  const Case cases[] = {
      {"250 ms", fmcore::timer_fields_from_interval(250), "- | 4.000000000 | 0:0:0.250 | 0.250"},
      {"below 1 ms becomes 1", fmcore::timer_fields_from_interval(0.25), "1 | 1000.000000000 | 0:0:0.1 | 0.001"},
      {"0 ms: no frequency", fmcore::timer_fields_from_interval(0), "- | 0.000000000 | 0:0:0.0 | 0"},
      {"hours, minutes, seconds", fmcore::timer_fields_from_interval(3723004),
       "- | 0.000268600 | 1:2:3.4 | 1:02:03.004"},
      {"minutes only", fmcore::timer_fields_from_interval(125000), "- | 0.008000000 | 0:2:5.0 | 2:05"},
      {"3 Hz", fmcore::timer_fields_from_frequency(3), "333 | - | 0:0:0.333 | 0.333"},
      {"above 1000 Hz becomes 1000", fmcore::timer_fields_from_frequency(5000),
       "1 | 1000.000000000 | 0:0:0.1 | 0.001"},
      {"0 Hz", fmcore::timer_fields_from_frequency(0), "0 | - | 0:0:0.0 | 0"},
      {"the time fields", fmcore::timer_fields_from_time(0, 1, 30, 500), "90500 | 0.011049724 | -:-:-.- | 1:30.500"},
      {"a huge interval stays in range", fmcore::timer_fields_from_interval(3e38),
       "- | 0.000000000 | 2500000000000:0:0.0 | 2500000000000:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(fields(c.got), c.expected) << c.what;
  // The sign is set once in front and the rest comes from the magnitude: 61001 is 60000 + 1000 +
  // 1.
  EXPECT_EQ(fmcore::timer_hidden_text(-61001), "-1:01.001");
}

}  // namespace
