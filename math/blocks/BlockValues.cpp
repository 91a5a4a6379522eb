/*
 * Unwraps VARIANTs that hold their value by reference, reads single array elements as doubles, and
 * packs spans of floats or doubles into new arrays. Array queries go through deref first, so
 * element_type_of reports on the same array that array_of returns. numeric_type lists the types
 * numeric_element accepts, so the two switches must change together.
 */
#include "math/blocks/BlockValues.h"

#include <cstring>

namespace fmmath {

const VARIANT& deref(const VARIANT& value) {
  // Follows nested references to any depth; a null pvarVal ends the walk and the reference itself
  // is returned. The result refers into the caller's data and must not outlive it.
  if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) return deref(*value.pvarVal);
  return value;
}

SAFEARRAY* array_of(const VARIANT& value) {
  const VARIANT& v = deref(value);
  if (!(v.vt & VT_ARRAY)) return nullptr;
  // By reference the union holds a pointer to the array pointer, hence the extra step. The array
  // still belongs to the VARIANT.
  if (v.vt & VT_BYREF) return v.pparray ? *v.pparray : nullptr;
  return v.parray;
}

VARTYPE element_type_of(const VARIANT& value) {
  SAFEARRAY* psa = array_of(value);
  if (!psa) return VT_EMPTY;
  VARTYPE vt = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(psa, &vt))) return VT_EMPTY;
  return vt;
}

std::optional<double> numeric_element(VARTYPE vt, const void* p) {
  switch (vt) {
    // Copying the bytes puts no alignment demand on p.
    case VT_I1: { std::int8_t x; std::memcpy(&x, p, sizeof x); return x; }
    case VT_UI1: { std::uint8_t x; std::memcpy(&x, p, sizeof x); return x; }
    case VT_I2: { std::int16_t x; std::memcpy(&x, p, sizeof x); return x; }
    case VT_UI2: { std::uint16_t x; std::memcpy(&x, p, sizeof x); return x; }
    case VT_I4:
    case VT_INT: { std::int32_t x; std::memcpy(&x, p, sizeof x); return x; }
    case VT_UI4:
    case VT_UINT: { std::uint32_t x; std::memcpy(&x, p, sizeof x); return x; }
    case VT_R4: { float x; std::memcpy(&x, p, sizeof x); return x; }
    case VT_R8: { double x; std::memcpy(&x, p, sizeof x); return x; }
    default: return std::nullopt;
  }
}

bool numeric_type(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_INT: case VT_UI4: case VT_UINT:
    case VT_R4: case VT_R8:
      return true;
    default:
      return false;
  }
}

fm::Variant float_array(std::span<const float> values, LONG lbound) {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_R4, static_cast<ULONG>(values.size()), lbound);
  // A failed creation ends in an empty Variant, before anything is written through out.
  if (!a) return {};
  std::span<float> out = a.elements<float>();
  std::copy(values.begin(), values.end(), out.begin());
  return fm::Variant(std::move(a));
}

fm::Variant double_array(std::span<const double> values, LONG lbound) {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_R8, static_cast<ULONG>(values.size()), lbound);
  if (!a) return {};
  std::span<double> out = a.elements<double>();
  std::copy(values.begin(), values.end(), out.begin());
  return fm::Variant(std::move(a));
}

}  // namespace fmmath
