// One Chart call of 16 channels x 1000 scans (Step 1, every channel drawn) into a 2999 x 400 chart and into a
// 640 x 200 one, against one copy of the same chart area between two bitmaps (what the call does three times
// besides drawing the lines). The device control polls every 10 ms: the call should stay well inside that.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "bench/RatioReporter.h"
#include "platform/com/SafeArray.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Window.h"
#include "recorder/vxchart/VxChartCtrl.h"

namespace {

using vxchart::CVxChartCtrl;

constexpr int kChannels = 16, kScans = 1000;

// Sixteen triangles of different periods, [channel, scan].
fm::Variant block() {
  fm::SafeArray a = fm::SafeArray::create(VT_I2, {{kChannels, 0}, {kScans, 0}});
  auto e = a.elements<SHORT>();
  for (int s = 0; s < kScans; ++s)
    for (int c = 0; c < kChannels; ++c) {
      const int period = 100 * (c + 1), m = s % period, h = period / 2;
      e[static_cast<std::size_t>(s * kChannels + c)] =
          static_cast<SHORT>(m < h ? -16000 + 32000 * m / h : 16000 - 32000 * (m - h) / h);
    }
  return fm::Variant(std::move(a));
}

// A chart in a window of its own at the size given.
struct PlacedChart {
  HWND parent = nullptr;
  fm::ComPtr<CVxChartCtrl> chart = fm::make_object<CVxChartCtrl>();
  PlacedChart(int width, int height) {
    parent = CreateWindowEx(0, WC_STATIC, "bench", WS_OVERLAPPED, 0, 0, width + 20, height + 20, nullptr, nullptr,
                            nullptr, nullptr);
    const RECT r{0, 0, width, height};
    chart->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, parent, &r);
  }
  ~PlacedChart() {
    chart->InPlaceDeactivate();
    DestroyWindow(parent);
  }
};

HRESULT chart_call(IDispatch* chart, const VARIANT& data) {
  VARIANT arg = data;  // borrowed: Invoke does not own its arguments
  DISPPARAMS dp{&arg, nullptr, 1, 0};
  return chart->Invoke(CVxChartCtrl::DISPID_Chart, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, nullptr,
                       nullptr, nullptr);
}

void BM_ChartCall(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  PlacedChart placed(width, height);
  if (!placed.chart->canvas().ready()) {
    state.SkipWithError("the chart has no bitmaps");
    return;
  }
  const fm::Variant data = block();
  IDispatch* disp = placed.chart->self_dispatch();
  for (auto _ : state) {
    if (chart_call(disp, data) != S_OK) {
      state.SkipWithError("Chart failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kChannels * kScans);
}
BENCHMARK(BM_ChartCall)->Args({2999, 400})->Args({640, 200})->Unit(benchmark::kMicrosecond);

void BM_AreaCopy(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  HDC screen = GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
  HBITMAP a = CreateCompatibleBitmap(screen, width, height), b = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old_a = SelectObject(from, a), old_b = SelectObject(to, b);
  for (auto _ : state) BitBlt(to, 0, 0, width, height, from, 0, 0, SRCCOPY);
  SelectObject(from, old_a);
  SelectObject(to, old_b);
  DeleteObject(a);
  DeleteObject(b);
  DeleteDC(from);
  DeleteDC(to);
  ReleaseDC(nullptr, screen);
}
BENCHMARK(BM_AreaCopy)->Args({2999, 400})->Args({640, 200})->Unit(benchmark::kMicrosecond);

// Time per iteration in microseconds, kept beside the ratios.
class TimesReporter : public fm::bench::RatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) m_us[r.benchmark_name()] = r.GetAdjustedRealTime();
    RatioReporter::ReportRuns(runs);
  }
  double us(const std::string& name) const {
    const auto it = m_us.find(name);
    return it == m_us.end() ? -1 : it->second;
  }

 private:
  std::map<std::string, double> m_us;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_ChartCall/2999/400", "BM_AreaCopy/2999/400", "(three copies and the lines)");
  reporter.printRatio("BM_ChartCall/640/200", "BM_AreaCopy/640/200", "(three copies and the lines)");
  std::printf("Chart at 2999 x 400: %.3f ms (goal: under 10, the device control's poll period)\n",
              reporter.us("BM_ChartCall/2999/400") / 1000);
  std::printf("Chart at 640 x 200:  %.3f ms (goal: under 1)\n", reporter.us("BM_ChartCall/640/200") / 1000);
  benchmark::Shutdown();
  return 0;
}
