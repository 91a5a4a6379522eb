// The recorder link on the simulated recorder: Start and the header copy, NewData from the poll and the stream,
// frames of the ring, the latest scan, outputs, the recorder's messages and the process's hidden window.
#include "platform/com/SafeArray.h"
#include "platform/services/Files.h"
#include "platform/services/Libraries.h"
#include "platform/services/MachineRoot.h"
#include "platform/vdsim/VdSim.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "recorder/link/KestraClasses.h"
#include "recorder/link/KestraCtrl.h"
#include "testing/BlockScene.h"
#include "testing/Drivers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using kestralink::CKestraCtrl;
using Scene = fm::testing::BlockScene<CKestraCtrl>;

// Arguments must be VT_I2, because the control takes channels, counts and ports as SHORT.
fm::Variant i2(int v) { return fm::Variant(static_cast<SHORT>(v)); }

// The defaults describe a result without an array, so an empty variant compares as zero channels
// and zero scans.
struct Shape {
  VARTYPE vt = VT_EMPTY;
  LONG channels = 0;
  LONG scans = 0;
};

// Dimension 1 holds channels and dimension 2 holds scans. Starting from lo 0 and hi -1, a bound
// that cannot be read gives an extent of 0 instead of garbage.
Shape shape_of(const fm::Variant& v) {
  Shape s;
  s.vt = v.vt;
  if (!(v.vt & VT_ARRAY) || !v.parray) return s;
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(v.parray, 1, &lo);
  SafeArrayGetUBound(v.parray, 1, &hi);
  s.channels = hi - lo + 1;
  SafeArrayGetLBound(v.parray, 2, &lo);
  SafeArrayGetUBound(v.parray, 2, &hi);
  s.scans = hi - lo + 1;
  return s;
}

// The driver's calls of one name, joined.
std::string calls_named(const std::string& prefix) {
  std::string s;
  // A match counts at position 0 alone, so a bare function name also finds its logged arguments.
  // An empty result means that the driver never got such a call.
  for (const auto& line : vdsim::call_log())
    if (line.rfind(prefix, 0) == 0) s += (s.empty() ? "" : ", ") + line;
  return s;
}

class KestraTest : public ::testing::Test {
 protected:
  // The simulated driver is process-wide state, so it is reset before the library is installed and
  // before a control exists.
  void SetUp() override {
    vdsim::reset();
    ASSERT_TRUE(fm::testing::install_driver("vd2s32.dll"));
  }
  // The second control goes first, so the one that normally owns the shared hidden window outlives
  // it.
  void TearDown() override {
    second.reset();
    scene.reset();
  }

  // The tests write this file before make(), so the control finds its settings when it is
  // constructed.
  static void settings(const std::string& lines) {
    ASSERT_EQ(fm::replace_file_atomically(fm::map_path("C:\\Windows\\TPVERIX.INI"), "[Global]\r\n" + lines), 0u);
  }
  // Channel entries stay at the simulator's defaults unless a test fills r.channel. The ring is
  // counted in samples, not scans: 32000 holds 4000 scans of 8 channels.
  static vdsim::Recorder recorder(int channels, double rate, int ring = 32000) {
    vdsim::Recorder r;
    r.channels = channels;
    r.rate = rate;
    r.ring = ring;
    return r;
  }

  Scene& make() {
    scene = std::make_unique<Scene>();
    return *scene;
  }
  // Needs make() first, as do get, put and call: they dereference scene without a check.
  CKestraCtrl& ctrl() { return *scene->block; }
  fm::Variant get(const char* name) { return scene->get(name); }
  // -12345 is a value no test expects, so a result that cannot be converted fails the comparison
  // instead of passing as 0.
  long get_long(const char* name) { return get(name).to_i4().value_or(-12345); }
  void put(const char* name, fm::Variant v) { EXPECT_EQ(scene->put(name, v), S_OK) << name; }
  fm::Variant call(const char* name, const std::vector<fm::Variant>& args = {}) { return scene->call(name, args); }
  long call_long(const char* name, const std::vector<fm::Variant>& args = {}) {
    return call(name, args).to_i4().value_or(-12345);
  }
  double call_double(const char* name, const std::vector<fm::Variant>& args = {}) {
    return call(name, args).to_r8().value_or(-12345.0);
  }
  std::string trace() const { return scene->trace(); }
  // Empties both the event trace and the driver log. Tests that go on accumulating events clear
  // the driver log alone.
  void clear() {
    scene->box.clear_trace();
    vdsim::clear_call_log();
  }
  // Runs the message loop, so poll ticks and the recorder's posted messages arrive. Tests that
  // merely need samples in the ring advance the clock instead.
  static void run_ms(int ms) { fm::run_loop_for_ms(ms); }

  std::unique_ptr<Scene> scene;
  std::unique_ptr<Scene> second;
};

// ---- Start and the header copy -------------------------------------------------------------------------------

TEST_F(KestraTest, StartWhileTheRecorderDoesNotRecord) {
  make();
  // Without a recording, Start fails silently: no ControlError, no link, and channel reads return
  // -99999 as the mark of an unlinked control.
  call("Start");
  EXPECT_EQ(trace(), "");
  EXPECT_EQ(get_long("ChannelCount"), 0);
  EXPECT_FALSE(ctrl().linked());
  EXPECT_EQ(call_long("GetBinaryData", {i2(0)}), -99999);
}

TEST_F(KestraTest, StartLinksAndReadsTheHeader) {
  vdsim::Recorder r = recorder(6, 500);
  // Two of the six channels are described here; the others keep the simulator's defaults, which
  // the checks on channel 2 rely on.
  r.channel.resize(2);
  r.channel[1].slope = 0.5;
  r.channel[1].intercept = 2;
  r.channel[1].units = "mmHg";
  r.channel[1].acquisition = 9;
  vdsim::recorder_start(r);
  make();
  call("Start");
  EXPECT_EQ(trace(), "");
  EXPECT_TRUE(ctrl().linked());
  EXPECT_EQ(get_long("ChannelCount"), 6);
  EXPECT_DOUBLE_EQ(get("SampleRate").to_r8().value_or(0), 500.0);
  EXPECT_EQ(ctrl().stream_state(), 1);
  EXPECT_EQ(vdsim::stream_opens(), 1);
  EXPECT_DOUBLE_EQ(call_double("GetSlope", {i2(1)}), 0.5);
  EXPECT_DOUBLE_EQ(call_double("GetIntercept", {i2(1)}), 2.0);
  // The limits are the scaled ends of a 14-bit range: 0.5 * 8192 + 2 = 4098 at the top and 2 -
  // 4096 = -4094 at the bottom.
  EXPECT_DOUBLE_EQ(call_double("GetMaxLimit", {i2(1)}), 0.5 * 8192 + 2);
  EXPECT_DOUBLE_EQ(call_double("GetMinLimit", {i2(1)}), 2 - 0.5 * 8192);
  EXPECT_EQ(call_long("GetPhysicalChannel", {i2(1)}), 9);
  // Channel 2 has no entry of its own, and the simulator's default gives it its own number as
  // physical channel.
  EXPECT_EQ(call_long("GetPhysicalChannel", {i2(2)}), 2);
  EXPECT_EQ(call("GetUnit", {i2(1)}).to_text().value_or("?"), "mmHg");
  EXPECT_EQ(call("GetUnit", {i2(0)}).to_text().value_or("?"), "Volt");
  EXPECT_EQ(call("GetUnit", {i2(240)}).to_text().value_or("?"), "");
  // Out of range: 0, and no driver call.
  vdsim::clear_call_log();
  // With six channels the valid indexes are 0 to 5, so 6 and -1 are the nearest values outside on
  // either side.
  EXPECT_EQ(call_double("GetSlope", {i2(6)}), 0.0);
  EXPECT_EQ(call_double("GetSlope", {i2(-1)}), 0.0);
  EXPECT_EQ(vdsim::call_log_text(), "");
  call("Stop");
  EXPECT_EQ(vdsim::stream_closes(), 1);
  EXPECT_EQ(call_double("GetSlope", {i2(1)}), 0.0);  // not linked
}

// The driver calls of a first Start and a Stop, in order.
TEST_F(KestraTest, StartAndStopCallTheDriverInOrder) {
  vdsim::recorder_start(recorder(4, 1000));
  make();
  // Cleared after make(), so whatever construction asks of the driver stays out of the expected
  // list.
  vdsim::clear_call_log();
  call("Start");
  call("Stop");
  // The second Stop adds nothing to the log: the stream is closed once, however often Stop is
  // called.
  call("Stop");
  EXPECT_EQ(vdsim::call_log_text(),
            "vd_info(104)\nvd_copy_header(0, buf, 1156, 0)\nvd_buffer_size()\nvd_sopen()\ngethWndApp()\n"
            "vd_status_reset()\nvd_sclose()");
}

TEST_F(KestraTest, AHeaderOf240SlotsIsCopiedWholeAndCountsTheLowByte) {
  vdsim::Recorder r = recorder(200, 100);
  // The larger slot count needs a second, longer copy after the 1156-byte one. ChannelCount must
  // still be the 200 recorded channels, not the 240 slots.
  r.slots = 240;
  vdsim::recorder_start(r);
  make();
  call("Start");
  EXPECT_EQ(calls_named("vd_copy_header"), "vd_copy_header(0, buf, 1156, 0), vd_copy_header(0, buf, 8752, 0)");
  EXPECT_EQ(get_long("ChannelCount"), 200);
}

// A recording of more channels than the copy holds: the entries beyond it read as the construction default.
TEST_F(KestraTest, ChannelsBeyondTheCopyReadAsTheDefault) {
  vdsim::Recorder r = recorder(250, 10);
  r.slots = 254;
  // Every channel gets values unlike the construction default, so a default read back can only
  // come from an entry missing in the copy.
  r.channel.assign(250, vdsim::RecorderChannel{0.5, 3, "mmHg", 9});
  vdsim::recorder_start(r);
  make();
  call("Start");
  ASSERT_EQ(get_long("ChannelCount"), 250);
  // One second at 10 scans a second puts ten whole scans of 250 samples in the ring, so there is a
  // latest scan to read.
  fm::clock_advance_us(1000000);
  // The copy holds entries 0 to 239. The cases take both ends of that range, then the first
  // channel beyond it and the last one recorded.
  struct Case {
    int channel;
    double slope;
    double intercept;
    long physical;
  } cases[] = {{0, 0.5, 3, 9}, {239, 0.5, 3, 9}, {240, 10.0 / 8192, 0, 0}, {249, 10.0 / 8192, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    EXPECT_DOUBLE_EQ(call_double("GetSlope", {i2(c.channel)}), c.slope);
    EXPECT_DOUBLE_EQ(call_double("GetIntercept", {i2(c.channel)}), c.intercept);
    EXPECT_EQ(call_long("GetPhysicalChannel", {i2(c.channel)}), c.physical);
    // The clock stands still between the two reads, so the raw word and the scaled value come from
    // the same scan. The shift by 2 drops the low bits that carry no part of the 14-bit value.
    const long word = call_long("GetBinaryData", {i2(c.channel)});
    EXPECT_DOUBLE_EQ(call_double("GetScaledData", {i2(c.channel)}), (word >> 2) * c.slope + c.intercept);
  }
  EXPECT_EQ(call("GetUnit", {i2(245)}).to_text().value_or("?"), "");
}

TEST_F(KestraTest, AnInvalidDriver) {
  make();
  put("DeviceDriver", fm::Variant("nosuch.dll"));
  EXPECT_EQ(get("DeviceDriver").to_text().value_or(""), "Invalid Driver");
  // Clearing here leaves the trace to Start alone, whatever the put and the get before it
  // reported.
  clear();
  call("Start");
  EXPECT_EQ(trace(), "ControlError(-1)");
  clear();
  // Even a property read reports the absent driver, and it still returns a usable 0 with the
  // event.
  EXPECT_EQ(get_long("ChannelCount"), 0);
  EXPECT_EQ(trace(), "ControlError(-1)");
  EXPECT_EQ(call_long("DigitalInput"), 0);
}

TEST_F(KestraTest, ALibraryWithoutTheStreamEntries) {
  // Hidden before make(), so the entry is already absent when the control looks up the library's
  // functions.
  fm::hide_library_entry_for_test("vd2s32.dll", "vd_sopen");
  vdsim::recorder_start(recorder(4, 1000));
  make();
  call("Start");
  EXPECT_TRUE(ctrl().linked());
  // The stream is optional: the link stands without it, the state keeps its initial -1, and Stop
  // then has no stream to close.
  EXPECT_EQ(ctrl().stream_state(), -1);
  EXPECT_EQ(calls_named("vd_sopen"), "");
  call("Stop");
  EXPECT_EQ(calls_named("vd_sclose"), "");
  // The hidden entry would otherwise stay hidden for later tests in this process.
  fm::library_seams_reset_for_test();
}

// ---- NewData, the poll and the stream ------------------------------------------------------------------------

TEST_F(KestraTest, NewDataOnceThenTheStreamRearmsIt) {
  vdsim::recorder_start(recorder(8, 625));
  make();
  // Set before Start, because a Start at level 0 sets up no poll.
  put("EventLevel", i2(40));
  std::string shape;
  bool read_now = false;
  // The handler runs while the event is being fired, so it shows that the stream may be read from
  // inside NewData. The flag keeps the first event from doing so.
  scene->on("NewData", [&] {
    if (!read_now) return;
    const fm::Variant v = call("GetDataStream", {fm::Variant(kestralink::FormatScaled)});
    const Shape s = shape_of(v);
    shape = std::to_string(s.vt) + " [" + std::to_string(s.channels) + ", " + std::to_string(s.scans) + "]";
    read_now = false;
  });
  call("Start");
  clear();
  // 8 channels at 625 scans a second give 5000 samples a second, so 50 in 10 ms. That passes the
  // level of 40, and the event reports whole scans: 6 * 8 = 48.
  run_ms(10);
  EXPECT_EQ(trace(), "NewData(48)");
  run_ms(50);
  EXPECT_EQ(trace(), "NewData(48)");  // not again until the stream is read
  std::vector<SHORT> words(400);
  // A by-reference variant hands over bare memory without a length, so the vector must hold at
  // least the count passed with it.
  fm::Variant ref;
  ref.vt = VT_BYREF | VT_I2;
  ref.piVal = words.data();
  // The count is in samples and the result is not rounded to whole scans: 300 is no multiple of 8.
  EXPECT_EQ(call_long("GetDataStreamEx", {ref, i2(400)}), 300);  // 60 ms at 5000 samples a second
  clear();
  read_now = true;
  // The read above re-armed the event. These 10 ms bring 50 samples, the handler takes 48 as 6
  // scans of 8, and 2 stay waiting.
  run_ms(10);
  EXPECT_EQ(trace(), "NewData(48)");
  EXPECT_EQ(shape, std::to_string(VT_ARRAY | VT_R8) + " [8, 6]");
  EXPECT_EQ(get_long("AvailableData"), 2);
}

TEST_F(KestraTest, TheStreamScalesEachChannel) {
  vdsim::Recorder r = recorder(2, 1000);
  r.channel.resize(2);
  r.channel[1].slope = 0.25;
  r.channel[1].intercept = -1;
  vdsim::recorder_start(r);
  make();
  call("Start");
  fm::clock_advance_us(3000);  // three scans
  const fm::Variant raw_v = call("GetDataStream", {fm::Variant(kestralink::FormatBinary)});
  ASSERT_EQ(shape_of(raw_v).scans, 3);
  // The first dimension of a SAFEARRAY varies fastest, so the samples lie channel by channel
  // within a scan and i % 2 below is the channel.
  std::vector<SHORT> raw(static_cast<const SHORT*>(raw_v.parray->pvData),
                         static_cast<const SHORT*>(raw_v.parray->pvData) + 6);
  // Reading the same samples again from the ring as scaled values.
  const fm::Variant scaled_v = call("GetDataFrame", {i2(3), fm::Variant(kestralink::FormatScaled)});
  ASSERT_EQ(shape_of(scaled_v).vt, VT_ARRAY | VT_R8);
  const auto* scaled = static_cast<const double*>(scaled_v.parray->pvData);
  // For example, a raw word of 400 on channel 1 gives 400 >> 2 = 100, then 100 * 0.25 - 1 = 24.
  for (int i = 0; i < 6; ++i) {
    const double slope = i % 2 ? 0.25 : 10.0 / 8192.0;
    const double intercept = i % 2 ? -1 : 0;
    EXPECT_DOUBLE_EQ(scaled[i], (raw[static_cast<std::size_t>(i)] >> 2) * slope + intercept) << i;
  }
}

// Only the stream and an EventLevel put re-arm NewData, never a frame; SampleRate asks the driver nothing.
TEST_F(KestraTest, WhatRearmsNewData) {
  vdsim::recorder_start(recorder(8, 625));
  make();
  put("EventLevel", i2(40));
  call("Start");
  clear();
  run_ms(10);
  EXPECT_EQ(trace(), "NewData(48)");
  // A frame reads the ring without consuming the stream, so the event stays disarmed although 10
  // more milliseconds of samples arrive.
  call("GetDataFrame", {i2(4), fm::Variant(kestralink::FormatBinary)});
  run_ms(10);
  EXPECT_EQ(trace(), "NewData(48)");
  vdsim::clear_call_log();
  EXPECT_DOUBLE_EQ(get("SampleRate").to_r8().value_or(0), 625.0);
  EXPECT_EQ(vdsim::call_log_text(), "");
  // Putting the same value again still counts: it re-arms the event and resets the driver's
  // status.
  put("EventLevel", i2(40));
  EXPECT_EQ(vdsim::call_log_text(), "vd_status_reset()");
  // The count shows that the reset dropped the waiting samples: 30 ms would have given 150,
  // reported as 144, where 10 ms gives 48.
  run_ms(10);
  EXPECT_EQ(trace(), "NewData(48), NewData(48)");
}

// A ring fault seen by a frame: the status is reset and the frame is empty, without OverRun.
TEST_F(KestraTest, ARingFaultEmptiesAFrameWithoutOverRun) {
  vdsim::recorder_start(recorder(4, 1000));
  make();
  call("Start");
  // 50 scans are in the ring, more than the 4 asked for, so the empty frame below comes from the
  // fault and not from a lack of data.
  fm::clock_advance_us(50000);
  vdsim::inject_ring_fault();
  clear();
  EXPECT_EQ(call("GetDataFrame", {i2(4), fm::Variant(kestralink::FormatScaled)}).vt, VT_EMPTY);
  EXPECT_EQ(trace(), "");
  EXPECT_EQ(calls_named("vd_status_reset"), "vd_status_reset()");
  EXPECT_EQ(calls_named("vd_copy_buffer"), "");
  // The latest scan reads from position 0 then: the last scan of the ring.
  vdsim::clear_call_log();
  // One scan of 4 samples before position 0 wraps around the ring: 0 - 4 + 32000 = 31996.
  call("GetBinaryData", {i2(0)});
  EXPECT_EQ(calls_named("vd_copy_buffer"), "vd_copy_buffer(31996, buf, 4)");
}

TEST_F(KestraTest, DriverNameLengths) {
  // The name has 16 characters, exactly the length a put keeps, so the shortened name below still
  // finds an installed library.
  ASSERT_TRUE(fm::testing::install_driver("abcdefghijkl.dll"));
  const std::string long_name(40, 'X');
  settings("DLLName=" + long_name + "\r\n");
  make();
  // The settings file allows 31 characters, and the name is lowered as well as cut.
  EXPECT_EQ(get("DeviceDriver").to_text().value_or(""), std::string(31, 'x'));
  // 19 characters are cut to 16, which drops XYZ and leaves a valid file name.
  put("DeviceDriver", fm::Variant("ABCDEFGHIJKL.DLLXYZ"));
  EXPECT_EQ(get("DeviceDriver").to_text().value_or(""), "abcdefghijkl.dll");
  // DigitalInput also returns 0 without a driver, so the value alone proves nothing; the call log
  // decides. It needs no Start either.
  EXPECT_EQ(call_long("DigitalInput"), 0);
  EXPECT_NE(calls_named("vd_digin"), "");  // bound: the driver was asked
}

TEST_F(KestraTest, AHiddenWindowThatCannotBeMadeStillLinks) {
  vdsim::recorder_start(recorder(4, 1000));
  make();
  // Makes the next window creation fail, and that one alone, so the second Start below succeeds.
  fm::win::fail_window_creation(1);
  call("Start");
  EXPECT_EQ(trace(), "ControlError(-3000)");
  EXPECT_TRUE(ctrl().linked());
  EXPECT_EQ(CKestraCtrl::hidden_window(), nullptr);
  clear();
  call("Start");  // a later Start makes it
  EXPECT_EQ(trace(), "");
  EXPECT_NE(CKestraCtrl::hidden_window(), nullptr);
}

TEST_F(KestraTest, EventLevelZeroMeansNoPollUntilTheNextStart) {
  vdsim::recorder_start(recorder(8, 625));
  make();
  call("Start");
  // The first Start ran at level 0 and set up no poll. Raising the level afterwards does not make
  // up for it, hence neither events nor status reads.
  put("EventLevel", i2(40));
  clear();
  run_ms(100);
  EXPECT_EQ(trace(), "");
  EXPECT_EQ(calls_named("vd_status_read"), "");
  // This Start also resets the status: the 500 samples of the idle 100 ms are dropped, and the
  // event reports 48 from the next 10 ms.
  call("Start");
  clear();
  run_ms(10);
  EXPECT_EQ(trace(), "NewData(48)");
}

TEST_F(KestraTest, TheRecorderOutrunsTheStream) {
  vdsim::recorder_start(recorder(8, 625, 1000));
  make();
  put("EventLevel", i2(40));
  call("Start");
  clear();
  run_ms(10);
  EXPECT_EQ(trace(), "NewData(48)");
  // Nothing reads the stream, so the waiting samples pass 1000 after 200 ms and the tick at 210 ms
  // finds the overrun. The overrun re-arms NewData, which fires on the tick at 220 ms.
  run_ms(210);  // more than the ring of 1000 waits by 210 ms: overrun, then 50 new samples
  EXPECT_EQ(trace(), "NewData(48), OverRun, NewData(48)");
  EXPECT_NE(calls_named("vd_status_reset"), "");
}

// ---- Frames and the latest scan ------------------------------------------------------------------------------

TEST_F(KestraTest, FrameLimits) {
  vdsim::recorder_start(recorder(8, 1000));
  make();
  call("Start");
  // 4 seconds give 4000 scans of 8, which is 32000 samples and fills the whole ring.
  fm::clock_advance_us(4000000);
  clear();
  // 5000 scans of 8 are 40000 samples, refused as too large with a code of its own. 3750 scans are
  // 30000 and fit.
  EXPECT_EQ(call("GetDataFrame", {i2(5000), fm::Variant(kestralink::FormatBinary)}).vt, VT_EMPTY);
  EXPECT_EQ(trace(), "ControlError(-5)");
  clear();
  const Shape s = shape_of(call("GetDataFrame", {i2(3750), fm::Variant(kestralink::FormatBinary)}));
  EXPECT_EQ(trace(), "");
  EXPECT_EQ(s.vt, VT_ARRAY | VT_I2);
  EXPECT_EQ(s.channels, 8);
  EXPECT_EQ(s.scans, 3750);
  struct Case {
    int count;
    const char* events;
  } cases[] = {{0, "ControlError(10088)"}, {-3, "ControlError(10088)"}};
  for (const Case& c : cases) {
    clear();
    EXPECT_EQ(call("GetDataFrame", {i2(c.count), fm::Variant(kestralink::FormatBinary)}).vt, VT_EMPTY);
    EXPECT_EQ(trace(), c.events) << c.count;
  }
}

TEST_F(KestraTest, AFrameStartsWholeScansBeforeTheWriteIndex) {
  vdsim::recorder_start(recorder(4, 1000, 1000));
  make();
  call("Start");
  fm::clock_advance_us(250500);  // 1002 samples: write index 2
  vdsim::clear_call_log();
  // Samples 1000 and 1001 belong to an unfinished scan, so the frame ends at the last scan
  // boundary, index 0. Two scans of 4 before it start at 0 - 8 + 1000 = 992.
  const Shape s = shape_of(call("GetDataFrame", {i2(2), fm::Variant(kestralink::FormatBinary)}));
  EXPECT_EQ(s.scans, 2);
  EXPECT_EQ(calls_named("vd_copy_buffer"), "vd_copy_buffer(992, buf, 8)");
}

// Sound where the index would go wrong: a frame larger than the ring, a count below 1, a ring that changed.
TEST_F(KestraTest, FramesThatCannotBeReadCopyNothing) {
  vdsim::recorder_start(recorder(4, 1000, 1000));
  make();
  call("Start");
  fm::clock_advance_us(500000);
  clear();
  // 251 scans of 4 are 1004 samples, just over the ring of 1000. This reports 10088 and not -5, so
  // the two codes stand for separate checks.
  EXPECT_EQ(call("GetDataFrame", {i2(251), fm::Variant(kestralink::FormatBinary)}).vt, VT_EMPTY);
  EXPECT_EQ(trace(), "ControlError(10088)");
  // Larger than the counts tried below, so a refusal comes from the count or the ring and not from
  // this buffer.
  std::vector<SHORT> words(2000, 7);
  fm::Variant ref;
  ref.vt = VT_BYREF | VT_I2;
  ref.piVal = words.data();
  EXPECT_EQ(call_long("GetDataFrameEx", {ref, i2(0)}), 0);
  EXPECT_EQ(call_long("GetDataFrameEx", {ref, i2(-5)}), 0);
  // GetDataFrameEx counts samples, not scans, so 1001 is one more than the ring holds.
  EXPECT_EQ(call_long("GetDataFrameEx", {ref, i2(1001)}), 0);
  EXPECT_EQ(calls_named("vd_copy_buffer"), "");
  // An array too short for the count: nothing copied.
  fm::SafeArray shorter = fm::SafeArray::create_vector(VT_I2, 3);
  EXPECT_EQ(call_long("GetDataFrameEx", {fm::Variant(std::move(shorter)), i2(4)}), 0);
  // The same buffer with a valid count is filled, which shows that the refusals above were due to
  // their counts.
  EXPECT_EQ(call_long("GetDataFrameEx", {ref, i2(8)}), 8);
  // The recorder's ring changes; the control has not copied the header since.
  vdsim::recorder_configure(recorder(4, 1000, 2000));
  clear();
  // The loop has not run since the recorder changed, so its update message is still undelivered.
  // The ring size kept from the old header no longer matches the driver's, and the frame is
  // refused rather than read from a wrong index.
  EXPECT_EQ(call("GetDataFrame", {i2(2), fm::Variant(kestralink::FormatBinary)}).vt, VT_EMPTY);
  EXPECT_EQ(trace(), "ControlError(10088)");
}

TEST_F(KestraTest, GetBinaryDataSpecialChannels) {
  vdsim::recorder_start(recorder(8, 1000));
  make();
  EXPECT_EQ(call_long("GetBinaryData", {i2(0)}), -99999);
  call("Start");
  fm::clock_advance_us(20000);
  // Channel -1 returns the recorder's window handle as a number.
  EXPECT_EQ(call_long("GetBinaryData", {i2(-1)}),
            static_cast<long>(reinterpret_cast<LONG_PTR>(vdsim::recorder_window())));
  EXPECT_EQ(call_long("GetBinaryData", {i2(-2)}), 230);
  // 8 is the first index past the end and gives +99999; the unlinked case above gives the negative
  // value.
  EXPECT_EQ(call_long("GetBinaryData", {i2(8)}), 99999);
  // The latest whole scan: 20 scans written, scan 19; channel 0's triangle of period 100 climbs 320 a scan.
  EXPECT_EQ(call_long("GetBinaryData", {i2(0)}), static_cast<SHORT>((-8000 + 320 * 19) << 2));
  EXPECT_DOUBLE_EQ(call_double("GetScaledData", {i2(0)}), (-8000 + 320 * 19) * 10.0 / 8192.0);
}

TEST_F(KestraTest, DAOutputCodes) {
  vdsim::recorder_start(recorder(4, 1000));
  make();
  call("DAOutput", {fm::Variant(5.0), i2(0)});
  EXPECT_EQ(calls_named("vd_anout"), "");  // not linked
  call("Start");
  vdsim::clear_call_log();
  // The codes match 8192 steps per 10 units, cut toward zero and shifted left by 2: 1.0 gives
  // 819.2, then 819 * 4 = 3276, and -0.0001 gives 0. 10.0 would be 32768, beyond a SHORT, so it
  // stops at 8191 * 4 = 32764.
  for (double v : {5.0, -0.0001, 10.0, -10.0, 1.0}) call("DAOutput", {fm::Variant(v), i2(1)});
  EXPECT_EQ(calls_named("vd_anout"),
            "vd_anout(16384, 1), vd_anout(0, 1), vd_anout(32764, 1), vd_anout(-32768, 1), vd_anout(3276, 1)");
}

// ---- The recorder's messages ---------------------------------------------------------------------------------

TEST_F(KestraTest, ConfigureUpdatesAfterTheCopy) {
  vdsim::recorder_start(recorder(4, 1000));
  make();
  call("Start");
  clear();
  vdsim::recorder_configure(recorder(6, 1000));
  // Long enough to deliver the posted message and shorter than a poll tick.
  run_ms(1);
  EXPECT_EQ(trace(), "KestraUpdate");
  EXPECT_EQ(calls_named("vd_copy_header"), "vd_copy_header(0, buf, 1156, 0)");
  EXPECT_EQ(get_long("ChannelCount"), 6);
}

TEST_F(KestraTest, TheRecorderStopsWhileLinked) {
  vdsim::recorder_start(recorder(4, 1000));
  make();
  call("Start");
  clear();
  vdsim::recorder_alarm(7);
  // The alarm is sent first and arrives first. The exit then closes the stream and drops the link,
  // after which ChannelCount reads 0.
  vdsim::recorder_stop();
  run_ms(1);
  EXPECT_EQ(trace(), "KestraAlarm(7), KestraExit");
  EXPECT_FALSE(ctrl().linked());
  EXPECT_EQ(calls_named("vd_sclose"), "vd_sclose()");
  EXPECT_EQ(get_long("ChannelCount"), 0);
}

TEST_F(KestraTest, AnExitOfAnotherWindowChangesNothing) {
  vdsim::recorder_start(recorder(4, 1000));
  make();
  call("Start");
  clear();
  // The message's last parameter names the recorder window that is closing. 12345 is not the one
  // this control noted at Start, so the link stays.
  PostMessage(CKestraCtrl::hidden_window(), RegisterWindowMessage("KestraExit"), 0, 12345);
  run_ms(1);
  EXPECT_EQ(trace(), "");
  EXPECT_TRUE(ctrl().linked());
}

TEST_F(KestraTest, AnOlderDriverIgnoresExitAndUpdate) {
  vdsim::Settings s;
  // Set before make(), so the control already meets the older version when it first asks the
  // driver.
  s.version = "3.15";
  vdsim::set_settings(s);
  vdsim::recorder_start(recorder(4, 1000));
  make();
  call("Start");
  clear();
  // With this version the control never learns the recorder's window, and the field keeps its
  // initial -1.
  EXPECT_EQ(call_long("GetBinaryData", {i2(-1)}), -1);
  vdsim::recorder_configure(recorder(6, 1000));
  vdsim::recorder_alarm(7);
  // The -1 equals the stored window value, so comparing windows would let this exit through. It is
  // ignored because of the driver version; the alarm has no such condition.
  PostMessage(CKestraCtrl::hidden_window(), RegisterWindowMessage("KestraExit"), 0, -1);
  run_ms(1);
  EXPECT_EQ(trace(), "KestraAlarm(7)");
  EXPECT_TRUE(ctrl().linked());
}

TEST_F(KestraTest, AVersionFlagWithoutTheWindowEntryGivesNoRecorderWindow) {
  fm::hide_library_entry_for_test("vd2s32.dll", "gethWndApp");
  vdsim::recorder_start(recorder(4, 1000));
  make();
  call("Start");
  EXPECT_TRUE(ctrl().linked());
  EXPECT_EQ(call_long("GetBinaryData", {i2(-1)}), -1);
  // An exit names the recorder's real window, which the control does not know.
  clear();
  // The stored window is -1 here, which does not match the real window named by the exit, so no
  // KestraExit is raised.
  vdsim::recorder_stop();
  run_ms(1);
  EXPECT_EQ(trace(), "");
  fm::library_seams_reset_for_test();
}

// ---- The process's hidden window -----------------------------------------------------------------------------

TEST_F(KestraTest, TwoControlsShareTheFirstOnesHiddenWindow) {
  vdsim::recorder_start(recorder(4, 1000));
  make();
  // Built before the first Start, which shows that the window belongs to the control that starts
  // first and not to construction order.
  second = std::make_unique<Scene>();
  call("Start");
  HWND hidden = CKestraCtrl::hidden_window();
  ASSERT_NE(hidden, nullptr);
  second->call("Start", {});
  EXPECT_EQ(CKestraCtrl::hidden_window(), hidden);
  // The hidden window passes messages to the control that made it, so the second control hears
  // nothing although it is linked.
  vdsim::recorder_alarm(3);
  run_ms(1);
  EXPECT_EQ(trace(), "KestraAlarm(3)");
  EXPECT_EQ(second->trace(), "");
  // The second control going leaves the first its window; the first going takes it, and a later Start makes one.
  // Sent to the second control's own window, the recorder's messages reach it.
  second->put("EventLevel", i2(1000));
  second->call("Start", {});
  ASSERT_NE(second->block->own_window(), nullptr);
  vdsim::recorder_post_to(second->block->own_window());
  vdsim::recorder_configure(recorder(4, 1000));
  run_ms(1);
  EXPECT_EQ(second->trace(), "KestraUpdate");
  EXPECT_EQ(trace(), "KestraAlarm(3)");
  // Ends the redirection before the second control, and its window with it, is destroyed.
  vdsim::recorder_post_to(nullptr);
  second.reset();
  EXPECT_EQ(CKestraCtrl::hidden_window(), hidden);
  scene.reset();
  EXPECT_EQ(CKestraCtrl::hidden_window(), nullptr);
  make();
  call("Start");
  EXPECT_NE(CKestraCtrl::hidden_window(), nullptr);
  vdsim::recorder_alarm(4);
  run_ms(1);
  EXPECT_EQ(trace(), "KestraAlarm(4)");
}

TEST_F(KestraTest, AClassOfAnotherModuleMeansADesignEnvironment) {
  // Only the address matters: it serves as a module handle that differs from the control's own.
  static int other_module = 0;
  WNDCLASS wc{};
  // A global class is visible to other modules in the process, so the control meets the name as
  // already registered.
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = &DefWindowProc;
  wc.hInstance = reinterpret_cast<HINSTANCE>(&other_module);
  wc.lpszClassName = "KestraVD";
  ASSERT_NE(RegisterClass(&wc), 0);
  // With Debug=1 the failure is shown in a message box, which the queued answer below has to
  // match.
  settings("Debug=1\r\n");
  vdsim::recorder_start(recorder(4, 1000));
  make();
  fm::dialog_answer_next(IDOK, "Sorry, but Kestra event can't be handled in IDE: 1410");
  call("Start");
  // No answer left over proves that the box really appeared. The missing hidden window raises no
  // ControlError and does not stop the link.
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
  EXPECT_EQ(trace(), "");
  EXPECT_TRUE(ctrl().linked());
  EXPECT_EQ(CKestraCtrl::hidden_window(), nullptr);
}

TEST_F(KestraTest, ADriverPutWhileLinkedRebinds) {
  vdsim::recorder_start(recorder(4, 1000));
  make();
  call("Start");
  ASSERT_TRUE(ctrl().linked());
  // The name differs from the bound library's in case alone, yet the put still rebinds and drops
  // the link.
  put("DeviceDriver", fm::Variant("VD2S32.DLL"));
  EXPECT_EQ(get("DeviceDriver").to_text().value_or(""), "vd2s32.dll");
  EXPECT_FALSE(ctrl().linked());
  EXPECT_EQ(ctrl().stream_state(), 1);  // an open stream stays marked open
}

}  // namespace
