// fmVI's exported fmRealFFT, called as an outside caller calls it (dlsym of the built library), against the
// same routine linked into this program: the export must cost nothing over a direct call.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "math/analysis/Analysis.h"

namespace {

using FftFn = void (*)(LONG, BOOL, float*);

// <build>/bin/<this program> -> <build>/lib/fmVI.so
FftFn exported_real_fft() {
  // The static initialiser loads the library once, however often the benchmark function is
  // entered. The handle is never closed, which keeps the returned pointer valid until the program
  // ends.
  static FftFn fn = [] {
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    const std::string lib = (exe.parent_path().parent_path() / "lib" / "fmVI.so").string();
    // RTLD_NOW resolves the library's symbols during the load, so no lazy binding falls into the
    // timed loop.
    void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle ? reinterpret_cast<FftFn>(dlsym(handle, "fmRealFFT")) : nullptr;
  }();
  return fn;
}

// The samples depend on the index alone, so both benchmarks transform identical data.
std::vector<float> signal(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(std::sin(0.01 * i) + 0.1 * std::cos(0.7 * i));
  return v;
}

void run(benchmark::State& state, FftFn fft) {
  // A null pointer means the library or the symbol was not found. The benchmark then reports an
  // error and makes no call.
  if (!fft) {
    state.SkipWithError("fmVI.so or its fmRealFFT not found");
    return;
  }
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<float> input = signal(n);
  std::vector<float> data(n);
  for (auto _ : state) {
    // The transform overwrites its buffer, so the input is restored before each call; otherwise an
    // iteration would transform the previous result. Both benchmarks pay for this copy.
    std::memcpy(data.data(), input.data(), n * sizeof(float));
    fft(static_cast<LONG>(n), FALSE, data.data());
    benchmark::DoNotOptimize(data.data());
    // This makes the compiler treat the buffer as read, so the writes of the transform cannot be
    // dropped.
    benchmark::ClobberMemory();
  }
}

void ExportedRealFFT(benchmark::State& state) { run(state, exported_real_fft()); }
void LinkedRealFFT(benchmark::State& state) { run(state, &fmRealFFT); }

BENCHMARK(ExportedRealFFT)->Arg(1024)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(LinkedRealFFT)->Arg(1024)->Arg(65536)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (time per iteration, smaller is faster):\n");
  reporter.printRatio("ExportedRealFFT/1024", "LinkedRealFFT/1024", "(goal: at most 1.1)");
  reporter.printRatio("ExportedRealFFT/65536", "LinkedRealFFT/65536", "(goal: at most 1.1)");
  benchmark::Shutdown();
  return 0;
}
