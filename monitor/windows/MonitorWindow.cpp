// The monitor window's procedures and commands.
#include "monitor/windows/MonitorWindow.h"

#include <string_view>
#include <utility>

#include "monitor/engine/EngineWindow.h"
#include "monitor/globals/Globals.h"
#include "monitor/globals/TrendFiles.h"
#include "monitor/windows/SensorPresets.h"
#include "monitor/windows/Smoothing.h"
#include "monitor/windows/WindowControls.h"
#include "platform/com/Dispatch.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/ole/Container.h"

namespace pulsara {

namespace {

constexpr const char* kTitle = "Kemra";
// These scopes are disabled by after_initialize and enabled by each Start/Reset, in both cases
// through their extenders.
constexpr const char* kScopes[] = {"CScope1", "CScope2", "CScope3", "CScope4"};
// The position in this list is the bit's index in a sensor preset's code: code[0] goes to
// CToggleSwitch1. The loop that uses it runs to the size of the code, so a preset must not have
// more than four bits.
constexpr const char* kCodeSwitches[] = {"CToggleSwitch1", "CToggleSwitch2", "CToggleSwitch3", "CToggleSwitch4"};
// The outputs that carry results. AnalogOut1 and AnalogOut2 are left out because they drive the
// LEDs; Pause and Stop set those to zero themselves, also when there is no output unit.
constexpr const char* kReOutputs[] = {"AnalogOut3", "AnalogOut4", "AnalogOut5", "AnalogOut6",
                                      "AnalogOut7", "AnalogOut8", "AnalogOut9"};
// The high bit marks a system colour index rather than an RGB value. Index 8 is the window text
// colour, so the text follows the user's Windows settings.
constexpr std::int32_t kWindowTextColour = static_cast<std::int32_t>(0x80000008u);
// The three bytes are equal, so the red and blue order of the colour value makes no difference.
constexpr std::int32_t kGreyedColour = 0xE0E0E0;
// A double, because the count it is compared with is converted from a text box.
constexpr double kMostMarkers = 50;

// A value that does not convert to a number reads as 0, which the callers cannot tell from a real
// 0.
float single_of(std::string_view form, std::string_view name, std::string_view member) {
  return static_cast<float>(fm::forms::get(control_of(form, name), member).to_r8().value_or(0));
}

void show_window(std::string_view form) {
  if (const fm::ComPtr<fm::forms::Form> w = fm::forms::form(form)) w->Show();
}

void message(const char* text) { fm::forms::MsgBox(text, MB_OK, kTitle); }

// Throws instead of returning null, so callers need no check of their own. CommandButton1_Click
// calls it before it changes anything; without an engine window a start therefore leaves all
// settings as they were.
EngineWindow& engine() {
  EngineWindow* e = engine_window();
  if (!e) throw fm::DispatchException(E_POINTER, "Form1: Object variable not set");
  return *e;
}

// The results re-output on the output unit, when there is one.
void zero_re_outputs(const Globals& g) {
  if (!g.OutputUnitFound) return;
  for (const char* out : kReOutputs) put_on("Form1", out, "Value", 0.0f);
}

void put_break(std::string_view form, std::string_view block) { put_on(form, block, "Break", true); }

}  // namespace

// Makes Smooth_Data callable by name through IDispatch, as member 1 with one long argument and no
// result.
const fm::DispatchTable& MonitorWindow::dispatch_table() {
  using M = fm::Members<MonitorWindow>;
  // A function-local static: it is built at the first call, shared by all instances and lives on
  // after the return, so handing out a reference is sound.
  static const fm::DispatchTable table(IID_IDispatch, "Form4", {
      M::method<&MonitorWindow::call_Smooth_Data, VT_EMPTY, VT_I4>("Smooth_Data", 1),
  });
  return table;
}

// Smooth_Data takes its factor by non-const reference, and LONG is a different type from
// std::int32_t, hence the local copy. Whatever Smooth_Data does to the factor stays here and does
// not reach the caller.
HRESULT MonitorWindow::call_Smooth_Data(LONG smoothingfactor) {
  std::int32_t factor = smoothingfactor;
  Smooth_Data(factor);
  return S_OK;
}

MonitorWindow* monitor_window() { return fm::forms::form_as<MonitorWindow>("Form4"); }

MonitorWindow::MonitorWindow(const std::filesystem::path& layouts) : ProgramWindow("Form4", layouts) {
  on("CommandButton1_Click", &MonitorWindow::CommandButton1_Click);
  on("CommandButton2_Click", &MonitorWindow::CommandButton2_Click);
  on("CommandButton3_Click", &MonitorWindow::CommandButton3_Click);
  on("Command1_Click", &MonitorWindow::Command1_Click);
  on("Command2_Click", &MonitorWindow::Command2_Click);
  on("Command12_Click", &MonitorWindow::Command12_Click);
  on("Command5_Click", &MonitorWindow::Command5_Click);
  on("Command3_Click", &MonitorWindow::Command3_Click);
  on("Command4_Click", &MonitorWindow::Command4_Click);
  on("Command8_Click", &MonitorWindow::Command8_Click);
  on("Command9_Click", &MonitorWindow::Command9_Click);
  on("Command10_Click", &MonitorWindow::Command10_Click);
  on("WriteVerixFile1_FileError", &MonitorWindow::WriteVerixFile1_FileError);
  on("Check9_Click", &MonitorWindow::Check9_Click);
  // Command6, Command7, the scale checks 1 to 8 and User1 get their handlers there, not in the
  // list above.
  bind_trend_handlers();
}

// Smoothing has to come first, because the texts are made from the same globals and engine values
// that it has just worked on.
void MonitorWindow::Smooth_Data(std::int32_t& smoothingfactor) {
  Globals& g = globals();
  const EngineValues& engine = engine_values();
  smooth_vital_signs(g, engine, smoothingfactor);
  // With the displays off the loop runs over an empty list: no box is written, but the smoothing
  // above and the shift below still take place. A missing window or box is skipped without
  // stopping the others.
  for (const ValueText& t : engine_displays_shown() ? vital_sign_texts(g, engine) : std::vector<ValueText>{}) {
    fm::ComPtr<fm::forms::Form> window = fm::forms::form(t.window);
    if (fm::ComPtr<IDispatch> box = window ? window->control(t.control) : nullptr) fm::forms::put(box, "Text", t.text);
  }
  // Outside the display test on purpose of order and effect: the trend moves on at each call, also
  // while nothing is displayed.
  g.ShiftTrendHistory();
}

void MonitorWindow::after_initialize() {
  // Through the extender's own Enabled, in scope order.
  for (const char* scope : kScopes)
    if (fm::ComPtr<IDispatch> extender = control(scope))
      fm::DispatchDriver(extender).put(fm::ole::kExtEnabled, fm::Variant(false));
}

// ---- Start/Reset, Pause, Stop -----------------------------------------------------------------------------------

// Start/Reset. After a Pause it resumes with the saved drives: no preset, no gain reset, nothing cleared.
void MonitorWindow::CommandButton1_Click() {
  Globals& g = globals();
  EngineWindow& e = engine();
  g.DCGoalAdjusted = false;
  // Each slider's wire takes its value to its LED output too.
  put_on("Form1", "CSlider1", "ValueIn", g.SavedIRDrive);
  // Slider 1 and AnalogOut2 belong to the infrared LED, slider 2 and AnalogOut1 to the red one, so
  // the numbers cross. The two lines below read ValueOut, hence both inputs must be put before
  // them.
  put_on("Form1", "CSlider2", "ValueIn", g.SavedRedDrive);
  put_on("Form1", "AnalogOut1", "Value", single_of("Form1", "CSlider2", "ValueOut"));
  put_on("Form1", "AnalogOut2", "Value", single_of("Form1", "CSlider1", "ValueOut"));
  e.waitforcalc = 0;
  // A resume must skip this block, or the preset would overwrite the saved drives just put back.
  if (!g.MonitoringPaused) {
    // Without a preset the code switches, goals, tolerances and drives stay as they are, but the
    // gain is still reset below.
    if (const SensorPreset* p = sensor_preset(g)) {
      for (std::size_t bit = 0; bit < p->code.size(); ++bit) put_on("Form1", kCodeSwitches[bit], "Value", p->code[bit]);
      g.StartGain = p->StartGain;
      g.RedDCGoalPreset = p->RedDCGoalPreset;
      g.IRDCGoalPreset = p->IRDCGoalPreset;
      // The references go in before the drives. The sliders' wires write the LED outputs as well,
      // so in the reverse order the references would replace the preset's drives.
      put_on("Form1", "CSlider1", "ValueIn", p->IRReference);
      put_on("Form1", "CSlider2", "ValueIn", p->RedReference);
      put_on("Form1", "AnalogOut1", "Value", p->RedDrive);
      put_on("Form1", "AnalogOut2", "Value", p->IRDrive);
      e.RedDCGoal = p->RedDCGoal;
      e.IRDCGoal = p->IRDCGoal;
      g.RedDCTolerance = p->RedDCTolerance;
      g.IRDCTolerance = p->IRDCTolerance;
    }
    // The lowest gain step.
    for (const char* gain : {"CToggleSwitch5", "CToggleSwitch6", "CToggleSwitch7"}) put_on("Form1", gain, "Value", false);
    // Switched on after the other three are off, so that two gain switches are not on together.
    // The switches, currentgain and Text3 all state the same step and have to change together.
    put_on("Form1", "CToggleSwitch8", "Value", true);
    e.currentgain = 1;
    put_on("Form1", "Text3", "Text", "1");
  }
  // Cleared only now, because the test above still needed it.
  g.MonitoringPaused = false;
  g.MonitoringHalted = false;
  for (const char* scope : kScopes) fm::DispatchDriver(control(scope)).put(fm::ole::kExtEnabled, fm::Variant(true));
  // Pause clears this flag, so a resume keeps the trends and the engine's buffers. It is set again
  // below: after Start, Pause, Start, one more Start clears everything.
  if (g.FullRestartPending) {
    clear_trend_values(g);
    e.RestartClearBuffers();
    // After a Stop the user is asked whether the sensor changed; the start goes on while the question is up.
    if (g.MonitoringStopped) {
      show_window("Form23");
      // Cleared at once, so the question comes up once for each Stop and not at every later
      // restart.
      g.MonitoringStopped = false;
    }
  }
  g.FullRestartPending = true;
  // These four are put back at every start, whether it resumes or begins anew.
  e.redDCOK = false;
  e.irDCOK = false;
  e.redDCdeltaThres = 10;
  e.IrDCdeltaThres = 10;
}

// Pause: the LEDs go dark and their drives are kept for the next Start/Reset. A recording stays open.
void MonitorWindow::CommandButton2_Click() {
  Globals& g = globals();
  // The drives must be read before the outputs go to zero; otherwise the next Start/Reset would
  // resume with dark LEDs. It feeds them back through the sliders.
  g.SavedIRDrive = single_of("Form1", "AnalogOut2", "Value");
  g.SavedRedDrive = single_of("Form1", "AnalogOut1", "Value");
  put_on("Form1", "AnalogOut1", "Value", 0.0f);
  put_on("Form1", "AnalogOut2", "Value", 0.0f);
  g.FullRestartPending = false;
  g.MonitoringPaused = true;
  // Command1_Click tests this flag, so a paused session may be left for the main menu just as a
  // stopped one.
  g.MonitoringHalted = true;
  zero_re_outputs(g);
  put_break("Form11", "Timer1");
}

// Stop: refused while a trend file records.
void MonitorWindow::CommandButton3_Click() {
  Globals& g = globals();
  // The test comes before any change, so a refused Stop leaves monitoring running as it was.
  if (g.TextRecording || g.RecorderRecording) {
    message("Must stop recording before stopping program");
    return;
  }
  g.MonitoringStopped = true;
  // The sliders go to zero before the outputs they are wired to. Pause leaves the sliders alone,
  // and Stop does not touch the saved drives.
  put_on("Form1", "CSlider1", "ValueIn", 0.0f);
  put_on("Form1", "CSlider2", "ValueIn", 0.0f);
  put_on("Form1", "AnalogOut1", "Value", 0.0f);
  put_on("Form1", "AnalogOut2", "Value", 0.0f);
  g.MonitoringHalted = true;
  zero_re_outputs(g);
  // Overrides the false that an earlier Pause may have left, so the start after a Stop clears the
  // trends and buffers.
  g.FullRestartPending = true;
  // Pause breaks only Timer1 of Form11; Stop also ends the input scan and Timer2.
  put_break("Form1", "AnalogInScan1");
  put_break("Form11", "Timer1");
  put_break("Form11", "Timer2");
}

// ---- The window's other commands --------------------------------------------------------------------------------

// Main Menu: both refusals can show, one after the other.
void MonitorWindow::Command1_Click() {
  Globals& g = globals();
  bool refused = false;
  if (g.TextRecording || g.RecorderRecording) {
    message("Must stop recording before closing program");
    refused = true;
  }
  if (!g.MonitoringHalted) {
    message("Must stop data monitoring before closing program");
    refused = true;
  }
  if (refused) return;
  Hide();
  fm::forms::DoEvents();
  show_window("Form5");
  put_on("Form5", "Label2", "Visible", true);
  // Lets the waiting messages through, so that Form5 and its label can be painted before the steps
  // below.
  fm::forms::DoEvents();
  // The line the subject set-up raised.
  put_on("Form1", "DigitalBitOut5", "BitValue", std::int16_t{0});
  // The wait: no message is dispatched while it lasts, so one disable stands for all its passes.
  put_on("Form5", "Command3", "Enabled", false);
  put_on("Form5", "Command3", "Enabled", true);
  put_on("Form5", "Label2", "Visible", false);
  // Leaving for the main menu drops the pending sensor question, so the next start does not show
  // Form23.
  g.MonitoringStopped = false;
}

// Form9 takes this window's place, whereas Form11 and Form10 below open beside it.
void MonitorWindow::Command2_Click() {
  Hide();
  show_window("Form9");
}

void MonitorWindow::Command12_Click() { show_window("Form11"); }

void MonitorWindow::Command5_Click() { show_window("Form10"); }

// Set Alarms: this window waits while the limits are edited; the high limits first.
void MonitorWindow::Command3_Click() {
  const Globals& g = globals();
  set_enabled(false);
  show_window("Form7");
  // The order is tied to the combo boxes: limits[0] goes to Combo1 and limits[4], the low limit of
  // pulse distention, to Combo5. Reordering the list would show limits in the wrong boxes.
  const float limits[] = {g.PulseDistentionHighLimit, g.HeartRateHighLimit, g.SpO2HighLimit, g.BreathRateHighLimit,
                          g.PulseDistentionLowLimit,  g.HeartRateLowLimit,  g.SpO2LowLimit,  g.BreathRateLowLimit};
  for (std::size_t i = 0; i < std::size(limits); ++i)
    put_on("Form7", "Combo" + std::to_string(i + 1), "Text", fm::Variant(limits[i]).to_text().value_or(""));
}

void MonitorWindow::MarkTrendFile() {
  Globals& g = globals();
  if (!g.TextRecording && !g.RecorderRecording) {
    message("Must be Recording to save File Markers");
    return;
  }
  // The count lives in the text only; whatever is not a number stops here with the conversion's error.
  const fm::ComPtr<IDispatch> count_box = control("Text11");
  const std::optional<double> count = fm::forms::get(count_box, "Text").to_r8();
  if (!count) throw fm::DispatchException(DISP_E_TYPEMISMATCH, "Text11: Type mismatch");
  // At 49 the marker is accepted and the text becomes 50; at 50 it is refused.
  if (*count > kMostMarkers - 1) {
    message("50 File Markers have been used");
    return;
  }
  // Exactly the value LoadData compares with; once it has passed its drawing step it sets the
  // field back to 0. It is set after all checks, so a refused marker leaves no trace in the trend.
  engine().filespike = 1000;
  g.FileMarkerNumber += 1;
  fm::forms::put(count_box, "Text", fm::Variant(*count + 1).to_text().value_or(""));
  // Copied from the box rather than formatted again, so both windows show the same text.
  put_on("Form9", "Text1", "Text", fm::forms::get(count_box, "Text"));
}

// Clear Charts: the cursor read-outs back to "-", the values greyed at "0" here and on the summary window.
void MonitorWindow::Command8_Click() {
  clear_trend_values(globals());
  for (const char* cursor : {"Text1", "Text2", "Text16", "Text3", "Text4", "Text5"}) {
    // The cursor read-out may have greyed these boxes for an error code, so the colour is put back
    // along with the text.
    put_on("Form4", cursor, "ForeColor", kWindowTextColour);
    put_on("Form4", cursor, "Text", "-");
  }
  // Only the first entry names std::pair; the others take their type from it.
  for (const auto& [form, box] : {std::pair{"Form4", "Text6"}, {"Form4", "Text15"}, {"Form4", "Text7"},
                                  {"Form4", "Text8"}, {"Form4", "Text9"}, {"Form9", "Text6"}, {"Form9", "Text2"},
                                  {"Form9", "Text7"}, {"Form9", "Text8"}, {"Form9", "Text9"}}) {
    put_on(form, box, "ForeColor", kGreyedColour);
    put_on(form, box, "Text", "0");
  }
}

void MonitorWindow::Command9_Click() {
  Globals& g = globals();
  g.AlarmSilenced = !g.AlarmSilenced;
  // The caption follows the flag after the flip: once the alarm is silenced, the button offers to
  // turn the sound on.
  put_on("Form4", "Command9", "Caption", g.AlarmSilenced ? "Turn Sound On" : "Alarm Silent");
}

// Without a recording it offers the file types; with one it ends it.
void MonitorWindow::Command10_Click() {
  Globals& g = globals();
  if (!g.TextRecording && !g.RecorderRecording) {
    show_window("Form8");
    set_enabled(false);
    return;
  }
  // Two separate tests, so one click ends both kinds of recording if both flags are set.
  if (g.TextRecording) stop_text_recording(g);
  if (g.RecorderRecording) stop_recorder_recording(g);
}

void MonitorWindow::WriteVerixFile1_FileError(fm::forms::EventArgs& a) {
  // An argument that is no number is passed on as code 0.
  recorder_file_error(globals(), a.arg(0).to_i4().value_or(0));
}

void MonitorWindow::Check9_Click() {
  // Only the value 1 counts as on; any other value, or one that cannot be read, gives the OFF
  // caption. The handler changes nothing but the caption, and the choice itself stays in the check
  // box.
  const bool on = fm::forms::get(control("Check9"), "Value").to_i4().value_or(0) == 1;
  put_on("Form4", "Check9", "Caption", on ? "Cruise Control ON" : "Cruise Control OFF");
}

}  // namespace pulsara
