// A 1000 x 700 form with 40 plain controls and a chart area on a screen: (1) a full repaint, headless; (2) the
// presenter's round after it; (3) one evaluation's 35 puts (values, colours as they are, the message line),
// painted and sent; (4) an idle round. Each against one chunk of the monitor (723.3 ms): goals under 2 %,
// 10 ms, 2 ms and 50 microseconds of it. (2) and (4) need an X display ($DISPLAY) and are skipped without one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/RatioReporter.h"
#include "platform/display/Presenter.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/gdi/Display.h"
#include "platform/win/User.h"

namespace {

constexpr double kChunkSeconds = 0.7233;

// Ten rows of label, value, unit and button; a picture box where the strip chart sits.
std::string screen_layout() {
  std::string s = "Form Screen\n  Width = 15000\n  Height = 10500\n";
  for (int row = 0; row < 10; ++row) {
    const std::string top = std::to_string(120 + row * 450), r = std::to_string(row);
    s += "  Begin Forms.Label Label" + r + "\n    Left = 120\n    Top = " + top +
         "\n    Width = 1800\n    Height = 255\n    Caption = \"Heart Rate:\"\n  End\n";
    s += "  Begin Forms.TextBox Value" + r + "\n    Left = 2000\n    Top = " + top +
         "\n    Width = 900\n    Height = 315\n    Text = \"0\"\n    ForeColor = &HFF&\n    Locked = True\n  End\n";
    s += "  Begin Forms.TextBox Unit" + r + "\n    Left = 3000\n    Top = " + top +
         "\n    Width = 700\n    Height = 315\n    Text = \"bpm\"\n    BorderStyle = 0\n  End\n";
    s += "  Begin Forms.CommandButton Command" + r + "\n    Left = 3800\n    Top = " + top +
         "\n    Width = 1200\n    Height = 375\n    Caption = \"Set Alarms\"\n  End\n";
  }
  s += "  Begin Forms.PictureBox Chart\n    Left = 5400\n    Top = 120\n    Width = 9300\n    Height = 6000\n  End\n";
  s += "  Begin Forms.TextBox Text12\n    Left = 5400\n    Top = 6300\n    Width = 9300\n    Height = 315\n"
       "    Text = \" \"\n    BackColor = &H4040&\n    ForeColor = &HFFFF&\n    Locked = True\n  End\nEnd\n";
  return s;
}

class ScreenForm final : public fm::forms::FormClass<ScreenForm> {
 public:
  ScreenForm() : FormClass("Screen", fm::forms::LayoutText{screen_layout()}) {}
};

ScreenForm* screen_form() {
  static ScreenForm* form = [] {
    fm::gdi::set_display_colours(0);
    fm::forms::register_form_class("Screen", [] { return fm::ComPtr<fm::forms::Form>(fm::make_object<ScreenForm>()); });
    auto* f = fm::forms::form_as<ScreenForm>("Screen");
    f->Show();
    fm::pump_pending();
    return f;
  }();
  return form;
}

void repaint_all(ScreenForm* f) {
  InvalidateRect(f->hwnd(), nullptr, TRUE);
  for (HWND c : fm::win::child_windows(f->hwnd())) InvalidateRect(c, nullptr, TRUE);
  fm::pump_pending();
}

bool with_display(benchmark::State& state) {
  if (fm::display::running() || fm::display::start()) return true;
  state.SkipWithError("no X display");
  return false;
}

void BM_FullRepaint(benchmark::State& state) {
  ScreenForm* f = screen_form();
  for (auto _ : state) repaint_all(f);
}
BENCHMARK(BM_FullRepaint);

void BM_PresenterRoundAfterRepaint(benchmark::State& state) {
  ScreenForm* f = screen_form();
  if (!with_display(state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    repaint_all(f);
    state.ResumeTiming();
    fm::display::pump();
  }
}
BENCHMARK(BM_PresenterRoundAfterRepaint);

// Ten values, ten fore colours, ten back colours (as they are), four texts that stay and the message line.
void BM_EvaluationPuts(benchmark::State& state) {
  ScreenForm* f = screen_form();
  const bool shown = fm::display::running();
  int n = 0;
  for (auto _ : state) {
    ++n;
    for (int row = 0; row < 10; ++row) {
      const std::string r = std::to_string(row);
      fm::forms::put(f->control("Value" + r), "Text", std::to_string(90 + (n + row) % 10) + ".1");
      fm::forms::put(f->control("Value" + r), "ForeColor", 0xFF);
      fm::forms::put(f->control("Unit" + r), "BackColor", 0xFFFFFF);
    }
    for (int row = 0; row < 4; ++row) fm::forms::put(f->control("Unit" + std::to_string(row)), "Text", "bpm");
    fm::forms::put(f->control("Text12"), "Text", n % 2 ? "2-Lost Pulse" : "1-Unstable Pulse");
    fm::pump_pending();
    if (shown) fm::display::pump();
  }
}
BENCHMARK(BM_EvaluationPuts);

void BM_IdleRound(benchmark::State& state) {
  screen_form();
  if (!with_display(state)) return;
  fm::display::pump();
  for (auto _ : state) fm::display::pump();
}
BENCHMARK(BM_IdleRound);

void BM_OneChunk(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(kChunkSeconds);
}
BENCHMARK(BM_OneChunk)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string chunk = "BM_OneChunk/iterations:1/manual_time";
  reporter.printRatio("BM_FullRepaint", chunk, "(goal: below 0.02, 15 ms)");
  reporter.printRatio("BM_PresenterRoundAfterRepaint", chunk, "(goal: below 0.0138, 10 ms)");
  reporter.printRatio("BM_EvaluationPuts", chunk, "(goal: below 0.00277, 2 ms)");
  reporter.printRatio("BM_IdleRound", chunk, "(goal: below 0.0000691, 50 us)");
  fm::display::stop();
  fm::forms::reset_forms_for_test();
  benchmark::Shutdown();
  return 0;
}
