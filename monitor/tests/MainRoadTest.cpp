// The road one block of samples takes through the monitor, on the simulated measurement unit: the diagram's
// start runs the scan block, each 4 x 217 chunk of the phantom's light channels goes by wire to a User block whose
// handler runs a FIR filter block as a function, and the handler stops the scan after a few chunks. The
// spectrum of what arrived shows the phantom's heart rate.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "platform/devlib/Devlib.h"
#include "platform/devlib/Simulator.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "testing/Deliverables.h"

namespace {

using fm::Variant;

class MonitorForm final : public fm::forms::FormClass<MonitorForm> {
 public:
  using FormClass::FormClass;
};

constexpr int kChannels = 4;
constexpr int kPerChannel = 217;
constexpr int kChunks = 8;

std::string wire(const char* name, const char* source, const char* sink) {
  return std::string("  Begin WIRE.WireCtrl.1 ") + name + "\n    Source = \"" + source + "\"\n    Sink = \"" + sink +
         "\"\n  End\n";
}

// Frequency of the largest DFT bin between 1 and 20 Hz.
double dominant_hz(const std::vector<float>& x, double rate) {
  double mean = 0;
  for (float v : x) mean += v;
  mean /= static_cast<double>(x.size());
  const std::size_t n = x.size();
  double best = 0, best_hz = 0;
  for (std::size_t k = 1; k < n / 2; ++k) {
    const double hz = static_cast<double>(k) * rate / static_cast<double>(n);
    if (hz < 1 || hz > 20) continue;
    std::complex<double> sum = 0;
    for (std::size_t i = 0; i < n; ++i)
      sum += (x[i] - mean) * std::polar(1.0, -2 * M_PI * static_cast<double>(k * i) / static_cast<double>(n));
    if (std::abs(sum) > best) best = std::abs(sum), best_hz = hz;
  }
  return best_hz;
}

struct MainRoad : ::testing::Test {
  MonitorForm* form = nullptr;
  std::vector<float> ir_ac, filtered;
  std::vector<std::string> shapes;
  int chunks = 0;

  void SetUp() override {
    {
      fm::reg::DeferredWrites batch;
      ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "FmCore", "Wire", "FmDaq", "FmMathCtrl"}), S_OK);
    }
    fm::devlib::use_builtin("default");  // the measurement unit's inputs are the phantom
    const std::string path = "C:\\forms\\Monitor.layout";
    const auto host = fm::map_path(path);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary)
        << "Form Monitor\n"
           "  Begin FMDAQ.AnalogInScanCtrl.1 AnalogInScan1\n  End\n"
           "  Begin FmCore.User.1 FrontEnd\n  End\n"
           "  Begin FMMATHCTRL.FIRFilterCtrl Filter1\n  End\n" +
               wire("WireChunk", "Monitor.AnalogInScan1.DataReady:Value", "Monitor.FrontEnd.InputX") + "End\n";
    fm::forms::register_form_class("Monitor", [path] {
      return fm::ComPtr<fm::forms::Form>(fm::make_object<MonitorForm>("Monitor", path));
    });
    form = fm::forms::form_as<MonitorForm>("Monitor");
    form->on("Form_Load", [this](fm::forms::EventArgs&) {
      fm::ComPtr<IDispatch> scan = form->control("AnalogInScan1");
      fm::forms::put(scan, "LowChannel", 0);
      fm::forms::put(scan, "HighChannel", kChannels - 1);
      fm::forms::put(scan, "CountPerChannel", kPerChannel);
      fm::forms::put(scan, "RateIn", 300);
      fm::forms::put(scan, "BackgroundMode", true);
      fm::forms::put(scan, "ContinuousMode", true);
      fm::forms::call(form->control("WireChunk"), "Initialize");
    });
    form->on("FrontEnd_RunBlock", [this](fm::forms::EventArgs&) { front_end(); });
  }

  void TearDown() override { fm::forms::reset_forms_for_test(); }

  // The handler: channel 0 (infrared AC) through the filter block as a function; the scan stops after kChunks.
  void front_end() {
    ++chunks;
    if (chunks >= kChunks) fm::forms::put(form->control("AnalogInScan1"), "Break", true);
    if (chunks > kChunks) return;  // a scan that does not stop shows in the count
    const Variant block = fm::forms::get(form->control("FrontEnd"), "InputX");
    ASSERT_TRUE(block.vt == (VT_ARRAY | VT_R4)) << fm::describe(block);
    fm::SafeArray a = fm::SafeArray::copy_of(block.parray);
    shapes.push_back(std::to_string(a.count(1)) + "x" + std::to_string(a.count(2)));
    fm::SafeArray channel = fm::SafeArray::create(VT_R4, {{kPerChannel, 0}});
    auto samples = channel.elements<float>();
    for (int i = 0; i < kPerChannel; ++i) {
      samples[i] = *a.at<float>({0, i});
      ir_ac.push_back(samples[i]);
    }
    fm::ComPtr<IDispatch> filter = form->control("Filter1");
    fm::forms::put(filter, "ValueIn", Variant(std::move(channel)));
    const Variant out = fm::forms::get(filter, "ValueOut");
    if (out.vt & VT_ARRAY) {
      fm::SafeArray o = fm::SafeArray::copy_of(out.parray);
      for (float v : o.elements<float>()) filtered.push_back(v);
    }
  }
};

TEST_F(MainRoad, ChunksOfThePhantomReachTheFrontEndAndShowItsHeartRate) {
  // Gains and LED drives, as the engine sets them before it scans: red gain entry 0, infrared entry 5,
  // amplifier step 1 on port A; both drives 0.3 V.
  using namespace fm::devlib;
  ASSERT_EQ(fmDConfigPort(0, kFirstPortA, kDigitalOutput), 0);
  ASSERT_EQ(fmDOut(0, kFirstPortA, 0x1B), 0);
  WORD drive = 0;
  ASSERT_EQ(fmFromEngUnits(0, 114, 0.3f, &drive), 0);
  ASSERT_EQ(fmAOut(0, 0, 114, drive), 0);
  ASSERT_EQ(fmAOut(0, 1, 114, drive), 0);
  ASSERT_EQ(form->Load(), S_OK) << form->load_error();
  EXPECT_EQ(chunks, 0);

  // The scan block heads the diagram: the deferred start runs it, and it stays in its poll loop until the
  // front end's Break.
  const std::int64_t start = fm::clock_now_us();
  fm::pump_pending();
  const double seconds = static_cast<double>(fm::clock_now_us() - start) / 1e6;

  EXPECT_EQ(chunks, kChunks);
  EXPECT_EQ(shapes, std::vector<std::string>(kChunks, "4x217"));
  // One chunk is 217 samples at 300 per second.
  EXPECT_NEAR(seconds, kChunks * kPerChannel / 300.0, 0.05);
  ASSERT_EQ(ir_ac.size(), static_cast<std::size_t>(kChunks * kPerChannel));
  ASSERT_EQ(filtered.size(), ir_ac.size());

  // The phantom's heart rate is 450 per minute: 7.5 Hz, in the raw and in the filtered channel (the first two
  // chunks are left out: the drives and the filter settle there).
  const std::vector<float> raw(ir_ac.begin() + 2 * kPerChannel, ir_ac.end());
  const std::vector<float> low(filtered.begin() + 2 * kPerChannel, filtered.end());
  const double bin = 300.0 / static_cast<double>(raw.size());
  EXPECT_NEAR(dominant_hz(raw, 300), 7.5, bin);
  EXPECT_NEAR(dominant_hz(low, 300), 7.5, bin);
}

}  // namespace
