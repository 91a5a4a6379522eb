/*
 * Drives the wire debugger through scripted test runs and collects what happens as an ordered
 * trace of short notes. SetUp registers the classes, starts the forms host and installs an
 * observer on the display control and a factory that wraps the debugger window. When the wrapped
 * window reports a pause, the next script step is queued to a hidden probe window, and it runs
 * once messages are dispatched. Timed steps reach the same window through WM_TIMER. Forms have to
 * be declared before they are loaded, and TearDown undoes the global hooks before the fixture goes
 * away.
 */
#include "core/wire/debugger/tests/DebuggerTestSupport.h"

#include <filesystem>
#include <fstream>

#include "core/wire/WireCtrl.h"
#include "core/wire/debugger/DebuggerFrame.h"
#include "outside/OutsideClasses.h"
#include "outside/SharedState.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/ole/ControlHost.h"
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Messages.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"
#include "testing/Deliverables.h"

namespace dbgtest {

namespace {

constexpr const char* kKey = "Software\\Brightwell\\Flowmesh";
constexpr const char* kProbeClass = "DebuggerTestProbe";
constexpr UINT kRunPosted = WM_APP + 7;

// The window procedure and the window wrapper reach the running fixture through this pointer. It
// is null outside SetUp and TearDown, hence the checks before each use.
DebuggerProgram* g_program = nullptr;

LRESULT probe_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (g_program && msg == kRunPosted && !g_program->posted.empty()) {
    // The step is moved out and popped before it runs, because it may post further steps or pump
    // messages and so re-enter this procedure. One message consumes one step, in posting order.
    std::function<void()> fn = std::move(g_program->posted.front());
    g_program->posted.pop_front();
    fn();
    return 0;
  }
  if (g_program && msg == WM_TIMER) {
    // Windows timers repeat until killed, so this makes each one fire once.
    KillTimer(hwnd, w);
    for (auto it = g_program->timed.begin(); it != g_program->timed.end(); ++it) {
      if (it->first != w) continue;
      // The entry is erased before the call because the callback may add timers to the same
      // container. The iterator is dead after that, so the loop must end here.
      std::function<void()> fn = std::move(it->second);
      g_program->timed.erase(it);
      fn();
      break;
    }
    return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

// The full window, with its state changes heard: each pause runs the program's script.
class ScriptedWindow final : public fm::wire::DebuggerWindow {
 public:
  ScriptedWindow(std::unique_ptr<fm::wire::DebuggerWindow> window, fm::wire::DiagramDebugger& d)
      : m_plain(std::move(window)), m_debugger(d) {}
  ~ScriptedWindow() override {
    // Noted before the wrapped window goes, since members are destroyed after the destructor body.
    if (g_program) g_program->note("window destroyed");
  }
  HWND handle() const override { return m_plain->handle(); }
  RECT display_area() const override { return m_plain->display_area(); }
  void layout() override { m_plain->layout(); }
  void message_changed() override { m_plain->message_changed(); }
  void refresh_pin_window() override { m_plain->refresh_pin_window(); }
  void state_changed() override {
    // The real window updates first, so the pause is noted and the script advanced only after it
    // has handled the new state.
    m_plain->state_changed();
    if (g_program && m_debugger.state_text() == "Paused") {
      g_program->note("pause " + m_debugger.message_text());
      g_program->on_pause();
    }
  }
  void save_placement() override {
    m_plain->save_placement();
    if (g_program) g_program->note("placement saved");
  }

 private:
  std::unique_ptr<fm::wire::DebuggerWindow> m_plain;
  fm::wire::DiagramDebugger& m_debugger;
};

std::string layout_wire(const char* name, const char* source, const char* sink) {
  return std::string("  Begin WIRE.WireCtrl.1 ") + name + "\n    Source = \"" + source + "\"\n    Sink = \"" + sink +
         "\"\n  End\n";
}

// Writes the layout to the mapped host path, then registers a factory for the class and returns
// the form found under that name. The stream is a temporary, so the file is closed before
// registration. The factory holds its own copies of name and path because it can run after this
// function has returned.
LoadedForm* declare(const std::string& name, const std::string& text) {
  const std::string path = "C:\\forms\\" + name + ".layout";
  const auto host = fm::map_path(path);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << text;
  fm::forms::register_form_class(name, [name, path] {
    return ComPtr<fm::forms::Form>(fm::make_object<LoadedForm>(name, path));
  });
  return fm::forms::form_as<LoadedForm>(name);
}

}  // namespace

void set_setting(const char* name, DWORD value) {
  HKEY key = nullptr;
  // A failed assertion leaves only this helper; the caller carries on.
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

void remove_setting(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}

DWORD read_setting(const char* name, DWORD missing) {
  HKEY key = nullptr;
  if (RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key) != ERROR_SUCCESS) return missing;
  DWORD type = 0, value = 0, size = sizeof value;
  // Size limits the read to four bytes. A missing value, a longer one or one of another type all
  // yield the caller's default.
  const LSTATUS s = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return s == ERROR_SUCCESS && type == REG_DWORD ? value : missing;
}

void DebuggerProgram::SetUp() {
  g_program = this;
  {
    fm::reg::DeferredWrites batch;
    ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "FmCore", "Wire", "OutsideCtls"}), S_OK);
  }
  // The wires and the display control come from this program, where the debugger can be reached.
  cookies.push_back(fm::add_class_object(fm::wire::CLSID_Wire, &fm::create_instance<fm::wire::CWireCtrl>));
  cookies.push_back(fm::add_class_object(fm::outside::CLSID_GridLoom, &fm::create_instance<fm::outside::GridLoom>));
  cookies.push_back(fm::add_class_object(CLSID_DiagramSharedState, fm::outside::shared_state_class().create));
  fm::wire::reset_wire_process_state();
  fm::outside::set_shared_diagram_file("");
  fm::forms::start_host(fm::forms::HostMode::DevelopmentHost);
  set_setting("DebuggerEnable", 1);

  WNDCLASS wc{};
  wc.lpfnWndProc = &probe_proc;
  wc.lpszClassName = kProbeClass;
  // The result is ignored because the class stays registered between fixtures in one process; a
  // repeated registration fails, yet the window can still be created.
  RegisterClass(&wc);
  probe = CreateWindowEx(0, kProbeClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);

  fm::outside::GridLoom::set_call_observer([this](const std::string& call) {
    // "53(\"Form1.Wire1\",4370)=False" -> "mark Form1.Wire1 4370"
    if (call.rfind("53(\"", 0) == 0) {
      // For the call shown above, q is 15 and close is 21, so the name is the 11 characters from
      // index 4 and the number the 4 characters from index 17, past the quote and comma.
      const std::size_t q = call.find('"', 4);
      const std::size_t close = call.find(')', q);
      const std::string mark = "mark " + call.substr(4, q - 4) + " " + call.substr(q + 2, close - q - 2);
      note(mark);
      if (on_mark) on_mark(mark);
    } else if (trace_loads) {
      note("loom " + call);
    }
  });
  fm::wire::set_debugger_window_factory([this](fm::wire::DiagramDebugger& d) -> std::unique_ptr<fm::wire::DebuggerWindow> {
    // With make_window off, the debugger gets no window from this factory.
    if (!make_window) return nullptr;
    std::unique_ptr<fm::wire::DebuggerWindow> plain = fm::wire::make_full_debugger_window(d);
    if (!plain) return nullptr;
    return std::make_unique<ScriptedWindow>(std::move(plain), d);
  });
}

void DebuggerProgram::TearDown() {
  // Forms and wire state are reset while g_program is still set, so a debugger window destroyed
  // here can still add its note. The factory and observer capture this fixture and must be cleared
  // before it dies.
  fm::forms::reset_forms_for_test();
  fm::wire::reset_wire_process_state();
  fm::wire::set_debugger_window_factory({});
  fm::outside::GridLoom::set_call_observer({});
  fm::wire::set_debugger_help_provider(nullptr);
  for (DWORD c : cookies) fm::revoke_class_object(c);
  if (probe) DestroyWindow(probe);
  fm::forms::stop_host();
  g_program = nullptr;
}

// Builds a two-form chain: Wire1 carries the text "5" from Text1 to User1's InputX, User1's
// handler copies it to Value, and Wire2 takes that on to User2 on Form2. The extra strings land
// just before each form's closing End, so they must be complete control blocks.
void DebuggerProgram::declare_forms(const std::string& extra1, const std::string& extra2) {
  f1 = declare("Form1", "Form Form1\n  Begin Forms.TextBox Text1\n    Text = \"5\"\n  End\n"
                        "  Begin FmCore.User.1 User1\n  End\n" +
                            layout_wire("Wire1", "Form1.Text1.Text", "Form1.User1.InputX") + extra1 + "End\n");
  f2 = declare("Form2", "Form Form2\n  Begin FmCore.User.1 User2\n  End\n" +
                            layout_wire("Wire2", "Form1.User1.StatusReady:Value", "Form2.User2.InputX") + extra2 +
                            "End\n");
  f1->on("Form_Load", [this](fm::forms::EventArgs&) {
    // Form2 holds Wire2, so it is loaded before Wire1 is initialized.
    fm::forms::load("Form2");
    fm::forms::call(f1->control("Wire1"), "Initialize");
  });
  // The host's handlers: each block hands its input on as its Value.
  f1->on("User1_RunBlock", [this](fm::forms::EventArgs&) {
    // An input that can't be read as an integer becomes -1; User2's handler passes its value on
    // unconverted.
    const LONG x = fm::forms::get(f1->control("User1"), "InputX").to_i4().value_or(-1);
    fm::forms::put(f1->control("User1"), "Value", x);
  });
  f2->on("User2_RunBlock", [this](fm::forms::EventArgs&) {
    fm::forms::put(f2->control("User2"), "Value", fm::forms::get(f2->control("User2"), "InputX"));
  });
}

void DebuggerProgram::load() { ASSERT_EQ(f1->Load(), S_OK) << f1->load_error(); }

// Dispatches what is waiting and returns once the queue is empty, so it does not wait for timers
// that are still running. WM_QUIT ends the loop and is not dispatched.
void DebuggerProgram::pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE) && m.message != WM_QUIT) DispatchMessage(&m);
}

HWND DebuggerProgram::debugger_window() const { return debugger() ? debugger()->window() : nullptr; }

// Gives null when there is no debugger window, or no control host under the display control's id.
fm::outside::GridLoom* DebuggerProgram::loom() const {
  HWND w = debugger_window();
  fm::ole::ControlHost* host = w ? fm::ole::ControlHost::from_window(GetDlgItem(w, fm::wire::kDisplayControlId)) : nullptr;
  return host ? fm::outside::GridLoom::from(host->control()) : nullptr;
}

bool DebuggerProgram::form_enabled(LoadedForm* form) const {
  return fm::forms::get(static_cast<IDispatch*>(form), "Enabled").to_bool().value_or(false);
}

void DebuggerProgram::command(int id) {
  static const std::pair<int, const char*> names[] = {{1, "stop"}, {2, "break"}, {3, "step"}, {6, "run"},
                                                      {9, "pin values"}, {10, "pin window"}};
  std::string name = std::to_string(id);
  for (const auto& [n, text] : names)
    if (n == id) name = text;
  // Noted before sending, because SendMessage returns only after the command is handled and its
  // effects may add notes of their own. An id outside the table is noted as its number, so 4 gives
  // "4".
  note(name);
  SendMessage(debugger_window(), WM_COMMAND, static_cast<WPARAM>(id), 0);
}

// Called from inside the window's state_changed, so the step is posted rather than run, letting
// the debugger finish its change first. When the script has run out, the queued step notes that
// and calls run() so the pause isn't left unanswered.
void DebuggerProgram::on_pause() {
  std::function<void()> next;
  if (script.empty()) {
    next = [this] {
      note("unscripted:");
      run();
    };
  } else {
    next = std::move(script.front());
    script.pop_front();
  }
  post(std::move(next));
}

void DebuggerProgram::post(std::function<void()> fn) {
  // Queued before the message is posted, so each message finds its step waiting.
  posted.push_back(std::move(fn));
  PostMessage(probe, kRunPosted, 0, 0);
}

void DebuggerProgram::after_ms(UINT ms, std::function<void()> fn) {
  // Ids start at 101 and keep rising across fixtures, so a late timer message can't match a newer
  // entry.
  static UINT_PTR next_id = 100;
  const UINT_PTR id = ++next_id;
  timed.emplace_back(id, std::move(fn));
  SetTimer(probe, id, ms, nullptr);
}

std::string DebuggerProgram::joined() const {
  std::string out;
  // The separator depends on the text so far: "break" and "step" give "break, step", while an
  // empty first note adds no comma.
  for (const std::string& l : trace) out += (out.empty() ? "" : ", ") + l;
  return out;
}

}  // namespace dbgtest
