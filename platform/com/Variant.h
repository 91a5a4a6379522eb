// VARIANT with the platform's VARTYPE numbering, CY and DECIMAL, VariantInit/Clear/Copy/CopyInd, and
// fm::Variant, the owning wrapper.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

// Currency: a 64-bit integer scaled by 10000.
union CY {
  struct { ULONG Lo; LONG Hi; };
  LONGLONG int64;
};

// 96-bit unsigned integer, a sign and a power-of-ten scale (0 to 28). Fills a whole VARIANT: wReserved is
// where the VARIANT keeps vt.
struct DECIMAL {
  USHORT wReserved;
  union {
    struct { BYTE scale; BYTE sign; };
    USHORT signscale;
  };
  ULONG Hi32;
  union {
    struct { ULONG Lo32; ULONG Mid32; };
    ULONGLONG Lo64;
  };
};
constexpr BYTE DECIMAL_NEG = 0x80;

struct VARIANT {
  union {
    struct {
      VARTYPE vt;
      WORD wReserved1, wReserved2, wReserved3;
      union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        DECIMAL* pdecVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        struct { void* pvRecord; void* pRecInfo; } brecVal;
      };
    };
    DECIMAL decVal;
  };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;
static_assert(sizeof(DECIMAL) == 16);
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*) || sizeof(VARIANT) == 16);

void VariantInit(VARIANT* pvarg);
// Releases what the VARIANT owns (BSTR, array, interface; never what a BYREF points at); leaves VT_EMPTY.
HRESULT VariantClear(VARIANT* pvarg);
// dest gets its own copy of src: arrays deep-copied, BSTRs copied, interfaces AddRef'd; BYREF copied as the
// reference. On failure dest is left as it was.
HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);
// As VariantCopy, but a BYREF source is copied as the value it refers to.
HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANT* pvargSrc);

namespace fm {

// Whether vt names a type a VARIANT may hold (with its ARRAY/BYREF flags).
bool is_valid_vartype(VARTYPE vt);
// Bytes a value of the base type takes in an array or behind a BYREF (VT_VARIANT: a whole VARIANT); 0 for a
// type without storage (EMPTY, NULL) or an unknown one.
std::size_t vartype_size(VARTYPE base);
// "I4", "BSTR", "ARRAY|R4", "BYREF|BOOL": for messages and test output.
std::string vartype_name(VARTYPE vt);
// "I4 5", "BSTR \"abc\"", "BOOL 1", "ARRAY|R4 [4x217]", "EMPTY": a short account of a value.
std::string describe(const VARIANT& v);

// VT_ERROR with DISP_E_PARAMNOTFOUND: an optional argument left out.
bool is_missing_arg(const VARIANT& v);

// ---- Variant: owns one VARIANT ------------------------------------------------------------------------------

class SafeArray;

// Derives from VARIANT so &v passes wherever a VARIANT* is expected.
class Variant : public VARIANT {
 public:
  Variant() { VariantInit(this); }
  Variant(bool b) : Variant() { vt = VT_BOOL; boolVal = b ? VARIANT_TRUE : VARIANT_FALSE; }
  Variant(std::int8_t x) : Variant() { vt = VT_I1; cVal = x; }
  Variant(std::uint8_t x) : Variant() { vt = VT_UI1; bVal = x; }
  Variant(std::int16_t x) : Variant() { vt = VT_I2; iVal = x; }
  Variant(std::uint16_t x) : Variant() { vt = VT_UI2; uiVal = x; }
  Variant(std::int32_t x) : Variant() { vt = VT_I4; lVal = x; }
  Variant(std::uint32_t x) : Variant() { vt = VT_UI4; ulVal = x; }
  Variant(std::int64_t x) : Variant() { vt = VT_I8; llVal = x; }
  Variant(std::uint64_t x) : Variant() { vt = VT_UI8; ullVal = x; }
  Variant(float x) : Variant() { vt = VT_R4; fltVal = x; }
  Variant(double x) : Variant() { vt = VT_R8; dblVal = x; }
  // Text becomes VT_BSTR (a failed allocation leaves a null BSTR, which reads as empty).
  Variant(std::u16string_view text) : Variant() { vt = VT_BSTR; bstrVal = alloc_bstr(text); }
  Variant(std::string_view utf8) : Variant() { vt = VT_BSTR; bstrVal = alloc_bstr_utf8(utf8); }
  Variant(const char* utf8) : Variant(std::string_view(utf8 ? utf8 : "")) {}
  Variant(const char16_t* text) : Variant(std::u16string_view(text ? text : u"")) {}
  Variant(const std::string& utf8) : Variant(std::string_view(utf8)) {}
  Variant(Bstr&& b) : Variant() { vt = VT_BSTR; bstrVal = b.detach(); }
  // Interfaces are AddRef'd; a null pointer is kept as a null object.
  Variant(IDispatch* p);
  Variant(IUnknown* p);
  // Takes over the array as VT_ARRAY | its element type.
  Variant(SafeArray&& a);

  Variant(const Variant& o) : Variant() { VariantCopy(this, &o); }
  Variant(Variant&& o) noexcept : VARIANT(static_cast<const VARIANT&>(o)) { VariantInit(&o); }
  ~Variant() { VariantClear(this); }
  Variant& operator=(const Variant& o) { if (this != &o) VariantCopy(this, &o); return *this; }
  Variant& operator=(Variant&& o) noexcept {
    if (this != &o) { VariantClear(this); static_cast<VARIANT&>(*this) = o; VariantInit(&o); }
    return *this;
  }

  static Variant boolean_raw(VARIANT_BOOL raw) { Variant v; v.vt = VT_BOOL; v.boolVal = raw; return v; }
  static Variant error(SCODE code) { Variant v; v.vt = VT_ERROR; v.scode = code; return v; }
  static Variant missing() { return error(DISP_E_PARAMNOTFOUND); }
  static Variant null() { Variant v; v.vt = VT_NULL; return v; }
  static Variant from_date(DATE d) { Variant v; v.vt = VT_DATE; v.date = d; return v; }
  static Variant currency(LONGLONG scaled) { Variant v; v.vt = VT_CY; v.cyVal.int64 = scaled; return v; }
  // The caller's own copy of src (E_OUTOFMEMORY leaves *hr set and the result empty).
  static Variant copy_of(const VARIANT& src, HRESULT* hr = nullptr);
  // Takes over the contents of a VARIANT the caller owns; src is left VT_EMPTY.
  static Variant adopt(VARIANT& src) { Variant v; static_cast<VARIANT&>(v) = src; VariantInit(&src); return v; }

  VARTYPE type() const { return vt; }
  bool is_empty() const { return vt == VT_EMPTY; }
  bool is_array() const { return (vt & VT_ARRAY) != 0; }
  void clear() { VariantClear(this); }
  // The caller's own copy in *out (out is cleared first).
  HRESULT copy_to(VARIANT* out) const { return VariantCopy(out, this); }
  // An array of numbers of the same type and shape as the one held (and not locked) is copied into it, in place.
  HRESULT copy_from(const VARIANT& src);
  // Hands the contents to the caller; this becomes VT_EMPTY.
  VARIANT detach() { VARIANT r = *this; VariantInit(this); return r; }

  // In-place conversion (VariantChangeType, flags 0, configured locale).
  HRESULT change_type(VARTYPE to, USHORT flags = 0);
  // Converted copies; nullopt when the conversion fails.
  std::optional<std::int32_t> to_i4() const;
  std::optional<double> to_r8() const;
  std::optional<bool> to_bool() const;
  std::optional<std::string> to_text() const;
};
// An array of Variant is an array of VARIANT (DISPPARAMS::rgvarg).
static_assert(sizeof(Variant) == sizeof(VARIANT));

}  // namespace fm
