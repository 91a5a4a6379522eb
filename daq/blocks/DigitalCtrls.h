// The digital blocks: DigitalBitOut, DigitalBitIn, DigitalOut and DigitalIn. Before each transfer a block makes
// sure its port has the direction it needs; switching a port clears the group's other output latches on the
// board, so the outputs of the group's other ports are saved first and written back after the switch.
#pragma once

#include <optional>
#include <vector>

#include "daq/blocks/BlockClassMacros.h"
#include "daq/blocks/PointSupport.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

// Whether every digital device of a board reports a configuration; refreshed when the board changes.
struct DigitalPortCaps {
  LONG Board = 0;
  bool AllPortsConfigurable = true;
  void refresh(LONG board);
  void set_board(LONG board) {
    if (board != Board) refresh(board);
  }
};

// The port type that holds bit n of the first-port numbering (24 bits per group: A 0-7, B 8-15, CL 16-19, CH).
LONG PortTypeOfBit(LONG n);

// Configures `port` (1: the auxiliary port) or the port of `target` for direction D, restoring the group's
// other outputs after a switch. `digital_in` reads the target's configuration the way DigitalIn does. Returns 0,
// or kBadDevice when the target's configuration device would be negative (a port listed before a fixed auxiliary
// port has none): nothing is read or switched then, and the block does not transfer.
INT EnsureDirection(DigitalPortCaps& caps, LONG board, LONG port, LONG target, INT direction, bool digital_in);

// What the four blocks share: Port, the capabilities, the puts, the input groups and the two run orders. T gives
// kLastPort (the highest port type accepted at design time), kLastInput (its last input DISPID) and set_defaults()
// for its own members.
template <class T>
class DigitalBlock : public PointBlock<T> {
 public:
  HRESULT get_Port(LONG* out) { *out = m_port; return S_OK; }
  HRESULT put_Port(LONG v) {
    if (v < 1 || (!this->AmbientUserMode() && v > T::kLastPort))
      return this->PutError(kInvalidPropertyValue, "Invalid port type.");
    return put_input(m_port, v, 1);
  }

 protected:
  // The defaults are the members' initial values; a reset restores them.
  DigitalBlock(int groups, LONG help_context) : PointBlock<T>(groups, help_context) {
    this->m_board = 0;
    fmErrHandling(0, 0);
  }
  void OnResetState() override {
    CDVBaseCtrl::OnResetState();
    reset();
  }
  // The block's own inputs 1 .. T::kLastInput are groups 3 ...
  LONG GroupOfDispid(DISPID d) override { return d >= 1 && d <= T::kLastInput ? d + 2 : CDVBaseCtrl::GroupOfDispid(d); }
  // Stores an input, marks the settings modified and runs the input handling for its DISPID.
  template <class V>
  HRESULT put_input(V& field, V value, DISPID dispid) {
    field = value;
    this->changed(dispid);
    this->InputPut(dispid);
    return S_OK;
  }
  // DigitalBitOut, DigitalOut: RunBlock (cancelled: ValidateGroup 0), the direction, `write`, the report.
  template <class Write>
  void run_output(LONG target, Write write) {
    fm::ComPtr<IDispatch> hold(this->self_dispatch());
    this->m_status_code = 0;
    if (!this->fire_run_block()) return;
    this->m_status_code = direction(target, fm::devlib::kDigitalOutput, false);
    if (this->m_status_code == 0) this->m_status_code = write();
    this->finish_run();
  }
  // DigitalBitIn, DigitalIn: the direction and `read` first, then RunBlock (the host sees the new Value), the
  // data or group event, the report.
  template <class Read>
  void run_input(LONG target, bool digital_in, Read read) {
    fm::ComPtr<IDispatch> hold(this->self_dispatch());
    this->m_status_code = 0;
    this->m_status_code = direction(target, fm::devlib::kDigitalInput, digital_in);
    if (this->m_status_code == 0) this->m_status_code = read();
    this->deliver(kEventDataReady);
  }
  void exchange_port(fm::ctl::PropExchange& px) {
    CDVBaseCtrl::DoPropExchange(px);
    fm::ctl::PX_Long(px, "Port", m_port, 10);
  }

  static constexpr DISPID kEventDataReady = 6;
  LONG m_port = 10;

 private:
  void reset() {
    this->m_board = 0;
    m_port = 10;
    static_cast<T*>(this)->set_defaults();
  }
  INT direction(LONG target, INT d, bool digital_in) {
    if (!m_caps) {
      m_caps.emplace();
      m_caps->refresh(this->m_board);
    } else {
      m_caps->set_board(this->m_board);
    }
    return EnsureDirection(*m_caps, this->m_board, m_port, target, d, digital_in);
  }
  std::optional<DigitalPortCaps> m_caps;
};

// The bit blocks: Port up to 10 at design time, BitNumber and the bit.
template <class T>
class DigitalBitBlock : public DigitalBlock<T> {
 public:
  static constexpr LONG kLastPort = 10;
  HRESULT get_BitNumber(LONG* out) { *out = m_bit; return S_OK; }
  HRESULT put_BitNumber(LONG v) { return this->put_input(m_bit, v, 2); }
  void set_defaults() { m_bit = 0; m_value = FALSE; }

 protected:
  using DigitalBlock<T>::DigitalBlock;
  // "Port", then "BitNumber".
  void exchange_bit(fm::ctl::PropExchange& px) {
    this->exchange_port(px);
    fm::ctl::PX_Long(px, "BitNumber", m_bit, 0);
  }
  LONG m_bit = 0;
  BOOL m_value = FALSE;
};

// The port blocks: Port up to 41 at design time and the port's value, stored as "Value" after "Port".
template <class T>
class DigitalPortBlock : public DigitalBlock<T> {
 public:
  static constexpr LONG kLastPort = 41;
  HRESULT get_Value(LONG* out) { *out = m_value; return S_OK; }
  void set_defaults() { m_value = 0; }

 protected:
  using DigitalBlock<T>::DigitalBlock;
  void DoPropExchange(fm::ctl::PropExchange& px) override {
    this->exchange_port(px);
    fm::ctl::PX_Long(px, "Value", m_value, 0);
  }
  LONG m_value = 0;
};

class DigitalBitOutCtrl final : public DigitalBitBlock<DigitalBitOutCtrl> {
 public:
  static constexpr DISPID kLastInput = 3;
  FM_DAQ_TABLES
  DigitalBitOutCtrl();
  HRESULT get_BitValue(VARIANT_BOOL* out) { *out = m_value ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  HRESULT put_BitValue(VARIANT_BOOL v) { return put_input(m_value, BOOL{v}, 3); }
  HRESULT Output() { ExecuteBlock(); return S_OK; }

 protected:
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
};

class DigitalBitInCtrl final : public DigitalBitBlock<DigitalBitInCtrl> {
 public:
  static constexpr DISPID kLastInput = 2;
  FM_DAQ_TABLES
  DigitalBitInCtrl();
  HRESULT get_Value(VARIANT_BOOL* out) { *out = m_value ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  HRESULT put_Value(VARIANT_BOOL v) { m_value = v ? TRUE : FALSE; SetModifiedFlag(); return S_OK; }
  HRESULT Input(VARIANT_BOOL* out) { ExecuteBlock(); return get_Value(out); }

 protected:
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override { exchange_bit(px); }
};

class DigitalOutCtrl final : public DigitalPortBlock<DigitalOutCtrl> {
 public:
  static constexpr DISPID kLastInput = 2;
  FM_DAQ_TABLES
  DigitalOutCtrl();
  HRESULT put_Value(LONG v);
  HRESULT Output() { ExecuteBlock(); return S_OK; }

 protected:
  void ExecuteBlock() override;
};

class DigitalInCtrl final : public DigitalPortBlock<DigitalInCtrl> {
 public:
  static constexpr DISPID kLastInput = 1;
  FM_DAQ_TABLES
  DigitalInCtrl();
  HRESULT put_Value(LONG v) { m_value = v; SetModifiedFlag(); return S_OK; }
  HRESULT Input(LONG* out) { ExecuteBlock(); return get_Value(out); }

 protected:
  void ExecuteBlock() override;
};

}  // namespace fmdaq
