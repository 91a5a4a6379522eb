// The digital port and bit blocks.
#include "daq/blocks/DigitalCtrls.h"
#include "daq/blocks/BlockClassMacros.h"

#include "platform/devlib/Devlib.h"

namespace fmdaq {

namespace {

constexpr INT kDigitalDevicesItem = 9;
constexpr INT kDeviceTypeItem = 2;
constexpr INT kConfigurationItem = 5;
constexpr INT kOutputValueItem = 7;

// The status of the read is dropped and v starts at 0, so a read that fails without storing
// anything looks the same to callers as a real 0.
INT digital_item(LONG board, LONG device, INT item) {
  INT v = 0;
  if (device < 0) return 0;  // no such device: nothing to read
  fmGetConfig(fm::devlib::kDigitalInfo, board, device, item, &v);
  return v;
}

// Types 10 to 13 fall in group 1 and 14 to 17 in group 2; type 15 gives 5 / 4 + 1 = 2.
LONG group_of(LONG type) { return (type - 10) / 4 + 1; }

struct SavedPortValue {
  LONG type;
  WORD value;
};

}  // namespace

// The flag restarts at true so that the previous board's false does not stick. One device whose
// configuration cannot be read, or reads 0, clears it for the whole board; a board that reports no
// devices keeps it true.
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

// For bit 45, q is 1, r is 21 and k is 3, which gives type 10 + 4 + 3 = 17.
LONG PortTypeOfBit(LONG n) {
  const LONG q = n / 24;
  const LONG r = n - 24 * q;
  const LONG k = r <= 7 ? 0 : r <= 15 ? 1 : r <= 19 ? 2 : 3;
  return 10 + 4 * q + k;
}

INT EnsureDirection(DigitalPortCaps& caps, LONG board, LONG port, LONG target, INT direction, bool digital_in) {
  if (port == fm::devlib::kAuxPort) {
    // Here the auxiliary port counts as fixed, so the transfer goes ahead without a switch.
    if (!caps.AllPortsConfigurable) return 0;
    if ((digital_item(board, 0, kConfigurationItem) & direction) == 0) fmDConfigPort(board, 1, direction);
    return 0;
  }
  const LONG group = group_of(target);
  INT n = 0;
  fmGetConfig(fm::devlib::kBoardInfo, board, 0, kDigitalDevicesItem, &n);
  LONG a = 0, target_device = 0;
  std::vector<SavedPortValue> saved;
  for (INT d = 0; d < n; ++d) {
    const INT y = digital_item(board, d, kDeviceTypeItem);
    // Once a fixed auxiliary device has been passed, configuration indexes run one behind device
    // indexes. With types 1, 10 and 11 on devices 0, 1 and 2, target 11 is found at 2 but its
    // configuration is read at 1.
    if (y == 1 && !caps.AllPortsConfigurable) a = 1;
    if (y == target) {
      target_device = d;
      continue;
    }
    if (y > 1 && group_of(y) == group && digital_item(board, d - a, kConfigurationItem) == fm::devlib::kDigitalOutput) {
      // Types 12 and 13 each take one nibble of the value, because each is written back under its
      // own type: 0xA7 is saved as 0x7 for type 12 and as 0xA for type 13.
      INT value = digital_item(board, d - a, kOutputValueItem);
      if ((y - 12) % 4 == 0) value &= 0xF;
      else if ((y - 13) % 4 == 0) value >>= 4;
      saved.push_back({y, static_cast<WORD>(value)});
    }
  }
  // With digital_in, a target at device 0 stays at 0 even when a is 1; otherwise it would become
  // -1 and be refused below.
  const LONG device = digital_in && target_device == 0 ? 0 : target_device - a;
  if (device < 0) return fm::devlib::kBadDevice;
  // Leaving when the direction already matches avoids disturbing the group's latches; the saved
  // values are simply discarded.
  if (digital_item(board, device, kConfigurationItem) == direction) return 0;
  fmDConfigPort(board, target, direction);
  for (const SavedPortValue& s : saved) fmDOut(board, s.type, s.value);
  return 0;
}

// ---- Tables ------------------------------------------------------------------------------------------------------

const fm::DispatchTable& DigitalBitOutCtrl::dispatch_table() {
  using T = DigitalBitOutCtrl;
  using M = fm::Members<T>;
  // The ids of the inputs must agree with those the put methods pass to put_input, because
  // GroupOfDispid derives the validation group from them.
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
  // Value is a reading, so its id lies above kLastInput and its put bypasses put_input.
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

FM_DAQ_CLASS(DigitalBitOutCtrl, "DigitalBitOut", {})
FM_DAQ_CLASS(DigitalBitInCtrl, "DigitalBitIn", {{"DataReady", 6, {}}})
FM_DAQ_CLASS(DigitalOutCtrl, "DigitalOut", {})
FM_DAQ_CLASS(DigitalInCtrl, "DigitalIn", {{"DataReady", 6, {}}})

// ---- Construction, puts and runs ---------------------------------------------------------------------------------

DigitalBitOutCtrl::DigitalBitOutCtrl() : DigitalBitBlock(5, 321) {}
// The first argument equals kLastInput + 2, as inputs start at group 3: here BitNumber, id 2, is
// group 4.
DigitalBitInCtrl::DigitalBitInCtrl() : DigitalBitBlock(4, 320) {}
DigitalOutCtrl::DigitalOutCtrl() : DigitalPortBlock(4, 324) {}
DigitalInCtrl::DigitalInCtrl() : DigitalPortBlock(3, 322) {}

HRESULT DigitalOutCtrl::put_Value(LONG v) {
  // In user mode only negative values are refused. ExecuteBlock then sends the low 16 bits, so
  // 70000 goes out as 4464.
  if (v < 0 || (!AmbientUserMode() && v > 255))
    return PutError(kInvalidPropertyValue, "Value must be between 0 and 255.");
  return put_input(m_value, v, 2);
}

void DigitalBitOutCtrl::ExecuteBlock() {
  // The lambda reads m_value after RunBlock has fired, so a BitValue set by the host's handler is
  // the one written.
  run_output(PortTypeOfBit(m_bit), [this] { return fmDBitOut(m_board, m_port, m_bit, m_value ? 1 : 0); });
}

void DigitalOutCtrl::ExecuteBlock() {
  run_output(m_port, [this] { return fmDOut(m_board, m_port, static_cast<WORD>(m_value & 0xFFFF)); });
}

void DigitalBitInCtrl::ExecuteBlock() {
  run_input(PortTypeOfBit(m_bit), false, [this] {
    WORD v = 0;
    const INT status = fmDBitIn(m_board, m_port, m_bit, &v);
    // Only a 1 counts as set. When the direction step fails this lambda never runs, and the
    // previous reading stays.
    m_value = v == 1 ? TRUE : FALSE;
    return status;
  });
}

void DigitalInCtrl::ExecuteBlock() {
  run_input(m_port, true, [this] {
    WORD v = 0;
    const INT status = fmDIn(m_board, m_port, &v);
    m_value = v;
    return status;
  });
}

// ---- Persistence -------------------------------------------------------------------------------------------------

void DigitalBitOutCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  // The inherited settings, Port and BitNumber go first, then this block's own bit.
  exchange_bit(px);
  fm::ctl::PX_Bool(px, "Value", m_value, FALSE);  // BitValue's stored name
}

}  // namespace fmdaq
