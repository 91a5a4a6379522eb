// The forms runtime's user control: a control written as a shell around constituent plain controls, with the
// runtime's user-control events instead of a property exchange.
//
//   Initialize      the class's constructor (first, for every instance); Terminate is its destructor
//   InitProperties  a new instance (IPersistStreamInit::InitNew)
//   ReadProperties  an instance loaded with its window's settings (IPersistPropertyBag::Load)
//   WriteProperties the window is saved (IPersistPropertyBag::Save)
//   Resize          the host sized the control (SetExtent)
//
// Services: PropertyChanged "Name" (the container hears the member's DISPID changed and the settings are dirty),
// the Extender and ambient properties, ScaleWidth/ScaleHeight (the inner size in twips), the control's own
// Enabled, and constituents whose events come to the shell by name, with their by-reference arguments intact.
#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/Events.h"
#include "platform/ctl/Control.h"
#include "platform/forms/Focus.h"
#include "platform/ole/Container.h"

namespace fm::forms {

// The property bag as a user control reads and writes it, key by key.
class UserPropertyBag {
 public:
  explicit UserPropertyBag(IPropertyBag* bag) : m_bag(bag) {}
  // The stored value; a missing key gives a copy of the default, or fails (E_INVALIDARG) without one.
  HRESULT ReadProperty(std::string_view name, Variant* out, const Variant* default_value = nullptr) const;
  // Nothing is written when the value equals the default; a second write of a name replaces the first.
  HRESULT WriteProperty(std::string_view name, const VARIANT& value, const Variant* default_value = nullptr);

 private:
  IPropertyBag* m_bag;
};

// Twips and the 1/100 mm of an extent.
// Whole twips: an extent kept in 1/100 mm comes back as the twips it was set in.
inline float himetric_to_twips(LONG hm) { return std::round(static_cast<float>(hm) * 1440.0f / 2540.0f); }
constexpr LONG twips_to_himetric(float tw) { return static_cast<LONG>(tw * 2540.0f / 1440.0f + 0.5f); }

// The constituents of user controls alive in the process, by the user control's identity and the constituent's
// name: how a driver (a test, a script) reaches Check1 inside a CheckBox it only knows as a dispatch object.
IUnknown* find_constituent(IUnknown* user_control, std::string_view name);
void register_constituent(IUnknown* user_control, std::string name, IUnknown* constituent);
void unregister_constituents(IUnknown* user_control);
// The user control a constituent belongs to; null for any other object.
IUnknown* constituent_owner(IUnknown* constituent);
template <class C>
C* constituent_as(IUnknown* user_control_or_extender, std::string_view name);

// The extenders of the form that holds the site's container, in creation order.
std::vector<ComPtr<IDispatch>> parent_controls(IOleClientSite* site);

class UserControlBase {
 public:
  using ConstituentHandler = std::function<void(DISPID dispid, DISPPARAMS* params)>;
  virtual ~UserControlBase() = default;

  // A press on a constituent's window: the focus moves to that constituent, inside this control when it holds
  // the focus, else the window's focus comes here and to it (the control's own choice for Tab stays).
  bool focus_part(IUnknown* part);

 protected:
  // Advises a handler on a constituent's events and names it for drivers; owner is the user control's identity.
  void connect_constituent(IUnknown* owner, std::string name, IUnknown* constituent, ConstituentHandler handler);
  void drop_constituents(IUnknown* owner);

  // The focus among the constituents: the one named by focus_to(), else the first in creation order that can take
  // it; the one that holds it now (null when the focus is elsewhere).
  IUnknown* focus_candidate() const;
  IUnknown* focused_constituent() const { return m_focused; }
  IUnknown* find_part(std::string_view name) const;
  void focus_to(std::string_view name);
  void give_focus(IUnknown* part);  // GotFocus of that constituent
  void take_focus();                // LostFocus of the one that has it
  // The window's focus to this control (the extender's SetFocus); false when it cannot take it.
  virtual bool take_window_focus() { return false; }

  // The constituents' windows inside the user control's window: made when missing, placed and shown or hidden
  // as each constituent is now.
  void place_part_windows(HWND parent);
  void place_part_window(IUnknown* part, HWND parent);
  static void fill_back(HDC dc, const RECT& bounds, OLE_COLOR color);

 private:
  struct Part {
    std::string name;  // folded
    IUnknown* object;  // held by the user control itself
  };
  std::vector<EventConnection> m_connections;
  std::vector<Part> m_parts;
  std::string m_focus_name;  // folded; empty: the first that can
  IUnknown* m_focused = nullptr;
  IUnknown* m_pressed_part = nullptr;  // takes the focus before any other while a press gives it
};

template <class T>
class UserControl : public ctl::Control<T>, public UserControlBase, public ole::FocusTarget, public KeyTarget {
 public:
  ~UserControl() override { drop_constituents(this->unknown()); }

  // ---- The user-control events (the class overrides what it handles) -----------------------------------------
  virtual void InitProperties() {}
  virtual void ReadProperties(UserPropertyBag&) {}
  // What Load runs: ReadProperties, or a control's own reading that can end the load with an error.
  virtual HRESULT LoadProperties(UserPropertyBag& bag) {
    ReadProperties(bag);
    return S_OK;
  }
  virtual void WriteProperties(UserPropertyBag&) {}
  virtual void Resize() {}

  // ---- Services ------------------------------------------------------------------------------------------------
  // The controls of the window that holds this one, as extenders in the window's order (the Controls of the
  // container's form, fetched now); empty outside a form.
  std::vector<ComPtr<IDispatch>> ParentControls() const { return parent_controls(this->client_site()); }
  // The host hears that the member of that name changed (its DISPID in the class's table) and the settings are
  // dirty. Every call is kept in changed_properties() too.
  void PropertyChanged(std::string_view name) {
    m_changed.emplace_back(name);
    this->SetModifiedFlag();
    this->BoundPropertyChanged(T::dispatch_table().find_name(name));
  }
  const std::vector<std::string>& changed_properties() const { return m_changed; }
  ComPtr<IDispatch> Extender() const { return this->GetExtendedControl(); }
  float ScaleWidth() const { return himetric_to_twips(this->extent().cx); }
  float ScaleHeight() const { return himetric_to_twips(this->extent().cy); }
  // The control may set its own size (twips).
  void SetSize(float width, float height) {
    SIZEL size{twips_to_himetric(width), twips_to_himetric(height)};
    SetExtent(DVASPECT_CONTENT, &size);
  }

  // A constituent of class C, named as the runtime names it ("Check1"), made with args (a combo box's style);
  // its events go to on_event.
  template <class C, class... A>
  ComPtr<C> make_constituent(std::string name, ConstituentHandler on_event, A&&... args) {
    ComPtr<C> c = make_object<C>(std::forward<A>(args)...);
    connect_constituent(this->unknown(), std::move(name), c->unknown(), std::move(on_event));
    if (HWND h = this->GetHwnd()) place_part_window(c->unknown(), h);
    return c;
  }
  // Places a constituent at (left, top) with a size, in twips (a plain control keeps its place; any control its
  // size); its window follows.
  template <class C>
  void Move(C& constituent, float left, float top, float width, float height) {
    if constexpr (requires { constituent.set_position(left, top); }) constituent.set_position(left, top);
    SIZEL size{twips_to_himetric(width), twips_to_himetric(height)};
    constituent.SetExtent(DVASPECT_CONTENT, &size);
    if (HWND h = this->GetHwnd()) place_part_window(constituent.unknown(), h);
  }

  // ---- Focus ---------------------------------------------------------------------------------------------------
  // The window's focus comes to a constituent: the one FocusConstituent named, else the first that can take it.
  // The control hears EnterFocus before that constituent's GotFocus, and ExitFocus after the LostFocus of the one
  // that had it when the focus leaves them all; keys go to the constituent that has it.
  virtual void EnterFocus() {}
  virtual void ExitFocus() {}
  void FocusConstituent(std::string_view name) { focus_to(name); }
  // Moves the focus to that constituent: inside this control while it has the focus, else the window's focus
  // comes to this control and to it. Fails (error 5) when it cannot take the focus now.
  HRESULT SetFocusTo(std::string_view name) {
    IUnknown* part = find_part(name);
    auto* target = part ? dynamic_cast<ole::FocusTarget*>(part) : nullptr;
    if (!target || !target->can_take_focus()) return this->ThrowError(0x800A0005, "Invalid procedure call or argument");
    if (IUnknown* had = focused_constituent()) {
      if (had != part) {
        take_focus();
        give_focus(part);
      }
      return S_OK;
    }
    focus_to(name);
    ComPtr<IDispatch> ext = Extender();
    if (!ext) return this->ThrowError(0x800A0005, "Invalid procedure call or argument");
    return DispatchDriver(ext).call(ole::kExtSetFocus);
  }
  bool take_window_focus() override {
    ComPtr<IDispatch> ext = Extender();
    return ext && SUCCEEDED(DispatchDriver(ext).call(ole::kExtSetFocus));
  }
  bool can_take_focus() override { return accepts_input(this->unknown()) && focus_candidate() != nullptr; }
  void got_focus() override {
    ComPtr<T> keep(static_cast<T*>(this));
    EnterFocus();
    give_focus(focus_candidate());
  }
  void lost_focus() override {
    ComPtr<T> keep(static_cast<T*>(this));
    take_focus();
    ExitFocus();
  }
  void key_stroke(const Keystroke& k) override {
    if (auto* target = dynamic_cast<KeyTarget*>(focused_constituent())) target->key_stroke(k);
  }

  // ---- On a screen ----------------------------------------------------------------------------------------------
  // The constituents get their windows with the control's; a call that shows or hides one (a combo's style, a
  // Visible put) shows it there.
  bool OnCreate() override {
    place_part_windows(this->GetHwnd());
    return true;
  }
  HRESULT Invoke(DISPID dispid, const IID& riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* arg_err) override {
    ComPtr<T> keep(static_cast<T*>(this));
    const HRESULT hr = ctl::ControlBase::Invoke(dispid, riid, lcid, flags, params, result, excep, arg_err);
    if (HWND h = this->GetHwnd()) place_part_windows(h);
    return hr;
  }
  // Behind the constituents: the control's back colour.
  void OnDraw(HDC dc, const RECT& bounds, const RECT&) override { fill_back(dc, bounds, this->GetBackColor()); }

  // ---- Persistence through the user-control events -----------------------------------------------------------
  HRESULT InitNew() override {
    InitProperties();
    this->SetModifiedFlag(false);
    if (HWND h = this->GetHwnd()) place_part_windows(h);
    return S_OK;
  }
  HRESULT Load(IPropertyBag* bag, IErrorLog*) override {
    if (!bag) return E_POINTER;
    UserPropertyBag b(bag);
    if (const HRESULT hr = LoadProperties(b); FAILED(hr)) return hr;
    this->SetModifiedFlag(false);
    this->OnLoaded();
    this->InvalidateControl();
    if (HWND h = this->GetHwnd()) place_part_windows(h);
    return S_OK;
  }
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL) override {
    if (!bag) return E_POINTER;
    UserPropertyBag b(bag);
    WriteProperties(b);
    if (clear_dirty) this->SetModifiedFlag(false);
    return S_OK;
  }
  using ctl::ControlBase::InitNew;
  using ctl::ControlBase::Load;
  using ctl::ControlBase::Save;
  HRESULT SetExtent(DWORD aspect, SIZEL* size) override {
    const HRESULT hr = ctl::ControlBase::SetExtent(aspect, size);
    if (SUCCEEDED(hr)) Resize();
    return hr;
  }

 protected:
  // A user control answers its own dispatch interface's IID (`TypeOf x Is CheckBox`).
  void* query_extra(const IID& riid) override {
    if (riid == T::dispatch_table().iid()) return this->self_dispatch();
    return ctl::Control<T>::query_extra(riid);
  }

 private:
  std::vector<std::string> m_changed;
};

template <class C>
C* constituent_as(IUnknown* user_control_or_extender, std::string_view name) {
  if (!user_control_or_extender) return nullptr;
  ComPtr<IUnknown> id;
  user_control_or_extender->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(id.put()));
  IUnknown* found = find_constituent(id.get(), name);
  if (!found) {
    // An extender: look through to its Object.
    ComPtr<IDispatch> ext;
    if (SUCCEEDED(user_control_or_extender->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ext.put())))) {
      Variant object;
      DispatchDriver d(ext);
      if (SUCCEEDED(d.get(DISPID_OBJECT, &object)) && object.vt == VT_DISPATCH && object.pdispVal) {
        ComPtr<IUnknown> inner;
        object.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(inner.put()));
        found = find_constituent(inner.get(), name);
      }
    }
  }
  return found ? dynamic_cast<C*>(found) : nullptr;
}

}  // namespace fm::forms
