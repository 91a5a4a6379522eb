// FMReadFile stepping through trend files: 10 lines a run through Operate over 10 000 and over 100 000 lines
// (the reader keeps its place, so the larger file must take about ten times as long, not a hundred), and one
// read of a whole 100 000-line file into an 8 x 100 000 array. Lines per second are the items per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/RatioReporter.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Unknown.h"
#include "platform/services/MachineRoot.h"
#include "system/files/ReadFileCtrl.h"

namespace {

using fmsystem::CFMReadFileCtrl;

// A trend file as the monitor writes it: eight plain numbers a line.
void write_trend_file(const std::string& windows_path, int lines) {
  const auto host = fm::map_path(windows_path);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream out(host, std::ios::binary);
  char line[160];
  for (int i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line, "%d,0,%.2f,%.1f,%.1f,%.3f,%.3f,%.2f\r\n", i, 95 + (i % 50) / 10.0,
                  450 + i % 90 * 1.5, 90 + i % 30 * 0.5, 0.125 * (i % 8), 0.0625 * (i % 16), 0.1 * i);
    out << line;
  }
}

std::string file_of(int lines) { return "C:\\bench\\trend" + std::to_string(lines) + ".txt"; }

// Reads the whole file `per_run` lines at a time; the lines taken.
long read_through(const std::string& file, LONG per_run) {
  auto block = fm::make_object<CFMReadFileCtrl>();
  fm::Bstr name(file);
  block->put_FileName(name.get());
  block->put_LinesToRead(per_run);
  VARIANT_BOOL end = VARIANT_FALSE;
  while (!end) {
    fm::Variant value;
    block->Operate(&value);
    benchmark::DoNotOptimize(value.vt);
    block->get_EndOfFile(&end);
  }
  LONG lines = 0;
  block->get_LineCount(&lines);
  return lines;
}

void BM_TenLinesARun(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  for (auto _ : state)
    if (read_through(file_of(lines), 10) != lines) state.SkipWithError("the reader did not take every line");
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_TenLinesARun)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_WholeFileAtOnce(benchmark::State& state) {
  constexpr int kLines = 100'000;
  for (auto _ : state) {
    auto block = fm::make_object<CFMReadFileCtrl>();
    fm::Bstr name(file_of(kLines));
    block->put_FileName(name.get());
    block->put_LinesToRead(0);
    fm::Variant value;
    block->Operate(&value);
    if (value.vt != (VT_ARRAY | VT_R8) || fm::safearray_count(value.parray) != 8u * kLines)
      state.SkipWithError("the whole file did not come back as 8 x 100 000 numbers");
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_WholeFileAtOnce)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const auto root = std::filesystem::temp_directory_path() / ("file_read_bench_" + std::to_string(getpid()));
  fm::set_machine_root(root);
  for (int lines : {10'000, 100'000}) write_trend_file(file_of(lines), lines);
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_TenLinesARun/100000", "BM_TenLinesARun/10000",
                      "(goal: about 10, linear in the lines; a rewind per run would make it about 100)");
  reporter.printRatio("BM_WholeFileAtOnce", "BM_TenLinesARun/100000",
                      "(one read of the whole file against ten lines a run; lines per second in the table)");
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  benchmark::Shutdown();
  return 0;
}
