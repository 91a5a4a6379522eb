// Starting a diagram: Initialize binds every wire, probes which sinks keep PropertyValid, builds the rings,
// classifies the heads, marks the diagram invalid, and posts the start of the heads to a hidden window so that it
// runs from the next message loop. Also the design-time request to the designer to load the IDE's add-in.
#include <algorithm>

#include "core/client/LoopStackClient.h"
#include "core/wire/LateBound.h"
#include "core/wire/WireDebugLog.h"
#include "core/wire/WireEventSink.h"
#include "core/wire/WireProcess.h"
#include "core/wire/debugger/DebuggerHooks.h"
#include "platform/com/ClassRegistry.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Cursor.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fm::wire {

namespace {

constexpr const char* kDeferClass = "DeferDiagramInitializationWindow";
constexpr UINT kFinishMessage = WM_USER + 1;

HINSTANCE module_instance() {
  static char anchor;
  return reinterpret_cast<HINSTANCE>(&anchor);
}

template <class List, class T>
void append_unique(List& list, const T& item) {
  if (std::find_if(list.begin(), list.end(), [&](const auto& x) { return x.get() == item.get(); }) == list.end())
    list.push_back(item);
}

// Runs the deferred start: creation posts the message, the message loop delivers it later, and the
// window then destroys itself.
LRESULT defer_window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_CREATE) {
    PostMessage(hwnd, kFinishMessage, 0, 0);
    return 0;
  }
  if (msg == kFinishMessage) {
    FinishDiagramInitialization();
    WireProcess& p = process();
    if (p.defer_window == hwnd) p.defer_window = nullptr;
    DestroyWindow(hwnd);
    // A class can be unregistered only when none of its windows is left, so this follows
    // DestroyWindow; it is skipped when a newer window was recorded meanwhile.
    if (p.defer_class_registered && !p.defer_window) {
      UnregisterClass(kDeferClass, module_instance());
      p.defer_class_registered = false;
    }
    return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

void create_defer_window() {
  WireProcess& p = process();
  if (!p.defer_class_registered) {
    WNDCLASS wc{};
    wc.style = 0;
    wc.lpfnWndProc = &defer_window_proc;
    wc.hInstance = module_instance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = kDeferClass;
    if (!RegisterClass(&wc)) {
      WireDebugLog("The diagram cannot start: its window class could not be registered!");
      return;
    }
    p.defer_class_registered = true;
  }
  if (p.defer_window) return;
  // WM_CREATE posts the start; the handle is known only once the call returns.
  HWND hwnd = CreateWindowEx(0, kDeferClass, "", WS_OVERLAPPEDWINDOW & ~WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, module_instance(), nullptr);
  if (!hwnd) {
    WireDebugLog("The diagram cannot start: its window could not be created!");
    return;
  }
  p.defer_window = hwnd;
}

}  // namespace

bool DiagramInitialized() { return process().initialized; }
bool DiagramInitializationPending() { return process().initialization_pending; }

// The flag goes up at once, so a nested or repeated call returns. The order matters: form table,
// connections, sink probe, rings, heads, then the invalid marks, as later steps read what earlier
// ones stored.
void InitializeDiagram() {
  WireProcess& p = process();
  if (p.initialized) return;
  p.initialized = true;
  p.firing_wires = 1;  // stays raised until the deferred step ends
  LoopStackResetApplicationQuit();
  StartDiagramDebugger();
  // Records left by earlier binding would spoil the wire counts below, which start at 1 for each
  // form.
  if (!p.form_table.empty()) UnbindAllWires();

  // Wires may be created or destroyed by what the calls below run; work on counted snapshots.
  std::vector<ComPtr<CWireCtrl>> wires;
  for (CWireCtrl* w : p.all_wires) wires.emplace_back(w);

  for (const ComPtr<CWireCtrl>& w : wires) {
    std::string name;
    ComPtr<IDispatch> form;
    if (!w->FindOwnForm(&name, &form)) continue;
    // One record per form, matched by folded name: three wires on Form1 give one record with a
    // wire_count of 3, and its controls are gathered only for the first wire.
    auto it = std::find_if(p.form_table.begin(), p.form_table.end(),
                           [&](const FormRecord& r) { return fold_name(r.name) == fold_name(name); });
    if (it != p.form_table.end()) {
      ++it->wire_count;
      continue;
    }
    FormRecord record;
    record.name = name;
    record.form = form;
    record.wire_count = 1;
    FillFormControls(record);
    p.form_table.push_back(std::move(record));
  }
  // Connecting waits until the forms of all wires are recorded, because a wire can name a control
  // on another form.
  for (const ComPtr<CWireCtrl>& w : wires) w->ConnectWire();

  if (DebuggerExists()) {
    DebuggerDiagramInitialization();
    if (LoopStackApplicationQuit()) return;
  }
  p.initialization_pending = true;
  for (const ComPtr<CWireCtrl>& w : wires) w->fields().ring_next = w.get();

  // Which sinks keep what is put into PropertyValid (blocks) and which do not (plain controls).
  for (const ComPtr<CWireCtrl>& w : wires) {
    WireFields& f = w->fields();
    if (!f.sink_object || f.sink_text.empty() || f.sink_dispid == DISPID_UNKNOWN) continue;
    // Writes False and reads it back, then does the same with True. A sink that answers with a
    // constant fails one of the two tests and is marked as ignoring validity. True is put last, so
    // the probe does not leave a sink invalid.
    f.sink_ignores_property_valid = false;
    PutPropertyValid(f.sink_object.get(), f.sink_dispid, false);
    if (GetPropertyValid(f.sink_object.get(), f.sink_dispid)) f.sink_ignores_property_valid = true;
    PutPropertyValid(f.sink_object.get(), f.sink_dispid, true);
    if (!GetPropertyValid(f.sink_object.get(), f.sink_dispid)) f.sink_ignores_property_valid = true;
  }

  // Rings: wires of one source and one nonzero group.
  for (std::size_t i = 1; i < wires.size(); ++i) {
    WireFields& f = wires[i]->fields();
    if (!f.source_object || f.source_group == 0) continue;
    for (std::size_t j = 0; j < i; ++j) {
      WireFields& g = wires[j]->fields();
      if (g.source_object.get() == f.source_object.get() && g.source_group == f.source_group) {
        // Swapping the links inserts a single wire into the ring of its first match. With A, B and
        // C alike, B joins first and gives A-B-A; C then swaps with A and gives A-C-B-A. The
        // search stops at the first match because a second swap, of C with B, would split B off
        // again.
        std::swap(f.ring_next, g.ring_next);
        break;
      }
    }
  }

  // Heads.
  p.loop_heads.clear();
  p.initial_value_heads.clear();
  p.protocol_heads.clear();
  p.plain_head_wires.clear();
  std::vector<ComPtr<IDispatch>> controls;
  for (const FormRecord& r : p.form_table)
    for (const ComPtr<IDispatch>& c : r.controls) controls.push_back(c);
  for (const ComPtr<IDispatch>& c : controls) {
    if (!c) continue;
    // A sink that ignores PropertyValid does not count as fed, so a plain control that wires write
    // to can still be a head.
    const bool fed = std::any_of(wires.begin(), wires.end(), [&](const ComPtr<CWireCtrl>& w) {
      return w->fields().sink_object.get() == c.get() && !w->fields().sink_ignores_property_valid;
    });
    if (fed) continue;
    if (IsLoopBlock(c.get())) {
      append_unique(p.loop_heads, c);
    } else if (HasInitialValueBlock(c.get())) {
      append_unique(p.initial_value_heads, c);
    } else if (!HasFlowmeshInfo(c.get())) {
      // For a plain control the wires that read from it are kept instead of the control itself,
      // and FinishDiagramInitialization calls Run on them.
      for (const ComPtr<CWireCtrl>& w : wires)
        if (w->fields().source_object.get() == c.get()) p.plain_head_wires.push_back(w);
    } else {
      append_unique(p.protocol_heads, c);
    }
  }
  controls.clear();

  // Tell each block whether its inputs are wired.
  for (const ComPtr<CWireCtrl>& w : wires) {
    WireFields& f = w->fields();
    if (!f.sink_object || f.sink_text.empty() || f.sink_dispid == DISPID_UNKNOWN) continue;
    PutFlowmeshInfoBool(f.sink_object.get(), fold_name(f.sink_member) == "controlin" ? 5 : 6, true);
  }
  for (const ComPtr<CWireCtrl>& w : wires) {
    WireFields& f = w->fields();
    if (f.source_object && !f.source_text.empty()) PutFlowmeshInfoBool(f.source_object.get(), 6, true);
  }

  // Marks the data paths of the heads invalid before anything is started. Plain heads go through
  // their wires, with group 0 to pass the group test; blocks get PropertyValid False directly. The
  // lists are copied first because these calls can run code that changes them.
  const auto plain = p.plain_head_wires;
  for (const ComPtr<CWireCtrl>& w : plain) w->SetDataPathValid(0, true);
  for (auto* list : {&p.protocol_heads, &p.initial_value_heads, &p.loop_heads}) {
    const auto heads = *list;
    for (const ComPtr<IDispatch>& c : heads) PutPropertyValid(c.get(), 0, false);
  }

  create_defer_window();
}

// Starts plain wires first, then protocol blocks, initial value blocks and, last, loop blocks. A
// quit stops further starts, but the lists are still cleared and the busy count is still lowered.
void FinishDiagramInitialization() {
  WireProcess& p = process();
  if (!p.initialization_pending) return;
  struct Count {
    // Declared before the count is raised, so a nested call that sees 2 and returns also takes its
    // own step back.
    std::atomic<long>& n;
    ~Count() { n.fetch_sub(1); }
  } count{p.finishing_count};
  if (p.finishing_count.fetch_add(1) + 1 != 1) return;

  LoopStackClientRef client;
  bool quit = false;
  const auto plain = p.plain_head_wires;
  for (const ComPtr<CWireCtrl>& w : plain) {
    if (quit) break;
    w->Run();
    quit = LoopStackApplicationQuit();
  }
  auto start = [&](const std::vector<ComPtr<IDispatch>>& heads) {
    for (const ComPtr<IDispatch>& c : heads) {
      if (quit) break;
      if (!InvokeMethod(c.get(), "PropagateInitialValue")) PutProperty(c.get(), "ControlIn", Variant(false));
      quit = LoopStackApplicationQuit();
    }
  };
  start(std::vector<ComPtr<IDispatch>>(p.protocol_heads));
  start(std::vector<ComPtr<IDispatch>>(p.initial_value_heads));
  // Lowered before the loop blocks start, so what they run already sees the initialization as
  // over.
  p.initialization_pending = false;
  const auto loops = p.loop_heads;
  for (const ComPtr<IDispatch>& c : loops) {
    if (quit) break;
    PutProperty(c.get(), "ControlIn", Variant(false));
    quit = LoopStackApplicationQuit();
  }
  p.loop_heads.clear();
  p.initial_value_heads.clear();
  p.protocol_heads.clear();
  p.plain_head_wires.clear();
  // Takes back the 1 that InitializeDiagram put into firing_wires. With no wire given there is no
  // ring to check, so a count of 0 leads straight to the search for stranded wires.
  WireBusyLeave(nullptr);
}

// Acts only at design time. designer_loaded goes up before the first call, so a designer that
// cannot be created is not asked again by later wires; a failure ends quietly.
void LoadDesignerAddin(CWireCtrl* wire) {
  WireProcess& p = process();
  if (p.designer_loaded || !wire || wire->AmbientUserMode()) return;
  p.designer_loaded = true;
  ComPtr<IClassFactory> factory;
  if (FAILED(CoGetClassObject(CLSID_Flowmesh, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                              reinterpret_cast<void**>(factory.put()))) ||
      !factory)
    return;
  ComPtr<IUnknown> designer;
  if (FAILED(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(designer.put()))) || !designer)
    return;
  ComPtr<IDispatch> flowmesh;
  if (FAILED(designer->QueryInterface(IID_IFlowmesh, reinterpret_cast<void**>(flowmesh.put()))) || !flowmesh) return;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  flowmesh->Invoke(kDispidLoadAddin, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr,
                   nullptr);
}

// Clears flags, the firing count and the head lists; form_table and all_wires are not touched
// here.
void reset_wire_process_state() {
  WireProcess& p = process();
  p.initialized = false;
  p.initialization_pending = false;
  p.firing_wires = 0;
  p.designer_loaded = false;
  p.guard_sources.clear();
  p.loop_heads.clear();
  p.initial_value_heads.clear();
  p.protocol_heads.clear();
  p.plain_head_wires.clear();
  p.defer_window = nullptr;
  p.defer_class_registered = false;
  reset_debugger_state();
}

}  // namespace fm::wire
