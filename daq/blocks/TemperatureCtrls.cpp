// The temperature blocks.
#include "daq/blocks/TemperatureCtrls.h"
#include "daq/blocks/BlockClassMacros.h"

#include <algorithm>
#include <vector>

#include "platform/com/Memory.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

// ---- TemperatureIn -----------------------------------------------------------------------------------------------

const fm::DispatchTable& TemperatureInCtrl::dispatch_table() {
  using T = TemperatureInCtrl;
  using M = fm::Members<T>;
  // TempScale is a second name of Scale: it reads through Scale's getter and has its own setter
  // id, which put_Long turns back into Scale.
  static const fm::DispatchTable table = block_dispatch_table<T>(
      "TemperatureIn",
      {
          M::prop<&T::get_L<DISPID_Channel>, &T::put_L<DISPID_Channel>, VT_I4>("Channel", DISPID_Channel),
          M::prop<&T::get_L<DISPID_Scale>, &T::put_L<DISPID_Scale>, VT_I4>("Scale", DISPID_Scale),
          M::prop<&T::get_Filter, &T::put_Filter, VT_BOOL>("Filter", DISPID_Filter),
          M::prop<&T::get_Value, &T::put_Value, VT_R4>("Value", DISPID_Value),
          M::method<&T::Input, VT_R4>("Input", DISPID_Input),
          M::prop<&T::get_L<DISPID_Scale>, &T::put_L<DISPID_TempScale>, VT_I4>("TempScale", DISPID_TempScale),
      },
      DISPID_Value);
  return table;
}

FM_DAQ_CLASS(TemperatureInCtrl, "TemperatureIn", {{"DataReady", EVENT_DataReady, {}}})

TemperatureInCtrl::TemperatureInCtrl() : TemperatureBlock(5, 337) {
  set_defaults();
  fmErrHandling(0, 0);
}

void TemperatureInCtrl::set_defaults() {
  m_board = 0;
  m_channel = m_scale = 0;
  m_filter = TRUE;
  m_value = 0.0f;
}

void TemperatureInCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  CDVBaseCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "Channel", m_channel, 0);
  fm::ctl::PX_Long(px, "Scale", m_scale, 0);
  fm::ctl::PX_Bool(px, "Filter", m_filter, TRUE);
}

LONG* TemperatureInCtrl::field(DISPID dispid) { return dispid == DISPID_Channel ? &m_channel : &m_scale; }

HRESULT TemperatureInCtrl::put_Long(DISPID dispid, LONG value) {
  // field() would find m_scale under either id; the rename makes changed() and InputPut() report
  // Scale, which has a group in GroupOfDispid while TempScale (6) is passed to the base.
  if (dispid == DISPID_TempScale) dispid = DISPID_Scale;  // a second name of Scale
  *field(dispid) = value;
  changed(dispid);
  InputPut(dispid);
  return S_OK;
}

HRESULT TemperatureInCtrl::get_Value(float* out) {
  *out = m_value;
  return S_OK;
}

// Stores and announces the value without InputPut(), so a put here is not passed on as a new
// input.
HRESULT TemperatureInCtrl::put_Value(float value) {
  m_value = value;
  changed(DISPID_Value);
  return S_OK;
}

// Returns the value the run left: after a failed read that is the earlier one, with the library's
// code in the status.
HRESULT TemperatureInCtrl::Input(float* out) {
  ExecuteBlock();
  *out = m_value;
  return S_OK;
}

// Channel 1, Scale 2 and Filter 3 become groups 3, 4 and 5.
LONG TemperatureInCtrl::GroupOfDispid(DISPID dispid) {
  if (dispid >= DISPID_Channel && dispid <= DISPID_Filter) return dispid + 2;
  return CDVBaseCtrl::GroupOfDispid(dispid);
}

// Fits Channel to a newly chosen board. When item 18 answers 1 or more, channels below 16 move up
// to 16; otherwise a channel at or past the board's count goes back to 0, so with 8 channels 7
// stays and 8 becomes 0. The member is set directly, not through put_Long, and the change is
// announced only if there was one.
void TemperatureInCtrl::OnPropertyChanged(DISPID dispid) {
  if (dispid != DISPID_Board) return;
  INT first = 0;
  fmGetConfig(fm::devlib::kBoardInfo, m_board, 0, 18, &first);
  const LONG before = m_channel;
  if (first >= 1) {
    if (m_channel < 16) m_channel = 16;
  } else {
    INT channels = 0;
    fmGetConfig(fm::devlib::kBoardInfo, m_board, 0, 7, &channels);
    if (m_channel >= channels) m_channel = 0;
  }
  if (m_channel != before) BoundPropertyChangedAtDesignTime(DISPID_Channel);
}

void TemperatureInCtrl::ExecuteBlock() {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  m_status_code = 0;
  // Read into a local, so a failed call can't overwrite the last good value.
  float result = 0.0f;
  m_status_code = fmTIn(m_board, m_channel, m_scale, &result, filter_option());
  if (m_status_code == 0) m_value = result;
  deliver(EVENT_DataReady);
}

// ---- TemperatureInScan -------------------------------------------------------------------------------------------

const fm::DispatchTable& TemperatureInScanCtrl::dispatch_table() {
  using T = TemperatureInScanCtrl;
  using M = fm::Members<T>;
  static const fm::DispatchTable table = block_dispatch_table<T>(
      "TemperatureInScan",
      {
          M::prop<&T::get_L<DISPID_LowChannel>, &T::put_L<DISPID_LowChannel>, VT_I4>("LowChannel",
                                                                                     DISPID_LowChannel),
          M::prop<&T::get_L<DISPID_HighChannel>, &T::put_L<DISPID_HighChannel>, VT_I4>("HighChannel",
                                                                                       DISPID_HighChannel),
          M::prop<&T::get_L<DISPID_Scale>, &T::put_L<DISPID_Scale>, VT_I4>("Scale", DISPID_Scale),
          M::prop<&T::get_Filter, &T::put_Filter, VT_BOOL>("Filter", DISPID_Filter),
          M::prop<&T::get_Value, &T::put_Value, VT_VARIANT>("Value", DISPID_Value),
          M::method<&T::Scan, VT_VARIANT>("Scan", DISPID_Scan),
          M::prop<&T::get_L<DISPID_Scale>, &T::put_L<DISPID_TempScale>, VT_I4>("TempScale", DISPID_TempScale),
      },
      DISPID_Value);
  return table;
}

FM_DAQ_CLASS(TemperatureInScanCtrl, "TemperatureInScan", {{"DataReady", EVENT_DataReady, {}}})

TemperatureInScanCtrl::TemperatureInScanCtrl() : TemperatureBlock(6, 338) {
  set_defaults();
  fmErrHandling(0, 0);
}

// Value starts as a one-dimensional array of ten zeros, so that a reader finds an array even
// before the first scan.
void TemperatureInScanCtrl::set_defaults() {
  m_board = 0;
  m_low = m_high = m_scale = 0;
  m_channel_count = 1;
  m_filter = TRUE;
  m_value.clear();
  const float zeros[10] = {};
  SAFEARRAY* array = nullptr;
  FloatsToArray1D(VT_R4, 10, zeros, &array, &m_value);
}

void TemperatureInScanCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  CDVBaseCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "LowChannel", m_low, 0);
  fm::ctl::PX_Long(px, "HighChannel", m_high, 0);
  fm::ctl::PX_Long(px, "Scale", m_scale, 0);
  fm::ctl::PX_Bool(px, "Filter", m_filter, TRUE);
  // The count is derived, not stored. A crossed pair loads as it is, for example 3 and 2 give 0,
  // and ExecuteBlock refuses it.
  if (px.is_loading()) m_channel_count = m_high - m_low + 1;
}

LONG* TemperatureInScanCtrl::field(DISPID dispid) {
  switch (dispid) {
    case DISPID_LowChannel: return &m_low;
    case DISPID_HighChannel: return &m_high;
    default: return &m_scale;
  }
}

// Crossed channels are refused at design time only; at run time a program may set the pair in
// either order, passing through a crossed state. With HighChannel 3, a LowChannel put of 5 is then
// stored and makes the count 3 - 5 + 1 = -1, which ExecuteBlock refuses until HighChannel follows.
HRESULT TemperatureInScanCtrl::put_Long(DISPID dispid, LONG value) {
  const bool design = !AmbientUserMode();
  if (dispid == DISPID_TempScale) dispid = DISPID_Scale;
  if (design && dispid == DISPID_LowChannel && value > m_high)
    return PutError(kInvalidPropertyValue, "LowChannel must be less than or equal to HighChannel.");
  if (design && dispid == DISPID_HighChannel && value < m_low)
    return PutError(kInvalidPropertyValue, "HighChannel must be greater than or equal to LowChannel.");
  *field(dispid) = value;
  changed(dispid);
  if (dispid == DISPID_Scale) {
    InputPut(dispid);
    return S_OK;
  }
  m_channel_count = m_high - m_low + 1;
  // Both channel puts refresh LowChannel's group; the Wire validates the other one after delivery.
  InputPut(DISPID_LowChannel);
  return S_OK;
}

HRESULT TemperatureInScanCtrl::get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }

// Accepted and ignored, so the last array stays.
HRESULT TemperatureInScanCtrl::put_Value(const VARIANT&) { return S_OK; }

HRESULT TemperatureInScanCtrl::Scan(VARIANT* out) {
  ExecuteBlock();
  return VariantCopy(out, &m_value);
}

LONG TemperatureInScanCtrl::GroupOfDispid(DISPID dispid) {
  // LowChannel 1 to Filter 4 become groups 3 to 6.
  if (dispid >= DISPID_LowChannel && dispid <= DISPID_Filter) return dispid + 2;
  return CDVBaseCtrl::GroupOfDispid(dispid);
}

void TemperatureInScanCtrl::ExecuteBlock() {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  m_status_code = 0;
  // Also keeps a negative count from becoming a huge size in the allocation below.
  if (m_channel_count < 1) {
    // Crossed channels (run-time puts): no buffer to size, nothing to ask the board for.
    m_status_code = kInvalidData;
    // The events are fired one by one because this path skips deliver(); DataReady is left out, as
    // there is no new array.
    FireBlockEvent(EVENT_ValidateGroup, LONG{1});
    FireBlockEvent(EVENT_StatusReady);
    ReportStatus(self_dispatch());
    FireBlockEvent(EVENT_ControlOut);
    return;
  }
  float* buffer = static_cast<float*>(CoTaskMemAlloc(static_cast<std::size_t>(m_channel_count) * sizeof(float)));
  if (!buffer) {
    m_status_code = kOutOfMemory;
    ReportStatus(self_dispatch());
    return;
  }
  // A library that fails without writing leaves zeros, not stale memory.
  std::fill(buffer, buffer + m_channel_count, 0.0f);
  m_status_code = fmTInScan(m_board, m_low, m_high, m_scale, buffer, filter_option());
  SAFEARRAY* array = nullptr;
  // Two or more channels give a two-dimensional array of channels by 1, a single channel a plain
  // array of one. It is built even when the board call failed, so Value then holds what the buffer
  // holds, zeros if nothing was written, where TemperatureIn would keep its last value.
  const HRESULT built = m_channel_count > 1 ? FloatsToArray2D(VT_R4, m_channel_count, 1, buffer, &array, &m_value)
                                            : FloatsToArray1D(VT_R4, 1, buffer, &array, &m_value);
  // A failed build replaces the board's own code.
  if (FAILED(built)) m_status_code = kOutOfMemory;
  deliver(EVENT_DataReady);
  CoTaskMemFree(buffer);
}

}  // namespace fmdaq
