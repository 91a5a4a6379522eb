// CommandButton: the tables, the click, the kept picture and the stored settings.
#include "uicontrols/CommandButton.h"

#include "platform/forms/Picture.h"
#include "uicontrols/FmUICtlsLibrary.h"

namespace fmui {

namespace {
// The values go by position into ButtonDispids, so their order matters as much as the numbers. The
// gaps are taken elsewhere: 0x68030005, 0x68030010 and 0x68030013 go to Picture, Default and
// Cancel in dispatch_table, and 0x68030014 to 0x68030018 stand in kSpec. A new member must not
// reuse any of these.
constexpr ButtonDispids kButton{0x68030001, 0x68030002, 0x68030003, 0x68030004, 0x68030006, 0x68030007,
                                0x68030008, 0x68030009, 0x6803000A, 0x6803000B, 0x6803000C, 0x6803000D,
                                0x6803000E, 0x6803000F, 0x68030011, 0x68030012, 0x68030019, 0x6803001A,
                                0x6803001B, 0x60030025};
}  // namespace

// Joins the button's own members, the ones shared with the other buttons and the protocol's. Only
// the first call's lists end up in the static table; later calls build them again and drop them.
const fm::DispatchTable& CommandButton::dispatch_table() {
  using M = fm::Members<CommandButton>;
  fm::MemberDecl picture = M::prop<&CommandButton::get_Picture, &CommandButton::put_Picture, VT_DISPATCH>(
      "Picture", 0x68030005);
  // Assigning an object by reference runs the same put_Picture as a plain put. This has to happen
  // before picture is moved into the list below.
  picture.putref = picture.put;
  fm::MemberList own{std::move(picture),
                     M::prop<&CommandButton::get_Default, &CommandButton::put_Default, VT_BOOL>("Default", 0x68030010),
                     M::prop<&CommandButton::get_Cancel, &CommandButton::put_Cancel, VT_BOOL>("Cancel", 0x68030013)};
  fm::MemberList forwarded = button_members(kButton);
  // A command button has no alignment.
  std::erase_if(forwarded, [](const fm::MemberDecl& d) { return std::string_view(d.name) == "Alignment"; });
  static const fm::DispatchTable table = fmuictls_classes().dispatch_table(
      "CommandButton", fm::join({own, forwarded, protocol_members()}), 0x68030012);
  return table;
}

// Click has DISPID 1 and the key and mouse events are asked for from 2. The constructor gives the
// same 2 to key_and_mouse_pass_on, so change both together.
const fm::EventTable& CommandButton::event_table() {
  std::vector<fm::EventDecl> events{{"Click", kClick, {}}};
  for (fm::EventDecl& e : key_and_mouse_events(2)) events.push_back(e);
  for (fm::EventDecl& e : protocol_events(kSpec.own_events)) events.push_back(e);
  static const fm::EventTable table = fmuictls_classes().event_table("CommandButton", events);
  return table;
}

const fm::ctl::ControlClass& CommandButton::control_class() {
  static const fm::ctl::ControlClass k = fmuictls_classes().control_class("CommandButton");
  return k;
}

// Initialize: the protocol for its one input, and ButtonClicked clear.
CommandButton::CommandButton() {
  // Command1 must exist and the initial size must be set before Resize, which moves the inner
  // button to the current scale size.
  InitializeProtocol();
  m_button_clicked = false;
  make_inner("Command1", key_and_mouse_pass_on(2));
  SetInitialSize(80, 32);
  Resize();
}

// Every event of Command1 other than the click goes straight on to the host. The click is held in
// m_button_clicked, which CanRun reads and AfterRun clears, so a click that has to wait for
// ControlIn is still remembered when the run comes.
void CommandButton::OnInnerEvent(DISPID dispid, DISPPARAMS* params) {
  if (dispid != DISPID_CLICK) {
    pass_on(dispid, params);
    return;
  }
  // The host's Click handler runs to its end first; then the click is the button's input, so a wired ControlIn
  // still holds the run back.
  m_button_clicked = true;
  FireEvent(kClick);
  // Both the flag and the mark are set before SetInputValid, since that call may start the run and
  // CanRun must already be true by then.
  m_input_arrived = true;
  SetInputValid(1, VARIANT_TRUE);
}

// Returns the picture kept here, not the inner button's. The caller gets its own reference and
// must release it; with no picture the result is null and still S_OK.
HRESULT CommandButton::get_Picture(IDispatch** out) {
  *out = m_picture.get();
  if (*out) (*out)->AddRef();
  return S_OK;
}
// The picture is held twice, here for get_Picture and the settings and in the inner button for
// drawing, so both are set before the change is announced.
HRESULT CommandButton::put_Picture(IDispatch* picture) {
  m_picture = picture;
  inner().set_picture(picture);
  PropertyChanged("Picture");
  return S_OK;
}
// Default and Cancel have no copy in this class: the inner button holds them, and the put adds
// only the change notice.
HRESULT CommandButton::put_Default(VARIANT_BOOL v) {
  inner().put_Default(v);
  PropertyChanged("Default");
  return S_OK;
}
HRESULT CommandButton::put_Cancel(VARIANT_BOOL v) {
  inner().put_Cancel(v);
  PropertyChanged("Cancel");
  return S_OK;
}

// For a new instance only; a stored one gets its caption through ReadProperties. Without an
// extender or a readable name, the host name is empty and so is the caption. The cut is by
// position, not by prefix: "CommandButton12" gives "Button12", but "MyOkButton" would give "ton".
void CommandButton::InitProperties() {
  m_picture = fm::forms::LoadPicture("");
  ComPtr<IDispatch> ext = Extender();
  Variant name;
  if (ext) fm::DispatchDriver(ext).get("Name", &name);
  const std::string host = name.to_text().value_or("");
  // "CommandButton1" is captioned "Button1".
  m_default_caption = host.size() > 7 ? host.substr(7) : std::string();
  // The temporary Variant owns the string only until this statement ends. Calling the inner button
  // directly leaves out a change notice.
  inner().put_Caption(Variant(m_default_caption).bstrVal);
  m_designer_tag = Variant("");
}

void CommandButton::WriteProperties(fm::forms::UserPropertyBag& bag) {
  // Reads a flag from the inner button and stores it as a Boolean. It starts from VARIANT_FALSE,
  // so a getter that leaves it untouched stores False.
  auto flag = [&](const char* key, HRESULT (fm::forms::CommandButton::*get)(VARIANT_BOOL*)) {
    VARIANT_BOOL v = VARIANT_FALSE;
    (inner().*get)(&v);
    bag.WriteProperty(key, Variant(v != 0));
  };
  write_setting(bag, "Appearance");
  write_setting(bag, "BackColor");
  flag("Cancel", &fm::forms::CommandButton::get_Cancel);
  write_setting(bag, "Caption");
  write_setting(bag, "CausesValidation");
  flag("Default", &fm::forms::CommandButton::get_Default);
  write_setting(bag, "Enabled");
  write_setting(bag, "Font");
  write_setting(bag, "MaskColor");
  write_setting(bag, "MousePointer");
  bag.WriteProperty("Picture", Variant(inner().picture()));
  write_setting(bag, "RightToLeft");
  write_setting(bag, "ToolTipText");
  write_setting(bag, "UseMaskColor");
  write_setting(bag, "Visible");
  const Variant nothing(static_cast<IDispatch*>(nullptr));
  bag.WriteProperty("Picture", Variant(m_picture.get()), &nothing);
  WriteDesignerTag(bag);
}

void CommandButton::ReadProperties(fm::forms::UserPropertyBag& bag) {
  Variant v;
  const Variant no(false);
  // A missing key reads as False through the default, and a value that does not convert to a
  // Boolean leaves the inner button as it was. The put goes to the inner button and not to
  // put_Default or put_Cancel, so loading raises no change notice from them.
  auto flag = [&](const char* key, HRESULT (fm::forms::CommandButton::*put)(VARIANT_BOOL)) {
    if (SUCCEEDED(bag.ReadProperty(key, &v, &no)) && v.change_type(VT_BOOL) == S_OK) (inner().*put)(v.boolVal);
  };
  read_setting(bag, "Appearance");
  read_setting(bag, "BackColor");
  flag("Cancel", &fm::forms::CommandButton::put_Cancel);
  read_setting(bag, "Caption");
  read_setting(bag, "CausesValidation");
  flag("Default", &fm::forms::CommandButton::put_Default);
  read_setting(bag, "Enabled");
  read_setting(bag, "Font");
  read_setting(bag, "MaskColor");
  read_setting(bag, "MousePointer");
  if (SUCCEEDED(bag.ReadProperty("Picture", &v)) && (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN))
    inner().set_picture(v.vt == VT_DISPATCH ? v.pdispVal : nullptr);
  read_setting(bag, "RightToLeft");
  read_setting(bag, "ToolTipText");
  read_setting(bag, "UseMaskColor");
  read_setting(bag, "Visible");
  const Variant nothing(static_cast<IDispatch*>(nullptr));
  if (SUCCEEDED(bag.ReadProperty("Picture", &v, &nothing)) && v.vt == VT_DISPATCH) m_picture = v.pdispVal;
  read_setting(bag, "FlowmeshInfo8");
}

// Command1 always fills the whole control, starting at its upper left corner.
void CommandButton::Resize() { Move(inner(), 0, 0, ScaleWidth(), ScaleHeight()); }

}  // namespace fmui
