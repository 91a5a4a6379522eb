// The trend review window on the loaded program, headless, with a one-hour text trend file at 15 records a second
// (54,003 lines, a mark every ten minutes) written as the monitor writes it: opening it (the header, the marker
// scan and the first view) against 3 s, and one ">" step (a 2000-line read and four scope puts) against 150 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/PulsaraBenchRoot.h"
#include "bench/RatioReporter.h"
#include "monitor/app/Program.h"
#include "monitor/globals/Globals.h"
#include "monitor/globals/ListFormat.h"
#include "monitor/globals/TrendFiles.h"
#include "monitor/windows/TrendReviewWindow.h"
#include "monitor/windows/WindowSet.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/UserControl.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/MessageBox.h"

namespace {

using namespace pulsara;

constexpr const char* kFile = "C:\\trend\\hour.txt";
// 54000 records at 15 a second make 3600 s; the three heading lines bring the file to 54,003
// lines.
constexpr int kRecords = 54000;
std::string g_setup_error;

// Returns an empty string on success, otherwise the text that g_setup_error takes over.
std::string write_hour_file() {
  std::string text = list_line({"Elapsed", "File", "Arterial O2", "Heart", "Pulse", "Breath", "Breath", "Error"});
  // Cuts the two-character line end, appends the rate of 15 records a second as one more field,
  // and ends the line again.
  text = text.substr(0, text.size() - 2) + ",15\r\n";
  text += list_line({"Time", "Marker", "Saturation", "Rate", "Distention", "Distention", "Rate", "Code"});
  text += list_line({"(sec)", "(#)", "(%)", "(bpm)", "(um)", "(um)", "(brpm)", "(#)"});
  // The marker is an integer division: records 0 to 8999 carry 0, record 9000 (600 s) the first 1,
  // and the last record, 53999, carries 5.
  for (int i = 0; i < kRecords; ++i)
    text += text_trend_line(static_cast<float>(i) / 15, static_cast<float>(i / 9000), 95.5f, 450 + i % 7,
                            60 + i % 3, 20, 100, 0);
  std::filesystem::create_directories(fm::map_path("C:\\trend"));
  ListFile f;
  if (f.create(kFile) != ERROR_SUCCESS || f.write(text) != ERROR_SUCCESS) return "the trend file could not be written";
  return "";
}

// The named control on Form6 is a user control; the click goes to the Command1 button inside it.
// Form6 must be loaded.
void click(const char* button) {
  fm::forms::constituent_as<fm::forms::CommandButton>(fm::forms::form("Form6")->control(button).get(), "Command1")
      ->click();
}

// "Open Trend File" answered with the file; the scan runs inside the click; then "<" shows the first view.
void open_hour_file() {
  // The answer has to be queued before the click, because the file dialog is asked for while the
  // click runs.
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, kFile});
  click("CommandButton1");
  click("CommandButton3");
}

// Each step needs the one before it, and the first failure stops the sequence with its text in
// g_setup_error, which makes both window benchmarks skip.
bool set_up() {
  g_setup_error = fm::bench::register_pulsara_deliverables("trend_review_bench");
  if (!g_setup_error.empty()) return false;
  prepare_program({installed_layouts()});
  if (!load_program(g_setup_error)) return false;
  fm::forms::DoEvents();  // the diagram's deferred start
  g_setup_error = write_hour_file();
  if (!g_setup_error.empty()) return false;
  // Message boxes get OK, as nobody is there to press it. Returning false leaves other kinds, such
  // as the file dialog, to the answer queued in open_hour_file.
  fm::dialog_set_handler([](const fm::DialogRequest& r, fm::DialogAnswer& a) {
    if (r.kind != "MessageBox") return false;
    a.button = IDOK;
    return true;
  });
  fm::forms::form("Form6")->Show();
  return true;
}

void OpenOneHour(benchmark::State& state) {
  if (!g_setup_error.empty()) {
    state.SkipWithError(g_setup_error.c_str());
    return;
  }
  for (auto _ : state) open_hour_file();
  state.counters["markers"] = trend_review_window()->MarkerCount;
}

void OneStepOn(benchmark::State& state) {
  if (!g_setup_error.empty()) {
    state.SkipWithError(g_setup_error.c_str());
    return;
  }
  // Opening here keeps it out of the timing and lets this benchmark run alone under a filter. The
  // clicks then follow one another with no reset between them.
  open_hour_file();
  for (auto _ : state) click("CommandButton4");
  state.counters["start_line"] = trend_review_window()->ViewStartLine;
}

// Reports the limit as a manual time without waiting for it, so one iteration is enough.
void ThreeSeconds(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(3.0);
}
void OneHundredFiftyMilliseconds(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(0.150);
}

// The iteration count becomes part of the reported name, as in OpenOneHour/iterations:2. Changing
// it here means changing the printRatio call in main, which otherwise finds no entry and prints
// nothing.
BENCHMARK(OpenOneHour)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(OneStepOn)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(ThreeSeconds)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OneHundredFiftyMilliseconds)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  set_up();
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (time per iteration, smaller is faster):\n");
  reporter.printRatio("OpenOneHour/iterations:2", "ThreeSeconds/iterations:1/manual_time", "(goal: below 1)");
  reporter.printRatio("OneStepOn/iterations:20", "OneHundredFiftyMilliseconds/iterations:1/manual_time",
                      "(goal: below 1)");
  // The end is requested first so that the message loop has something to finish on. The dialog
  // handler stays in place until the loop returns, so a message box during shutdown still gets its
  // OK.
  request_program_end();
  run_message_loop();
  fm::dialog_set_handler(nullptr);
  fm::forms::reset_forms_for_test();
  std::error_code ec;
  // With the error code overload a failed removal does not throw, and the result is ignored.
  std::filesystem::remove_all(fm::machine_root(), ec);
  benchmark::Shutdown();
  return 0;
}
