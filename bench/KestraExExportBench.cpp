// Save As text of 16 channels x 10^6 scans: kinds '1' (ASCII) and '5' (spreadsheet with the time column), goal
// above 20 MB/s of text (see bytes_per_second). The baseline writes the same number of bytes, already formatted,
// through the same output file, measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include "browser/export/SaveAsWriters.h"
#include "browser/testing/ShownFile.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"
#include "recorder/kestra/testing/KestraFixture.h"

#include <unistd.h>

#include <filesystem>
#include <memory>

namespace {

using kestraex::testing::ShownFile;

constexpr std::uint64_t kScans = 1000000;
constexpr std::uint16_t kChannels = 16;

ShownFile& Shown() {
  static std::unique_ptr<ShownFile> shown = [] {
    kestra::testing::KestraFixture f(29, kChannels);
    f.header().SampleInterval = 0.001;
    f.withScans(kScans);
    auto s = std::make_unique<ShownFile>(f, 640, 480);
    s->b.View.CursorWord = 0;
    // First word of the last scan: (1000000 - 1) * 16 = 15999984. With the cursor on word 0, the
    // two enclose the whole recording.
    s->b.View.TimeMarkerWord = static_cast<std::int64_t>(kScans - 1) * kChannels;
    s->b.View.TimeMarkerOn = true;
    s->b.Params.SpreadsheetOptions = 0x18;  // units row and the time column
    return s;
  }();
  return *shown;
}

// Returns the size of the text in bytes, or 0 if the output can't be opened or the export returns
// an error; the callers then report a throughput of 0.
std::int64_t Save(int kind) {
  kestraex::Browser& b = Shown().b;  // the data file and its folder first
  kestraex::SaveAsJob job;
  job.Kind = kind;
  job.Name = "C:\\data\\out.txt";
  job.Output = std::make_unique<kestraex::OutputFile>(job.Name);
  if (!job.Output->Open() || kestraex::SaveAsFile(b, job) != 0) return 0;
  return static_cast<std::int64_t>(std::filesystem::file_size(fm::map_path(job.Name)));
}

void BM_WriteFormattedText(benchmark::State& state) {
  const std::int64_t bytes = Save('1');
  const std::string line(12 * kChannels, 'x');
  for (auto _ : state) {
    kestraex::OutputFile out("C:\\data\\raw.txt");
    out.Open();
    // Writes whole lines of 12 * 16 = 192 bytes until the total reaches bytes, so the last line
    // may overshoot by up to 191.
    for (std::int64_t at = 0; at < bytes; at += static_cast<std::int64_t>(line.size())) out.Write(line);
    out.Commit();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_SaveAsAscii(benchmark::State& state) {
  std::int64_t bytes = 0;
  for (auto _ : state) bytes = Save('1');
  // Each pass exports the same span, so the last size stands for them all.
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_SaveAsSpreadsheet(benchmark::State& state) {
  std::int64_t bytes = 0;
  for (auto _ : state) bytes = Save('5');
  state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK(BM_WriteFormattedText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAsAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAsSpreadsheet)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The process id keeps two simultaneous runs from sharing a folder, which the cleanup below
  // deletes.
  const auto root = std::filesystem::temp_directory_path() / ("kestraex_export_bench_" + std::to_string(getpid()));
  fm::set_machine_root(root);
  fm::clock_set_virtual();
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_SaveAsAscii", "BM_WriteFormattedText", "(goal: above 20 MB/s of text, bytes_per_second)");
  reporter.printRatio("BM_SaveAsSpreadsheet", "BM_WriteFormattedText", "(goal: above 20 MB/s of text, bytes_per_second)");
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  benchmark::Shutdown();
  return 0;
}
