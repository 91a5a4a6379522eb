// The window set: classes, the common load steps, the close rule and the program's end.
#include "monitor/windows/WindowSet.h"

#include "monitor/engine/EngineWindow.h"
#include "monitor/windows/AlarmLimitsWindow.h"
#include "monitor/windows/AveragingDiagnosticsWindow.h"
#include "monitor/windows/BreathFilterWindow.h"
#include "monitor/windows/BreathPlethWindow.h"
#include "monitor/windows/HeartRateFrequencyWindow.h"
#include "monitor/windows/InsufficientLightWindow.h"
#include "monitor/windows/InverseFftWindow.h"
#include "monitor/windows/LedWavelengthWindow.h"
#include "monitor/windows/MainMenuWindow.h"
#include "monitor/windows/MessageCenterWindow.h"
#include "monitor/windows/MonitorWindow.h"
#include "monitor/windows/RailEvaluationWindow.h"
#include "monitor/windows/SaveFileTypeWindow.h"
#include "monitor/windows/SensorCheckWindow.h"
#include "monitor/windows/SensorSelectionWindow.h"
#include "monitor/windows/SizingChartWindow.h"
#include "monitor/windows/SubjectSelectionWindow.h"
#include "monitor/windows/SubjectStateWindow.h"
#include "monitor/windows/SummaryWindow.h"
#include "monitor/windows/TrainingOfferWindow.h"
#include "monitor/windows/TrendReviewWindow.h"
#include "monitor/windows/WeightVerificationWindow.h"
#include "platform/com/ClassRegistry.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/win/Messages.h"

namespace pulsara {

namespace {

// The one record that start-up, the close rule and the program's end share. An empty startup_error
// means no failure so far, and once filled it keeps the first text until a reset. end_requested
// stays set after the first request, while unloading_all is raised only for the length of the
// unload pass.
struct SetState {
  std::string startup_error;
  bool end_requested = false;
  bool unloading_all = false;
  std::function<void(const std::string&)> listener;
};

// Built on the first call, so it is ready whichever function of this file runs first.
SetState& state() {
  static SetState s;
  return s;
}

// Gives each window class the same factory shape: the concrete window is made with the layouts
// path and handed back as a plain Form pointer.
template <class T>
fm::ComPtr<fm::forms::Form> window(const std::filesystem::path& layouts) {
  return fm::ComPtr<fm::forms::Form>(fm::make_object<T>(layouts));
}

// The loop-stack service's quit flag, which every loop and every event of the blocks tests.
void set_application_quit() {
  CLSID clsid{};
  // Without the class or an instance this returns quietly, and request_program_end still posts its
  // quit message.
  if (FAILED(CLSIDFromProgID(u"NESTBAYLib.LoopStackManager", &clsid))) return;
  fm::ComPtr<IDispatch> manager;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              manager.put_void())) ||
      !manager)
    return;
  fm::forms::try_call(manager.get(), "SetApplicationQuit");
}

// -1 is the 16-bit form of an automation True, written to the event's first argument.
void cancel(fm::forms::EventArgs& args) { args.set(0, fm::Variant(std::int16_t{-1})); }

}  // namespace

// Must give the same names that register_windows uses, since run_common_load finds windows by
// number: 4 gives "Form4".
std::string window_name(int number) { return "Form" + std::to_string(number); }

// Each factory captures its own copy of the path, so the caller's may go away afterwards. The
// numbers must cover 1 to kWindowCount without a gap, or run_common_load stops at the missing one.
void register_windows(const std::filesystem::path& layouts) {
  fm::forms::register_form_class("Form1", [layouts] { return window<EngineWindow>(layouts); });
  fm::forms::register_form_class("Form2", [layouts] { return window<LedWavelengthWindow>(layouts); });
  fm::forms::register_form_class("Form3", [layouts] { return window<MessageCenterWindow>(layouts); });
  fm::forms::register_form_class("Form4", [layouts] { return window<MonitorWindow>(layouts); });
  fm::forms::register_form_class("Form5", [layouts] { return window<MainMenuWindow>(layouts); });
  fm::forms::register_form_class("Form6", [layouts] { return window<TrendReviewWindow>(layouts); });
  fm::forms::register_form_class("Form7", [layouts] { return window<AlarmLimitsWindow>(layouts); });
  fm::forms::register_form_class("Form8", [layouts] { return window<SaveFileTypeWindow>(layouts); });
  fm::forms::register_form_class("Form9", [layouts] { return window<SummaryWindow>(layouts); });
  fm::forms::register_form_class("Form10", [layouts] { return window<BreathPlethWindow>(layouts); });
  fm::forms::register_form_class("Form11", [layouts] { return window<AveragingDiagnosticsWindow>(layouts); });
  fm::forms::register_form_class("Form12", [layouts] { return window<HeartRateFrequencyWindow>(layouts); });
  fm::forms::register_form_class("Form13", [layouts] { return window<BreathFilterWindow>(layouts); });
  fm::forms::register_form_class("Form14", [layouts] { return window<TrainingOfferWindow>(layouts); });
  fm::forms::register_form_class("Form15", [layouts] { return window<SubjectStateWindow>(layouts); });
  fm::forms::register_form_class("Form16", [layouts] { return window<RailEvaluationWindow>(layouts); });
  fm::forms::register_form_class("Form17", [layouts] { return window<InverseFftWindow>(layouts); });
  fm::forms::register_form_class("Form18", [layouts] { return window<SensorSelectionWindow>(layouts); });
  fm::forms::register_form_class("Form19", [layouts] { return window<InsufficientLightWindow>(layouts); });
  fm::forms::register_form_class("Form20", [layouts] { return window<SubjectSelectionWindow>(layouts); });
  fm::forms::register_form_class("Form21", [layouts] { return window<WeightVerificationWindow>(layouts); });
  fm::forms::register_form_class("Form22", [layouts] { return window<SizingChartWindow>(layouts); });
  fm::forms::register_form_class("Form23", [layouts] { return window<SensorCheckWindow>(layouts); });
}

// Loads the windows in number order and only then initialises the calling one through its Wire1.
// False means that start-up has failed and startup_error() holds the reason.
bool run_common_load(fm::forms::Form& self) {
  SetState& s = state();
  for (int n = 1; n <= kWindowCount; ++n) {
    // A window that could not be made ends the start-up: nothing further loads, nothing is initialised.
    if (!s.startup_error.empty()) return false;
    fm::ComPtr<fm::forms::Form> w = fm::forms::form(window_name(n));
    if (!w) {
      s.startup_error = window_name(n) + ": the window has no class";
      return false;
    }
    // Load runs in every pass, as it stands first in the condition. The second test keeps a text
    // already recorded while the window was loading, which is nearer to the cause. A failed Form7
    // without a text of its own gives "Form7: the window cannot be loaded".
    if (FAILED(w->Load()) && s.startup_error.empty())
      s.startup_error = w->load_error().empty() ? window_name(n) + ": the window cannot be loaded" : w->load_error();
  }
  // The test at the loop's top cannot see a failure of the last window, so it is repeated here.
  if (!s.startup_error.empty()) return false;
  notify_lifecycle(self.name() + ".Initialize");
  fm::ComPtr<IDispatch> wire = self.control("Wire1");
  if (!wire) {
    s.startup_error = self.name() + ": Wire1 is missing";
    return false;
  }
  fm::forms::call(wire, "Initialize");
  return true;
}

// Refers to the shared text itself, so a held reference follows later failures and resets; copy it
// to keep a value.
const std::string& startup_error() { return state().startup_error; }

// The first failure wins; later ones, often its consequences, are dropped.
void fail_startup(std::string error) {
  if (state().startup_error.empty()) state().startup_error = std::move(error);
}

// A close is turned into a hide while another window is still visible, and into the program's end
// when none is. With three windows visible the closed one is hidden; with one, the end is
// requested.
void answer_close_request(fm::forms::Form& window, fm::forms::EventArgs& args) {
  SetState& s = state();
  // A request raised by the unload pass lets its window go.
  if (s.unloading_all) return;
  try {
    // The end is on its way: the main loop unloads every window once the running loops have returned.
    if (s.end_requested) {
      cancel(args);
      return;
    }
    int visible = 0;
    // The closing window counts itself when visible, so a count below 2 means that no other is
    // left on screen.
    for (const fm::ComPtr<fm::forms::Form>& f : fm::forms::loaded_forms()) visible += f->visible() ? 1 : 0;
    // Cancelled before either branch, so the window stays loaded even if the hide or the end
    // request throws.
    cancel(args);
    if (visible < 2) request_program_end();
    else window.Hide();
  } catch (...) {
    // Errors of the rule are ignored.
  }
}

void request_program_end() {
  SetState& s = state();
  if (s.end_requested) return;
  // Set before the calls below, so a close request arriving during them is just cancelled and a
  // second end request returns at once.
  s.end_requested = true;
  set_application_quit();
  // Only queues the quit for the calling thread and returns, so this must run on the thread of the
  // main message loop.
  PostQuitMessage(0);
}

bool program_end_requested() { return state().end_requested; }

// Runs in two passes: the first asks each window as its own code would, the second forces out
// whatever is still loaded. The flag makes answer_close_request stand aside meanwhile and turns a
// nested call into a no-op.
void unload_every_window() {
  SetState& s = state();
  if (s.unloading_all) return;
  s.unloading_all = true;
  // A snapshot: each unload leaves the runtime's list, and a window's own handlers may unload others.
  const std::vector<fm::ComPtr<fm::forms::Form>> windows = fm::forms::loaded_forms();
  for (const fm::ComPtr<fm::forms::Form>& w : windows) {
    // An earlier window's handlers may already have unloaded this one; the snapshot's reference
    // keeps the object valid for the test.
    if (!w->loaded()) continue;
    notify_lifecycle(w->name() + ".Unload");
    try {
      w->Unload(fm::forms::kFormCode);
    } catch (...) {
      // One window that fails to unload does not keep the others.
    }
  }
  // The program ends: a window whose own code refused goes too.
  for (const fm::ComPtr<fm::forms::Form>& w : fm::forms::loaded_forms()) w->Unload(fm::forms::kAppWindows, true);
  s.unloading_all = false;
}

// Replaces the previous listener; an empty function turns the notices off.
void set_lifecycle_listener(std::function<void(const std::string&)> listener) {
  state().listener = std::move(listener);
}

// Calls the listener directly, so the step announced waits until it returns.
void notify_lifecycle(const std::string& step) {
  if (state().listener) state().listener(step);
}

// Unlike clear_program_end this also drops the listener. Registered classes and loaded windows are
// left alone.
void reset_window_set() {
  SetState& s = state();
  s.startup_error.clear();
  s.end_requested = false;
  s.unloading_all = false;
  s.listener = nullptr;
}

// Clears the failure and the end request but keeps the listener, so its notices continue
// afterwards.
void clear_program_end() {
  SetState& s = state();
  s.startup_error.clear();
  s.end_requested = false;
  s.unloading_all = false;
}

}  // namespace pulsara
