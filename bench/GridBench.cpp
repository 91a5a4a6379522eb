// One spectrum run puts its 3 x 61 peak table into the InputText of four grids on hidden windows, each of which
// runs and refills its cells: the four fills against a baseline of 0.2 ms (goal: below 1).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "grid/Grid.h"
#include "outside/CellTable.h"
#include "outside/OutsideClasses.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/SafeArray.h"
#include "platform/ole/Container.h"
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"

namespace {

using fm::Variant;

constexpr DISPID kInputText = 0x68030012;

// The peak table: 32-bit floats, rows 0 to 2 by columns 0 to 60.
Variant peak_table() {
  fm::SafeArray a = fm::SafeArray::create(VT_R4, {{3}, {61}});
  float k = 0.5f;
  for (float& e : a.elements<float>()) e = (k += 1.25f);
  return Variant(std::move(a));
}

void BM_FourGridFills(benchmark::State& state) {
  auto container = fm::ole::Container::create();
  std::vector<fm::ComPtr<flgrid::Grid>> grids;
  std::vector<fm::ComPtr<fm::ole::Site>> sites;
  for (int i = 0; i < 4; ++i) {
    grids.push_back(fm::make_object<flgrid::Grid>());
    fm::ole::Placement placement;
    placement.name = "Grid" + std::to_string(i + 1);
    sites.emplace_back();
    container->place(grids.back()->unknown(), placement, &sites.back());
  }
  if (!grids.front()->cell_table()) {
    state.SkipWithError("no cell table");
    return;
  }
  const Variant table = peak_table();
  DISPID put = DISPID_PROPERTYPUT;
  for (auto _ : state) {
    for (auto& site : sites) {
      VARIANT arg = table;
      DISPPARAMS params{&arg, &put, 1, 1};
      site->extender()->Invoke(kInputText, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                               nullptr, nullptr);
    }
  }
  container->remove_all();
}
BENCHMARK(BM_FourGridFills)->Unit(benchmark::kMicrosecond);

void BM_Budget(benchmark::State& state) {
  for (auto _ : state) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (std::chrono::steady_clock::now() < until) {
    }
  }
}
BENCHMARK(BM_Budget)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // A scratch machine root that knows the cell table's kind; its class comes from this program.
  fm::set_machine_root(std::filesystem::temp_directory_path() / ("grid_bench_" + std::to_string(getpid())));
  OleInitialize(nullptr);
  const std::string clsid = fm::guid_string(fm::outside::CLSID_MSFlexGrid);
  RegSetValueA(HKEY_CLASSES_ROOT, "MSFlexGridLib.MSFlexGrid\\CLSID", REG_SZ, clsid.c_str(),
               static_cast<DWORD>(clsid.size()));
  fm::add_class_object(fm::outside::CLSID_MSFlexGrid, &fm::create_instance<fm::outside::CellTable>);
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_FourGridFills", "BM_Budget", "(goal: below 1, 0.2 ms for one spectrum run's fills)");
  std::error_code ec;
  std::filesystem::remove_all(fm::machine_root(), ec);
  benchmark::Shutdown();
  return 0;
}
