// CheckBox: the member and event tables, then the click path, Value and the stored settings.
#include "uicontrols/CheckBox.h"

#include "uicontrols/FmUICtlsLibrary.h"

namespace fmui {

namespace {
// Makes a block out of one check box: the tables describe its members and events, and the
// constructor creates and sizes the box. A click, a put of Value and a loaded setting all arrive
// in OnInnerEvent when they change the box, and there the input is made valid before Click goes
// out. Value is read from the box and not held here. The ids below are positional and must follow
// the member order of ButtonDispids.
constexpr ButtonDispids kButton{0x68030001, 0x68030003, 0x68030004, 0x68030005, 0x68030006, 0x68030007,
                                0x68030008, 0x68030009, 0x6803000A, 0x6803000B, 0x6803000C, 0x6803000D,
                                0x6803000E, 0x6803000F, 0x68030010, 0x68030011, 0x68030012, 0x68030013,
                                0x68030014, 0x60030026};
}  // namespace

const fm::DispatchTable& CheckBox::dispatch_table() {
  using M = fm::Members<CheckBox>;
  static const fm::DispatchTable table = fmuictls_classes().dispatch_table(
      "CheckBox",
      fm::join({{M::prop<&CheckBox::get_Value, &CheckBox::put_Value, VT_BOOL>("Value", kValue)},
                button_members(kButton), protocol_members()}),
      kValue);
  return table;
}

const fm::EventTable& CheckBox::event_table() {
  std::vector<fm::EventDecl> events{{"Click", kClick, {}}};
  for (fm::EventDecl& e : key_and_mouse_events(2)) events.push_back(e);
  for (fm::EventDecl& e : protocol_events(kSpec.own_events)) events.push_back(e);
  static const fm::EventTable table = fmuictls_classes().event_table("CheckBox", events);
  return table;
}

const fm::ctl::ControlClass& CheckBox::control_class() {
  static const fm::ctl::ControlClass k = fmuictls_classes().control_class("CheckBox");
  return k;
}

// Initialize: the protocol state, and Check1 filling the design size.
CheckBox::CheckBox() {
  // The order counts: make_inner has to precede put_Caption and Resize, which both use inner().
  InitializeProtocol();
  make_inner("Check1", key_and_mouse_pass_on(2));
  inner().put_Caption(Variant("Check1").bstrVal);
  SetInitialSize(80, 32);  // 1200 x 480 twips
  Resize();
}

// The click path, raised by Check1 on every change of its state: the run first, then Click.
void CheckBox::OnInnerEvent(DISPID dispid, DISPPARAMS* params) {
  if (dispid != DISPID_CLICK) {
    pass_on(dispid, params);
    return;
  }
  m_input_arrived = true;
  SetInputValid(2, VARIANT_TRUE);
  FireEvent(kClick);
}

HRESULT CheckBox::get_Value(VARIANT_BOOL* out) {
  *out = vbool(inner().value() != 0);
  return S_OK;
}
HRESULT CheckBox::put_Value(VARIANT_BOOL value) {
  const HRESULT hr = inner().put_Value(value ? 1 : 0);  // a change takes the click path in here
  if (FAILED(hr)) return hr;
  // Comes last, so the run and Click are over when the host hears of the change. It is sent even
  // if the value was already the same.
  PropertyChanged("Value");
  return S_OK;
}
// Bypasses put_Value, so loading does not report Value; a stored state that differs from the box
// still takes the click path.
void CheckBox::apply_value(bool checked) { inner().put_Value(checked ? 1 : 0); }

void CheckBox::InitProperties() {
  ComPtr<IDispatch> ext = Extender();
  Variant name;
  if (ext) fm::DispatchDriver(ext).get("Name", &name);
  // The host's name for the control becomes the caption and is also kept as the default that
  // read_setting offers.
  m_default_caption = name.to_text().value_or("");
  inner().put_Caption(Variant(m_default_caption).bstrVal);
  m_designer_tag = Variant("");
}

void CheckBox::ReadProperties(fm::forms::UserPropertyBag& bag) {
  read_settings(bag, {"Alignment", "Appearance", "BackColor", "Caption", "CausesValidation", "Enabled", "Font",
                      "ForeColor", "MaskColor", "RightToLeft", "UseMaskColor", "MousePointer", "Value", "Visible",
                      "ToolTipText", "FlowmeshInfo8"});
}

void CheckBox::WriteProperties(fm::forms::UserPropertyBag& bag) { write_settings(bag, inner().value() != 0); }

void CheckBox::Resize() { Move(inner(), 0, 0, ScaleWidth(), ScaleHeight()); }

}  // namespace fmui
