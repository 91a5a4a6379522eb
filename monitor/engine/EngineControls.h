// The one way the engine's stages reach the windows: each read of an option or a block and each write of a
// display, an output or a block is a named operation here. LiveControls works on the loaded windows, late-bound;
// RecordingControls answers scripted reads and keeps every write in one trace, for tests of a stage alone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "monitor/engine/Transforms.h"
#include "platform/com/Dispatch.h"

namespace pulsara {

// A control of one of the program's windows: "Form4.CheckBox2", an element of a control array "Form4.Text13(0)";
// with an empty name the window itself, "Form5".
struct ControlName {
  const char* form;
  const char* name;
  int index = -1;
  std::string text() const;
};

// The controls the stages name.
namespace controls {
inline constexpr ControlName User1{"Form1", "User1"};
inline constexpr ControlName User2{"Form1", "User2"};
inline constexpr ControlName User3{"Form1", "User3"};
inline constexpr ControlName User4{"Form1", "User4"};
inline constexpr ControlName User5{"Form1", "User5"};
inline constexpr ControlName MotionRejection{"Form4", "CheckBox2"};
// The front end's.
inline constexpr ControlName GainStepSwitches[4] = {
    {"Form1", "CToggleSwitch5"}, {"Form1", "CToggleSwitch6"}, {"Form1", "CToggleSwitch7"}, {"Form1", "CToggleSwitch8"}};
inline constexpr ControlName TriComp{"Form4", "Check10"};
inline constexpr ControlName NewMethod{"Form4", "CheckBox3"};
inline constexpr ControlName FilterTenTimes{"Form4", "CheckBox5"};
inline constexpr ControlName Averaging{"Form4", "CSlider1"};
// The re-outputs of the file marker, saturation, heart rate, pulse distention, breath rate, error code and
// breath distention.
inline constexpr ControlName ReOutputs[7] = {{"Form1", "AnalogOut3"}, {"Form1", "AnalogOut4"}, {"Form1", "AnalogOut5"},
                                             {"Form1", "AnalogOut6"}, {"Form1", "AnalogOut7"}, {"Form1", "AnalogOut8"},
                                             {"Form1", "AnalogOut9"}};
inline constexpr ControlName CursorMessage{"Form4", "Label3"};
inline constexpr ControlName RailSamples{"Form16", "Text1"};
inline constexpr ControlName RailPercent{"Form16", "Text2"};
inline constexpr ControlName RailEntries{"Form16", "Text3"};
inline constexpr ControlName PulseSpectrumScope{"Form12", "CScope1"};
inline constexpr ControlName BandKernelScope{"Form12", "CScope2"};
inline constexpr ControlName InverseScope{"Form17", "CScope2"};
inline constexpr ControlName DCSpectrumScope{"Form17", "CScope3"};

// The pulse stage's.
inline constexpr ControlName FlowmeshFilter{"Form4", "CheckBox4"};
// The low-pass filters of the red DC, infrared DC, red pulse and infrared pulse.
inline constexpr ControlName FIRFilters[4] = {
    {"Form1", "CFIRFilter1"}, {"Form1", "CFIRFilter2"}, {"Form1", "CFIRFilter3"}, {"Form1", "CFIRFilter4"}};
inline constexpr ControlName MonitorPleth{"Form4", "CStripChart1"};
inline constexpr ControlName LargePleth{"Form9", "CStripChart1"};
inline constexpr ControlName RawChart{"Form1", "CStripChart1"};
inline constexpr ControlName RedChart{"Form1", "CStripChart2"};
inline constexpr ControlName IRChart{"Form1", "CStripChart3"};
inline constexpr ControlName PulseRateText{"Form1", "NumericText2"};
inline constexpr ControlName RedRateText{"Form1", "NumericText4"};
inline constexpr ControlName IRRateText{"Form1", "NumericText5"};
inline constexpr ControlName IRRefSlider{"Form1", "CSlider1"};
inline constexpr ControlName RedRefSlider{"Form1", "CSlider2"};
inline constexpr ControlName MonitorClock{"Form4", "Text10"};
// The engine window's diagnostic texts Text1 to Text13, element k - 1 for Textk.
inline constexpr ControlName EngineTexts[13] = {
    {"Form1", "Text1"},  {"Form1", "Text2"},  {"Form1", "Text3"},  {"Form1", "Text4"},
    {"Form1", "Text5"},  {"Form1", "Text6"},  {"Form1", "Text7"},  {"Form1", "Text8"},  {"Form1", "Text9"},
    {"Form1", "Text10"}, {"Form1", "Text11"}, {"Form1", "Text12"}, {"Form1", "Text13"}};

// The beat detectors' and the channel statistics'.
inline constexpr ControlName RedRailLamp{"Form1", "CLed4"};
inline constexpr ControlName IRRailLamp{"Form1", "CLed3"};
inline constexpr ControlName AsymmetricBeatLamp{"Form1", "CLed5"};
inline constexpr ControlName RedBeatChart{"Form1", "CStripChart2"};
inline constexpr ControlName IRBeatChart{"Form1", "CStripChart3"};
inline constexpr ControlName RedGainReadout{"Form1", "NumericText9"};
inline constexpr ControlName IRGainReadout{"Form1", "NumericText10"};
inline constexpr ControlName RedDCMeter{"Form1", "CBarMeter1"};
inline constexpr ControlName IRDCMeter{"Form1", "CBarMeter2"};
// A beat's peak, valley, upper and lower light level and log ratio.
inline constexpr ControlName RedBeatTexts[5] = {
    {"Form1", "Text16"}, {"Form1", "Text17"}, {"Form1", "Text20"}, {"Form1", "Text21"}, {"Form1", "Text24"}};
inline constexpr ControlName IRBeatTexts[5] = {
    {"Form1", "Text18"}, {"Form1", "Text19"}, {"Form1", "Text22"}, {"Form1", "Text23"}, {"Form1", "Text25"}};

// The control loop's.
inline constexpr ControlName RedLedOutput{"Form1", "AnalogOut1"};
inline constexpr ControlName IRLedOutput{"Form1", "AnalogOut2"};
// The AC gain bits: red first and second, infrared first and second.
inline constexpr ControlName GainBitSwitches[4] = {
    {"Form1", "CToggleSwitch1"}, {"Form1", "CToggleSwitch2"}, {"Form1", "CToggleSwitch3"}, {"Form1", "CToggleSwitch4"}};
inline constexpr ControlName CruiseControl{"Form4", "Check9"};
inline constexpr ControlName GainStepText{"Form1", "Text3"};
inline constexpr ControlName ControlStateText{"Form1", "Text11"};
inline constexpr ControlName RedDCStatus{"Form3", "Text1"};
inline constexpr ControlName RedDriveStatus{"Form3", "Text2"};
inline constexpr ControlName IRDriveStatus{"Form3", "Text3"};
inline constexpr ControlName IRDCStatus{"Form3", "Text4"};
inline constexpr ControlName ACStatus{"Form3", "Text10"};
inline constexpr ControlName IRACStatus{"Form3", "Text12"};

// The evaluation's.
// The eta factors, the LED wavelengths and the four extinction coefficients; the method on the main menu.
inline constexpr ControlName EtaRed{"Form1", "Text35"};
inline constexpr ControlName EtaIR{"Form1", "Text36"};
inline constexpr ControlName WavelengthTexts[2] = {{"Form1", "Text33"}, {"Form1", "Text34"}};
inline constexpr ControlName CoefficientTexts[4] = {
    {"Form1", "Text37"}, {"Form1", "Text38"}, {"Form1", "Text39"}, {"Form1", "Text40"}};
inline constexpr ControlName KemraMethod{"Form5", "Option1"};
inline constexpr ControlName WebsterMethod{"Form5", "Option2"};
inline constexpr ControlName TemperatureCompensate{"Form5", "Check5"};
// The beat's saturation and log ratio; the averaged saturation through the fixed and the sensor curve.
inline constexpr ControlName BeatSaturationLabel{"Form1", "Label12"};
inline constexpr ControlName BeatLogRatioText{"Form1", "Text26"};
inline constexpr ControlName FixedCalibrationText{"Form1", "Text27"};
inline constexpr ControlName SensorCalibrationText{"Form1", "Text28"};
// The alarm window's enables, Check1 to Check10 at element n - 1.
inline constexpr ControlName AlarmChecks[10] = {
    {"Form7", "Check1"}, {"Form7", "Check2"}, {"Form7", "Check3"}, {"Form7", "Check4"}, {"Form7", "Check5"},
    {"Form7", "Check6"}, {"Form7", "Check7"}, {"Form7", "Check8"}, {"Form7", "Check9"}, {"Form7", "Check10"}};
inline constexpr ControlName ErrorCodeTexts[3] = {{"Form4", "Text12"}, {"Form9", "Text12"}, {"Form10", "Text12"}};
inline constexpr ControlName PlethCharts[2] = {{"Form4", "CStripChart1"}, {"Form9", "CStripChart1"}};
inline constexpr ControlName DiagnosticsCommand{"Form11", "Command1"};

// The pulse spectrum's.
inline constexpr ControlName ZeroingRails{"Form5", "Check2"};
inline constexpr ControlName SinCompensation{"Form5", "Check1"};
inline constexpr ControlName CompensationDivisor{"Form5", "Text2"};
inline constexpr ControlName CompensatedScope{"Form17", "CScope1"};
// The 1024-, 512- and 256-point spectra, each later the display of its pass of the peak search.
inline constexpr ControlName RailSpectrumScopes[3] = {
    {"Form16", "CScope1"}, {"Form16", "CScope2"}, {"Form16", "CScope3"}};
inline constexpr ControlName PeakGrids[3] = {{"Form16", "Grid1"}, {"Form16", "Grid2"}, {"Form16", "Grid3"}};
inline constexpr ControlName MessageCenterPeakGrid{"Form3", "Grid1"};
inline constexpr ControlName WinningSpacing{"Form12", "Text1"};
inline constexpr ControlName HarmonicLockText{"Form12", "Text2"};
inline constexpr ControlName BeatIntervalLimitText{"Form3", "Text6"};

// The breath stage's.
inline constexpr ControlName WSForBR{"Form4", "CheckBox6"};
// The spectra ME, MB and MW.
inline constexpr ControlName BreathFilterScopes[3] = {
    {"Form13", "CScope1"}, {"Form13", "CScope2"}, {"Form13", "CScope3"}};
inline constexpr ControlName BreathTraceScope{"Form3", "CScope3"};
inline constexpr ControlName BreathZoomScope{"Form10", "CScope1"};

}  // namespace controls

class EngineControls {
 public:
  virtual ~EngineControls() = default;

  // ---- Options --------------------------------------------------------------------------------------------
  // Motion rejection: the monitor window's check-box block.
  bool motion_rejection() { return read(controls::MotionRejection, "Value").to_bool().value_or(false); }
  // An amplifier gain-step switch of the engine window, 0 to 3 for CToggleSwitch5 to CToggleSwitch8.
  bool gain_step_switch(int i) { return read(controls::GainStepSwitches[i], "Value").to_bool().value_or(false); }
  // "tri comp", an intrinsic check box: set unless its Value is 0.
  bool tri_comp() { return read(controls::TriComp, "Value").to_i4().value_or(0) != 0; }
  // "New Method" and "Filter 10 times", check-box blocks.
  bool new_method() { return read(controls::NewMethod, "Value").to_bool().value_or(false); }
  bool filter_ten_times() { return read(controls::FilterTenTimes, "Value").to_bool().value_or(false); }
  // The monitor window's "Averaging" slider, as a Single.
  float averaging() {
    return static_cast<float>(read(controls::Averaging, "ValueOut").to_r8().value_or(0));
  }

  // ---- Blocks, displays -------------------------------------------------------------------------------------
  void put_value(const ControlName& block, const fm::Variant& value) { write(block, "Value", value); }
  void set_text(const ControlName& box, std::string_view text) { write(box, "Text", fm::Variant(text)); }
  void put_scope_data(const ControlName& scope, const fm::Variant& data) { write(scope, "Data", data); }
  void set_visible(const ControlName& control, bool visible) { write(control, "Visible", fm::Variant(visible)); }
  // An OLE colour, system colours (0x80000000 and up) included, as the Long the control takes.
  void set_fore_color(const ControlName& control, std::uint32_t color) {
    write(control, "ForeColor", fm::Variant(static_cast<std::int32_t>(color)));
  }

  // ---- The pulse stage --------------------------------------------------------------------------------------
  // "Flowmesh Filter": the low-pass filters on the work arrays.
  bool flowmesh_filter() { return read(controls::FlowmeshFilter, "Value").to_bool().value_or(false); }
  void put_filter_input(const ControlName& filter, const fm::Variant& values) { write(filter, "ValueIn", values); }
  fm::Variant filter_output(const ControlName& filter) { return read(filter, "ValueOut"); }
  void put_chart_data(const ControlName& chart, const fm::Variant& data) { write(chart, "Data", data); }
  void put_input_text(const ControlName& box, double value) { write(box, "InputText", fm::Variant(value)); }
  // A slider block's ValueOut as a Single.
  float slider_value(const ControlName& slider) {
    return static_cast<float>(read(slider, "ValueOut").to_r8().value_or(0));
  }

  // ---- The beat detectors and the channel statistics ------------------------------------------------------
  void clear_rail_lamp(const ControlName& lamp) { write(lamp, "Value", fm::Variant(false)); }
  // CLed5: the last closed beat was rejected as asymmetric.
  void show_beat_rejected(bool rejected) { write(controls::AsymmetricBeatLamp, "Value", fm::Variant(rejected)); }
  void show_statistics_gain(const ControlName& box, float gain) { write(box, "InputText", fm::Variant(gain)); }
  void show_statistics_dc(const ControlName& meter, float dc) { write(meter, "Value", fm::Variant(dc)); }

  // ---- The control loop -------------------------------------------------------------------------------------
  // A slider's last input as a Single; what it put out is slider_value.
  float slider_in(const ControlName& slider) { return static_cast<float>(read(slider, "ValueIn").to_r8().value_or(0)); }
  bool switch_on(const ControlName& toggle) { return read(toggle, "Value").to_bool().value_or(false); }
  void set_switch(const ControlName& toggle, bool on) { write(toggle, "Value", fm::Variant(on)); }
  // "Cruise Control", an intrinsic check box: checked at 1 only.
  bool cruise_control() { return read(controls::CruiseControl, "Value").to_i4().value_or(0) == 1; }
  // Lets the host dispatch every pending message (other windows' handlers run inside); false when the engine
  // window has begun to unload meanwhile, so that the stage stops writing to windows that are going. Controls
  // without windows have nothing to pump.
  virtual bool pump_messages() { return true; }

  // ---- The evaluation ---------------------------------------------------------------------------------------
  std::string text_of(const ControlName& box) { return read(box, "Text").to_text().value_or(""); }
  // An option button: True when selected.
  bool option_selected(const ControlName& option) { return read(option, "Value").to_bool().value_or(false); }
  // A plain check box: 1 when checked.
  bool box_checked(const ControlName& box) { return read(box, "Value").to_i4().value_or(0) == 1; }
  void set_back_color(const ControlName& control, std::uint32_t color) {
    write(control, "BackColor", fm::Variant(static_cast<std::int32_t>(color)));
  }
  void set_plot_background(const ControlName& instrument, std::uint32_t color) {
    write(instrument, "PlotBackground", fm::Variant(static_cast<std::int32_t>(color)));
  }
  // The monitor window's smoothing of the latest evaluation.
  void smooth_data(std::int32_t smoothingfactor) {
    const fm::Variant factor(smoothingfactor);
    call({"Form4", ""}, "Smooth_Data", {&factor, 1});
  }
  // The diagnostics window writes the completed averages to its open file.
  void write_diagnostics_file() { call({"Form11", ""}, "writecontdatatofile", {}); }
  // The system beep (a controls class without a speaker stays silent).
  virtual void beep() {}

  // ---- The pulse spectrum -----------------------------------------------------------------------------------
  // "Do zeroing rails" and "Do Sin Compensation", intrinsic check boxes: set when ticked (Value 1).
  bool zeroing_rails() { return read(controls::ZeroingRails, "Value").to_i4().value_or(0) == 1; }
  bool sin_compensation() { return read(controls::SinCompensation, "Value").to_i4().value_or(0) == 1; }
  // The compensation's divisor, the box's text as a Single; nothing when the text is no number or too large.
  std::optional<float> compensation_divisor() {
    fm::Variant text = read(controls::CompensationDivisor, "Text");
    if (FAILED(text.change_type(VT_R4))) return std::nullopt;
    return text.fltVal;
  }
  void put_grid_input(const ControlName& grid, const fm::Variant& table) { write(grid, "InputText", table); }

  // ---- The breath stage -------------------------------------------------------------------------------------
  // "WS for BR", a check-box block.
  bool ws_for_br() { return read(controls::WSForBR, "Value").to_bool().value_or(false); }

  // ---- The engine window's transform and sort controls --------------------------------------------------------
  virtual const Transforms& transforms() = 0;

  // ---- Windows, lists and blocks at start-up ---------------------------------------------------------------
  void show_window(const char* form) { call({form, ""}, "Show", {}); }
  void hide_window(const char* form) { call({form, ""}, "Hide", {}); }
  void set_caption(const ControlName& control, std::string_view caption) {
    write(control, "Caption", fm::Variant(caption));
  }
  void add_list_item(const ControlName& list, std::string_view item) {
    const fm::Variant text(item);
    call(list, "AddItem", {&text, 1});
  }
  void put_board(const ControlName& block, std::int32_t board) { write(block, "Board", fm::Variant(board)); }
  void put_value_in(const ControlName& instrument, float value) { write(instrument, "ValueIn", fm::Variant(value)); }
  void configure_scan(const ControlName& scan, std::int32_t rate, std::int32_t count_per_channel) {
    write(scan, "RateIn", fm::Variant(rate));
    write(scan, "CountPerChannel", fm::Variant(count_per_channel));
  }
  void put_loop_step(const ControlName& loop, std::int16_t step) { write(loop, "Step", fm::Variant(step)); }
  // Ends a timer block's run, then switches it off.
  void stop_timer(const ControlName& timer) {
    write(timer, "Break", fm::Variant(true));
    write(timer, "TimerEnabled", fm::Variant(false));
  }
  // A modal message box through the dialog responder; returns the button chosen.
  virtual int message_box(std::string_view prompt, UINT buttons, std::string_view title) = 0;

  // One write as a trace line: "Form1.Text11.Text = 12.5"; an array by its type and bounds.
  static std::string describe(const ControlName& control, std::string_view member, const VARIANT& value);

 protected:
  virtual fm::Variant read(const ControlName& control, const char* member) = 0;
  virtual void write(const ControlName& control, const char* member, const fm::Variant& value) = 0;
  virtual void call(const ControlName& control, const char* method, std::span<const fm::Variant> args) = 0;
};

// On the loaded windows: each control and member is looked up once, on its first use after the windows have
// loaded, and called by its DISPID afterwards; a window that loads or unloads since (a reload) has every one
// looked up again. A failed call raises the runtime error of the late-bound call.
class LiveControls final : public EngineControls {
 public:
  // FFTX1 and SortX1 of the engine window.
  const Transforms& transforms() override;
  int message_box(std::string_view prompt, UINT buttons, std::string_view title) override;
  bool pump_messages() override;
  void beep() override;
  // Lets go of every control looked up (they hold their windows, the engine window among them).
  void forget();
  // The displays (on at first). Off, no write reaches a scope, strip chart, lamp, bar meter, numeric text,
  // label, text box or grid; sliders, switches, outputs, User blocks and every other control are written as
  // before, so that the flow and the board see the same run. The monitor window's value texts and trend scopes
  // follow the same switch.
  void show_displays(bool on) { m_displays_shown = on; }
  bool displays_shown() const { return m_displays_shown; }

 protected:
  fm::Variant read(const ControlName& control, const char* member) override;
  void write(const ControlName& control, const char* member, const fm::Variant& value) override;
  void call(const ControlName& control, const char* method, std::span<const fm::Variant> args) override;

 private:
  struct Bound {
    fm::ComPtr<IDispatch> object;
    DISPID dispid = DISPID_UNKNOWN;
    bool display = false;  // a control the display switch holds back
  };
  const Bound& bind(const ControlName& control, const char* member);
  // What was looked up goes once a window has loaded or unloaded since.
  void forget_if_windows_changed();
  std::map<std::string, Bound> m_bound;  // "Form1.Text11.Text"
  std::string m_key;                     // the key being looked up
  std::optional<Transforms> m_transforms;
  std::uint64_t m_bound_generation = 0;  // of the loaded forms, when the lookups above were made
  bool m_displays_shown = true;
};

// For tests: reads answer what was scripted (VT_EMPTY when nothing was), writes, calls and message boxes go to the
// trace ("Form7.Combo1.AddItem(\"0\")", "MsgBox(\"...\", 0, \"Kemra\")", a message box answered OK); the transforms
// are controls of their own, made by class on first use unless given.
class RecordingControls final : public EngineControls {
 public:
  RecordingControls() = default;
  explicit RecordingControls(Transforms transforms) : m_transforms(std::move(transforms)) {}
  const Transforms& transforms() override;
  int message_box(std::string_view prompt, UINT buttons, std::string_view title) override;
  // "Beep" in the trace.
  void beep() override;
  void script(const ControlName& control, std::string_view member, fm::Variant value);
  // The writes in order, ", " between them.
  std::string trace() const;
  const std::vector<std::string>& writes() const { return m_writes; }
  // A pump is the trace line "DoEvents"; the hook runs inside it (what the user or a timer does then) and says
  // whether the engine window stays. Every write is also handed to the write hook (a slider that follows its
  // input, say), after it is recorded.
  bool pump_messages() override;
  void on_pump(std::function<bool()> hook) { m_pump_hook = std::move(hook); }
  void on_write(std::function<void(const std::string& key, const fm::Variant& value)> hook) {
    m_write_hook = std::move(hook);
  }
  // The value last written to a member (VT_EMPTY when none was).
  fm::Variant written(const ControlName& control, std::string_view member) const;

 protected:
  fm::Variant read(const ControlName& control, const char* member) override;
  void write(const ControlName& control, const char* member, const fm::Variant& value) override;
  void call(const ControlName& control, const char* method, std::span<const fm::Variant> args) override;

 private:
  std::map<std::string, fm::Variant> m_scripted;
  std::vector<std::string> m_writes;
  std::map<std::string, fm::Variant> m_last_written;
  std::optional<Transforms> m_transforms;
  std::function<bool()> m_pump_hook;
  std::function<void(const std::string&, const fm::Variant&)> m_write_hook;
};

}  // namespace pulsara
