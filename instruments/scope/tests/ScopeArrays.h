// Arrays for Data puts: [plot, point] with a chosen element type and a value per element.
#pragma once

#include <cstring>
#include <functional>

#include "platform/com/SafeArray.h"

namespace fmvi::test {

using ValueAt = std::function<double(long plot, long point)>;

// Element type vt (R4, R8, I2, I4, CY or VARIANT holding R8); plots 0 gives a 1-D array.
inline fm::Variant plot_array(VARTYPE vt, ULONG plots, ULONG points, const ValueAt& value, LONG lbound = 0) {
  fm::SafeArray a = plots == 0 ? fm::SafeArray::create(vt, {{points, lbound}})
                               : fm::SafeArray::create(vt, {{plots, lbound}, {points, lbound}});
  const ULONG rows = plots == 0 ? 1 : plots;
  auto* bytes = static_cast<unsigned char*>(a.get()->pvData);
  const ULONG size = a.get()->cbElements;
  for (ULONG i = 0; i < points; ++i) {
    for (ULONG p = 0; p < rows; ++p) {
      void* at = bytes + (p + i * rows) * size;  // first index fastest
      const double x = value(static_cast<long>(p), static_cast<long>(i));
      switch (vt) {
        case VT_R4: { float f = static_cast<float>(x); std::memcpy(at, &f, sizeof f); break; }
        case VT_R8: std::memcpy(at, &x, sizeof x); break;
        case VT_I2: { SHORT s = static_cast<SHORT>(x); std::memcpy(at, &s, sizeof s); break; }
        case VT_I4: { LONG l = static_cast<LONG>(x); std::memcpy(at, &l, sizeof l); break; }
        case VT_CY: { LONGLONG c = static_cast<LONGLONG>(x * 10000); std::memcpy(at, &c, sizeof c); break; }
        case VT_VARIANT: { fm::Variant v(x); VariantCopy(static_cast<VARIANT*>(at), &v); break; }
        default: break;
      }
    }
  }
  return fm::Variant(std::move(a));
}

inline fm::Variant plot_array(ULONG plots, ULONG points, const ValueAt& value) {
  return plot_array(VT_R4, plots, points, value);
}

}  // namespace fmvi::test
