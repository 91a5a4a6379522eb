// The control base: dispatch and events from the class's tables, the OLE object, persistence through the one
// property exchange, stock properties, the control window and drawing.
#include "platform/ctl/Control.h"

#include <climits>
#include <cstdint>

#include "platform/com/Convert.h"
#include "platform/gdi/Gdi.h"
#include "platform/ole/Container.h"
#include "platform/ole/Font.h"
#include "platform/ole/Modal.h"
#include "platform/ole/PropertyFrame.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

namespace fm::ctl {

namespace {
// Written by set_main_window and read as the last resort in GetSafeOwnerWindow. While it is null,
// a control whose container gives no window has no dialog owner, and OpenPropertyFrame returns
// false.
HWND g_main_window = nullptr;
constexpr const char* kWindowClass = "FlowmeshControl";

// The high byte picks the form. With 0x80 the low byte is a system colour index from 0 to 24 and
// the two middle bytes must be zero: 0x8000000F (index 15) passes, 0x80000019 (index 25) does not.
// With 0x00, 0x01 or 0x02 the low 24 bits are not checked.
bool valid_ole_color(OLE_COLOR c) {
  const DWORD high = c >> 24;
  if (high == 0x80) return (c & 0x00FFFF00) == 0 && (c & 0xFF) <= 24;
  return high == 0x00 || high == 0x01 || high == 0x02;
}
}  // namespace

void set_main_window(HWND hwnd) { g_main_window = hwnd; }
HWND main_window() { return g_main_window; }

COLORREF TranslateColor(OLE_COLOR color) {
  COLORREF out = 0;
  return SUCCEEDED(OleTranslateColor(color, nullptr, &out)) ? out : 0;
}

// ---- Construction ----------------------------------------------------------------------------------------------

ControlBase::ControlBase() = default;

ControlBase::~ControlBase() {
  // The window goes first, while the members its messages use still exist. The connection points
  // are counted objects that FindConnectionPoint hands out, so a client may hold one longer than
  // the control lives; hence the detach.
  if (m_hwnd) DestroyControlWindow();
  if (m_events) m_events->detach();
  if (m_notify) m_notify->detach();
}

// Called from the constructor of Control<T>, because events() is still pure virtual while
// ControlBase itself is being constructed. Code that uses m_events or m_notify later does not test
// them for null, so this must have run.
void ControlBase::make_points() {
  m_events = make_object<ConnectionPoint>(unknown(), events().iid());
  m_notify = make_object<ConnectionPoint>(unknown(), IID_IPropertyNotifySink);
}

std::string ControlBase::AboutText() const { return klass().user_type_name + "\nVersion 1.0"; }

// ---- Events and notifications -----------------------------------------------------------------------------------

void ControlBase::fire_event(DISPID dispid, Variant* args, std::size_t count, const GoOn* go_on) {
  if (m_freeze > 0) return;  // the container discards what a control raises while it is frozen
  // Each argument takes the declared type; what does not convert goes as VT_ERROR with the failure.
  const EventDecl* decl = nullptr;
  // An event missing from the table leaves decl null; it is still fired, with its arguments
  // unconverted.
  for (const EventDecl& e : events().events())
    if (e.dispid == dispid) decl = &e;
  // The usual few arguments stay on the stack: a block raises several events on every run.
  VARIANT inline_raw[8];
  std::vector<VARIANT> heap_raw;
  VARIANT* raw = inline_raw;
  // Up to eight arguments use the stack array; a ninth moves all of them to the vector. The vector
  // must not be resized after raw is taken from it.
  if (count > std::size(inline_raw)) {
    heap_raw.resize(count);
    raw = heap_raw.data();
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Arguments beyond the declared parameters count as VT_VARIANT and go out as they came.
    const VARTYPE want = decl && i < decl->params.size() ? decl->params[i] : VARTYPE(VT_VARIANT);
    // By-reference parameters are never converted: change_type would replace the pointer into the
    // caller's variable, and what a sink writes there would be lost.
    if (want != VT_VARIANT && !(want & VT_BYREF) && args[i].vt != want) {
      const HRESULT hr = args[i].change_type(want);
      if (FAILED(hr)) args[i] = Variant::error(hr);
    }
    // A plain copy of the VARIANT's fields. The strings and objects still belong to args, which
    // must stay alive until the firing is over; raw is never cleared.
    raw[i] = args[i];
  }
  // The point holds this control (its owner) while the sinks run.
  if (go_on) {
    m_events->fire(dispid, std::span<const VARIANT>(raw, count), *go_on);
  } else {
    m_events->fire(dispid, std::span<const VARIANT>(raw, count), [this] { return ContinueFiring(); });
  }
}

HRESULT ControlBase::ThrowError(SCODE code, std::string_view description) { return raise(code, description); }

void ControlBase::BoundPropertyChanged(DISPID dispid) { m_notify->notify_changed(dispid); }
bool ControlBase::BoundPropertyRequestEdit(DISPID dispid) { return m_notify->request_edit(dispid); }

// ---- Ambient properties -----------------------------------------------------------------------------------------

bool ControlBase::GetAmbientProperty(DISPID dispid, VARIANT* out) const {
  // On false, whether from a missing site or a refusal, the callers below fall back to their own
  // default.
  return m_site && SUCCEEDED(ole::get_ambient(m_site.get(), dispid, out));
}

bool ControlBase::AmbientUserMode() const {
  // The platform's own site answers without a Variant or a dispatch call. Both routes take run
  // mode (true) when the answer is missing.
  if (m_platform_site) {
    VARIANT_BOOL mode = VARIANT_TRUE;
    m_platform_site->get_UserMode(&mode);
    return mode != VARIANT_FALSE;
  }
  Variant v;
  if (!GetAmbientProperty(DISPID_AMBIENT_USERMODE, &v)) return true;
  return v.to_bool().value_or(true);
}

std::string ControlBase::AmbientDisplayName() const {
  Variant v;
  if (!GetAmbientProperty(DISPID_AMBIENT_DISPLAYNAME, &v) || v.vt != VT_BSTR) return {};
  return bstr_to_utf8(v.bstrVal);
}

LCID ControlBase::AmbientLocaleID() const {
  Variant v;
  if (!GetAmbientProperty(DISPID_AMBIENT_LOCALEID, &v)) return LOCALE_USER_DEFAULT;
  return static_cast<LCID>(v.to_i4().value_or(LOCALE_USER_DEFAULT));
}

OLE_COLOR ControlBase::AmbientBackColor() const {
  Variant v;
  if (!GetAmbientProperty(DISPID_AMBIENT_BACKCOLOR, &v)) return 0x8000000F;
  // The colour travels as a signed I4, so the default is cast to the same bits, -2147483633, and
  // the outer cast turns it back into 0x8000000F.
  return static_cast<OLE_COLOR>(v.to_i4().value_or(static_cast<std::int32_t>(0x8000000F)));
}

ComPtr<IDispatch> ControlBase::AmbientFont() const {
  Variant v;
  if (!GetAmbientProperty(DISPID_AMBIENT_FONT, &v) || v.vt != VT_DISPATCH) return nullptr;
  return ComPtr<IDispatch>(v.pdispVal);
}

ComPtr<IDispatch> ControlBase::GetExtendedControl() const {
  ComPtr<IDispatch> ext;
  if (auto cs = ComPtr<IOleClientSite>(m_site).query<IOleControlSite>()) cs->GetExtendedControl(ext.put());
  return ext;
}

void* ControlBase::query_extra(const IID& riid) {
  // The returned part has no count of its own: its AddRef, Release and QueryInterface go to the
  // control, so a client holding it keeps the whole control alive.
  return riid == IID_IOleInPlaceActiveObject ? static_cast<IOleInPlaceActiveObject*>(&m_in_place) : nullptr;
}

HWND ControlBase::GetSafeOwnerWindow() const {
  // A site may succeed and still hand back a null window, so both the result and the handle are
  // tested before the main window is used instead.
  if (auto w = ComPtr<IOleClientSite>(m_site).query<IOleWindow>()) {
    HWND hwnd = nullptr;
    if (SUCCEEDED(w->GetWindow(&hwnd)) && hwnd) return hwnd;
  }
  return g_main_window;
}

// ---- The control window -----------------------------------------------------------------------------------------

LRESULT control_window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  // CreateWindowEx passes the control as its last argument. It is stored here so that WM_CREATE
  // and later messages find it; messages that arrive earlier see a null self and take the default
  // procedure.
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(l);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<ControlBase*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProc(hwnd, msg, w, l);
  switch (msg) {
    case WM_CREATE:
      // Set before OnCreate, so the hook can already use GetHwnd. An answer of -1 makes Windows
      // destroy the window and CreateWindowEx return null.
      self->m_hwnd = hwnd;
      return self->OnCreate() ? 0 : -1;
    case WM_DESTROY:
      // OnDestroy runs while m_hwnd is still valid, and only for the window the control currently
      // owns.
      if (self->m_hwnd == hwnd) {
        self->OnDestroy();
        self->m_hwnd = nullptr;
      }
      // Messages that follow WM_DESTROY, such as WM_NCDESTROY, no longer reach the control, which
      // may be gone by then.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      return 0;
    case WM_HELP:
      self->OnHelp();
      return TRUE;
    case WM_KEYDOWN:
      if (w == VK_F1) {
        self->OnHelp();
        return 0;
      }
      // Keys other than F1 leave the switch and are offered to OnWindowMessage like any other
      // message.
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // BeginPaint also clears the update region; without it Windows would keep sending WM_PAINT.
      // The client rectangle gives the bounds to draw in, rcPaint only the part that needs
      // drawing.
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client{};
      GetClientRect(hwnd, &client);
      self->OnPaint(dc, client, ps.rcPaint);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      break;
  }
  LRESULT result = 0;
  if (self->OnWindowMessage(msg, w, l, result)) return result;
  return DefWindowProc(hwnd, msg, w, l);
}

HWND ControlBase::CreateControlWindow(HWND parent, const RECT& rect) {
  // An existing window is returned as it is, and the new parent and rectangle are ignored. Moving
  // it is the work of SetObjectRects.
  if (m_hwnd) return m_hwnd;
  WNDCLASS wc{};
  // The window class is shared by all controls, so only the first creation registers it.
  if (!::GetClassInfo(nullptr, kWindowClass, &wc)) {
    wc = WNDCLASS{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &control_window_proc;
    wc.lpszClassName = kWindowClass;
    RegisterClass(&wc);
  }
  // Kept for RecreateControlWindow, and set before the creation so that OnCreate already sees
  // them.
  m_parent = parent;
  m_rect = rect;
  // WM_CREATE arrives inside this call, so m_hwnd is set by the window procedure and not from the
  // return value. With a parent the rectangle is in the parent's client coordinates, without one
  // in screen coordinates.
  HWND hwnd = CreateWindowEx(0, kWindowClass, "", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, rect.left, rect.top,
                             rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, nullptr, this);
  if (!hwnd) m_hwnd = nullptr;
  return hwnd;
}

void ControlBase::DestroyControlWindow() {
  // DestroyWindow sends WM_DESTROY before it returns, so OnDestroy has run by the next line.
  // Without a window this does nothing, and callers need not test first.
  if (HWND hwnd = m_hwnd) DestroyWindow(hwnd);
  m_hwnd = nullptr;
}

bool ControlBase::RecreateControlWindow() {
  if (!m_hwnd) return false;
  // Copies, because CreateControlWindow takes the rectangle by reference and writes m_rect itself,
  // and OnDestroy runs in between.
  const HWND parent = m_parent;
  const RECT rect = m_rect;
  DestroyControlWindow();
  return CreateControlWindow(parent, rect) != nullptr;
}

void ControlBase::InvalidateControl(const RECT* rect) {
  if (m_hwnd) {
    InvalidateRect(m_hwnd, rect, TRUE);
    return;
  }
  // A windowless control can only report that its content changed: the site is told to redraw the
  // whole view (-1), and rect is not used.
  if (auto sink = ComPtr<IOleClientSite>(m_site).query<IAdviseSink>()) sink->OnViewChange(DVASPECT_CONTENT, -1);
}

void ControlBase::SetInitialSize(LONG cx_pixels, LONG cy_pixels) {
  // For 16 pixels this gives (16 * 2540 + 48) / 96 = 423, and himetric_to_pixels(423) gives 16
  // again. The initial extent is also the load default in DoPropExchange, so a control class
  // should set its size before any load or reset.
  m_extent = {pixels_to_himetric(cx_pixels), pixels_to_himetric(cy_pixels)};
  m_initial_extent = m_extent;
}

// ---- Stock properties -------------------------------------------------------------------------------------------

void ControlBase::SetBackColor(OLE_COLOR color) {
  // The engine puts the same colours at every evaluation: an unchanged one repaints nothing.
  if (color == m_back_color) return;
  // The new value is stored before the hook runs, so OnStockPropertyChanged already reads the new
  // colour.
  m_back_color = color;
  SetModifiedFlag();
  OnStockPropertyChanged(DISPID_BACKCOLOR);
  InvalidateControl();
}
void ControlBase::SetForeColor(OLE_COLOR color) {
  if (color == m_fore_color) return;
  m_fore_color = color;
  SetModifiedFlag();
  OnStockPropertyChanged(DISPID_FORECOLOR);
  InvalidateControl();
}
void ControlBase::SetEnabled(bool enabled) {
  // Unlike the colours, putting the same value again still marks the control modified and calls
  // the hook; only the redraw is skipped.
  const bool changed = enabled != m_enabled;
  m_enabled = enabled;
  SetModifiedFlag();
  if (m_hwnd) EnableWindow(m_hwnd, enabled ? TRUE : FALSE);
  OnStockPropertyChanged(DISPID_ENABLED);
  if (changed) InvalidateControl();
}

// The bits are kept and the sign is not: 0x8000000F reads as -2147483633, which put_BackColor
// accepts back.
HRESULT ControlBase::get_BackColor(LONG* out) { *out = static_cast<LONG>(m_back_color); return S_OK; }
// The colour's 32 bits from any integer (or text) value: -2147483633 and 2147483663 are both 0x8000000F.
bool ole_color_of(const VARIANT& value, OLE_COLOR& out) {
  Variant v;
  // VT_I8 holds both the signed and the unsigned 32-bit range; VT_I4 would refuse 2147483663 as an
  // overflow.
  if (FAILED(VariantChangeType(&v, &value, 0, VT_I8))) return false;
  if (v.llVal < INT32_MIN || v.llVal > static_cast<LONGLONG>(UINT32_MAX)) return false;
  // As 64 bits, -2147483633 is 0xFFFFFFFF8000000F, and the mask leaves 0x8000000F. out is written
  // before the check, so a caller must not use it when the answer is false.
  out = static_cast<OLE_COLOR>(static_cast<std::uint64_t>(v.llVal) & 0xFFFFFFFFu);
  return valid_ole_color(out);
}

HRESULT ControlBase::put_BackColor(const VARIANT& value) {
  OLE_COLOR c = 0;
  if (!ole_color_of(value, c)) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  SetBackColor(c);
  return S_OK;
}
HRESULT ControlBase::get_ForeColor(LONG* out) { *out = static_cast<LONG>(m_fore_color); return S_OK; }
HRESULT ControlBase::put_ForeColor(const VARIANT& value) {
  OLE_COLOR c = 0;
  if (!ole_color_of(value, c)) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  SetForeColor(c);
  return S_OK;
}
HRESULT ControlBase::get_Enabled(VARIANT_BOOL* out) { *out = m_enabled ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
HRESULT ControlBase::put_Enabled(VARIANT_BOOL value) { SetEnabled(value != 0); return S_OK; }

HRESULT ControlBase::get_Font(IDispatch** out) {
  if (!m_font) {
    // The first read takes a copy of the container's font.
    ComPtr<IDispatch> ambient = AmbientFont();
    // Without a container font the default description is used. The copy then stays: later changes
    // of the ambient font do not reach it, and a save to a bag now writes a Font object. The
    // modified flag is left alone.
    m_font = ComPtr<IDispatch>(ole::Font::create(ambient ? ole::font_desc_of(ambient.get()) : ole::FontDesc{}).get());
  }
  *out = m_font.get();
  (*out)->AddRef();
  return S_OK;
}
HRESULT ControlBase::put_Font(IDispatch* value) {
  if (!value) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  // The control builds a font of its own from the description, so it does not share the caller's
  // object.
  m_font = ComPtr<IDispatch>(ole::Font::create(ole::font_desc_of(value)).get());
  SetModifiedFlag();
  OnStockPropertyChanged(DISPID_FONT);
  InvalidateControl();
  return S_OK;
}
HRESULT ControlBase::get_hWnd(LONG* out) {
  *out = static_cast<LONG>(reinterpret_cast<std::intptr_t>(m_hwnd));
  return S_OK;
}

HRESULT ControlBase::AboutBox() {
  DialogRequest req;
  req.kind = "About";
  req.caption = "About " + klass().user_type_name;
  req.text = AboutText();
  req.style = MB_OK;
  req.owner = GetSafeOwnerWindow();
  req.buttons = {IDOK};
  req.default_answer = IDOK;
  // The dialog is modal, so the caller gets its answer only after the box is closed.
  ole::run_modal(req);
  return S_OK;
}

bool ControlBase::OpenPropertyFrame() {
  const ControlClass& k = klass();
  const HWND owner = GetSafeOwnerWindow();
  if (!owner || k.pages.empty()) return false;
  // The control inherits IUnknown through several interfaces; going through IDispatch names one of
  // them and avoids an ambiguous conversion.
  IUnknown* objects[] = {static_cast<IDispatch*>(this)};
  const std::u16string caption = utf8_to_utf16(k.user_type_name);
  return SUCCEEDED(::OleCreatePropertyFrame(owner, 0, 0, caption.c_str(), 1, objects,
                                                static_cast<ULONG>(k.pages.size()), k.pages.data(),
                                                AmbientLocaleID(), 0, nullptr));
}

// ---- Persistence -----------------------------------------------------------------------------------------------

void ControlBase::exchange_stock(PropExchange& px) {
  // Only the stock members the class declares are exchanged. The calls follow the stored order, so
  // reordering them, or adding a stock member to a class's table, changes the stream layout and
  // breaks streams already saved.
  const DispatchTable& t = table();
  if (t.find(DISPID_BACKCOLOR)) PX_Color(px, "BackColor", m_back_color, DefaultBackColor());
  if (t.find(DISPID_FORECOLOR)) PX_Color(px, "ForeColor", m_fore_color, DefaultForeColor());
  if (t.find(DISPID_ENABLED)) {
    // PX_Bool works on a BOOL, so the value goes through a local. m_enabled is then assigned
    // directly, since SetEnabled would mark the control modified and call the property hook during
    // a load.
    BOOL enabled = m_enabled ? TRUE : FALSE;
    PX_Bool(px, "Enabled", enabled, TRUE);
    m_enabled = enabled != 0;
  }
  if (t.find(DISPID_FONT)) {
    // In a stream: name, size, then the style; in a bag: a font object.
    ole::FontDesc d = m_font ? ole::font_desc_of(m_font.get()) : ole::FontDesc{};
    const ole::FontDesc def;
    // A reset takes this branch too, so that each part gets its default without a font object
    // being looked up.
    if (px.uses_stream() || px.is_reset()) {
      BOOL bold = d.bold, italic = d.italic, underline = d.underline, strike = d.strikethrough;
      float size = d.size;
      PX_String(px, "FontName", d.name, def.name);
      PX_Float(px, "FontSize", size, def.size);
      PX_Bool(px, "FontBold", bold, def.bold);
      PX_Bool(px, "FontItalic", italic, def.italic);
      PX_Bool(px, "FontUnderline", underline, def.underline);
      PX_Bool(px, "FontStrikethrough", strike, def.strikethrough);
      PX_Short(px, "FontWeight", d.weight, def.weight);
      PX_Short(px, "FontCharset", d.charset, def.charset);
      d.size = size;
      d.bold = bold;
      d.italic = italic;
      d.underline = underline;
      d.strikethrough = strike;
      // A reset leaves no font at all, so the next get_Font copies the container's font again. A
      // stream load always builds one.
      if (px.is_loading()) m_font = px.is_reset() ? nullptr : ComPtr<IDispatch>(ole::Font::create(d).get());
    } else if (px.mode() == PropExchange::Mode::Save) {
      // Without a font of its own the control writes no Font entry; loading such a bag clears
      // m_font in the branch below.
      if (m_font) {
        Variant v(static_cast<IDispatch*>(ole::Font::create(d).get()));
        px.exchange_object("Font", v);
      }
    } else {
      Variant v;
      if (px.exchange_object("Font", v) && v.vt == VT_DISPATCH && v.pdispVal)
        m_font = ComPtr<IDispatch>(ole::Font::create(ole::font_desc_of(v.pdispVal)).get());
      else
        m_font = nullptr;
    }
  }
}

void ControlBase::DoPropExchange(PropExchange& px) {
  // The extent comes first, with the size from SetInitialSize as its default. An override decides
  // by where it calls the base whether its own values come before or after these.
  PX_Long(px, "_ExtentX", m_extent.cx, m_initial_extent.cx);
  PX_Long(px, "_ExtentY", m_extent.cy, m_initial_extent.cy);
  exchange_stock(px);
}

void ControlBase::OnResetState() {
  // DoPropExchange is virtual, so a class's own settings are reset by the same code that loads and
  // saves them.
  PropExchange px = PropExchange::reset();
  DoPropExchange(px);
}

HRESULT ControlBase::finish_load(PropExchange& px) {
  // The status is taken before the reset, so the caller still learns of the failure although the
  // control is left in a usable default state.
  const HRESULT hr = px.status();
  if (FAILED(hr)) OnResetState();  // a damaged stream: every setting takes its load default
  // Cleared before OnLoaded, so a hook that changes a setting can leave the control marked as
  // modified.
  m_modified = false;
  OnLoaded();
  InvalidateControl();
  return hr;
}

HRESULT ControlBase::InitNew() {
  // A new control goes through the reset only; OnLoaded is not called.
  OnResetState();
  m_modified = false;
  return S_OK;
}

HRESULT ControlBase::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  PropExchange px = PropExchange::stream_load(stream);
  DoPropExchange(px);
  return finish_load(px);
}

HRESULT ControlBase::Save(IStream* stream, BOOL clear_dirty) {
  if (!stream) return E_POINTER;
  PropExchange px = PropExchange::stream_save(stream);
  DoPropExchange(px);
  // A failed save returns before the flag is touched, so the control stays dirty and can be saved
  // again.
  if (FAILED(px.status())) return px.status();
  if (clear_dirty) m_modified = false;
  return S_OK;
}

HRESULT ControlBase::Load(IPropertyBag* bag, IErrorLog*) {
  if (!bag) return E_POINTER;
  PropExchange px = PropExchange::bag_load(bag);
  DoPropExchange(px);
  return finish_load(px);
}

HRESULT ControlBase::Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) {
  if (!bag) return E_POINTER;
  PropExchange px = PropExchange::bag_save(bag, save_all != FALSE);
  DoPropExchange(px);
  if (FAILED(px.status())) return px.status();
  if (clear_dirty) m_modified = false;
  return S_OK;
}

// S_FALSE is a success code, so a caller must compare with S_OK; SUCCEEDED would be true either
// way.
HRESULT ControlBase::IsDirty() { return m_modified ? S_OK : S_FALSE; }

HRESULT ControlBase::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = klass().coclass ? klass().coclass->clsid : CLSID_NULL;
  return S_OK;
}

// ---- IDispatch, connection points, class information ------------------------------------------------------------

HRESULT ControlBase::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 1;
  return S_OK;
}

HRESULT ControlBase::GetTypeInfo(UINT index, LCID, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  // One type description is offered, so index 0 is the only valid one.
  if (index != 0) return DISP_E_BADINDEX;
  const CoclassDesc* c = klass().coclass;
  *ppTInfo = dispatch_type_info(table(), c && c->library ? &c->library() : nullptr).detach();
  return S_OK;
}

HRESULT ControlBase::GetIDsOfNames(const IID& riid, OLECHAR** names, UINT count, LCID, DISPID* ids) {
  return table().get_ids_of_names(riid, names, count, ids);
}

HRESULT ControlBase::Invoke(DISPID dispid, const IID& riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* excep, UINT* arg_err) {
  ComPtr<ControlBase> keep(this);  // a handler may release the last outside reference
  // The table's handlers belong to the concrete class, and dispatch_self returns a void pointer
  // made from T*. Passing the base pointer instead would lose that exact type.
  return table().invoke(dispatch_self(), dispid, riid, flags, params, result, excep, arg_err);
}

HRESULT ControlBase::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = enum_connection_points({ComPtr<IConnectionPoint>(m_events.get()),
                                    ComPtr<IConnectionPoint>(m_notify.get())}).detach();
  return S_OK;
}

HRESULT ControlBase::FindConnectionPoint(const IID& riid, IConnectionPoint** ppCP) {
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  if (riid == m_events->interface_id()) return ComPtr<IConnectionPoint>(m_events.get()).copy_to(ppCP);
  if (riid == IID_IPropertyNotifySink) return ComPtr<IConnectionPoint>(m_notify.get()).copy_to(ppCP);
  return CONNECT_E_NOCONNECTION;
}

HRESULT ControlBase::GetClassInfo(ITypeInfo** ppTI) {
  if (!ppTI) return E_POINTER;
  *ppTI = nullptr;
  // A class without a coclass description has no type information to give; GetClassID answers
  // CLSID_NULL for it.
  if (!klass().coclass) return E_NOTIMPL;
  *ppTI = coclass_type_info(*klass().coclass).detach();
  return S_OK;
}

HRESULT ControlBase::GetGUID(DWORD kind, GUID* pGUID) {
  if (!pGUID) return E_POINTER;
  // The IID of the event table is the only kind answered.
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
    *pGUID = GUID_NULL;
    return E_INVALIDARG;
  }
  *pGUID = events().iid();
  return S_OK;
}

// ---- The OLE object ---------------------------------------------------------------------------------------------

HRESULT ControlBase::SetClientSite(IOleClientSite* site) {
  // The hook, or giving up the old site, may drop the last outside reference.
  ComPtr<ControlBase> keep(this);
  m_site = site;
  // Null for a foreign site and for no site. This raw pointer holds no reference and relies on
  // m_site, so the two must always be changed together.
  m_platform_site = dynamic_cast<ole::Site*>(site);
  OnSetClientSite();
  return S_OK;
}

HRESULT ControlBase::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  return m_site.copy_to(site);
}

HRESULT ControlBase::Close(DWORD) {
  // Only the window goes; the site, the settings and the connection points stay.
  if (m_hwnd) DestroyControlWindow();
  return S_OK;
}

HRESULT ControlBase::GetUserClassID(CLSID* clsid) { return GetClassID(clsid); }

HRESULT ControlBase::GetUserType(DWORD, OLECHAR** name) {
  if (!name) return E_POINTER;
  *name = alloc_bstr_utf8(klass().user_type_name);
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT ControlBase::SetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_INVALIDARG;
  // The same size again (a container placing a loaded control at its stored size) changes no setting.
  if (size->cx == m_extent.cx && size->cy == m_extent.cy) return S_OK;
  // This is the stored size only. A live window keeps its place until SetObjectRects moves it.
  m_extent = *size;
  SetModifiedFlag();
  InvalidateControl();
  return S_OK;
}

HRESULT ControlBase::GetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_INVALIDARG;
  *size = m_extent;
  return S_OK;
}

HRESULT ControlBase::GetMiscStatus(DWORD, DWORD* status) {
  if (!status) return E_POINTER;
  *status = klass().misc_status;
  return S_OK;
}

HRESULT ControlBase::DoVerb(LONG verb, IOleClientSite*, HWND parent, const RECT* rect) {
  switch (verb) {
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_SHOW:
    case OLEIVERB_PRIMARY: {
      if (m_hwnd) return rect ? SetObjectRects(rect, rect) : S_OK;
      // Without a rectangle the stored extent is used from the origin: the default of 423 by 423
      // becomes 16 by 16 pixels.
      const RECT r = rect ? *rect : RECT{0, 0, himetric_to_pixels(m_extent.cx), himetric_to_pixels(m_extent.cy)};
      return CreateControlWindow(parent, r) ? S_OK : E_FAIL;
    }
    case OLEIVERB_HIDE:
      if (m_hwnd) ShowWindow(m_hwnd, SW_HIDE);
      return S_OK;
    case OLEIVERB_PROPERTIES:
      // Fails for a class without pages as well as when there is no owner window.
      return OpenPropertyFrame() ? S_OK : E_FAIL;
    default:
      return E_NOTIMPL;
  }
}

HRESULT ControlBase::OnAmbientPropertyChange(DISPID dispid) {
  ComPtr<ControlBase> keep(this);
  OnAmbientChanged(dispid);
  return S_OK;
}

HRESULT ControlBase::GetWindow(HWND* phwnd) {
  if (!phwnd) return E_POINTER;
  *phwnd = m_hwnd;
  // Without a window the caller gets a null handle together with E_FAIL.
  return m_hwnd ? S_OK : E_FAIL;
}

HRESULT ControlBase::InPlaceDeactivate() {
  DestroyControlWindow();
  return S_OK;
}

HRESULT ControlBase::SetObjectRects(const RECT* pos, const RECT*) {
  if (!pos) return E_POINTER;
  // Remembered even when there is no window, and used by RecreateControlWindow to put the new
  // window at the latest place.
  m_rect = *pos;
  if (m_hwnd) MoveWindow(m_hwnd, pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top, TRUE);
  return S_OK;
}

HRESULT ControlBase::Draw(DWORD, HDC dc, const RECT* bounds) {
  const RECT b = bounds ? *bounds : RECT{0, 0, himetric_to_pixels(m_extent.cx), himetric_to_pixels(m_extent.cy)};
  // The bounds are passed as the invalid area too, so the whole picture is drawn. Without bounds
  // the stored extent is used from the origin, as in DoVerb.
  OnDraw(dc, b, b);
  return S_OK;
}

HRESULT ControlBase::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  const auto& list = klass().pages;
  // A class without pages answers a count of zero and a null array, still with S_OK.
  pages->cElems = static_cast<ULONG>(list.size());
  pages->pElems = list.empty() ? nullptr : new GUID[list.size()];
  for (std::size_t i = 0; i < list.size(); ++i) pages->pElems[i] = list[i];
  return S_OK;
}

}  // namespace fm::ctl
