// SetTrigger: sets a board's analog trigger type and thresholds (volts or counts); moves no data.
#pragma once

#include "daq/blocks/BlockClassMacros.h"
#include "daq/blocks/BoardRange.h"
#include "daq/blocks/PointSupport.h"

namespace fmdaq {

class SetTriggerCtrl final : public PointBlock<SetTriggerCtrl> {
 public:
  enum Dispid : DISPID {
    // The order matters: GroupOfDispid counts on TriggerType to HighThreshold being consecutive.
    DISPID_TriggerType = 1, DISPID_LowThreshold, DISPID_HighThreshold, DISPID_DataFormat, DISPID_Operate
  };

  FM_DAQ_TABLES

  SetTriggerCtrl();

  HRESULT get_TriggerType(LONG* out);
  HRESULT put_TriggerType(LONG value);
  // One pair of templates serves both thresholds; the dispatch table names the DISPID, and
  // threshold() maps it to a member.
  template <DISPID D>
  HRESULT get_Threshold(VARIANT* out) {
    return VariantCopy(out, threshold(D));
  }
  template <DISPID D>
  HRESULT put_Threshold(const VARIANT& value) {
    return put_threshold(D, value);
  }
  HRESULT get_DataFormat(LONG* out);
  HRESULT put_DataFormat(LONG value);
  HRESULT Operate(LONG* out);

  LONG threshold_range() const { return m_threshold_range; }
  const BoardRange& limits() const { return m_limits; }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void OnPropertyChanged(DISPID dispid) override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;

 private:
  friend class PointBlock<SetTriggerCtrl>;
  void set_defaults();
  // Any DISPID but LowThreshold gives m_high, so callers pass just the two threshold ids.
  fm::Variant* threshold(DISPID dispid) { return dispid == DISPID_LowThreshold ? &m_low : &m_high; }
  HRESULT put_threshold(DISPID dispid, const VARIANT& value);
  WORD count_of(const fm::Variant& level);

  LONG m_trigger_type = 0, m_data_format = 1, m_threshold_range = 1;
  // Floats in volts or longs in counts; put_DataFormat converts them when the unit changes.
  fm::Variant m_low, m_high;
  // Follows m_board and m_threshold_range; recomputed when Board changes.
  BoardRange m_limits;
};

}  // namespace fmdaq
