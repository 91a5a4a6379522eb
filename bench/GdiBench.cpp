// Drawing speed on a 1024 x 768 palette surface, in frames per second and as a ratio against a plain memset or
// memcpy of the same buffer measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/gdi/Display.h"
#include "platform/gdi/Gdi.h"

namespace {

constexpr int kW = 1024, kH = 768;

// Seconds per frame of a plain buffer operation, the baseline the ratios use.
double baseline_seconds(bool copy) {
  std::vector<unsigned char> a(std::size_t(kW) * kH), b(std::size_t(kW) * kH, 1);
  const int n = 200;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    if (copy) std::memcpy(a.data(), b.data(), a.size());
    else std::memset(a.data(), i & 15, a.size());
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
}

struct Surfaces {
  HDC screen, a, b;
  HBITMAP ba, bb;
  Surfaces() {
    fm::gdi::reset_display();
    screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    a = CreateCompatibleDC(screen);
    b = CreateCompatibleDC(screen);
    ba = CreateCompatibleBitmap(screen, kW, kH);
    bb = CreateCompatibleBitmap(screen, kW, kH);
    SelectObject(a, ba);
    SelectObject(b, bb);
  }
  ~Surfaces() {
    DeleteDC(a);
    DeleteDC(b);
    DeleteDC(screen);
    DeleteObject(ba);
    DeleteObject(bb);
  }
};

void report(benchmark::State& state, double baseline) {
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["baseline_fps"] = 1.0 / baseline;
  // Frames per second over the baseline's: 1 would be as fast as the plain buffer operation.
  state.counters["ratio"] = benchmark::Counter(double(state.iterations()) * baseline, benchmark::Counter::kIsRate);
}

void BM_FillRect(benchmark::State& state) {
  Surfaces s;
  double base = baseline_seconds(false);
  HBRUSH br = CreateSolidBrush(PALETTEINDEX(9));
  RECT r{0, 0, kW, kH};
  for (auto _ : state) FillRect(s.a, &r, br);
  DeleteObject(br);
  report(state, base);
}

void BM_BitBltCopy(benchmark::State& state) {
  Surfaces s;
  double base = baseline_seconds(true);
  for (auto _ : state) BitBlt(s.a, 0, 0, kW, kH, s.b, 0, 0, SRCCOPY);
  report(state, base);
}

void BM_BitBltInvert(benchmark::State& state) {
  Surfaces s;
  double base = baseline_seconds(true);
  for (auto _ : state) BitBlt(s.a, 0, 0, kW, kH, s.b, 0, 0, SRCINVERT);
  report(state, base);
}

void BM_Polylines(benchmark::State& state) {
  Surfaces s;
  double base = baseline_seconds(false);
  std::vector<POINT> pts(1600);
  HPEN pen = CreatePen(PS_SOLID, 1, PALETTEINDEX(12));
  SelectObject(s.a, pen);
  for (auto _ : state) {
    for (int line = 0; line < 32; ++line) {
      for (int i = 0; i < 1600; ++i) pts[std::size_t(i)] = POINT{i * kW / 1600, (line * 24 + (i * 7 + line) % 23) % kH};
      Polyline(s.a, pts.data(), 1600);
    }
  }
  SelectObject(s.a, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  report(state, base);
}

}  // namespace

BENCHMARK(BM_FillRect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitBltCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitBltInvert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polylines)->Unit(benchmark::kMillisecond);
