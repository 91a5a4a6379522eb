// The caller-buffer rule the recorder controls share for their "...Ex" methods.
#pragma once

#include "platform/com/SafeArray.h"

#include <algorithm>
#include <cstdint>

namespace recorder {

// The caller's buffer of T: a reference to its first element (it holds what the caller says), or an array of
// `element`, direct or by reference, holding at least `needed` elements; nullptr for anything else, a short
// array included.
template <class T>
T* caller_buffer(const VARIANT& v, VARTYPE element, std::uint64_t needed) {
  if (v.vt == (VT_BYREF | element)) return static_cast<T*>(v.byref);
  if ((v.vt & ~VT_BYREF) != (VT_ARRAY | element)) return nullptr;
  SAFEARRAY* psa = (v.vt & VT_BYREF) ? (v.pparray ? *v.pparray : nullptr) : v.parray;
  if (!psa || fm::safearray_count(psa) < needed) return nullptr;
  return static_cast<T*>(psa->pvData);
}

// The 16-bit word buffer of a method whose count arrives signed: a negative count needs nothing of an array.
inline std::int16_t* caller_words(const VARIANT& v, LONG wanted) {
  return caller_buffer<std::int16_t>(v, VT_I2, static_cast<std::uint64_t>(std::max<LONG>(wanted, 0)));
}

}  // namespace recorder
