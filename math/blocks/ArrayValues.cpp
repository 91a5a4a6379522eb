/*
 * Moves single elements in and out of SAFEARRAYs in two ways. read_element and write_element work
 * directly on the element's address and accept only the types storable_element passes;
 * copy_element goes through the SafeArray get and put calls and so also handles variants and
 * interface pointers. Texts are duplicated on the way, so source and target each own theirs.
 */
#include "math/blocks/ArrayValues.h"

#include <cstring>

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

namespace fmmath {

// Variants, interface pointers and 64-bit integers fall to the default and are refused.
bool storable_element(VARTYPE vt) {
  switch (vt) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_ERROR: case VT_BOOL:
    case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_INT: case VT_UINT: case VT_BSTR: case VT_DECIMAL:
      return true;
    default:
      return false;
  }
}

namespace {

// Where a fixed-size value lives in a VARIANT.
void* value_bytes(VARIANT& v) { return &v.llVal; }
// The value members of a VARIANT share one address, so llVal's serves each fixed-size type of up
// to 8 bytes. A DECIMAL starts elsewhere and needs its own branch.
const void* value_bytes(const VARIANT& v) { return &v.llVal; }

}  // namespace

// vt must be the array's real element type; it is not compared with the array. out is assigned
// last, so a failure leaves it untouched.
HRESULT read_element(SAFEARRAY* psa, VARTYPE vt, const LONG* indexes, fm::Variant& out) {
  if (!storable_element(vt)) return TYPE_E_TYPEMISMATCH;
  void* p = nullptr;
  if (HRESULT hr = SafeArrayPtrOfIndex(psa, indexes, &p); FAILED(hr)) return hr;
  fm::Variant value;
  if (vt == VT_BSTR) {
    BSTR text = *static_cast<BSTR*>(p);
    // Copying by length keeps embedded zero characters. A null text becomes an empty string, so a
    // null result can only mean out of memory.
    BSTR copy = SysAllocStringLen(text, text ? SysStringLen(text) : 0);
    if (!copy) return E_OUTOFMEMORY;
    value.vt = VT_BSTR;
    value.bstrVal = copy;
  } else if (vt == VT_DECIMAL) {
    // A decimal fills the whole variant; its reserved word is where the type goes.
    std::memcpy(&value.decVal, p, sizeof(DECIMAL));
    // Set after the copy, which overwrites the type field.
    value.vt = VT_DECIMAL;
  } else {
    std::memcpy(value_bytes(value), p, SafeArrayGetElemsize(psa));
    value.vt = vt;
  }
  out = std::move(value);
  return S_OK;
}

HRESULT write_element(SAFEARRAY* psa, VARTYPE vt, const LONG* indexes, const VARIANT& value) {
  // Nothing is converted: a VT_I4 value for a VT_R8 array is a type mismatch.
  if (!storable_element(vt) || value.vt != vt) return TYPE_E_TYPEMISMATCH;
  void* p = nullptr;
  if (HRESULT hr = SafeArrayPtrOfIndex(psa, indexes, &p); FAILED(hr)) return hr;
  if (vt == VT_BSTR) {
    BSTR copy = SysAllocStringLen(value.bstrVal, value.bstrVal ? SysStringLen(value.bstrVal) : 0);
    if (!copy) return E_OUTOFMEMORY;
    // The old text is freed only once the copy exists, so a failed allocation leaves the element
    // as it was.
    SysFreeString(*static_cast<BSTR*>(p));
    *static_cast<BSTR*>(p) = copy;
  } else if (vt == VT_DECIMAL) {
    DECIMAL d = value.decVal;
    // Inside a VARIANT this word holds the type, which must not end up in the array.
    d.wReserved = 0;
    std::memcpy(p, &d, sizeof d);
  } else {
    std::memcpy(p, value_bytes(value), SafeArrayGetElemsize(psa));
  }
  return S_OK;
}

HRESULT copy_element(SAFEARRAY* from, const LONG* from_indexes, SAFEARRAY* to, const LONG* to_indexes) {
  VARTYPE vt = VT_EMPTY;
  if (HRESULT hr = SafeArrayGetVartype(from, &vt); FAILED(hr)) return hr;
  switch (vt) {
    case VT_BSTR: {
      BSTR text = nullptr;
      if (HRESULT hr = SafeArrayGetElement(from, from_indexes, &text); FAILED(hr)) return hr;
      // SafeArrayPutElement takes a BSTR or interface pointer itself, other types by address. It
      // stores its own copy, so the temporary is freed whether or not the put succeeds.
      const HRESULT hr = SafeArrayPutElement(to, to_indexes, text);
      SysFreeString(text);
      return hr;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown* object = nullptr;
      if (HRESULT hr = SafeArrayGetElement(from, from_indexes, &object); FAILED(hr)) return hr;
      const HRESULT hr = SafeArrayPutElement(to, to_indexes, object);
      if (object) object->Release();
      return hr;
    }
    case VT_VARIANT: {
      fm::Variant value;
      if (HRESULT hr = SafeArrayGetElement(from, from_indexes, &value); FAILED(hr)) return hr;
      return SafeArrayPutElement(to, to_indexes, &value);
    }
    default: {
      alignas(16) unsigned char bytes[32] = {};
      // Checked before the get, which would otherwise write past the buffer. A DECIMAL, at 16
      // bytes, fits.
      if (SafeArrayGetElemsize(from) > sizeof bytes) return TYPE_E_TYPEMISMATCH;
      if (HRESULT hr = SafeArrayGetElement(from, from_indexes, bytes); FAILED(hr)) return hr;
      return SafeArrayPutElement(to, to_indexes, bytes);
    }
  }
}

DimBounds bounds_of(SAFEARRAY* psa, UINT d) {
  DimBounds b;
  LONG ub = -1;
  // On failure the result has lower 0 and count 0, so upper() is -1 and contains() is false for
  // every index.
  if (FAILED(SafeArrayGetLBound(psa, d, &b.lower)) || FAILED(SafeArrayGetUBound(psa, d, &ub))) return {};
  // Both bounds are inclusive: 2 to 5 gives 4, and an empty dimension of 0 to -1 gives 0.
  b.count = ub - b.lower + 1;
  return b;
}

}  // namespace fmmath
