// Reading the block values the math blocks take (numbers and arrays of numbers in VARIANTs) and making the
// arrays they put out.
#pragma once

#include <optional>
#include <span>

#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

namespace fmmath {

// The array a value holds, directly or by reference; nullptr for anything else.
SAFEARRAY* array_of(const VARIANT& value);
// The element type of that array (VT_EMPTY when there is none).
VARTYPE element_type_of(const VARIANT& value);
// The value itself when it is held by reference (VT_BYREF | VT_VARIANT looked through as well).
const VARIANT& deref(const VARIANT& value);

// A numeric element of the given type at p: I1, I2, I4, INT, UI1, UI2, UI4, UINT (by their own width and
// signedness), R4 and R8; nullopt for other types.
std::optional<double> numeric_element(VARTYPE vt, const void* p);
bool numeric_type(VARTYPE vt);

// A new one-dimensional array of R4 (or R8) with the given lower bound holding the values.
fm::Variant float_array(std::span<const float> values, LONG lbound = 0);
fm::Variant double_array(std::span<const double> values, LONG lbound = 0);

}  // namespace fmmath
