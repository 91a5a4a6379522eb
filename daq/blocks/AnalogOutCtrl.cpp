// The AnalogOut block.
#include "daq/blocks/AnalogOutCtrl.h"
#include "daq/blocks/BlockClassMacros.h"

#include <string>

#include "platform/devlib/Devlib.h"

namespace fmdaq {

namespace {
// Writes one value to an analog output channel. The value is held as volts or as a count,
// depending on DataFormat, and put_Value checks it against the limits of the current board and
// range. Changes of range, format or board adjust the stored value through put_Value as well, so
// they pass the same check. ExecuteBlock converts the value to a count and hands it to fmAOut.
constexpr LONG kHelpContext = 306;
constexpr INT kDaChannelsItem = 13;
}  // namespace

const fm::DispatchTable& AnalogOutCtrl::dispatch_table() {
  using T = AnalogOutCtrl;
  using M = fm::Members<T>;
  static const fm::DispatchTable table = block_dispatch_table<T>(
      "AnalogOut",
      {
          M::prop<&T::get_Channel, &T::put_Channel, VT_I4>("Channel", DISPID_Channel),
          M::prop<&T::get_Range, &T::put_Range, VT_I4>("Range", DISPID_Range),
          M::prop<&T::get_DataFormat, &T::put_DataFormat, VT_I4>("DataFormat", DISPID_DataFormat),
          M::prop<&T::get_Value, &T::put_Value, VT_VARIANT>("Value", DISPID_Value),
          M::method<&T::Output, VT_EMPTY>("Output", DISPID_Output),
      },
      DISPID_Value);
  return table;
}

FM_DAQ_CLASS(AnalogOutCtrl, "AnalogOut", {})

AnalogOutCtrl::AnalogOutCtrl() : PointBlock(5, kHelpContext) {
  set_defaults();
  fmErrHandling(0, 0);
}

void AnalogOutCtrl::set_defaults() {
  m_board = 0;
  m_channel = 0;
  m_range = 0;
  m_data_format = 1;
  m_value = fm::Variant(0.0f);
  m_limits.compute(m_board, m_range);
}

HRESULT AnalogOutCtrl::put_Channel(LONG value) {
  m_channel = value;
  changed(DISPID_Channel);
  InputPut(DISPID_Channel);
  return S_OK;
}

HRESULT AnalogOutCtrl::put_Range(LONG value) {
  m_range = value;
  changed(DISPID_Range);
  // The new limits come before the clamp, because put_Value checks against them. A value of 8 V
  // with a new top of 5 V becomes 5 V.
  m_limits.compute(m_board, m_range);
  if (m_data_format == 1) {
    fm::Variant volts;
    if (SUCCEEDED(VariantChangeType(&volts, &m_value, 0, VT_R4))) {
      if (volts.fltVal > m_limits.MaxVolts) put_Value(fm::Variant(m_limits.MaxVolts));
      else if (volts.fltVal < m_limits.MinVolts) put_Value(fm::Variant(m_limits.MinVolts));
    }
  }
  InputPut(DISPID_Range);
  return S_OK;
}

HRESULT AnalogOutCtrl::put_DataFormat(LONG value) {
  m_data_format = value;
  changed(DISPID_DataFormat);
  // The variant type shows the unit the value is still in, so nothing is converted when it already
  // fits the new format.
  if (value == 1 && m_value.vt != VT_R4) {
    fm::Variant count;
    LONG c = SUCCEEDED(VariantChangeType(&count, &m_value, 0, VT_I4)) ? count.lVal : 0;
    float volts = 0.0f;
    // Keeps the low 16 bits, so a stored -1 is converted as 65535.
    fmToEngUnits(m_board, m_range, static_cast<WORD>(c & 0xFFFF), &volts);
    return put_Value(fm::Variant(volts));
  }
  if (value != 1 && m_value.vt != VT_I4) {
    fm::Variant volts;
    const float v = SUCCEEDED(VariantChangeType(&volts, &m_value, 0, VT_R4)) ? volts.fltVal : 0.0f;
    WORD count = 0;
    fmFromEngUnits(m_board, m_range, v, &count);
    return put_Value(fm::Variant(LONG{count}));
  }
  return S_OK;
}

HRESULT AnalogOutCtrl::put_Value(const VARIANT& value) {
  fm::Variant converted;
  const std::string refusal = check_level(m_limits, m_data_format == 1, AmbientUserMode(), value, converted);
  // A refused value leaves m_value unchanged and does not reach InputPut.
  if (!refusal.empty()) return PutError(kInvalidPropertyValue, refusal);
  m_value = std::move(converted);
  changed(DISPID_Value);
  InputPut(DISPID_Value);
  return S_OK;
}

// Returns S_OK even when the board call fails; the failure is held in m_status_code.
HRESULT AnalogOutCtrl::Output() {
  ExecuteBlock();
  return S_OK;
}

LONG AnalogOutCtrl::GroupOfDispid(DISPID dispid) {
  switch (dispid) {
    case DISPID_Channel: return 3;
    case DISPID_Range: return 4;
    case DISPID_Value: return 5;
    default: return CDVBaseCtrl::GroupOfDispid(dispid);
  }
}

void AnalogOutCtrl::OnPropertyChanged(DISPID dispid) {
  if (dispid != DISPID_Board) return;
  m_limits.compute(m_board, m_range);
  if (m_data_format == 0) {
    fm::Variant count;
    // A count above the new board's top is lowered to it: 60000 becomes 4095 if MaxCounts is 4095.
    if (SUCCEEDED(VariantChangeType(&count, &m_value, 0, VT_I4)) && count.lVal > m_limits.MaxCounts)
      put_Value(fm::Variant(LONG{m_limits.MaxCounts}));
  }
  INT n = 0;
  fmGetConfig(fm::devlib::kBoardInfo, m_board, 0, kDaChannelsItem, &n);
  // Channels count from 0, so with n = 2 a stored channel 5 becomes 1. When n stays 0 the channel
  // is left alone.
  if (n >= 1 && m_channel > n - 1) put_Channel(n - 1);
}

void AnalogOutCtrl::ExecuteBlock() {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  m_status_code = 0;
  // A false result ends the run before anything is written, and finish_run is skipped too.
  if (!fire_run_block()) return;
  WORD count = 0;
  if (m_data_format == 1) {
    fm::Variant volts;
    const float v = SUCCEEDED(VariantChangeType(&volts, &m_value, 0, VT_R4)) ? volts.fltVal : 0.0f;
    m_status_code = fmFromEngUnits(m_board, m_range, v, &count);
  } else {
    fm::Variant c;
    count = SUCCEEDED(VariantChangeType(&c, &m_value, 0, VT_I4)) ? static_cast<WORD>(c.lVal & 0xFFFF) : 0;
  }
  // A fatal conversion code skips the write, so the output keeps its level, and finish_run still
  // runs with that code. In count format the status is still 0 here, so the write goes ahead.
  if (m_status_code == 0 || IsNonFatal(m_status_code)) m_status_code = fmAOut(m_board, m_channel, m_range, count);
  finish_run();
}

void AnalogOutCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  CDVBaseCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "Channel", m_channel, 0);
  fm::ctl::PX_Long(px, "Range", m_range, 0);
  fm::ctl::PX_Long(px, "DataFormat", m_data_format, 1);
  // Board and range may both have been replaced by the load, so the limits are computed after the
  // two are in.
  if (px.is_loading()) m_limits.compute(m_board, m_range);
}

}  // namespace fmdaq
