// Opening a 1 GB (sparse) recording must not read the data: the goal is under 64 KiB read and under 5 ms per
// open. The baseline is one open, 64 KiB read and close of the same file, measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include "browser/files/OpenDataFile.h"
#include "browser/state/Browser.h"
#include "platform/services/FileHandles.h"
#include "platform/services/MachineRoot.h"
#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/testing/KestraFixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Measures how long OpenDataFile takes on a 1 GB recording and how many bytes the process reads
// meanwhile. write_sparse_recording stores a real header and extends the file to its full length
// without writing data. BM_OpenDataFile then takes the kernel's read counter before and after each
// open and reports the average difference as bytes_read_per_open. The recording has to be written
// after the machine root is set and before the benchmarks run.
constexpr const char* kName = "C:\\bench\\big.ktq";
constexpr std::uint64_t kDataBytes = 1ull << 30;

void write_sparse_recording() {
  kestra::testing::KestraFixture f(254, 8);
  std::vector<std::uint8_t> header = f.build();
  // The header must claim the same data size that resize_file creates below. 1 << 30 = 1073741824
  // fits this 32-bit field.
  kestra::le::put32(&header[8], static_cast<std::uint32_t>(kDataBytes));
  const auto host = fm::map_path(kName);
  std::filesystem::create_directories(host.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is resized by name.
  std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(header.data()),
                                              static_cast<std::streamsize>(header.size()));
  // The added range reads as zeros and, on file systems with sparse files, takes up no disk
  // blocks.
  std::filesystem::resize_file(host, header.size() + kDataBytes);
}

// Bytes this process has read through read() and its kin so far.
std::uint64_t bytes_read_so_far() {
  // Opened afresh on each call to get current figures. Reading this small text counts as reading
  // too, so the difference taken around an open comes out slightly high. Where the file doesn't
  // exist the result is 0.
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

void BM_OpenDataFile(benchmark::State& state) {
  // One Browser serves all passes, so from the second pass on the open starts from the state the
  // previous one left.
  kestraex::Browser b;
  b.View.PlotHeight = 401;
  b.View.PlotWidth = 640;
  std::uint64_t read = 0, opens = 0;
  for (auto _ : state) {
    b.File.DataFileName = kName;
    // Both counter readings lie inside the timed loop, so their cost is part of the time per open.
    const std::uint64_t before = bytes_read_so_far();
    if (kestraex::OpenDataFile(b) != 0) state.SkipWithError("the recording did not open");
    read += bytes_read_so_far() - before;
    ++opens;
  }
  state.counters["bytes_read_per_open"] = opens ? static_cast<double>(read) / static_cast<double>(opens) : 0;
}

void BM_Read64KiB(benchmark::State& state) {
  std::vector<char> buffer(65536);
  for (auto _ : state) {
    HANDLE h = CreateFileA(kName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD got = 0;
    ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr);
    benchmark::DoNotOptimize(got);
    CloseHandle(h);
  }
}

BENCHMARK(BM_OpenDataFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read64KiB)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const auto root = std::filesystem::temp_directory_path() / ("kestraex_open_bench_" + std::to_string(getpid()));
  fm::set_machine_root(root);
  write_sparse_recording();
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_OpenDataFile", "BM_Read64KiB",
                      "(goal: small, under 5 ms per open and under 65536 bytes_read_per_open in the table)");
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  benchmark::Shutdown();
  return 0;
}
