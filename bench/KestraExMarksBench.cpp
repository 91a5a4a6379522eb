// The conversions between positions and clock times over a trailer of 10,000 time-stamped marks (goal: under
// 5 ms each). The baseline is one read of that trailer through a file handle, measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include "browser/files/MarkCache.h"
#include "browser/files/OpenDataFile.h"
#include "browser/state/Browser.h"
#include "platform/services/FileHandles.h"
#include "platform/services/MachineRoot.h"
#include "recorder/kestra/testing/KestraFixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

// Times TimeOfPosition and PositionOfTime on a recording whose marks agree exactly with its scan
// clock, so that the right answer to each query is known. main writes the recording once, after
// setting the machine root, and each benchmark then opens it in a Browser of its own through
// Opened. Both conversion benchmarks check one known answer before their timed loop and then query
// random places. The baseline takes the trailer's offset and size from an opened Browser but reads
// the bytes directly.
constexpr const char* kName = "C:\\bench\\marked.ktq";
constexpr std::uint32_t kStart = 1798380000;
constexpr std::uint32_t kScans = 1000000;
constexpr std::uint32_t kMarks = 10000;
constexpr std::uint32_t kMarkSpacing = kScans / kMarks;

// One channel of one-second scans; every mark carries its scan's seconds since the start.
void WriteMarkedRecording() {
  kestra::testing::KestraFixture f(29, 1);
  f.header().SampleInterval = 1.0;
  f.header().StartTime = kStart;
  f.withScans(kScans, [](std::uint64_t, std::uint16_t) -> std::uint16_t { return 4; });
  // Marks close each group of 100 scans: k = 1 marks scan 99 at 99 seconds, and k = 10000 marks
  // scan 999999, the last one. Without the - 1 the final mark would lie one scan past the data.
  for (std::uint32_t k = 1; k <= kMarks; ++k) f.withMark(k * kMarkSpacing - 1, k * kMarkSpacing - 1);
  const auto host = fm::map_path(kName);
  std::filesystem::create_directories(host.parent_path());
  f.writeTo(host);
}

struct Opened {
  kestraex::Browser b;
  Opened() {
    b.View.PlotHeight = 401;
    b.View.PlotWidth = 640;
    b.File.DataFileName = kName;
    // A constructor can't return the error, so a failed open is left in FileOpen for the
    // benchmarks to test.
    if (kestraex::OpenDataFile(b) != 0) b.File.FileOpen = false;
  }
};

void BM_ReadTrailer(benchmark::State& state) {
  Opened o;
  const std::uint64_t at = o.b.File.DataEnd;
  const std::size_t bytes = o.b.Header.TrailerByteCount;
  std::vector<std::uint8_t> buffer(bytes);
  for (auto _ : state) {
    HANDLE h = CreateFileA(kName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // SetFilePointer takes a 64-bit offset as two 32-bit halves. The data here is about 2 MB, so
    // the high half is 0.
    LONG high = static_cast<LONG>(at >> 32);
    SetFilePointer(h, static_cast<LONG>(at & 0xFFFFFFFF), &high, FILE_BEGIN);
    DWORD got = 0;
    ReadFile(h, buffer.data(), static_cast<DWORD>(bytes), &got, nullptr);
    CloseHandle(h);
    benchmark::DoNotOptimize(buffer.data());
  }
}

void BM_TimeOfPosition(benchmark::State& state) {
  Opened o;
  if (!o.b.File.FileOpen) state.SkipWithError("the recording did not open");
  // Scan 123456 lies between the marks at scans 123399 and 123499; at one second a scan its time
  // is the start plus 123456.
  if (kestraex::TimeOfPosition(o.b, 123456) != kStart + 123456) state.SkipWithError("the marks were not read");
  // The fixed seed gives the same sequence of queries on each run, which keeps runs comparable.
  std::mt19937 random(7);
  std::uniform_int_distribution<std::int64_t> scan(0, kScans - 1);
  for (auto _ : state) benchmark::DoNotOptimize(kestraex::TimeOfPosition(o.b, scan(random)));
}

void BM_PositionOfTime(benchmark::State& state) {
  Opened o;
  if (!o.b.File.FileOpen) state.SkipWithError("the recording did not open");
  std::mt19937 random(7);
  // The result is a byte offset in the file: one channel takes 2 bytes a scan, so scan 500000
  // starts 1000000 bytes after the header.
  if (kestraex::PositionOfTime(o.b, kStart + 500000) != o.b.Header.HeaderSize + 2u * 500000)
    state.SkipWithError("the marks were not read");
  // Both bounds are inclusive, so the latest time drawn is that of scan 999999.
  std::uniform_int_distribution<std::uint32_t> seconds(kStart, kStart + kScans - 1);
  for (auto _ : state) benchmark::DoNotOptimize(kestraex::PositionOfTime(o.b, seconds(random)));
}

BENCHMARK(BM_ReadTrailer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimeOfPosition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PositionOfTime)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const auto root = std::filesystem::temp_directory_path() / ("kestraex_marks_bench_" + std::to_string(getpid()));
  fm::set_machine_root(root);
  WriteMarkedRecording();
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_TimeOfPosition", "BM_ReadTrailer", "(goal: a scan's clock time under 5 ms)");
  reporter.printRatio("BM_PositionOfTime", "BM_ReadTrailer", "(goal: a clock time's scan under 5 ms)");
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  benchmark::Shutdown();
  return 0;
}
