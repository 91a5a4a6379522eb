// AnalogIn: one sample of one analog input, as counts or volts.
#pragma once

#include "daq/blocks/BlockClassMacros.h"
#include "daq/blocks/PointSupport.h"

namespace fmdaq {

class AnalogInCtrl final : public SampleBlock<AnalogInCtrl> {
 public:
  // GroupOfDispid relies on Channel, Range and DataFormat staying consecutive and first.
  enum Dispid : DISPID { DISPID_Channel = 1, DISPID_Range, DISPID_DataFormat, DISPID_Value, DISPID_Input };
  enum Event : DISPID { EVENT_DataReady = 6 };

  FM_DAQ_TABLES

  AnalogInCtrl();

  HRESULT put_Long(DISPID dispid, LONG value);

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;

 private:
  // Gives the shared base access to the private members here, such as field.
  friend class PointBlock<AnalogInCtrl>;
  void set_defaults();
  LONG* field(DISPID dispid);

  // DataFormat starts at 1, the same default that set_defaults and DoPropExchange use.
  LONG m_channel = 0, m_range = 0, m_data_format = 1;
};

}  // namespace fmdaq
