// TemperatureIn reads one temperature channel; TemperatureInScan a range of them into an array.
#pragma once

#include "daq/blocks/BlockClassMacros.h"
#include "daq/blocks/PointSupport.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

// What the two blocks share: Scale (also reached as TempScale), Filter and the board call's filter option.
template <class T>
class TemperatureBlock : public PointBlock<T> {
 public:
  // Translates between the automation boolean, whose true is -1, and the stored BOOL, whose TRUE
  // is 1.
  HRESULT get_Filter(VARIANT_BOOL* out) {
    *out = m_filter ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_Filter(VARIANT_BOOL value) {
    m_filter = value ? TRUE : FALSE;
    // The id comes from T because Filter is 3 in one block and 4 in the other.
    this->changed(T::DISPID_Filter);
    this->InputPut(T::DISPID_Filter);
    return S_OK;
  }

 protected:
  using PointBlock<T>::PointBlock;
  // The option switches filtering off, so a set Filter adds nothing.
  INT filter_option() const { return m_filter ? 0 : fm::devlib::kNoFilter; }

  LONG m_scale = 0;
  BOOL m_filter = TRUE;
};

// Makes one board read per ExecuteBlock and keeps the last good reading in m_value. A change of
// Board can move Channel.
class TemperatureInCtrl final : public TemperatureBlock<TemperatureInCtrl> {
 public:
  enum Dispid : DISPID {
    DISPID_Channel = 1, DISPID_Scale, DISPID_Filter, DISPID_Value, DISPID_Input, DISPID_TempScale
  };
  enum Event : DISPID { EVENT_DataReady = 6 };

  FM_DAQ_TABLES

  TemperatureInCtrl();

  HRESULT put_Long(DISPID dispid, LONG value);
  HRESULT get_Value(float* out);
  HRESULT put_Value(float value);
  HRESULT Input(float* out);

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void OnPropertyChanged(DISPID dispid) override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;

 private:
  // Lets the base reach field() and set_defaults(), which are private here.
  friend class PointBlock<TemperatureInCtrl>;
  LONG* field(DISPID dispid);
  void set_defaults();

  LONG m_channel = 0;
  float m_value = 0.0f;
};

// Reads LowChannel to HighChannel in one board call. Unlike TemperatureIn it doesn't adjust the
// channels when Board changes.
class TemperatureInScanCtrl final : public TemperatureBlock<TemperatureInScanCtrl> {
 public:
  enum Dispid : DISPID {
    DISPID_LowChannel = 1, DISPID_HighChannel, DISPID_Scale, DISPID_Filter, DISPID_Value, DISPID_Scan,
    DISPID_TempScale
  };
  enum Event : DISPID { EVENT_DataReady = 6 };

  FM_DAQ_TABLES

  TemperatureInScanCtrl();

  HRESULT put_Long(DISPID dispid, LONG value);
  HRESULT get_Value(VARIANT* out);
  HRESULT put_Value(const VARIANT& value);
  HRESULT Scan(VARIANT* out);

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;

 private:
  friend class PointBlock<TemperatureInScanCtrl>;
  LONG* field(DISPID dispid);
  void set_defaults();

  // m_channel_count is m_high - m_low + 1 and has to be renewed wherever either end changes; it
  // sizes the scan's buffer.
  LONG m_low = 0, m_high = 0, m_channel_count = 1;
  fm::Variant m_value;
};

}  // namespace fmdaq
