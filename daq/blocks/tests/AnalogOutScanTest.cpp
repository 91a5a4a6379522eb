/*
 * Drives a scan output block through property puts and Scan calls on the simulated board library,
 * then checks the block's buffer, its event trace, its status code and the samples that reached
 * the board. A put of Value fills the scan buffer and sets CountPerChannel; Scan plays that
 * buffer, or refuses before the library's scan function is called. Each test sets up the fake loop
 * stack before it builds a scene.
 */
#include <gtest/gtest.h>

#include "daq/blocks/AnalogOutScanCtrl.h"
#include "daq/blocks/tests/FakeLoopStack.h"
#include "daq/blocks/tests/SceneSupport.h"
#include "platform/com/SafeArray.h"
#include "platform/devlib/Devlib.h"
#include "platform/devlib/Simulator.h"
#include "platform/win/Clock.h"

namespace {

using namespace fmdaq;
using namespace fmdaq::testing;
using Ctrl = AnalogOutScanCtrl;

// A [channels, samples] I4 array whose element [c, s] is 100 c + s.
fm::Variant counts(ULONG channels, ULONG samples) {
  fm::SafeArray a = fm::SafeArray::create(VT_I4, {{channels}, {samples}});
  // The first index is the channel, so a value tells where it came from: [2, 1] holds 201.
  for (ULONG c = 0; c < channels; ++c)
    for (ULONG s = 0; s < samples; ++s) *a.at<LONG>({static_cast<LONG>(c), static_cast<LONG>(s)}) = static_cast<LONG>(100 * c + s);
  return fm::Variant(std::move(a));
}

TEST(AnalogOutScan, ATwoDimensionalArrayIsInterleavedByScan) {
  FakeLoopStackScope loops;
  Scene<Ctrl> s;
  s.put("Board", fm::Variant(1));  // the output unit: eight D/A channels
  s.put("HighChannel", fm::Variant(2));
  s.put("DataFormat", fm::Variant(0));
  s.put("BackgroundMode", fm::Variant(false));
  ASSERT_EQ(s.put("Value", counts(3, 50)), S_OK);
  EXPECT_EQ(s.get("CountPerChannel").lVal, 50);
  const auto& b = s.block->scan_buffer();
  // Three channels of 50 samples. Sample s of channel c sits at 3 s + c, so b[3] is sample 1 of
  // channel 0.
  ASSERT_EQ(b.size(), 150u);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 100);
  EXPECT_EQ(b[2], 200);
  EXPECT_EQ(b[3], 1);
  s.box.clear_trace();
  s.call("Scan");
  EXPECT_EQ(s.trace(), "RunBlock, RateReady, StatusReady, ErrorOut(self,0,\"No Errors\"), ValidateGroup(3), ControlOut");
  EXPECT_EQ(fm::devlib::output_history(1, 2).size(), 50u);
  EXPECT_EQ(fm::devlib::output_history(1, 2)[1], 201);
  // a get is always the 2 x 10 zeros
  fm::SafeArray v = fm::SafeArray::copy_of(s.get("Value").parray);
  EXPECT_EQ(v.count(1), 2u);
  EXPECT_EQ(v.count(2), 10u);
}

TEST(AnalogOutScan, RefusedAndOddValues) {
  FakeLoopStackScope loops;
  {
    // Built with false, the scene is in design mode, where a refused put fails and leaves a fault
    // text.
    Scene<Ctrl> d(false);
    EXPECT_EQ(d.put("Value", fm::Variant("1,2")), kInvalidPropertyValue);
    EXPECT_EQ(d.driver.fault().description, "Invalid data format");
  }
  Scene<Ctrl> s;
  s.put("BackgroundMode", fm::Variant(false));
  // one dimension of 20 values
  fm::Variant one(fm::SafeArray::create_vector(VT_R4, 20));
  s.put("Value", one);
  EXPECT_EQ(s.get("CountPerChannel").lVal, 20);
  // three dimensions: the type-mismatch code sticks and the run skips the scan
  fm::Variant three(fm::SafeArray::create(VT_I4, {{2}, {2}, {2}}));
  s.put("Value", three);
  EXPECT_EQ(s.get("StatusCode").lVal, static_cast<LONG>(0x80028CA0));
  s.call("Scan");
  EXPECT_EQ(fm::devlib::call_count("fmAOutScan"), 0);
  EXPECT_EQ(s.get("StatusCode").lVal, static_cast<LONG>(0x80028CA0));
}

// The library would read past the buffer: refused without calling the board.
TEST(AnalogOutScan, ABufferShorterThanTheScanIsRefused) {
  FakeLoopStackScope loops;
  Scene<Ctrl> s;
  s.put("BackgroundMode", fm::Variant(false));
  s.call("Scan");  // no Value yet
  EXPECT_EQ(s.get("StatusCode").lVal, kInvalidData);
  s.put("HighChannel", fm::Variant(1));
  fm::Variant one(fm::SafeArray::create_vector(VT_I4, 20));
  // A one-dimensional Value sets CountPerChannel to its whole length, whatever the number of
  // channels. The scan therefore needs 40 samples and the buffer has 20.
  s.put("Value", one);  // 20 samples for two channels of 20
  s.call("Scan");
  EXPECT_EQ(s.get("StatusCode").lVal, kInvalidData);
  EXPECT_EQ(fm::devlib::call_count("fmAOutScan"), 0);
}

TEST(AnalogOutScan, Options) {
  FakeLoopStackScope loops;
  Scene<Ctrl> s;
  s.put("ExternalClock", fm::Variant(true));
  // A put of Options replaces the flags as a set, so the ExternalClock put just before is lost.
  s.put("Options", fm::Variant(0x203));
  EXPECT_EQ(s.get("BackgroundMode").boolVal, VARIANT_TRUE);
  EXPECT_EQ(s.get("ContinuousMode").boolVal, VARIANT_TRUE);
  EXPECT_EQ(s.get("SimultaneousMode").boolVal, VARIANT_TRUE);
  EXPECT_EQ(s.get("ExternalClock").boolVal, VARIANT_FALSE);
  // Continuous mode cannot outlast background mode: clearing one clears both, and 0x203 drops to
  // 0x200, the simultaneous flag.
  s.put("BackgroundMode", fm::Variant(false));
  EXPECT_EQ(s.get("ContinuousMode").boolVal, VARIANT_FALSE);
  EXPECT_EQ(s.get("Options").lVal, 0x200);
}

TEST(AnalogOutScan, BreakEndsAContinuousScanAndAValuePutCannotPullTheBuffer) {
  FakeLoopStackScope loops;
  Scene<Ctrl> s;
  s.put("ContinuousMode", fm::Variant(true));
  s.put("DataFormat", fm::Variant(0));
  s.put("CountPerChannel", fm::Variant(50));
  s.put("Value", counts(1, 50));
  s.put("RateIn", fm::Variant(100));
  s.box.clear_trace();
  HRESULT during = S_OK;
  // Runs inside Scan, once per yield of its wait loop, and moves the virtual clock on by 100 ms
  // each time. The third yield makes both puts while the scan is still going.
  loops.stack->on_yield = [&] {
    fm::clock_advance_us(100'000);
    if (loops.stack->yields == 3) {
      during = s.put("Value", counts(1, 10));
      s.put("Break", fm::Variant(true));
    }
  };
  s.call("Scan");
  EXPECT_EQ(during, S_OK);  // run mode: reported, not raised
  // The refused put carried 10 samples. The running scan still reads the 50, so they must stay in
  // place.
  EXPECT_EQ(s.block->scan_buffer().size(), 50u);
  EXPECT_EQ(loops.stack->yields, 3);
  const std::string t = s.trace();
  // The literal is 68 characters long; change both together. The events between it and the final
  // ControlOut are not compared.
  EXPECT_EQ(t.substr(0, 68), "RunBlock, RateReady, StatusReady, ErrorOut(self,0,\"No Errors\"), Back") << t;
  EXPECT_EQ(t.substr(t.size() - 10), "ControlOut");
  SHORT status = 0;
  LONG count = 0, index = 0;
  fmGetStatus(0, &status, &count, &index);
  EXPECT_EQ(status, 0);
}

}  // namespace
