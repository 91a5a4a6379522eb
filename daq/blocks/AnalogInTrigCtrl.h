// AnalogInTrig: waits until one analog input crosses a level (above or below) and delivers the sample taken then.
#pragma once

#include "daq/blocks/BlockClassMacros.h"
#include "daq/blocks/BoardRange.h"
#include "daq/blocks/PointSupport.h"

namespace fmdaq {

// Holds the settings, level and board limits of a single triggered read. Puts of the level and of
// DataFormat keep the level's unit and type matched to the format, which ExecuteBlock relies on
// when it makes a count from it.
class AnalogInTrigCtrl final : public SampleBlock<AnalogInTrigCtrl> {
 public:
  enum Dispid : DISPID {
    DISPID_Channel = 1, DISPID_TriggerType, DISPID_TriggerValue, DISPID_Range, DISPID_DataFormat, DISPID_Value,
    DISPID_Trigger
  };
  enum Event : DISPID { EVENT_DataReady = 6 };

  FM_DAQ_TABLES

  AnalogInTrigCtrl();

  HRESULT put_Long(DISPID dispid, LONG value);
  HRESULT get_TriggerValue(VARIANT* out);
  HRESULT put_TriggerValue(const VARIANT& value);

  const BoardRange& limits() const { return m_limits; }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void OnPropertyChanged(DISPID dispid) override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;

 private:
  friend class PointBlock<AnalogInTrigCtrl>;
  void set_defaults();
  LONG* field(DISPID dispid);
  void convert_level();

  LONG m_channel = 0, m_trigger_type = 0, m_range = 0, m_data_format = 1;
  // R4 volts when m_data_format is 1, otherwise I4 counts.
  fm::Variant m_level;
  // Belongs to one board and range, so a change of either recomputes it.
  BoardRange m_limits;
};

}  // namespace fmdaq
