// VARIANT values for the tests of this folder: owned, copyable, and printable as "I4 7", "BSTR abc", "EMPTY".
#pragma once

#include <cstdio>
#include <string>

#include "platform/com/Dispatch.h"

namespace comtest::values {

// Owns one VARIANT and clears it at the end. A by-reference short points at the object's own
// m_short, so a copy must point at its own member; a plain VariantCopy would keep a pointer into
// the source.
class Value {
 public:
  Value() { VariantInit(&m_v); }
  Value(const Value& o) { VariantInit(&m_v); assign(o); }
  // Clearing comes before copying, so without the self check an assignment to itself would lose
  // the value.
  Value& operator=(const Value& o) { if (this != &o) { VariantClear(&m_v); assign(o); } return *this; }
  ~Value() { VariantClear(&m_v); }

  // Takes over the contents without copying, so the caller must not clear v afterwards.
  static Value adopt(const VARIANT& v) { Value r; r.m_v = v; return r; }
  static Value byref_short(SHORT s) {
    Value r;
    r.m_short = s;
    r.m_v.vt = VT_I2 | VT_BYREF;
    r.m_v.piVal = &r.m_short;
    return r;
  }

  // A shallow view for argument arrays; the Value keeps ownership.
  VARIANT get() const { return m_v; }
  // The old value is freed first because the receiver may overwrite the VARIANT without clearing
  // it.
  VARIANT* out() { VariantClear(&m_v); return &m_v; }

  // boolean(true) prints as "BOOL -1", since VARIANT_TRUE is -1; a by-reference short falls to the
  // default and prints as "vt 16386".
  std::string text() const {
    char buf[64];
    switch (m_v.vt) {
      case VT_EMPTY: return "EMPTY";
      case VT_I2: return "I2 " + std::to_string(m_v.iVal);
      case VT_I4: return "I4 " + std::to_string(m_v.lVal);
      case VT_BOOL: return "BOOL " + std::to_string(m_v.boolVal);
      case VT_R4: std::snprintf(buf, sizeof buf, "R4 %g", m_v.fltVal); return buf;
      case VT_R8: std::snprintf(buf, sizeof buf, "R8 %g", m_v.dblVal); return buf;
      case VT_BSTR: return "BSTR " + fm::bstr_to_utf8(m_v.bstrVal);
      default: return "vt " + std::to_string(m_v.vt);
    }
  }

 private:
  // Needs m_v to be empty on entry, because the by-reference branch overwrites it without
  // clearing.
  void assign(const Value& o) {
    if (o.m_v.vt == (VT_I2 | VT_BYREF)) {
      m_short = *o.m_v.piVal;
      m_v.vt = VT_I2 | VT_BYREF;
      m_v.piVal = &m_short;
    } else {
      VariantCopy(&m_v, &o.m_v);
    }
  }
  VARIANT m_v;
  SHORT m_short = 0;
};

inline Value i2(SHORT x) { VARIANT v{}; v.vt = VT_I2; v.iVal = x; return Value::adopt(v); }
inline Value i4(LONG x) { VARIANT v{}; v.vt = VT_I4; v.lVal = x; return Value::adopt(v); }
inline Value r4(float x) { VARIANT v{}; v.vt = VT_R4; v.fltVal = x; return Value::adopt(v); }
inline Value r8(double x) { VARIANT v{}; v.vt = VT_R8; v.dblVal = x; return Value::adopt(v); }
inline Value boolean(bool x) { VARIANT v{}; v.vt = VT_BOOL; v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; return Value::adopt(v); }
// The string allocated here belongs to the returned Value, whose destructor frees it.
inline Value bstr(const char* s) { VARIANT v{}; v.vt = VT_BSTR; v.bstrVal = fm::alloc_bstr_utf8(s); return Value::adopt(v); }
inline Value empty() { return Value(); }
inline Value byref_i2(SHORT x) { return Value::byref_short(x); }

}  // namespace comtest::values
