// The common shape of a math block on the second-generation base.
#pragma once

#include "math/base/MathBaseCtrl.h"

namespace fmmath {

// What most math blocks share: they never run at design time (except through Operate) and draw their bitmap
// there; inputs follow the base's put pattern.
template <class T>
class UserModeBlock : public MathBlock<T> {
 protected:
  using MathBlock<T>::MathBlock;
  BOOL CanRun() override { return this->AmbientUserMode(); }
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override {
    if (!this->AmbientUserMode()) this->DrawBitmap(dc, bounds, invalid, this->control_class_info().toolbox_bitmap);
  }
  // The input put pattern after the value is stored.
  HRESULT input(DISPID dispid) {
    this->SetModifiedFlag();
    this->ReportPropertyChange(dispid);
    this->InputPut(dispid);
    return S_OK;
  }
  // One of the block's own events with a copy of a value.
  void fire_value_event(DISPID dispid, const VARIANT& value) {
    fm::LoopStackClientRef hold;
    this->FireEvent(dispid, fm::Variant::copy_of(value));
  }
  void validate_groups(LONG first, LONG last, LONG except = -1) {
    for (LONG g = first; g <= last; ++g)
      if (g != except) this->FireBlockEvent(Event::ValidateGroup, g);
  }
  // A run whose work is one step giving the status: the status cleared first, reported after.
  template <class Step>
  void run_reporting(Step&& step) {
    this->ClearStatus();
    this->m_status_code = step();
    this->ReportStatus(this->self_dispatch());
  }
  HRESULT operate(const fm::Variant& output, VARIANT* out) {
    fm::ComPtr<IDispatch> hold(this->self_dispatch());
    this->ExecuteBlock();
    return VariantCopy(out, &output);
  }
};

}  // namespace fmmath
