// The digital blocks: DigitalBitOut, DigitalBitIn, DigitalOut and DigitalIn. Before each transfer a block makes
// sure its port has the direction it needs; switching a port clears the group's other output latches on the
// board, so the outputs of the group's other ports are saved first and written back after the switch.
#pragma once

#include <vector>

#include "daq/blocks/DVBaseCtrl.h"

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
// other outputs after a switch. `digital_in` reads the target's configuration the way DigitalIn does.
void EnsureDirection(DigitalPortCaps& caps, LONG board, LONG port, LONG target, INT direction, bool digital_in);

// The shared members of the four blocks.
template <class T>
class DigitalBlock : public Block<T> {
 protected:
  using Block<T>::Block;
  BOOL CanRun() override { return this->AmbientUserMode(); }
  void direction(LONG port, LONG target, INT d, bool digital_in) {
    if (!m_caps) {
      m_caps.emplace();
      m_caps->refresh(this->m_board);
    } else {
      m_caps->set_board(this->m_board);
    }
    EnsureDirection(*m_caps, this->m_board, port, target, d, digital_in);
  }
  HRESULT check_port(LONG value, LONG design_max) {
    if (value < 1 || (!this->AmbientUserMode() && value > design_max))
      return this->PutError(kInvalidPropertyValue, "Invalid port type.");
    return S_OK;
  }
  void changed(DISPID dispid) {
    this->SetModifiedFlag();
    this->BoundPropertyChangedAtDesignTime(dispid);
  }
  std::optional<DigitalPortCaps> m_caps;
};

class DigitalBitOutCtrl final : public DigitalBlock<DigitalBitOutCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  DigitalBitOutCtrl();
  HRESULT get_Port(LONG* out) { *out = m_port; return S_OK; }
  HRESULT put_Port(LONG v);
  HRESULT get_BitNumber(LONG* out) { *out = m_bit; return S_OK; }
  HRESULT put_BitNumber(LONG v);
  HRESULT get_BitValue(VARIANT_BOOL* out) { *out = m_value ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  HRESULT put_BitValue(VARIANT_BOOL v);
  HRESULT Output() { ExecuteBlock(); return S_OK; }

 protected:
  LONG GroupOfDispid(DISPID d) override { return d >= 1 && d <= 3 ? d + 2 : CDVBaseCtrl::GroupOfDispid(d); }
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  void defaults() { m_board = 0; m_port = 10; m_bit = 0; m_value = FALSE; }
  LONG m_port = 10, m_bit = 0;
  BOOL m_value = FALSE;
};

class DigitalBitInCtrl final : public DigitalBlock<DigitalBitInCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  DigitalBitInCtrl();
  HRESULT get_Port(LONG* out) { *out = m_port; return S_OK; }
  HRESULT put_Port(LONG v);
  HRESULT get_BitNumber(LONG* out) { *out = m_bit; return S_OK; }
  HRESULT put_BitNumber(LONG v);
  HRESULT get_Value(VARIANT_BOOL* out) { *out = m_value ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  HRESULT put_Value(VARIANT_BOOL v) { m_value = v ? TRUE : FALSE; SetModifiedFlag(); return S_OK; }
  HRESULT Input(VARIANT_BOOL* out) { ExecuteBlock(); return get_Value(out); }

 protected:
  LONG GroupOfDispid(DISPID d) override { return d >= 1 && d <= 2 ? d + 2 : CDVBaseCtrl::GroupOfDispid(d); }
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  void defaults() { m_board = 0; m_port = 10; m_bit = 0; m_value = FALSE; }
  LONG m_port = 10, m_bit = 0;
  BOOL m_value = FALSE;
};

class DigitalOutCtrl final : public DigitalBlock<DigitalOutCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  DigitalOutCtrl();
  HRESULT get_Port(LONG* out) { *out = m_port; return S_OK; }
  HRESULT put_Port(LONG v);
  HRESULT get_Value(LONG* out) { *out = m_value; return S_OK; }
  HRESULT put_Value(LONG v);
  HRESULT Output() { ExecuteBlock(); return S_OK; }

 protected:
  LONG GroupOfDispid(DISPID d) override { return d >= 1 && d <= 2 ? d + 2 : CDVBaseCtrl::GroupOfDispid(d); }
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  void defaults() { m_board = 0; m_port = 10; m_value = 0; }
  LONG m_port = 10, m_value = 0;
};

class DigitalInCtrl final : public DigitalBlock<DigitalInCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  DigitalInCtrl();
  HRESULT get_Port(LONG* out) { *out = m_port; return S_OK; }
  HRESULT put_Port(LONG v);
  HRESULT get_Value(LONG* out) { *out = m_value; return S_OK; }
  HRESULT put_Value(LONG v) { m_value = v; SetModifiedFlag(); return S_OK; }
  HRESULT Input(LONG* out) { ExecuteBlock(); return get_Value(out); }

 protected:
  LONG GroupOfDispid(DISPID d) override { return d == 1 ? 3 : CDVBaseCtrl::GroupOfDispid(d); }
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  void defaults() { m_board = 0; m_port = 10; m_value = 0; }
  LONG m_port = 10, m_value = 0;
};

}  // namespace fmdaq
