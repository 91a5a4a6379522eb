// Forms: loading from the layout, the form's window, handlers, the life cycle, and the Controls collection.
#include "platform/forms/Form.h"

#include <algorithm>
#include <optional>

#include "platform/com/ClassRegistry.h"
#include "platform/com/EnumVariant.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/Layout.h"
#include "platform/forms/Runtime.h"
#include "platform/ole/Font.h"
#include "platform/ole/Stream.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

namespace fm::forms {

namespace {

constexpr const char* kFormWindowClass = "FmFormWindow";
constexpr float kTwipsPerPixel = 15.0f;

std::string hex_code(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

// An element of a control array shows its index, so index 2 of Text1 reads "Text1(2)"; a negative
// index marks a control outside an array.
std::string label_of(const ole::Placement& p) {
  return p.index >= 0 ? p.name + "(" + std::to_string(p.index) + ")" : p.name;
}

}  // namespace

// ---- EventArgs ---------------------------------------------------------------------------------------------

Variant EventArgs::arg(std::size_t i) const {
  // Invoke passes arguments last first: with three arguments, i = 0 reads rgvarg[2]. An index past
  // the end gives an empty Variant instead of an error.
  if (!params || i >= params->cArgs) return Variant();
  const VARIANT& v = params->rgvarg[params->cArgs - 1 - i];
  Variant out;
  // VariantCopyInd follows a by-reference argument and copies its value, so the result does not
  // depend on the raiser's variable.
  VariantCopyInd(&out, &v);
  return out;
}

// Writes back into the raiser's variable. False means the value did not arrive: the index is out
// of range, the argument came by value, or the type does not convert or has no case below.
bool EventArgs::set(std::size_t i, const Variant& value) const {
  if (!params || i >= params->cArgs) return false;
  VARIANT& v = params->rgvarg[params->cArgs - 1 - i];
  if (!(v.vt & VT_BYREF)) return false;
  const VARTYPE target = static_cast<VARTYPE>(v.vt & ~VT_BYREF);
  if (target == VT_VARIANT) return SUCCEEDED(VariantCopy(v.pvarVal, &value));
  // Converted before the target is touched, so a failed conversion leaves the raiser's variable as
  // it was.
  Variant converted;
  if (FAILED(VariantChangeType(&converted, &value, 0, target))) return false;
  switch (target) {
    case VT_I2: *v.piVal = converted.iVal; return true;
    case VT_I4: *v.plVal = converted.lVal; return true;
    case VT_BOOL: *v.pboolVal = converted.boolVal; return true;
    case VT_R4: *v.pfltVal = converted.fltVal; return true;
    case VT_R8: *v.pdblVal = converted.dblVal; return true;
    case VT_BSTR:
      // The variable owns its old string, so that is freed first; setting vt to VT_EMPTY below
      // hands the new string over and keeps converted from freeing it too.
      SysFreeString(*v.pbstrVal);
      *v.pbstrVal = converted.bstrVal;
      converted.vt = VT_EMPTY;
      return true;
    default: return false;
  }
}

// ---- The form's window ----------------------------------------------------------------------------------------

LRESULT form_window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  // Null until WM_NCCREATE stores the form passed to CreateWindowEx, and null again after
  // WM_NCDESTROY; messages outside that span get the default handling.
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(l);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  } else if (form && msg == WM_CLOSE) {
    // Closing may drop the last other reference to the form; this one keeps it alive until
    // close_from_title_bar returns.
    ComPtr<Form> keep(form);
    form->close_from_title_bar();
    return 0;
  } else if (form && msg == WM_PAINT) {
    // The windowless lines on the form's own surface.
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    form->draw_lines(dc);
    EndPaint(hwnd, &ps);
    return 0;
  } else if (msg == WM_NCDESTROY) {
    SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
  }
  return DefWindowProc(hwnd, msg, w, l);
}

namespace {

SHORT shift_state() {
  // GetKeyState sets the high bit of its SHORT while the key is down, which makes the value
  // negative.
  return static_cast<SHORT>((GetKeyState(VK_SHIFT) < 0 ? kShiftMask : 0) | (GetKeyState(VK_CONTROL) < 0 ? kCtrlMask : 0) |
                            (GetKeyState(VK_MENU) < 0 ? kAltMask : 0));
}

// The keys of a form's windows reach the form before any window: a key that makes a character waits for it
// (TranslateMessage queues it next), so KeyDown, KeyPress and KeyUp run as one keystroke; a character that
// came by itself is a packet key (231). Nothing reaches a disabled form.
bool preview_form_key(const MSG& msg) {
  // Carries the key code from WM_KEYDOWN to the WM_CHAR that follows: the A key without Shift sets
  // 65, then character 97 arrives and one Keystroke{65, 0, 97} goes out.
  static UINT pending = 0;
  // The message names the window that has the focus, often a child, so its root window is compared
  // with those of the loaded forms. Keys of other windows return false and are left alone.
  const HWND top = GetAncestor(msg.hwnd, GA_ROOT);
  ComPtr<Form> form;
  for (const ComPtr<Form>& f : loaded_forms())
    if (f->hwnd() && f->hwnd() == top) form = f;
  if (!form) return false;
  if (!IsWindowEnabled(top)) {
    // The key is swallowed, and a half-finished keystroke is dropped so that it cannot pair with a
    // character once the form is enabled again.
    pending = 0;
    return true;
  }
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const UINT vk = static_cast<UINT>(msg.wParam);
      if (vk == VK_F1) return false;  // help stays the window's
      const SHORT shift = shift_state();
      // Ctrl+Enter goes out at once with character 10 and does not wait for a WM_CHAR.
      if (vk == VK_RETURN && (shift & kCtrlMask)) {
        form->keystroke(Keystroke{kKeyReturn, shift, 10});
        return true;
      }
      if (fm::input::character_of_key(vk) != 0) {
        pending = vk;
        return true;
      }
      // A key without a character ends the wait, so a later WM_CHAR is not credited to an older
      // key.
      pending = 0;
      form->keystroke(key_only(static_cast<SHORT>(vk), shift));
      return true;
    }
    case WM_CHAR: {
      const SHORT code = pending ? static_cast<SHORT>(pending) : SHORT{231};
      pending = 0;
      form->keystroke(Keystroke{code, shift_state(), static_cast<SHORT>(msg.wParam)});
      return true;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: return true;  // the keystroke raised KeyUp already
    default: return false;
  }
}

}  // namespace

bool Form::create_window() {
  // A static initializer runs once, so the key preview is registered with the first form window
  // and serves the later ones too.
  static const bool previewing = [] {
    fm::input::set_key_preview(&preview_form_key);
    return true;
  }();
  (void)previewing;
  WNDCLASS existing{};
  // The window class is shared by all forms: the first window created registers it, and later
  // calls find it there.
  if (!GetClassInfo(nullptr, kFormWindowClass, &existing)) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &form_window_proc;
    wc.lpszClassName = kFormWindowClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(15 + 1));  // button face
    RegisterClass(&wc);
  }
  // Passing this as the last argument is what lets form_window_proc store the form in WM_NCCREATE.
  m_hwnd = CreateWindowEx(0, kFormWindowClass, m_caption.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                          twips_to_pixels(m_left), twips_to_pixels(m_top), twips_to_pixels(m_width),
                          twips_to_pixels(m_height), nullptr, nullptr, nullptr, this);
  // Before the window exists, set_enabled changes just the field, so a disabled state is applied
  // here.
  if (m_hwnd && !m_enabled) EnableWindow(m_hwnd, FALSE);
  return m_hwnd != nullptr;
}

int Form::twips_to_pixels(float twips) const { return static_cast<int>(twips / kTwipsPerPixel + 0.5f); }

void Form::move_window() {
  if (m_hwnd)
    MoveWindow(m_hwnd, twips_to_pixels(m_left), twips_to_pixels(m_top), twips_to_pixels(m_width),
               twips_to_pixels(m_height), TRUE);
}

// ---- Construction ------------------------------------------------------------------------------------------

Form::Form(std::string name, std::string layout)
    : m_name(std::move(name)), m_layout_path(std::move(layout)), m_caption(m_name) {}

// The made-up path stands in for the file name in error texts and, being non-empty, makes Load
// take its layout branch, where a non-empty m_layout_text is parsed instead of a file.
Form::Form(std::string name, LayoutText layout)
    : m_name(std::move(name)), m_layout_path(m_name + " (built-in layout)"), m_layout_text(std::move(layout.text)),
      m_caption(m_name) {}

Form::~Form() {
  teardown();
  // A caller can hold the Controls collection longer than the form lives, so it is detached here;
  // its members test for a null form.
  if (m_collection) m_collection->detach();
}

// Names are folded once here because raise_event and connect_handlers compare folded names. The
// spelling given is kept as well: connect_handlers looks event_name up in the control's type
// information.
void Form::on(std::string control, std::string event, Handler handler) {
  Binding b;
  b.control = fold_name(std::string_view(control));
  b.event = fold_name(std::string_view(event));
  b.control_name = std::move(control);
  b.event_name = std::move(event);
  b.handler = std::move(handler);
  m_bindings.push_back(std::move(b));
}

void Form::on(std::string_view control_event, Handler handler) {
  // The last underscore separates the event, so a control name may contain some: "My_Box_Click"
  // binds Click of "My_Box". Without an underscore the whole text is the event and the control
  // name is empty.
  const std::size_t cut = control_event.rfind('_');
  if (cut == std::string_view::npos) return on(std::string(), std::string(control_event), std::move(handler));
  on(std::string(control_event.substr(0, cut)), std::string(control_event.substr(cut + 1)), std::move(handler));
}

// ---- Handlers ----------------------------------------------------------------------------------------------

void Form::run_handler(Handler& h, EventArgs& args) {
  // A handler may unload the form or drop the last outside reference to it; keep holds the object
  // until the depth count and the teardown below are done.
  ComPtr<Form> keep(this);
  ++m_handler_depth;
  // The handler's name is spelled out only for a report: handlers run for every block of every chunk.
  auto where = [&] { return m_name + "." + args.control + "_" + args.event; };
  // What the handler throws is turned into a runtime error report here, so it does not unwind
  // through the control that is firing the event.
  try {
    h(args);
  } catch (const DispatchException& e) {
    report_runtime_error(this, where(), e.scode(), e.description());
  } catch (const std::exception& e) {
    report_runtime_error(this, where(), E_FAIL, e.what());
  } catch (...) {
    report_runtime_error(this, where(), E_UNEXPECTED, "Unexpected error");
  }
  --m_handler_depth;
  // An Unload inside a handler leaves the teardown to this point. It waits for the outermost
  // handler, back at depth 0, so that no control is destroyed while its event is still on the
  // stack.
  if (m_handler_depth == 0 && m_teardown_pending) teardown();
}

// For a by-reference argument the handler's set() writes straight into args, which is how Unload
// reads back Cancel. Positions beyond the end of by_ref go by value.
void Form::raise_event(const std::string& control, int index, const std::string& event, std::vector<Variant>& args,
                       std::vector<bool> by_ref) {
  const std::string c = fold_name(std::string_view(control)), e = fold_name(std::string_view(event));
  // Arguments go last first, as Invoke passes them; by-reference ones point at args.
  std::vector<VARIANT> passed(args.size());
  // With two arguments, args[0] lands in passed[1]; EventArgs::arg undoes the reversal, so
  // handlers count from the first argument.
  for (std::size_t i = 0; i < args.size(); ++i) {
    VARIANT& p = passed[args.size() - 1 - i];
    if (i < by_ref.size() && by_ref[i]) {
      p.vt = VT_BYREF | VT_VARIANT;
      p.pvarVal = &args[i];
    } else {
      p = args[i];  // borrowed: not cleared here
    }
  }
  DISPPARAMS dp{passed.data(), nullptr, static_cast<UINT>(passed.size()), 0};
  // A snapshot: a handler may bind more.
  std::vector<Handler> handlers;
  for (const Binding& b : m_bindings)
    if (b.control == c && b.event == e) handlers.push_back(b.handler);
  for (Handler& h : handlers) {
    EventArgs a{this, control, event, index, &dp};
    run_handler(h, a);
  }
}

// Bindings match by name alone, so the elements of a control array share their handlers and are
// told apart by the index in EventArgs. A binding added after this call does not reach the
// control.
void Form::connect_handlers(Placed& placed) {
  ole::Extender* ext = placed.site->extender();
  const ole::Placement& p = ext->placement();
  const std::string folded = fold_name(std::string_view(p.name));
  struct Target {
    DISPID dispid;
    std::string event;
    Handler handler;
  };
  std::vector<Target> targets;
  ComPtr<ITypeInfo> info;
  bool looked = false;
  for (const Binding& b : m_bindings) {
    if (b.control != folded) continue;
    // The type information is fetched at the first matching binding and reused. A control without
    // handlers costs no lookup, and one without source information connects nothing.
    if (!looked) {
      info = source_type_info(placed.site->control());
      looked = true;
    }
    if (!info) break;
    std::u16string name = utf8_to_utf16(b.event_name);
    OLECHAR* names[] = {name.data()};
    MEMBERID id = DISPID_UNKNOWN;
    if (SUCCEEDED(info->GetIDsOfNames(names, 1, &id))) targets.push_back({id, b.event_name, b.handler});
  }
  if (targets.empty()) return;
  const std::string control = p.name;
  const int index = p.index;
  // The callback has its own copies of name, index and targets, so it does not depend on
  // m_bindings or on the Placed entry, which moves when m_controls grows. It holds a bare this
  // pointer, so the events must be disconnected before the form goes.
  placed.events = connect_events(placed.site->control(),
                                 [this, control, index, targets](DISPID dispid, DISPPARAMS* params) mutable {
                                   for (Target& t : targets) {
                                     if (t.dispid != dispid) continue;
                                     EventArgs a{this, control, t.event, index, params};
                                     run_handler(t.handler, a);
                                   }
                                 });
}

// ---- Load ------------------------------------------------------------------------------------------------

namespace {

// A control kind: one of ours, else a registered ProgID or "Library.Coclass".
HRESULT resolve_kind(const std::string& kind, CLSID* clsid, bool* intrinsic) {
  *intrinsic = is_intrinsic_kind(kind);
  // For an intrinsic kind clsid is not written, so a caller must look at intrinsic before using
  // it.
  if (*intrinsic) return S_OK;
  const std::u16string w = utf8_to_utf16(kind);
  return CLSIDFromProgID(w.c_str(), clsid);
}

// Runs over the whole tree before the first control is created, so an unknown kind deep inside a
// holder fails the load with its line number before this form has a window.
bool check_kinds(const std::vector<LayoutControl>& controls, const std::string& file, LayoutError& error) {
  for (const LayoutControl& c : controls) {
    CLSID clsid{};
    bool intrinsic = false;
    if (FAILED(resolve_kind(c.kind, &clsid, &intrinsic))) {
      error = LayoutError{file, c.line, label_of(c.placement), "unknown control kind \"" + c.kind + "\""};
      return false;
    }
    if (!check_kinds(c.children, file, error)) return false;
  }
  return true;
}

}  // namespace

// Takes back whatever the load had built, so the form can be loaded again from the start. The
// report comes last, when the state is already Unloaded.
HRESULT Form::fail_load(std::string message, HRESULT hr) {
  m_load_error = std::move(message);
  teardown();
  m_state = FormState::Unloaded;
  form_unloaded(this);
  report_runtime_error(this, m_name + ".Load", hr, m_load_error);
  return hr;
}

// Creates, sites, loads and activates one control, then calls itself for the children. On failure
// the controls placed so far stay in m_controls and the caller removes them: Load through
// fail_load, add_control by its own rollback.
HRESULT Form::place_control(const LayoutControl& c, IDispatch* parent, std::string& error) {
  auto at = [&](int line, const std::string& what) {
    error = LayoutError{m_layout_path, line, label_of(c.placement), what}.text();
  };
  ComPtr<IUnknown> control;
  HRESULT hr = S_OK;
  if (is_intrinsic_kind(c.kind)) {
    control = create_intrinsic(c.kind);
    if (!control) hr = E_OUTOFMEMORY;
  } else {
    CLSID clsid{};
    const std::u16string w = utf8_to_utf16(c.kind);
    hr = CLSIDFromProgID(w.c_str(), &clsid);
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control.put_void());
  }
  if (FAILED(hr) || !control) {
    at(c.line, "the control cannot be created (" + hex_code(hr) + ")");
    // A creation that reports success but yields no object must still fail for the caller.
    return FAILED(hr) ? hr : E_FAIL;
  }
  ComPtr<ole::Site> site;
  hr = m_container->place(control.get(), c.placement, &site);
  if (FAILED(hr)) {
    at(c.line, "the control cannot be sited (" + hex_code(hr) + ")");
    return hr;
  }
  Placed placed;
  placed.site = site;
  placed.extender = ComPtr<IDispatch>(site->extender());
  placed.kind = c.kind;
  // The holder is set before the settings load, so the extender knows it by the time the control
  // starts.
  if (parent) site->extender()->set_container(parent);
  // Listed before its settings load: if a later step fails, the cleanup that walks m_controls
  // finds this control too.
  m_controls.push_back(std::move(placed));

  // What the control raises while it loads reaches nobody: its events are frozen, and the form's handlers
  // connect once it has loaded and taken its placed size.
  struct Frozen {
    ComPtr<IOleControl> control;
    explicit Frozen(ComPtr<IOleControl> c) : control(std::move(c)) {
      if (control) control->FreezeEvents(TRUE);
    }
    // Clearing the pointer makes the destructor do nothing after an explicit thaw, while an early
    // return still unfreezes the events exactly once.
    void thaw() {
      if (control) control->FreezeEvents(FALSE);
      control = nullptr;
    }
    ~Frozen() { thaw(); }
  };
  Frozen frozen(control.query<IOleControl>());
  // One of three starts applies: a saved stream wins over items, items go through a property bag,
  // and a control with neither gets init_new.
  if (c.has_stream) {
    auto stream = ole::MemoryStream::create(c.stream);
    hr = site->load(stream.get());
    if (FAILED(hr)) {
      at(c.stream_line, hr == STG_E_READFAULT ? "the stream ends inside an item"
                                              : "the stream does not load (" + hex_code(hr) + ")");
      return hr;
    }
  } else if (!c.items.empty()) {
    auto bag = ole::PropertyBag::create();
    for (const LayoutItem& item : c.items) {
      // Write takes a non-const VARIANT pointer, so a copy is passed and the layout item stays as
      // it was.
      Variant v = item.value;
      const std::u16string n = utf8_to_utf16(item.name);
      bag->Write(n.c_str(), &v);
    }
    hr = site->load(bag.get());
    if (FAILED(hr)) {
      at(c.items.front().line, "the settings do not load (" + hex_code(hr) + ")");
      return hr;
    }
  } else {
    hr = site->init_new();
    if (FAILED(hr)) {
      at(c.line, "the control does not start (" + hex_code(hr) + ")");
      return hr;
    }
  }
  site->apply_placed_size();
  frozen.thaw();
  // back() is still this control, because its children are placed further down.
  connect_handlers(m_controls.back());

  // A control seen at run time gets its window inside its container's, at its place.
  if (auto object = control.query<IOleObject>()) {
    DWORD misc = 0;
    object->GetMiscStatus(DVASPECT_CONTENT, &misc);
    if (!(misc & OLEMISC_INVISIBLEATRUNTIME)) {
      // The form's window is the parent unless the holder has one of its own; a holder without a
      // window leaves its child directly on the form.
      HWND parent_window = m_hwnd;
      if (parent) {
        auto holder = ComPtr<IUnknown>(static_cast<ole::Extender*>(parent)->control()).query<IOleWindow>();
        HWND h = nullptr;
        if (holder && SUCCEEDED(holder->GetWindow(&h)) && h) parent_window = h;
      }
      const ole::Placement& p = site->extender()->placement();
      // The edges are rounded, not the size, so neighbours that share an edge in twips share it in
      // pixels: left 100 and width 100 give 7 and 13, and a control starting at 200 begins at 13
      // too.
      const RECT r{twips_to_pixels(p.left), twips_to_pixels(p.top), twips_to_pixels(p.left + p.width),
                   twips_to_pixels(p.top + p.height)};
      hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, site.get(), parent_window, &r);
      if (FAILED(hr)) {
        at(c.line, "the control's window cannot be created (" + hex_code(hr) + ")");
        return hr;
      }
      HWND own = nullptr;
      if (auto w = control.query<IOleWindow>(); w && SUCCEEDED(w->GetWindow(&own)) && own && !p.visible)
        ShowWindow(own, SW_HIDE);
    }
  }
  // A pointer to the extender itself, not a reference into m_controls, which may reallocate while
  // the children are added.
  IDispatch* self = m_controls.back().extender.get();
  for (const LayoutControl& child : c.children) {
    hr = place_control(child, self, error);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT Form::Load() {
  // Loading counts as loaded here, so a handler that calls Load during the load does not start a
  // second one.
  if (m_state != FormState::Unloaded) return S_OK;
  // An unload inside a handler may have left the old controls and window standing; they go before
  // new ones are made.
  if (m_teardown_pending) teardown();
  ComPtr<Form> keep(this);
  m_state = FormState::Loading;
  m_load_error.clear();

  Layout layout;
  LayoutError error;
  // An empty path means a form without a layout: it keeps its field values and no controls are
  // placed.
  if (!m_layout_path.empty()) {
    // A leading slash marks an absolute path, other paths go through map_path. Messages use
    // m_layout_path as it was given.
    const std::filesystem::path file =
        m_layout_path.front() == '/' ? std::filesystem::path(m_layout_path) : map_path(m_layout_path);
    const bool read = m_layout_text.empty() ? read_layout(file, m_layout_path, layout, error)
                                            : parse_layout(m_layout_text, m_layout_path, layout, error);
    if (!read ||
        !check_kinds(layout.controls, m_layout_path, error))
      return fail_load(error.text(), E_FAIL);
    // A layout of another form is the wrong file.
    if (fold_name(std::string_view(layout.form_name)) != fold_name(std::string_view(m_name)))
      return fail_load(LayoutError{m_layout_path, layout.form_line, layout.form_name,
                                   "the layout is not the form " + m_name + "'s"}.text(),
                       E_FAIL);
  }
  // Unload clears this flag after Terminate. A load that fails further down leaves it set, so the
  // next try does not raise Initialize a second time.
  if (!m_initialized) {
    m_initialized = true;
    std::vector<Variant> none;
    raise_event("Form", -1, "Initialize", none);
  }
  m_settings = ole::PropertyBag::create();
  // Must come before create_window, which takes caption, position, size and the enabled state from
  // the fields set here.
  apply_form_settings(layout.form_items);
  if (!create_window()) return fail_load(m_name + ": the window cannot be created", E_OUTOFMEMORY);
  m_container = ole::Container::create(m_hwnd);
  m_container->set_form(this);
  // Set before the controls are placed, so that they already start in design mode.
  if (m_design_mode) m_container->set_user_mode(false);
  if (Variant font = m_settings->ReadProperty("Font"); font.vt == VT_DISPATCH && font.pdispVal)
    m_container->set_font(font.pdispVal);
  else
    m_container->set_font(ole::Font::create().get());
  if (Variant back = m_settings->ReadProperty("BackColor"); auto c = back.to_i4())
    m_container->set_back_color(static_cast<OLE_COLOR>(*c));
  // A design-mode form belongs to the IDE, not to the program's Forms.
  if (!m_design_mode) form_load_started(this);

  for (const LayoutControl& c : layout.controls) {
    std::string message;
    const HRESULT hr = place_control(c, nullptr, message);
    if (FAILED(hr)) return fail_load(message, hr);
  }

  m_container->settle_tab_order();

  std::vector<Variant> none;
  // A Load handler may unload the form. The state is then no longer Loading and must not become
  // Loaded, and S_FALSE tells Show to stop.
  raise_event("Form", -1, "Load", none);
  if (m_state == FormState::Loading) m_state = FormState::Loaded;
  return m_state == FormState::Unloaded ? S_FALSE : S_OK;
}

// Items with a field of their own set that field; what no branch takes is kept in m_settings under
// its own name, where setting() finds it and save_layout writes it out again.
void Form::apply_form_settings(const std::vector<LayoutItem>& items) {
  for (const LayoutItem& item : items) {
    const std::string n = fold_name(std::string_view(item.name));
    const auto number = item.value.to_r8();
    if (n == "caption") {
      if (auto t = item.value.to_text()) m_caption = *t;
    } else if (n == "left" && number) m_left = static_cast<float>(*number);
    else if (n == "top" && number) m_top = static_cast<float>(*number);
    else if (n == "width" && number && *number >= 0) m_width = static_cast<float>(*number);
    else if (n == "height" && number && *number >= 0) m_height = static_cast<float>(*number);
    else if (n == "enabled" && item.value.vt == VT_BOOL) m_enabled = item.value.boolVal != 0;
    else if (n == "dialog" && item.value.vt == VT_BOOL) m_dialog = item.value.boolVal != 0;
    else m_settings->WriteProperty(item.name, item.value);
  }
}

Variant Form::setting(std::string_view name) const {
  // Before the first load there is no bag yet, and the answer is the missing Variant.
  return m_settings ? m_settings->ReadProperty(name) : Variant::missing();
}

// ---- Show, Hide, Unload --------------------------------------------------------------------------------------

HRESULT Form::Show(int style) {
  ComPtr<Form> keep(this);
  if (m_state == FormState::Unloaded) {
    const HRESULT hr = Load();
    // S_FALSE means the Load handler unloaded the form again: there is nothing left to show, yet
    // it is not an error.
    if (hr != S_OK) return FAILED(hr) ? hr : S_FALSE;
  }
  if (!m_hwnd) return E_FAIL;
  // A style other than kModal counts as modeless, and the call returns without waiting for the
  // form to close.
  if (style != kModal) {
    m_visible = true;
    ShowWindow(m_hwnd, SW_SHOW);
    SetWindowPos(m_hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetActiveWindow(m_hwnd);
    std::vector<Variant> none;
    raise_event("Form", -1, "Activate", none);
    // The Activate handler may have unloaded the form, hence the test of m_container. A control
    // that already has the focus keeps it.
    if (m_container && !m_container->focus()) m_container->tab(true);
    return S_OK;
  }
  // A second modal Show from inside the first would nest two loops that wait for the same form to
  // hide.
  if (m_modal_depth > 0) return raise(0x800A0190, "Form already displayed; can't show modally");
  // The other forms take no input while this one is up.
  std::vector<HWND> disabled;
  for (const ComPtr<Form>& f : loaded_forms()) {
    // Windows already disabled are not recorded and so stay disabled afterwards. With two modal
    // forms up, the inner one does not re-enable what the outer one disabled.
    if (f.get() == this || !f->m_hwnd || !IsWindowEnabled(f->m_hwnd)) continue;
    // EnableWindow is called directly, not set_enabled, so the other form's m_enabled keeps the
    // program's own setting.
    EnableWindow(f->m_hwnd, FALSE);
    disabled.push_back(f->m_hwnd);
  }
  m_visible = true;
  ShowWindow(m_hwnd, SW_SHOW);
  SetActiveWindow(m_hwnd);
  std::vector<Variant> none;
  raise_event("Form", -1, "Activate", none);
  if (m_container && !m_container->focus()) m_container->tab(true);
  ++m_modal_depth;
  // Both ways hold the caller until the form is hidden or unloaded, so a handler ends a modal Show
  // by calling Hide or Unload.
  if (m_dialog) run_dialog();
  else run_nested_loop([this] { return !m_visible || m_state == FormState::Unloaded; });
  --m_modal_depth;
  // A form may have been unloaded during the loop, and its window destroyed with it.
  for (HWND h : disabled)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  return S_OK;
}

// A form marked as a dialog takes its answers from dialog_respond. Each round turns one answer
// into a button click or a close, and the form's own handlers decide whether it goes away.
void Form::run_dialog() {
  DialogRequest request;
  request.kind = "Form";
  request.caption = m_caption;
  request.text = m_name;
  request.buttons = {IDOK, IDCANCEL, IDCLOSE};
  request.default_answer = IDOK;
  const auto up = [this] { return m_visible && m_state != FormState::Unloaded; };
  // The limit ends the loop for a form that does not react, for example one without a default
  // button that keeps getting IDOK.
  for (int round = 0; round < 64 && up(); ++round) {
    const DialogAnswer answer = dialog_respond(request);
    // The delay in milliseconds becomes a deadline in microseconds: 250 adds 250000. The wait ends
    // early if the form goes away by itself.
    if (answer.after_ms > 0 && up())
      run_nested_loop([&] { return !up(); }, clock_now_us() + answer.after_ms * 1000);
    if (!up()) break;
    // IDCANCEL clicks the Cancel button or, if there is none, closes as the title bar does.
    // Answers other than IDCANCEL and IDCLOSE click the default button.
    if (answer.button == IDCLOSE) {
      close_from_title_bar();
    } else if (CommandButton* b = button_with(answer.button == IDCANCEL)) {
      b->click();
    } else if (answer.button == IDCANCEL) {
      close_from_title_bar();
    }
  }
  if (up()) Hide();  // a dialog that stays up whatever it is told
}

// A dialog form is hidden and stays loaded, so the code that showed it can still read its controls
// after Show returns.
void Form::close_from_title_bar() {
  ComPtr<Form> keep(this);
  if (m_dialog) Hide();
  else Unload(kFormControlMenu);  // the form's code may refuse through QueryUnload
}

// The cast is made on the control's identity pointer; controls of other kinds give null and are
// passed over, as are lines placed as not visible.
void Form::draw_lines(HDC dc) {
  for (const Placed& p : m_controls)
    if (auto* line = dynamic_cast<Line*>(identity(p.site->control()).get());
        line && p.site->extender()->placement().visible)
      line->draw(dc, kTwipsPerPixel);
}

// Returns the first match in creation order, or null. A button that cannot take the focus at the
// moment is passed over even if it is marked as default or Cancel.
CommandButton* Form::button_with(bool cancel) const {
  for (const Placed& p : m_controls) {
    auto* b = dynamic_cast<CommandButton*>(identity(p.site->control()).get());
    if (!b || !m_container->can_focus(p.site.get())) continue;
    VARIANT_BOOL set = VARIANT_FALSE;
    if (cancel) b->get_Cancel(&set);
    else b->get_Default(&set);
    if (set) return b;
  }
  return nullptr;
}

// The order of the tests sets the precedence: Tab, an open drop-down list, Enter for a button, Esc
// for the Cancel button, and at last the focused control.
void Form::keystroke(const Keystroke& k) {
  ComPtr<Form> keep(this);
  if (!m_container) return;
  // Shift is left out of this test, so Shift+Tab still counts as plain and moves backwards, while
  // Ctrl+Tab goes on to the tests below.
  const bool plain = !(k.shift & (kCtrlMask | kAltMask));
  if (k.key_code == kKeyTab && plain) {
    m_container->tab(!(k.shift & kShiftMask));
    return;
  }
  ole::Site* focus = m_container->focus();
  ComPtr<IUnknown> target = focus ? identity(focus->control()) : nullptr;
  // An open drop-down list takes Enter and Esc itself.
  if (auto* combo = dynamic_cast<ComboBox*>(target.get()); combo && combo->list_window()) {
    combo->key_stroke(k);
    return;
  }
  if (k.key_code == kKeyReturn && plain) {
    // A focused button is clicked in place of the default one. With neither, Enter goes on to the
    // focused control.
    CommandButton* b = dynamic_cast<CommandButton*>(target.get());
    if (!b) b = button_with(false);
    if (b) {
      b->click();
      return;
    }
  }
  if (k.key_code == kKeyEscape) {
    if (CommandButton* b = button_with(true)) {
      b->click();
      return;
    }
  }
  // Without a focused control, or with one that is not a KeyTarget, the key is dropped.
  if (auto* keys = dynamic_cast<KeyTarget*>(target.get())) keys->key_stroke(k);
}

ComPtr<IDispatch> Form::active_control() const {
  ole::Site* focus = m_container ? m_container->focus() : nullptr;
  return focus ? ComPtr<IDispatch>(focus->extender()) : nullptr;
}

HRESULT Form::Hide() {
  if (m_state == FormState::Unloaded) {
    const HRESULT hr = Load();  // hiding an unloaded form loads it, hidden
    if (FAILED(hr)) return hr;
  }
  // A modal Show waits on this flag and returns once it is false.
  m_visible = false;
  if (m_hwnd) ShowWindow(m_hwnd, SW_HIDE);
  return S_OK;
}

// Raises QueryUnload, then Unload, and lets a handler of either refuse through Cancel; S_FALSE
// means the form stays. A forced unload raises both and goes ahead whatever they answer.
HRESULT Form::Unload(UnloadMode mode, bool forced) {
  // m_asking makes an Unload called from inside either event return at once, so the questions are
  // not asked again recursively.
  if (m_state == FormState::Unloaded || m_asking) return S_OK;
  ComPtr<Form> keep(this);
  std::vector<Variant> query{Variant(static_cast<std::int16_t>(0)), Variant(static_cast<std::int16_t>(mode))};
  std::vector<Variant> cancel{Variant(static_cast<std::int16_t>(0))};
  m_asking = true;
  // Just the first argument goes by reference: a handler can write Cancel, but not the mode.
  raise_event("Form", -1, "QueryUnload", query, {true, false});
  // A non-zero number refuses, so True as -1 does too; a value that does not convert counts as 0.
  const bool refused = query[0].to_i4().value_or(0) != 0;
  if (!refused || forced) raise_event("Form", -1, "Unload", cancel, {true});
  m_asking = false;
  if (!forced && (refused || cancel[0].to_i4().value_or(0) != 0)) return S_FALSE;
  if (m_state == FormState::Unloaded) return S_OK;
  // Changed before the window and the controls go, so code that runs on the way already sees the
  // form as unloaded.
  m_state = FormState::Unloaded;
  m_visible = false;
  if (m_hwnd) ShowWindow(m_hwnd, SW_HIDE);
  form_unloaded(this);
  if (m_handler_depth > 0) m_teardown_pending = true;  // the handler's own control is still firing
  else teardown();
  std::vector<Variant> none;
  // Comes after the teardown unless that was left to run_handler. Clearing m_initialized below
  // lets the next Load raise Initialize again.
  raise_event("Form", -1, "Terminate", none);
  m_initialized = false;
  return S_OK;
}

// Can be called again without harm: each part is emptied as it goes, so the destructor's call
// after an Unload finds nothing left to do.
void Form::teardown() {
  m_teardown_pending = false;
  // Handlers first, so nothing of ours runs while the controls go; then the controls, last created first.
  for (Placed& p : m_controls) p.events.disconnect();
  while (!m_controls.empty()) {
    // Taken off the list before it is deactivated, so code that runs meanwhile and walks
    // m_controls does not meet a control that is half gone.
    Placed p = std::move(m_controls.back());
    m_controls.pop_back();
    p.site->deactivate();
    if (m_container) m_container->remove(p.site.get());
  }
  if (m_container) {
    // Others may still hold the container, so its links to the form and the window are cut before
    // this reference is dropped.
    m_container->set_form(nullptr);
    m_container->set_window(nullptr);
    m_container = nullptr;
  }
  if (m_hwnd) {
    // The field is cleared first, so code reached by messages during DestroyWindow does not use a
    // handle that is on its way out.
    HWND h = std::exchange(m_hwnd, nullptr);
    if (IsWindow(h)) DestroyWindow(h);
  }
}

// ---- Design mode -----------------------------------------------------------------------------------------------

HRESULT Form::add_control(std::string_view kind, const ole::Placement& placement, ComPtr<IDispatch>* out,
                          std::string* error) {
  // The entry has neither stream nor items, so place_control starts the control through init_new.
  LayoutControl c;
  c.kind = std::string(kind);
  c.placement = placement;
  return add_control(c, out, error);
}

HRESULT Form::add_control(const LayoutControl& c, ComPtr<IDispatch>* out, std::string* error) {
  if (out) *out = nullptr;
  if (m_state == FormState::Unloaded || !m_container) return E_UNEXPECTED;
  // Controls are looked up by name, so an empty name or one already found on the form is refused
  // before anything is created.
  if (c.placement.name.empty() || control(c.placement.name)) return E_INVALIDARG;
  std::string message;
  // A control with children adds several entries. This count marks where the rollback stops and,
  // on success, where the new control itself stands, since it is listed before its children.
  const std::size_t before = m_controls.size();
  const HRESULT hr = place_control(c, nullptr, message);
  if (FAILED(hr)) {
    // What was placed of it goes again.
    while (m_controls.size() > before) {
      Placed p = std::move(m_controls.back());
      m_controls.pop_back();
      p.events.disconnect();
      p.site->deactivate();
      m_container->remove(p.site.get());
    }
    if (error) *error = message;
    return hr;
  }
  if (out) *out = m_controls[before].extender;
  return S_OK;
}

HRESULT Form::remove_control(IDispatch* extender) {
  const auto it = std::find_if(m_controls.begin(), m_controls.end(),
                               [&](const Placed& p) { return same_object(p.extender.get(), extender); });
  if (!extender || it == m_controls.end()) return E_INVALIDARG;
  ComPtr<Form> keep(this);
  // Erasing invalidates the iterator, so the entry is moved out first; p then keeps site and
  // extender alive until the function ends.
  Placed p = std::move(*it);
  m_controls.erase(it);
  p.events.disconnect();
  p.site->deactivate();
  if (m_container) m_container->remove(p.site.get());
  return S_OK;
}

HRESULT Form::save_control(IDispatch* extender, SavedSettings& out) const {
  out = SavedSettings{};
  for (const Placed& p : m_controls) {
    if (!same_object(p.extender.get(), extender)) continue;
    // A control with IPersistStreamInit is saved as a stream, another one as named properties.
    // place_control loads from whichever of the two was filled.
    if (ComPtr<IUnknown>(p.site->control()).query<IPersistStreamInit>()) {
      auto stream = ole::MemoryStream::create({});
      const HRESULT hr = p.site->save(stream.get(), false);
      if (FAILED(hr)) return hr;
      out.has_stream = true;
      out.stream = stream->bytes();
      return S_OK;
    }
    auto bag = ole::PropertyBag::create();
    const HRESULT hr = p.site->save(bag.get(), false);
    if (FAILED(hr)) return hr;
    for (const std::string& name : bag->names()) out.items.emplace_back(name, bag->ReadProperty(name));
    return S_OK;
  }
  return E_INVALIDARG;
}

// An empty list in only means the whole form. Otherwise the form's own items are still written,
// but just the listed controls follow.
HRESULT Form::save_layout(Layout& out, const std::vector<IDispatch*>& only) const {
  out = Layout{};
  out.form_name = m_name;
  out.form_items.push_back({"Caption", Variant(m_caption), 0});
  out.form_items.push_back({"Left", Variant(m_left), 0});
  out.form_items.push_back({"Top", Variant(m_top), 0});
  out.form_items.push_back({"Width", Variant(m_width), 0});
  out.form_items.push_back({"Height", Variant(m_height), 0});
  if (!m_enabled) out.form_items.push_back({"Enabled", Variant(false), 0});
  if (m_dialog) out.form_items.push_back({"Dialog", Variant(true), 0});
  if (m_settings)
    for (const std::string& name : m_settings->names()) out.form_items.push_back({name, m_settings->ReadProperty(name), 0});
  // Controls by their extenders, flat with their holders' places first; then one inside another goes under it.
  std::vector<LayoutControl> flat;
  // flat, parent_of and extenders run in step: one index means one control, and -1 in parent_of
  // puts it at the top level.
  std::vector<int> parent_of;
  std::vector<IDispatch*> extenders;
  for (const Placed& p : m_controls) {
    if (!only.empty() &&
        std::none_of(only.begin(), only.end(), [&](IDispatch* e) { return same_object(e, p.extender.get()); }))
      continue;
    LayoutControl c;
    c.kind = p.kind;
    c.placement = p.site->extender()->placement();
    SavedSettings saved;
    if (const HRESULT hr = save_control(p.extender.get(), saved); FAILED(hr)) return hr;
    c.has_stream = saved.has_stream;
    c.stream = std::move(saved.stream);
    for (auto& [name, value] : saved.items) c.items.push_back({name, std::move(value), 0});
    int parent = -1;
    // The search covers the controls written so far, which is enough because place_control lists a
    // holder before its children. If the holder was left out through only, the control ends up at
    // the top level.
    IDispatch* holder = p.site->extender()->holder();
    for (std::size_t i = 0; holder && i < extenders.size(); ++i)
      if (same_object(extenders[i], holder)) parent = static_cast<int>(i);
    flat.push_back(std::move(c));
    parent_of.push_back(parent);
    extenders.push_back(p.extender.get());
  }
  // Children come after their holder, so placing them last first keeps every holder in its place.
  for (std::size_t i = flat.size(); i-- > 0;)
    if (parent_of[i] >= 0) {
      // Going backwards, a control has received its children before it is moved itself. Inserting
      // at the front restores their order: children 1 and 2 of control 0 arrive as [2], then [1,
      // 2].
      auto& kids = flat[static_cast<std::size_t>(parent_of[i])].children;
      kids.insert(kids.begin(), std::move(flat[i]));
    }
  for (std::size_t i = 0; i < flat.size(); ++i)
    if (parent_of[i] < 0) out.controls.push_back(std::move(flat[i]));
  return S_OK;
}

std::string Form::control_kind(IDispatch* extender) const {
  for (const Placed& p : m_controls)
    if (same_object(p.extender.get(), extender)) return p.kind;
  return {};
}

// ---- Properties ------------------------------------------------------------------------------------------------

void Form::set_caption(std::string caption) {
  m_caption = std::move(caption);
  if (m_hwnd) SetWindowText(m_hwnd, m_caption.c_str());
}

void Form::set_enabled(bool enabled) {
  m_enabled = enabled;
  if (m_hwnd) EnableWindow(m_hwnd, enabled ? TRUE : FALSE);
}

std::vector<ComPtr<IDispatch>> Form::controls() const {
  std::vector<ComPtr<IDispatch>> out;
  out.reserve(m_controls.size());
  for (const Placed& p : m_controls) out.push_back(p.extender);
  return out;
}

// A negative index takes the first control of that name; otherwise the index must match too. The
// pointer leads into m_controls and is good until that list changes.
const Form::Placed* Form::find_placed(std::string_view name, int index) const {
  const std::string folded = fold_name(name);
  for (const Placed& p : m_controls) {
    const ole::Placement& pl = p.site->extender()->placement();
    if (fold_name(std::string_view(pl.name)) != folded) continue;
    if (index >= 0 && pl.index != index) continue;
    return &p;
  }
  return nullptr;
}

ComPtr<IDispatch> Form::control(std::string_view name, int index) const {
  const Placed* p = find_placed(name, index);
  return p ? p->extender : nullptr;
}

std::string Form::control_kind(std::string_view name, int index) const {
  const Placed* p = find_placed(name, index);
  return p ? p->kind : std::string();
}

ComPtr<IDispatch> Form::control_object(std::string_view name, int index) const {
  ComPtr<IDispatch> ext = control(name, index);
  if (!ext) return nullptr;
  // Asks the control behind the extender for its own IDispatch; the result is null when it has
  // none.
  return ComPtr<IUnknown>(static_cast<ole::Extender*>(ext.get())->control()).query<IDispatch>();
}

ComPtr<IDispatch> Form::controls_collection() {
  // Made on first use and kept, so repeated calls return the same object.
  if (!m_collection) m_collection = make_object<ControlsCollection>(this);
  return ComPtr<IDispatch>(m_collection.get());
}

// ---- IDispatch -------------------------------------------------------------------------------------------------

using FM = Members<Form>;

const DispatchTable& Form::dispatch_table() {
  // Built on the first call and shared by all forms. GetIDsOfNames and Invoke both go through it,
  // so names and DISPIDs agree.
  static const DispatchTable table(IID_IDispatch, "Form", {
      FM::get<&Form::get_Name, VT_BSTR>("Name", DISPID_NAME),
      FM::prop<&Form::get_Caption, &Form::put_Caption, VT_BSTR>("Caption", DISPID_CAPTION),
      FM::prop<&Form::get_Enabled, &Form::put_Enabled, VT_BOOL>("Enabled", DISPID_ENABLED),
      FM::prop<&Form::get_Visible, &Form::put_Visible, VT_BOOL>("Visible", kFormVisible),
      FM::prop<&Form::get_Left, &Form::put_Left, VT_R4>("Left", kFormLeft),
      FM::prop<&Form::get_Top, &Form::put_Top, VT_R4>("Top", kFormTop),
      FM::prop<&Form::get_Width, &Form::put_Width, VT_R4>("Width", kFormWidth),
      FM::prop<&Form::get_Height, &Form::put_Height, VT_R4>("Height", kFormHeight),
      FM::get<&Form::get_Controls, VT_DISPATCH>("Controls", kFormControls),
      FM::get<&Form::get_hWnd, VT_I4>("hWnd", DISPID_HWND),
      FM::method<&Form::ShowMethod, VT_EMPTY, VT_VARIANT>("Show", kFormShow).optional_from(0),
      FM::method<&Form::HideMethod, VT_EMPTY>("Hide", kFormHide),
  });
  return table;
}

HRESULT Form::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

HRESULT Form::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}

// Names are resolved in three steps: the form's members, those of class_table, then the controls.
// A control with the name of a member is therefore hidden by that member.
HRESULT Form::GetIDsOfNames(const IID& riid, OLECHAR** names, UINT count, LCID, DISPID* ids) {
  if (!names || !ids || count == 0) return E_POINTER;
  if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (SUCCEEDED(dispatch_table().get_ids_of_names(riid, names, count, ids))) return S_OK;
  if (const DispatchTable* own = class_table(); own && SUCCEEDED(own->get_ids_of_names(riid, names, count, ids)))
    return S_OK;
  if (count == 1) {
    // A control of the form by name; its DISPID stays the same for the form's life.
    const std::string folded = fold_name(std::u16string_view(names[0] ? names[0] : u""));
    const bool known = std::any_of(m_controls.begin(), m_controls.end(), [&](const Placed& p) {
      return fold_name(std::string_view(p.site->extender()->placement().name)) == folded;
    });
    // The map is asked before known, so a name that once got a DISPID keeps it after its control
    // is gone; Invoke then reports the missing control.
    if (auto it = m_control_ids.find(folded); it != m_control_ids.end()) {
      ids[0] = it->second;
      return S_OK;
    }
    if (known) {
      // Entries are added and not erased, so the map's size is the next free offset: the first
      // name asked for gets kFirstControlDispid, the second gets one more.
      const DISPID id = kFirstControlDispid + static_cast<DISPID>(m_control_ids.size());
      m_control_ids.emplace(folded, id);
      ids[0] = id;
      return S_OK;
    }
  }
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT Form::Invoke(DISPID dispid, const IID& riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* excep, UINT* arg_err) {
  if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  // The member called may drop the last outside reference to the form, which must live until the
  // call returns.
  ComPtr<Form> keep(this);
  if (dispatch_table().find(dispid))
    return dispatch_table().invoke(this, dispid, riid, flags, params, result, excep, arg_err);
  if (const DispatchTable* own = class_table(); own && own->find(dispid))
    return own->invoke(class_self(), dispid, riid, flags, params, result, excep, arg_err);
  for (const auto& [folded, id] : m_control_ids) {
    if (id != dispid) continue;
    // A control can be read as a property of the form, but not assigned.
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    // Without an argument, -1 selects the first control of the name; a single argument is the
    // array index, as in Text1(2).
    int index = -1;
    if (params && params->cArgs > 1) return DISP_E_BADPARAMCOUNT;
    if (params && params->cArgs == 1) {
      Variant i;
      if (FAILED(VariantChangeType(&i, &params->rgvarg[0], 0, VT_I4))) return DISP_E_TYPEMISMATCH;
      index = i.lVal;
    }
    ComPtr<IDispatch> ext = control(folded, index);
    if (!ext) return fill_exception(excep, 0x800A0009, "Subscript out of range", "");
    if (result) {
      VariantInit(result);
      result->vt = VT_DISPATCH;
      result->pdispVal = ext.detach();
    }
    return S_OK;
  }
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT Form::get_Name(BSTR* out) {
  *out = alloc_bstr_utf8(m_name);
  return *out ? S_OK : E_OUTOFMEMORY;
}
HRESULT Form::get_Caption(BSTR* out) {
  *out = alloc_bstr_utf8(m_caption);
  return *out ? S_OK : E_OUTOFMEMORY;
}
HRESULT Form::put_Caption(BSTR value) {
  set_caption(bstr_to_utf8(value));
  return S_OK;
}
HRESULT Form::get_Enabled(VARIANT_BOOL* out) {
  *out = m_enabled ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT Form::put_Enabled(VARIANT_BOOL value) {
  set_enabled(value != 0);
  return S_OK;
}
HRESULT Form::get_Visible(VARIANT_BOOL* out) {
  *out = m_visible ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
// Both directions can load the form: True through Show, and False because Hide loads an unloaded
// form without showing it.
HRESULT Form::put_Visible(VARIANT_BOOL value) { return value ? Show(kModeless) : Hide(); }
HRESULT Form::get_Left(float* out) { *out = m_left; return S_OK; }
HRESULT Form::put_Left(float value) { m_left = value; move_window(); return S_OK; }
HRESULT Form::get_Top(float* out) { *out = m_top; return S_OK; }
HRESULT Form::put_Top(float value) { m_top = value; move_window(); return S_OK; }
HRESULT Form::get_Width(float* out) { *out = m_width; return S_OK; }
HRESULT Form::put_Width(float value) {
  // Refused before the field changes, so m_width keeps its last accepted value and the window does
  // not move.
  if (value < 0) return raise(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  m_width = value;
  move_window();
  return S_OK;
}
HRESULT Form::get_Height(float* out) { *out = m_height; return S_OK; }
HRESULT Form::put_Height(float value) {
  if (value < 0) return raise(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  m_height = value;
  move_window();
  return S_OK;
}
HRESULT Form::get_Controls(IDispatch** out) {
  *out = controls_collection().detach();
  return S_OK;
}
HRESULT Form::get_hWnd(LONG* out) {
  *out = static_cast<LONG>(reinterpret_cast<std::intptr_t>(m_hwnd));
  return S_OK;
}
HRESULT Form::ShowMethod(const VARIANT& style) {
  Variant s;
  int modal = kModeless;
  // An omitted optional argument arrives as VT_ERROR with DISP_E_PARAMNOTFOUND, and the form is
  // then shown modeless.
  if (!(style.vt == VT_ERROR && style.scode == DISP_E_PARAMNOTFOUND)) {
    if (FAILED(VariantChangeType(&s, &style, 0, VT_I4))) return DISP_E_TYPEMISMATCH;
    modal = s.lVal;
  }
  return Show(modal);
}
HRESULT Form::HideMethod() { return Hide(); }

// ---- The Controls collection -----------------------------------------------------------------------------------

using CM = Members<ControlsCollection>;

const DispatchTable& ControlsCollection::dispatch_table() {
  static const DispatchTable table(IID_IDispatch, "Controls", {
      CM::get<&ControlsCollection::get_Count, VT_I4>("Count", 1),
      CM::get<&ControlsCollection::get_Item, VT_VARIANT, VT_VARIANT>("Item", DISPID_VALUE),
      CM::get<&ControlsCollection::get__NewEnum, VT_UNKNOWN>("_NewEnum", DISPID_NEWENUM),
  });
  return table;
}

HRESULT ControlsCollection::get_Count(LONG* out) {
  *out = m_form ? static_cast<LONG>(m_form->m_controls.size()) : 0;
  return S_OK;
}

HRESULT ControlsCollection::get_Item(const VARIANT& index, VARIANT* out) {
  ComPtr<IDispatch> found;
  if (m_form) {
    Variant key;
    // A string selects by name, another value by zero-based position in m_controls, which is not
    // the index within a control array. VariantCopyInd first resolves a by-reference argument.
    if (SUCCEEDED(VariantCopyInd(&key, &index)) && key.vt == VT_BSTR) {
      found = m_form->control(bstr_to_utf8(key.bstrVal));
    } else if (auto i = key.to_i4(); i && *i >= 0 && static_cast<std::size_t>(*i) < m_form->m_controls.size()) {
      found = m_form->m_controls[static_cast<std::size_t>(*i)].extender;
    }
  }
  if (!found) return raise(0x800A0009, "Subscript out of range");
  out->vt = VT_DISPATCH;
  out->pdispVal = found.detach();
  return S_OK;
}

HRESULT ControlsCollection::get__NewEnum(IUnknown** out) {
  // The extenders are collected now, so a loop over the enumerator keeps its list when its body
  // adds or removes controls.
  std::vector<Variant> items;
  if (m_form)
    for (const Form::Placed& p : m_form->m_controls) items.emplace_back(p.extender.get());
  *out = make_object<VariantEnum>(std::move(items)).detach();
  return S_OK;
}

}  // namespace fm::forms
