// The ActiveX control base of the framework-built blocks: a control class declares its member table, event table
// and class facts once, and gets IDispatch, connection points, class information, the OLE object and control
// interfaces, persistence to a stream and a bag through one property exchange, stock properties, a control
// window, drawing and the About box.
//
//   class Counter final : public fm::ctl::Control<Counter> {
//    public:
//     static const fm::DispatchTable& dispatch_table();   // own members + fm::ctl::Stock<Counter>::...
//     static const fm::EventTable& event_table();
//     static const fm::ctl::ControlClass& control_class();
//     void DoPropExchange(fm::ctl::PropExchange& px) override;
//     HRESULT get_Count(LONG* out);  ...                    // handlers, in the table's order
//   };
//   auto counter = fm::make_object<Counter>();
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/Events.h"
#include "platform/com/Variant.h"
#include "platform/ctl/PropExchange.h"
#include "platform/ole/OleInterfaces.h"

namespace fm::ole {
class Site;
}  // namespace fm::ole

namespace fm::ctl {

// The facts of one control class that registration and the OLE object answer.
struct ControlClass {
  const CoclassDesc* coclass = nullptr;  // CLSID, name, the tables, the library
  std::string user_type_name;            // "ForLoop Control"
  DWORD misc_status = 0;                 // OLEMISC_ bits: 0x20491 ...
  int toolbox_bitmap = 0;                // resource id
  std::vector<CLSID> pages;              // property page classes, in order
};

// A colour as drawn (OleTranslateColor): system colours (0x80000000 | index) looked up; an invalid one is black.
COLORREF TranslateColor(OLE_COLOR color);
// A colour put as a VARIANT, as the stock colours take it: any integer (or text) whose 32 bits are a valid
// OLE_COLOR (-2147483633 and 2147483663 are both 0x8000000F); false when it is none.
bool ole_color_of(const VARIANT& value, OLE_COLOR& out);

// 16 pixels in 1/100 mm at the fixed 96 dpi.
constexpr LONG pixels_to_himetric(LONG px) { return (px * 2540 + 48) / 96; }
constexpr LONG himetric_to_pixels(LONG hm) { return (hm * 96 + 1270) / 2540; }

class ControlBase : public ComObject<IDispatch, IConnectionPointContainer, IProvideClassInfo2, IOleObject,
                                     IOleControl, IOleInPlaceObject, IViewObject, IPersistStreamInit,
                                     IPersistPropertyBag, ISpecifyPropertyPages> {
 public:
  ControlBase();
  ~ControlBase() override;

  // ---- Hooks for control classes ------------------------------------------------------------------------------

  // Loads, saves or resets every setting. The base exchanges the extent and the stock properties the class's
  // member table has; a class calls it where its stored order puts it.
  virtual void DoPropExchange(PropExchange& px);
  // A new control and the container's reset: every setting takes its load default (the exchange in reset mode).
  virtual void OnResetState();
  // After a load through a bag or a stream, whether or not it succeeded.
  virtual void OnLoaded() {}
  // After the client site changed (to none as well): SetClientSite comes before any load.
  virtual void OnSetClientSite() {}
  // An ambient property changed (user mode, back colour, font, locale); the base redraws.
  virtual void OnAmbientChanged(DISPID) { InvalidateControl(); }
  // A stock property was put.
  virtual void OnStockPropertyChanged(DISPID) {}
  // Drawing into the container's device context (a window's paint, or IViewObject::Draw).
  virtual void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) {}
  // The control window's WM_PAINT, between BeginPaint and EndPaint; by default OnDraw. A control that keeps its
  // picture off-screen copies it here and draws afresh only when the container asks (OnDraw).
  virtual void OnPaint(HDC dc, const RECT& client, const RECT& invalid) { OnDraw(dc, client, invalid); }
  // The control window: false from OnCreate fails the creation.
  virtual bool OnCreate() { return true; }
  virtual void OnDestroy() {}
  // Messages of the control window other than creation, destruction and painting; return false to leave one
  // to the default procedure.
  virtual bool OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) { return false; }
  // WM_HELP or F1 on the control window; the WM_HELP answer is TRUE.
  virtual void OnHelp() {}
  // Asked before each sink of every firing; false skips the remaining sinks (the application quit).
  virtual bool ContinueFiring() { return true; }
  // The About box's text (two lines: the name and the version).
  virtual std::string AboutText() const;
  // The stock colours' load defaults (button face and button text unless a class says otherwise).
  virtual OLE_COLOR DefaultBackColor() const { return 0x8000000F; }
  virtual OLE_COLOR DefaultForeColor() const { return 0x80000012; }
  // A keyboard message the container hands the in-place active control before it translates it: true when the
  // control translated it. The base translates nothing.
  virtual bool PreTranslateAccelerator(MSG* msg) { return false; }

  // ---- Services -----------------------------------------------------------------------------------------------

  // Fires an event of the event table. Arguments convert to the declared parameter types (an argument that does
  // not convert is passed as VT_ERROR with the failure); by-reference arguments point into the caller's
  // variables. go_on, when given, replaces ContinueFiring for this firing.
  template <class... Args>
  void FireEvent(DISPID dispid, Args&&... args) {
    std::array<Variant, sizeof...(Args)> values{Variant(std::forward<Args>(args))...};
    fire_event(dispid, values.data(), values.size(), nullptr);
  }
  template <class... Args>
  void FireEventWith(const GoOn& go_on, DISPID dispid, Args&&... args) {
    std::array<Variant, sizeof...(Args)> values{Variant(std::forward<Args>(args))...};
    fire_event(dispid, values.data(), values.size(), &go_on);
  }
  void fire_event(DISPID dispid, Variant* args, std::size_t count, const GoOn* go_on);

  void SetModifiedFlag(bool modified = true) { m_modified = modified; }
  bool IsModified() const { return m_modified; }
  // A dispatch exception from a member: `return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");`
  // Without a text, the caller sees the code only.
  HRESULT ThrowError(SCODE code, std::string_view description = {});
  // IPropertyNotifySink::OnChanged to every sink. The class decides when (most only at design time).
  void BoundPropertyChanged(DISPID dispid);
  bool BoundPropertyRequestEdit(DISPID dispid);
  // The same, only while the container is in design mode.
  void BoundPropertyChangedAtDesignTime(DISPID dispid) {
    if (!AmbientUserMode()) BoundPropertyChanged(dispid);
  }

  // Ambient properties (TRUE user mode and "" display name without a site).
  bool AmbientUserMode() const;
  std::string AmbientDisplayName() const;
  LCID AmbientLocaleID() const;
  OLE_COLOR AmbientBackColor() const;
  ComPtr<IDispatch> AmbientFont() const;
  bool GetAmbientProperty(DISPID dispid, VARIANT* out) const;

  IOleClientSite* client_site() const { return m_site.get(); }
  ComPtr<IDispatch> GetExtendedControl() const;
  // The window that owns the control's dialogs: the container's, else the module's main window.
  HWND GetSafeOwnerWindow() const;
  IDispatch* self_dispatch() { return static_cast<IDispatch*>(this); }

  // The control window.
  HWND GetHwnd() const { return m_hwnd; }
  HWND CreateControlWindow(HWND parent, const RECT& rect);
  void DestroyControlWindow();
  // Destroys and creates the window again with the same parent and place (style changes need it).
  bool RecreateControlWindow();
  // Asks for the control to be drawn again: the window's area, or the site when there is no window.
  void InvalidateControl(const RECT* rect = nullptr);

  // Extent in 1/100 mm; the initial size is given in pixels.
  SIZEL extent() const { return m_extent; }
  void SetInitialSize(LONG cx_pixels, LONG cy_pixels);

  // Stock properties' values.
  OLE_COLOR GetBackColor() const { return m_back_color; }
  void SetBackColor(OLE_COLOR color);
  OLE_COLOR GetForeColor() const { return m_fore_color; }
  void SetForeColor(OLE_COLOR color);
  bool GetEnabled() const { return m_enabled; }
  void SetEnabled(bool enabled);
  IDispatch* GetFont() const { return m_font.get(); }

  // The modal property frame over this control's pages, captioned with the user type name, in the ambient
  // locale, owned by the safe owner window. False without pages, owner or when the frame fails.
  bool OpenPropertyFrame();

  const ControlClass& control_class_info() const { return klass(); }

  // ---- Stock handlers (declared in a table through fm::ctl::Stock<T>) ------------------------------------------
  HRESULT get_BackColor(LONG* out);
  HRESULT put_BackColor(const VARIANT& value);  // an OLE_COLOR as I4 or UI4 (any 32-bit pattern)
  HRESULT get_ForeColor(LONG* out);
  HRESULT put_ForeColor(const VARIANT& value);
  HRESULT get_Enabled(VARIANT_BOOL* out);
  HRESULT put_Enabled(VARIANT_BOOL value);
  HRESULT get_Font(IDispatch** out);
  HRESULT put_Font(IDispatch* value);
  HRESULT get_hWnd(LONG* out);
  HRESULT AboutBox();

  // ---- Interfaces ---------------------------------------------------------------------------------------------
  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** ppTInfo) override;
  HRESULT GetIDsOfNames(const IID& riid, OLECHAR** names, UINT count, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID dispid, const IID& riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* arg_err) override;
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** ppCP) override;
  HRESULT GetClassInfo(ITypeInfo** ppTI) override;
  HRESULT GetGUID(DWORD kind, GUID* pGUID) override;
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** site) override;
  HRESULT Close(DWORD) override;
  HRESULT GetUserClassID(CLSID* clsid) override;
  HRESULT GetUserType(DWORD form, OLECHAR** name) override;
  HRESULT SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT DoVerb(LONG verb, IOleClientSite* site, HWND parent, const RECT* rect) override;
  HRESULT OnAmbientPropertyChange(DISPID dispid) override;
  // Counted; while frozen (the container loads the control) its events are dropped, not kept for later.
  HRESULT FreezeEvents(BOOL freeze) override {
    m_freeze += freeze ? 1 : (m_freeze > 0 ? -1 : 0);
    return S_OK;
  }
  bool EventsFrozen() const { return m_freeze > 0; }
  HRESULT GetWindow(HWND* phwnd) override;
  HRESULT InPlaceDeactivate() override;
  HRESULT SetObjectRects(const RECT* pos, const RECT* clip) override;
  HRESULT Draw(DWORD aspect, HDC dc, const RECT* bounds) override;
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clear_dirty) override;
  HRESULT InitNew() override;
  HRESULT Load(IPropertyBag* bag, IErrorLog*) override;
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;
  HRESULT GetPages(CAUUID* pages) override;

  ConnectionPoint& event_point() { return *m_events; }
  ConnectionPoint& notify_point() { return *m_notify; }

 protected:
  // Filled by Control<T> from the class's statics.
  virtual const DispatchTable& table() const = 0;
  virtual const EventTable& events() const = 0;
  virtual const ControlClass& klass() const = 0;
  virtual void* dispatch_self() = 0;
  // The event point needs the event IID, which the class gives only once constructed.
  void make_points();
  // IOleInPlaceActiveObject, through a part of the control that shares its identity.
  void* query_extra(const IID& riid) override;

 private:
  friend LRESULT control_window_proc(HWND, UINT, WPARAM, LPARAM);
  HRESULT finish_load(PropExchange& px);
  void exchange_stock(PropExchange& px);

  ComPtr<ConnectionPoint> m_events;
  ComPtr<ConnectionPoint> m_notify;
  ComPtr<IOleClientSite> m_site;
  bool m_modified = false;
  SIZEL m_extent{pixels_to_himetric(16), pixels_to_himetric(16)};
  SIZEL m_initial_extent = m_extent;
  HWND m_hwnd = nullptr;
  HWND m_parent = nullptr;
  RECT m_rect{0, 0, 16, 16};
  OLE_COLOR m_back_color = 0x8000000F;
  OLE_COLOR m_fore_color = 0x80000012;
  bool m_enabled = true;
  int m_freeze = 0;
  ComPtr<IDispatch> m_font;
  class InPlaceActive final : public IOleInPlaceActiveObject {
   public:
    explicit InPlaceActive(ControlBase* owner) : m_owner(owner) {}
    HRESULT QueryInterface(const IID& riid, void** ppv) override { return m_owner->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return m_owner->AddRef(); }
    ULONG Release() override { return m_owner->Release(); }
    HRESULT GetWindow(HWND* phwnd) override { return m_owner->GetWindow(phwnd); }
    HRESULT TranslateAccelerator(MSG* msg) override {
      return msg && m_owner->PreTranslateAccelerator(msg) ? S_OK : S_FALSE;
    }

   private:
    ControlBase* m_owner;
  };
  InPlaceActive m_in_place{this};
  // m_site when it is the platform's own site, whose ambient UserMode is read directly (blocks ask on every run).
  ole::Site* m_platform_site = nullptr;
};

// The base bound to one control class T.
template <class T>
class Control : public ControlBase {
 protected:
  Control() { make_points(); }
  const DispatchTable& table() const override { return T::dispatch_table(); }
  const EventTable& events() const override { return T::event_table(); }
  const ControlClass& klass() const override { return T::control_class(); }
  void* dispatch_self() override { return static_cast<T*>(this); }
};

// Stock members for a class's table: `fm::ctl::Stock<Counter>::BackColor()`.
template <class T>
struct Stock {
  using M = Members<T>;
  static MemberDecl BackColor() { return color<&ControlBase::get_BackColor, &ControlBase::put_BackColor>("BackColor", DISPID_BACKCOLOR); }
  static MemberDecl ForeColor() { return color<&ControlBase::get_ForeColor, &ControlBase::put_ForeColor>("ForeColor", DISPID_FORECOLOR); }
  static MemberDecl Enabled() {
    return M::template prop<&ControlBase::get_Enabled, &ControlBase::put_Enabled, VT_BOOL>("Enabled", DISPID_ENABLED);
  }
  static MemberDecl Font() {
    MemberDecl d = M::template prop<&ControlBase::get_Font, &ControlBase::put_Font, VT_DISPATCH>("Font", DISPID_FONT);
    d.putref = d.put;
    return d;
  }
  static MemberDecl hWnd() { return M::template get<&ControlBase::get_hWnd, VT_I4>("hWnd", DISPID_HWND); }
  static MemberDecl AboutBox() { return M::template method<&ControlBase::AboutBox, VT_EMPTY>("AboutBox", DISPID_ABOUTBOX); }

  // A colour member of the class's own, declared as the stock colours are: read as I4; put as any value whose
  // 32 bits are the colour (stored colours come as I4 or UI4), the putter taking the VARIANT (ole_color_of).
  template <auto Getter, auto Putter>
  static MemberDecl color(const char* name, DISPID dispid) {
    MemberDecl d = M::template get<Getter, VT_I4>(name, dispid);
    d.put = M::template put<Putter, VT_VARIANT>(name, dispid).put;
    return d;
  }
};

// The class's entry in its deliverable's declaration (fm::Deliverable::classes): CLSID, coclass name, user type
// name, OLEMISC bits and toolbox bitmap come from T::control_class(), creation from make_object<T>().
template <class T>
ClassDecl control_decl(std::string prog_id) {
  const ControlClass& k = T::control_class();
  ClassDecl d;
  d.clsid = k.coclass->clsid;
  d.coclass = k.coclass->name;
  d.prog_id = std::move(prog_id);
  d.user_type_name = k.user_type_name;
  d.misc_status = k.misc_status;
  d.toolbox_bitmap = k.toolbox_bitmap;
  d.create = &create_instance<T>;
  return d;
}

// A property page class's entry: registered as a class of its own, not a control.
template <class P>
ClassDecl page_decl(const CLSID& clsid, std::string prog_id, std::string user_type_name) {
  ClassDecl d;
  d.clsid = clsid;
  d.prog_id = std::move(prog_id);
  d.user_type_name = std::move(user_type_name);
  d.control = false;
  d.insertable = false;
  d.create = &create_instance<P>;
  return d;
}

// The module's main window, which owns dialogs of controls without a container window.
void set_main_window(HWND hwnd);
HWND main_window();

}  // namespace fm::ctl
