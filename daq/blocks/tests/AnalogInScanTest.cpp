/*
 * Runs the AnalogInScan block against the simulated board on a virtual clock and compares the
 * events it fires, in order, and the arrays it delivers with a known ramp. HeartbeatScene sets up
 * a continuous four-channel scan and keeps a copy of Value at each DataReady. Starting it doesn't
 * return until the block's poll loop ends, so a test first plants its stop, in the chunk handler
 * or in the fake loop stack's yield hook, and checks trace, chunks and buffers afterwards. The
 * rest covers single scans, options, storage, destruction and creation through COM.
 */
#include <gtest/gtest.h>

#include "daq/blocks/AnalogInScanCtrl.h"
#include "daq/blocks/tests/FakeLoopStack.h"
#include "daq/blocks/tests/SceneSupport.h"
#include "platform/com/Memory.h"
#include "platform/com/SafeArray.h"
#include "platform/devlib/Devlib.h"
#include "platform/devlib/Simulator.h"
#include "platform/ole/PropertyBag.h"
#include "platform/ole/Stream.h"
#include "platform/win/Clock.h"
#include "testing/Deliverables.h"

namespace {

using namespace fmdaq;
using namespace fmdaq::testing;
using Ctrl = AnalogInScanCtrl;

// What one chunk without an error leaves in the trace; repeat() strings several together.
const char* kChunk = "DataReady, StatusReady, ErrorOut(self,0,\"No Errors\")";

std::string repeat(const std::string& item, int n) {
  std::string r;
  for (int k = 0; k < n; ++k) r += (k ? ", " : "") + item;
  return r;
}

// Expected volts come from the library's own conversion, so floats can be compared for exact
// equality.
float volts(WORD count, INT range = 0) {
  float v = 0;
  fmToEngUnits(0, range, count, &v);
  return v;
}

// The ramp's count of channel c at per-channel sample index k.
WORD ramp(int c, std::int64_t k) { return static_cast<WORD>(c * 4096 + k % 4096); }

// The monitor's scan: channels 0-3 at 300 per second, 217 per channel per chunk, continuous, in volts.
class HeartbeatScene {
 public:
  // Four channels of 217 samples make 868 per chunk, and 4 x 300 = 1200 samples per second, so a
  // chunk takes about 0.7233 s. The trace is cleared after the puts so that it holds the run
  // alone.
  HeartbeatScene() {
    s = std::make_unique<Scene<Ctrl>>();
    s->put("HighChannel", fm::Variant(3));
    s->put("CountPerChannel", fm::Variant(217));
    s->put("RateIn", fm::Variant(300));
    s->put("ContinuousMode", fm::Variant(true));
    s->put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant(true));
    s->box.clear_trace();
    // Value is kept here because the next chunk replaces it. It is stored before on_chunk runs;
    // on_chunk counts chunks from 1, expect_chunk from 0.
    s->on(Ctrl::EVENT_DataReady, [this] {
      ++chunks;
      values.push_back(s->get("Value"));
      if (on_chunk) on_chunk(chunks);
    });
  }
  // The scene goes first, while the members its handler uses still exist; by declaration order
  // they would be destroyed before it.
  ~HeartbeatScene() { s.reset(); }

  // Returns when the run is over, so whatever ends the loop must be set up before.
  void start() { s->put("ControlIn", fm::Variant(true)); }
  // Value of the k-th chunk (from 0) at [c, n] is the ramp at per-channel index first + n.
  void expect_chunk(std::size_t k, std::int64_t first) {
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_LT(k, values.size());
    const fm::Variant& v = values[k];
    ASSERT_EQ(v.vt, VT_ARRAY | VT_R4);
    fm::SafeArray a = fm::SafeArray::copy_of(v.parray);
    ASSERT_EQ(a.dims(), 2u);
    ASSERT_EQ(a.count(1), 4u);
    ASSERT_EQ(a.count(2), 217u);
    // First, middle and last sample of each channel: a chunk that is shifted, or joined wrongly
    // across the ring's end, shows at one of them.
    for (int c = 0; c < 4; ++c)
      for (int n : {0, 108, 216}) EXPECT_EQ(*a.at<float>({c, n}), volts(static_cast<WORD>(ramp(c, first + n) & mask))) << k << " " << c << " " << n;
  }
  void brk() { s->put("Break", fm::Variant(true)); }

  FakeLoopStackScope loops;
  std::unique_ptr<Scene<Ctrl>> s;
  int chunks = 0;
  // The bits the board keeps. With 0xFFF0, channel 1's sample 108, count 4204, is expected as
  // 4192.
  WORD mask = 0xFFFF;
  std::vector<fm::Variant> values;
  std::function<void(int)> on_chunk;
};

// ---- The heartbeat -------------------------------------------------------------------------------------------

TEST(AnalogInScan, ContinuousChunksMatchTheRampThroughWraps) {
  // The ring holds four chunks, so ten pass its end twice. Break comes in the tenth DataReady; one
  // yield per chunk follows from a YieldInterval of 1.
  HeartbeatScene h;
  h.on_chunk = [&](int n) {
    if (n == 10) h.brk();
  };
  h.start();
  EXPECT_EQ(h.s->trace(), "RunBlock, RateReady, " + repeat(kChunk, 10) + ", ControlOut");
  for (int k = 0; k < 10; ++k) h.expect_chunk(static_cast<std::size_t>(k), 217 * k);
  EXPECT_EQ(h.s->get("CountPerChannel").lVal, 217);
  EXPECT_EQ(h.s->get("ActualRate").lVal, 300);
  EXPECT_EQ(fm::devlib::live_buffers(), 0);
  EXPECT_EQ(h.loops.stack->adds, 1);
  EXPECT_EQ(h.loops.stack->removes, 1);
  EXPECT_EQ(h.loops.stack->yields, 10);
  // ten chunks of 217 samples at 300 per second, on the virtual clock
  EXPECT_EQ(fm::clock_now_us() / 1000, 7233);
  EXPECT_EQ(fm::devlib::call_log().size(), 1u);
}

// The 83rd chunk ends at 83 x 868 / 1200 = 60.04 s, the first past the minute. It starts at sample
// 17794, where the ramp has wrapped four times and stands at 1410.
TEST(AnalogInScan, AMinuteOfScanningOnTheVirtualClock) {
  HeartbeatScene h;
  h.on_chunk = [&](int) {
    if (fm::clock_now_us() >= 60'000'000) h.brk();
  };
  h.start();
  EXPECT_EQ(h.chunks, 83);  // 60 s / 0.7233 s, rounded up
  h.expect_chunk(82, 217 * 82);
}

// Samples written at 1200 per second over all channels: n samples take n / 1200 s.
std::int64_t us_for(std::int64_t samples) { return (samples * 1'000'000 + 1199) / 1200; }

// Each pass lets the board write the next step's samples ("+total" in the trace when marked); the pass after the
// last step breaks the run.
void write_in_steps(HeartbeatScene& h, std::vector<std::int64_t> steps, bool marked) {
  // Polling must not move the clock, or the board would write more than the steps say.
  fm::devlib::set_poll_advance(false);
  // The lambda keeps its own copy of the steps and its progress between yields; the scene is held
  // by reference and has to outlive the run.
  h.loops.stack->on_yield = [&h, steps, marked, pass = std::size_t{0}, written = std::int64_t{0}]() mutable {
    if (pass == steps.size()) return h.brk();
    written += steps[pass++];
    // Advances to the absolute time of the running total, so rounding doesn't add up: 2170 samples
    // are due at 1808334 us.
    fm::clock_advance_us(us_for(written) - fm::clock_now_us());
    if (marked) h.s->mark("+" + std::to_string(written));
  };
}

TEST(AnalogInScan, APassThatFindsTwoAndAHalfChunksDeliversTwo) {
  HeartbeatScene h;
  // 2170 samples are two chunks and a half; the half waits until 434 more complete it at 2604.
  write_in_steps(h, {2 * 868 + 434, 434, 868}, true);
  // The first poll finds nothing written yet, which the block shows as ScanCount -1.
  h.s->on(Ctrl::EVENT_BackgroundReady, [&] { h.s->mark("ScanCount=" + std::to_string(h.s->get("ScanCount").lVal)); });
  h.start();
  EXPECT_EQ(h.s->trace(), "RunBlock, RateReady, BackgroundReady, ScanCount=-1, +2170, " + repeat(kChunk, 2) +
                              ", +2604, " + kChunk + ", +3472, " + kChunk + ", ControlOut");
  for (int k = 0; k < 4; ++k) h.expect_chunk(static_cast<std::size_t>(k), 217 * k);
}

TEST(AnalogInScan, WrappedChunksComeInOrder) {
  HeartbeatScene h;
  // three chunks; then past the end by half a chunk (chunk 3 before the end); then chunk 0 of the next round
  write_in_steps(h, {3 * 868, 868 + 434, 434}, true);
  h.start();
  // The ring ends at 3472 samples. 3906 is half a chunk beyond, so just chunk 3 is whole; 4340
  // completes chunk 0 of the second round.
  EXPECT_EQ(h.s->trace(), "RunBlock, RateReady, BackgroundReady, +2604, " + repeat(kChunk, 3) + ", +3906, " +
                              kChunk + ", +4340, " + kChunk + ", ControlOut");
  for (int k = 0; k < 5; ++k) h.expect_chunk(static_cast<std::size_t>(k), 217 * k);
}

// A stall longer than the ring: the overrun is reported, marked, on that chunk and every later one.
TEST(AnalogInScan, ALappedRingIsReportedAndDeliveryGoesOn) {
  HeartbeatScene h;
  // After the first chunk five more are written before the next pass, one more than the ring's
  // four. The two later passes deliver a single marked chunk each.
  write_in_steps(h, {868, 5 * 868, 868}, false);
  h.start();
  char text[128] = {};
  fmGetErrMsg(kBufferOverrun, text, 128);
  const std::string lapped = std::string("DataReady, StatusReady, ErrorOut(self,251658269,\"") + text +
                             "\"), ErrorOccurred(251658269,\"" + text + "\")";
  EXPECT_EQ(h.s->trace(), std::string("RunBlock, RateReady, BackgroundReady, ") + kChunk + ", " + lapped + ", " +
                              lapped + ", ControlOut");
  EXPECT_EQ(h.chunks, 3);
}

// A stall of exactly one ring: the board has filled every chunk not yet delivered and written over none, so no
// overrun is reported, and the whole ring is delivered in order in that pass, though the index has not moved.
TEST(AnalogInScan, AStallOfExactlyOneRingIsNoOverrun) {
  HeartbeatScene h;
  // With chunk 0 read, 4 x 868 = 3472 new samples bring the index back to where it was, so the
  // index alone can't tell this from no progress.
  write_in_steps(h, {868, 4 * 868, 868}, true);
  h.start();
  EXPECT_EQ(h.s->trace(), std::string("RunBlock, RateReady, BackgroundReady, +868, ") + kChunk + ", +4340, " + repeat(kChunk, 4) +
                              ", +5208, " + kChunk + ", ControlOut");
  EXPECT_EQ(h.s->get("StatusCode").lVal, 0);
  for (int k = 0; k < 6; ++k) h.expect_chunk(static_cast<std::size_t>(k), 217 * k);
}

TEST(AnalogInScan, BreakFromDataReadyEndsTheLoopAfterThePassesChunks) {
  HeartbeatScene h;
  fm::devlib::set_poll_advance(false);
  int pass = 0;
  h.loops.stack->on_yield = [&] {
    if (pass++ == 0) fm::clock_advance_us(us_for(3 * 868));
  };
  // Break arrives during the first of the three chunks the pass has found. It takes effect between
  // passes, so the other two are still delivered.
  h.on_chunk = [&](int n) {
    if (n == 1) h.brk();
  };
  h.start();
  // all three whole chunks of the pass, then the stop, the chunk buffer, ControlOut; the scan buffer freed
  EXPECT_EQ(h.s->trace(), "RunBlock, RateReady, BackgroundReady, " + repeat(kChunk, 3) + ", ControlOut");
  EXPECT_EQ(fm::devlib::live_buffers(), 0);
  EXPECT_EQ(fm::devlib::call_count("fmStopBackground"), 1);
}

// One way to end the loop, set off in the third DataReady, and the number of chunks expected by
// the end.
struct StopCase {
  const char* what;
  std::function<void(HeartbeatScene&)> stop;
  int chunks;
};

TEST(AnalogInScan, TheLoopEnds) {
  const StopCase cases[] = {
      {"the quit flag", [](HeartbeatScene& h) { h.loops.stack->quit = true; }, 3},
      {"the loop entry told to terminate", [](HeartbeatScene& h) { h.loops.stack->TerminateInnermostLoop(); }, 3},
      // the stop's status query lets the board finish one more chunk, which the last pass still delivers
      {"StopBackground from outside", [](HeartbeatScene& h) { h.s->call("StopBackground"); }, 4},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Clock, calls and buffers belong to the simulator, not the scene, so each case starts it
    // afresh.
    fm::devlib::reset_for_test();
    HeartbeatScene h;
    h.on_chunk = [&](int n) {
      if (n == 3) c.stop(h);
    };
    h.start();
    EXPECT_EQ(h.chunks, c.chunks);
    // once the application quits, no event reaches a sink any more
    const std::string last = c.what == std::string("the quit flag") ? " DataReady" : "ControlOut";
    // Compares the last ten characters: ControlOut has ten letters, and DataReady is padded to ten
    // by the space before it.
    EXPECT_EQ(h.s->trace().substr(h.s->trace().size() - 10), last);
    EXPECT_EQ(fm::devlib::live_buffers(), 0);
    h.loops.stack->quit = false;
  }
}

TEST(AnalogInScan, AYieldIntervalBelowOnePumpsAfterEveryPass) {
  for (LONG interval : {0, -3, 2}) {
    SCOPED_TRACE(interval);
    fm::devlib::reset_for_test();
    HeartbeatScene h;
    h.s->put("YieldInterval", fm::Variant(interval));
    h.loops.stack->on_yield = [&] { h.brk(); };
    h.start();
    // The hook breaks the run at the first yield, so the chunk count is the number of passes
    // before it: two for interval 2, one for 0 and -3.
    EXPECT_EQ(h.chunks, interval == 2 ? 2 : 1);
    EXPECT_EQ(h.loops.stack->yields, 1);
    EXPECT_EQ(h.s->get("YieldInterval").lVal, interval);  // the stored value is kept
  }
}

TEST(AnalogInScan, PutsDuringTheRun) {
  HeartbeatScene h;
  h.on_chunk = [&](int n) {
    if (n == 1) h.s->put("ControlIn", fm::Variant(true));  // nested: nothing
    // The run works from the values it started with, so 50 changes neither the chunks nor, after
    // the run, CountPerChannel.
    if (n == 2) h.s->put("CountPerChannel", fm::Variant(50));
    if (n == 4) h.brk();
  };
  h.start();
  EXPECT_EQ(h.chunks, 4);
  EXPECT_EQ(fm::devlib::call_log().size(), 1u);
  for (int k = 0; k < 4; ++k) h.expect_chunk(static_cast<std::size_t>(k), 217 * k);  // the run's snapshot
  EXPECT_EQ(h.s->get("CountPerChannel").lVal, 217);  // the remembered count wins over the put
}

// ---- Board codes ---------------------------------------------------------------------------------------------

TEST(AnalogInScan, Code38ConvertsEveryChunk) {
  ASSERT_EQ(fm::devlib::use_scenario_text("board.0.online_conversion = no"), "");
  HeartbeatScene h;
  h.s->put("ConvertData", fm::Variant(true));
  h.on_chunk = [&](int n) {
    if (n == 5) h.brk();
  };
  h.start();
  // The board refuses the scan with conversion, and the second call starts it without; the block
  // then converts each chunk.
  EXPECT_EQ(fm::devlib::call_count("fmAInScan"), 2);
  EXPECT_EQ(h.s->trace(), "RunBlock, RateReady, " + repeat(kChunk, 5) + ", ControlOut");
  // the board keeps 12 bits of each sample, decoded from its channel tag
  h.mask = 0xFFF0;
  for (int k = 0; k < 5; ++k) h.expect_chunk(static_cast<std::size_t>(k), 217 * k);
}

TEST(AnalogInScan, ANonFatalCodeIsReportedOnEveryChunk) {
  HeartbeatScene h;
  // The code is put in RunBlock, before the board is started; 28 doesn't stop the run, but stays
  // and marks each chunk. ErrorOut's number is 251658240 plus the code, so 28 gives 251658268.
  h.s->on(EVENT_RunBlock, [&] { h.s->put("StatusCode", fm::Variant(28)); });
  h.on_chunk = [&](int n) {
    if (n == 3) h.brk();
  };
  h.start();
  char text[128] = {};
  fmGetErrMsg(28, text, 128);
  const std::string marked = std::string("DataReady, StatusReady, ErrorOut(self,251658268,\"") + text +
                             "\"), ErrorOccurred(251658268,\"" + text + "\")";
  EXPECT_EQ(h.s->trace(), "RunBlock, RateReady, " + repeat(marked, 3) + ", ControlOut");
}

TEST(AnalogInScan, AFatalCodeAndAMissingChunkBuffer) {
  {
    // A fatal code stops the run: no RateReady or DataReady, but ControlOut still comes and the
    // scan buffer is freed.
    fm::devlib::inject_fault("fmAInScan", 1, fm::devlib::kBadBoard);
    HeartbeatScene h;
    h.start();
    char text[128] = {};
    fmGetErrMsg(1, text, 128);
    EXPECT_EQ(h.s->trace(), std::string("RunBlock, ValidateGroup(1), ValidateGroup(2), ValidateGroup(3), StatusReady, "
                                        "ErrorOut(self,251658241,\"") +
                                text + "\"), ErrorOccurred(251658241,\"" + text + "\"), ControlOut");
    EXPECT_EQ(fm::devlib::live_buffers(), 0);
  }
  fm::devlib::reset_for_test();
  HeartbeatScene h;
  // Armed in RunBlock so that the scene's own allocations succeed and the run's first one fails.
  // -2147024882 is 0x8007000E, out of memory.
  h.s->on(EVENT_RunBlock, [] { fm::fail_allocations(0, 1); });
  h.start();
  fm::clear_allocation_faults();
  const std::string t = h.s->block->status_text();
  EXPECT_EQ(h.s->trace(), "RunBlock, ValidateGroup(1), ValidateGroup(2), ValidateGroup(3), StatusReady, "
                          "ErrorOut(self,-2147024882,\"" + t + "\"), ErrorOccurred(-2147024882,\"" + t +
                              "\"), ControlOut");
  // The missing buffer is found before polling starts.
  EXPECT_EQ(fm::devlib::call_count("fmGetStatus"), 0);
  EXPECT_EQ(fm::devlib::live_buffers(), 0);
  EXPECT_EQ(h.chunks, 0);
}

TEST(AnalogInScan, AChunkArrayThatCannotBeMadeIsReportedAndTheLoopGoesOn) {
  HeartbeatScene h;
  h.loops.stack->on_yield = [&] {
    // Armed in the first yield, between the first chunk and the second, so it is the second
    // chunk's array that fails.
    if (h.loops.stack->yields == 1) fm::fail_allocations(0, 1);
  };
  h.on_chunk = [&](int n) {
    // on_chunk counts DataReady events, and the failed chunk fires none: 2 is the third chunk.
    // That one still reports the earlier failure, as the status stays set.
    if (n == 2) h.brk();
  };
  h.start();
  fm::clear_allocation_faults();
  const std::string t = h.s->block->status_text();
  const std::string failed = "StatusReady, ErrorOut(self,-2147024882,\"" + t + "\"), ErrorOccurred(-2147024882,\"" + t + "\")";
  EXPECT_EQ(h.s->trace(), std::string("RunBlock, RateReady, ") + kChunk + ", " + failed + ", DataReady, " + failed +
                              ", ControlOut");
}

// ---- One scan ------------------------------------------------------------------------------------------------

TEST(AnalogInScan, ForegroundScans) {
  FakeLoopStackScope loops;
  Scene<Ctrl> s;
  s.put("BackgroundMode", fm::Variant(false));
  // Crosses the pair for a moment, as HighChannel is still 0; this passes because the scene is at
  // run time.
  s.put("LowChannel", fm::Variant(2));
  s.put("HighChannel", fm::Variant(2));
  s.put("CountPerChannel", fm::Variant(5));
  s.put("DataFormat", fm::Variant(0));
  s.box.clear_trace();
  fm::Variant v;
  ASSERT_EQ(s.call("Scan", &v), S_OK);
  EXPECT_EQ(s.trace(), "RunBlock, RateReady, DataReady, ValidateGroup(3), StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut");
  // Format 0 delivers counts as longs, and one channel gives a plain array; channel 2 starts at
  // 8192.
  ASSERT_EQ(v.vt, VT_ARRAY | VT_I4);
  fm::SafeArray a = fm::SafeArray::copy_of(v.parray);
  ASSERT_EQ(a.dims(), 1u);
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a.elements<LONG>()[0], 2 * 4096);
  EXPECT_EQ(a.elements<LONG>()[4], 2 * 4096 + 4);
  EXPECT_EQ(fm::devlib::live_buffers(), 0);

  // continuous without background: a foreground scan of four chunks per channel, in volts, 2-D
  s.put("ContinuousMode", fm::Variant(true));
  s.put("LowChannel", fm::Variant(0));
  s.put("DataFormat", fm::Variant(1));
  ASSERT_EQ(s.call("Scan", &v), S_OK);
  fm::SafeArray b = fm::SafeArray::copy_of(v.parray);
  ASSERT_EQ(b.dims(), 2u);
  EXPECT_EQ(b.count(1), 3u);
  // Four chunks of 5 samples; CountPerChannel itself stays 5.
  EXPECT_EQ(b.count(2), 20u);
  EXPECT_EQ(*b.at<float>({1, 19}), volts(ramp(1, 19)));
  EXPECT_EQ(s.get("CountPerChannel").lVal, 5);
}

// With ExternalMemory the board keeps the samples in its own memory: the block reads them back after the scan.
TEST(AnalogInScan, SingleBackgroundScan) {
  for (bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "into the board's memory" : "into the buffer");
    fm::devlib::reset_for_test();
    FakeLoopStackScope loops;
    Scene<Ctrl> s;
    s.put("HighChannel", fm::Variant(1));
    s.put("CountPerChannel", fm::Variant(300));
    s.put("RateIn", fm::Variant(300));
    s.put("ExternalMemory", fm::Variant(memory));
    s.put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant(true));
    s.box.clear_trace();
    s.put("ControlIn", fm::Variant(true));
    EXPECT_EQ(s.trace(), "RunBlock, RateReady, BackgroundReady, DataReady, StatusReady, "
                         "ErrorOut(self,0,\"No Errors\"), ControlOut");
    fm::SafeArray a = fm::SafeArray::copy_of(s.get("Value").parray);
    for (int c = 0; c < 2; ++c)
      for (int k : {0, 150, 299}) EXPECT_EQ(*a.at<float>({c, k}), volts(ramp(c, k))) << c << " " << k;
    // The index of the last sample: 2 channels x 300 - 1.
    EXPECT_EQ(s.get("ScanCount").lVal, 599);
    EXPECT_EQ(fm::devlib::call_count("fmMemRead"), memory ? 1 : 0);
  }
}

// An external trigger that never comes must not keep the program from closing.
TEST(AnalogInScan, TheQuitFlagEndsASingleBackgroundScan) {
  FakeLoopStackScope loops;
  // The clock stands still and no trigger comes, so it takes the quit at the fiftieth yield to end
  // the scan.
  fm::devlib::set_poll_advance(false);
  Scene<Ctrl> s;
  s.put("ExternalTrigger", fm::Variant(true));
  loops.stack->on_yield = [&] {
    if (loops.stack->yields == 50) loops.stack->quit = true;
  };
  fm::Variant v;
  s.call("Scan", &v);
  EXPECT_EQ(loops.stack->yields, 50);
  EXPECT_EQ(fm::devlib::live_buffers(), 0);
}

TEST(AnalogInScan, ScanAtDesignTimeRunsAndPutsDoNot) {
  FakeLoopStackScope loops;
  Scene<Ctrl> s(false);
  s.put("BackgroundMode", fm::Variant(false));
  s.put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant(true));
  s.put("ControlIn", fm::Variant(true));
  // At design time a ControlIn put doesn't start a run, but a direct Scan call does.
  EXPECT_EQ(fm::devlib::call_log().size(), 0u);
  fm::Variant v;
  s.call("Scan", &v);
  EXPECT_EQ(fm::devlib::call_log().size(), 1u);
  // crossed channels are refused at design time only
  EXPECT_EQ(s.put("LowChannel", fm::Variant(5)), kInvalidPropertyValue);
  EXPECT_EQ(s.driver.fault().description, "LowChannel must be less than or equal to HighChannel.");
  EXPECT_EQ(s.put("HighChannel", fm::Variant(-1)), kInvalidPropertyValue);
  s.box.set_user_mode(true);
  EXPECT_EQ(s.put("LowChannel", fm::Variant(5)), S_OK);
  EXPECT_EQ(s.get("LowChannel").lVal, 5);
}

// ---- Members -------------------------------------------------------------------------------------------------

TEST(AnalogInScan, OptionsBuildAndDecode) {
  FakeLoopStackScope loops;
  Scene<Ctrl> s;
  EXPECT_EQ(s.get("Options").lVal, 0x1);
  // 0x2000 is NoTODInterrupts, 0x1 and 0x2 are background and continuous; a put of Options
  // replaces the earlier set.
  s.put("Options", fm::Variant(0x2003));
  EXPECT_EQ(s.get("BackgroundMode").boolVal, VARIANT_TRUE);
  EXPECT_EQ(s.get("ContinuousMode").boolVal, VARIANT_TRUE);
  EXPECT_EQ(s.get("NoTODInterrupts").boolVal, VARIANT_TRUE);
  EXPECT_EQ(s.get("BurstMode").boolVal, VARIANT_FALSE);
  EXPECT_EQ(s.get("IOMode").lVal, 0);
  s.put("Options", fm::Variant(0x10000));
  EXPECT_EQ(s.get("IOMode").lVal, 0x10000);
  EXPECT_EQ(s.get("BackgroundMode").boolVal, VARIANT_FALSE);
  // When both 0x60 and 0x10000 are given, 0x60 wins and the other bit is dropped, as the rebuilt
  // Options show below.
  s.put("Options", fm::Variant(0x10060 | 0x8));
  EXPECT_EQ(s.get("IOMode").lVal, 0x60);
  EXPECT_EQ(s.get("ConvertData").boolVal, VARIANT_TRUE);
  s.put("BackgroundMode", fm::Variant(true));
  s.put("ContinuousMode", fm::Variant(true));
  s.put("ExternalMemory", fm::Variant(true));
  EXPECT_EQ(s.get("Options").lVal, 0x60 | 0x1 | 0x2 | 0x8 | 0x800);
  s.put("BackgroundMode", fm::Variant(false));  // clears ContinuousMode too
  EXPECT_EQ(s.get("ContinuousMode").boolVal, VARIANT_FALSE);
  EXPECT_EQ(s.get("Options").lVal, 0x60 | 0x8 | 0x800);
  // CaptureCount follows CountPerChannel; its own put changes nothing
  s.put("CountPerChannel", fm::Variant(50));
  s.put("CaptureCount", fm::Variant(7));
  EXPECT_EQ(s.get("CaptureCount").lVal, 50);
  EXPECT_EQ(s.get_indexed("FlowmeshInfo", fm::Variant(3)).boolVal, VARIANT_TRUE);
}

TEST(AnalogInScan, ValueStartsAsTwoByTenZeros) {
  FakeLoopStackScope loops;
  Scene<Ctrl> s;
  fm::SafeArray a = fm::SafeArray::copy_of(s.get("Value").parray);
  ASSERT_EQ(a.dims(), 2u);
  EXPECT_EQ(a.count(1), 2u);
  EXPECT_EQ(a.count(2), 10u);
  EXPECT_EQ(a.vartype(), VT_R4);
}

// ---- Persistence ---------------------------------------------------------------------------------------------

TEST(AnalogInScan, StoredOrderAndLoad) {
  FakeLoopStackScope loops;
  fm::ComPtr<fm::ole::MemoryStream> stream = fm::ole::MemoryStream::create();
  {
    Scene<Ctrl> s;
    s.put("HighChannel", fm::Variant(3));
    s.put("CountPerChannel", fm::Variant(217));
    s.put("RateIn", fm::Variant(300));
    s.put("ContinuousMode", fm::Variant(true));
    s.put("YieldInterval", fm::Variant(4));
    ASSERT_EQ(s.box.site("Block1")->save(stream.get()), S_OK);
  }
  stream->Seek(0, 0, nullptr);
  fm::ole::StreamReader r(stream.get());
  ULONG version = 0;
  r.read_ulong(version);
  EXPECT_EQ(version, 0x10000u);
  LONG cx, cy, board, type;
  std::string tag;
  r.read_long(cx);
  r.read_long(cy);
  r.read_long(board);
  r.read_string(tag);
  r.read_long(type);
  // The stream holds values by position without names, so a setting added or moved in the exchange
  // order breaks streams already saved. The last four are ActualRate, DataFormat, YieldInterval
  // and ScanCount: 0, 1, 4, 0.
  std::vector<LONG> items;
  for (LONG v = 0; r.read_long(v) == fm::ole::ReadResult::Ok;) items.push_back(v);
  // LowChannel ... ScanCount: 21 items (BOOLs as longs)
  const std::vector<LONG> expected = {0, 3, 217, 300, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 217, 0, 1, 4, 0};
  EXPECT_EQ(items, expected);

  // A stored crossed pair loads as it is: ChannelCount 0, and the run reports 0x8007000D without the board
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("LowChannel", fm::Variant(3));
  bag->WriteProperty("HighChannel", fm::Variant(2));
  fm::testing::TestContainer box;
  auto block = fm::make_object<Ctrl>();
  ASSERT_NE(box.add_from_bag(block.get(), "Block1", bag.get()), nullptr);
  box.clear_trace();
  fm::DispatchDriver d(fm::ComPtr<IDispatch>(block->self_dispatch()));
  fm::Variant v;
  d.call("Scan", {}, &v);
  EXPECT_EQ(fm::devlib::call_count("fmAInScan"), 0);
  d.get("StatusCode", &v);
  EXPECT_EQ(v.lVal, static_cast<LONG>(0x8007000D));
  box.remove("Block1");
}

// The scan is started past the block and is continuous, so it would not end by itself. The
// temporary block is on board 0 by default and is destroyed at once, which must leave the board
// idle.
TEST(AnalogInScan, TheDestructorStopsABackgroundScan) {
  WORD* buffer = fmWinBufAlloc(100);
  LONG rate = 100;
  ASSERT_EQ(fmAInScan(0, 0, 0, 100, &rate, 0, buffer, 0x1 | 0x2), 0);
  fm::make_object<Ctrl>();
  SHORT status = 0;
  LONG count = 0, index = 0;
  fmGetStatus(0, &status, &count, &index);
  EXPECT_EQ(status, 0);
  fmWinBufFree(buffer);
}

}  // namespace

namespace {

// Goes through the registered class, from program id to COM creation, instead of making the object
// directly as the other tests do.
TEST(FmDaq, RegistersAndCreatesAnalogInScan) {
  ASSERT_EQ(fm::testing::register_deliverables({"FmDaq"}), S_OK);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"FMDAQ.AnalogInScanCtrl.1", &clsid), S_OK);
  EXPECT_EQ(clsid, fm::guid("{991ADFCA-2A4D-11D3-B3A1-005004986706}"));
  fm::ComPtr<IOleObject> object;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, object.put_void()), S_OK);
  DWORD misc = 0;
  object->GetMiscStatus(1, &misc);
  EXPECT_EQ(misc, 0x20591u);
  fm::ComPtr<IDispatch> d = object.query<IDispatch>();
  fm::DispatchDriver driver(d);
  fm::Variant v;
  EXPECT_EQ(driver.get("YieldInterval", &v), S_OK);
  EXPECT_EQ(v.lVal, 1);
  // Object, dispatch pointer and driver are all let go before the library is unregistered.
  object = nullptr;
  d = nullptr;
  driver = fm::DispatchDriver();
  EXPECT_EQ(fm::testing::unregister_deliverables({"FmDaq"}), S_OK);
}

}  // namespace
