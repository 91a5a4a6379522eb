// Temporary stand-ins, compiled only while the real value headers are missing (see ValueStubs.h).
#include "platform/com/ValueStubs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com/Unknown.h"

#ifdef FM_VALUE_STUB_BSTR
// The block holds a 4-byte length in bytes, the text and a terminator, and the returned pointer is
// to the text. Three characters take 4 + 8 = 12 bytes with a stored length of 6. A null text gives
// len zero characters.
BSTR SysAllocStringLen(const OLECHAR* text, UINT len) {
  auto* block = static_cast<unsigned char*>(std::malloc(4 + (len + 1) * sizeof(OLECHAR)));
  if (!block) return nullptr;
  const std::uint32_t bytes = len * sizeof(OLECHAR);
  std::memcpy(block, &bytes, 4);
  auto* s = reinterpret_cast<OLECHAR*>(block + 4);
  if (text) std::memcpy(s, text, len * sizeof(OLECHAR));
  else std::memset(s, 0, len * sizeof(OLECHAR));
  s[len] = 0;
  return s;
}
BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  UINT n = 0;
  while (text[n]) ++n;
  return SysAllocStringLen(text, n);
}
// Steps back over the length prefix to the address malloc returned, so only strings from the
// allocators above may come here.
void SysFreeString(BSTR s) { if (s) std::free(reinterpret_cast<unsigned char*>(s) - 4); }
// Reads the prefix instead of searching for a terminator, so embedded zeros count.
UINT SysStringLen(BSTR s) {
  if (!s) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<unsigned char*>(s) - 4, 4);
  return bytes / sizeof(OLECHAR);
}
#endif

#ifdef FM_VALUE_STUB_VARIANT
void VariantInit(VARIANT* v) { std::memset(v, 0, sizeof *v); }
HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // Only strings and interface pointers are released here. A by-reference type has VT_BYREF in vt
  // and matches neither case, so what it points to stays with its owner.
  switch (v->vt) {
    case VT_BSTR: SysFreeString(v->bstrVal); break;
    case VT_DISPATCH: case VT_UNKNOWN: if (v->punkVal) v->punkVal->Release(); break;
    default: break;
  }
  VariantInit(v);
  return S_OK;
}
HRESULT VariantCopy(VARIANT* dst, const VARIANT* src) {
  if (!dst || !src) return E_INVALIDARG;
  if (dst == src) return S_OK;
  // dst must already hold a valid value, since its old content is released here. The bitwise copy
  // that follows still shares src's string or interface until the branches below give dst its own.
  VariantClear(dst);
  *dst = *src;
  if (src->vt == VT_BSTR && src->bstrVal) {
    dst->bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (!dst->bstrVal) { VariantInit(dst); return E_OUTOFMEMORY; }
  } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
    src->punkVal->AddRef();
  } else if (src->vt & VT_ARRAY) {
    // Drops the shared array pointer without releasing it, leaving dst empty.
    VariantInit(dst);
    return DISP_E_BADVARTYPE;
  }
  return S_OK;
}
HRESULT VariantCopyInd(VARIANT* dst, const VARIANT* src) {
  if (!src) return E_INVALIDARG;
  if (!(src->vt & VT_BYREF)) return VariantCopy(dst, src);
  // Follows one level only: an inner by-reference value is copied as it is.
  if (src->vt == (VT_BYREF | VT_VARIANT)) return VariantCopy(dst, src->pvarVal);
  // v only borrows the string or interface behind the reference. It is never cleared, as that
  // would free the owner's value; VariantCopy makes the copy dst owns.
  VARIANT v;
  VariantInit(&v);
  v.vt = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
  switch (v.vt) {
    case VT_I2: case VT_BOOL: v.iVal = *src->piVal; break;
    case VT_I4: case VT_ERROR: v.lVal = *src->plVal; break;
    case VT_R4: v.fltVal = *src->pfltVal; break;
    case VT_R8: case VT_DATE: v.dblVal = *src->pdblVal; break;
    case VT_UI1: v.bVal = *src->pbVal; break;
    case VT_BSTR: v.bstrVal = *src->pbstrVal; break;
    case VT_DISPATCH: case VT_UNKNOWN: v.punkVal = *src->ppunkVal; break;
    default: return DISP_E_BADVARTYPE;
  }
  return VariantCopy(dst, &v);
}
#endif

#ifdef FM_VALUE_STUB_CONVERT
namespace {
bool as_double(const VARIANT& v, double* out) {
  switch (v.vt) {
    case VT_EMPTY: *out = 0; return true;
    case VT_I2: *out = v.iVal; return true;
    case VT_BOOL: *out = v.boolVal; return true;
    case VT_I4: *out = v.lVal; return true;
    case VT_R4: *out = v.fltVal; return true;
    case VT_R8: *out = v.dblVal; return true;
    case VT_UI1: *out = v.bVal; return true;
    case VT_BSTR: {
      std::string s;
      for (UINT i = 0; i < SysStringLen(v.bstrVal); ++i) s += static_cast<char>(v.bstrVal[i]);
      char* end = nullptr;
      *out = std::strtod(s.c_str(), &end);
      // The whole string must be a number: "12" passes, while "12x" and an empty string are
      // refused.
      return !s.empty() && end && *end == 0;
    }
    default: return false;
  }
}
}  // namespace

// Works on a resolved copy of src and builds the result in out, so dst keeps its old value on
// failure and may be the same variant as src.
HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, USHORT, VARTYPE vt) {
  if (!dst || !src) return E_INVALIDARG;
  VARIANT in;
  VariantInit(&in);
  HRESULT hr = VariantCopyInd(&in, src);
  if (FAILED(hr)) return hr;
  VARIANT out;
  VariantInit(&out);
  double d = 0;
  hr = S_OK;
  if (vt == in.vt) {
    hr = VariantCopy(&out, &in);
  } else if (vt == VT_VARIANT) {
    hr = VariantCopy(&out, &in);
  } else if (vt == VT_BSTR && in.vt != VT_BSTR && as_double(in, &d)) {
    // True is written as "-1", matching its numeric value. Other whole numbers lose the decimals
    // to_string adds: 5 becomes "5", not "5.000000".
    std::string s = in.vt == VT_BOOL ? (in.boolVal ? "-1" : "0") : std::to_string(d);
    if (in.vt != VT_BOOL && std::floor(d) == d) s = std::to_string(static_cast<long long>(d));
    std::u16string w(s.begin(), s.end());
    out.vt = VT_BSTR;
    out.bstrVal = SysAllocString(w.c_str());
  } else if (!as_double(in, &d)) {
    hr = DISP_E_TYPEMISMATCH;
  } else {
    out.vt = vt;
    switch (vt) {
      case VT_I2:
        // The range is checked after rounding. In the default rounding mode halves go to the even
        // neighbour, so 2.5 gives 2 and 3.5 gives 4; 32767.4 still fits, but 32767.5 rounds to
        // 32768 and overflows.
        if (std::nearbyint(d) < -32768 || std::nearbyint(d) > 32767) hr = DISP_E_OVERFLOW;
        else out.iVal = static_cast<SHORT>(std::nearbyint(d));
        break;
      case VT_I4:
        if (std::nearbyint(d) < -2147483648.0 || std::nearbyint(d) > 2147483647.0) hr = DISP_E_OVERFLOW;
        else out.lVal = static_cast<LONG>(std::nearbyint(d));
        break;
      case VT_UI1:
        if (std::nearbyint(d) < 0 || std::nearbyint(d) > 255) hr = DISP_E_OVERFLOW;
        else out.bVal = static_cast<BYTE>(std::nearbyint(d));
        break;
      case VT_R4: out.fltVal = static_cast<float>(d); break;
      case VT_R8: case VT_DATE: out.dblVal = d; break;
      case VT_BOOL: out.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
      default: hr = DISP_E_TYPEMISMATCH; break;
    }
  }
  VariantClear(&in);
  if (FAILED(hr)) { VariantClear(&out); return hr; }
  // The assignment below moves ownership of any string or interface from out to dst, so out must
  // not be cleared afterwards.
  VariantClear(dst);
  *dst = out;
  return S_OK;
}
#endif
