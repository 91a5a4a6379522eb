// The message pump's costs on the hot road: the scan block pumps after every poll pass, mostly finding nothing, and
// every wire start goes through a posted message. Measured against a mutex-guarded deque with a direct call.
#include "bench/RatioReporter.h"

#include "platform/win/User.h"

#include <deque>
#include <mutex>
#include <vector>

namespace {

LRESULT Quiet(HWND h, UINT m, WPARAM w, LPARAM l) { return m == WM_USER ? 0 : DefWindowProc(h, m, w, l); }

struct Desktop {
  // A program's worth of windows and idle timers, none of them with work pending.
  std::vector<HWND> windows;
  Desktop() {
    WNDCLASS wc{};
    wc.lpfnWndProc = Quiet;
    wc.lpszClassName = "BenchWindow";
    RegisterClass(&wc);
    HWND top = CreateWindow("BenchWindow", "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                            nullptr, nullptr);
    windows.push_back(top);
    for (int i = 0; i < 30; ++i)
      windows.push_back(CreateWindow("BenchWindow", "c", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top,
                                     reinterpret_cast<HMENU>(static_cast<std::intptr_t>(i + 1)), nullptr, nullptr));
    for (int i = 0; i < 3; ++i) SetTimer(nullptr, 0, 100000, nullptr);
    fm::pump_pending();  // the first paints
  }
};

Desktop& desktop() {
  static Desktop d;
  return d;
}

void EmptyPump(benchmark::State& state) {
  desktop();
  MSG m{};
  for (auto _ : state) benchmark::DoNotOptimize(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
}
BENCHMARK(EmptyPump);

void PostPeekDispatch(benchmark::State& state) {
  HWND target = desktop().windows.back();
  MSG m{};
  for (auto _ : state) {
    PostMessage(target, WM_USER, 1, 2);
    PeekMessage(&m, nullptr, 0, 0, PM_REMOVE);
    DispatchMessage(&m);
  }
}
BENCHMARK(PostPeekDispatch);

void DequeBaseline(benchmark::State& state) {
  std::mutex mu;
  std::deque<MSG> q;
  MSG m{};
  volatile WNDPROC proc = Quiet;
  for (auto _ : state) {
    {
      std::lock_guard lk(mu);
      q.push_back(MSG{nullptr, WM_USER, 1, 2, 0, {}});
    }
    {
      std::lock_guard lk(mu);
      m = q.front();
      q.pop_front();
    }
    benchmark::DoNotOptimize(proc(m.hwnd, m.message, m.wParam, m.lParam));
  }
}
BENCHMARK(DequeBaseline);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("PostPeekDispatch", "DequeBaseline", "(post, retrieve, dispatch vs deque + call)");
  reporter.printRatio("EmptyPump", "DequeBaseline", "(a pump that finds nothing, 31 windows, 3 idle timers)");
  benchmark::Shutdown();
  return 0;
}
