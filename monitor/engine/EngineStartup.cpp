// The start-up steps, in the order they run.
#include "monitor/engine/EngineStartup.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <string>

#include "monitor/engine/UnitGainTable.h"
#include "platform/com/HResult.h"
#include "platform/devlib/Devlib.h"
#include "platform/services/RuntimeFunctions.h"

namespace pulsara {

namespace {

using C = StartupContext;

// ---- The controls the start-up writes -------------------------------------------------------------------------
constexpr ControlName kCombo[] = {{"Form7", "Combo1"},  {"Form7", "Combo2"},  {"Form7", "Combo3"},
                                  {"Form7", "Combo4"},  {"Form7", "Combo5"},  {"Form7", "Combo6"},
                                  {"Form7", "Combo7"},  {"Form7", "Combo8"},  {"Form7", "Combo9"},
                                  {"Form7", "Combo10"}, {"Form7", "Combo11"}, {"Form7", "Combo12"}};
// Takes the number in the control's name, 1 to 12, and not an index: combo(1) is kCombo[0]. There
// is no range check, so 0 or 13 reads outside the table.
const ControlName& combo(int n) { return kCombo[n - 1]; }

constexpr ControlName kScan{"Form1", "AnalogInScan1"};
constexpr ControlName kRedDrive{"Form1", "AnalogOut1"};
constexpr ControlName kIRDrive{"Form1", "AnalogOut2"};
constexpr const auto& kReOutputs = controls::ReOutputs;
constexpr ControlName kGainBits[] = {{"Form1", "DigitalBitOut1"}, {"Form1", "DigitalBitOut2"},
                                     {"Form1", "DigitalBitOut3"}, {"Form1", "DigitalBitOut4"},
                                     {"Form1", "DigitalBitOut5"}, {"Form1", "DigitalBitOut6"},
                                     {"Form1", "DigitalBitOut7"}, {"Form1", "DigitalBitOut8"},
                                     {"Form1", "DigitalBitOut9"}};
constexpr ControlName kToggleSwitches[] = {{"Form1", "CToggleSwitch1"}, {"Form1", "CToggleSwitch2"},
                                           {"Form1", "CToggleSwitch3"}, {"Form1", "CToggleSwitch4"},
                                           {"Form1", "CToggleSwitch5"}, {"Form1", "CToggleSwitch6"},
                                           {"Form1", "CToggleSwitch7"}, {"Form1", "CToggleSwitch8"}};
constexpr ControlName kMainMenuStatus{"Form5", "Text1"};
constexpr ControlName kMainMenuLamp{"Form5", "CLed1"};
constexpr ControlName kUnitNumberBox{"Form1", "Text14"};

// The micro sign, code 181 of the ANSI code page, which the stored layouts cannot hold.
constexpr const char* kMicroSign = "\xC2\xB5";

// A number as the host writes it into a list: no leading blank, the locale's decimal separator.
std::string number_text(double x) { return fm::Variant(x).to_text().value_or(""); }

// ---- Boards -----------------------------------------------------------------------------------------------------
constexpr const char* kInputUnitModels[] = {"Vantor-AI8", "Vantor-AI8P"};
constexpr const char* kOutputUnitModels[] = {"Vantor-AO8", "Vantor-AO8T"};
constexpr std::size_t kBoardNameLength = 25;
constexpr int kHighestBoard = 99;

// Compares the beginning only, and with case. The text from find_units is a fixed 25 characters
// long, with a terminator and blanks after the name, so a test for equality would not match.
bool begins_with_any(const std::string& text, std::span<const char* const> models) {
  return std::any_of(models.begin(), models.end(), [&](const char* m) { return text.starts_with(m); });
}

// ---- The steps --------------------------------------------------------------------------------------------------

void fill_alarm_lists(C& c) {
  // Lists 1 to 4 serve the high limits and 5 to 8 the low ones, in pairs with the same entries.
  // Each default that show_alarm_defaults writes is an entry of its list, such as 120 in list 6;
  // keep it so when a range or step changes. Entries are only added, and the lists are not emptied
  // first.
  EngineControls& ui = c.controls;
  for (int n = 0; n <= 800; n += 5) {
    ui.add_list_item(combo(1), number_text(n));
    ui.add_list_item(combo(5), number_text(n));
  }
  for (int n = 90; n <= 900; n += 10) {
    ui.add_list_item(combo(2), number_text(n));
    ui.add_list_item(combo(6), number_text(n));
  }
  for (int n = 0; n <= 100; ++n) {
    ui.add_list_item(combo(3), number_text(n));
    ui.add_list_item(combo(7), number_text(n));
  }
  // 35 lies off the steps of ten, so it is added by itself, ahead of the loop, to keep the list
  // ascending: 35, 40, 50 and on to 450.
  ui.add_list_item(combo(4), number_text(35));
  ui.add_list_item(combo(8), number_text(35));
  for (int n = 40; n <= 450; n += 10) {
    ui.add_list_item(combo(4), number_text(n));
    ui.add_list_item(combo(8), number_text(n));
  }
  for (int n = 70; n <= 140; n += 10) ui.add_list_item(combo(10), number_text(n) + " %");
  for (int n = 10; n <= 40; n += 10) ui.add_list_item(combo(9), number_text(n) + " %");
  // Counts in tenths and divides by 10.0: 45 gives 4.5, where an integer division would give 4.
  // This list runs downwards, 4.5 to 2.5, and the next one upwards, 5 to 10.
  for (int n = 45; n >= 25; n -= 5) ui.add_list_item(combo(11), number_text(n / 10.0));
  for (int n = 50; n <= 100; n += 5) ui.add_list_item(combo(12), number_text(n / 10.0));
}

void show_main_menu(C& c) {
  c.controls.hide_window("Form1");
  c.controls.show_window("Form5");
}

void set_monitor_options(C& c) {
  c.controls.put_value({"Form4", "Check9"}, fm::Variant(std::int16_t{1}));
  c.controls.set_caption({"Form4", "Check9"}, "Cruise Control ON");
  for (const char* box : {"CheckBox2", "CheckBox3", "CheckBox5", "CheckBox6"})
    c.controls.put_value({"Form4", box}, fm::Variant(true));
  c.controls.put_value({"Form4", "CheckBox4"}, fm::Variant(false));
}

void clear_rail_lamps(C& c) {
  for (const char* lamp : {"CLed3", "CLed4", "CLed5"}) c.controls.put_value({"Form1", lamp}, fm::Variant(false));
}

void set_gain_and_zone_states(C& c) {
  c.engine.currentgain = 1;
  c.engine.RedDCGoal = 4.0f;
  c.engine.IRDCGoal = 4.0f;
  c.engine.peaks.RedPeakState = "between thresholds";
  c.engine.peaks.IRPeakState = "between thresholds";
  c.globals.FileMarkerNumber = 0;
  c.globals.TextRecording = false;
  c.globals.TextFileOpen = false;
  c.globals.AlarmSilenced = false;
}

void hide_marker_texts(C& c) {
  for (const char* form : {"Form4", "Form9", "Form10"}) c.controls.set_visible({form, "Text12"}, false);
}

// The board library's answers are not looked at: a registration or a configuration file that fails changes
// nothing in what follows.
void register_boards(C& c) {
  // The fallback for a search without a match: find_units sets the number only when it finds a
  // unit, and read_unit_number uses it in either case.
  c.engine.boards.InputBoardNumber = 0;
  LONG none[6] = {0, 0, 0, 0, 0, 0};
  const std::array<std::pair<INT, INT>, 3> boards{{{0, 130}, {1, 156}, {2, 163}}};
  for (const auto& [board, type] : boards) {
    // fmAddBoard gets the addresses of these six values, so they are zeroed again for each board;
    // otherwise anything written for one board would go into the registration of the next.
    std::fill(std::begin(none), std::end(none), 0);
    fmAddBoard(board, type, &none[0], &none[1], &none[2], &none[3], &none[4], &none[5]);
  }
  const std::string path = std::string("c:\\bwl\\") + "fm.cfg";
  // Saved before it is loaded, so that the load reads back the boards just registered. The other
  // way round, an older file would be loaded first.
  fmSaveConfig(path.c_str());
  fmLoadConfig(path.c_str());
}

// Every board number is asked; the highest that matches wins.
void find_units(C& c) {
  // Both flags are cleared before the search, since the binding steps rely on them. A match does
  // not end the loop: with input units at boards 1 and 4, InputBoardNumber is first 1 and then 4.
  BoardDetectionState& boards = c.engine.boards;
  c.globals.InputUnitFound = false;
  c.globals.OutputUnitFound = false;
  for (int b = 0; b <= kHighestBoard; ++b) {
    // Blanked for each board, so that a call that writes no name leaves blanks, which match no
    // model, and not the name of the board before.
    boards.BoardNameBuffer.assign(kBoardNameLength, ' ');
    char buffer[kBoardNameLength + 1];
    std::copy(boards.BoardNameBuffer.begin(), boards.BoardNameBuffer.end(), buffer);
    buffer[kBoardNameLength] = '\0';
    // The size passed is 26, the 25 characters of the name and the terminator.
    fmGetBoardName(b, buffer, static_cast<INT>(sizeof buffer));
    boards.BoardNameBuffer.assign(buffer, kBoardNameLength);
    if (begins_with_any(boards.BoardNameBuffer, kInputUnitModels)) {
      boards.InputBoardNumber = b;
      c.globals.InputUnitFound = true;
    }
    if (begins_with_any(boards.BoardNameBuffer, kOutputUnitModels)) {
      boards.OutputBoardNumber = b;
      c.globals.OutputUnitFound = true;
    }
  }
}

void report_input_unit(C& c) {
  if (!c.globals.InputUnitFound) c.controls.set_text(kMainMenuStatus, "Pulsara not Detected");
  else c.controls.set_visible(kMainMenuStatus, false);
}

// Without an input unit board 0 is read all the same.
void read_unit_number(C& c) {
  const INT board = c.engine.boards.InputBoardNumber;
  const std::string text = unit_number_text([board](INT device, INT previous) {
    // Starts from the item read before, so a call that leaves the value alone repeats that item.
    // The answer of fmGetConfig itself is not looked at.
    INT value = previous;
    fmGetConfig(fm::devlib::kBoardInfo, board, device, fm::devlib::kUnitNumberItem, &value);
    return value;
  });
  float unit = unit_number_value(text);
  c.controls.set_text(kUnitNumberBox, fm::Variant(unit).to_text().value_or(""));
  // The lookup is handed engine.control, which holds the UnitGainTable that fill_gain_histories
  // copies from. This step must therefore stay ahead of that one.
  look_up_gain_values(c.engine.control, c.controls, unit);
}

void bind_input_blocks(C& c) {
  // Without an input unit the blocks keep the board they have. Otherwise the scan, both drives and
  // the nine gain bits all go to the same board.
  if (!c.globals.InputUnitFound) return;
  const std::int32_t board = c.engine.boards.InputBoardNumber;
  c.controls.put_board(kScan, board);
  c.controls.put_board(kRedDrive, board);
  c.controls.put_board(kIRDrive, board);
  for (const ControlName& bit : kGainBits) c.controls.put_board(bit, board);
}

void bind_output_blocks(C& c) {
  if (!c.globals.OutputUnitFound) return;
  for (const ControlName& out : kReOutputs) c.controls.put_board(out, c.engine.boards.OutputBoardNumber);
}

void configure_scan(C& c) {
  c.globals.MonitoringHalted = true;
  c.globals.MonitoringPaused = false;
  c.controls.configure_scan(kScan, 300, 217);
}

// Each put runs its block, whose wires carry the value on to the outputs.
void zero_outputs(C& c) {
  // Runs after the two binding steps, so that the zeros go out to the boards found and not to
  // those the blocks had before.
  c.controls.put_value_in({"Form1", "CSlider1"}, 0.0f);
  c.controls.put_value_in({"Form1", "CSlider2"}, 0.0f);
  c.controls.put_value(kRedDrive, fm::Variant(std::int16_t{0}));
  c.controls.put_value(kIRDrive, fm::Variant(std::int16_t{0}));
  for (int i = 0; i < 7; ++i) c.controls.put_value(kToggleSwitches[i], fm::Variant(false));
  // The eighth switch is the exception: it is put on, after the other seven have been put off.
  c.controls.put_value(kToggleSwitches[7], fm::Variant(true));
}

void set_alarm_defaults(C& c) {
  Globals& g = c.globals;
  g.PulseDistentionLowLimit = 10;
  g.HeartRateLowLimit = 120;
  g.SpO2LowLimit = 80;
  g.BreathRateLowLimit = 40;
  g.PulseDistentionHighLimit = 800;
  g.HeartRateHighLimit = 900;
  g.SpO2HighLimit = 100;
  g.BreathRateHighLimit = 450;
  g.DistentionRatioHigh = 1.0f;
  g.DistentionRatioLow = 0.2f;
  // The rate ratios are stored as inverses: 1 / 7.5 is about 0.133 and 1 / 3.5 about 0.286. The
  // high limit is thus the smaller number, which matters to any code that compares with them.
  g.RateRatioHighInverse = static_cast<float>(1.0 / 7.5);
  g.RateRatioLowInverse = static_cast<float>(1.0 / 3.5);
}

// The ten alarm enables start off.
void show_alarm_defaults(C& c) {
  // The same defaults as in set_alarm_defaults, written a second time as text, so a change there
  // needs one here. Percentages stand for ratios, "20 %" for 0.2 and "100 %" for 1.0, and lists 11
  // and 12 show 3.5 and 7.5, not their inverses. number_text gives these two the decimal separator
  // that their list entries have.
  const std::pair<int, std::string> texts[] = {
      {5, "10"},   {6, "120"},  {7, "80"},     {8, "40"},      {1, "800"},              {2, "900"},
      {3, "100"},  {4, "450"},  {9, "20 %"}, {10, "100 %"}, {11, number_text(3.5)}, {12, number_text(7.5)}};
  for (const auto& [n, text] : texts) c.controls.set_text(combo(n), text);
  for (int n = 1; n <= 10; ++n) {
    const std::string box = "Check" + std::to_string(n);
    c.controls.put_value({"Form7", box.c_str()}, fm::Variant(std::int16_t{0}));
  }
}

void set_hold_offs(C& c) {
  c.engine.BreathRate = 0;
  c.engine.evaluation.PulseLostCountdown = 20;
  c.engine.evaluation.BlSpO2HoldCountdown = 8;
  c.engine.evaluation.NewSpO2HoldCountdown = 20;
  c.engine.evaluation.BreathRateStaleCount = 50;
}

void write_micrometre_units(C& c) {
  c.controls.set_visible({"Form9", "Label2"}, false);
  // The two bytes of kMicroSign are the UTF-8 form of the sign, so the text handed to the controls
  // is UTF-8.
  const std::string unit = std::string(kMicroSign) + "m";
  c.controls.set_text({"Form4", "Text13", 0}, unit);
  c.controls.set_text({"Form6", "Text13", 0}, unit);
  c.controls.set_caption({"Form7", "Label9", 0}, "(" + unit + ")");
}

void clear_first_computations(C& c) {
  c.engine.breath.BreathDetectionReady = false;
  c.engine.firstcalcPD = c.engine.firstcalcBD = c.engine.firstcalcHR = false;
  c.engine.firstcalcSpO2 = c.engine.firstcalcRR = false;
  c.globals.FullRestartPending = true;
  c.controls.set_visible({"Form4", "Label3"}, false);
}

void set_beat_interval_limit(C& c) {
  // 300 / 1.5 * 1.2 = 240, as clear_pulse_stage sets it again at each reset.
  c.engine.pulse.BeatIntervalLimit = static_cast<float>(300.0 / 1.5 * 1.2);
  c.globals.ShowFilteredSignal = true;
  c.globals.Pi = Globals::start_pi();
  c.globals.RecordIndex = 0;
}

// Both gain bits of each channel are off (the outputs' start values): entries 3 and 7.
void fill_gain_histories(C& c) {
  // Gives both histories their length of 256; the reset's fill_gain_history overwrites elements
  // but does not resize. Here all 256 elements are filled, with or without a tail sensor. The
  // table must hold the factors of the unit by now, so read_unit_number has to come first.
  const std::array<float, 8>& table = c.engine.control.UnitGainTable;
  c.engine.statistics.IRGainHistory.assign(256, table[7]);
  c.engine.statistics.RedGainHistory.assign(256, table[3]);
}

void accept_beats(C& c) {
  c.globals.BreathRateLost = false;
  c.engine.beat_rate.RedBeatAccepted = true;
  c.engine.beat_rate.IRBeatAccepted = true;
  c.globals.CursorSettleBlocks = 0;
  c.engine.peaks.PulseDetectorSettleCount = 3;
}

void reset_trend_review(C& c) {
  c.controls.put_loop_step({"Form6", "ForLoop1"}, 0);
  c.controls.put_value({"Form11", "Option2"}, fm::Variant(true));
}

void clear_alarm_states(C& c) {
  Globals& g = c.globals;
  g.LowPulseDistentionAlarm = g.LowHeartRateAlarm = g.LowSpO2Alarm = g.LowBreathRateAlarm = false;
  g.HighPulseDistentionAlarm = g.HighHeartRateAlarm = g.HighSpO2Alarm = g.HighBreathRateAlarm = false;
  g.DistentionCompareAlarm = g.RateCompareAlarm = false;
  g.AlarmEntryInvalid = false;
  g.RecorderFileError = false;
  g.DiagSaveCancelled = false;
  c.engine.waitforcalc = 0;
}

// Without pumping: the lamp is seen only in its last state, off.
void blink_main_menu_lamp(C& c) {
  // The repeated puts take up the time, with no timer or wait: 8 blinks of 2 states with 20001
  // puts each make 320,016 puts. Off comes second in each blink, so the lamp ends off.
  for (int blink = 0; blink < 8; ++blink)
    for (bool on : {true, false})
      for (int put = 0; put < 20001; ++put) c.controls.put_value(kMainMenuLamp, fm::Variant(on));
}

void set_averaging_and_smoothing(C& c) {
  c.controls.put_value_in({"Form4", "CSlider1"}, 2.0f);
  c.globals.SmoothWindowLong = 199;
  c.globals.SmoothWindowShort = 99;
}

void stop_averaging_timers(C& c) {
  c.controls.stop_timer({"Form11", "Timer1"});
  c.controls.stop_timer({"Form11", "Timer2"});
}

void reset_averaging_window(C& c) {
  c.controls.put_value({"Form11", "Option4"}, fm::Variant(true));
  c.globals.AutoRunActive = false;
  c.globals.DiagnosticsStarted = false;
  c.controls.set_visible({"Form11", "Text2"}, false);
}

// Their wires set the strip charts' scales.
void set_strip_chart_scales(C& c) {
  c.controls.put_value_in({"Form1", "CSlider3"}, 42.0f);
  c.controls.put_value_in({"Form1", "CKnob1"}, 5.0f);
}

void set_breath_and_delta_thresholds(C& c) {
  c.globals.BreathingCutoff = 25;
  c.globals.BothDCSwinging = false;
  c.engine.redDCdeltaThres = 10;
  c.engine.IrDCdeltaThres = 10;
}

void clear_warnings(C& c) {
  Globals& g = c.globals;
  g.ResetBeatHistory = false;
  g.RedDCTolerance = 0.5f;
  g.IRDCTolerance = 0.5f;
  g.SuppressLightWarning = false;
  g.MonitoringStopped = false;
}

// The order is part of the logic: boards are registered before they are searched, searched before
// the unit number is read and the blocks are bound, and bound before the outputs are zeroed. The
// gain histories need the unit number step done. The text of each entry is also what a
// StartupFailure reports, so it should tell the steps apart.
constexpr StartupStep kSteps[] = {
    {"fill the alarm lists", fill_alarm_lists},
    {"show the main menu", show_main_menu},
    {"set the monitor options", set_monitor_options},
    {"clear the rail lamps", clear_rail_lamps},
    {"set the gain and zone states", set_gain_and_zone_states},
    {"hide the marker texts", hide_marker_texts},
    {"register the boards", register_boards},
    {"find the units", find_units},
    {"report the input unit", report_input_unit},
    {"read the unit number", read_unit_number},
    {"bind the input blocks", bind_input_blocks},
    {"bind the output blocks", bind_output_blocks},
    {"configure the scan", configure_scan},
    {"zero the outputs", zero_outputs},
    {"set the alarm defaults", set_alarm_defaults},
    {"show the alarm defaults", show_alarm_defaults},
    {"set the hold-offs", set_hold_offs},
    {"write the micrometre units", write_micrometre_units},
    {"clear the first computations", clear_first_computations},
    {"set the beat interval limit", set_beat_interval_limit},
    {"fill the gain histories", fill_gain_histories},
    {"accept beats", accept_beats},
    {"reset the trend review", reset_trend_review},
    {"clear the alarm states", clear_alarm_states},
    {"blink the main menu lamp", blink_main_menu_lamp},
    {"set the averaging and smoothing", set_averaging_and_smoothing},
    {"stop the averaging timers", stop_averaging_timers},
    {"reset the averaging window", reset_averaging_window},
    {"set the strip chart scales", set_strip_chart_scales},
    {"set the breath and delta thresholds", set_breath_and_delta_thresholds},
    {"clear the warnings", clear_warnings},
};

}  // namespace

// The span refers to the constant table that run_startup goes through, so it stays valid for the
// whole run of the program.
std::span<const StartupStep> startup_steps() { return kSteps; }

// Runs the steps in table order and stops at the first that throws; steps already done are not
// undone and later ones do not run. An empty result means that all of them went through. Something
// thrown that is neither a DispatchException nor a std::exception passes on to the caller.
std::optional<StartupFailure> run_startup(StartupContext& context) {
  for (const StartupStep& step : kSteps) {
    try {
      // DispatchException is caught first because it brings its own error code; for other
      // exceptions the failure carries E_FAIL and the text of what().
      step.run(context);
    } catch (const fm::DispatchException& e) {
      return StartupFailure{step.name, e.scode(), e.description()};
    } catch (const std::exception& e) {
      return StartupFailure{step.name, E_FAIL, e.what()};
    }
  }
  return std::nullopt;
}

// Builds the unit number from eight items, one character each. All eight are read even after the
// text has ended, and each read is given the value of the one before, the first one 0. Reads of
// 49, 50, -1, 51 and so on give "12": -1 ends the text, and the 51 after it is dropped.
std::string unit_number_text(const std::function<INT(INT device, INT previous)>& read) {
  std::string text;
  bool ended = false;
  INT value = 0;
  for (INT device = 0; device <= 7; ++device) {
    value = read(device, value);
    // Values from 0 to 255 fit one character. A 0 counts as a character too and does not end the
    // text.
    if (value < 0 || value > 255) ended = true;
    if (!ended) text += static_cast<char>(static_cast<unsigned char>(value));
  }
  return text;
}

// Turns the text into a number, "12" into 12. The size is checked before the cast, because
// converting a double beyond the range of float is undefined. In the start-up the exception ends
// the step that reads the unit number, and run_startup reports it as that step's failure.
float unit_number_value(std::string_view text) {
  const double value = fm::Val(text);
  if (std::fabs(value) > FLT_MAX) throw fm::DispatchException(CTL_E_OVERFLOW, "Overflow");
  return static_cast<float>(value);
}

}  // namespace pulsara
