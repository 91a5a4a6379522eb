// The recorder file reader: scaled GetData of 7 and 254 channels, and a forward mark search over 10^6 scans of
// 7 channels with the only mark at the last scan. The baselines read the same bytes with plain POSIX reads (and
// scale them, for GetData).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "bench/RatioReporter.h"
#include "platform/com/SafeArray.h"
#include "platform/services/MachineRoot.h"
#include "recorder/kestra/SampleWord.h"
#include "recorder/kestra/testing/KestraFixture.h"
#include "recorder/verixfile/ReadVerixFileCtrl.h"

namespace {

using verixfile::CReadVerixFileCtrl;

constexpr LONG kScansPerCall = 1000;
constexpr std::uint64_t kSearchScans = 1'000'000;

std::string file_for(const char* what) { return std::string("C:\\bench_") + what + ".ktq"; }

// A file of `scans` scans; with `mark_last`, channel 2 of the last scan carries the only mark.
void make_file(const char* what, std::uint16_t channels, std::uint64_t scans, bool mark_last) {
  // The plain readers start at kestra::kMaxHeaderSize, so the header this fixture writes has to
  // fit that offset.
  kestra::testing::KestraFixture fixture(kestra::kMaxSlots, channels);
  fixture.withScans(scans, [&](std::uint64_t s, std::uint16_t c) {
    // The two low bits are not part of the sample (the plain baseline shifts them out). Clearing
    // them keeps a generated value from passing for a mark, which would end the forward search
    // early.
    const auto w = static_cast<std::uint16_t>(kestra::testing::GeneratedSample(s, c) & ~3u);
    // Scans count from 0, so with 1,000,000 scans the mark falls on scan 999,999.
    return mark_last && s + 1 == scans && c == 2 ? kestra::WithEventMark(w, c) : w;
  });
  fixture.writeTo(fm::map_path(file_for(what)));
}

fm::ComPtr<CReadVerixFileCtrl> open_reader(const char* what) {
  auto reader = fm::make_object<CReadVerixFileCtrl>();
  BSTR name = fm::alloc_bstr_utf8(file_for(what));
  reader->put_FileName(name);
  // The string stays the caller's after a property put, so it is freed here.
  SysFreeString(name);
  reader->Open();
  return reader;
}

void BM_GetDataScaled(benchmark::State& state) {
  const auto channels = static_cast<std::uint16_t>(state.range(0));
  const std::string what = "scaled" + std::to_string(channels);
  // The file holds 20,000 scans, which is 20 full calls before the reader has to go back to the
  // start.
  make_file(what.c_str(), channels, 20 * kScansPerCall, false);
  auto reader = open_reader(what.c_str());
  for (auto _ : state) {
    VARIANT out;
    reader->GetData(kScansPerCall, verixfile::FormatScaled, &out);
    // An empty result marks the end of the file. That iteration only rewinds, and the plain
    // baseline spends one the same way, so the two stay comparable.
    if (out.vt == VT_EMPTY) {
      reader->MoveTo(0, 0);
      continue;
    }
    benchmark::DoNotOptimize(out.parray->pvData);
    // Each block comes back in an array that the caller must free, so freeing it is part of the
    // measured time.
    VariantClear(&out);
  }
  state.SetItemsProcessed(state.iterations() * kScansPerCall);
}
BENCHMARK(BM_GetDataScaled)->Arg(7)->Arg(254);

void BM_PlainReadAndScale(benchmark::State& state) {
  const auto channels = static_cast<std::size_t>(state.range(0));
  const std::string what = "plain" + std::to_string(channels);
  make_file(what.c_str(), static_cast<std::uint16_t>(channels), 20 * kScansPerCall, false);
  const int fd = ::open(fm::map_path(file_for(what.c_str())).c_str(), O_RDONLY);
  std::vector<std::int16_t> words(kScansPerCall * channels);
  std::vector<double> values(words.size()), slopes(channels, 10.0 / 8192), intercepts(channels, 0.0);
  off_t at = kestra::kMaxHeaderSize;
  for (auto _ : state) {
    const auto bytes = static_cast<ssize_t>(words.size() * 2);
    // At the end of the file pread returns fewer bytes than asked, here 0 after 20 blocks, and the
    // offset goes back to the first sample.
    if (::pread(fd, words.data(), static_cast<std::size_t>(bytes), at) != bytes) {
      at = kestra::kMaxHeaderSize;
      continue;
    }
    at += bytes;
    // The words are interleaved by channel, so i % channels picks the scale. A word of 16384
    // shifts down to 4096, and 4096 * 10 / 8192 gives 5.0.
    for (std::size_t i = 0; i < words.size(); ++i)
      values[i] = (words[i] >> 2) * slopes[i % channels] + intercepts[i % channels];
    benchmark::DoNotOptimize(values.data());
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations() * kScansPerCall);
}
BENCHMARK(BM_PlainReadAndScale)->Arg(7)->Arg(254);

void BM_GoToEventMarkerForward(benchmark::State& state) {
  make_file("marks", 7, kSearchScans, true);
  auto reader = open_reader("marks");
  for (auto _ : state) {
    // The previous search left the reader on the last scan. Without this step, later iterations
    // would not cross the whole file.
    reader->MoveTo(0, 0);
    reader->GoToEventMarker(1, 2);
    LONG at = 0;
    reader->get_CurrentLocation(&at);
    // The position is checked in every iteration, so a search that stops early is reported as an
    // error and not as a fast time.
    if (at != static_cast<LONG>(kSearchScans - 1)) {
      state.SkipWithError("the mark was not found");
      break;
    }
  }
}
BENCHMARK(BM_GoToEventMarkerForward)->Unit(benchmark::kMillisecond);

void BM_PlainSequentialRead(benchmark::State& state) {
  make_file("sequential", 7, kSearchScans, true);
  const int fd = ::open(fm::map_path(file_for("sequential")).c_str(), O_RDONLY);
  std::vector<char> chunk(1 << 16);
  for (auto _ : state) {
    // Each iteration reads the whole file again. The samples alone take 7 * 2 * 1,000,000 =
    // 14,000,000 bytes, about 214 reads of 64 KiB, and a final read that returns 0 ends the loop.
    off_t at = kestra::kMaxHeaderSize;
    ssize_t n = 0;
    while ((n = ::pread(fd, chunk.data(), chunk.size(), at)) > 0) at += n;
    benchmark::DoNotOptimize(at);
  }
  ::close(fd);
}
BENCHMARK(BM_PlainSequentialRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const auto root = std::filesystem::temp_directory_path() / ("verixfile_bench_" + std::to_string(getpid()));
  fm::set_machine_root(root);
  std::filesystem::create_directories(fm::map_path("C:\\"));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The part after the slash is the channel count given to Arg, so a change there must be repeated
  // in these names.
  reporter.printRatio("BM_GetDataScaled/7", "BM_PlainReadAndScale/7", "(goal: below 3)");
  reporter.printRatio("BM_GetDataScaled/254", "BM_PlainReadAndScale/254", "(goal: below 3)");
  reporter.printRatio("BM_GoToEventMarkerForward", "BM_PlainSequentialRead",
                      "(goal: below 10, and under 50 ms over 10^6 scans)");
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload does not throw, so a failed removal leaves the exit code alone.
  std::filesystem::remove_all(root, ec);
  return 0;
}
