// The view's hot paths on a 1600 x 1000 client: a full repaint of 32 waveforms (format 9) from the rings at
// c = 1 and c = 100 (goal: under 16 ms a frame), and one 16-pixel scroll step of 16 channels at c = 100 (goal:
// under 2 ms). Each goal is a ratio against its budget (below 1); one fill of the whole client with the background
// brush, measured in the same run, shows the scale of the machine.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include "browser/draw/CursorLines.h"
#include "browser/draw/Raster.h"
#include "browser/testing/ShownFile.h"
#include "browser/view/ScreenFormats.h"
#include "browser/view/ViewUpdates.h"
#include "platform/gdi/Gdi.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

#include <unistd.h>

#include <filesystem>
#include <memory>

namespace {

using kestraex::testing::ShownFile;

// A sparse recording of `channels` channels and 1 GB of data, shown in a 1600 x 1000 client.
std::unique_ptr<ShownFile> Show(int channels, int format, int compression) {
  kestra::TavisHeader h = kestra::TavisHeader::Current(254, static_cast<std::uint16_t>(channels));
  h.CursorScan = 1000000;
  auto shown = std::make_unique<ShownFile>(h, std::uint64_t{1} << 30, 1600, 1000);
  kestraex::SelectScreenFormat(shown->b, format);
  kestraex::SetCompression(shown->b, compression, 1);
  kestraex::HideCursors(shown->b, 7);
  return shown;
}

void BM_FillClient(benchmark::State& state) {
  auto shown = Show(32, 9, 1);
  HDC dc = GetDC(shown->b.MainWindow);
  RECT client{0, 0, 1600, 1000};
  for (auto _ : state) FillRect(dc, &client, shown->b.Colours.BackgroundBrush);
  ReleaseDC(shown->b.MainWindow, dc);
}

void BM_Repaint32(benchmark::State& state) {
  auto shown = Show(32, 9, static_cast<int>(state.range(0)));
  for (auto _ : state) kestraex::RepaintPlot(shown->b);
}

void BM_ScrollStep16(benchmark::State& state) {
  auto shown = Show(16, 8, 100);
  for (auto _ : state) kestraex::StepView(shown->b, +1);
}

// The budgets of a frame and of a step.
void BM_Budget(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(static_cast<double>(state.range(0)) * 1e-3);
}

BENCHMARK(BM_FillClient)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Budget)->Arg(16)->Arg(2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint32)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStep16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const auto root = std::filesystem::temp_directory_path() / ("kestraex_view_bench_" + std::to_string(getpid()));
  fm::set_machine_root(root);
  fm::clock_set_virtual();
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* frame = "BM_Budget/16/iterations:1/manual_time";
  const char* step = "BM_Budget/2/iterations:1/manual_time";
  reporter.printRatio("BM_Repaint32/1", frame, "(goal: below 1, a frame under 16 ms)");
  reporter.printRatio("BM_Repaint32/100", frame, "(goal: below 1, a frame under 16 ms)");
  reporter.printRatio("BM_ScrollStep16", step, "(goal: below 1, a step under 2 ms)");
  reporter.printRatio("BM_Repaint32/1", "BM_FillClient", "(fills of the whole client)");
  reporter.printRatio("BM_ScrollStep16", "BM_FillClient", "(fills of the whole client)");
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  benchmark::Shutdown();
  return 0;
}
