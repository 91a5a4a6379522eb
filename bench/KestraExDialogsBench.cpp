// Three long passes of the browser's dialogs and printing, each against a plain pass over the same data in
// memory measured in the same run:
// - Go to Range over 16 M samples read in order through the block reader (goal: 50 M samples/s);
// - the event-mark list of a trailer of 100,000 marks (goal: open under 0.5 s);
// - a continuous printout of 16 lanes (goal: 5 pages/s).
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include "browser/dialogs/EventListDialog.h"
#include "browser/dialogs/SearchDialogs.h"
#include "browser/printing/ContinuousPrint.h"
#include "browser/testing/ShownFile.h"
#include "platform/gdi/Printer.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <numeric>

namespace {

using kestra::testing::KestraFixture;
using kestraex::testing::ShownFile;

// 2^24 is 16,777,216 samples. The in-memory pass and the search both use this count, so their
// times compare directly.
constexpr std::uint64_t kSamples = std::uint64_t{1} << 24;

// Builds a file from a header and a size alone, with no sample written here; kSamples * 2 allows
// two bytes for each 16-bit sample.
std::unique_ptr<ShownFile> Sparse(int channels) {
  kestra::TavisHeader h = kestra::TavisHeader::Current(254, static_cast<std::uint16_t>(channels));
  // The strip count stops at 16, while the channel list is filled for up to 32. Sparse(16) gives
  // 16 strips showing channels 0 to 15.
  h.StripCount = static_cast<std::uint8_t>(std::min(channels, 16));
  for (int i = 0; i < channels && i < 32; ++i) h.StripChannels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  return std::make_unique<ShownFile>(h, kSamples * 2, 1000, 480);
}

void BM_SumSamplesInMemory(benchmark::State& state) {
  std::vector<std::int16_t> samples(kSamples, 0);
  for (auto _ : state) {
    std::int64_t inside = 0;
    // The shift drops the two low bits before the comparison: 400 >> 2 is 100 and counts, 399 >> 2
    // is 99 and does not.
    for (const std::int16_t s : samples) inside += (s >> 2) >= 100;
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
}

void BM_GoToRangeSearch(benchmark::State& state) {
  auto shown = Sparse(1);
  // The lower limit of 100 matches the baseline. 8191 is 32767 >> 2, the most a shifted 16-bit
  // sample can reach, so the baseline needs no upper test.
  for (auto _ : state) benchmark::DoNotOptimize(kestraex::SearchScans(shown->b, 0, -1, false, false, 100, 8191));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
}

KestraFixture MarkedFile(int marks) {
  KestraFixture f(254, 1);
  f.withScans(static_cast<std::uint64_t>(marks) * 4);
  // Marks sit at 1, 5, 9 and so on, four apart; the last of 100,000 is at 399,997, inside the
  // 400,000 scans. Every third mark, from the first, carries its index as a value and the others
  // carry none.
  for (int i = 0; i < marks; ++i) f.withMark(static_cast<std::uint32_t>(4 * i + 1), i % 3 ? std::optional<std::uint32_t>{} : std::optional<std::uint32_t>(i));
  return f;
}

void BM_ReadTrailerInMemory(benchmark::State& state) {
  const std::vector<std::uint8_t> image = MarkedFile(100000).build();
  for (auto _ : state) {
    // The 64-bit start value sets the type of the running sum, so adding up the whole image can't
    // overflow.
    std::uint64_t sum = std::accumulate(image.begin(), image.end(), std::uint64_t{0});
    benchmark::DoNotOptimize(sum);
  }
}

void BM_EventList100k(benchmark::State& state) {
  // The file is built and opened once, outside the timing; only the building of the list is
  // measured.
  ShownFile shown(MarkedFile(100000), 1000, 480);
  for (auto _ : state) {
    // A new list for each pass, so no entries carry over from the one before.
    kestraex::EventList list;
    benchmark::DoNotOptimize(kestraex::BuildEventList(shown.b, list));
  }
}

void BM_ContinuousPrint16Lanes(benchmark::State& state) {
  auto shown = Sparse(16);
  kestraex::Browser& b = shown->b;
  b.View.CursorWord = 0;
  b.View.TimeMarkerOn = true;
  // With 16 channels to a scan, word 320,000 is where scan 20,000 starts; the cursor stays at word
  // 0.
  b.View.TimeMarkerWord = 20000 * 16;
  b.Results.Print.TimeZoom = 1;
  fm::gdi::PrinterSettings p;
  p.device_fonts = {{"Printer", 25, 50}};
  fm::gdi::set_printer(p);
  std::size_t pages = 0;
  for (auto _ : state) {
    DWORD code = 0;
    benchmark::DoNotOptimize(kestraex::PrintContinuous(b, "bench.ktq", code));
    pages += fm::gdi::printed_pages().size();
  }
  // Pages are added up over the passes and divided by their number, so the counter shows an
  // average and not a total.
  state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_SumSamplesInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GoToRangeSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTrailerInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventList100k)->Unit(benchmark::kMillisecond);
// The count is fixed at two printouts; otherwise the library would choose how many to run.
BENCHMARK(BM_ContinuousPrint16Lanes)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The process id in the name keeps two runs at the same time from sharing a scratch root, which
  // is deleted at the end.
  const auto root = std::filesystem::temp_directory_path() / ("kestraex_dialogs_bench_" + std::to_string(getpid()));
  fm::set_machine_root(root);
  fm::clock_set_virtual();
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_GoToRangeSearch", "BM_SumSamplesInMemory", "(goal: 16 M samples in under 0.32 s)");
  reporter.printRatio("BM_EventList100k", "BM_ReadTrailerInMemory", "(goal: 100,000 marks listed under 0.5 s)");
  reporter.printRatio("BM_ContinuousPrint16Lanes", "BM_SumSamplesInMemory",
                      "(goal: 5 pages/s; pages per printout in the counter)");
  std::error_code ec;
  // With an error_code, a failed removal doesn't throw and the program still exits with 0.
  std::filesystem::remove_all(root, ec);
  benchmark::Shutdown();
  return 0;
}
