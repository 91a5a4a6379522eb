// The digital port and bit blocks.
#include "daq/blocks/DigitalCtrls.h"

#include "platform/devlib/Devlib.h"

namespace fmdaq {

namespace {

constexpr INT kDigitalDevicesItem = 9;
constexpr INT kDeviceTypeItem = 2;
constexpr INT kConfigurationItem = 5;
constexpr INT kOutputValueItem = 7;

INT digital_item(LONG board, LONG device, INT item, INT fallback = 0) {
  INT v = fallback;
  if (device < 0) return fallback;  // no such device: nothing to read
  fmGetConfig(fm::devlib::kDigitalInfo, board, device, item, &v);
  return v;
}

LONG group_of(LONG type) { return (type - 10) / 4 + 1; }

struct SavedPortValue {
  LONG type;
  WORD value;
};

}  // namespace

void DigitalPortCaps::refresh(LONG board) {
  Board = board;
  INT n = 0;
  fmGetConfig(fm::devlib::kBoardInfo, board, 0, kDigitalDevicesItem, &n);
  AllPortsConfigurable = true;
  for (INT d = 0; d < n; ++d) {
    INT cfg = 0;
    if (fmGetConfig(fm::devlib::kDigitalInfo, board, d, kConfigurationItem, &cfg) != 0 || cfg == 0)
      AllPortsConfigurable = false;
  }
}

LONG PortTypeOfBit(LONG n) {
  const LONG q = n / 24;
  const LONG r = n - 24 * q;
  const LONG k = r <= 7 ? 0 : r <= 15 ? 1 : r <= 19 ? 2 : 3;
  return 10 + 4 * q + k;
}

void EnsureDirection(DigitalPortCaps& caps, LONG board, LONG port, LONG target, INT direction, bool digital_in) {
  if (port == fm::devlib::kAuxPort) {
    if (!caps.AllPortsConfigurable) return;
    if ((digital_item(board, 0, kConfigurationItem) & direction) == 0) fmDConfigPort(board, 1, direction);
    return;
  }
  const LONG group = group_of(target);
  INT n = 0;
  fmGetConfig(fm::devlib::kBoardInfo, board, 0, kDigitalDevicesItem, &n);
  LONG a = 0, target_device = 0;
  std::vector<SavedPortValue> saved;
  for (INT d = 0; d < n; ++d) {
    const INT y = digital_item(board, d, kDeviceTypeItem);
    if (y == 1 && !caps.AllPortsConfigurable) a = 1;
    if (y == target) {
      target_device = d;
      continue;
    }
    if (y > 1 && group_of(y) == group && digital_item(board, d - a, kConfigurationItem) == fm::devlib::kDigitalOutput) {
      INT value = digital_item(board, d - a, kOutputValueItem);
      if ((y - 12) % 4 == 0) value &= 0xF;
      else if ((y - 13) % 4 == 0) value >>= 4;
      saved.push_back({y, static_cast<WORD>(value)});
    }
  }
  const LONG device = digital_in && target_device == 0 ? 0 : target_device - a;
  if (digital_item(board, device, kConfigurationItem) == direction) return;
  fmDConfigPort(board, target, direction);
  for (const SavedPortValue& s : saved) fmDOut(board, s.type, s.value);
}

// ---- Tables ------------------------------------------------------------------------------------------------------

const fm::DispatchTable& DigitalBitOutCtrl::dispatch_table() {
  using T = DigitalBitOutCtrl;
  using M = fm::Members<T>;
  static const fm::DispatchTable table = block_dispatch_table<T>(
      "DigitalBitOut",
      {M::prop<&T::get_Port, &T::put_Port, VT_I4>("Port", 1),
       M::prop<&T::get_BitNumber, &T::put_BitNumber, VT_I4>("BitNumber", 2),
       M::prop<&T::get_BitValue, &T::put_BitValue, VT_BOOL>("BitValue", 3),
       M::method<&T::Output, VT_EMPTY>("Output", 4)},
      3);
  return table;
}
const fm::DispatchTable& DigitalBitInCtrl::dispatch_table() {
  using T = DigitalBitInCtrl;
  using M = fm::Members<T>;
  static const fm::DispatchTable table = block_dispatch_table<T>(
      "DigitalBitIn",
      {M::prop<&T::get_Port, &T::put_Port, VT_I4>("Port", 1),
       M::prop<&T::get_BitNumber, &T::put_BitNumber, VT_I4>("BitNumber", 2),
       M::prop<&T::get_Value, &T::put_Value, VT_BOOL>("Value", 3), M::method<&T::Input, VT_BOOL>("Input", 4)},
      3);
  return table;
}
const fm::DispatchTable& DigitalOutCtrl::dispatch_table() {
  using T = DigitalOutCtrl;
  using M = fm::Members<T>;
  static const fm::DispatchTable table = block_dispatch_table<T>(
      "DigitalOut",
      {M::prop<&T::get_Port, &T::put_Port, VT_I4>("Port", 1), M::prop<&T::get_Value, &T::put_Value, VT_I4>("Value", 2),
       M::method<&T::Output, VT_EMPTY>("Output", 3)},
      2);
  return table;
}
const fm::DispatchTable& DigitalInCtrl::dispatch_table() {
  using T = DigitalInCtrl;
  using M = fm::Members<T>;
  static const fm::DispatchTable table = block_dispatch_table<T>(
      "DigitalIn",
      {M::prop<&T::get_Port, &T::put_Port, VT_I4>("Port", 1), M::prop<&T::get_Value, &T::put_Value, VT_I4>("Value", 2),
       M::method<&T::Input, VT_I4>("Input", 3)},
      2);
  return table;
}

#define FM_DIGITAL_CLASS(T, name, events)                                \
  const fm::EventTable& T::event_table() {                               \
    static const fm::EventTable table = block_event_table(name, events); \
    return table;                                                        \
  }                                                                      \
  const fm::ctl::ControlClass& T::control_class() {                      \
    static const fm::ctl::ControlClass c = block_control_class(name);    \
    return c;                                                            \
  }
FM_DIGITAL_CLASS(DigitalBitOutCtrl, "DigitalBitOut", {})
FM_DIGITAL_CLASS(DigitalBitInCtrl, "DigitalBitIn", (std::vector<fm::EventDecl>{{"DataReady", 6, {}}}))
FM_DIGITAL_CLASS(DigitalOutCtrl, "DigitalOut", {})
FM_DIGITAL_CLASS(DigitalInCtrl, "DigitalIn", (std::vector<fm::EventDecl>{{"DataReady", 6, {}}}))
#undef FM_DIGITAL_CLASS

// ---- Construction and puts ---------------------------------------------------------------------------------------

DigitalBitOutCtrl::DigitalBitOutCtrl() : DigitalBlock(5) {
  m_help_context_id = 321;
  defaults();
  fmErrHandling(0, 0);
}
DigitalBitInCtrl::DigitalBitInCtrl() : DigitalBlock(4) {
  m_help_context_id = 320;
  defaults();
  fmErrHandling(0, 0);
}
DigitalOutCtrl::DigitalOutCtrl() : DigitalBlock(4) {
  m_help_context_id = 324;
  defaults();
  fmErrHandling(0, 0);
}
DigitalInCtrl::DigitalInCtrl() : DigitalBlock(3) {
  m_help_context_id = 322;
  defaults();
  fmErrHandling(0, 0);
}

void DigitalBitOutCtrl::OnResetState() { CDVBaseCtrl::OnResetState(); defaults(); }
void DigitalBitInCtrl::OnResetState() { CDVBaseCtrl::OnResetState(); defaults(); }
void DigitalOutCtrl::OnResetState() { CDVBaseCtrl::OnResetState(); defaults(); }
void DigitalInCtrl::OnResetState() { CDVBaseCtrl::OnResetState(); defaults(); }

HRESULT DigitalBitOutCtrl::put_Port(LONG v) {
  if (HRESULT hr = check_port(v, 10); hr != S_OK || v < 1 || (!AmbientUserMode() && v > 10)) return hr;
  m_port = v;
  changed(1);
  InputPut(1);
  return S_OK;
}
HRESULT DigitalBitOutCtrl::put_BitNumber(LONG v) {
  m_bit = v;
  changed(2);
  InputPut(2);
  return S_OK;
}
HRESULT DigitalBitOutCtrl::put_BitValue(VARIANT_BOOL v) {
  m_value = v;
  changed(3);
  InputPut(3);
  return S_OK;
}
HRESULT DigitalBitInCtrl::put_Port(LONG v) {
  if (HRESULT hr = check_port(v, 10); hr != S_OK || v < 1 || (!AmbientUserMode() && v > 10)) return hr;
  m_port = v;
  changed(1);
  InputPut(1);
  return S_OK;
}
HRESULT DigitalBitInCtrl::put_BitNumber(LONG v) {
  m_bit = v;
  changed(2);
  InputPut(2);
  return S_OK;
}
HRESULT DigitalOutCtrl::put_Port(LONG v) {
  if (HRESULT hr = check_port(v, 41); hr != S_OK || v < 1 || (!AmbientUserMode() && v > 41)) return hr;
  m_port = v;
  changed(1);
  InputPut(1);
  return S_OK;
}
HRESULT DigitalOutCtrl::put_Value(LONG v) {
  if (v < 0 || (!AmbientUserMode() && v > 255))
    return PutError(kInvalidPropertyValue, "Value must be between 0 and 255.");
  m_value = v;
  changed(2);
  InputPut(2);
  return S_OK;
}
HRESULT DigitalInCtrl::put_Port(LONG v) {
  if (HRESULT hr = check_port(v, 41); hr != S_OK || v < 1 || (!AmbientUserMode() && v > 41)) return hr;
  m_port = v;
  changed(1);
  InputPut(1);
  return S_OK;
}

// ---- Runs --------------------------------------------------------------------------------------------------------

void DigitalBitOutCtrl::ExecuteBlock() {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  m_status_code = 0;
  m_cancel_block = FALSE;
  FireBlockEvent(EVENT_RunBlock);
  if (m_cancel_block) {
    FireBlockEvent(EVENT_ValidateGroup, LONG{0});
    return;
  }
  direction(m_port, PortTypeOfBit(m_bit), fm::devlib::kDigitalOutput, false);
  m_status_code = fmDBitOut(m_board, m_port, m_bit, m_value ? 1 : 0);
  FireBlockEvent(EVENT_StatusReady);
  ReportStatus(self_dispatch());
  FireBlockEvent(EVENT_ControlOut);
}

void DigitalOutCtrl::ExecuteBlock() {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  m_status_code = 0;
  m_cancel_block = FALSE;
  FireBlockEvent(EVENT_RunBlock);
  if (m_cancel_block) {
    FireBlockEvent(EVENT_ValidateGroup, LONG{0});
    return;
  }
  direction(m_port, m_port, fm::devlib::kDigitalOutput, false);
  m_status_code = fmDOut(m_board, m_port, static_cast<WORD>(m_value & 0xFFFF));
  FireBlockEvent(EVENT_StatusReady);
  ReportStatus(self_dispatch());
  FireBlockEvent(EVENT_ControlOut);
}

void DigitalBitInCtrl::ExecuteBlock() {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  m_status_code = 0;
  direction(m_port, PortTypeOfBit(m_bit), fm::devlib::kDigitalInput, false);
  WORD v = 0;
  m_status_code = fmDBitIn(m_board, m_port, m_bit, &v);
  m_value = v == 1 ? TRUE : FALSE;
  m_cancel_block = FALSE;
  FireBlockEvent(EVENT_RunBlock);
  if (m_cancel_block) {
    FireBlockEvent(EVENT_ValidateGroup, LONG{0});
    return;
  }
  if (m_status_code != 0 && !IsNonFatal(m_status_code)) FireBlockEvent(EVENT_ValidateGroup, LONG{1});
  else FireBlockEvent(6);
  FireBlockEvent(EVENT_StatusReady);
  ReportStatus(self_dispatch());
  FireBlockEvent(EVENT_ControlOut);
}

void DigitalInCtrl::ExecuteBlock() {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  m_status_code = 0;
  direction(m_port, m_port, fm::devlib::kDigitalInput, true);
  WORD v = 0;
  m_status_code = fmDIn(m_board, m_port, &v);
  m_value = v;
  m_cancel_block = FALSE;
  FireBlockEvent(EVENT_RunBlock);
  if (m_cancel_block) {
    FireBlockEvent(EVENT_ValidateGroup, LONG{0});
    return;
  }
  if (m_status_code != 0 && !IsNonFatal(m_status_code)) FireBlockEvent(EVENT_ValidateGroup, LONG{1});
  else FireBlockEvent(6);
  FireBlockEvent(EVENT_StatusReady);
  ReportStatus(self_dispatch());
  FireBlockEvent(EVENT_ControlOut);
}

// ---- Persistence -------------------------------------------------------------------------------------------------

void DigitalBitOutCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  CDVBaseCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "Port", m_port, 10);
  fm::ctl::PX_Long(px, "BitNumber", m_bit, 0);
  fm::ctl::PX_Bool(px, "Value", m_value, FALSE);  // BitValue's stored name
}
void DigitalBitInCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  CDVBaseCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "Port", m_port, 10);
  fm::ctl::PX_Long(px, "BitNumber", m_bit, 0);
}
void DigitalOutCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  CDVBaseCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "Port", m_port, 10);
  fm::ctl::PX_Long(px, "Value", m_value, 0);
}
void DigitalInCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  CDVBaseCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "Port", m_port, 10);
  fm::ctl::PX_Long(px, "Value", m_value, 0);
}

}  // namespace fmdaq
