// IDispatch for a dual interface: the vtable methods are the class's own, the late-bound calls come from the
// class's member table (`static const fm::DispatchTable& dispatch_table();`) and answer with its type info.
#pragma once

#include "platform/com/TypeInfo.h"

namespace nestbay {

const fm::TypeLibDesc& nestbay_library();

template <class T, class Dual, class... Extra>
class DualObject : public fm::ComObject<Dual, Extra...> {
 public:
  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    *ppTInfo = fm::dispatch_type_info(T::dispatch_table(), &nestbay_library()).detach();
    return S_OK;
  }
  HRESULT GetIDsOfNames(const IID& riid, OLECHAR** names, UINT count, LCID, DISPID* ids) override {
    return T::dispatch_table().get_ids_of_names(riid, names, count, ids);
  }
  HRESULT Invoke(DISPID dispid, const IID& riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* arg_err) override {
    return T::dispatch_table().invoke(static_cast<T*>(this), dispid, riid, flags, params, result, excep, arg_err);
  }
};

}  // namespace nestbay
