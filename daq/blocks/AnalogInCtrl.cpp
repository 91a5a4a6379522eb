// The AnalogIn block.
#include "daq/blocks/AnalogInCtrl.h"
#include "daq/blocks/BlockClassMacros.h"

#include "platform/devlib/Devlib.h"

namespace fmdaq {

namespace {
constexpr LONG kHelpContext = 301;
}  // namespace

const fm::DispatchTable& AnalogInCtrl::dispatch_table() {
  using T = AnalogInCtrl;
  using M = fm::Members<T>;
  // Built once, on the first call. The name Input is served by Read, which this class inherits.
  static const fm::DispatchTable table = block_dispatch_table<T>(
      "AnalogIn",
      {
          M::prop<&T::get_L<DISPID_Channel>, &T::put_L<DISPID_Channel>, VT_I4>("Channel", DISPID_Channel),
          M::prop<&T::get_L<DISPID_Range>, &T::put_L<DISPID_Range>, VT_I4>("Range", DISPID_Range),
          M::prop<&T::get_L<DISPID_DataFormat>, &T::put_L<DISPID_DataFormat>, VT_I4>("DataFormat",
                                                                                     DISPID_DataFormat),
          M::prop<&T::get_Value, &T::put_Value, VT_VARIANT>("Value", DISPID_Value),
          M::method<&T::Read, VT_VARIANT>("Input", DISPID_Input),
      },
      DISPID_Value);
  return table;
}

FM_DAQ_CLASS(AnalogInCtrl, "AnalogIn", {{"DataReady", EVENT_DataReady, {}}})

AnalogInCtrl::AnalogInCtrl() : SampleBlock(5, kHelpContext) {
  set_defaults();
  fmErrHandling(0, 0);
}

// The values for Channel, Range and DataFormat are repeated as defaults in DoPropExchange, so
// change both together.
void AnalogInCtrl::set_defaults() {
  m_board = 0;
  m_channel = 0;
  m_range = 0;
  m_data_format = 1;
  m_value = fm::Variant(0.0f);
}

void AnalogInCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  CDVBaseCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "Channel", m_channel, 0);
  fm::ctl::PX_Long(px, "Range", m_range, 0);
  fm::ctl::PX_Long(px, "DataFormat", m_data_format, 1);
}

// Any id other than Channel and Range ends at m_data_format, so callers may pass only the three
// input ids.
LONG* AnalogInCtrl::field(DISPID dispid) {
  switch (dispid) {
    case DISPID_Channel: return &m_channel;
    case DISPID_Range: return &m_range;
    default: return &m_data_format;
  }
}

// The value is stored before the group is marked, because a run started by the put reads the
// fields at once.
HRESULT AnalogInCtrl::put_Long(DISPID dispid, LONG value) {
  *field(dispid) = value;
  changed(dispid);
  // DataFormat only refreshes its group: on its own it never starts a run.
  if (dispid == DISPID_DataFormat) SetGroupValid(dispid, TRUE);
  else InputPut(dispid);
  return S_OK;
}

// Channel, Range and DataFormat (1 to 3) become groups 3 to 5, and 5 is also the number the
// constructor hands to SampleBlock.
LONG AnalogInCtrl::GroupOfDispid(DISPID dispid) {
  if (dispid >= DISPID_Channel && dispid <= DISPID_DataFormat) return dispid + 2;
  return CDVBaseCtrl::GroupOfDispid(dispid);
}

void AnalogInCtrl::ExecuteBlock() {
  // Keeps the block alive until the end of the run, even if an event handler drops the last
  // outside reference.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  WORD count = 0;
  m_status_code = fmAIn(m_board, m_channel, m_range, &count);
  // The read status goes in and the final status comes out, so a failure in either step is what
  // deliver finds in m_status_code.
  m_status_code = sample_value(m_status_code, m_board, m_range, m_data_format, count, m_value);
  deliver(EVENT_DataReady);
}

}  // namespace fmdaq
