// A control that also answers one native interface of SpanInterfaces.h, with the control's own identity; it keeps
// no stored settings unless it says otherwise.
#pragma once

#include "platform/ctl/Control.h"

namespace fm::outside {

template <class T, class Native>
class NativeControl : public fm::ctl::Control<T>, public Native {
 public:
  void DoPropExchange(fm::ctl::PropExchange&) override {}

  HRESULT QueryInterface(const IID& riid, void** ppv) override { return fm::ctl::ControlBase::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return fm::ctl::ControlBase::AddRef(); }
  ULONG Release() override { return fm::ctl::ControlBase::Release(); }

 protected:
  void* query_extra(const IID& riid) override {
    if (riid == Native::iid) return static_cast<Native*>(this);
    return fm::ctl::Control<T>::query_extra(riid);
  }
};

}  // namespace fm::outside
