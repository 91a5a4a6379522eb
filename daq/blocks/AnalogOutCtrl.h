// AnalogOut: writes one value to one D/A channel, checked against the board's range limits.
#pragma once

#include "daq/blocks/BlockClassMacros.h"
#include "daq/blocks/BoardRange.h"
#include "daq/blocks/PointSupport.h"

namespace fmdaq {

class AnalogOutCtrl final : public PointBlock<AnalogOutCtrl> {
 public:
  // Only Channel has an explicit number and the rest count up from it, so Output is 5. Inserting a
  // name in the middle renumbers those after it for callers that bind by number.
  enum Dispid : DISPID { DISPID_Channel = 1, DISPID_Range, DISPID_DataFormat, DISPID_Value, DISPID_Output };

  FM_DAQ_TABLES

  AnalogOutCtrl();

  HRESULT get_Channel(LONG* out) { *out = m_channel; return S_OK; }
  HRESULT put_Channel(LONG value);
  HRESULT get_Range(LONG* out) { *out = m_range; return S_OK; }
  HRESULT put_Range(LONG value);
  HRESULT get_DataFormat(LONG* out) { *out = m_data_format; return S_OK; }
  HRESULT put_DataFormat(LONG value);
  // VariantCopy clears the destination first, so out must be an initialised VARIANT; the caller
  // owns the copy.
  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT& value);
  HRESULT Output();

  const BoardRange& limits() const { return m_limits; }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void OnPropertyChanged(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;

 private:
  // Lets the base template reach private members such as set_defaults() through the derived type.
  friend class PointBlock<AnalogOutCtrl>;
  void set_defaults();

  LONG m_channel = 0;
  LONG m_range = 0;
  LONG m_data_format = 1;
  fm::Variant m_value;
  BoardRange m_limits;
};

}  // namespace fmdaq
