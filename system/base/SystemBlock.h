// The system and dialog blocks' form of the second-generation base: the same base with the system numbering,
// a cancelled run answered with ValidateGroup 2, 1 and 999, ErrorOut before StatusReady or ErrorOccurred, the
// construction failure reported as 14, and no divide-by-zero text of its own.
#pragma once

#include "math/blocks/UserModeBlock.h"

namespace fmsystem {

// FmSystem's numbering (ErrorOccurred 7, ValidateGroup 6).
const fmmath::BaseProfile& system_profile();
// FmCommonDialogs': the same with ErrorOccurred on 0x64.
const fmmath::BaseProfile& dialog_profile();

using fmmath::Event;

// A block of these deliverables. Put rules: an input stores, then input(dispid); a setting stores, then
// setting(dispid); an output only stores and marks the settings modified.
template <class T>
class SystemBlock : public fmmath::UserModeBlock<T> {
 protected:
  explicit SystemBlock(LONG numberOfGroups, const fmmath::BaseProfile& profile = system_profile())
      : fmmath::UserModeBlock<T>(numberOfGroups, profile) {}

  HRESULT setting(DISPID dispid) {
    this->SetModifiedFlag();
    this->ReportPropertyChange(dispid);
    return S_OK;
  }
  HRESULT output() {
    this->SetModifiedFlag();
    return S_OK;
  }
  // An output put of a VARIANT: a copy replaces the value (kept as it was when the copy fails).
  HRESULT output(fm::Variant& field, const VARIANT& value) {
    fm::Variant copy;
    const HRESULT hr = copy.copy_from(value);
    if (FAILED(hr)) return hr;
    field = std::move(copy);
    return output();
  }
  // Version 1.0, then the base's items; the block's own follow.
  void exchange_base(fm::ctl::PropExchange& px) {
    fm::ctl::ExchangeVersion(px, 1, 0);
    fmmath::CFMBaseMathCtrl::DoPropExchange(px);
  }
  // Operate: the work at once (no group test, re-entry guard or mode test), then the main value.
  template <class Value>
  Value run_now(const Value& main) {
    fm::ComPtr<IDispatch> hold(this->self_dispatch());
    this->ExecuteBlock();
    return main;
  }
  // One of the block's own events without arguments, behind the same quit test as the protocol's.
  void fire_own(DISPID dispid) {
    fm::LoopStackClientRef hold;
    this->FireEvent(dispid);
  }
  // The end of every run.
  void report() { this->ReportStatus(this->self_dispatch()); }
};

}  // namespace fmsystem
