// The averaging diagnostics window's handlers and its diagnostic file.
#include "monitor/windows/AveragingDiagnosticsWindow.h"

#include <cstdio>
#include <string_view>

#include "monitor/globals/Globals.h"
#include "monitor/globals/ListFormat.h"
#include "monitor/globals/TrendFiles.h"
#include "monitor/windows/WindowControls.h"
#include "platform/com/Convert.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/services/RuntimeFunctions.h"
#include "platform/services/WinError.h"
#include "platform/win/Clock.h"

namespace pulsara {

namespace {

// Runs timed averagings of five vital signs and appends their rounded means to a text file. A run
// clears the shared sums and flags in the globals, sets AveragingActive and arms Timer2 as a
// time-out. In an auto run Timer1 starts each further averaging, and AutoRunActive is true only
// while one is under way: writing the line clears it and the next Timer1 tick sets it again.
// DiagDataWritten guards against writing one data set twice by hand. Choosing a file goes through
// a dialog whose cancel handler reports back through DiagSaveCancelled.
constexpr const char* kForm = "Form11";
constexpr const char* kTitle = "Kemra";
// In the order pulse distention, breath distention, heart rate, SpO2, breath rate. The done array
// in User2_RunBlock is matched to these boxes by index, so both must change together.
constexpr const char* kBoxes[] = {"Text6", "Text15", "Text7", "Text8", "Text9"};
constexpr const char* kPeriods[] = {"Option4", "Option5", "Option6"};
// Parallel to kPeriods: the second option, Option5, gives 600000 ms, which is 10 minutes.
constexpr float kPeriodMs[] = {300000, 600000, 900000};
constexpr std::int32_t kLightGrey = 0xE0E0E0;
constexpr std::int32_t kGrey = 0xC0C0C0;
constexpr std::int32_t kLightGreen = 0x80FF80;
constexpr std::int32_t kYellow = 0x00FFFF;
constexpr std::int32_t kGreen = 0x00C000;

fm::ComPtr<IDispatch> control(const char* name) { return control_of(kForm, name); }
template <class V>
void put(const char* name, const char* member, V&& value) {
  fm::forms::put(control(name), member, std::forward<V>(value));
}
bool selected(const char* option) { return fm::forms::get(control(option), "Value").to_bool().value_or(false); }
float slider_value() { return static_cast<float>(fm::forms::get(control("CSlider1"), "ValueOut").to_r8().value_or(0)); }
void message(const std::string& text) { fm::forms::MsgBox(text, MB_OK, kTitle); }

void show_status(const char* text, std::int32_t back) {
  put("Text2", "Text", text);
  put("Text2", "BackColor", back);
}

void stop_timer(const char* timer) {
  put(timer, "Break", true);
  put(timer, "TimerEnabled", false);
}

// The present moment as a date value of the platform clock.
DATE now() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{t.wYear}, unsigned{t.wMonth},
                unsigned{t.wDay}, unsigned{t.wHour}, unsigned{t.wMinute}, unsigned{t.wSecond});
  // The text holds only ASCII characters, so widening it one character at a time is enough for the
  // parser.
  const std::string_view s(text);
  return fm::parse_date_text(std::u16string(s.begin(), s.end())).value_or(0);
}

// The five values of a line: the completed means rounded, 0 for the others. The manual write leaves breath
// distention out for an awake subject.
void prepare_values(Globals& g, bool manual) {
  const auto rounded = [](bool done, float mean, int decimals) {
    // An unfinished mean is replaced by 0 even if it already holds a partial value. With one
    // decimal, a finished 412.36 becomes 412.4.
    return done ? static_cast<float>(fm::Round(mean, decimals)) : 0.0f;
  };
  g.DiagPulseDistention = rounded(g.AvgDonePulseDistention, g.AvgPulseDistention, 1);
  g.DiagHeartRate = rounded(g.AvgDoneHeartRate, g.AvgHeartRate, 0);
  g.DiagSpO2 = rounded(g.AvgDoneSpO2, g.AvgSpO2, 1);
  g.DiagBreathRate = rounded(g.AvgDoneBreathRate, g.AvgBreathRate, 0);
  g.DiagBreathDistention = rounded(g.AvgDoneBreathDistention, g.AvgBreathDistention, 1);
  if (manual && g.SubjectAwake) g.DiagBreathDistention = 0;
}

std::string data_line(const Globals& g) {
  // Long date followed by long time, in the form the system's regional settings give them.
  const std::string when = fm::Format(now(), "dddddd ttttt");
  // The order must match the columns of the three header lines in start_new_file: breath
  // distention comes second and breath rate last.
  return list_line({std::string_view(when), g.DiagPulseDistention, g.DiagBreathDistention, g.DiagHeartRate,
                    g.DiagSpO2, g.DiagBreathRate});
}

// The data-set counter as the runtime reads its text, one more.
void count_data_set() {
  // Text without a leading number reads as 0, so an empty counter becomes 1.
  const double n = fm::Val(fm::forms::get(control("Text1"), "Text").to_text().value_or(""));
  put("Text1", "Text", fm::Variant(n + 1).to_text().value_or(""));
}

}  // namespace

const fm::DispatchTable& AveragingDiagnosticsWindow::dispatch_table() {
  using M = fm::Members<AveragingDiagnosticsWindow>;
  // Built once, on the first call. The name is what a late-bound caller looks up, so it has to
  // stay as that caller spells it.
  static const fm::DispatchTable table(IID_IDispatch, kForm, {
      M::method<&AveragingDiagnosticsWindow::call_writecontdatatofile, VT_EMPTY>("writecontdatatofile", 1),
  });
  return table;
}

HRESULT AveragingDiagnosticsWindow::call_writecontdatatofile() {
  writecontdatatofile();
  // A failed write is told in a message box by write_line and does not show in this result.
  return S_OK;
}

AveragingDiagnosticsWindow* averaging_window() { return fm::forms::form_as<AveragingDiagnosticsWindow>(kForm); }

AveragingDiagnosticsWindow::AveragingDiagnosticsWindow(const std::filesystem::path& layouts)
    : ProgramWindow(kForm, layouts) {
  on("Command1_Click", &AveragingDiagnosticsWindow::Command1_Click);
  on("Command2_Click", &AveragingDiagnosticsWindow::Command2_Click);
  on("Command3_Click", &AveragingDiagnosticsWindow::Command3_Click);
  on("Command4_Click", &AveragingDiagnosticsWindow::Command4_Click);
  on("Command5_Click", &AveragingDiagnosticsWindow::Command5_Click);
  on("Option2_Click", &AveragingDiagnosticsWindow::Option2_Click);
  on("FmFileSaveDlg1_CancelChosen", &AveragingDiagnosticsWindow::FmFileSaveDlg1_CancelChosen);
  on("User1_RunBlock", &AveragingDiagnosticsWindow::User1_RunBlock);
  on("User2_RunBlock", &AveragingDiagnosticsWindow::User2_RunBlock);
}

void AveragingDiagnosticsWindow::start_averaging() {
  Globals& g = globals();
  // A new averaging is a new data set, so Command3_Click may write again.
  g.DiagDataWritten = false;
  g.AvgTimePulseDistention = g.AvgTimeBreathDistention = g.AvgTimeHeartRate = g.AvgTimeSpO2 = g.AvgTimeBreathRate = 0;
  g.AvgCountPulseDistention = g.AvgCountBreathDistention = g.AvgCountHeartRate = g.AvgCountSpO2 =
      g.AvgCountBreathRate = 0;
  g.AvgPulseDistention = g.AvgBreathDistention = g.AvgHeartRate = g.AvgSpO2 = g.AvgBreathRate = 0;
  g.AvgDonePulseDistention = g.AvgDoneHeartRate = g.AvgDoneSpO2 = g.AvgDoneBreathRate = false;
  // An awake subject's breath distention keeps its flag.
  if (!g.SubjectAwake) g.AvgDoneBreathDistention = false;
  g.AverageSeconds = slider_value();
  // Set after the sums, counts, means and the averaging time, so the averaging is never marked
  // active on values left from the previous one.
  g.AveragingActive = true;
  for (const char* box : kBoxes) {
    put(box, "Text", "Processing...");
    put(box, "ForeColor", kLightGrey);
  }
}

// Three times the averaging time (six for an awake subject); a slider at 0 starts no period.
void AveragingDiagnosticsWindow::arm_time_out() {
  // The slider gives seconds and the timer takes milliseconds: 10 s gives 30000, or 60000 for an
  // awake subject.
  const float interval = slider_value() * (globals().SubjectAwake ? 6 : 3) * 1000;
  put("Timer2", "Interval", interval);
  put("Timer2", "TimerEnabled", true);
}

void AveragingDiagnosticsWindow::Command1_Click() {
  // Starting again during an auto run would clear the sums it is still collecting.
  if (globals().AutoRunActive) return;
  start_averaging();
  arm_time_out();
}

void AveragingDiagnosticsWindow::Command2_Click() {
  Hide();
  if (const fm::ComPtr<fm::forms::Form> m = fm::forms::form("Form4")) m->Show();
}

bool AveragingDiagnosticsWindow::start_new_file(const char* data_sets) {
  Globals& g = globals();
  // The caller picks the starting count: "1" when it writes a line without counting it, "0" when
  // the lines to come are counted as they are written.
  put("Text1", "Text", data_sets);
  DiagFileName = "C:\\Diagnostic " + trend_time_stamp() + ".txt";
  const fm::ComPtr<IDispatch> dialog = control("FmFileSaveDlg1");
  // Its ControlIn is wired: only the ControlIn put opens the dialog.
  fm::forms::put(dialog, "InitialFileName", DiagFileName);
  fm::forms::put(dialog, "DefaultExtension", "txt");
  fm::forms::put(dialog, "ControlIn", true);
  // Replaces the suggested name with the one the dialog holds after it was opened.
  DiagFileName = fm::forms::get(dialog, "FileName").to_text().value_or("");
  put("Option2", "Value", false);
  put("Option1", "Enabled", true);
  put("Option1", "Value", true);
  put("Label2", "Caption", DiagFileName);
  // Raised by FmFileSaveDlg1_CancelChosen. The options were already switched to the existing-file
  // state above, so a cancel puts New File back and disables Option1 again. Resetting the flag
  // keeps it from cancelling the next attempt.
  if (g.DiagSaveCancelled) {
    g.DiagSaveCancelled = false;
    put("Option2", "Value", true);
    put("Option1", "Enabled", false);
    put("Option1", "Value", false);
    g.DiagDataWritten = false;
    return false;
  }
  ListFile file;
  // The headers are written only if the file could be created, and either failure leads to the one
  // message below.
  const bool made = file.create(DiagFileName) == ERROR_SUCCESS &&
                    file.write(list_line({"", "Pulse", "Breath", "Heart", "Arterial O2", "Breath"}) +
                               list_line({"", "Distention", "Distention", "Rate", "Saturation", "Rate"}) +
                               list_line({"", "(um)", "(um)", "(bpm)", "(%)", "(brpm)"})) == ERROR_SUCCESS;
  if (!made) message("Could not write the diagnostic file " + DiagFileName);
  return made;
}

// One data line at the file's end; the counter counts it and the set is written. A write with no file chosen,
// or one that fails, is told and changes nothing.
void AveragingDiagnosticsWindow::write_line(bool count) {
  Globals& g = globals();
  if (DiagFileName.empty()) {
    message("No diagnostic file has been chosen");
    return;
  }
  ListFile file;
  if (file.open_to_append(DiagFileName) != ERROR_SUCCESS || file.write(data_line(g)) != ERROR_SUCCESS) {
    message("Could not write the diagnostic file " + DiagFileName);
    return;
  }
  file.close();
  // Reached only after a successful write, so the counter and DiagDataWritten do not move for a
  // line that was not stored.
  if (count) count_data_set();
  g.DiagDataWritten = true;
}

void AveragingDiagnosticsWindow::Command3_Click() {
  Globals& g = globals();
  if (g.DiagDataWritten) message("This data set has already been written to file");
  if (g.AutoRunActive) return;
  // Not reached during an auto run, so a press of the button leaves the auto run's values alone.
  prepare_values(g, true);
  if (g.DiagDataWritten) return;
  if (selected("Option2")) {
    // The new file's counter already reads 1.
    if (start_new_file("1")) write_line(false);
  } else {
    write_line(true);
  }
}

// Reached from the engine's call or from the time-out in User2_RunBlock. Whatever has not finished
// is written as 0. Stopping Timer2 keeps the time-out from adding a second line for the same set,
// while Timer1 is left running for the next period.
void AveragingDiagnosticsWindow::writecontdatatofile() {
  Globals& g = globals();
  prepare_values(g, false);
  write_line(true);
  stop_timer("Timer2");
  g.AutoRunActive = false;
  show_status("Auto Run Diagnostic is Active", kGreen);
}

void AveragingDiagnosticsWindow::Command4_Click() {
  // With this false, a later Timer2 tick ends the averaging in progress without writing a line.
  globals().AutoRunActive = false;
  stop_timer("Timer1");
  put("Text2", "Visible", false);
  for (const char* option : kPeriods) put(option, "BackColor", kGrey);
  put("Option2", "Enabled", true);
}

void AveragingDiagnosticsWindow::Command5_Click() {
  Globals& g = globals();
  g.AutoRunActive = true;
  put("Option2", "Enabled", false);
  put("Text2", "Visible", true);
  show_status("Auto Run Diagnostic is Executing", kYellow);
  const char* period = nullptr;
  float period_ms = 0;
  for (std::size_t i = 0; i < std::size(kPeriods); ++i) {
    const bool on = selected(kPeriods[i]);
    put(kPeriods[i], "BackColor", on ? kLightGreen : kGrey);
    // The first selected option wins. The loop still goes on, so that the remaining options get
    // their colours.
    if (on && !period) {
      period = kPeriods[i];
      period_ms = kPeriodMs[i];
    }
  }
  start_averaging();
  // Returning here leaves both timers unstarted. On a cancel, the dialog's handler has already
  // ended the averaging begun above.
  if (selected("Option2") && !start_new_file("0")) return;
  // With no period selected, Timer1 keeps the interval it had.
  if (period) put("Timer1", "Interval", period_ms);
  put("Timer1", "TimerEnabled", true);
  // The first averaging runs at once; Timer1 brings the following ones.
  arm_time_out();
}

void AveragingDiagnosticsWindow::User1_RunBlock() {
  put("User1", "Value", fm::forms::get(control("User1"), "InputX"));
  show_status("Auto Run Diagnostic is Executing", kYellow);
  globals().AutoRunActive = true;
  start_averaging();
  arm_time_out();
}

void AveragingDiagnosticsWindow::User2_RunBlock() {
  Globals& g = globals();
  // Comes first because it depends on AutoRunActive, which the call clears. An averaging started
  // by hand times out without writing.
  if (selected("Option1") && g.AutoRunActive) writecontdatatofile();
  // Breath distention counts as done for an awake subject, so the time-out leaves its box as it
  // is.
  const bool done[] = {g.AvgDonePulseDistention, g.AvgDoneBreathDistention || g.SubjectAwake, g.AvgDoneHeartRate,
                       g.AvgDoneSpO2, g.AvgDoneBreathRate};
  for (std::size_t i = 0; i < std::size(kBoxes); ++i)
    if (!done[i]) put(kBoxes[i], "Text", "0");
  put("User2", "Value", true);
  g.AveragingActive = false;
  stop_timer("Timer2");
}

void AveragingDiagnosticsWindow::FmFileSaveDlg1_CancelChosen() {
  Globals& g = globals();
  // start_new_file tests this once the dialog call returns. The rest ends the averaging and any
  // auto run, also when the dialog came from a manual write.
  g.DiagSaveCancelled = true;
  g.AutoRunActive = false;
  put("Text2", "Visible", false);
  stop_timer("Timer1");
  g.AveragingActive = false;
  for (const char* box : kBoxes) {
    put(box, "Text", "0");
    put(box, "ForeColor", kLightGrey);
  }
}

void AveragingDiagnosticsWindow::Option2_Click() {
  // During an auto run a click on New File is turned back to the current file; otherwise the
  // choice stands.
  if (!globals().AutoRunActive) return;
  put("Option2", "Value", false);
  put("Option1", "Value", true);
}

}  // namespace pulsara
