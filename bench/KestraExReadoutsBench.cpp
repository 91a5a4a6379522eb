// The readouts of one cursor move with 32 waveforms shown (format 9) on a 1600 x 1000 client: the cursor's word,
// 32 values under the cursor and the status readouts (goal: under 1 ms). The baseline is one fill of the whole
// client with the background brush, measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include "browser/draw/CursorLines.h"
#include "browser/readouts/Readouts.h"
#include "browser/testing/ShownFile.h"
#include "browser/view/ScreenFormats.h"
#include "browser/view/ViewUpdates.h"
#include "platform/gdi/Gdi.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"
#include "platform/win/Window.h"

#include <unistd.h>

#include <filesystem>
#include <memory>

namespace {

using kestraex::testing::ShownFile;

std::unique_ptr<ShownFile> Show() {
  kestra::TavisHeader h = kestra::TavisHeader::Current(254, 32);
  h.CursorScan = 100000;
  h.DisplayFlags = 0x1F;  // cursor, data display, live display, time marker, %EOF
  h.TimeMarkerScan = 99000;
  auto shown = std::make_unique<ShownFile>(h, std::uint64_t{1} << 26, 1600, 1000);
  kestraex::SelectScreenFormat(shown->b, 9);
  kestraex::SetCompression(shown->b, 1, 1);
  shown->b.View.SelectedStrip = 1;
  shown->b.View.LiveKind = 1;
  kestraex::DrawStatusLine(shown->b);
  return shown;
}

void BM_FillClient(benchmark::State& state) {
  auto shown = Show();
  HDC dc = GetDC(shown->b.MainWindow);
  RECT client{0, 0, 1600, 1000};
  for (auto _ : state) FillRect(dc, &client, shown->b.Colours.BackgroundBrush);
  ReleaseDC(shown->b.MainWindow, dc);
}

void BM_UpdateReadouts32(benchmark::State& state) {
  auto shown = Show();
  int step = 1;
  for (auto _ : state) {
    kestraex::HideCursors(shown->b, 1);
    shown->b.View.CursorColumn += step;
    step = -step;
    kestraex::ShowCursors(shown->b, 1);
    kestraex::UpdateReadouts(shown->b);
  }
}

BENCHMARK(BM_FillClient)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateReadouts32)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const auto root = std::filesystem::temp_directory_path() / ("kestraex_readouts_bench_" + std::to_string(getpid()));
  fm::set_machine_root(root);
  fm::clock_set_virtual();
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_UpdateReadouts32", "BM_FillClient", "(goal: a cursor move's readouts under 1 ms)");
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  benchmark::Shutdown();
  return 0;
}
