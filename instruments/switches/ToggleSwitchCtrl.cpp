// The toggle switch.
#include "instruments/switches/ToggleSwitchCtrl.h"

#include "instruments/base/ViClasses.h"
#include "instruments/switches/ToggleSwitchPicture.h"
#include "platform/win/Messages.h"

namespace fmvi {

using M = fm::Members<CToggleSwitchCtrl>;

// The table is a function-local static, built on the first call and shared by later ones. The
// switch's own members come first and the shared instrument members are joined after them.
const fm::DispatchTable& CToggleSwitchCtrl::dispatch_table() {
  static const fm::DispatchTable table = vi_dispatch_table(
      kCoclass,
      fm::join({{
                    M::prop<&CToggleSwitchCtrl::get_Value, &CToggleSwitchCtrl::put_Value, VT_BOOL>(
                        "Value", DISPID_ToggleSwitch_Value),
                    M::prop<&CToggleSwitchCtrl::get_Caption, &CToggleSwitchCtrl::put_Caption, VT_BSTR>(
                        "Caption", DISPID_CAPTION),
                    M::prop<&CToggleSwitchCtrl::get_OnLabel, &CToggleSwitchCtrl::put_OnLabel, VT_BSTR>(
                        "OnLabel", DISPID_ToggleSwitch_OnLabel),
                    M::prop<&CToggleSwitchCtrl::get_OffLabel, &CToggleSwitchCtrl::put_OffLabel, VT_BSTR>(
                        "OffLabel", DISPID_ToggleSwitch_OffLabel),
                    fm::ctl::Stock<CToggleSwitchCtrl>::BackColor(),
                    fm::ctl::Stock<CToggleSwitchCtrl>::ForeColor(),
                },
                instrument_members<CToggleSwitchCtrl>()}));
  return table;
}

const fm::EventTable& CToggleSwitchCtrl::event_table() {
  static const fm::EventTable table = vi_event_table(kCoclass, with_instrument_events({
      {"DataReady", DISPID_ToggleSwitch_DataReady, {VT_BOOL}},
      {"ToggleStateChanged", DISPID_ToggleStateChanged, {VT_BOOL}},
  }));
  return table;
}

const fm::ctl::ControlClass& CToggleSwitchCtrl::control_class() {
  static const fm::ctl::ControlClass c = vi_control_class(kCoclass);
  return c;
}

// The list names Value as the property whose put feeds the block. 40 by 60 is the initial size in
// pixels, which a new switch saves as 1058 by 1588 HIMETRIC at 96 DPI.
CToggleSwitchCtrl::CToggleSwitchCtrl() : Instrument({DISPID_ToggleSwitch_Value}, 40, 60) {}

// ---- Members --------------------------------------------------------------------------------------------------

HRESULT CToggleSwitchCtrl::get_Value(VARIANT_BOOL* out) {
  *out = m_on ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CToggleSwitchCtrl::put_Value(VARIANT_BOOL value) {
  // The flag and the design-time notice come before SetState, so in design mode the container
  // hears of property 6 ahead of ToggleStateChanged. Both calls are made even when the state stays
  // the same.
  SetModifiedFlag();
  BoundPropertyChangedAtDesignTime(DISPID_ToggleSwitch_Value);
  // Any non-zero value counts as on, so a caller passing 1 instead of VARIANT_TRUE (-1) still
  // switches it on, and get_Value then reports VARIANT_TRUE.
  SetState(value != 0);
  return S_OK;
}

HRESULT CToggleSwitchCtrl::get_Caption(BSTR* out) { return text_out(m_caption, out); }
HRESULT CToggleSwitchCtrl::put_Caption(BSTR value) { return PutText(m_caption, value, DISPID_CAPTION); }
HRESULT CToggleSwitchCtrl::get_OnLabel(BSTR* out) { return text_out(m_on_label, out); }
HRESULT CToggleSwitchCtrl::put_OnLabel(BSTR value) { return PutText(m_on_label, value, DISPID_ToggleSwitch_OnLabel); }
HRESULT CToggleSwitchCtrl::get_OffLabel(BSTR* out) { return text_out(m_off_label, out); }
HRESULT CToggleSwitchCtrl::put_OffLabel(BSTR value) { return PutText(m_off_label, value, DISPID_ToggleSwitch_OffLabel); }

// Shared by the three text properties. An equal text ends early with S_OK: no modified flag, no
// notice, no repaint. A changed text repaints but, unlike Value, does not run the block.
HRESULT CToggleSwitchCtrl::PutText(std::string& field, BSTR value, DISPID dispid) {
  if (!assign_text(field, value)) return S_OK;
  SetModifiedFlag();
  BoundPropertyChangedAtDesignTime(dispid);
  Redraw();
  return S_OK;
}

// ---- The state and the run ------------------------------------------------------------------------------------

void CToggleSwitchCtrl::SetState(bool on) {
  if (on != m_on) {
    // The field is stored before the redraw and the event, so both the picture and a handler that
    // reads Value back see the new state.
    m_on = on;
    Redraw();
    FireEvent(DISPID_ToggleStateChanged, VARIANT_BOOL(m_on ? VARIANT_TRUE : VARIANT_FALSE));
  }
  // The present state put again still runs the block.
  InputPut(DISPID_ToggleSwitch_Value);
}

// The event carries the state held when the run gets here, not one saved at the put. A run started
// through ControlIn therefore sends the stored state.
void CToggleSwitchCtrl::FireDataReady() {
  FireEvent(DISPID_ToggleSwitch_DataReady, VARIANT_BOOL(m_on ? VARIANT_TRUE : VARIANT_FALSE));
}

bool CToggleSwitchCtrl::OnWindowMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
  // Every press flips the switch; a quick second one arrives as a double click.
  if ((msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK) || !AmbientUserMode()) return false;
  // A click changes a property that is saved, so it marks the control modified just as a put does.
  // The design-time notice is left out because this point is reached only in user mode.
  SetModifiedFlag();
  SetState(!m_on);
  result = 0;
  return true;
}

// ---- Settings and drawing -------------------------------------------------------------------------------------

void CToggleSwitchCtrl::ExchangeSettings(fm::ctl::PropExchange& px) {
  // The order of these calls is the order of the items in the stream, so moving one makes saved
  // controls unreadable. The last argument is the value a control without stored settings gets.
  fm::ctl::PX_String(px, "Caption", m_caption, "");
  fm::ctl::PX_String(px, "OnLabel", m_on_label, "On");
  fm::ctl::PX_String(px, "OffLabel", m_off_label, "Off");
  // PX_Bool works on a BOOL, so the state goes through a local and is copied back. Assigning m_on
  // directly, not through SetState, keeps a load from firing events or running the block.
  BOOL on = m_on;
  fm::ctl::PX_Bool(px, "Value", on, FALSE);
  m_on = on != FALSE;
}

void CToggleSwitchCtrl::Paint(HDC dc, const RECT& bounds) {
  ToggleSwitchLook look;
  look.on = m_on;
  look.caption = m_caption;
  look.on_label = m_on_label;
  look.off_label = m_off_label;
  // The colour properties may hold system colour indexes; they are resolved at each paint, because
  // the look carries plain COLORREF values.
  look.back = fm::ctl::TranslateColor(GetBackColor());
  look.text = fm::ctl::TranslateColor(GetForeColor());
  // The ambient font is fetched again on each paint, which is how a change of the container's font
  // reaches the picture.
  look.font = m_font.get(AmbientFont().get());
  draw_toggle_switch(dc, bounds, look);
}

}  // namespace fmvi
