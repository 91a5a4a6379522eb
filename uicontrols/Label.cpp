// Label: the tables, the Caption of any scalar and the stored settings.
#include "uicontrols/Label.h"

#include "uicontrols/FmUICtlsLibrary.h"

namespace fmui {

namespace {
// Shared by the constructor and both stored-settings methods, so a new label and one read back
// without a BorderStyle key get the same value.
constexpr SHORT kNoBorder = 0;
// Mask colour, validation, the caption and the two-way alignment of the buttons are not a label's.
constexpr ButtonDispids kButton{0x68030001, 0, 0x68030003, 0x68030004, 0x68030005, 0, 0x68030006, 0x68030007,
                                0x68030008, 0x68030009, 0x6803000A, 0x6803000B, 0x6803000C, 0x6803000D, 0,
                                0,          0x6803000E, 0x6803000F, 0,          0x60030026};
}  // namespace

const fm::DispatchTable& Label::dispatch_table() {
  using M = fm::Members<Label>;
  fm::MemberList forwarded = button_members(kButton);
  // A zero in kButton marks a member the label does not offer. Those declarations must go before
  // the join, since dispid 0 is DISPID_VALUE in COM and the leftovers would all claim it.
  std::erase_if(forwarded, [](const fm::MemberDecl& d) { return d.dispid == 0; });
  static const fm::DispatchTable table = fmuictls_classes().dispatch_table(
      "Label",
      fm::join({{M::prop<&Label::get_Caption, &Label::put_Caption, VT_VARIANT>("Caption", 0x68030002),
                 M::prop<&Label::get_Alignment, &Label::put_Alignment, VT_I2>("Alignment", 0x68030010),
                 M::prop<&Label::get_BorderStyle, &Label::put_BorderStyle, VT_I2>("BorderStyle", 0x68030011),
                 M::prop<&Label::get_BackStyle, &Label::put_BackStyle, VT_I2>("BackStyle", 0x68030012)},
                forwarded, protocol_members()}),
      0x68030002);
  return table;
}

// The ids 1 and 2 must stay equal to those the constructor gives make_inner for DISPID_CLICK and
// DISPID_DBLCLICK, or Label1's clicks would go out under another event's id.
const fm::EventTable& Label::event_table() {
  std::vector<fm::EventDecl> events{{"Click", 1, {}}, {"DblClick", 2, {}}};
  for (fm::EventDecl& e : protocol_events(kSpec.own_events)) events.push_back(e);
  static const fm::EventTable table = fmuictls_classes().event_table("Label", events);
  return table;
}

const fm::ctl::ControlClass& Label::control_class() {
  static const fm::ctl::ControlClass k = fmuictls_classes().control_class("Label");
  return k;
}

// make_inner has to run before the first use of inner(), and the closing Resize stretches Label1
// over the size set just before it.
Label::Label() {
  InitializeProtocol();
  make_inner("Label1", {{DISPID_CLICK, 1}, {DISPID_DBLCLICK, 2}});
  inner().SetBackColor(kButtonFace);
  inner().SetForeColor(kButtonText);
  inner().looks().border_style = kNoBorder;
  SetInitialSize(80, 16);  // 1200 x 240 twips
  Resize();
}

// Label1's own Change (its caption set by this control) is nothing to the block.
void Label::OnInnerEvent(DISPID dispid, DISPPARAMS* params) { pass_on(dispid, params); }

// detach passes ownership of the string to the caller, who has to clear the VARIANT. The old
// content of out is overwritten, not freed.
HRESULT Label::get_Caption(VARIANT* out) {
  *out = Variant(inner().caption()).detach();
  return S_OK;
}

HRESULT Label::put_Caption(const VARIANT& value) {
  // A value without a text form stops here with runtime error 13 (0x0D in the low word), and the
  // caption stays as it was.
  const std::optional<std::string> text = runtime_text(value);
  if (!text) return ThrowError(hr_of(0x800A000D), "Type mismatch");
  inner().put_Caption(Variant(*text).bstrVal);
  PropertyChanged("Caption");
  return S_OK;
}

// Common setter for the small enumerations: 0 to top inclusive is accepted, so with Alignment's
// top of 2 a put of 2 is stored, while 3 or -1 raises the error and leaves the field alone. The
// field is written directly, hence the explicit repaint.
HRESULT Label::ranged(SHORT& field, SHORT value, SHORT top, const char* name) {
  if (value < 0 || value > top) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  field = value;
  inner().InvalidateControl();
  PropertyChanged(name);
  return S_OK;
}
HRESULT Label::get_Alignment(SHORT* out) { *out = inner().looks().alignment; return S_OK; }
HRESULT Label::put_Alignment(SHORT value) { return ranged(inner().looks().alignment, value, 2, "Alignment"); }
HRESULT Label::get_BorderStyle(SHORT* out) { *out = inner().looks().border_style; return S_OK; }
HRESULT Label::put_BorderStyle(SHORT value) { return ranged(inner().looks().border_style, value, 1, "BorderStyle"); }
HRESULT Label::get_BackStyle(SHORT* out) { *out = m_back_style; return S_OK; }
HRESULT Label::put_BackStyle(SHORT value) { return ranged(m_back_style, value, 1, "BackStyle"); }

// Names a new label after its extender, as "Label3" for a control of that name; without an
// extender or a readable name the caption is empty. It goes straight to Label1, so no
// PropertyChanged is raised.
void Label::InitProperties() {
  ComPtr<IDispatch> ext = Extender();
  Variant name;
  if (ext) fm::DispatchDriver(ext).get("Name", &name);
  m_default_caption = name.to_text().value_or("");
  inner().put_Caption(Variant(m_default_caption).bstrVal);
  m_designer_tag = Variant("");
}

// A new label is left-aligned, without a border and opaque; a value equal to that is left out.
void Label::WriteProperties(fm::forms::UserPropertyBag& bag) {
  const fm::forms::ControlLooks& l = inner().looks();
  auto i2 = [](SHORT v) { return Variant(static_cast<std::int16_t>(v)); };
  // These defaults must equal the ones in ReadProperties: an opaque label stores no BackStyle, and
  // the reader's default of 1 has to bring it back.
  const Variant left = i2(0), no_border = i2(kNoBorder), opaque = i2(1);
  bag.WriteProperty("Alignment", i2(l.alignment), &left);
  write_setting(bag, "Appearance");
  write_setting(bag, "BackColor");
  bag.WriteProperty("BackStyle", i2(m_back_style), &opaque);
  bag.WriteProperty("BorderStyle", i2(l.border_style), &no_border);
  for (const char* key : {"Caption", "Enabled", "Font", "ForeColor", "MousePointer", "RightToLeft", "ToolTipText",
                          "FlowmeshInfo8"})
    write_setting(bag, key);
}

// Each key with its default; one that cannot be read or applied is skipped.
void Label::ReadProperties(fm::forms::UserPropertyBag& bag) {
  fm::forms::ControlLooks& l = inner().looks();
  Variant v;
  const Variant left(static_cast<std::int16_t>(0)), no_border(kNoBorder), opaque(static_cast<std::int16_t>(1));
  // Applies the same limits as ranged() but without an error, a repaint or a change notice. A
  // stored Alignment of 5 fails the check and the field keeps its present value.
  auto read_i2 = [&](const char* key, const Variant& d, SHORT top, SHORT& field) {
    if (SUCCEEDED(bag.ReadProperty(key, &v, &d)) && v.change_type(VT_I2) == S_OK && v.iVal >= 0 && v.iVal <= top)
      field = v.iVal;
  };
  read_i2("Alignment", left, 2, l.alignment);
  read_setting(bag, "Appearance");
  read_setting(bag, "BackColor");
  read_i2("BackStyle", opaque, 1, m_back_style);
  read_i2("BorderStyle", no_border, 1, l.border_style);
  read_settings(bag, {"Caption", "Enabled", "Font", "ForeColor", "MousePointer", "RightToLeft", "ToolTipText",
                      "FlowmeshInfo8"});
  l.visible = true;
}

void Label::Resize() { Move(inner(), 0, 0, ScaleWidth(), ScaleHeight()); }

}  // namespace fmui
