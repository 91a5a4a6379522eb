// TemperatureIn reads one temperature channel; TemperatureInScan a range of them into an array.
#pragma once

#include "daq/blocks/DVBaseCtrl.h"

namespace fmdaq {

class TemperatureInCtrl final : public Block<TemperatureInCtrl> {
 public:
  enum Dispid : DISPID {
    DISPID_Channel = 1, DISPID_Scale, DISPID_Filter, DISPID_Value, DISPID_Input, DISPID_TempScale
  };
  enum Event : DISPID { EVENT_DataReady = 6 };

  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  TemperatureInCtrl();

  template <DISPID D>
  HRESULT get_L(LONG* out) {
    *out = *field(D);
    return S_OK;
  }
  template <DISPID D>
  HRESULT put_L(LONG value) {
    return put_Long(D, value);
  }
  HRESULT get_Filter(VARIANT_BOOL* out);
  HRESULT put_Filter(VARIANT_BOOL value);
  HRESULT put_Long(DISPID dispid, LONG value);
  HRESULT get_Value(float* out);
  HRESULT put_Value(float value);
  HRESULT Input(float* out);

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  BOOL CanRun() override { return AmbientUserMode(); }
  void ExecuteBlock() override;
  void OnPropertyChanged(DISPID dispid) override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  LONG* field(DISPID dispid);
  void set_defaults();

  LONG m_channel = 0, m_scale = 0;
  BOOL m_filter = TRUE;
  float m_value = 0.0f;
};

class TemperatureInScanCtrl final : public Block<TemperatureInScanCtrl> {
 public:
  enum Dispid : DISPID {
    DISPID_LowChannel = 1, DISPID_HighChannel, DISPID_Scale, DISPID_Filter, DISPID_Value, DISPID_Scan,
    DISPID_TempScale
  };
  enum Event : DISPID { EVENT_DataReady = 6 };

  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  TemperatureInScanCtrl();

  template <DISPID D>
  HRESULT get_L(LONG* out) {
    *out = *field(D);
    return S_OK;
  }
  template <DISPID D>
  HRESULT put_L(LONG value) {
    return put_Long(D, value);
  }
  HRESULT get_Filter(VARIANT_BOOL* out);
  HRESULT put_Filter(VARIANT_BOOL value);
  HRESULT put_Long(DISPID dispid, LONG value);
  HRESULT get_Value(VARIANT* out);
  HRESULT put_Value(const VARIANT& value);
  HRESULT Scan(VARIANT* out);

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  BOOL CanRun() override { return AmbientUserMode(); }
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  LONG* field(DISPID dispid);
  void set_defaults();

  LONG m_low = 0, m_high = 0, m_scale = 0, m_channel_count = 1;
  BOOL m_filter = TRUE;
  fm::Variant m_value;
};

}  // namespace fmdaq
