// The math blocks' fixture: one block placed in the headless container, late-bound calls, scripted sinks.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/com/SafeArray.h"
#include "platform/ole/PropertyBag.h"
#include "platform/services/ErrorService.h"
#include "testing/TestContainer.h"

namespace fmmath::testing {

class ScriptedSink final : public fm::ComObject<IDispatch> {
 public:
  ScriptedSink(const IID& events, DISPID event, std::function<void()> script)
      : m_iid(events), m_event(event), m_script(std::move(script)) {}
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    if (dispid == m_event) m_script();
    return S_OK;
  }

 protected:
  void* query_extra(const IID& riid) override { return riid == m_iid ? static_cast<IDispatch*>(this) : nullptr; }

 private:
  IID m_iid;
  DISPID m_event;
  std::function<void()> m_script;
};

// Block T placed as "Block1", new or from a bag.
template <class T>
class Scene {
 public:
  explicit Scene(bool user_mode = true, IPropertyBag* bag = nullptr) : box(user_mode) {
    fm::register_error_service();
    block = fm::make_object<T>();
    EXPECT_NE(bag ? box.add_from_bag(block->unknown(), "Block1", bag) : box.add(block->unknown(), "Block1"), nullptr);
    box.clear_trace();
    driver = fm::DispatchDriver(fm::ComPtr<IDispatch>(static_cast<IDispatch*>(block.get())));
  }
  ~Scene() {
    for (DWORD c : m_cookies) block->event_point().Unadvise(c);
    box.remove("Block1");
  }
  HRESULT put(const char* name, const fm::Variant& value) { return driver.put(name, value); }
  fm::Variant get(const char* name) {
    fm::Variant v;
    EXPECT_EQ(driver.get(name, &v), S_OK) << name;
    return v;
  }
  fm::Variant call(const char* name, std::vector<fm::Variant> args = {}) {
    fm::Variant r;
    EXPECT_EQ(driver.call(name, std::span<const VARIANT>(static_cast<const VARIANT*>(args.data()), args.size()), &r), S_OK) << name;
    return r;
  }
  // What a Wire's Initialize does to every block of its window.
  void wire() {
    const fm::Variant six(6), yes(true);
    driver.put("FlowmeshInfo", yes, std::span<const VARIANT>(static_cast<const VARIANT*>(&six), 1));
    box.clear_trace();
  }
  void on(const char* event, std::function<void()> script) {
    const DISPID id = T::event_table().find_name(fm::utf8_to_utf16(event));
    auto sink = fm::make_object<ScriptedSink>(T::event_table().iid(), id, std::move(script));
    DWORD cookie = 0;
    EXPECT_EQ(block->event_point().Advise(sink->unknown(), &cookie), S_OK);
    m_cookies.push_back(cookie);
  }
  std::string trace() const { return box.trace(); }

  fm::testing::TestContainer box;
  fm::ComPtr<T> block;
  fm::DispatchDriver driver;

 private:
  std::vector<DWORD> m_cookies;
};

// A one-dimensional array of R4 (or of another numeric type) with a lower bound.
template <class E = float>
fm::Variant vector_of(VARTYPE vt, const std::vector<E>& values, LONG lbound = 0) {
  fm::SafeArray a = fm::SafeArray::create_vector(vt, static_cast<ULONG>(values.size()), lbound);
  std::span<E> out = a.template elements<E>();
  std::copy(values.begin(), values.end(), out.begin());
  return fm::Variant(std::move(a));
}
inline fm::Variant floats(const std::vector<float>& values, LONG lbound = 0) { return vector_of(VT_R4, values, lbound); }

// The elements of a one-dimensional array as doubles.
inline std::vector<double> elements_of(const VARIANT& v) {
  std::vector<double> out;
  if (!(v.vt & VT_ARRAY) || !v.parray) return out;
  const VARTYPE vt = static_cast<VARTYPE>(v.vt & ~VT_ARRAY);
  LONG lb = 0, ub = -1;
  SafeArrayGetLBound(v.parray, 1, &lb);
  SafeArrayGetUBound(v.parray, 1, &ub);
  for (LONG i = lb; i <= ub; ++i) {
    void* p = nullptr;
    SafeArrayPtrOfIndex(v.parray, &i, &p);
    out.push_back(vt == VT_R4 ? *static_cast<float*>(p) : *static_cast<double*>(p));
  }
  return out;
}

inline const char* kRun = "RunBlock, StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut";

}  // namespace fmmath::testing
