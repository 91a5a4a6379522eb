// HRESULTs and status codes with the platform's numeric values.
#pragma once

#include "platform/com/WinTypes.h"

// Codes are written as unsigned hex and converted here, since a value such as 0x80004005 does not
// fit a signed 32-bit HRESULT. It becomes negative, which is how failures are told from successes.
constexpr HRESULT hr_of(std::uint32_t v) { return static_cast<HRESULT>(v); }

constexpr HRESULT S_OK = 0;
// A success code too: a test for a non-negative value accepts it, a comparison with S_OK does not.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hr_of(0x80004001);
constexpr HRESULT E_NOINTERFACE = hr_of(0x80004002);
constexpr HRESULT E_POINTER = hr_of(0x80004003);
constexpr HRESULT E_ABORT = hr_of(0x80004004);
constexpr HRESULT E_FAIL = hr_of(0x80004005);
constexpr HRESULT E_UNEXPECTED = hr_of(0x8000FFFF);
// From here to E_INVALID_DATA the low 16 bits are Win32 error codes: HRESULT_FROM_WIN32(5) equals
// E_ACCESSDENIED and HRESULT_FROM_WIN32(87) equals E_INVALIDARG.
constexpr HRESULT E_ACCESSDENIED = hr_of(0x80070005);
constexpr HRESULT E_HANDLE = hr_of(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = hr_of(0x8007000E);
constexpr HRESULT E_INVALIDARG = hr_of(0x80070057);
constexpr HRESULT E_INVALID_DATA = hr_of(0x8007000D);

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hr_of(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = hr_of(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = hr_of(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = hr_of(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = hr_of(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = hr_of(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = hr_of(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = hr_of(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = hr_of(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = hr_of(0x8002000B);
constexpr HRESULT DISP_E_ARRAYISLOCKED = hr_of(0x8002000D);
constexpr HRESULT DISP_E_BADPARAMCOUNT = hr_of(0x8002000E);
constexpr HRESULT TYPE_E_TYPEMISMATCH = hr_of(0x80028CA0);
constexpr HRESULT TYPE_E_OUTOFBOUNDS = hr_of(0x80028CA1);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = hr_of(0x8002802B);

constexpr HRESULT CLASS_E_NOAGGREGATION = hr_of(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hr_of(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = hr_of(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = hr_of(0x800401F3);
// The two SELFREG codes have the same values as CONNECT_E_NOCONNECTION and CONNECT_E_ADVISELIMIT
// below. The number alone does not tell them apart, and a switch with a case for both would not
// compile.
constexpr HRESULT SELFREG_E_TYPELIB = hr_of(0x80040200);
constexpr HRESULT SELFREG_E_CLASS = hr_of(0x80040201);
constexpr HRESULT CONNECT_E_NOCONNECTION = hr_of(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = hr_of(0x80040201);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = hr_of(0x80040202);

// Runtime errors of the forms runtime and the control base: 0x800A0000 + n.
constexpr HRESULT CTL_E_ILLEGALFUNCTIONCALL = hr_of(0x800A0005);
constexpr HRESULT CTL_E_OVERFLOW = hr_of(0x800A0006);
constexpr HRESULT CTL_E_TYPEMISMATCH = hr_of(0x800A000D);
// 0x17C is 380, so this carries runtime error 380; the four below carry 381, 383, 387 and 394.
constexpr HRESULT CTL_E_INVALIDPROPERTYVALUE = hr_of(0x800A017C);
constexpr HRESULT CTL_E_INVALIDPROPERTYARRAYINDEX = hr_of(0x800A017D);
constexpr HRESULT CTL_E_SETNOTSUPPORTED = hr_of(0x800A017F);
constexpr HRESULT CTL_E_SETNOTPERMITTED = hr_of(0x800A0183);
constexpr HRESULT CTL_E_GETNOTSUPPORTED = hr_of(0x800A018A);

// A Win32 error code carried as an HRESULT (0x8007xxxx).
constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t code) {
  // Zero is handled apart, or success would come out as the failure 0x80070000. Bits above the low
  // 16 are dropped: 0x10005 gives 0x80070005.
  return code == 0 ? S_OK : hr_of((code & 0xFFFF) | 0x80070000u);
}

// Board-library codes reach the blocks with these bits added.
constexpr std::uint32_t BOARD_CODE_MARK = 0x0F000000;

namespace fm {
// "0x80004005" style text, for messages and test output.
const char* hresult_name(HRESULT hr);
}  // namespace fm
