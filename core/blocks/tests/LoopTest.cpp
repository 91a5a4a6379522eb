/*
 * Drives the looping, waiting and stopping blocks through late-bound calls in a headless container
 * and compares the events they fire, in order, as one line of text. Scripts hung on those events
 * act as the host: they change inputs, trigger other blocks or post messages in the middle of a
 * pass. A probe window shows when a loop pumped the queue, and a virtual clock makes waits exact.
 * The message queue outlives a scene, so tests that leave messages behind drain them before the
 * next case.
 */
#include <gtest/gtest.h>

#include <climits>

#include "core/blocks/FmCoreClasses.h"
#include "core/blocks/LoopSupport.h"
#include "core/blocks/tests/FlowTestSupport.h"
#include "platform/com/SystemMessages.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace {

using namespace fmcore;
using namespace fmcore::testing;

const std::string kOk = kNoErrorsOut;

// Joins n copies with ", " and no separator at either end: repeat("X", 3) gives "X, X, X". For n =
// 0 the result is empty, so callers must also leave out their own separator, as the cases without
// a pass do.
std::string repeat(const std::string& entry, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += (i ? ", " : "") + entry;
  return r;
}

// The system's text for a code, without its trailing line break and spaces, which the text in the
// expected ErrorOut does not have. A code with no text gives "?", so the comparison fails instead
// of the helper.
std::string system_text(DWORD code) {
  std::string text = fm::system_message(code).value_or("?");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// A window whose posted messages tell when the thread's queue was pumped: each dispatch appends what `now` says.
class QueueProbe {
 public:
  explicit QueueProbe(std::function<std::string()> now) {
    // The window procedure is static and finds its probe through s_self, so one probe can exist at
    // a time. It is set before CreateWindow, which already sends messages to the procedure.
    s_self = this;
    m_now = std::move(now);
    WNDCLASS wc{};
    wc.lpfnWndProc = &QueueProbe::proc;
    wc.lpszClassName = "FlowQueueProbe";
    RegisterClass(&wc);
    m_hwnd = CreateWindow("FlowQueueProbe", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  ~QueueProbe() {
    // The window goes first, while the probe is still whole; after that the null s_self makes the
    // procedure ignore the probe's message.
    DestroyWindow(m_hwnd);
    s_self = nullptr;
  }
  void post() { PostMessage(m_hwnd, WM_USER + 7, 0, 0); }
  std::string log;

 private:
  static LRESULT proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    // m_now is asked at dispatch, not when the message was posted, so a message posted at index 1
    // and pumped at index 3 is logged as 3.
    if (msg == WM_USER + 7 && s_self) s_self->log += (s_self->log.empty() ? "" : " ") + s_self->m_now();
    return DefWindowProc(h, msg, w, l);
  }
  static inline QueueProbe* s_self = nullptr;
  HWND m_hwnd = nullptr;
  std::function<std::string()> m_now;
};

// A ForLoop whose inputs are set without running it (ControlIn wired), then triggered once.
struct ForLoopCase {
  const char* what;
  LONG start, end, step;
  std::function<void(Placed&)> during;  // on every StatusReady, after the index was recorded
  const char* indexes;
  std::string trace;
  // LoopIndex after the run. It has normally moved one Step past the last pass: 0 to 9 by 1 leaves
  // 10, and a cancel in pass 0 leaves 1. Where that step would leave the 32-bit range, the index
  // stays on the last pass, as with INT_MAX.
  LONG final_index;
};

TEST(ForLoop, Ranges) {
  // The HRESULT for invalid data; read as a signed 32-bit number it is the -2147024883 in the
  // expected trace.
  const std::string text = system_text(0x8007000D);
  const ForLoopCase cases[] = {
      {"0 to 9 by 1", 0, 9, 1, nullptr, "0 1 2 3 4 5 6 7 8 9",
       "RunBlock, " + repeat("StatusReady", 10) + ", " + kOk + ", ControlOut", 10},
      {"5 to 1 by 1: no pass", 5, 1, 1, nullptr, "", "RunBlock, " + kOk + ", ControlOut", 5},
      {"10 to 0 by -5", 10, 0, -5, nullptr, "10 5 0", "RunBlock, " + repeat("StatusReady", 3) + ", " + kOk + ", ControlOut",
       -5},
      {"Step 0: invalid data, no pass", 0, 9, 0, nullptr, "",
       "RunBlock, ErrorOut(self,-2147024883,\"" + text + "\"), ErrorOccurred(-2147024883,\"" + text + "\"), ControlOut",
       0},
      {"an EndIndex put inside a pass ends the loop early", 0, 9, 1,
       [](Placed& f) {
         // The loop compares with the current EndIndex after each pass: the index moves from 3 to
         // 4, which is past the new end of 3, so 4 is also the final index.
         if (f.get_long("LoopIndex") == 3) f.put("EndIndex", fm::Variant(3));
       },
       "0 1 2 3", "RunBlock, " + repeat("StatusReady", 4) + ", " + kOk + ", ControlOut", 4},
      {"a Step put to 0 keeps the index still until something stops the loop", 0, 9, 1,
       [](Placed& f) {
         static int passes;
         // The count stays 0 in pass 0, because the index test fails first. The first pass at 1
         // makes it 1 and puts Step to 0, the second makes it 2, and the third makes it 3 and
         // breaks: "0 1 1 1".
         if (f.get_long("LoopIndex") == 1 && passes++ == 0) f.put("Step", fm::Variant(0));
         if (passes == 3) {
           f.put("Break", fm::Variant(true));
           // The counter is static, so it goes back to 0 for a repeated run of the test in the
           // same process.
           passes = 0;
         }
       },
       "0 1 1 1", "RunBlock, " + repeat("StatusReady", 4) + ", " + kOk + ", ControlOut", 1},
      {"CancelBlock from a pass ends the loop, which still reports", 0, 9, 1,
       [](Placed& f) { f.put("CancelBlock", fm::Variant(1)); }, "0", "RunBlock, StatusReady, " + kOk + ", ControlOut",
       1},
      {"an end at the top of the 32-bit range ends", INT_MAX - 2, INT_MAX, 1, nullptr, "2147483645 2147483646 2147483647",
       "RunBlock, " + repeat("StatusReady", 3) + ", " + kOk + ", ControlOut", INT_MAX},
      {"and at the bottom", INT_MIN + 4, INT_MIN, -2, nullptr, "-2147483644 -2147483646 -2147483648",
       "RunBlock, " + repeat("StatusReady", 3) + ", " + kOk + ", ControlOut", INT_MIN},
  };
  for (const ForLoopCase& c : cases) {
    SCOPED_TRACE(c.what);
    FlowScene s(true);
    Placed& f = s.add("ForLoop");
    // Wiring comes before the inputs: on an unwired block a put could already run the loop with
    // only some of its range set.
    f.wire_control_in();
    f.put("StartIndex", fm::Variant(c.start));
    f.put("EndIndex", fm::Variant(c.end));
    f.put("Step", fm::Variant(c.step));
    s.box.clear_trace();
    std::string indexes;
    f.on(EVENT_StatusReady, [&] {
      indexes += (indexes.empty() ? "" : " ") + std::to_string(f.get_long("LoopIndex"));
      if (c.during) c.during(f);
    });
    f.trigger();
    EXPECT_EQ(indexes, c.indexes);
    EXPECT_EQ(s.trace(), c.trace);
    EXPECT_EQ(f.get_long("LoopIndex"), c.final_index);
  }
}

// When the loops pump: each probe message, posted on every pass, is dispatched at the index a pump ran.
TEST(Loops, PumpingFollowsYieldIntervalAndYieldRequests) {
  struct Case {
    const char* what;
    const char* kind;
    LONG yield_interval;
    bool yield_at_4;
    const char* pumped_at;
  };
  // In pumped_at, each number is one message and its value the index at which it was dispatched. A
  // pump follows StatusReady in the same pass, before the index moves. With an interval of 3,
  // ForLoop handles message 0 at once, and those posted at 1, 2 and 3 together at 3.
  const Case cases[] = {
      {"ForLoop, every pass", "ForLoop", 1, false, "0 1 2 3 4 5 6 7 8 9"},
      {"ForLoop, every third pass from the first", "ForLoop", 3, false, "0 3 3 3 6 6 6 9 9 9"},
      {"ForLoop, YieldInterval 0 never pumps on its own", "ForLoop", 0, false, ""},
      {"ForLoop, YieldInterval 0 pumps once for a Yield block", "ForLoop", 0, true, "4 4 4 4 4"},
      {"DoLoop pumps at 3, 6, 9", "DoLoop", 3, false, "3 3 3 6 6 6 9 9 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowScene s(true);
    Placed& loop = s.add(c.kind);
    Placed& yield = s.add("Yield");
    loop.put("YieldInterval", fm::Variant(c.yield_interval));
    QueueProbe probe([&loop] { return std::to_string(loop.get_long("LoopIndex")); });
    const bool doloop = std::string(c.kind) == "DoLoop";
    loop.on(EVENT_StatusReady, [&] {
      probe.post();
      const LONG i = loop.get_long("LoopIndex");
      // Five messages, posted at 0 to 4, wait in the queue when the Yield block is triggered,
      // hence five 4s. The request holds for one pump only, so those posted at 5 to 9 stay
      // unhandled.
      if (c.yield_at_4 && i == 4) yield.trigger();
      // DoLoop has no end index, so the script must stop it. The pass that puts Break still pumps,
      // which is why the last messages appear at 9.
      if (doloop && i == 9) loop.put("Break", fm::Variant(true));
    });
    loop.trigger();
    EXPECT_EQ(probe.log, c.pumped_at);
    // Handles what the loop left queued while the probe still exists, and after the log was
    // compared, so leftovers neither count here nor reach the next case.
    fm::pump_pending();
  }
}

// A Break block in an inner loop's pass ends only the inner loop; a loop entry that cannot be had is reported.
TEST(Loops, BreakEndsTheInnermostLoopOnly) {
  FlowScene s(true);
  Placed& outer = s.add("ForLoop");
  Placed& inner = s.add("ForLoop");
  Placed& stop = s.add("Break");
  // Wired so that putting EndIndex does not run the outer loop before its script is in place. The
  // inner loop keeps its default range of 0 to 9 and would make ten passes without the Break
  // block.
  outer.wire_control_in();
  outer.put("EndIndex", fm::Variant(2));
  std::string log;
  outer.on(EVENT_StatusReady, [&] {
    log += " o" + std::to_string(outer.get_long("LoopIndex"));
    inner.trigger();
  });
  inner.on(EVENT_StatusReady, [&] {
    const LONG i = inner.get_long("LoopIndex");
    log += " i" + std::to_string(i);
    if (i == 2) stop.trigger();
  });
  s.box.clear_trace();
  outer.trigger();
  EXPECT_EQ(log, " o0 i0 i1 i2 o1 i0 i1 i2 o2 i0 i1 i2");
  EXPECT_EQ(s.box.trace(outer.name), "RunBlock, " + repeat("StatusReady", 3) + ", " + kOk + ", ControlOut");
  EXPECT_EQ(s.box.trace(stop.name), repeat("RunBlock, ControlOut", 3));

  // Break with no loop running: RunBlock and ControlOut only.
  s.box.clear_trace();
  stop.trigger();
  EXPECT_EQ(s.trace(), "RunBlock, ControlOut");

  s.box.clear_trace();
  // With its entry refused, the outer loop makes no pass, so there is no StatusReady and the inner
  // loop does not start. The error is reported and ControlOut still fires.
  fail_loop_entries_for_test(1);
  outer.trigger();
  const std::string text = system_text(0x8007000E);
  EXPECT_EQ(s.box.trace(outer.name), "RunBlock, ValidateGroup(1), ErrorOut(self,-2147024882,\"" + text +
                                         "\"), ErrorOccurred(-2147024882,\"" + text + "\"), ControlOut");
}

// A quit message met while pumping ends every loop; nothing is reported after it.
TEST(Loops, QuitEndsTheLoopSilently) {
  for (const char* kind : {"ForLoop", "DoLoop"}) {
    SCOPED_TRACE(kind);
    FlowScene s(true);
    Placed& loop = s.add(kind);
    loop.on(EVENT_StatusReady, [&] {
      if (loop.get_long("LoopIndex") == 3) PostQuitMessage(0);
    });
    loop.trigger();
    // ForLoop starts at 0 and makes four passes up to index 3, DoLoop starts at 1 and makes three.
    // Both have moved the index on to 4 by the time they end, and neither ErrorOut nor ControlOut
    // follows.
    EXPECT_EQ(s.trace(), std::string("RunBlock, ") + repeat("StatusReady", std::string(kind) == "DoLoop" ? 3 : 4));
    EXPECT_EQ(loop.get_long("LoopIndex"), 4);
    EXPECT_TRUE(fm::LoopStackApplicationQuit());
    MSG m{};
    // The scene's destructor resets the quit flag but does not empty the queue. A quit message
    // left there would end the next case's loop at its first pump.
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
}

// DoLoop counts on past the 32-bit range by wrapping; a handler may move its index.
TEST(Loops, DoLoopIndexWraps) {
  FlowScene s(true);
  Placed& d = s.add("DoLoop");
  std::string indexes;
  d.on(EVENT_StatusReady, [&] {
    const LONG i = d.get_long("LoopIndex");
    indexes += " " + std::to_string(i);
    // The index is counted on after the handler returns, so INT_MAX itself is never seen in a
    // pass: it wraps to INT_MIN, which the next pass reports.
    if (i == 2) d.put("LoopIndex", fm::Variant(INT_MAX));
    if (i == INT_MIN + 1) d.put("Break", fm::Variant(true));
  });
  d.trigger();
  EXPECT_EQ(indexes, " 1 2 -2147483648 -2147483647");
  EXPECT_EQ(s.trace(), "RunBlock, " + repeat("StatusReady", 4) + ", " + kOk + ", ControlOut");
}

TEST(Loops, CancelledRunAndSettings) {
  FlowScene s(true);
  Placed& f = s.add("ForLoop");
  EXPECT_EQ(f.get_indexed_info(3), "BOOL 1");
  EXPECT_EQ(f.get_long("StartIndex"), 0);
  EXPECT_EQ(f.get_long("EndIndex"), 9);
  f.put("YieldInterval", fm::Variant(-5));
  // A negative interval is stored as 1, not refused and not kept as it is.
  EXPECT_EQ(f.get_long("YieldInterval"), 1);
  fm::Variant v;
  EXPECT_EQ(f.driver.get(DISPID_VALUE, &v), S_OK);  // LoopIndex
  EXPECT_EQ(fm::describe(v), "I4 0");
  EXPECT_NE(f.driver.get("Break", &v), S_OK);
  f.on(EVENT_RunBlock, [&] { f.put("CancelBlock", fm::Variant(1)); });
  f.trigger();
  // A cancel in RunBlock ends the run before any pass, with ValidateGroup(0) and no ControlOut. A
  // cancel from within a pass, as in the Ranges cases, still reports and fires ControlOut.
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");

  // A stream that ends after the base's items takes the load defaults: 1 to 10.
  auto base_only = fm::ole::MemoryStream::create();
  {
    fm::ole::StreamWriter w(base_only.get());
    w.write_ulong(0x10001);
    w.write_long(423);
    w.write_long(423);
    w.write_string("");
    w.write_long(8);
  }
  // Writing leaves the position at the end, so the stream is rewound for the load to find the
  // items.
  base_only->Seek(0, 0, nullptr);
  Placed& loaded = s.add_loaded("ForLoop", base_only.get());
  // A newly made ForLoop has 0 and 9, as checked above, so 1 and 10 can only come from the load.
  EXPECT_EQ(loaded.get_long("StartIndex"), 1);
  EXPECT_EQ(loaded.get_long("EndIndex"), 10);
  EXPECT_EQ(loaded.get_long("Step"), 1);
}

// The registered deliverable serves every block by its ProgID, and its loops use the deliverable's own client of
// the loop stack: a ForLoop made by the library pumps and answers the Yield of a block made here.
TEST(Loops, TheDeliverableServesEveryBlock) {
  ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "FmCore"}), S_OK);
  for (const BlockClass& b : block_classes()) {
    SCOPED_TRACE(b.name);
    CLSID clsid{};
    const std::u16string prog_id = fm::utf8_to_utf16(std::string("FmCore.") + b.name + ".1");
    ASSERT_EQ(CLSIDFromProgID(prog_id.c_str(), &clsid), S_OK);
    fm::ComPtr<IDispatch> block;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, block.put_void()), S_OK);
  }
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"FmCore.ForLoop.1", &clsid), S_OK);
  fm::ComPtr<IUnknown> loop;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, loop.put_void()), S_OK);
  FlowScene s(true);
  // Placed through the container directly, because Placed would create the block from this
  // program's own class table and not from the library. The scene does not track it, so the test
  // must remove it itself.
  ASSERT_NE(s.box.add(loop.get(), "Outside1"), nullptr);
  Placed& yield = s.add("Yield");
  fm::DispatchDriver d(loop.query<IDispatch>());
  // With 0 the loop never pumps on its own, so anything the probe logs comes from the Yield
  // block's request.
  d.put("YieldInterval", fm::Variant(0));
  QueueProbe probe([&d] {
    LONG i = -1;
    d.get_as<VT_I4>("LoopIndex", &i);
    return std::to_string(i);
  });
  int passes = 0;
  auto sink = fm::make_object<EventScript>(find_block_class("ForLoop")->events, [&](DISPID e) {
    if (e != EVENT_StatusReady) return;
    probe.post();
    // The sixth pass has index 5, and six messages are waiting by then, so the log holds six 5s.
    // The other four passes post messages that stay queued until the end of the test.
    if (++passes == 6) yield.trigger();
  });
  fm::ComPtr<IConnectionPoint> point;
  ASSERT_EQ(loop.query<IConnectionPointContainer>()->FindConnectionPoint(find_block_class("ForLoop")->events,
                                                                          point.put()),
            S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink->unknown(), &cookie), S_OK);
  s.box.clear_trace();
  d.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(probe.log, "5 5 5 5 5 5");
  EXPECT_EQ(s.box.trace("Outside1"), "RunBlock, " + repeat("StatusReady", 10) + ", " + kOk + ", ControlOut");
  // The sink's script refers to locals of this test, so it is detached before they go.
  point->Unadvise(cookie);
  s.box.remove("Outside1");
  fm::pump_pending();
}

// ---- Wait ------------------------------------------------------------------------------------------------------

TEST(Wait, SpendsItsIntervalOnTheTickCount) {
  struct Case {
    const char* what;
    std::int64_t start_ms;
    LONG interval;
    int passes;
  };
  const Case cases[] = {
      {"50 ms in passes of 10 ms", 0, 50, 5},
      {"a tick count that wraps during the wait", 0x100000000LL - 20, 50, 5},
      {"Interval 0", 0, 0, 0},
      {"a negative Interval while the tick count is small", 0, -100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The clock takes microseconds, the cases give milliseconds. It stands still between the
    // script's advances, so 50 ms at 10 ms per pass is exactly five passes. In the wrapping case
    // the tick count passes 2^32 after the second one.
    fm::clock_set_virtual(c.start_ms * 1000);
    FlowScene s(true);
    Placed& w = s.add("Wait");
    Placed& stop = s.add("Break");
    w.put("ShouldYield", fm::Variant(false));
    w.on(EVENT_StatusReady, [&] {
      EXPECT_EQ(w.get("Busy").boolVal, VARIANT_TRUE);
      stop.trigger();  // Wait is no loop on the stack: a Break block doesn't reach it
      fm::clock_advance_us(10000);
    });
    s.box.clear_trace();
    // This put runs the whole wait before it returns, so the script must already be attached and
    // Busy is FALSE again on the next lines.
    w.put("Interval", fm::Variant(c.interval));
    EXPECT_EQ(s.box.trace(w.name), "RunBlock" + (c.passes ? ", " + repeat("StatusReady", c.passes) : std::string()) +
                                        ", " + kOk + ", ControlOut");
    EXPECT_EQ(w.get("Busy").boolVal, VARIANT_FALSE);
  }
}

TEST(Wait, ShouldYieldDecidesWhetherMessagesAreHandled) {
  for (bool yield : {false, true}) {
    SCOPED_TRACE(yield);
    FlowScene s(true);
    Placed& w = s.add("Wait");
    w.put("ShouldYield", fm::Variant(yield));
    QueueProbe probe([] { return std::string("dispatched"); });
    probe.post();
    int passes = 0;
    w.on(EVENT_StatusReady, [&] {
      if (++passes == 2) w.put("CancelBlock", fm::Variant(1));  // ends the wait early, still reported
    });
    // Put last because it starts the run: ShouldYield, the waiting message and the script must be
    // ready. The minute is not spent, since the second pass cancels.
    w.put("Interval", fm::Variant(60000));
    EXPECT_EQ(probe.log, yield ? "dispatched" : "");
    EXPECT_EQ(s.trace(), "RunBlock, StatusReady, StatusReady, " + kOk + ", ControlOut");
    fm::pump_pending();
  }
}

// ---- Stop ------------------------------------------------------------------------------------------------------

LRESULT plain_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// An unshown window of zero size with the given class name, by which the Stop tests stand in for
// the host's windows.
HWND make_window(const char* cls) {
  WNDCLASS wc{};
  wc.lpfnWndProc = &plain_proc;
  wc.lpszClassName = cls;
  RegisterClass(&wc);
  return CreateWindow(cls, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

TEST(Stop, EndsTheProgramOrAsksTheHost) {
  {
    SCOPED_TRACE("a built program gets the quit message");
    FlowScene s(true);
    Placed& stop = s.add("Stop");
    stop.trigger();
    EXPECT_EQ(s.trace(), "RunBlock");
    MSG m{};
    // Taking the message out also matters for the blocks below, which expect to find only their
    // own message or none.
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 0u);
  }
  {
    SCOPED_TRACE("inside the host, its main window is asked to end the run");
    FlowScene s(true);
    Placed& stop = s.add("Stop");
    HWND palette = make_window("vbfloatingpalette");
    HWND host = make_window("wndclass_desked_gsk");
    stop.trigger();
    MSG m{};
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    // Both windows exist, but only the main one is asked. The empty queue checked below shows that
    // no quit message was posted besides.
    EXPECT_EQ(m.hwnd, host);
    EXPECT_EQ(m.message, 0x1044u);
    EXPECT_EQ(m.wParam, 51u);
    EXPECT_EQ(m.lParam, 0);
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(palette);
    DestroyWindow(host);
  }
  {
    SCOPED_TRACE("inside the host without its main window: the message box");
    FlowScene s(true);
    Placed& stop = s.add("Stop");
    HWND bubble = make_window("VBBubble");
    // The answer is prepared before the trigger, because the message box opens and must be
    // answered inside that call.
    fm::dialog_answer_next(IDOK, "Flowmesh Stop block");
    stop.trigger();
    ASSERT_EQ(fm::dialog_records().size(), 1u);
    EXPECT_EQ(fm::dialog_records()[0].caption, "Flowmesh Stop Block");
    EXPECT_EQ(fm::dialog_records()[0].owner, nullptr);
    MSG m{};
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(bubble);
  }
  {
    SCOPED_TRACE("a cancelled run stops nothing");
    FlowScene s(true);
    Placed& stop = s.add("Stop");
    stop.on(EVENT_RunBlock, [&] { stop.put("CancelBlock", fm::Variant(1)); });
    stop.trigger();
    // The cancel ends the run with ValidateGroup(0), and the empty queue shows that neither a quit
    // message nor a request to the host was posted.
    EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
    MSG m{};
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  }
}

// Stop inside a pumping loop: the loop meets the quit message first and ends; the host's loop still gets it.
TEST(Stop, InsideALoopEndsTheLoop) {
  FlowScene s(true);
  Placed& loop = s.add("DoLoop");
  Placed& stop = s.add("Stop");
  loop.on(EVENT_StatusReady, [&] {
    // Stop posts its quit message in the pass at index 2, after two StatusReady events. The pump
    // of that same pass finds it, so there is no third pass and no ControlOut.
    if (loop.get_long("LoopIndex") == 2) stop.trigger();
  });
  loop.trigger();
  EXPECT_EQ(s.trace_named(), "DoLoop1.RunBlock, DoLoop1.StatusReady, DoLoop1.StatusReady, Stop1.RunBlock");
  MSG m{};
  // The loop's pump leaves a quit message for whoever pumps next; removing it here also keeps it
  // from later tests.
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
}

}  // namespace
