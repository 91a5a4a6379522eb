// The debugger's core: when it exists, its notifications and marks, the stop with the forms disabled, the
// commands, the display control's events and breakpoints, and its destruction.
#include "core/wire/debugger/DiagramDebugger.h"

#include <algorithm>

#include "core/client/LoopStackClient.h"
#include "core/wire/LateBound.h"
#include "core/wire/WireCtrl.h"
#include "core/wire/debugger/DebuggerEventSink.h"
#include "core/wire/debugger/DebuggerHooks.h"
#include "core/wire/debugger/PinValues.h"
#include "outside/SharedState.h"
#include "platform/com/ClassRegistry.h"
#include "platform/ole/ControlHost.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fm::wire {

namespace {

constexpr UINT kEndRunMessage = 0x1044;  // the development environment's command that ends the run
constexpr WPARAM kEndRunCommand = 51;
constexpr UINT kSystemBeep = 0xFFFFFFFF;

// Owns the one debugger. The hooks at the end copy this pointer before they call, so a Teardown in
// the middle of a call leaves the object alive until that call returns.
std::shared_ptr<DiagramDebugger>& current() {
  static std::shared_ptr<DiagramDebugger> d;
  return d;
}

fm::block::HelpProvider& help_provider() {
  static fm::block::HelpProvider p = nullptr;
  return p;
}

// Nesting of the form disabling: only the first disable and the last restore touch the forms.
int& forms_disabled() {
  static int count = 0;
  return count;
}

struct FoundWindow {
  const char* class_name;
  HWND found = nullptr;
};

// Returning FALSE ends the enumeration at the first match; `found` stays null when no window
// matches. The buffer holds the longest class name Windows allows, 256 characters, and its
// terminator.
BOOL find_class(HWND hwnd, LPARAM l) {
  auto* f = reinterpret_cast<FoundWindow*>(l);
  char buffer[257] = {};
  GetClassName(hwnd, buffer, sizeof buffer);
  if (fold_name(std::string_view(buffer)) != fold_name(std::string_view(f->class_name))) return TRUE;
  f->found = hwnd;
  return FALSE;
}

// A top-level window of the calling thread of that class (compared without case).
HWND thread_window_of_class(const char* class_name) {
  FoundWindow f{class_name};
  EnumThreadWindows(GetCurrentThreadId(), &find_class, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

// The forms the first disable reached, each with its own Enabled. Kept apart from the form table, which a Wire
// created or destroyed inside a stop empties: the last restore still gives every form back its own value.
struct DisabledForm {
  ComPtr<IDispatch> form;
  Variant saved;
};
std::vector<DisabledForm>& disabled_forms() {
  static std::vector<DisabledForm> list;
  return list;
}

// Stops can nest, because the message pump may run a block that stops again. The outer call takes
// the count from 0 to 1 and disables the forms; an inner one takes it from 1 to 2 and returns.
// Saving again at that point would record the disabled state as each form's own value.
void disable_forms() {
  if (forms_disabled()++ != 0) return;
  disabled_forms().clear();
  for (FormRecord& r : FormTable()) {
    GetProperty(r.form.get(), "Enabled", &r.saved_enabled);
    disabled_forms().push_back({r.form, r.saved_enabled});
    PutProperty(r.form.get(), "Enabled", Variant(false));
  }
}

void restore_forms() {
  // The zero test comes first so that a restore without a matching disable cannot take the count
  // below zero.
  if (forms_disabled() == 0 || --forms_disabled() != 0) return;
  // The list is moved out before any form is touched. The count is already 0 here, so a disable
  // that starts while a form handles its property change fills a fresh list and leaves this loop
  // alone.
  const std::vector<DisabledForm> forms = std::move(disabled_forms());
  disabled_forms().clear();
  for (const DisabledForm& f : forms) PutProperty(f.form.get(), "Enabled", f.saved);
}

// A late-bound call with the arguments given last first; the values are only lent to the call.
template <class Member, class... Args>
bool call(IDispatch* object, Member member, VARIANT* result, const Args&... args) {
  // `values` owns the converted arguments until the call returns; `raw` holds plain copies of them
  // that must not be cleared.
  const Variant values[] = {Variant(args)...};
  VARIANT raw[sizeof...(Args)];
  for (std::size_t i = 0; i < sizeof...(Args); ++i) raw[i] = values[i];
  return InvokeMethod(object, member, std::span<const VARIANT>(raw, sizeof...(Args)), result);
}

bool same(std::string_view a, std::string_view b) { return fold_name(a) == fold_name(b); }

// The name an event passes: its argument at `slot` of DISPPARAMS (0 the last), when it is a BSTR.
std::optional<std::string> name_argument(const DISPPARAMS* params, UINT slot) {
  if (!params || params->cArgs <= slot || params->rgvarg[slot].vt != VT_BSTR) return std::nullopt;
  return bstr_to_utf8(params->rgvarg[slot].bstrVal);
}

}  // namespace

// Ties one control's event sink to the name and breakpoint flag its handler reports. While
// `run_block` is DISPID_UNKNOWN, the handler ignores every event.
struct DiagramDebugger::BlockSink {
  ComPtr<DebuggerEventSink> sink;
  DISPID run_block = DISPID_UNKNOWN;
  std::string name;
  bool breakpoint = false;
};

DiagramDebugger* CurrentDebugger() { return current().get(); }
bool DebuggerExists() { return current() != nullptr; }
void set_debugger_help_provider(fm::block::HelpProvider provider) { help_provider() = provider; }

std::optional<std::string> DiagramFileName() {
  ComPtr<IDiagramSharedState> state;
  if (FAILED(CoCreateInstance(CLSID_DiagramSharedState, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                              IID_IDiagramSharedState, state.put_void())) ||
      !state)
    return std::nullopt;
  // The returned string belongs to the caller, so it is freed once it has been converted. An empty
  // name counts as no name.
  BSTR name = nullptr;
  if (FAILED(state->get_DiagramFile(&name))) return std::nullopt;
  std::string text = bstr_to_utf8(name);
  SysFreeString(name);
  if (text.empty()) return std::nullopt;
  return text;
}

// ---- Life cycle ------------------------------------------------------------------------------------------------

void StartDiagramDebugger() {
  if (AllWires().empty() || current()) return;
  if (!thread_window_of_class("ThunderMain")) return;
  const DebuggerSettings settings = ReadDebuggerSettings();
  if (!settings.enable) return;
  auto d = std::make_shared<DiagramDebugger>(settings);
  d->Create();
  // The debugger is published only after Create has finished, so a Wire that calls a hook during
  // creation finds none and simply goes on.
  current() = d;
  if (const std::optional<std::string> name = DiagramFileName(); name && d->display()) {
    const std::optional<std::uint64_t> size = fm::file_size(map_path(*name));
    Variant result;
    // The control gets the file name only if the file exists and has content; otherwise the
    // display stays as Create left it.
    if (size && *size > 0) call(d->display(), DISPID{7}, &result, *name);
  }
  if (!LoopStackApplicationQuit() && d->window()) ShowWindow(d->window(), SW_SHOWNORMAL);
}

void DestroyDiagramDebugger() {
  std::shared_ptr<DiagramDebugger> d = current();  // alive until the teardown ends, and through any running stop
  if (!d) return;
  d->Teardown();
}

// Copies the stored flags into live members that the commands change afterwards; m_settings keeps
// the values as they were read.
DiagramDebugger::DiagramDebugger(const DebuggerSettings& s)
    : single_step(s.single_step),
      animate_delay(s.animate_delay),
      yield_during_animate_delay(s.yield_during_animate_delay),
      power_user(s.power_user),
      vb_types(s.vb_types),
      details(s.details),
      show_pin_values(s.show_pin_values),
      show_pin_window(s.show_pin_window),
      always_on_top(s.always_on_top),
      m_settings(s) {}

DiagramDebugger::~DiagramDebugger() { free_block_sinks(); }

// Separate from the constructor because weak_from_this works only once a shared_ptr owns the
// object. Without a window it ends at once: there is then no display, and Stop has nothing to show
// or wait for.
void DiagramDebugger::Create() {
  m_window = make_debugger_window(*this);
  if (!m_window) return;
  const RECT area = m_window->display_area();
  m_display_host = fm::ole::ControlHost::create(m_window->handle(), kDisplayControlId, kDisplayProgId, area);
  if (m_display_host) {
    HWND host = m_display_host->window();
    SetWindowText(host, kDisplayProgId);
    SetWindowLongPtr(host, GWL_STYLE, GetWindowLongPtr(host, GWL_STYLE) | WS_CLIPSIBLINGS);
    m_display = m_display_host->dispatch();
  }
  if (m_display) {
    // The control's events are connected only if this first call succeeds. The control itself is
    // kept either way.
    if (call(m_display.get(), DISPID{6}, nullptr, "")) {
      Variant on;
      on.vt = VT_BOOL;
      on.boolVal = 1;  // 1, not VARIANT_TRUE
      call(m_display.get(), DISPID{54}, nullptr, on);
      // The debugger owns the sink and the sink owns this handler, so a strong pointer here would
      // be a cycle that keeps the debugger from ever being destroyed.
      std::weak_ptr<DiagramDebugger> self = weak_from_this();
      m_display_sink = make_object<DebuggerEventSink>(m_display.get(), [self](DISPID dispid, DISPPARAMS* params) {
        if (std::shared_ptr<DiagramDebugger> d = self.lock()) d->OnDiagramEvent(dispid, params);
      });
    }
  }
  m_window->layout();
  if (m_display) PutProperty(m_display.get(), "PinValueVisible", Variant(show_pin_values));
}

// Placement is saved while the window still exists. Clearing the process-wide pointer next makes
// exists() false, which is how a Stop still waiting further up the stack learns that it must end.
// The control is called for the last time before its host and window go.
void DiagramDebugger::Teardown() {
  if (m_window) m_window->save_placement();
  if (current().get() == this) current().reset();
  free_block_sinks();
  // This member and the ones below are emptied before the object they held is called or destroyed,
  // so code that re-enters the debugger meanwhile finds null and does nothing.
  if (ComPtr<DebuggerEventSink> s = std::move(m_display_sink)) {
    m_display_sink = nullptr;
    s->disconnect();
  }
  if (ComPtr<IDispatch> display = std::move(m_display)) {
    m_display = nullptr;
    Variant result;
    if (const std::optional<std::string> name = DiagramFileName()) call(display.get(), DISPID{8}, &result, *name);
  }
  m_display_host = nullptr;  // goes with its parent window
  std::unique_ptr<DebuggerWindow> window = std::move(m_window);
  window.reset();
}

// False from Teardown on, although the object may live longer through the `keep` pointers. Code
// that has pumped messages must test this before it uses the window or the display again.
bool DiagramDebugger::exists() const { return current().get() == this; }

HWND DiagramDebugger::window() const { return m_window ? m_window->handle() : nullptr; }

void DiagramDebugger::free_block_sinks() {
  std::vector<std::shared_ptr<BlockSink>> sinks = std::move(m_block_sinks);
  m_block_sinks.clear();
  for (const auto& b : sinks)
    if (b->sink) b->sink->disconnect();
}

std::vector<DiagramDebugger::BlockSinkView> DiagramDebugger::block_sinks() const {
  std::vector<BlockSinkView> out;
  for (const auto& b : m_block_sinks) out.push_back({b->name, b->breakpoint});
  return out;
}

// ---- Notifications ---------------------------------------------------------------------------------------------

void DiagramDebugger::set_message(std::string_view text) {
  m_message_text = std::string(text);
  if (m_window) m_window->message_changed();
}

void DiagramDebugger::set_state(std::string_view text) {
  m_state_text = std::string(text);
  if (m_window) m_window->state_changed();
}

void DiagramDebugger::refresh_pin_window() {
  if (m_window) m_window->refresh_pin_window();
}

std::string DiagramDebugger::PinWindowText() const {
  const std::optional<std::string> value = GetPinValueText(pin_name, vb_types);
  return value && !value->empty() ? pin_label + " = " + *value : pin_label;
}

// Sets a symbol's state in the display and repaints at once. The flow holds the thread after this,
// so a paint left in the queue could appear too late to show the step.
void DiagramDebugger::mark(const std::string& name, LONG state) {
  if (!m_display) return;
  Variant found;
  // Arguments go last first, so the control's method takes the name and then the state.
  call(m_display.get(), DISPID{53}, &found, std::int32_t{state}, name);
  if (HWND w = window(); w && IsWindowVisible(w)) {
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
  }
}

// The common course of a marked event: show the message, mark the symbol, stop or delay, then put
// the symbol in its resting state. The last mark is skipped when the application quits or the
// debugger was torn down during the stop.
void DiagramDebugger::notify(const std::string& name, std::string_view message, LONG state, LONG after,
                             bool breakpoint) {
  std::shared_ptr<DiagramDebugger> keep = shared_from_this();
  set_message(message);
  // A triggered wire is marked 274, or 274 + 4096 = 4370 while single-stepping.
  mark(name, state + (single_step ? kMarkSingleStep : 0));
  if (Stop(breakpoint) == StopResult::Quit || !exists()) return;
  mark(name, after);
}

void DiagramDebugger::DiagramInitialization() {
  std::shared_ptr<DiagramDebugger> keep = shared_from_this();
  refresh_pin_window();
  // The sinks come before the breakpoints, because ReadBreakpoints also sets the flags in the sink
  // records and those must exist by then.
  MakeBlockSinks();
  ReadBreakpoints();
  set_message("Diagram Initialization");
  Stop(true);
}

void DiagramDebugger::LogLine(std::string_view line) {
  std::shared_ptr<DiagramDebugger> keep = shared_from_this();
  refresh_pin_window();
  // Without power-user mode and details a log line only refreshes the pin window; with both it
  // stops the flow even when not single-stepping.
  if (!power_user || !details) return;
  set_message(line);
  MessageBeep(kSystemBeep);
  Stop(true);
}

// The name is taken by value so that it outlives a Wire destroyed while the stop pumps messages.
void DiagramDebugger::PathValidity(std::string name, bool invalidate, bool breakpoint) {
  refresh_pin_window();
  if (!power_user || !details) return;
  notify(name, invalidate ? "Wire invalidated" : "Wire validated", invalidate ? kMarkInvalidated : kMarkValidated,
         invalidate ? kMarkCleared : kMarkNormal, breakpoint);
}

void DiagramDebugger::WireFiring(std::string name, bool breakpoint) {
  refresh_pin_window();
  if (!window()) return;
  notify(name, "Wire triggered", kMarkTriggered, kMarkNormal, breakpoint);
}

// Reached from the block sinks when a control raises its RunBlock event, not through a hook of the
// Wire. The control's event call does not return until the stop ends.
void DiagramDebugger::BlockTriggered(std::string name, bool breakpoint) {
  refresh_pin_window();
  if (!window()) return;
  notify(name, "Block triggered", kMarkTriggered, kMarkNormal, breakpoint);
}

// ---- The stop --------------------------------------------------------------------------------------------------

DiagramDebugger::StopResult DiagramDebugger::Stop(bool force) {
  std::shared_ptr<DiagramDebugger> keep = shared_from_this();  // a handler inside the pump may destroy it
  const bool stop = force || single_step;
  const HWND w = window();
  // There are three cases. A breakpoint or single step waits for a command; otherwise a delay of,
  // say, 200 shows the window for 200 ms; with neither, the flow passes without touching window or
  // forms.
  if (w && (stop || animate_delay != 0)) {
    // The window's show state, the active window and the focus are noted before the window is
    // brought up, so that the end of the stop can put them back.
    m_saved_show = !IsWindowVisible(w) ? SW_HIDE : IsZoomed(w) ? SW_SHOWMAXIMIZED : IsIconic(w) ? SW_SHOWMINIMIZED
                                                                                            : SW_SHOWNORMAL;
    m_saved_active = GetActiveWindow();
    m_saved_focus = GetFocus();
    if (!IsZoomed(w)) ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
    SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(w);

    paused = stop;
    LoopStackClientRef client;
    if (stop) {
      set_state("Paused");
      disable_forms();
      refresh_pin_window();
      // Nothing in this loop clears `paused` on a command: the pumped messages reach OnCommand,
      // where Step, Run and Stop do it. A Teardown during the pump ends the loop through exists().
      while (exists() && paused) {
        LoopStackYieldBlock();
        if (LoopStackApplicationQuit()) return StopResult::Quit;  // the forms stay disabled: the program ends
        // Nothing left to handle: wait for the next message rather than spin. A headless test with nothing that
        // could ever arrive would wait for good; its stop ends instead.
        if (exists() && paused && !WaitMessage()) paused = false;
      }
    } else {
      disable_forms();
      const DWORD start = GetTickCount();
      refresh_pin_window();
      // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
      // gives 32 ms. Without yielding, the loop only watches the clock and no message is handled
      // until the delay is over.
      while (exists() && GetTickCount() - start < animate_delay) {
        if (!yield_during_animate_delay) continue;
        LoopStackYieldBlock();
        if (LoopStackApplicationQuit()) return StopResult::Quit;
      }
    }
    // The debugger was torn down while messages were pumped, so `w` is no longer its window. Only
    // the forms are put back.
    if (!exists()) {
      restore_forms();
      return StopResult::Quit;
    }
    refresh_pin_window();
    restore_forms();
    // The show state first: showing activates, and the active window and focus are to end where they were.
    ShowWindow(w, m_saved_show);
    m_saved_show = SW_SHOWNORMAL;
    // Either window may have been destroyed during the stop, so each handle is tested before use.
    if (m_saved_active && IsWindow(m_saved_active)) SetActiveWindow(m_saved_active);
    if (m_saved_focus && IsWindow(m_saved_focus)) SetFocus(m_saved_focus);
  }
  // Also reached when nothing stopped, so each notification that passes clears its message again.
  set_state("Running");
  set_message("");
  return LoopStackApplicationQuit() || !exists() ? StopResult::Quit : StopResult::Normal;
}

// ---- Commands --------------------------------------------------------------------------------------------------

void DiagramDebugger::toggle(bool& flag, const char* setting) {
  // The new value is stored right away, so it holds for the next run as well.
  flag = !flag;
  WriteDebuggerSetting(setting, flag ? 1 : 0);
}

// The commands that steer the flow only set flags. They run inside the pump of Stop, which looks
// at the flags once the handler returns.
void DiagramDebugger::OnCommand(int id) {
  switch (id) {
    case kCmdStop: stop_command(); break;
    // Outside a stop, `paused` alone holds nothing, since Stop sets it anew. It is `single_step`
    // that makes the next notification stop.
    case kCmdBreak: single_step = true; paused = true; break;
    case kCmdStep: single_step = true; paused = false; break;
    case kCmdRun: single_step = false; paused = false; break;
    case kCmdPinValues:
      toggle(show_pin_values, "DebuggerShowPinValues");
      // The control keeps its own copy of this setting and must be told; the details and data-type
      // flags are read at each use.
      if (m_display) PutProperty(m_display.get(), "PinValueVisible", Variant(show_pin_values));
      break;
    case kCmdPinWindow:
      toggle(show_pin_window, "DebuggerShowPinWindow");
      if (m_window) m_window->layout();
      break;
    case kCmdDetails:
      // Outside power-user mode the command is ignored and nothing is written to the settings.
      if (power_user) toggle(details, "DebuggerDetails");
      break;
    case kCmdDataTypes:
      if (power_user) toggle(vb_types, "DebuggerVBTypes");
      break;
    case kCmdHelp: show_help(); break;
    default: break;  // 4 and 5 do nothing
  }
}

bool DiagramDebugger::OnKey(UINT vk) {
  switch (vk) {
    case VK_F1: OnCommand(kCmdHelp); return true;
    case VK_F5: OnCommand(kCmdRun); return true;
    case VK_F8: OnCommand(kCmdStep); return true;
    default: return false;
  }
}

// Run comes first so that a waiting stop is released. Hiding does not switch the debugger off: the
// next stop brings the window up again and hides it afterwards.
void DiagramDebugger::OnClose() {
  OnCommand(kCmdRun);
  m_saved_show = SW_HIDE;  // a stop that ends now leaves it hidden
  if (HWND w = window()) ShowWindow(w, SW_HIDE);
}

void DiagramDebugger::stop_command() {
  // The waiting stop is released before the development environment is told to end the run. The
  // command is posted, not sent, so this handler returns and the stop can unwind first.
  single_step = false;
  paused = false;
  if (HWND ide = thread_window_of_class("wndclass_desked_gsk"))
    PostMessage(ide, kEndRunMessage, kEndRunCommand, 0);
  else
    MessageBeep(kSystemBeep);
}

void DiagramDebugger::show_help() {
  if (fm::block::HelpProvider provider = help_provider())
    provider(window(), fm::block::read_install_path() + "\\Flowmesh.chm", fm::block::HH_HELP_CONTEXT,
             static_cast<DWORD_PTR>(kDebuggerHelpContext));
}

// ---- The display control and the breakpoints -------------------------------------------------------------------

void DiagramDebugger::OnDiagramEvent(DISPID dispid, DISPPARAMS* params) {
  std::shared_ptr<DiagramDebugger> keep = shared_from_this();
  if (dispid == 12) {
    // This event carries the name as its last but one argument; the two below carry it last.
    const std::optional<std::string> name = name_argument(params, 1);
    if (!name) return;
    SetBreakpoints(*name, true);
    for (const auto& b : m_block_sinks)
      if (same(b->name, *name)) b->breakpoint = true;
  } else if (dispid == 13) {
    const std::optional<std::string> name = name_argument(params, 0);
    if (!name) return;
    for (const auto& b : m_block_sinks)
      if (same(b->name, *name)) b->breakpoint = false;
    // A wire's flag may rest on several names, so it is not simply cleared. With breakpoints on
    // both ends of a wire from A to B, removing A rebuilds the flags from the control's list and B
    // still holds the wire.
    ReadBreakpoints();
  } else if (dispid == 14) {
    const std::optional<std::string> name = name_argument(params, 0);
    std::string label;
    if (!name || !m_display || !GetStringProperty(m_display.get(), "ToolTip", label)) return;
    // Remembered so that PinWindowText can go on showing this pin with its current value at each
    // refresh.
    pin_name = *name;
    pin_label = label;
    const std::optional<std::string> value = GetPinValueText(*name, vb_types);
    // With the tooltip \"Total\" and the value \"5\", the control shows \"Total = 5\"; a pin
    // without a value keeps the plain label.
    if (value && !value->empty()) PutStringProperty(m_display.get(), "ToolTip", label + " = " + *value);
  }
}

// A name may be that of a wire or of either end, so a breakpoint on one block reaches all the
// wires connected to it.
void DiagramDebugger::SetBreakpoints(const std::string& name, bool flag) {
  for (CWireCtrl* w : AllWires()) {
    WireFields& f = w->fields();
    if (same(w->GetWireName(), name) || same(f.source_text, name) || same(f.sink_text, name)) f.breakpoint = flag;
  }
}

void DiagramDebugger::ReadBreakpoints() {
  // Clears the wires only. The block records start out false in MakeBlockSinks, and the removal
  // event clears its own record before it calls this.
  for (CWireCtrl* w : AllWires()) w->fields().breakpoint = false;
  if (!m_display) return;
  Variant count;
  LONG n = 0;
  // If the count cannot be read or is not a 32-bit integer, `n` stays 0 and no wire has a
  // breakpoint.
  if (GetProperty(m_display.get(), "BreakPtCount", &count) && count.vt == VT_I4) n = count.lVal;
  // The display is tested on each round because the calls to the control may let the debugger be
  // torn down. An entry that fails or is not a string is skipped and the rest are still read.
  for (LONG i = 0; i < n && m_display; ++i) {
    Variant name;
    if (!call(m_display.get(), std::string_view("GetBreakPt"), &name, std::int32_t{i}) || name.vt != VT_BSTR)
      continue;
    const std::string text = bstr_to_utf8(name.bstrVal);
    SetBreakpoints(text, true);
    for (const auto& b : m_block_sinks)
      if (same(b->name, text)) b->breakpoint = true;
  }
}

// Replaces all block sinks with one for each Flowmesh control on the known forms, so repeated
// initialization does not report a block twice.
void DiagramDebugger::MakeBlockSinks() {
  free_block_sinks();
  // The controls are gathered first, with a reference to each, because the calls below leave this
  // code and the form table could change under a running loop.
  std::vector<ComPtr<IDispatch>> controls;
  for (const FormRecord& r : FormTable())
    for (const ComPtr<IDispatch>& c : r.controls) controls.push_back(c);
  std::weak_ptr<DiagramDebugger> self = weak_from_this();
  for (const ComPtr<IDispatch>& c : controls) {
    if (!c || !HasFlowmeshInfo(c.get())) continue;
    auto b = std::make_shared<BlockSink>();
    GetControlPathName(c.get(), &b->name);
    ComPtr<IDispatch> real = GetExtendedObject(c.get());
    if (!real) continue;
    // The record owns the sink and the sink owns the handler, so the handler may hold the record
    // only weakly. The lock inside the handler then keeps the name valid for the whole stop.
    std::weak_ptr<BlockSink> record = b;
    b->sink = make_object<DebuggerEventSink>(real.get(), [self, record](DISPID dispid, DISPPARAMS*) {
      std::shared_ptr<BlockSink> bs = record.lock();
      std::shared_ptr<DiagramDebugger> d = self.lock();
      if (!bs || !d || bs->run_block == DISPID_UNKNOWN || dispid != bs->run_block) return;
      d->BlockTriggered(bs->name, bs->breakpoint);
    });
    // The event's id can be asked for only once the sink exists; an event that arrives before this
    // is dropped.
    b->run_block = b->sink->dispid_of("RunBlock");
    m_block_sinks.push_back(std::move(b));
  }
}

// ---- What the Wire calls ---------------------------------------------------------------------------------------

void DebuggerDiagramInitialization() {
  if (std::shared_ptr<DiagramDebugger> d = current()) d->DiagramInitialization();
}

void DebuggerLogLine(std::string_view line) {
  if (std::shared_ptr<DiagramDebugger> d = current()) d->LogLine(line);
}

void DebuggerWireFiring(const std::string& wire_name, bool breakpoint) {
  if (std::shared_ptr<DiagramDebugger> d = current()) d->WireFiring(wire_name, breakpoint);
}

void DebuggerPathValidity(const std::string& wire_name, bool invalidate, bool breakpoint) {
  if (std::shared_ptr<DiagramDebugger> d = current()) d->PathValidity(wire_name, invalidate, breakpoint);
}

void reset_debugger_state() {
  DestroyDiagramDebugger();
  // The count and the list are cleared together without enabling any form, so a stop that a quit
  // cut short does not keep the next test from disabling its own forms.
  forms_disabled() = 0;
  disabled_forms().clear();
}

}  // namespace fm::wire
