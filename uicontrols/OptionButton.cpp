// OptionButton: the member and event tables, then the click path with its group, Value and the stored settings.
#include "uicontrols/OptionButton.h"

#include "uicontrols/FmUICtlsLibrary.h"

namespace fmui {

namespace {
constexpr ButtonDispids kButton{0x68030002, 0x68030004, 0x68030005, 0x68030006, 0x68030007, 0x68030008,
                                0x68030009, 0x6803000A, 0x6803000B, 0x6803000C, 0x6803000D, 0x6803000E,
                                0x6803000F, 0x68030010, 0x68030011, 0x68030012, 0x68030013, 0x68030014,
                                0x68030015, 0x60030028};

ComPtr<IUnknown> identity(IUnknown* p) {
  ComPtr<IUnknown> id;
  if (p) p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(id.put()));
  return id;
}
}  // namespace

const fm::DispatchTable& OptionButton::dispatch_table() {
  using M = fm::Members<OptionButton>;
  static const fm::DispatchTable table = fmuictls_classes().dispatch_table(
      "OptionButton",
      fm::join({{M::get<&OptionButton::get_Owner, VT_DISPATCH>("Owner", kOwner),
                 M::prop<&OptionButton::get_Value, &OptionButton::put_Value, VT_BOOL>("Value", kValue)},
                button_members(kButton), protocol_members()}),
      kValue);
  return table;
}

const fm::EventTable& OptionButton::event_table() {
  std::vector<fm::EventDecl> events{{"Click", kClick, {}}, {"DblClick", 2, {}}};
  for (fm::EventDecl& e : key_and_mouse_events(3)) events.push_back(e);
  for (fm::EventDecl& e : protocol_events(kSpec.own_events)) events.push_back(e);
  static const fm::EventTable table = fmuictls_classes().event_table("OptionButton", events);
  return table;
}

const fm::ctl::ControlClass& OptionButton::control_class() {
  static const fm::ctl::ControlClass k = fmuictls_classes().control_class("OptionButton");
  return k;
}

OptionButton::OptionButton() {
  InitializeProtocol();
  auto passed_on = key_and_mouse_pass_on(3);
  passed_on.push_back({DISPID_DBLCLICK, 2});
  make_inner("Option1", std::move(passed_on));
  inner().put_Caption(Variant("Option1").bstrVal);
  SetInitialSize(80, 32);  // 1200 x 480 twips
  Resize();
}

ComPtr<IDispatch> OptionButton::container() const {
  ComPtr<IDispatch> ext = Extender();
  Variant c;
  if (!ext || FAILED(fm::DispatchDriver(ext).get("Container", &c)) || c.vt != VT_DISPATCH) return nullptr;
  return ComPtr<IDispatch>(c.pdispVal);
}

bool OptionButton::clear_group() {
  const ComPtr<IUnknown> mine = identity(container().get());
  if (!mine) return false;
  const ComPtr<IUnknown> self = identity(unknown());
  for (std::size_t i = 0;; ++i) {
    // The collection afresh at each step: a member's run may change the window.
    std::vector<ComPtr<IDispatch>> controls = ParentControls();
    if (i >= controls.size()) return true;
    Variant object;
    if (FAILED(fm::DispatchDriver(controls[i]).get(DISPID_OBJECT, &object)) || object.vt != VT_DISPATCH) return false;
    ComPtr<IDispatch> other;
    if (!object.pdispVal ||
        FAILED(object.pdispVal->QueryInterface(dispatch_table().iid(), reinterpret_cast<void**>(other.put()))))
      continue;  // not one of ours
    if (identity(other.get()) == self) continue;
    fm::DispatchDriver member(other);
    Variant owner;
    if (FAILED(member.get(kOwner, &owner)) || owner.vt != VT_DISPATCH) return false;
    if (identity(owner.pdispVal) != mine) continue;
    if (FAILED(member.put(kValue, Variant(!inner().value())))) return false;
  }
}

// The click path, raised by Option1 when it becomes selected: the rest of the group first, then Click, then this
// button's own run, whether or not ControlIn is wired or has come.
void OptionButton::OnInnerEvent(DISPID dispid, DISPPARAMS* params) {
  if (dispid != DISPID_CLICK) {
    pass_on(dispid, params);
    return;
  }
  if (!clear_group()) return;
  FireEvent(kClick);
  ExecuteBlock();
}

HRESULT OptionButton::get_Owner(IDispatch** out) {
  m_owner = container();
  *out = m_owner.get();
  if (*out) (*out)->AddRef();
  return S_OK;
}
HRESULT OptionButton::get_Value(VARIANT_BOOL* out) {
  *out = vbool(inner().value());
  return S_OK;
}
// Every put runs the block: a put of True into a button that was not selected runs it twice.
HRESULT OptionButton::put_Value(VARIANT_BOOL value) {
  const HRESULT hr = inner().put_Value(value);
  if (FAILED(hr)) return hr;
  ExecuteBlock();
  PropertyChanged("Value");
  return S_OK;
}
void OptionButton::apply_value(bool selected) { inner().put_Value(vbool(selected)); }

void OptionButton::InitProperties() {
  m_owner = container();
  ComPtr<IDispatch> ext = Extender();
  Variant name;
  if (ext) fm::DispatchDriver(ext).get("Name", &name);
  const std::string host = name.to_text().value_or("");
  // "OptionButton3" is captioned "Option3"; a shorter name is kept as it is.
  m_default_caption = host.size() >= 12 ? "Option" + host.substr(12) : host;
  inner().put_Caption(Variant(m_default_caption).bstrVal);
  m_designer_tag = Variant("");
}

void OptionButton::ReadProperties(fm::forms::UserPropertyBag& bag) {
  read_settings(bag, {"Alignment", "Appearance", "BackColor", "Caption", "CausesValidation", "Enabled", "Font",
                      "ForeColor", "MaskColor", "MousePointer", "RightToLeft", "ToolTipText", "UseMaskColor",
                      "Value", "Visible", "FlowmeshInfo8"});
}

void OptionButton::WriteProperties(fm::forms::UserPropertyBag& bag) { write_settings(bag, inner().value()); }

void OptionButton::Resize() { Move(inner(), 0, 0, ScaleWidth(), ScaleHeight()); }

}  // namespace fmui
