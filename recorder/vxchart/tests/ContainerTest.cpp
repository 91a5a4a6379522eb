// The chart beside the device SDK control, as a container program places them: the SDK's NewData handler passes
// GetData to Chart. Three seconds of the simulated device (inputs 0-3, triangles of periods 100, 200, 300 and
// 400 scans) draw the same traces as a second chart given the same blocks, computed, through ChartEx.
#include "recorder/vxchart/tests/ChartScene.h"

#include "platform/vdsim/VdSim.h"
#include "recorder/common/SampleArray.h"
#include "recorder/verixsdk/VerixSdkClasses.h"
#include "recorder/verixsdk/VerixSdkCtrl.h"
#include "testing/Drivers.h"

namespace {

using namespace vxchart::testing;
using vxchart::CVxChartCtrl;
using verixsdk::CVerixSdkCtrl;

// The arguments are passed on as one run of VARIANTs, which works only while fm::Variant adds no
// data of its own to VARIANT.
HRESULT call(fm::DispatchDriver& d, const char* name, const std::vector<fm::Variant>& args = {},
             fm::Variant* result = nullptr) {
  return d.call(name, std::span<const VARIANT>(static_cast<const VARIANT*>(args.data()), args.size()), result);
}

// The simulated device's analog input u at scan s.
SHORT triangle(int u, long long s) {
  // Input 0 has period 100 and h = 50: scan 0 gives -16000, scan 25 gives 0, scan 50 gives 16000
  // and scan 75 gives 0 again. The whole-number division matters, because the traces are later
  // compared pixel by pixel.
  const long long period = 100LL * (u + 1), m = s % period, h = period / 2;
  return static_cast<SHORT>(m < h ? -16000 + 32000 * m / h : 16000 - 32000 * (m - h) / h);
}

TEST(VxChartInAContainer, DrawsWhatTheDeviceControlDelivers) {
  TrueColourDisplay display;
  // The computed blocks start at scan 0, so the simulated device has to start afresh as well.
  vdsim::reset();
  ASSERT_TRUE(fm::testing::install_driver("vd2s32.dll"));
  fm::testing::TestContainer box;
  auto sdk = fm::make_object<CVerixSdkCtrl>();
  auto chart = fm::make_object<CVxChartCtrl>();
  auto check = fm::make_object<CVxChartCtrl>();
  ASSERT_NE(box.add(sdk.get(), "VerixSdk1"), nullptr);
  ASSERT_NE(box.add(chart.get(), "VxChart1"), nullptr);
  ASSERT_NE(box.add(check.get(), "VxChart2"), nullptr);
  // Both charts are 640 by 200, one below the other; the pixel comparison needs bitmaps of the
  // same size.
  ASSERT_EQ(box.site("VxChart1")->activate(RECT{0, 0, 640, 200}), S_OK);
  ASSERT_EQ(box.site("VxChart2")->activate(RECT{0, 200, 640, 400}), S_OK);

  fm::DispatchDriver device(fm::ComPtr<IDispatch>(sdk->self_dispatch()));
  fm::DispatchDriver drawn(fm::ComPtr<IDispatch>(chart->self_dispatch()));
  ASSERT_EQ(device.put("ADChannelCount", fm::Variant(static_cast<SHORT>(4))), S_OK);
  ASSERT_EQ(call(device, "ADChannelList", {word_array({0, 1, 2, 3})}), S_OK);
  ASSERT_EQ(device.put("SampleRate", fm::Variant(250.0)), S_OK);
  ASSERT_EQ(device.put("EventPoint", fm::Variant(100)), S_OK);
  // These two values are the chart's defaults, which the second chart keeps, so both draw with the
  // same settings.
  ASSERT_EQ(drawn.put("Channel", fm::Variant(static_cast<SHORT>(-1))), S_OK);
  ASSERT_EQ(drawn.put("Step", fm::Variant(static_cast<SHORT>(1))), S_OK);

  // The form's NewData handler.
  std::vector<ULONG> block_scans;
  // The sink uses locals of this test by reference and must be disconnected before they go. An
  // ASSERT that fails in here leaves just the handler, not the test.
  auto handler = fm::make_object<fm::testing::ScriptedSink>(verixsdk::DIID__DVerixSdkEvents, [&](DISPID d) {
    if (d != CVerixSdkCtrl::eventNewData) return;
    fm::Variant data;
    ASSERT_EQ(call(device, "GetData", {}, &data), S_OK);
    ASSERT_EQ(data.vt, VT_ARRAY | VT_I2);
    const auto shape = recorder::sample_shape(data.parray);
    ASSERT_EQ(shape.channels, 4u);
    // The size of every block is kept so that the second chart can be fed the same cuts.
    block_scans.push_back(static_cast<ULONG>(shape.scans));
    ASSERT_EQ(call(drawn, "Chart", {data}), S_OK);
  });
  DWORD cookie = 0;
  ASSERT_EQ(sdk->event_point().Advise(handler->unknown(), &cookie), S_OK);
  ASSERT_EQ(call(device, "Start"), S_OK);
  fm::run_loop_for_ms(3000);
  ASSERT_EQ(call(device, "Stop"), S_OK);
  sdk->event_point().Unadvise(cookie);

  ASSERT_GE(block_scans.size(), 10u);
  // The scan number runs on from block to block, so each triangle continues where the last block
  // ended.
  long long scan = 0;
  for (ULONG scans : block_scans) {
    std::vector<SHORT> words;
    for (ULONG s = 0; s < scans; ++s, ++scan)
      for (int u = 0; u < 4; ++u) words.push_back(triangle(u, scan));
    // The words lie scan by scan, four to a scan. The last argument counts scans and not words:
    // 100 words of 4 channels are passed as 25.
    check->ChartEx(word_array(words), 4, static_cast<SHORT>(scans));
  }
  // At Step 1 a scan takes one column, so 640 scans are needed to fill the width.
  EXPECT_GE(scan, 640);
  const auto& ours = *fm::gdi::bitmap_surface(chart->canvas().trace_bitmap());
  const auto& theirs = *fm::gdi::bitmap_surface(check->canvas().trace_bitmap());
  // One differing pixel is enough to fail: the delivered samples, their order and both ways into
  // the chart must agree exactly.
  EXPECT_EQ(differing(ours, theirs), 0);
  EXPECT_LT(first_inked_column(ours), 4);  // the traces fill the width
  EXPECT_TRUE(fm::gdi::window_surface(chart->GetHwnd())->write_png(picture_path("vxchart-device.png")));
  box.site("VxChart1")->deactivate();
  box.site("VxChart2")->deactivate();
}

}  // namespace
