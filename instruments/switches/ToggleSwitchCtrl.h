// CToggleSwitchCtrl: a two-position switch. A put of Value (or a click) sets the state, redraws it and fires
// ToggleStateChanged when it changed; either way the block then runs as an input, and its DataReady carries
// Value down its wire to the digital bit it drives.
#pragma once

#include <string>

#include "instruments/base/InstrumentCtrl.h"
#include "instruments/switches/SwitchSettings.h"

namespace fmvi {

inline constexpr DISPID DISPID_ToggleSwitch_Value = 6;
inline constexpr DISPID DISPID_ToggleSwitch_OnLabel = 7;
inline constexpr DISPID DISPID_ToggleSwitch_OffLabel = 8;
inline constexpr DISPID DISPID_ToggleStateChanged = 2;
inline constexpr DISPID DISPID_ToggleSwitch_DataReady = 1;

class CToggleSwitchCtrl final : public Instrument<CToggleSwitchCtrl> {
 public:
  static constexpr const char* kCoclass = "CToggleSwitch";
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CToggleSwitchCtrl();

  // Handlers, in the table's order.
  HRESULT get_Value(VARIANT_BOOL* out);
  HRESULT put_Value(VARIANT_BOOL value);
  HRESULT get_Caption(BSTR* out);
  HRESULT put_Caption(BSTR value);
  HRESULT get_OnLabel(BSTR* out);
  HRESULT put_OnLabel(BSTR value);
  HRESULT get_OffLabel(BSTR* out);
  HRESULT put_OffLabel(BSTR value);

  bool on() const { return m_on; }

 protected:
  void FireDataReady() override;
  void ExchangeSettings(fm::ctl::PropExchange& px) override;
  void Paint(HDC dc, const RECT& bounds) override;
  bool OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;

 private:
  // The one path of a put and a click: the new state, drawn and announced when it changed, then the run.
  void SetState(bool on);
  HRESULT PutText(std::string& field, BSTR value, DISPID dispid);

  bool m_on = false;
  std::string m_caption;
  std::string m_on_label;
  std::string m_off_label;
  AmbientFontCache m_font;
};

}  // namespace fmvi
