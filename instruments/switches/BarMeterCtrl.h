// CBarMeterCtrl: a vertical bar over a linear scale (MinValue to MaxValue, 0 to 5 unless stored otherwise). A put
// of Value shows it (the bar clipped to the scale, the value kept as put) and revalidates the input like the
// LED's.
#pragma once

#include "instruments/base/InstrumentCtrl.h"
#include "instruments/switches/SwitchSettings.h"

namespace fmvi {

inline constexpr DISPID DISPID_BarMeter_MinValue = 1;
inline constexpr DISPID DISPID_BarMeter_MaxValue = 2;
inline constexpr DISPID DISPID_BarMeter_Value = 13;

class CBarMeterCtrl final : public Instrument<CBarMeterCtrl> {
 public:
  static constexpr const char* kCoclass = "CBarMeter";
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CBarMeterCtrl();

  // Handlers, in the table's order.
  HRESULT get_MinValue(float* out);
  HRESULT put_MinValue(float value);
  HRESULT get_MaxValue(float* out);
  HRESULT put_MaxValue(float value);
  HRESULT get_Value(float* out);
  HRESULT put_Value(float value);

 protected:
  void ExchangeSettings(fm::ctl::PropExchange& px) override;
  void Paint(HDC dc, const RECT& bounds) override;

 private:
  HRESULT PutScale(float& field, float value, DISPID dispid);
  // Whether the bar for this value differs from the one last painted (true before the first paint).
  bool BarMoves(float value) const;

  float m_value = 0;
  float m_min = 0;
  float m_max = 5;
  AmbientFontCache m_font;
  bool m_painted = false;
  RECT m_painted_well{};
  LONG m_painted_top = 0;
};

}  // namespace fmvi
