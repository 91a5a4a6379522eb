// CLedCtrl: a lamp. A put of Value lights it (True) in ColorOn with OnLabel or darkens it (False) in ColorOff
// with OffLabel, repainting only when that changes; the put then revalidates the input, which runs a wired block.
#pragma once

#include <string>

#include "instruments/base/InstrumentCtrl.h"
#include "instruments/switches/SwitchSettings.h"

namespace fmvi {

inline constexpr DISPID DISPID_Led_ColorOn = 1;
inline constexpr DISPID DISPID_Led_ColorOff = 2;
inline constexpr DISPID DISPID_Led_OnLabel = 3;
inline constexpr DISPID DISPID_Led_OffLabel = 4;
inline constexpr DISPID DISPID_Led_Style = 5;
inline constexpr DISPID DISPID_Led_Value = 6;

class CLedCtrl final : public Instrument<CLedCtrl> {
 public:
  static constexpr const char* kCoclass = "CLed";
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CLedCtrl();

  // Handlers, in the table's order.
  HRESULT get_ColorOn(LONG* out);
  HRESULT put_ColorOn(const VARIANT& value);
  HRESULT get_ColorOff(LONG* out);
  HRESULT put_ColorOff(const VARIANT& value);
  HRESULT get_OnLabel(BSTR* out);
  HRESULT put_OnLabel(BSTR value);
  HRESULT get_OffLabel(BSTR* out);
  HRESULT put_OffLabel(BSTR value);
  HRESULT get_Style(SHORT* out);
  HRESULT put_Style(SHORT value);
  HRESULT get_Value(VARIANT_BOOL* out);
  HRESULT put_Value(VARIANT_BOOL value);

  bool lit() const { return m_lit; }

 protected:
  void ExchangeSettings(fm::ctl::PropExchange& px) override;
  void Paint(HDC dc, const RECT& bounds) override;

 private:
  HRESULT PutColor(OLE_COLOR& field, const VARIANT& value, DISPID dispid);
  HRESULT PutText(std::string& field, BSTR value, DISPID dispid);
  void SettingChanged(DISPID dispid);

  bool m_lit = false;
  OLE_COLOR m_color_on = 0x0000FF;   // red
  OLE_COLOR m_color_off = 0x000080;  // dark red
  std::string m_on_label;
  std::string m_off_label;
  SHORT m_style = 0;
  AmbientFontCache m_font;
};

}  // namespace fmvi
