// The monitoring run: scenario, windows, the auto-start's presses, the one-second timer, the end.
#include "monitor/app/Monitor.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <system_error>
#include <utility>

#include "monitor/app/Program.h"
#include "monitor/app/WindowPicture.h"
#include "monitor/engine/EngineWindow.h"
#include "monitor/globals/Globals.h"
#include "monitor/windows/WindowSet.h"
#include "platform/devlib/Simulator.h"
#include "platform/display/Presenter.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/Choices.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/UserControl.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Timer.h"

namespace pulsara {

// Plays the user through a whole session: run() builds the scenario and loads the windows, then
// posted steps press the real buttons one after another, unless the run is manual. The press of
// Start does not return until the scan ends, so the one-second timer calls tick() from inside it
// to print a sample, feed the observer and, at the time limit, press Stop through finish().
// end_run() waits for that click to unwind before it takes the picture and closes the program. The
// steps share m_result, m_in_scan and m_finished, and fail() keeps the first nonzero exit code.
const std::array<const char*, kAlarmCount> kAlarmNames = {
    "LowPulseDistention", "LowHeartRate", "LowSpO2", "LowBreathRate", "HighPulseDistention",
    "HighHeartRate",      "HighSpO2",     "HighBreathRate", "DistentionCompare", "RateCompare"};

namespace {

using fm::devlib::PhantomParams;
using fm::devlib::Sensor;

// Entry i belongs to entry i of kAlarmNames: sample() reads the flag through this table and
// sample_line() prints the name from the other. Change both together, because a shifted or missing
// entry still compiles.
constexpr bool Globals::*kAlarmFlags[kAlarmCount] = {
    &Globals::LowPulseDistentionAlarm, &Globals::LowHeartRateAlarm,      &Globals::LowSpO2Alarm,
    &Globals::LowBreathRateAlarm,      &Globals::HighPulseDistentionAlarm, &Globals::HighHeartRateAlarm,
    &Globals::HighSpO2Alarm,           &Globals::HighBreathRateAlarm,    &Globals::DistentionCompareAlarm,
    &Globals::RateCompareAlarm};

// ---- The set-up chain's buttons per sensor ----------------------------------------------------------------------

struct ChainButtons {
  const char* subject;             // Form20
  const char* sensor;              // Form18
  std::vector<const char*> weight; // Form21, in order
};

// Maps a sensor to the buttons that lead to it. Only the thigh depends on `awake`: awake gives
// Command1 and Command4, anesthetized gives Command2 and Command13. An empty weight list means
// set_up_subject() presses nothing on Form21.
ChainButtons chain_buttons(Sensor sensor, bool awake) {
  switch (sensor) {
    case Sensor::Tail: return {"Command2", "Command14", {}};
    case Sensor::Thigh: return awake ? ChainButtons{"Command1", "Command4", {}} : ChainButtons{"Command2", "Command13", {}};
    case Sensor::Foot: return {"Command5", "Command24", {}};
    case Sensor::SmallCollar: return {"Command2", "Command11", {"Command16", "Command3"}};
    case Sensor::SmallThroat: return {"Command2", "Command12", {"Command16", "Command3"}};
    case Sensor::LargeCollar: return {"Command4", "Command18", {"Command7"}};
    case Sensor::LargeThroat: return {"Command4", "Command19", {"Command7"}};
  }
  // Reached only by a value outside the cases above; it takes the tail's path.
  return {"Command2", "Command14", {}};
}

// ---- Small helpers ---------------------------------------------------------------------------------------------

std::string number_text(double v) {
  // %g keeps six significant digits and drops trailing zeros: 450.0 gives "450" and 1.2345678
  // gives "1.23457". The eta factors typed into Form1 pass through here too, so they are rounded
  // the same way.
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Failure is told by `error`, not by the returned text, since an empty file is valid and also
// returns an empty string. `error` is never cleared here, so it must be empty on entry.
std::string read_text_file(const std::filesystem::path& path, std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = path.string() + ": cannot be read";
    return {};
  }
  // Checked before the read, so an oversized file is never pulled into memory.
  if (size > fm::devlib::kMaxScenarioBytes) {
    error = path.string() + ": larger than 16 MB";
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  if (!in) error = path.string() + ": cannot be read";
  return s.str();
}

// The scenario of the options: the file or built-in, then the keys as one text (a preset among them is applied
// first, as in a file). A problem in a key names the key instead of its line.
bool build_scenario(const RunOptions& o, fm::devlib::Scenario& s, std::string& name, std::string& error) {
  // rfind with position 0 is a prefix test, and 8 is the length of the prefix: "builtin:ramp"
  // gives "ramp".
  if (o.scenario.rfind("builtin:", 0) == 0) {
    name = o.scenario.substr(8);
    if (!fm::devlib::is_builtin_scenario(name)) {
      error = "no built-in scenario '" + name + "' (default, ramp)";
      return false;
    }
    s = fm::devlib::builtin_scenario(name);
  } else {
    name = o.scenario;
    const std::string text = read_text_file(o.scenario, error);
    if (!error.empty()) return false;
    // The file is parsed over the default scenario, so it needs to name only what differs.
    s = fm::devlib::builtin_scenario("default");
    if (std::string why = fm::devlib::parse_scenario(text, s); !why.empty()) {
      error = o.scenario + ": " + why;
      return false;
    }
  }
  // One key per line, so that a line number in the parser's message is also the key's position.
  std::string keys;
  for (const std::string& k : o.keys) keys += k + "\n";
  std::string why = fm::devlib::parse_scenario(keys, s);
  if (why.empty()) return true;
  // "line N: ..." is the Nth key.
  int line = 0;
  if (std::sscanf(why.c_str(), "line %d:", &line) == 1 && line >= 1 && line <= static_cast<int>(o.keys.size())) {
    why = o.keys[static_cast<std::size_t>(line - 1)] + why.substr(why.find(':'));
  }
  error = why;
  return false;
}

std::string scenario_line(const std::string& name, const std::vector<std::string>& keys, const PhantomParams& p) {
  std::string s = "scenario " + name;
  for (const std::string& k : keys) s += " " + k;
  // The values come from the parsed phantom, so the line shows the result after the keys were
  // applied, not just what was typed.
  s += ": " + fm::devlib::sensor_name(p.sensor) + ", " + (p.awake ? "awake" : "anesthetized") + ", HR " +
       number_text(p.hr) + " /min, SpO2 " + number_text(p.spo2) + " %, PD " + number_text(p.pd) + " \u00B5m, BR " +
       number_text(p.br) + " /min, BD " + number_text(p.bd) + " \u00B5m, seed " + std::to_string(p.seed);
  return s;
}

// A relative trend name goes into C:\Pulsara.
std::string trend_windows_name(const std::string& name) {
  // A colon anywhere or a leading backslash counts as rooted. "Trend.txt" becomes
  // C:\Pulsara\Trend.txt and "sub\a.txt" goes below that folder too, while "D:\a.txt" and "\a.txt"
  // get no prefix.
  const bool rooted = name.find(':') != std::string::npos || name.rfind("\\", 0) == 0;
  return fm::full_windows_path(rooted ? name : "C:\\Pulsara\\" + name);
}

// A button of a window, plain or a block's: its click as the user's, through the real handler.
void press(std::string_view form, std::string_view name) {
  // A missing window or button throws instead of being skipped, so the auto-start cannot run on
  // with a step left out. guarded() turns the exception into exit code 1.
  const fm::ComPtr<fm::forms::Form> w = fm::forms::form(form);
  if (!w) throw std::runtime_error(std::string(form) + " is not loaded");
  if (auto plain = w->control_as<fm::forms::CommandButton>(name)) return plain->click();
  if (auto option = w->control_as<fm::forms::OptionButton>(name)) return option->click();
  // Neither button type matched, so the name may be a block; its inner button is looked up as
  // "Command1".
  const fm::ComPtr<IDispatch> ext = w->control(name);
  auto* inner = ext ? fm::forms::constituent_as<fm::forms::CommandButton>(ext.get(), "Command1") : nullptr;
  if (!inner) throw std::runtime_error(std::string(form) + "." + std::string(name) + " is no button");
  inner->click();
}

// A missing window, a missing control and an Enabled value that is no boolean all read as false.
bool enabled(std::string_view form, std::string_view name) {
  const fm::ComPtr<fm::forms::Form> w = fm::forms::form(form);
  const fm::ComPtr<IDispatch> c = w ? w->control(name) : nullptr;
  return c && fm::forms::get(c, "Enabled").to_bool().value_or(false);
}

template <class V>
void put_value(std::string_view form, std::string_view name, std::string_view member, V&& value) {
  // The property is set by name through the control's dispatch interface, so any control type will
  // do. Like press(), it throws when the target is missing.
  const fm::ComPtr<fm::forms::Form> w = fm::forms::form(form);
  const fm::ComPtr<IDispatch> c = w ? w->control(name) : nullptr;
  if (!c) throw std::runtime_error(std::string(form) + "." + std::string(name) + " is not there");
  fm::forms::put(c, member, std::forward<V>(value));
}

// ---- The run -------------------------------------------------------------------------------------------------

class MonitorRun {
 public:
  MonitorRun(const RunOptions& o, Observer observer, RunHooks hooks)
      : m_o(o), m_observer(std::move(observer)), m_hooks(std::move(hooks)) {}

  RunResult run();

  // A timer callback carries no user pointer, so it finds its run through s_current. The null test
  // covers a call that arrives when no run is active.
  static void tick_proc(HWND, UINT, UINT_PTR, DWORD) {
    if (s_current) s_current->tick();
  }

 private:
  void out(const std::string& line) const {
    // Flushed line by line, so a reader on a pipe sees each second as it happens.
    if (m_o.out) m_o.out(line + "\n");
    else std::fputs((line + "\n").c_str(), stdout), std::fflush(stdout);
  }
  void err(const std::string& line) const {
    if (m_o.err) m_o.err(line + "\n");
    else std::fputs((line + "\n").c_str(), stderr);
  }

  // The auto-start as steps, each run by the message loop once the one before has been handled.
  void post(void (MonitorRun::*step)()) {
    // Each step posts its successor as its last act, so a step that throws or fails ends the
    // chain.
    fm::input::when_idle([this, step] { guarded(step); });
  }
  // Catches here so that no exception of a step travels up through the message loop.
  void guarded(void (MonitorRun::*step)()) {
    try {
      (this->*step)();
    } catch (const std::exception& e) {
      fail(1, std::string("the auto-start stopped: ") + e.what());
    }
  }
  // The first failure sets the exit code: a 3 stays 3 when a later failure passes 1. The function
  // returns normally, so a caller must return by itself to stop its own work.
  void fail(int code, const std::string& why) {
    if (m_result.exit_code == 0) m_result.exit_code = code;
    err("pulsara: " + why);
    stop_timer();
    request_program_end();
  }

  void set_up_subject();
  void choose_method();
  void start_recording();
  void start_monitoring();
  void end_run();

  void start_timer();
  void stop_timer();
  void tick();
  void finish();
  void report_new_errors();
  MonitorSample sample() const;
  bool dialog(const fm::DialogRequest& r, fm::DialogAnswer& a) const;

  // A reference, not a copy: the options must outlive the run.
  const RunOptions& m_o;
  Observer m_observer;
  RunHooks m_hooks;
  RunResult m_result;
  PhantomParams m_phantom;
  std::string m_trend;          // Windows name
  bool m_headless = true;
  // Empty means no time limit.
  std::optional<int> m_seconds;
  UINT_PTR m_timer = 0;
  // Platform clock at start_timer(); t is measured from here.
  std::int64_t m_t0_us = 0;
  int m_chunks = 0;
  // How many entries of the runtime error list have been dealt with; the next new one is at this
  // index.
  std::size_t m_errors_seen = 0;
  // Set once the time limit has been reached and finish() has taken over.
  bool m_finished = false;
  // True while the click on Start is still on the stack.
  bool m_in_scan = false;

  // One pointer for the whole process, so only one run can be active at a time.
  static MonitorRun* s_current;
};

MonitorRun* MonitorRun::s_current = nullptr;

bool MonitorRun::dialog(const fm::DialogRequest& r, fm::DialogAnswer& a) const {
  if (r.kind == "MessageBox" && r.caption == "Corvane-Link UPDATE") {
    a.button = IDOK;
    return true;
  }
  // During the scan, save and replace dialogs are not the auto-start's own, so they fall through
  // to the caller's hook instead of getting the trend file's answer.
  if (r.kind == "FileSave" && !m_trend.empty() && !m_in_scan) {
    a.button = IDOK;
    a.text = m_trend;
    return true;
  }
  if (r.kind == "MessageBox" && r.text.find(" already exists.") != std::string::npos && !m_in_scan) {
    a.button = IDYES;
    return true;
  }
  // False without a hook: the dialog counts as not answered here.
  return m_hooks.dialog && m_hooks.dialog(r, a);
}

RunResult MonitorRun::run() {
  // Wall time needs its own clock, because the platform clock may be virtual.
  const auto wall0 = std::chrono::steady_clock::now();
  fm::devlib::Scenario scenario;
  std::string name, error;
  // Fails with code 2 before any shared state or window is touched.
  if (!build_scenario(m_o, scenario, name, error)) {
    err("pulsara: " + error);
    m_result.exit_code = 2;
    return m_result;
  }
  m_phantom = scenario.phantom;
  const char* display = std::getenv("DISPLAY");
  const char* headless_env = std::getenv("FM_HEADLESS");
  // An empty DISPLAY counts as none, and FM_HEADLESS counts only when it is exactly "1".
  m_headless = m_o.headless || !display || !*display || (headless_env && std::string(headless_env) == "1");
  // Later lines override earlier ones: the display decides first, then the scenario, then the
  // command line. A headless run whose scenario says real still gets the virtual clock with
  // --clock virtual.
  bool virtual_clock = m_headless;
  if (scenario.clock) virtual_clock = *scenario.clock == "virtual";
  if (m_o.clock != ClockChoice::Default) virtual_clock = m_o.clock == ClockChoice::Virtual;
  // A clock that is already virtual keeps its time instead of going back to 0; seconds are
  // therefore counted from m_t0_us, not from zero.
  if (virtual_clock && fm::clock_mode() != fm::ClockMode::Virtual) fm::clock_set_virtual(0);
  if (!virtual_clock) fm::clock_set_real();
  m_seconds = m_o.seconds;
  // Without a screen nobody can press Close Program, so the run needs a limit.
  if (!m_seconds && m_headless) m_seconds = 120;

  out(scenario_line(name, m_o.keys, m_phantom));
  if (!m_o.no_trend) {
    m_trend = trend_windows_name(m_o.trend);
    const std::filesystem::path host = fm::map_path(m_trend);
    std::error_code ec;
    std::filesystem::create_directories(host.parent_path(), ec);
    out("trend file: " + host.string());
  } else {
    out("trend file: none");
  }

  // A run is a program start: a fresh shared record, no end request left from a run before.
  reset_globals();
  clear_program_end();
  prepare_program({m_o.layouts.empty() ? installed_layouts() : m_o.layouts});
  // Must follow prepare_program(), which selects the built-in default and would replace this
  // scenario.
  fm::devlib::use_scenario(scenario);
  if (!m_headless) fm::display::start();
  // Installed before the windows load, so a dialog raised while loading reaches it. It captures
  // `this` and has to be removed before run() returns.
  fm::dialog_set_handler([this](const fm::DialogRequest& r, fm::DialogAnswer& a) { return dialog(r, a); });
  s_current = this;
  if (!load_program(error)) {
    err("pulsara: " + error);
    m_result.exit_code = 1;
  } else {
    // Errors raised while loading are skipped; only later ones are reported and counted.
    m_errors_seen = fm::forms::runtime_errors().size();
    if (m_o.manual) {
      start_timer();
    } else {
      // Posted, not called: the step needs the message loop below to be running.
      post(&MonitorRun::set_up_subject);
    }
    const int status = run_message_loop();
    // The loop's status fills in only when no more specific code is set.
    if (status != 0 && m_result.exit_code == 0) m_result.exit_code = 1;
    // The loop unloads the windows before it returns, so errors from unloading are picked up here.
    report_new_errors();
  }
  stop_timer();
  s_current = nullptr;
  fm::dialog_set_handler(nullptr);
  if (fm::display::running()) fm::display::stop();
  m_result.chunks = m_chunks;
  m_result.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  // A timed run that failed before its limit gets no "done" line, only its complaint.
  if (m_finished || m_o.manual || (!m_seconds && m_result.exit_code == 0)) {
    char line[160];
    std::snprintf(line, sizeof line, "done: %d s in %.1f s wall, %d chunks, %zu errors", m_result.seconds,
                  m_result.wall_seconds, m_result.chunks, m_result.errors.size());
    out(line);
  }
  // Handler errors alone turn a run that otherwise succeeded into exit code 1.
  if (!m_result.errors.empty() && m_result.exit_code == 0) m_result.exit_code = 1;
  return m_result;
}

// Monitor Subject (the notice answered), the awake or anesthetized question, the subject class, the sensor and
// the weight verification.
void MonitorRun::set_up_subject() {
  press("Form5", "Command3");
  press("Form15", m_phantom.awake ? "Command2" : "Command1");
  const ChainButtons b = chain_buttons(m_phantom.sensor, m_phantom.awake);
  press("Form20", b.subject);
  // Asked before the press, so that a sensor the chain does not offer for this subject ends with
  // its own code 3 instead of a general failure.
  if (!enabled("Form18", b.sensor)) {
    fail(3, "sensor " + fm::devlib::sensor_name(m_phantom.sensor) + " cannot be chosen for an " +
                (m_phantom.awake ? "awake" : "anesthetized") + " subject");
    return;
  }
  press("Form18", b.sensor);
  for (const char* w : b.weight) press("Form21", w);
  post(&MonitorRun::choose_method);
}

// The coefficient method on the main menu's service controls and the eta factors on the engine window.
void MonitorRun::choose_method() {
  using fm::devlib::CoefficientMethod;
  const CoefficientMethod m = m_phantom.method;
  // The four methods are two independent choices: an option button for the coefficients and a
  // check box for temperature. WebsterTemperature presses Option2 and sets Check5 to 1.
  const bool webster = m == CoefficientMethod::Webster || m == CoefficientMethod::WebsterTemperature;
  const bool temperature = m == CoefficientMethod::KemraTemperature || m == CoefficientMethod::WebsterTemperature;
  press("Form5", webster ? "Option2" : "Option1");
  // Written for 0 as well, so the result does not depend on the box's earlier state.
  put_value("Form5", "Check5", "Value", static_cast<std::int16_t>(temperature ? 1 : 0));
  put_value("Form1", "Text35", "Text", number_text(m_phantom.eta_red));
  put_value("Form1", "Text36", "Text", number_text(m_phantom.eta_ir));
  // m_trend is empty exactly when --no-trend was given, and the recording step is then left out.
  post(m_trend.empty() ? &MonitorRun::start_monitoring : &MonitorRun::start_recording);
}

// Start Recording Data, "1 Hz", Text File; the save dialog and a replace prompt are answered.
void MonitorRun::start_recording() {
  press("Form4", "Command10");
  press("Form8", "Option1");
  press("Form8", "Command1");
  // press() reports nothing about the outcome, so the shared flag shows whether recording began.
  if (!globals().TextRecording) {
    fail(1, "the trend file " + m_trend + " could not be started");
    return;
  }
  post(&MonitorRun::start_monitoring);
}

// Start/Reset: the scan runs inside this click until Stop.
void MonitorRun::start_monitoring() {
  // Called before the front end is wrapped, so a stage installed by the hook is the one that gets
  // wrapped, counted and put back.
  if (m_hooks.before_start) m_hooks.before_start();
  // Chunks are counted at the front end, which every chunk of the scan runs first.
  EngineWindow* engine = engine_window();
  Stage front;
  if (engine) {
    front = engine->stages().front_end;
    engine->stages().front_end = [this, front](EngineState& s, EngineControls& c, const fm::Variant& in) {
      ++m_chunks;
      // With no earlier stage the wrapper returns an empty optional, so it only counts.
      return front ? front(s, c, in) : std::optional<fm::Variant>{};
    };
  }
  // Started before the press, because code after the press waits until the scan is over.
  start_timer();
  m_in_scan = true;
  try {
    press("Form4", "CommandButton1");
  } catch (...) {
    m_in_scan = false;
    // Put back on this path too, since the wrapper holds `this` and must not outlive the run.
    if (engine) engine->stages().front_end = front;
    throw;
  }
  m_in_scan = false;
  // The windows may have changed during the long click, so the old pointer is compared with the
  // current one before it is used.
  if (engine == engine_window() && engine) engine->stages().front_end = front;
  // The planned end: finish() has already posted end_run().
  if (m_finished) return;
  // Headless, a scan that stops before its limit is a failure. With a display the user may have
  // pressed Stop, so the program stays open.
  if (m_headless) {
    report_new_errors();
    fail(1, "the scan ended after " + std::to_string(m_result.seconds) + " s");
  }
}

void MonitorRun::start_timer() {
  m_t0_us = fm::clock_now_us();
  // With no window the system picks the timer id, and the callback is run by whichever message
  // loop dispatches, including one nested in the scan.
  m_timer = SetTimer(nullptr, 0, 1000, &MonitorRun::tick_proc);
  if (!m_timer) fail(1, "the one-second timer could not be set");
}

void MonitorRun::stop_timer() {
  // Clearing the id makes a second call harmless, and several paths call this.
  if (m_timer) KillTimer(nullptr, m_timer);
  m_timer = 0;
}

void MonitorRun::report_new_errors() {
  const std::vector<std::string> all = fm::forms::runtime_errors();
  // With 2 entries seen and 5 in the list it prints three and moves the mark to 5, so repeated
  // calls report nothing twice.
  for (; m_errors_seen < all.size(); ++m_errors_seen) {
    out("error: " + all[m_errors_seen]);
    m_result.errors.push_back(all[m_errors_seen]);
  }
}

MonitorSample MonitorRun::sample() const {
  const Globals& g = globals();
  MonitorSample s;
  s.t = m_result.seconds;
  s.clock_us = fm::clock_now_us();
  s.SmoothHeartRate = g.SmoothHeartRate;
  s.SmoothSpO2 = g.SmoothSpO2;
  s.SmoothBreathRate = g.SmoothBreathRate;
  s.SmoothPulseDistention = g.SmoothPulseDistention;
  s.SmoothBreathDistention = g.SmoothBreathDistention;
  s.SmoothErrorCode = g.SmoothErrorCode;
  s.LimbSensor = g.LimbSensor;
  s.HarmonicRateLock = g.HarmonicRateLock;
  for (std::size_t i = 0; i < kAlarmCount; ++i) s.alarms[i] = g.*kAlarmFlags[i];
  s.engine = engine_values();
  s.chunks = m_chunks;
  s.errors = static_cast<int>(m_result.errors.size());
  // Comes last, as the line is built from the fields filled above.
  s.line = sample_line(s);
  return s;
}

void MonitorRun::tick() {
  // Taken from the clock instead of counting ticks, so a late tick still shows the right second;
  // 61,999,999 µs gives 61.
  m_result.seconds = static_cast<int>((fm::clock_now_us() - m_t0_us) / 1000000);
  // Before sample(), so the error count includes this second's errors.
  report_new_errors();
  const MonitorSample s = sample();
  out(s.line);
  if (m_observer) {
    // The observer runs inside the scan's click, and its exception must not unwind through the
    // timer callback.
    try {
      m_observer(s);
    } catch (const std::exception& e) {
      fail(1, std::string("the observer stopped the run: ") + e.what());
      return;
    }
  }
  // The test is >= because a late tick can jump past the exact second.
  if (m_seconds && m_result.seconds >= *m_seconds && !m_finished) finish();
}

// The recording stops first (Stop refuses while one runs), then Stop ends the scan; the rest once it has returned.
void MonitorRun::finish() {
  // Set before Stop is pressed: start_monitoring() reads it when the scan returns, and would
  // otherwise call this an early end.
  m_finished = true;
  stop_timer();
  try {
    if (globals().TextRecording) press("Form4", "Command10");
    if (!globals().MonitoringHalted) press("Form4", "CommandButton3");
  } catch (const std::exception& e) {
    fail(1, std::string("the run could not be stopped: ") + e.what());
    return;
  }
  // Posted, since this call is itself still inside the scan.
  post(&MonitorRun::end_run);
}

// After the scan: the caller's look, the picture, Close Program.
void MonitorRun::end_run() {
  if (m_in_scan) {
    // Still unwinding inside a nested loop: look again later.
    fm::input::at_ms(15, [this] { guarded(&MonitorRun::end_run); });
    return;
  }
  report_new_errors();
  if (m_hooks.after_scan) m_hooks.after_scan();
  if (!m_o.png.empty()) {
    const fm::ComPtr<fm::forms::Form> monitor = fm::forms::form("Form4");
    std::string why;
    if (!monitor || !write_window_png(monitor->hwnd(), m_o.png, why)) {
      // A failed picture sets the code but does not stop here, because Close Program must still be
      // pressed.
      if (m_result.exit_code == 0) m_result.exit_code = 1;
      err("pulsara: the picture " + m_o.png + " could not be written" + (why.empty() ? "" : ": " + why));
    }
  }
  // Without this press the message loop would keep waiting.
  press("Form5", "Command4");
}

}  // namespace

// A value shows "-" until the engine's matching firstcalc flag is set, and bd shows "na" when the
// sensor has no breath switch.
std::string sample_line(const MonitorSample& s) {
  const EngineValues& e = s.engine;
  const auto rate = [](bool ready, float v) {
    // nearbyint rounds halves to the even number in the default mode: 450.5 prints 450 and 451.5
    // prints 452.
    return ready ? std::to_string(static_cast<long>(std::nearbyint(v))) : std::string("-");
  };
  const auto tenths = [](bool ready, float v) {
    if (!ready) return std::string("-");
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", static_cast<double>(v));
    return std::string(b);
  };
  std::string alarms;
  // Active alarms are joined by commas in table order, as in "LowHeartRate,LowSpO2".
  for (std::size_t i = 0; i < kAlarmCount; ++i)
    if (s.alarms[i]) alarms += (alarms.empty() ? "" : ",") + std::string(kAlarmNames[i]);
  // The code field is the engine's bad_pulse, not SmoothErrorCode.
  return "t=" + std::to_string(s.t) + " hr=" + rate(e.firstcalcHR, s.SmoothHeartRate) +
         " spo2=" + tenths(e.firstcalcSpO2, s.SmoothSpO2) + " br=" + rate(e.firstcalcRR, s.SmoothBreathRate) +
         " pd=" + tenths(e.firstcalcPD, s.SmoothPulseDistention) +
         " bd=" + (s.LimbSensor ? tenths(e.firstcalcBD, s.SmoothBreathDistention) : std::string("na")) +
         " code=" + std::to_string(e.bad_pulse) + " alarms=" + (alarms.empty() ? "-" : alarms);
}

RunResult run_monitor(const RunOptions& options, Observer observer, RunHooks hooks) {
  MonitorRun run(options, std::move(observer), std::move(hooks));
  return run.run();
}

}  // namespace pulsara
