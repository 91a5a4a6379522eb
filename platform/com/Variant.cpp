// VARIANT lifetime: init, clear, copy, copy of the referred value; and fm::Variant's helpers.
#include "platform/com/Variant.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/com/Convert.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Unknown.h"

namespace {

// IDispatch derives from IUnknown alone, so a dispatch pointer is also its IUnknown pointer; this lets VARIANT
// handling count references without the dispatch declarations.
IUnknown* as_unknown(IDispatch* p) { return reinterpret_cast<IUnknown*>(p); }

// Expects the ARRAY and BYREF flags to be masked off already. The gap at 15 is refused, and so are
// VT_VOID and VT_HRESULT, although vartype_name can print them.
bool base_type_ok(VARTYPE base) {
  switch (base) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_VARIANT: case VT_UNKNOWN:
    case VT_DECIMAL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

// Copies by byte length, so embedded nuls and an odd last byte survive. Null in gives null out;
// callers must therefore look at the source to tell a null string from a failed allocation.
BSTR copy_bstr(BSTR b) {
  return b ? SysAllocStringByteLen(reinterpret_cast<const char*>(b), SysStringByteLen(b)) : nullptr;
}

// out is empty; fills it with its own copy of src (which is not BYREF-dereferenced).
HRESULT copy_into(VARIANT& out, const VARIANT& src) {
  // Checking here lets the default case below treat whatever is left as plain data that owns
  // nothing.
  if (!fm::is_valid_vartype(src.vt)) return DISP_E_BADVARTYPE;
  // Tested before VT_ARRAY because a type may carry both flags: BYREF | ARRAY | I4 must copy the
  // pointer, not the array behind it.
  if (src.vt & VT_BYREF) {
    out = src;
    return S_OK;
  }
  if (src.vt & VT_ARRAY) {
    SAFEARRAY* copy = nullptr;
    // out is written only once the copy exists, so a failure leaves it empty and the caller has
    // nothing to release.
    const HRESULT hr = SafeArrayCopy(src.parray, &copy);
    if (FAILED(hr)) return hr;
    out = src;
    out.parray = copy;
    return S_OK;
  }
  switch (src.vt) {
    case VT_BSTR: {
      BSTR c = copy_bstr(src.bstrVal);
      if (src.bstrVal && !c) return E_OUTOFMEMORY;
      out = src;
      out.bstrVal = c;
      return S_OK;
    }
    case VT_UNKNOWN:
      // The bitwise copy below makes a second owner of the same object, and VariantClear will
      // release each of them once.
      if (src.punkVal) src.punkVal->AddRef();
      out = src;
      return S_OK;
    case VT_DISPATCH:
      if (src.pdispVal) as_unknown(src.pdispVal)->AddRef();
      out = src;
      return S_OK;
    default:
      out = src;  // scalars, and DECIMAL, which fills the whole VARIANT
      return S_OK;
  }
}

}  // namespace

void VariantInit(VARIANT* pvarg) {
  if (!pvarg) return;
  std::memset(static_cast<void*>(pvarg), 0, sizeof(VARIANT));
  pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  // An unknown type is left untouched, since there is no telling what its payload would need
  // released.
  if (!fm::is_valid_vartype(pvarg->vt)) return DISP_E_BADVARTYPE;
  if (!(pvarg->vt & VT_BYREF)) {
    if (pvarg->vt & VT_ARRAY) {
      const HRESULT hr = SafeArrayDestroy(pvarg->parray);
      // Returns before VariantInit, so an array that cannot be destroyed, such as a locked one,
      // stays with its owner instead of being leaked.
      if (FAILED(hr)) return hr;
    } else if (pvarg->vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (pvarg->vt == VT_UNKNOWN) {
      if (pvarg->punkVal) pvarg->punkVal->Release();
    } else if (pvarg->vt == VT_DISPATCH) {
      if (pvarg->pdispVal) as_unknown(pvarg->pdispVal)->Release();
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  VARIANT tmp;
  VariantInit(&tmp);
  // The copy is finished before the destination is cleared. A failed copy thus leaves the
  // destination intact, and the source may even be an element of the array that the destination is
  // about to destroy.
  HRESULT hr = copy_into(tmp, *pvargSrc);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    // The destination refused to be cleared, so the new copy has no owner and is released here.
    VariantClear(&tmp);
    return hr;
  }
  *pvargDest = tmp;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANT* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  if (!fm::is_valid_vartype(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (!pvargSrc->byref) return E_INVALIDARG;
  const VARTYPE vt = static_cast<VARTYPE>(pvargSrc->vt & ~VT_BYREF);
  VARIANT value;
  VariantInit(&value);
  if (vt == VT_VARIANT) {
    const VARIANT& inner = *pvargSrc->pvarVal;
    // Only one level of nesting is followed. A reference to a VARIANT that is itself BYREF |
    // VARIANT is refused, so the recursive call on the next line cannot recurse again, not even on
    // a chain that leads back to itself.
    if (inner.vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
    if (inner.vt & VT_BYREF) return VariantCopyInd(pvarDest, &inner);
    value = inner;
  } else if (vt == VT_DECIMAL) {
    value.decVal = *pvargSrc->pdecVal;
    // decVal covers the whole VARIANT and its wReserved lies on top of vt, so the type has to be
    // set after the decimal is copied.
    value.vt = VT_DECIMAL;
  } else if (vt & VT_ARRAY) {
    value.vt = vt;
    value.parray = *pvargSrc->pparray;
  } else {
    value.vt = vt;
    // Reads just as many bytes as the type has: a BYREF | I2 copies 2, and the rest of the union
    // keeps the zeros from VariantInit.
    std::memcpy(&value.llVal, pvargSrc->byref, fm::vartype_size(vt));
  }
  // value borrows the referred contents; copy_into gives dest its own.
  VARIANT tmp;
  VariantInit(&tmp);
  HRESULT hr = copy_into(tmp, value);
  if (FAILED(hr)) return hr;
  // Cleared only after the copy is made, because the reference may point into the destination
  // itself, for example at its own bstrVal.
  hr = VariantClear(pvarDest);
  if (FAILED(hr)) {
    VariantClear(&tmp);
    return hr;
  }
  *pvarDest = tmp;
  return S_OK;
}

namespace fm {

// Splits vt into base and flags and checks both. 0x2004 (ARRAY | R4) passes; 0x1004 fails on an
// unknown flag; ARRAY | EMPTY fails, as there is nothing to store; VT_VARIANT passes only with a
// flag, since a VARIANT cannot hold another one directly.
bool is_valid_vartype(VARTYPE vt) {
  const VARTYPE base = vt & VT_TYPEMASK;
  const VARTYPE flags = vt & ~VT_TYPEMASK;
  if (flags & ~(VT_ARRAY | VT_BYREF)) return false;
  if (!base_type_ok(base)) return false;
  if (flags && (base == VT_EMPTY || base == VT_NULL)) return false;
  if (base == VT_VARIANT && !flags) return false;
  return true;
}

// VariantCopyInd uses this as its memcpy length, so a size larger than the real one would read
// past the referred value.
std::size_t vartype_size(VARTYPE base) {
  switch (base) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN: return sizeof(void*);
    case VT_DECIMAL: return sizeof(DECIMAL);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return (base & VT_ARRAY) ? sizeof(SAFEARRAY*) : 0;
  }
}

std::string vartype_name(VARTYPE vt) {
  // Indexed by the VARTYPE number, so the order is fixed; "15" fills the place of a number without
  // a type. Numbers past the end print as digits.
  static const char* const names[] = {"EMPTY", "NULL", "I2", "I4", "R4", "R8", "CY", "DATE", "BSTR", "DISPATCH",
                                      "ERROR", "BOOL", "VARIANT", "UNKNOWN", "DECIMAL", "15", "I1", "UI1", "UI2",
                                      "UI4", "I8", "UI8", "INT", "UINT", "VOID", "HRESULT"};
  std::string r;
  if (vt & VT_BYREF) r += "BYREF|";
  if (vt & VT_ARRAY) r += "ARRAY|";
  const VARTYPE base = vt & VT_TYPEMASK;
  if (base < std::size(names)) r += names[base];
  else r += std::to_string(base);
  return r;
}

// The in-place copy is tried only when both sides are arrays of the same type and neither is a
// reference. If it declines, VariantCopy does the full job and replaces the old array.
HRESULT Variant::copy_from(const VARIANT& src) {
  // Values of one shape flow through the same members chunk after chunk: this saves an allocation and a release.
  if (vt == src.vt && (vt & VT_ARRAY) && !(vt & VT_BYREF) && copy_plain_array_over(src.parray, parray)) return S_OK;
  return VariantCopy(this, &src);
}

bool is_missing_arg(const VARIANT& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }

namespace {
template <class T>
std::string number_text(T x) {
  // to_chars writes the shortest text that reads back to the same value and adds no terminator,
  // hence the end pointer. Keeping T as float prints 0.1f as 0.1 rather than with the extra digits
  // of its double value.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}
}  // namespace

std::string describe(const VARIANT& v) {
  std::string r = vartype_name(v.vt);
  // A reference is described by type alone; the pointer is not followed.
  if (v.vt & VT_BYREF) return r;
  if (v.vt & VT_ARRAY) {
    r += " [";
    if (v.parray) {
      for (UINT d = 1; d <= SafeArrayGetDim(v.parray); ++d) {
        LONG lb = 0, ub = 0;
        SafeArrayGetLBound(v.parray, d, &lb);
        SafeArrayGetUBound(v.parray, d, &ub);
        if (d > 1) r += "x";
        // Widened before subtracting, because bounds far apart overflow a LONG. Bounds 1 to 4
        // print as "4@1", bounds 0 to 3 as "4".
        r += std::to_string(std::int64_t(ub) - lb + 1);
        if (lb != 0) r += "@" + std::to_string(lb);
      }
    } else {
      r += "null";
    }
    return r + "]";
  }
  switch (v.vt) {
    case VT_EMPTY: case VT_NULL: return r;
    case VT_I1: return r + " " + std::to_string(v.cVal);
    case VT_UI1: return r + " " + std::to_string(v.bVal);
    case VT_I2: return r + " " + std::to_string(v.iVal);
    case VT_UI2: return r + " " + std::to_string(v.uiVal);
    // Prints the stored number, so VARIANT_TRUE shows as -1 and a raw 1 as 1.
    case VT_BOOL: return r + " " + std::to_string(v.boolVal);
    case VT_I4: case VT_INT: return r + " " + std::to_string(v.lVal);
    case VT_UI4: case VT_UINT: return r + " " + std::to_string(v.ulVal);
    case VT_I8: return r + " " + std::to_string(v.llVal);
    case VT_UI8: return r + " " + std::to_string(v.ullVal);
    case VT_R4: return r + " " + number_text(v.fltVal);
    case VT_R8: case VT_DATE: return r + " " + number_text(v.dblVal);
    // Shown unscaled to stay exact: 1.5 is stored as 15000 and prints as "15000/10000".
    case VT_CY: return r + " " + std::to_string(v.cyVal.int64) + "/10000";
    case VT_ERROR: {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(v.scode));
      return r + " " + hex;
    }
    case VT_BSTR: return r + " \"" + bstr_to_utf8(v.bstrVal) + "\"";
    case VT_DISPATCH: case VT_UNKNOWN: return r + (v.punkVal ? " object" : " nothing");
    case VT_DECIMAL: {
      VARIANT text;
      VariantInit(&text);
      if (SUCCEEDED(VariantChangeType(&text, &v, 0, VT_BSTR))) r += " " + bstr_to_utf8(text.bstrVal);
      VariantClear(&text);
      return r;
    }
    default: return r;
  }
}

// ---- Variant ----------------------------------------------------------------------------------------------------

Variant::Variant(IDispatch* p) : Variant() {
  vt = VT_DISPATCH;
  pdispVal = p;
  if (p) as_unknown(p)->AddRef();
}

Variant::Variant(IUnknown* p) : Variant() {
  vt = VT_UNKNOWN;
  punkVal = p;
  if (p) p->AddRef();
}

Variant::Variant(SafeArray&& a) : Variant() {
  // An empty SafeArray gives VT_EMPTY, not an array type with a null pointer.
  if (!a) return;
  vt = static_cast<VARTYPE>(VT_ARRAY | a.vartype());
  parray = a.detach();
}

Variant Variant::copy_of(const VARIANT& src, HRESULT* hr) {
  Variant v;
  const HRESULT h = VariantCopy(&v, &src);
  if (hr) *hr = h;
  return v;
}

HRESULT Variant::change_type(VARTYPE to, USHORT flags) { return VariantChangeType(this, this, flags, to); }

namespace {
HRESULT converted(const VARIANT& from, VARTYPE to, Variant& out) { return VariantChangeType(&out, &from, 0, to); }
}  // namespace

std::optional<std::int32_t> Variant::to_i4() const {
  Variant out;
  if (FAILED(converted(*this, VT_I4, out))) return std::nullopt;
  return out.lVal;
}

std::optional<double> Variant::to_r8() const {
  Variant out;
  if (FAILED(converted(*this, VT_R8, out))) return std::nullopt;
  return out.dblVal;
}

std::optional<bool> Variant::to_bool() const {
  Variant out;
  if (FAILED(converted(*this, VT_BOOL, out))) return std::nullopt;
  return out.boolVal != 0;
}

std::optional<std::string> Variant::to_text() const {
  Variant out;
  if (FAILED(converted(*this, VT_BSTR, out))) return std::nullopt;
  // The text is converted to a std::string before out goes out of scope and frees its BSTR.
  return bstr_to_utf8(out.bstrVal);
}

}  // namespace fm
