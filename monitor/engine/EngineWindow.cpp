// The engine window: its member table, its stages' handlers.
#include "monitor/engine/EngineWindow.h"

#include <algorithm>

#include "monitor/engine/AmplifierGain.h"
#include "monitor/engine/AveragingFeed.h"
#include "monitor/engine/DriveRegulation.h"
#include "monitor/engine/EngineReset.h"
#include "monitor/engine/EngineStartup.h"
#include "monitor/engine/Extinction.h"
#include "monitor/engine/UnitGainTable.h"
#include "monitor/engine/WindowedSinc.h"
#include "monitor/globals/Globals.h"
#include "platform/com/Convert.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"

namespace pulsara {

namespace {
// The public procedures follow the variables, from here on.
constexpr DISPID kFirstProcedure = 100;
}  // namespace

// Callers outside C++ reach the window through this table, by name or by number. The ids are
// explicit: the variables hold 1 to 36 and the procedures 100 to 110, so a new variable can take
// 37 without moving a procedure's id.
const fm::DispatchTable& EngineWindow::dispatch_table() {
  using M = fm::Members<EngineWindow>;
  using W = EngineWindow;
  using V = EngineValues;
// Each macro turns a field into a get and put pair made from the pointer to that field. The public
// name is the field's own spelling turned to text, so renaming a field in EngineValues also
// renames the member that callers look up.
#define FM_R4(name, id) M::prop<&W::get_r4<&V::name>, &W::put_r4<&V::name>, VT_R4>(#name, id)
#define FM_I4(name, id) M::prop<&W::get_i4<&V::name>, &W::put_i4<&V::name>, VT_I4>(#name, id)
// A Boolean reads back as VARIANT_TRUE (-1) or VARIANT_FALSE (0), while a put takes anything but 0
// as true: putting 1 stores true, and the next get gives -1.
#define FM_BOOL(name, id) M::prop<&W::get_bool<&V::name>, &W::put_bool<&V::name>, VT_BOOL>(#name, id)
  // Built on the first call and shared by every later one; it holds no window's data, only how to
  // reach a member of the window it is used with.
  static const fm::DispatchTable table(IID_IDispatch, "Form1", {
      FM_R4(NewSpO2, 1),
      FM_R4(IRPulse, 2),
      FM_R4(REDWave, 3),
      FM_R4(IRWave, 4),
      FM_R4(RedEHb, 5),
      FM_R4(RedEHbO2, 6),
      FM_R4(IREHb, 7),
      FM_R4(IREHbO2, 8),
      FM_R4(FFTNewSpO2, 9),
      FM_R4(pulse_amp, 10),
      FM_R4(BreathRate, 11),
      FM_R4(AveragedSpO2, 12),
      FM_R4(OLdCalAveragedSpO2, 13),
      FM_R4(RedDCGoal, 14),
      FM_R4(IRDCGoal, 15),
      FM_R4(currentgain, 16),
      FM_I4(TASTATE, 17),
      FM_R4(DCOFFSET, 18),
      FM_R4(blSpO2, 19),
      FM_R4(redDCdeltaThres, 20),
      FM_R4(IrDCdeltaThres, 21),
      FM_R4(averagePulse, 22),
      FM_I4(bad_pulse, 23),
      FM_R4(filespike, 24),
      FM_R4(FFTHR, 25),
      FM_BOOL(firstcalcPD, 26),
      FM_BOOL(firstcalcBD, 27),
      FM_BOOL(firstcalcHR, 28),
      FM_BOOL(firstcalcSpO2, 29),
      FM_BOOL(firstcalcRR, 30),
      FM_R4(Goldenbreath, 31),
      FM_R4(WOB, 32),
      FM_R4(GoldenWOB, 33),
      FM_I4(waitforcalc, 34),
      FM_BOOL(redDCOK, 35),
      FM_BOOL(irDCOK, 36),
      M::method<&W::call_RestartClearBuffers, VT_EMPTY>("RestartClearBuffers", kFirstProcedure),
      M::method<&W::call_Transamp, VT_EMPTY, VT_BOOL>("Transamp", kFirstProcedure + 1),
      M::method<&W::call_CompCoeffForCurrent, VT_EMPTY, VT_R4, VT_R4>("CompCoeffForCurrent", kFirstProcedure + 2),
      M::method<&W::call_FeedAveragingDiagnostics, VT_EMPTY, VT_R4, VT_I4>("FeedAveragingDiagnostics",
                                                                           kFirstProcedure + 3),
      M::method<&W::call_WindowedSincFilterKernel, VT_VARIANT, VT_I4, VT_R8, VT_R8>("WindowedSincFilterKernel",
                                                                                   kFirstProcedure + 4),
      M::method<&W::call_GetGainValues1, VT_EMPTY, VT_VARIANT>("GetGainValues1", kFirstProcedure + 5),
      M::method<&W::call_GetGainValues2, VT_EMPTY, VT_VARIANT>("GetGainValues2", kFirstProcedure + 6),
      M::method<&W::call_FileExist, VT_BOOL, VT_VARIANT>("FileExist", kFirstProcedure + 7),
      M::method<&W::call_adjustDCGoal, VT_EMPTY, VT_BOOL, VT_BOOL>("adjustDCGoal", kFirstProcedure + 8),
      M::method<&W::call_Speedy_Controler, VT_EMPTY, VT_BOOL, VT_BOOL>("Speedy_Controler", kFirstProcedure + 9),
      M::method<&W::call_GainCorectionFactor, VT_VARIANT, VT_R4, VT_R4>("GainCorectionFactor", kFirstProcedure + 10),
  });
#undef FM_R4
#undef FM_I4
#undef FM_BOOL
  return table;
}

// Starts with LiveControls, so m_controls is set before a handler can run. The handlers capture
// this window and look things up when they fire, not when they are bound.
EngineWindow::EngineWindow(const std::filesystem::path& layouts)
    : ProgramWindow("Form1", layouts), m_controls(std::make_unique<LiveControls>()) {
  // Passes a pointer to the member of EngineStages, not the stage itself, so a stage installed
  // later through set_stages is the one that runs.
  on("User5", "RunBlock", [this](fm::forms::EventArgs&) { run_stage("User5", "front end", &EngineStages::front_end); });
  on("User1", "RunBlock", [this](fm::forms::EventArgs&) { run_stage("User1", "pulse stage", &EngineStages::pulse); });
  on("User2", "RunBlock",
     [this](fm::forms::EventArgs&) { run_stage("User2", "pulse spectrum stage", &EngineStages::pulse_spectrum); });
  on("User3", "RunBlock", [this](fm::forms::EventArgs&) { run_stage("User3", "breath stage", &EngineStages::breath); });
  // The controls bound on the windows hold them, this one too: the bindings go when the window does.
  on("Form_Terminate", [this](fm::forms::EventArgs&) {
    // Controls set through set_controls may be of another type; the cast then gives null and there
    // is nothing to forget.
    if (auto* live = dynamic_cast<LiveControls*>(m_controls.get())) live->forget();
  });
  on("Command1_Click", &EngineWindow::Command1_Click);
  on("Command2_Click", &EngineWindow::Command2_Click);
  on("Command3_Click", &EngineWindow::Command3_Click);
}

// The context holds references, so the steps write straight into this window's state, the shared
// record and the controls. With no failure answered, the window is ready and nothing is reported.
void EngineWindow::after_initialize() {
  StartupContext context{*this, globals(), controls()};
  const std::optional<StartupFailure> failure = run_startup(context);
  if (!failure) return;
  // The step's name goes into the place of the error, giving for a step called X "Form1.Form_Load
  // (X)" when the window's name is Form1.
  const std::string where = name() + ".Form_Load (" + failure->step + ")";
  fm::forms::report_runtime_error(this, where, failure->code, failure->text);
  // The report comes first, with code and text apart; the same place and text are then joined into
  // the one message the failed start-up carries.
  fail_startup(where + ": " + failure->text);
}

void EngineWindow::Command1_Click() { controls().show_window("Form12"); }
void EngineWindow::Command2_Click() { controls().show_window("Form3"); }
void EngineWindow::Command3_Click() {
  controls().hide_window("Form1");
  controls().show_window("Form4");
}

// EngineState::control is the control loop's struct, which holds UnitGainTable; controls(), one
// letter longer, is the way to the windows. Both are needed, as the factors go into the table and
// onto a label.
void EngineWindow::GetGainValues1(float& Boardnumber) { look_up_gain_values(EngineState::control, controls(), Boardnumber); }
void EngineWindow::GetGainValues2(float& Boardnumber) {
  look_up_second_gain_half(EngineState::control, controls(), Boardnumber);
}

// The answer is whether a length was obtained, not what it is: a length of 0 still fills the
// optional and gives true. Whatever is thrown while the name is mapped or the file is looked up
// gives false.
bool EngineWindow::FileExist(std::string& sTestFile) {
  // A name that cannot be read leaves the length unknown, as a missing file does.
  std::optional<std::uint64_t> length;
  try {
    length = fm::file_size(fm::map_path(sTestFile));
  } catch (...) {
  }
  return length.has_value();
}

// Null puts the live controls back, so m_controls is never left empty; controls() and run_stage
// dereference it without a test. The old object is destroyed here, so a reference taken from
// controls() before this call must not be used after it.
void EngineWindow::set_controls(std::unique_ptr<EngineControls> controls) {
  m_controls = controls ? std::move(controls) : std::make_unique<LiveControls>();
}

// Looks up the stage and the block, feeds the block's InputX to the stage and puts the answer in
// Value. The three ways to end without a put are no stage or block, an error, and a stage that
// answers nothing.
void EngineWindow::run_stage(const char* block, const char* stage_name, Stage EngineStages::*stage) {
  const Stage& run = m_stages.*stage;
  if (!run) return;
  // The counted pointer keeps the block alive until its Value has been put, however long the stage
  // takes.
  const fm::ComPtr<IDispatch> user = control_object(block);
  if (!user) return;
  std::optional<fm::Variant> out;
  const std::string where = name() + "." + block + "_RunBlock (" + stage_name + ")";
  // InputX is read inside the try as well, so a failure to read it is reported under the stage's
  // name like one of the computation.
  try {
    out = run(*this, *m_controls, fm::forms::get(user, "InputX"));
  } catch (const fm::DispatchException& e) {
    // A dispatch error keeps its own code and description; the handler below has only a text to go
    // by and reports E_FAIL.
    fm::forms::report_runtime_error(this, where, e.scode(), e.description());
    return;
  } catch (const std::exception& e) {
    fm::forms::report_runtime_error(this, where, E_FAIL, e.what());
    return;
  }
  // An empty answer leaves Value untouched, which differs from putting an empty Variant. The put
  // stands outside the try, so an error it raises is not reported as the stage's.
  if (out) fm::forms::put(user, "Value", *out);
}

void EngineWindow::RestartClearBuffers() {
  // Announced before the clearing starts, so whoever listens still finds the buffers as the last
  // run left them.
  notify_lifecycle(name() + ".RestartClearBuffers");
  restart_clear_buffers(*this, globals(), controls());
}

HRESULT EngineWindow::call_RestartClearBuffers() {
  RestartClearBuffers();
  return S_OK;
}

void EngineWindow::Transamp(VARIANT_BOOL& Direction) { transamp(*this, globals(), controls(), Direction); }
void EngineWindow::adjustDCGoal(VARIANT_BOOL& Color, VARIANT_BOOL& Direction) {
  adjust_dc_goal(*this, globals(), Color, Direction);
}
void EngineWindow::Speedy_Controler(VARIANT_BOOL& Color, VARIANT_BOOL& Direction) {
  speedy_controler(*this, controls(), Color, Direction);
}
float EngineWindow::GainCorectionFactor(float& Gain, float& pulse) { return gain_correction_factor(Gain, pulse); }

// The argument arrives by value, so the reference passed on is to this call's own copy, and
// nothing done to it reaches the caller. The same holds for the two wrappers that follow.
HRESULT EngineWindow::call_Transamp(VARIANT_BOOL direction) {
  Transamp(direction);
  return S_OK;
}

HRESULT EngineWindow::call_adjustDCGoal(VARIANT_BOOL color, VARIANT_BOOL direction) {
  adjustDCGoal(color, direction);
  return S_OK;
}

HRESULT EngineWindow::call_Speedy_Controler(VARIANT_BOOL color, VARIANT_BOOL direction) {
  Speedy_Controler(color, direction);
  return S_OK;
}

// A fault of the computation reaches the caller as the runtime's error.
HRESULT EngineWindow::call_GainCorectionFactor(float gain, float pulse, VARIANT* result) {
  // The table declares a Variant as the result, so the float is wrapped in one before it is copied
  // out.
  fm::Variant(GainCorectionFactor(gain, pulse)).copy_to(result);
  return S_OK;
}

// The infrared drive comes first and the red second. Both are plain floats, so the compiler does
// not notice a swap, which would give wrong wavelengths and coefficients.
void EngineWindow::CompCoeffForCurrent(float ir_drive, float red_drive) {
  comp_coeff_for_current(*this, globals(), controls(), ir_drive, red_drive);
}

void EngineWindow::FeedAveragingDiagnostics(float increment_seconds, std::int32_t error_code) {
  feed_averaging_diagnostics(*this, globals(), controls(), increment_seconds, error_code);
}

HRESULT EngineWindow::call_CompCoeffForCurrent(float ir_drive, float red_drive) {
  CompCoeffForCurrent(ir_drive, red_drive);
  return S_OK;
}

HRESULT EngineWindow::call_FeedAveragingDiagnostics(float increment_seconds, LONG error_code) {
  FeedAveragingDiagnostics(increment_seconds, error_code);
  return S_OK;
}

std::vector<double> EngineWindow::WindowedSincFilterKernel(const std::int32_t& filtersize, const double& Fc,
                                                          const double& LPFc) {
  return windowed_sinc_kernel(filtersize, Fc, LPFc, globals().Pi);
}

// Hands the taps out as an array of doubles inside a Variant. The array is sized from the taps
// themselves, so the copy below fits whatever length the kernel comes out at.
HRESULT EngineWindow::call_WindowedSincFilterKernel(LONG filtersize, double Fc, double LPFc, VARIANT* result) {
  const std::vector<double> taps = WindowedSincFilterKernel(filtersize, Fc, LPFc);
  fm::SafeArray a = fm::SafeArray::create_vector(VT_R8, static_cast<ULONG>(taps.size()));
  // Without memory for the array the call ends with an error code and the result is left
  // unwritten.
  if (!a) return E_OUTOFMEMORY;
  std::copy(taps.begin(), taps.end(), a.elements<double>().begin());
  // The array is moved into the temporary Variant, which then owns it; the local must not be used
  // after this.
  fm::Variant(std::move(a)).copy_to(result);
  return S_OK;
}

namespace {
// A by-reference argument is read, never written back: the procedures leave it unchanged.
HRESULT argument_as(const VARIANT& argument, VARTYPE type, fm::Variant& out) {
  // Converts into a separate Variant, so the caller's own is untouched. A text such as "12"
  // becomes the number 12; one that is no number gives a failure code.
  return VariantChangeType(&out, &argument, 0, type);
}
}  // namespace

// The unit number may come as any type that converts to a float. If it does not convert, the code
// goes back to the caller before the lookup, and the gain table stays as it was.
HRESULT EngineWindow::call_GetGainValues1(const VARIANT& Boardnumber) {
  fm::Variant unit;
  if (const HRESULT hr = argument_as(Boardnumber, VT_R4, unit); FAILED(hr)) return hr;
  // Reading fltVal is valid only because the conversion succeeded and left a VT_R4 here.
  GetGainValues1(unit.fltVal);
  return S_OK;
}

HRESULT EngineWindow::call_GetGainValues2(const VARIANT& Boardnumber) {
  fm::Variant unit;
  if (const HRESULT hr = argument_as(Boardnumber, VT_R4, unit); FAILED(hr)) return hr;
  GetGainValues2(unit.fltVal);
  return S_OK;
}

HRESULT EngineWindow::call_FileExist(const VARIANT& sTestFile, VARIANT_BOOL* result) {
  fm::Variant name;
  if (const HRESULT hr = argument_as(sTestFile, VT_BSTR, name); FAILED(hr)) return hr;
  // FileExist takes a modifiable string, so it gets a local copy; a name that yields no text is
  // looked up as an empty one.
  std::string text = name.to_text().value_or("");
  *result = FileExist(text) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

EngineWindow* engine_window() { return fm::forms::form_as<EngineWindow>("Form1"); }

// Answers a reference, not a copy: with an engine window it is the window's own state, so later
// reads through it see new values, and it must not be kept beyond the window. The fallback is
// static and stays valid.
const EngineValues& engine_values() {
  static const EngineValues none;
  const EngineWindow* engine = engine_window();
  return engine ? *engine : none;
}

bool engine_displays_shown() {
  EngineWindow* engine = engine_window();
  const auto* live = engine ? dynamic_cast<const LiveControls*>(&engine->controls()) : nullptr;
  // One null test covers both a missing window and controls of another type, because the cast is
  // made on a pointer and gives null instead of throwing.
  return !live || live->displays_shown();
}

}  // namespace pulsara
