// Elements of the arrays the array blocks slice, index, join and gather: which element types a block stores,
// and reading, writing and copying one element by its indexes.
#pragma once

#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

namespace fmmath {

// Fixed-size values (I2, I4, R4, R8, CY, DATE, ERROR, BOOL, I1, UI1, UI2, UI4, INT, UINT), texts and decimals.
bool storable_element(VARTYPE vt);

// The element at indexes (in index order) of an array of a storable type, as a value of that type.
HRESULT read_element(SAFEARRAY* psa, VARTYPE vt, const LONG* indexes, fm::Variant& out);
// Writes value (of the array's storable element type) at indexes; a text is copied, the old one released.
HRESULT write_element(SAFEARRAY* psa, VARTYPE vt, const LONG* indexes, const VARIANT& value);
// Copies one element of any element type between two arrays of the same element type.
HRESULT copy_element(SAFEARRAY* from, const LONG* from_indexes, SAFEARRAY* to, const LONG* to_indexes);

// The bounds of dimension d (1-based, index order).
struct DimBounds {
  LONG lower = 0;
  LONG count = 0;
  LONG upper() const { return lower + count - 1; }
  bool contains(LONG i) const { return i >= lower && i <= upper(); }
};
DimBounds bounds_of(SAFEARRAY* psa, UINT d);

}  // namespace fmmath
