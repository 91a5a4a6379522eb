// The cost of handing on a block value: a VARIANT deep copy of a [channel, sample] = 4 x 217 R4 array (what every
// property get and put of the main road does), against copying the same samples with memcpy; and the cost of
// coercing one argument.
#include "bench/RatioReporter.h"
#include "platform/com/Convert.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr ULONG kChannels = 4;
constexpr ULONG kSamples = 217;
constexpr std::size_t kBytes = kChannels * kSamples * sizeof(float);

fm::Variant block_value() {
  auto a = fm::SafeArray::create(VT_R4, {{kChannels}, {kSamples}});
  auto data = a.elements<float>();
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i) * 0.25f;
  return fm::Variant(std::move(a));
}

void VariantDeepCopy(benchmark::State& state) {
  const fm::Variant source = block_value();
  fm::Variant dest;
  for (auto _ : state) {
    VariantCopy(&dest, &source);  // frees the previous copy, as a repeated put does
    benchmark::DoNotOptimize(dest.parray);
  }
}
BENCHMARK(VariantDeepCopy);

void MemcpySamples(benchmark::State& state) {
  const fm::Variant source = block_value();
  void* dest = std::malloc(kBytes);
  for (auto _ : state) {
    std::memcpy(dest, source.parray->pvData, kBytes);
    benchmark::DoNotOptimize(dest);
    benchmark::ClobberMemory();
  }
  std::free(dest);
}
BENCHMARK(MemcpySamples);

void MallocMemcpyFree(benchmark::State& state) {
  const fm::Variant source = block_value();
  for (auto _ : state) {
    void* dest = std::malloc(kBytes);
    std::memcpy(dest, source.parray->pvData, kBytes);
    benchmark::DoNotOptimize(dest);
    std::free(dest);
  }
}
BENCHMARK(MallocMemcpyFree);

// Argument coercion as Invoke does it for every put (I2 given, I4 declared), against a plain widening.
void CoerceI2ToI4(benchmark::State& state) {
  fm::Variant given(std::int16_t(1234));
  fm::Variant slot;
  for (auto _ : state) {
    VariantChangeType(&slot, &given, 0, VT_I4);
    benchmark::DoNotOptimize(slot.lVal);
  }
}
BENCHMARK(CoerceI2ToI4);

void WidenI2ToI4(benchmark::State& state) {
  volatile SHORT given = 1234;
  for (auto _ : state) {
    LONG v = given;
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(WidenI2ToI4);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("VariantDeepCopy", "MemcpySamples", "(4 x 217 R4 deep copy vs memcpy of the samples)");
  reporter.printRatio("VariantDeepCopy", "MallocMemcpyFree", "(vs a fresh buffer per copy)");
  reporter.printRatio("CoerceI2ToI4", "WidenI2ToI4", "(VariantChangeType vs a plain widening)");
  benchmark::Shutdown();
  return 0;
}
