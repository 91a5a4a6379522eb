// The road one block of samples takes through the monitor, on the simulated measurement unit: the diagram's
// start runs the scan block, each 4 x 217 chunk of the phantom's light channels goes by wire to a User block whose
// handler runs a FIR filter block as a function, and the handler stops the scan after a few chunks. The
// spectrum of what arrived shows the phantom's heart rate. The front end's value (the raw and the filtered
// channel) goes on by wire to a strip chart and to a pulse stage, whose spectrum goes to a scope and whose heart
// rate moves a slider; the slider's value becomes a trend line that a file writer appends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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
#include "platform/ole/OleInterfaces.h"
#include "platform/registry/Registry.h"
#include "platform/services/ErrorService.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "testing/Deliverables.h"
#include "testing/TestContainer.h"

namespace {

using fm::Variant;

class MonitorForm final : public fm::forms::FormClass<MonitorForm> {
 public:
  using FormClass::FormClass;
};

constexpr int kChannels = 4;
constexpr int kPerChannel = 217;
constexpr int kChunks = 8;
constexpr int kSettle = 2;  // chunks in which the drives and the filter settle
constexpr double kRate = 300;
constexpr int kChartWidth = 320, kChartHeight = 160;
const char* const kTrendFile = "C:\\trend\\trend.txt";

std::string wire(const char* name, const char* source, const char* sink, int source_group = 0) {
  std::string text = std::string("  Begin WIRE.WireCtrl.1 ") + name + "\n    Source = \"" + source +
                     "\"\n    Sink = \"" + sink + "\"\n";
  if (source_group != 0) text += "    SourceGroup = " + std::to_string(source_group) + "\n";
  return text + "  End\n";
}

std::string block(const char* kind, const char* name, const std::string& items = {}) {
  return std::string("  Begin ") + kind + " " + name + "\n" + items + "  End\n";
}

// DFT magnitudes of the mean-free samples, bin k at k * rate / n Hz, for k from 0 up to 20 Hz.
std::vector<float> spectrum(const std::vector<float>& x, double rate) {
  double mean = 0;
  for (float v : x) mean += v;
  mean /= static_cast<double>(x.size());
  const std::size_t n = x.size();
  std::vector<float> out;
  for (std::size_t k = 0; k < n / 2 && static_cast<double>(k) * rate / static_cast<double>(n) <= 20; ++k) {
    std::complex<double> sum = 0;
    for (std::size_t i = 0; i < n; ++i)
      sum += (x[i] - mean) * std::polar(1.0, -2 * M_PI * static_cast<double>(k * i) / static_cast<double>(n));
    out.push_back(static_cast<float>(std::abs(sum)));
  }
  return out;
}

// Frequency of the largest bin between 1 and 20 Hz.
double dominant_hz(const std::vector<float>& x, double rate) {
  const std::vector<float> s = spectrum(x, rate);
  const double bin = rate / static_cast<double>(x.size());
  std::size_t best = 0;
  for (std::size_t k = 0; k < s.size(); ++k)
    if (static_cast<double>(k) * bin >= 1 && (best == 0 || s[k] > s[best])) best = k;
  return static_cast<double>(best) * bin;
}

fm::Variant floats(const std::vector<float>& values) {
  fm::SafeArray a = fm::SafeArray::create(VT_R4, {{static_cast<ULONG>(values.size()), 0}});
  std::copy(values.begin(), values.end(), a.elements<float>().begin());
  return fm::Variant(std::move(a));
}

// traces[t] as trace t of one 2-D array (trace, sample).
fm::Variant traces(const std::vector<std::vector<float>>& t) {
  const ULONG n = static_cast<ULONG>(t.at(0).size());
  fm::SafeArray a = fm::SafeArray::create(VT_R4, {{static_cast<ULONG>(t.size()), 0}, {n, 0}});
  for (LONG i = 0; i < static_cast<LONG>(t.size()); ++i)
    for (LONG j = 0; j < static_cast<LONG>(n); ++j) *a.at<float>({i, j}) = t[i][j];
  return fm::Variant(std::move(a));
}

// The control drawn as its container draws it (IViewObject), every pixel in rows.
std::vector<COLORREF> picture(const fm::ComPtr<IDispatch>& extender) {
  const fm::Variant object = fm::forms::get(extender, "Object");
  fm::ComPtr<IUnknown> control(object.pdispVal);
  auto view = control.query<IViewObject>();
  if (!view) return {};
  fm::testing::TestContainer::Picture p(kChartWidth, kChartHeight);
  const RECT bounds{0, 0, kChartWidth, kChartHeight};
  if (FAILED(view->Draw(DVASPECT_CONTENT, p.dc(), &bounds))) return {};
  std::vector<COLORREF> pixels;
  for (int y = 0; y < kChartHeight; ++y)
    for (int x = 0; x < kChartWidth; ++x) pixels.push_back(p.pixel(x, y));
  return pixels;
}

std::size_t differing(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
  return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

struct MainRoad : ::testing::Test {
  MonitorForm* form = nullptr;
  std::vector<float> ir_ac, filtered;
  std::vector<std::string> shapes;
  int chunks = 0;
  std::vector<float> pulse_history;  // the filtered channel after the settling chunks
  std::vector<float> last_spectrum;
  std::vector<float> trend;  // the trend lines' numbers as the trend stage put them
  std::string events;        // the displays' runs, one line per chunk

  void SetUp() override {
    {
      fm::reg::DeferredWrites batch;
      ASSERT_EQ(fm::testing::register_deliverables(
                    {"Nestbay", "FmCore", "Wire", "FmDaq", "FmMathCtrl", "fmVI", "FmSystem"}),
                S_OK);
    }
    fm::register_error_service();
    fm::devlib::use_builtin("default");  // the measurement unit's inputs are the phantom
    std::filesystem::create_directories(fm::map_path("C:\\trend"));
    const std::string path = "C:\\forms\\Monitor.layout";
    const auto host = fm::map_path(path);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary)
        << "Form Monitor\n" + block("FMDAQ.AnalogInScanCtrl.1", "AnalogInScan1") +
               block("FmCore.User.1", "FrontEnd") + block("FMMATHCTRL.FIRFilterCtrl", "Filter1") +
               block("FmCore.User.1", "PulseStage") + block("FmCore.User.1", "Trend") +
               block("fmVI.CStripChart", "CStripChart1") + block("fmVI.CStripChart", "ChartReference") +
               block("fmVI.CScope", "CScope2") + block("fmVI.CScope", "ScopeReference") +
               block("fmVI.CSlider", "HeartRate", "    MinValue = 0!\n    MaxValue = 900!\n") +
               block("FMSYSTEM.FMWriteFileCtrl.1", "FMWriteFile1") +
               block("FMSYSTEM.FMReadFileCtrl.1", "FMReadFile1") +
               wire("WireChunk", "Monitor.AnalogInScan1.DataReady:Value", "Monitor.FrontEnd.InputX") +
               wire("WireChart", "Monitor.FrontEnd.StatusReady:Value", "Monitor.CStripChart1.Data", 1) +
               wire("WirePulse", "Monitor.FrontEnd.StatusReady:Value", "Monitor.PulseStage.InputX", 1) +
               wire("WireSpectrum", "Monitor.PulseStage.StatusReady:Value", "Monitor.CScope2.Data", 1) +
               wire("WireRate", "Monitor.HeartRate.DataReady:ValueOut", "Monitor.Trend.InputX", 3) +
               wire("WireTrend", "Monitor.Trend.StatusReady:Value", "Monitor.FMWriteFile1.Value", 1) + "End\n";
    fm::forms::register_form_class("Monitor", [path] {
      return fm::ComPtr<fm::forms::Form>(fm::make_object<MonitorForm>("Monitor", path));
    });
    form = fm::forms::form_as<MonitorForm>("Monitor");
    form->on("Form_Load", [this](fm::forms::EventArgs&) {
      fm::ComPtr<IDispatch> scan = form->control("AnalogInScan1");
      fm::forms::put(scan, "LowChannel", 0);
      fm::forms::put(scan, "HighChannel", kChannels - 1);
      fm::forms::put(scan, "CountPerChannel", kPerChannel);
      fm::forms::put(scan, "RateIn", static_cast<int>(kRate));
      fm::forms::put(scan, "BackgroundMode", true);
      fm::forms::put(scan, "ContinuousMode", true);
      fm::forms::call(form->control("WireChunk"), "Initialize");
      // After Initialize: a name put marks an input arrived, and the wiring's validity probe would then run
      // the writer with its initial 0.
      fm::forms::put(form->control("FMWriteFile1"), "FileName", kTrendFile);
    });
    form->on("FrontEnd_RunBlock", [this](fm::forms::EventArgs&) { front_end(); });
    form->on("PulseStage_RunBlock", [this](fm::forms::EventArgs&) { pulse_stage(); });
    form->on("Trend_RunBlock", [this](fm::forms::EventArgs&) { trend_stage(); });
    for (const char* e : {"CStripChart1_RunBlock", "CScope2_RunBlock", "HeartRate_DataReady",
                          "FMWriteFile1_StatusReady"})
      form->on(e, [this, e](fm::forms::EventArgs&) { log(std::string(e, std::strchr(e, '_'))); });
  }

  void TearDown() override { fm::forms::reset_forms_for_test(); }

  void log(const std::string& what) { events += (events.empty() || events.back() == '\n' ? "" : " ") + what; }

  // The handler: channel 0 (infrared AC) through the filter block as a function; the scan stops after kChunks.
  // Its value: the raw and the filtered channel as two traces.
  void front_end() {
    ++chunks;
    if (!events.empty()) events += "\n";
    log(std::to_string(chunks) + ": FrontEnd");
    if (chunks >= kChunks) fm::forms::put(form->control("AnalogInScan1"), "Break", true);
    if (chunks > kChunks) return;  // a scan that does not stop shows in the count
    const Variant block = fm::forms::get(form->control("FrontEnd"), "InputX");
    ASSERT_TRUE(block.vt == (VT_ARRAY | VT_R4)) << fm::describe(block);
    fm::SafeArray a = fm::SafeArray::copy_of(block.parray);
    shapes.push_back(std::to_string(a.count(1)) + "x" + std::to_string(a.count(2)));
    std::vector<float> raw(kPerChannel);
    for (int i = 0; i < kPerChannel; ++i) raw[i] = *a.at<float>({0, i});
    ir_ac.insert(ir_ac.end(), raw.begin(), raw.end());
    fm::ComPtr<IDispatch> filter = form->control("Filter1");
    fm::forms::put(filter, "ValueIn", floats(raw));
    const Variant out = fm::forms::get(filter, "ValueOut");
    if (!(out.vt & VT_ARRAY)) return;
    fm::SafeArray o = fm::SafeArray::copy_of(out.parray);
    const std::vector<float> low(o.elements<float>().begin(), o.elements<float>().end());
    filtered.insert(filtered.end(), low.begin(), low.end());
    if (low.size() == raw.size()) fm::forms::put(form->control("FrontEnd"), "Value", traces({raw, low}));
  }

  // The pulse stage: the spectrum of the filtered channel so far, and the heart rate it shows.
  void pulse_stage() {
    log("PulseStage");
    const Variant in = fm::forms::get(form->control("PulseStage"), "InputX");
    ASSERT_TRUE(in.vt == (VT_ARRAY | VT_R4)) << fm::describe(in);
    if (chunks <= kSettle) return;
    fm::SafeArray a = fm::SafeArray::copy_of(in.parray);
    for (LONG i = 0; i < static_cast<LONG>(a.count(2)); ++i) pulse_history.push_back(*a.at<float>({1, i}));
    last_spectrum = spectrum(pulse_history, kRate);
    fm::forms::put(form->control("PulseStage"), "Value", floats(last_spectrum));
    fm::forms::put(form->control("HeartRate"), "ValueIn", static_cast<float>(dominant_hz(pulse_history, kRate) * 60));
  }

  // One trend line per heart rate: the chunk and the rate.
  void trend_stage() {
    log("Trend");
    const Variant rate = fm::forms::get(form->control("Trend"), "InputX");
    const std::vector<float> line{static_cast<float>(chunks), static_cast<float>(rate.to_r8().value_or(-1))};
    trend.insert(trend.end(), line.begin(), line.end());
    fm::forms::put(form->control("Trend"), "Value", traces({{line[0]}, {line[1]}}));  // one line, two fields
  }

  // Gains and LED drives, as the engine sets them before it scans: red gain entry 0, infrared entry 5,
  // amplifier step 1 on port A; both drives 0.3 V.
  static void drive_the_unit() {
    using namespace fm::devlib;
    ASSERT_EQ(fmDConfigPort(0, kFirstPortA, kDigitalOutput), 0);
    ASSERT_EQ(fmDOut(0, kFirstPortA, 0x1B), 0);
    WORD drive = 0;
    ASSERT_EQ(fmFromEngUnits(0, 114, 0.3f, &drive), 0);
    ASSERT_EQ(fmAOut(0, 0, 114, drive), 0);
    ASSERT_EQ(fmAOut(0, 1, 114, drive), 0);
  }
};

TEST_F(MainRoad, ChunksOfThePhantomReachTheFrontEndAndShowItsHeartRate) {
  drive_the_unit();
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
  EXPECT_NEAR(seconds, kChunks * kPerChannel / kRate, 0.05);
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

TEST_F(MainRoad, TheChunksReachTheDisplaysAndTheTrendFileThroughTheirWires) {
  drive_the_unit();
  ASSERT_EQ(form->Load(), S_OK) << form->load_error();
  const fm::ComPtr<IDispatch> chart = form->control("CStripChart1");
  const std::vector<COLORREF> empty_chart = picture(chart);
  ASSERT_FALSE(empty_chart.empty());
  fm::pump_pending();
  ASSERT_EQ(chunks, kChunks);
  ASSERT_EQ(filtered.size(), ir_ac.size());

  // Each chunk runs the chart and the pulse stage in the wires' order; from the first chunk after the settling
  // on, the heart rate reaches the slider, whose value becomes a line of the file, inside the pulse stage's
  // run; its spectrum reaches the scope when that run ends.
  // The deferred start sends the slider's first value (0) down its wires: the trend's line for chunk 0.
  std::string expected = "HeartRate Trend FMWriteFile1\n";
  for (int c = 1; c <= kChunks; ++c)
    expected += std::to_string(c) + ": FrontEnd CStripChart1 PulseStage" +
                (c > kSettle ? " HeartRate Trend FMWriteFile1 CScope2" : "") + (c < kChunks ? "\n" : "");
  EXPECT_EQ(events, expected);

  // The chart holds the newest samples of both traces in order: it draws what a chart given just those draws,
  // and not what one given them a sample earlier draws; and it shows a trace.
  const std::size_t keep = 501;  // floor(XAxisWidth / XSpacing) + 1 of the stored settings
  auto newest = [&](std::size_t shift) {
    const auto tail = [&](const std::vector<float>& v) {
      return std::vector<float>(v.end() - static_cast<long>(keep + shift), v.end() - static_cast<long>(shift));
    };
    return traces({tail(ir_ac), tail(filtered)});
  };
  const fm::ComPtr<IDispatch> reference = form->control("ChartReference");
  fm::forms::put(reference, "Data", newest(1));
  const std::size_t one_sample_late = differing(picture(chart), picture(reference));
  fm::forms::put(reference, "Data", newest(0));
  EXPECT_EQ(differing(picture(chart), picture(reference)), 0u);
  EXPECT_GT(one_sample_late, 0u);
  EXPECT_GT(differing(picture(chart), empty_chart), 100u);

  // The scope shows the last spectrum.
  const fm::ComPtr<IDispatch> scope = form->control("CScope2");
  const fm::ComPtr<IDispatch> scope_reference = form->control("ScopeReference");
  const std::vector<COLORREF> empty_scope = picture(scope_reference);
  fm::forms::put(scope_reference, "Data", floats(last_spectrum));
  EXPECT_EQ(differing(picture(scope), picture(scope_reference)), 0u);
  EXPECT_GT(differing(picture(scope), empty_scope), 50u);

  // The heart rate: 450 per minute within one bin of the spectrum.
  const double bin_per_minute = kRate * 60 / static_cast<double>(pulse_history.size());
  const double rate = fm::forms::get(form->control("HeartRate"), "ValueOut").to_r8().value_or(0);
  EXPECT_NEAR(rate, 450, bin_per_minute);

  // The trend file read back: the start's line, then one per chunk after the settling: chunk and rate.
  ASSERT_EQ(trend.size(), static_cast<std::size_t>(2 * (1 + kChunks - kSettle)));
  EXPECT_EQ(trend[0], 0);
  EXPECT_EQ(trend[1], 0);
  // The reader is one of the diagram's heads, so it counts as wired: the name's arrival runs it.
  const fm::ComPtr<IDispatch> reader = form->control("FMReadFile1");
  fm::forms::put(reader, "LinesToRead", 0);  // to the end
  fm::forms::put(reader, "FileName", kTrendFile);
  const Variant lines = fm::forms::get(reader, "Value");
  ASSERT_TRUE(lines.vt & VT_ARRAY) << fm::describe(lines);
  ASSERT_EQ(lines.vt, VT_ARRAY | VT_R8);
  fm::SafeArray read = fm::SafeArray::copy_of(lines.parray);
  ASSERT_EQ(read.count(1), 2u);  // (field, line)
  ASSERT_EQ(read.count(2), trend.size() / 2);
  for (LONG line = 0; line < static_cast<LONG>(trend.size() / 2); ++line)
    for (LONG field = 0; field < 2; ++field)
      EXPECT_NEAR(*read.at<double>({field, line}), trend[2 * line + field], 1e-3) << line << "," << field;
}
