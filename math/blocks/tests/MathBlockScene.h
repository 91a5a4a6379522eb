// The math blocks' fixture: one block placed in the headless container, late-bound calls, scripted sinks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "platform/com/SafeArray.h"
#include "platform/ole/PropertyBag.h"
#include "testing/BlockScene.h"

namespace fmmath::testing {

// Block T placed as "Block1", new or from a bag, with the error service registered.
template <class T>
class Scene : public fm::testing::BlockScene<T> {
 public:
  explicit Scene(bool user_mode = true, IPropertyBag* bag = nullptr)
      : fm::testing::BlockScene<T>(user_mode, bag, fm::testing::ErrorServiceUse::Registered) {}
  // What a Wire's Initialize does to every block of its window.
  void wire() {
    fm::testing::BlockScene<T>::wire();
    this->box.clear_trace();
  }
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

using fm::testing::kRun;

}  // namespace fmmath::testing
