// Temporary: the slice of BSTR, VARIANT and VariantChangeType that dispatch needs, used only until the value
// headers of this module exist. Each part steps aside as soon as its real header is present.
#pragma once

#include "platform/com/WinTypes.h"
#include "platform/com/HResult.h"

#if __has_include("platform/com/Bstr.h")
#include "platform/com/Bstr.h"
#else
// Defined only on this branch, so the preprocessor can tell these declarations from those of the
// real header.
#define FM_VALUE_STUB_BSTR 1
using BSTR = OLECHAR*;
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
void SysFreeString(BSTR s);
UINT SysStringLen(BSTR s);
#endif

#if __has_include("platform/com/Variant.h")
#include "platform/com/Variant.h"
#else
#define FM_VALUE_STUB_VARIANT 1
struct IUnknown;
struct IDispatch;
// The numbers agree with Variant.h, which also has VT_VOID and VT_HRESULT. The flags lie above the
// 12-bit mask: VT_ARRAY | VT_R4 is 0x2004, and masking with VT_TYPEMASK gives back 4.
enum VARENUM : VARTYPE {
  VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7, VT_BSTR = 8,
  VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13, VT_DECIMAL = 14, VT_I1 = 16,
  VT_UI1 = 17, VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21, VT_INT = 22, VT_UINT = 23,
  VT_ARRAY = 0x2000, VT_BYREF = 0x4000, VT_TYPEMASK = 0xFFF
};
struct SAFEARRAY;
// vt alone says which union member holds the value, so set both together. Unlike the VARIANT of
// Variant.h this one has no cyVal, decVal or pparray: code that touches a currency or decimal
// payload, or a referenced array, does not compile against it.
struct VARIANT {
  VARTYPE vt;
  WORD wReserved1, wReserved2, wReserved3;
  union {
    LONGLONG llVal; LONG lVal; BYTE bVal; SHORT iVal; float fltVal; double dblVal; VARIANT_BOOL boolVal;
    SCODE scode; DATE date; BSTR bstrVal; IUnknown* punkVal; IDispatch* pdispVal; SAFEARRAY* parray;
    BYTE* pbVal; SHORT* piVal; LONG* plVal; float* pfltVal; double* pdblVal; VARIANT_BOOL* pboolVal;
    SCODE* pscode; DATE* pdate; BSTR* pbstrVal; IUnknown** ppunkVal; IDispatch** ppdispVal; VARIANT* pvarVal;
    void* byref; char cVal; USHORT uiVal; ULONG ulVal; INT intVal; UINT uintVal;
    struct { void* pvRecord; void* pRecInfo; } rec;
  };
};
using VARIANTARG = VARIANT;
void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dst, const VARIANT* src);
HRESULT VariantCopyInd(VARIANT* dst, const VARIANT* src);
#endif

#if __has_include("platform/com/Convert.h")
#include "platform/com/Convert.h"
#else
#define FM_VALUE_STUB_CONVERT 1
// Only declared, like the functions above: a program that calls it must link a definition from
// elsewhere.
HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, USHORT flags, VARTYPE vt);
#endif
