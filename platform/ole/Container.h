// The container that hosts controls: one Site per placed control (client site, control site, ambient
// properties, window), the control's Extender (name, index, position, visibility, with every other member passed
// through to the control), and the container's enumeration of its objects.
//
// The forms runtime plugs its form object in with set_form(): it is enumerated first (a Wire looks for the first
// object whose "Controls" reads) and is every extender's Container.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Dispatch.h"
#include "platform/ole/OleInterfaces.h"

namespace fm::ole {

class Container;
class Site;

// Extender DISPIDs lie in a range no control uses (controls take 1.., 0x10001.. and the stock negatives).
enum ExtenderDispid : DISPID {
  kExtName = static_cast<DISPID>(0x80010000),
  kExtIndex = static_cast<DISPID>(0x80010001),
  kExtLeft = static_cast<DISPID>(0x80010003),
  kExtTop = static_cast<DISPID>(0x80010004),
  kExtWidth = static_cast<DISPID>(0x80010005),
  kExtHeight = static_cast<DISPID>(0x80010006),
  kExtVisible = static_cast<DISPID>(0x80010007),
  kExtContainer = static_cast<DISPID>(0x80010008),
  kExtToolTipText = static_cast<DISPID>(0x8001000A),
  kExtEnabled = static_cast<DISPID>(0x8001000D),
  kExtSetFocus = static_cast<DISPID>(0x80010011),
  kExtTabIndex = static_cast<DISPID>(0x80010012),
  kExtTabStop = static_cast<DISPID>(0x80010013),
  kExtObject = DISPID_OBJECT,  // -802
};

// Where and how a control is placed. Positions are in twips, as the container's scale.
struct Placement {
  std::string name;  // "Count1"
  int index = -1;    // control-array index; -1: not in an array
  float left = 0, top = 0, width = 240, height = 240;
  // The placer gave the width or the height; a size not given is the control's own once it has loaded.
  bool sized_width = false, sized_height = false;
  bool visible = true;
  std::string tooltip;
  int tab_index = -1;    // -1: after the controls placed before it
  bool tab_stop = true;  // Tab stops at it (when it takes the focus at all)
};

// A control that can hold the keyboard focus; the container tells it when the focus comes and goes. The forms
// runtime's plain and user controls are such targets.
class FocusTarget {
 public:
  virtual ~FocusTarget() = default;
  // It can take the focus now (enabled and reachable; a user control: one of its constituents can).
  virtual bool can_take_focus() = 0;
  virtual void got_focus() = 0;
  virtual void lost_focus() = 0;
};

// The host's view of one placed control. Its identity is fixed: GetExtendedControl always answers this object.
class Extender final : public ComObject<IDispatch> {
 public:
  static const DispatchTable& dispatch_table();

  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
  // Own names first; any other name is the control's, with its own DISPID. "Enabled" is the control's when it
  // has one, by name and through 0x8001000D alike; without one the extender keeps the state, and the control
  // then takes no input (input_enabled()).
  HRESULT GetIDsOfNames(const IID& riid, OLECHAR** names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID dispid, const IID& riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* arg_err) override;

  const Placement& placement() const { return m_placement; }
  Placement& placement() { return m_placement; }
  IUnknown* control() const { return m_control.get(); }
  IDispatch* control_dispatch() const { return m_dispatch.get(); }
  // What Container answers when it is not the form: the frame or picture box that holds the control.
  void set_container(IDispatch* container) { m_holder = container; }
  IDispatch* holder() const { return m_holder.get(); }
  // False while the extender keeps the control disabled (a control without an Enabled of its own) or the
  // container's window is disabled. The holder's own state is the forms runtime's to add.
  bool input_enabled() const;

  // Members, in the table's order.
  HRESULT get_Name(BSTR* out);
  HRESULT get_Index(SHORT* out);  // fails with DISP_E_MEMBERNOTFOUND outside a control array
  HRESULT get_Left(float* out);
  HRESULT put_Left(float value);
  HRESULT get_Top(float* out);
  HRESULT put_Top(float value);
  HRESULT get_Width(float* out);
  HRESULT put_Width(float value);
  HRESULT get_Height(float* out);
  HRESULT put_Height(float value);
  HRESULT get_Visible(VARIANT_BOOL* out);
  HRESULT put_Visible(VARIANT_BOOL value);
  HRESULT get_Container(IDispatch** out);
  HRESULT get_Object(IDispatch** out);
  HRESULT get_ToolTipText(BSTR* out);
  HRESULT put_ToolTipText(BSTR value);
  HRESULT get_Enabled(VARIANT_BOOL* out);
  HRESULT put_Enabled(VARIANT_BOOL value);
  HRESULT SetFocus();  // error 5 when the control cannot take the focus now
  HRESULT get_TabIndex(SHORT* out);
  HRESULT put_TabIndex(SHORT value);  // the others move up or down to make room (error 380 below 0)
  HRESULT get_TabStop(VARIANT_BOOL* out);
  HRESULT put_TabStop(VARIANT_BOOL value);

 private:
  friend class Site;
  Extender(Site* site, ComPtr<IUnknown> control, Placement placement);
  // The active control's window follows the placement: its rectangle in pixels (15 twips each), its visibility.
  void place_window();
  void resize_control();
  RECT pixel_rect() const;
  // The control's own "Enabled", DISPID_UNKNOWN when it has none.
  DISPID own_enabled() const;
  Site* m_site;  // cleared when the site goes
  ComPtr<IUnknown> m_control;
  ComPtr<IDispatch> m_dispatch;
  Placement m_placement;
  ComPtr<IDispatch> m_holder;
  bool m_enabled = true;
};

// One placed control's site. Its IDispatch answers the ambient properties.
class Site final
    : public DispatchObject<Site, IOleClientSite, IOleControlSite, IOleWindow, IAdviseSink, IServiceProvider> {
 public:
  static const DispatchTable& dispatch_table();

  // IOleClientSite
  HRESULT SaveObject() override { return S_OK; }
  HRESULT GetContainer(IOleContainer** ppContainer) override;
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleControlSite
  HRESULT OnControlInfoChanged() override { return S_OK; }
  HRESULT GetExtendedControl(IDispatch** ppDisp) override;
  HRESULT ShowPropertyFrame() override { return E_NOTIMPL; }
  // IOleWindow: the safe owner window of the control's dialogs.
  HRESULT GetWindow(HWND* phwnd) override;
  // IAdviseSink: the control asks to be drawn again (windowless controls; counted).
  void OnViewChange(DWORD, LONG) override { ++m_view_changes; }
  // IServiceProvider: the container's services (E_FAIL for one it does not offer, E_NOINTERFACE without any).
  HRESULT QueryService(const GUID& service, const IID& riid, void** ppv) override;

  // Ambient properties, in the table's order.
  HRESULT get_UserMode(VARIANT_BOOL* out);
  HRESULT get_DisplayName(BSTR* out);
  HRESULT get_LocaleID(LONG* out);
  HRESULT get_Font(IDispatch** out);
  HRESULT get_BackColor(LONG* out);
  HRESULT get_ForeColor(LONG* out);

  IUnknown* control() const { return m_control.get(); }
  Extender* extender() const { return m_extender.get(); }
  const std::string& name() const { return m_extender->placement().name; }
  Container* container() const { return m_container; }

  // Settings: a new control, or its settings loaded from a bag or a stream; and saving them.
  HRESULT init_new();
  HRESULT load(IPropertyBag* bag);
  HRESULT load(IStream* stream);
  HRESULT save(IPropertyBag* bag, bool clear_dirty = true);
  HRESULT save(IStream* stream, bool clear_dirty = true);
  // The control's IsDirty (false when it cannot tell).
  bool modified() const;
  // Once the settings have loaded: the control takes the placed width and height as its extent (a user control
  // hears Resize); a size the placer did not give becomes the control's own in the placement.
  void apply_placed_size();

  // In-place activation: the control creates its window as a child of the container's window, at rect or, by
  // default, where the placement puts it.
  HRESULT activate(const RECT& rect);
  HRESULT activate();
  HRESULT deactivate();
  // Has the control draw itself into dc (IViewObject).
  HRESULT draw(HDC dc, const RECT& bounds);
  int view_changes() const { return m_view_changes; }

 private:
  friend class Container;
  Site(Container* container, ComPtr<IUnknown> control, Placement placement);
  void detach();  // the container lets go: SetClientSite(NULL), the back pointers cleared

  Container* m_container;
  ComPtr<IUnknown> m_control;
  ComPtr<Extender> m_extender;
  int m_view_changes = 0;
};

class Container final : public ComObject<IOleContainer> {
 public:
  static ComPtr<Container> create(HWND window = nullptr);
  ~Container() override;

  HRESULT EnumObjects(DWORD flags, IEnumUnknown** ppenum) override;
  HRESULT LockContainer(BOOL) override { return S_OK; }

  // Sites a control and gives it its client site first (its settings load after). The caller then calls
  // init_new() or load() on the site.
  HRESULT place(IUnknown* control, Placement placement, ComPtr<Site>* out = nullptr);
  // SetClientSite(NULL) to the control, which then leaves the container.
  void remove(Site* site);
  void remove_all();

  const std::vector<ComPtr<Site>>& sites() const { return m_sites; }
  // By name (without case) and, when index >= 0, control-array index.
  Site* find(std::string_view name, int index = -1) const;
  Site* site_of(IUnknown* control) const;

  // Ambient state; a change is told to every control (IOleControl::OnAmbientPropertyChange).
  bool user_mode() const { return m_user_mode; }
  void set_user_mode(bool run_mode);
  LCID locale() const { return m_locale; }
  void set_locale(LCID lcid);
  OLE_COLOR back_color() const { return m_back_color; }
  void set_back_color(OLE_COLOR color);
  OLE_COLOR fore_color() const { return m_fore_color; }
  void set_fore_color(OLE_COLOR color);
  IDispatch* font() const { return m_font.get(); }
  void set_font(IDispatch* font);

  // ---- Focus and tab order ------------------------------------------------------------------------------------
  // One focus per container (a form): the site that holds it, or null.
  Site* focus() const { return m_focus.get(); }
  // It can take the focus now: a focus target that says so, visible, and so is every frame around it.
  bool can_focus(Site* site) const;
  // LostFocus of the old control, then GotFocus of the new (a handler of the first that moves the focus wins).
  // E_INVALIDARG when the control cannot take the focus now; S_FALSE when it already has it.
  HRESULT set_focus(Site* site);
  // The focus goes to the next (forward) or previous control in TabIndex order that can take it and has TabStop,
  // after the last the first; to the first such control when none has it. False when there is none.
  bool tab(bool forward = true);
  // The sites in TabIndex order (creation order among equal indexes).
  std::vector<Site*> tab_order() const;
  // TabIndex of every control renumbered 0..n-1 in tab order (after a layout gave its own).
  void settle_tab_order();
  void set_tab_index(Site* site, int index);
  // A process-wide count of focus changes: the container that moved it last is the active one.
  std::uint64_t focus_serial() const { return m_focus_serial; }

  HWND window() const { return m_window; }
  void set_window(HWND window) { m_window = window; }
  IDispatch* form() const { return m_form.get(); }
  void set_form(IDispatch* form) { m_form = form; }

  // The services its sites answer through IServiceProvider (the host IDE's); none by default.
  using Services = std::function<HRESULT(const GUID& service, const IID& riid, void** ppv)>;
  void set_services(Services services) { m_services = std::move(services); }
  const Services& services() const { return m_services; }

 private:
  explicit Container(HWND window);
  void notify_ambient(DISPID dispid);

  std::vector<ComPtr<Site>> m_sites;
  ComPtr<Site> m_focus;
  std::uint64_t m_focus_serial = 0;
  ComPtr<IDispatch> m_form;
  ComPtr<IDispatch> m_font;
  HWND m_window;
  bool m_user_mode = true;
  LCID m_locale = 0x0409;
  OLE_COLOR m_back_color = 0x8000000F;  // button face
  OLE_COLOR m_fore_color = 0x80000012;  // button text
  Services m_services;
};

// IEnumUnknown over a fixed list, references held.
ComPtr<IEnumUnknown> enum_unknown(std::vector<ComPtr<IUnknown>> items);

// The ambient property of a control's site (read through the site's IDispatch); VT_EMPTY when there is none.
HRESULT get_ambient(IOleClientSite* site, DISPID dispid, VARIANT* out);

}  // namespace fm::ole
