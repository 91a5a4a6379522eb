// Packed reads must hand over at least 100 MB/s of unpacked words in either direction (divisors 1, 4, 10 and 100
// on 16 channels); the baseline is reading the same number of bytes of a plain file in the same 32 KB blocks. A
// seek into the middle of a 1 GB packed file and one block read there must read at most one 32 KB chunk and
// max(d) + 1 scans of stored words before the target. The statistics of 10 M samples must take under 0.5 s; the
// baseline is reading their bytes through the same block reader once.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include "browser/draw/ColumnProducer.h"
#include "browser/files/DataFileAccess.h"
#include "browser/files/OpenDataFile.h"
#include "browser/packed/PackedReader.h"
#include "browser/packed/testing/PackedFixture.h"
#include "browser/state/Browser.h"
#include "browser/statistics/StatsDialog.h"
#include "platform/services/MachineRoot.h"
#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/testing/KestraFixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Measures block reads through PackedSeek and PackedRead, a seek into a large packed file, and
// ChannelSums over a long single-channel recording. WriteFiles creates the recordings once, before
// the benchmarks run, and Opened gives each benchmark a Browser of its own. ReadAllBlocks and
// StatisticsOf hold the loops that the small benchmark functions share, so a baseline differs from
// its counterpart only in the file or the flag passed. The plain file goes through the same seek
// and read calls as the packed ones, which leaves the unpacking as the difference.
constexpr int kChannels = 16;
constexpr std::uint64_t kScans = 1 << 20;  // 32 MB unpacked
// 2^20 scans of 32 bytes make exactly 1024 of these blocks. The rounding mask in the seek
// benchmark also needs a power of two.
constexpr std::uint32_t kBlock = 32768;
constexpr const char* kPlain = "C:\\bench\\plain.ktq";
constexpr const char* kHuge = "C:\\bench\\huge.ktq";
constexpr const char* kSamples = "C:\\bench\\samples.ktq";
constexpr std::uint64_t kStatScans = 10'000'000;

std::string PackedName(int d) { return "C:\\bench\\packed" + std::to_string(d) + ".ktq"; }

void WriteImage(const std::string& name, const std::vector<std::uint8_t>& image) {
  const auto host = fm::map_path(name);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

std::uint16_t Sample(std::uint64_t scan, std::uint16_t channel) {
  // The remainder is at most 7999, so the shifted value stays at or below 31996 and fits 16 bits
  // with the two low bits free; channel 0 sets the lowest. Scan 1000 of channel 2 gives 7262 * 4 =
  // 29048.
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(((scan * 7 + channel * 131) % 8000) * 4) | (channel == 0 ? 1 : 0));
}

void WriteFiles() {
  for (int d : {1, 4, 10, 100}) {
    kestraex::testing::PackedFixture f(std::vector<int>(kChannels, d));
    f.withScans(kScans, Sample);
    WriteImage(PackedName(d), f.build());
  }
  kestra::testing::KestraFixture plain(29, kChannels);
  plain.withScans(kScans, Sample);
  WriteImage(kPlain, plain.build());

  // 1 GB unpacked, sparse: the header and the stored size, no words written.
  kestraex::testing::PackedFixture huge({1, 4, 10, 100, 1, 4, 10, 100, 1, 4, 10, 100, 1, 4, 10, 100});
  // One scan is enough to get a valid header from the fixture; its words are cut off again below.
  huge.withScans(1, Sample);
  std::vector<std::uint8_t> head = huge.build();
  // 2^30 / 32 = 33554432 scans.
  const std::uint64_t scans = (std::uint64_t{1} << 30) / (2 * kChannels);
  kestra::le::put32(&head[8], static_cast<std::uint32_t>(scans * 2 * kChannels));
  std::uint64_t stored = 0;
  // A channel with divisor d stores scan 0 and then one scan in d. For d = 4 that is 1 + 33554431
  // / 4 = 8388608 words. The sixteen channels together store 182536116 words, so the file is about
  // 365 MB long although it unpacks to 1 GB.
  for (int d : huge.divisors()) stored += 1 + (scans - 1) / static_cast<std::uint64_t>(d);
  // The header's own size is read from its bytes 6 and 7 before the image is cut to that length.
  const std::uint16_t headerSize = kestra::le::u16(&head[6]);
  head.resize(headerSize);
  WriteImage(kHuge, head);
  std::filesystem::resize_file(fm::map_path(kHuge), headerSize + 2 * stored);

  kestra::testing::KestraFixture samples(29, 1);
  // The subtraction runs in unsigned arithmetic and may wrap, but the cast keeps the low 16 bits,
  // which are the two's complement of the signed value: s = 0 gives -32768 and s = 631 gives 44.
  // As 13 is odd, 16384 successive scans take each of the 16384 levels once.
  samples.withScans(kStatScans, [](std::uint64_t s, std::uint16_t) { return static_cast<std::uint16_t>(((s * 13) % 16384 - 8192) * 4); });
  WriteImage(kSamples, samples.build());
}

// Returns null if the file can't be opened; the callers turn that into a skipped benchmark.
std::unique_ptr<kestraex::Browser> Opened(const std::string& name) {
  auto b = std::make_unique<kestraex::Browser>();
  b->View.PlotHeight = 401;
  b->View.PlotWidth = 640;
  b->File.DataFileName = name;
  if (kestraex::OpenDataFile(*b) != 0) return nullptr;
  return b;
}

// Every block of the data, forward or from the end back to the start.
void ReadAllBlocks(benchmark::State& state, const std::string& name, bool backward) {
  auto b = Opened(name);
  if (!b) return state.SkipWithError("the file did not open");
  std::vector<std::uint8_t> buffer(kBlock);
  const std::int64_t start = b->Header.HeaderSize;
  // Counted from the constants and not from the header, so this function suits only files of
  // kScans scans and kChannels channels.
  const std::int64_t blocks = static_cast<std::int64_t>(kScans * kChannels * 2 / kBlock);
  for (auto _ : state) {
    HANDLE h = kestraex::AcquireDataHandle(*b);
    for (std::int64_t i = 0; i < blocks; ++i) {
      const std::int64_t block = backward ? blocks - 1 - i : i;
      // Positions count unpacked bytes even in a packed file. The seek is made before each block
      // in both directions, so forward and backward passes issue the same calls.
      kestraex::PackedSeek(*b, h, start + block * kBlock, 0);
      benchmark::DoNotOptimize(kestraex::PackedRead(*b, h, buffer.data(), kBlock));
    }
    kestraex::ReleaseDataHandle(*b);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * blocks * kBlock);
}

void BM_PlainRead(benchmark::State& state) { ReadAllBlocks(state, kPlain, false); }
void BM_PackedForward(benchmark::State& state) { ReadAllBlocks(state, PackedName(static_cast<int>(state.range(0))), false); }
void BM_PackedBackward(benchmark::State& state) { ReadAllBlocks(state, PackedName(static_cast<int>(state.range(0))), true); }

void BM_PackedSeekIntoTheMiddle(benchmark::State& state) {
  auto b = Opened(kHuge);
  if (!b) return state.SkipWithError("the file did not open");
  std::vector<std::uint8_t> buffer(kBlock);
  // Rounds down to a multiple of 32768. Half the data is 536870912, itself such a multiple, so a
  // header shorter than one block is rounded away.
  const std::int64_t middle = (b->Header.HeaderSize + static_cast<std::int64_t>(b->Header.DataByteCount / 2)) & ~std::int64_t{kBlock - 1};
  std::uint64_t read = 0, seeks = 0;
  for (auto _ : state) {
    HANDLE h = kestraex::AcquireDataHandle(*b);
    const std::uint64_t before = b->PackedReader.FileBytesRead;
    // Alternates between two neighbouring blocks, so successive passes don't ask for the same one.
    kestraex::PackedSeek(*b, h, middle + static_cast<std::int64_t>(seeks % 2) * kBlock, 0);
    benchmark::DoNotOptimize(kestraex::PackedRead(*b, h, buffer.data(), kBlock));
    read += b->PackedReader.FileBytesRead - before;
    ++seeks;
    kestraex::ReleaseDataHandle(*b);
  }
  // One stored scan of these divisors is 2 x (4 x (1 + 1/4 + 1/10 + 1/100)) bytes; max(d) + 1 = 101 scans.
  state.counters["stored_bytes_read_per_seek"] = seeks ? static_cast<double>(read) / static_cast<double>(seeks) : 0;
  // 32768 + 101 * 10.88 = 33866.88 bytes, shown beside the measured average for comparison.
  state.counters["goal_bytes"] = 32768 + 101 * 2 * 4 * (1 + 0.25 + 0.1 + 0.01);
}

void StatisticsOf(benchmark::State& state, bool sums) {
  auto b = Opened(kSamples);
  if (!b) return state.SkipWithError("the file did not open");
  kestraex::StatSpan span;
  span.FirstScan = 0;
  // The last scan is inclusive, hence the - 1.
  span.LastScan = static_cast<std::int64_t>(kStatScans) - 1;
  auto histogram = std::make_unique<kestraex::StatHistogram>();
  for (auto _ : state) {
    if (sums) {
      // Clears the counts of the previous pass; this is part of the measured time.
      histogram->fill(0);
      benchmark::DoNotOptimize(kestraex::ChannelSums(*b, 0, span, histogram.get()));
    } else {
      std::uint64_t total = 0;
      // A block holds 32768 / 2 = 16384 words, so 10000000 samples take 611 reads, the last only
      // partly filled with data.
      for (std::int64_t word = 0; word < static_cast<std::int64_t>(kStatScans); word += kBlock / 2) {
        kestraex::ReadDataBlock(*b, 0, word);
        // Using one element of each block makes the total depend on the reads, so they can't be
        // dropped as unused.
        total += b->Screen.ReadBuffer.data()[0];
      }
      benchmark::DoNotOptimize(total);
    }
  }
}

void BM_StatisticsOf10MSamples(benchmark::State& state) { StatisticsOf(state, true); }
void BM_BlockReadsOf10MSamples(benchmark::State& state) { StatisticsOf(state, false); }

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
// Each Arg is a divisor with a file written by WriteFiles and becomes a name suffix such as /4.
// The list in main must match, since it looks the results up by those names.
BENCHMARK(BM_PackedForward)->Arg(1)->Arg(4)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackedBackward)->Arg(1)->Arg(4)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackedSeekIntoTheMiddle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatisticsOf10MSamples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockReadsOf10MSamples)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const auto root = std::filesystem::temp_directory_path() / ("kestraex_packed_bench_" + std::to_string(getpid()));
  fm::set_machine_root(root);
  WriteFiles();
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* d : {"1", "4", "10", "100"}) {
    reporter.printRatio(std::string("BM_PackedForward/") + d, "BM_PlainRead", "(goal: at least 100 MB/s in the table)");
    reporter.printRatio(std::string("BM_PackedBackward/") + d, "BM_PlainRead", "(goal: at least 100 MB/s in the table)");
  }
  reporter.printRatio("BM_StatisticsOf10MSamples", "BM_BlockReadsOf10MSamples", "(goal: under 500 ms in the table)");
  std::error_code ec;
  // The error_code overload doesn't throw on a file system error, so a failed cleanup doesn't
  // spoil a finished run.
  std::filesystem::remove_all(root, ec);
  benchmark::Shutdown();
  return 0;
}
