// The LED.
#include "instruments/switches/LedCtrl.h"

#include "instruments/base/ViClasses.h"
#include "instruments/switches/LedPicture.h"

namespace fmvi {

using M = fm::Members<CLedCtrl>;

// Connects the LED's members to its state and its picture. Colours, labels and style are settings:
// a put that really changes one marks the control modified, notifies at design time and redraws,
// all through SettingChanged. Value takes another path: it repaints only when the lamp switches,
// but reports every put as input. Paint gathers the state into an LedLook and leaves the choice
// between the on and off sides to draw_led.
const fm::DispatchTable& CLedCtrl::dispatch_table() {
  static const fm::DispatchTable table = vi_dispatch_table(
      kCoclass,
      fm::join({{
                    fm::ctl::Stock<CLedCtrl>::color<&CLedCtrl::get_ColorOn, &CLedCtrl::put_ColorOn>("ColorOn", DISPID_Led_ColorOn),
                    fm::ctl::Stock<CLedCtrl>::color<&CLedCtrl::get_ColorOff, &CLedCtrl::put_ColorOff>("ColorOff", DISPID_Led_ColorOff),
                    M::prop<&CLedCtrl::get_OnLabel, &CLedCtrl::put_OnLabel, VT_BSTR>("OnLabel", DISPID_Led_OnLabel),
                    M::prop<&CLedCtrl::get_OffLabel, &CLedCtrl::put_OffLabel, VT_BSTR>("OffLabel", DISPID_Led_OffLabel),
                    M::prop<&CLedCtrl::get_Style, &CLedCtrl::put_Style, VT_I2>("Style", DISPID_Led_Style),
                    M::prop<&CLedCtrl::get_Value, &CLedCtrl::put_Value, VT_BOOL>("Value", DISPID_Led_Value),
                    fm::ctl::Stock<CLedCtrl>::BackColor(),
                    fm::ctl::Stock<CLedCtrl>::ForeColor(),
                },
                instrument_members<CLedCtrl>()}));
  return table;
}

const fm::EventTable& CLedCtrl::event_table() {
  static const fm::EventTable table = vi_event_table(kCoclass, instrument_events());
  return table;
}

const fm::ctl::ControlClass& CLedCtrl::control_class() {
  static const fm::ctl::ControlClass c = vi_control_class(kCoclass);
  return c;
}

// Value is the member named to the base here; put_Value passes the same id to InputPut.
CLedCtrl::CLedCtrl() : Instrument({DISPID_Led_Value}, 24, 24) {}

// ---- Members --------------------------------------------------------------------------------------------------

HRESULT CLedCtrl::get_ColorOn(LONG* out) {
  *out = static_cast<LONG>(m_color_on);
  return S_OK;
}
HRESULT CLedCtrl::put_ColorOn(const VARIANT& value) { return PutColor(m_color_on, value, DISPID_Led_ColorOn); }
HRESULT CLedCtrl::get_ColorOff(LONG* out) {
  *out = static_cast<LONG>(m_color_off);
  return S_OK;
}
HRESULT CLedCtrl::put_ColorOff(const VARIANT& value) { return PutColor(m_color_off, value, DISPID_Led_ColorOff); }
HRESULT CLedCtrl::get_OnLabel(BSTR* out) { return text_out(m_on_label, out); }
HRESULT CLedCtrl::put_OnLabel(BSTR value) { return PutText(m_on_label, value, DISPID_Led_OnLabel); }
HRESULT CLedCtrl::get_OffLabel(BSTR* out) { return text_out(m_off_label, out); }
HRESULT CLedCtrl::put_OffLabel(BSTR value) { return PutText(m_off_label, value, DISPID_Led_OffLabel); }

HRESULT CLedCtrl::get_Style(SHORT* out) {
  *out = m_style;
  return S_OK;
}

// Any style is kept as put; one this class does not know draws as the round lamp.
HRESULT CLedCtrl::put_Style(SHORT value) {
  // Putting the present style again neither marks the control modified nor repaints it.
  if (value == m_style) return S_OK;
  m_style = value;
  SettingChanged(DISPID_Led_Style);
  return S_OK;
}

HRESULT CLedCtrl::get_Value(VARIANT_BOOL* out) {
  *out = m_lit ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLedCtrl::put_Value(VARIANT_BOOL value) {
  // Every sample puts the LED; only a change of state costs a repaint.
  const bool lit = value != 0;
  if (lit != m_lit) {
    m_lit = lit;
    Redraw();
  }
  // Outside the test above, since an unchanged sample is still input. The new state is stored by
  // now, so a block run from here finds it.
  InputPut(DISPID_Led_Value);
  return S_OK;
}

HRESULT CLedCtrl::PutColor(OLE_COLOR& field, const VARIANT& value, DISPID dispid) {
  OLE_COLOR c = 0;
  // The conversion goes into a local, so a refused value leaves the field as it was.
  if (!fm::ctl::ole_color_of(value, c)) return RefuseValue();
  if (c == field) return S_OK;
  field = c;
  SettingChanged(dispid);
  return S_OK;
}

HRESULT CLedCtrl::PutText(std::string& field, BSTR value, DISPID dispid) {
  // The result of assign_text decides whether the put counts as a change.
  if (assign_text(field, value)) SettingChanged(dispid);
  return S_OK;
}

// The common end of the setting puts, called after the field is stored so that the notification
// and the repaint meet the new value. put_Value stays away from it: switching the lamp does not
// mark the control modified.
void CLedCtrl::SettingChanged(DISPID dispid) {
  SetModifiedFlag();
  BoundPropertyChangedAtDesignTime(dispid);
  Redraw();
}

// ---- Settings and drawing -------------------------------------------------------------------------------------

void CLedCtrl::ExchangeSettings(fm::ctl::PropExchange& px) {
  // The state of the lamp is not exchanged, so a newly created LED is dark until its first put,
  // whatever was loaded. The colours hold red in the lowest byte, which makes 0x0000FF red.
  fm::ctl::PX_Color(px, "ColorOn", m_color_on, 0x0000FF);
  fm::ctl::PX_Color(px, "ColorOff", m_color_off, 0x000080);
  fm::ctl::PX_String(px, "OnLabel", m_on_label, "");
  fm::ctl::PX_String(px, "OffLabel", m_off_label, "");
  fm::ctl::PX_Short(px, "Style", m_style, kLedRound);
}

void CLedCtrl::Paint(HDC dc, const RECT& bounds) {
  LedLook look;
  look.lit = m_lit;
  // An unknown style is replaced only for drawing: after a put of 7 the lamp is round, yet
  // get_Style still returns 7.
  look.style = m_style == kLedRectangle ? kLedRectangle : kLedRound;
  // An OLE_COLOR may name a system colour; GDI needs the actual RGB value.
  look.color_on = fm::ctl::TranslateColor(m_color_on);
  look.color_off = fm::ctl::TranslateColor(m_color_off);
  look.on_label = m_on_label;
  look.off_label = m_off_label;
  look.back = fm::ctl::TranslateColor(GetBackColor());
  look.text = fm::ctl::TranslateColor(GetForeColor());
  look.font = m_font.get(AmbientFont().get());
  draw_led(dc, bounds, look);
}

}  // namespace fmvi
