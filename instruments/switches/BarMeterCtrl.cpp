// The bar meter.
#include "instruments/switches/BarMeterCtrl.h"

#include <cstring>

#include "instruments/base/ViClasses.h"
#include "instruments/switches/BarMeterPicture.h"

namespace fmvi {

using M = fm::Members<CBarMeterCtrl>;

// Connects the bar meter's members to its state and its picture. Puts of the scale and of Value
// arrive through the dispatch table; a changed scale redraws, while a new Value redraws only if
// the bar's top edge would land on another pixel row. For that, Paint records the well and the top
// row it drew, and BarMoves measures new values against them. Whatever changes the scale must
// therefore drop that record.
const fm::DispatchTable& CBarMeterCtrl::dispatch_table() {
  static const fm::DispatchTable table = vi_dispatch_table(
      kCoclass,
      fm::join({{
                    M::prop<&CBarMeterCtrl::get_MinValue, &CBarMeterCtrl::put_MinValue, VT_R4>(
                        "MinValue", DISPID_BarMeter_MinValue),
                    M::prop<&CBarMeterCtrl::get_MaxValue, &CBarMeterCtrl::put_MaxValue, VT_R4>(
                        "MaxValue", DISPID_BarMeter_MaxValue),
                    M::prop<&CBarMeterCtrl::get_Value, &CBarMeterCtrl::put_Value, VT_R4>("Value",
                                                                                          DISPID_BarMeter_Value),
                    fm::ctl::Stock<CBarMeterCtrl>::BackColor(),
                    fm::ctl::Stock<CBarMeterCtrl>::ForeColor(),
                },
                instrument_members<CBarMeterCtrl>()}));
  return table;
}

const fm::EventTable& CBarMeterCtrl::event_table() {
  static const fm::EventTable table = vi_event_table(kCoclass, instrument_events());
  return table;
}

const fm::ctl::ControlClass& CBarMeterCtrl::control_class() {
  static const fm::ctl::ControlClass c = vi_control_class(kCoclass);
  return c;
}

// Value is the member named to the base here, and put_Value reports the same id through InputPut.
CBarMeterCtrl::CBarMeterCtrl() : Instrument({DISPID_BarMeter_Value}, 40, 120) {}

// ---- Members --------------------------------------------------------------------------------------------------

HRESULT CBarMeterCtrl::get_MinValue(float* out) {
  *out = m_min;
  return S_OK;
}
HRESULT CBarMeterCtrl::put_MinValue(float value) { return PutScale(m_min, value, DISPID_BarMeter_MinValue); }
HRESULT CBarMeterCtrl::get_MaxValue(float* out) {
  *out = m_max;
  return S_OK;
}
HRESULT CBarMeterCtrl::put_MaxValue(float value) { return PutScale(m_max, value, DISPID_BarMeter_MaxValue); }

HRESULT CBarMeterCtrl::get_Value(float* out) {
  *out = m_value;
  return S_OK;
}

HRESULT CBarMeterCtrl::put_Value(float value) {
  // The comparison is with the painted row and not with the last value, so small steps add up
  // until one shows. On a scale of 0 to 5 in a well 100 pixels high, 2.5 fills 50 rows; 2.51 still
  // rounds to 50, but 2.53 gives 51 and redraws.
  const bool moves = BarMoves(value);
  m_value = value;
  if (moves) Redraw();
  // Runs for an unchanged bar too: a put counts as input even when nothing moves.
  InputPut(DISPID_BarMeter_Value);
  return S_OK;
}

// Any scale is taken, one upside down or flat included: the picture copes with each.
HRESULT CBarMeterCtrl::PutScale(float& field, float value, DISPID dispid) {
  // Compares bits, not numbers: putting the same NaN again is no change, though NaN == NaN is
  // false, while going from 0 to -0 is one.
  if (std::memcmp(&field, &value, sizeof value) == 0) return S_OK;
  field = value;
  SetModifiedFlag();
  BoundPropertyChangedAtDesignTime(dispid);
  // Until the next Paint, BarMoves answers true, since the recorded row belongs to the old scale.
  m_painted = false;  // the ticks change too
  Redraw();
  return S_OK;
}

bool CBarMeterCtrl::BarMoves(float value) const {
  if (!m_painted) return true;
  return bar_fill(m_painted_well, value, m_min, m_max).top != m_painted_top;
}

// ---- Settings and drawing -------------------------------------------------------------------------------------

void CBarMeterCtrl::ExchangeSettings(fm::ctl::PropExchange& px) {
  // Only the scale is exchanged; Value is not among the stored settings.
  fm::ctl::PX_Float(px, "MinValue", m_min, 0.0f);
  fm::ctl::PX_Float(px, "MaxValue", m_max, 5.0f);
  // Loading may replace the scale without going through PutScale, so the record is dropped here as
  // well. Saving leaves it valid.
  if (px.is_loading()) m_painted = false;
}

void CBarMeterCtrl::Paint(HDC dc, const RECT& bounds) {
  BarMeterLook look;
  look.value = m_value;
  look.min = m_min;
  look.max = m_max;
  look.back = fm::ctl::TranslateColor(GetBackColor());
  look.text = fm::ctl::TranslateColor(GetForeColor());
  look.font = m_font.get(AmbientFont().get());
  const BarMeterLayout layout = draw_bar_meter(dc, bounds, look);
  m_painted = true;
  m_painted_well = layout.well;
  // Worked out with the same function and scale as the drawing, so BarMoves compares like with
  // like.
  m_painted_top = bar_fill(layout.well, m_value, m_min, m_max).top;
}

}  // namespace fmvi
