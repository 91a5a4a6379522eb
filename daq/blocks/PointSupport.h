// What the single-point blocks share (AnalogIn, AnalogInTrig, AnalogOut, SetTrigger, the temperature and digital
// blocks; the scan blocks build on it too): runs in run mode only, the reset to T::set_defaults(), LONG and BOOL
// members through T::field and T::put_Long, the events after a reading, and the conversions of a level or a
// sample.
#pragma once

#include "daq/blocks/DVBaseCtrl.h"

namespace fmdaq {

template <class T>
class PointBlock : public Block<T> {
 public:
  template <DISPID D>
  HRESULT get_L(LONG* out) {
    *out = *self().field(D);
    return S_OK;
  }
  template <DISPID D>
  HRESULT put_L(LONG value) {
    return self().put_Long(D, value);
  }
  // A BOOL member held in a LONG field.
  template <DISPID D>
  HRESULT get_B(VARIANT_BOOL* out) {
    *out = *self().field(D) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  template <DISPID D>
  HRESULT put_B(VARIANT_BOOL value) {
    return self().put_Long(D, value ? TRUE : FALSE);
  }

 protected:
  // T's constructor applies its defaults, then switches the library's error reporting off.
  PointBlock(int groups, LONG help_context) : Block<T>(groups) { this->m_help_context_id = help_context; }
  explicit PointBlock(int groups) : Block<T>(groups) {}  // the base's help context
  BOOL CanRun() override { return this->AmbientUserMode(); }
  void OnResetState() override {
    CDVBaseCtrl::OnResetState();
    self().set_defaults();
  }
  // A put: the settings are modified and, at design time, the container is told.
  void changed(DISPID dispid) {
    this->SetModifiedFlag();
    this->BoundPropertyChangedAtDesignTime(dispid);
  }
  // A Value the host puts on a reading block: stored as it is, running nothing.
  HRESULT store_value(fm::Variant& field, const VARIANT& value, DISPID dispid) {
    fm::Variant copy;
    const HRESULT hr = VariantCopy(&copy, &value);
    if (FAILED(hr)) return hr;
    field = std::move(copy);
    changed(dispid);
    return S_OK;
  }
  // CancelBlock cleared, then RunBlock; when a handler cancelled the run, ValidateGroup(0) and false: the run
  // ends there.
  bool fire_run_block() {
    this->m_cancel_block = FALSE;
    this->FireBlockEvent(EVENT_RunBlock);
    if (!this->m_cancel_block) return true;
    this->FireBlockEvent(EVENT_ValidateGroup, LONG{0});
    return false;
  }
  // The end of a run: StatusReady, the report with the block as sender, ControlOut.
  void finish_run() {
    this->FireBlockEvent(EVENT_StatusReady);
    this->ReportStatus(this->self_dispatch());
    this->FireBlockEvent(EVENT_ControlOut);
  }
  // After a reading: RunBlock (the host may change the result; cancelled: ValidateGroup 0 and false), then
  // DataReady, or ValidateGroup 1 after a fatal code; the end of the run.
  bool deliver(DISPID data_ready) {
    if (!fire_run_block()) return false;
    const LONG code = this->m_status_code;
    if (code != 0 && !IsNonFatal(code)) this->FireBlockEvent(EVENT_ValidateGroup, LONG{1});
    else this->FireBlockEvent(data_ready);
    finish_run();
    return true;
  }

 private:
  T& self() { return static_cast<T&>(*this); }
};

// A reading block whose Value is a VARIANT sample: the host may put one (it runs nothing); Read runs the block
// and answers the new Value (AnalogIn's Input, AnalogInTrig's Trigger).
template <class T>
class SampleBlock : public PointBlock<T> {
 public:
  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT& value) { return this->store_value(m_value, value, T::DISPID_Value); }
  HRESULT Read(VARIANT* out) {
    this->ExecuteBlock();
    return VariantCopy(out, &m_value);
  }

 protected:
  using PointBlock<T>::PointBlock;
  fm::Variant m_value;
};

// A level held as counts: its low 16 bits (0 when it does not convert).
WORD low_word(const VARIANT& level);
// A level held as volts (0 when it does not convert).
float as_volts(const VARIANT& level);
// The range a board's counts convert with: its own A/D range (item 6) unless that is programmable (-1, 300,
// 301), then `range`.
INT conversion_range(LONG board, LONG range);
// A sample read with `status`, as Value: volts (VT_R4, through the board) when data_format is 1, else the
// count. Value is set only when the status lets data through; returns the status (the conversion's when it ran).
LONG sample_value(LONG status, LONG board, LONG range, LONG data_format, WORD count, fm::Variant& value);

}  // namespace fmdaq
