/*
 * Implements the automation object the tests drive, together with the tables that describe it.
 * Callers reach its members through the dispatch table, while the event table, coclass and library
 * descriptions supply its type information. Setting Count and calling Tick fire Changed, and Press
 * fires KeyPress. Refused values are reported through fm::raise and leave the state as it was.
 */
#include "platform/com/tests/Gauge.h"

#include <string>

namespace comtest {

using M = fm::Members<Gauge>;

// Built on the first call and shared by all instances. The VT codes give the result or property
// type first, then the parameters, and must match the C++ signatures: Item is an R8 indexed by an
// I4. Parameters from the optional_from position on may be left out.
const fm::DispatchTable& Gauge::dispatch_table() {
  static const fm::DispatchTable table(DIID_DGauge, "_DGauge", {
      M::prop<&Gauge::get_Interval, &Gauge::put_Interval, VT_R4>("Interval", kInterval),
      M::prop<&Gauge::get_Count, &Gauge::put_Count, VT_I4>("Count", kCount).alias("Counter"),
      M::prop<&Gauge::get_Armed, &Gauge::put_Armed, VT_BOOL>("Armed", kArmed),
      M::prop<&Gauge::get_Value, &Gauge::put_Value, VT_VARIANT>("Value", kValue),
      M::put<&Gauge::put_Reset, VT_VARIANT>("Reset", kReset),
      M::prop<&Gauge::get_Item, &Gauge::put_Item, VT_R8, VT_I4>("Item", kItem),
      M::get<&Gauge::get_Name, VT_BSTR>("Name", kName),
      M::method<&Gauge::Tick, VT_EMPTY>("Tick", kTick),
      M::method<&Gauge::Subtract, VT_I4, VT_I4, VT_I4>("Subtract", kSubtract),
      M::method<&Gauge::Describe, VT_BSTR, VT_VARIANT, VT_VARIANT>("Describe", kDescribe).optional_from(1),
      M::method<&Gauge::Press, VT_I2, VT_I2>("Press", kPress),
      M::method<&Gauge::Fail, VT_EMPTY, VT_I4>("Fail", kFail),
      M::prop<&Gauge::get_Caption, &Gauge::put_Caption, VT_BSTR, VT_VARIANT>("Caption", kCaption).optional_from(0),
  }, /*default member*/ kValue);
  return table;
}

// The types listed here must agree with the arguments the methods fire, including the by-reference
// flag on KeyPress.
const fm::EventTable& Gauge::event_table() {
  static const fm::EventTable table(DIID_DGaugeEvents, "_DGaugeEvents", {
      {"Changed", kChanged, {VT_I4}},
      {"KeyPress", kKeyPress, {VT_I2 | VT_BYREF}},
  });
  return table;
}

// Takes the address of comtest_library and does not call it: that function calls coclass() while
// building its own static, so a call here would re-enter an unfinished initialization.
const fm::CoclassDesc& Gauge::coclass() {
  static const fm::CoclassDesc desc{CLSID_Gauge, "Gauge", &dispatch_table(), &event_table(), &comtest_library};
  return desc;
}

const fm::TypeLibDesc& comtest_library() {
  static const fm::TypeLibDesc lib{LIBID_ComTest, 1, 0, "COMTESTLib", {&Gauge::coclass()}};
  return lib;
}

// Frees whatever the Value property still holds, such as a string or an object reference.
Gauge::~Gauge() { VariantClear(&m_value); }

HRESULT Gauge::get_Interval(float* out) { *out = m_interval; return S_OK; }
HRESULT Gauge::put_Interval(float value) {
  if (value < 0) return fm::raise(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  m_interval = value;
  return S_OK;
}
HRESULT Gauge::get_Count(LONG* out) { *out = m_count; return S_OK; }
// Stores before firing, so a sink that reads Count back sees the new number. Changed fires even
// when the value is the same as before.
HRESULT Gauge::put_Count(LONG value) {
  m_count = value;
  VARIANT arg{};
  arg.vt = VT_I4;
  arg.lVal = value;
  fire(kChanged, {arg});
  return S_OK;
}
HRESULT Gauge::get_Armed(VARIANT_BOOL* out) { *out = m_armed; return S_OK; }
HRESULT Gauge::put_Armed(VARIANT_BOOL value) { m_armed = value; return S_OK; }
// VariantCopy clears its destination before copying, so out must already be an initialized
// VARIANT.
HRESULT Gauge::get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
HRESULT Gauge::put_Value(const VARIANT& value) { return VariantCopy(&m_value, &value); }
// The value passed is ignored; the assignment itself is the trigger. The count returns to 0
// without firing Changed, and the raised reset count shows up in Name: Gauge0 becomes Gauge1.
HRESULT Gauge::put_Reset(const VARIANT&) {
  ++m_resets;
  m_count = 0;
  return S_OK;
}
HRESULT Gauge::get_Item(LONG index, double* out) {
  if (index < 0 || index >= 4) return fm::raise(CTL_E_INVALIDPROPERTYVALUE, "Index out of range");
  *out = m_items[index];
  return S_OK;
}
HRESULT Gauge::put_Item(LONG index, double value) {
  if (index < 0 || index >= 4) return fm::raise(CTL_E_INVALIDPROPERTYVALUE, "Index out of range");
  m_items[index] = value;
  return S_OK;
}
HRESULT Gauge::get_Name(BSTR* out) {
  *out = fm::alloc_bstr_utf8("Gauge" + std::to_string(m_resets));
  return S_OK;
}
HRESULT Gauge::Tick() {
  // Counts first, so the first Tick on a count of 0 reports 1.
  ++m_count;
  VARIANT arg{};
  arg.vt = VT_I4;
  arg.lVal = m_count;
  fire(kChanged, {arg});
  return S_OK;
}
// The order of the operands shows in the result: 7 and 2 give 5, swapped they give -5.
HRESULT Gauge::Subtract(LONG a, LONG b, LONG* out) { *out = a - b; return S_OK; }
HRESULT Gauge::Describe(const VARIANT& what, const VARIANT& extra, BSTR* out) {
  std::string text = "vt" + std::to_string(what.vt);
  // An omitted argument arrives as VT_ERROR with DISP_E_PARAMNOTFOUND. An I4 alone gives "vt3 no
  // extra"; with a BSTR behind it, "vt3 extra vt8".
  if (extra.vt == VT_ERROR && extra.scode == DISP_E_PARAMNOTFOUND) text += " no extra";
  else text += " extra vt" + std::to_string(extra.vt);
  *out = fm::alloc_bstr_utf8(text);
  return S_OK;
}
// Fires KeyPress with the key by reference; a handler may change it, and the changed key is the result.
HRESULT Gauge::Press(SHORT key, SHORT* out) {
  VARIANT arg{};
  arg.vt = VT_I2 | VT_BYREF;
  // Points at the local parameter, so it is valid only until Press returns; a sink must not keep
  // the pointer.
  arg.piVal = &key;
  fire(kKeyPress, {arg});
  *out = key;
  return S_OK;
}

// Refuses from deep inside, by throwing: Invoke turns it into a dispatch exception.
HRESULT Gauge::Fail(LONG code) { throw fm::DispatchException(code, "Failed on purpose"); }

// Caption([Index]): the index left out means caption 0.
HRESULT Gauge::get_Caption(const VARIANT& index, BSTR* out) {
  const bool missing = index.vt == VT_ERROR && index.scode == DISP_E_PARAMNOTFOUND;
  // Only I4 and I2 are read as an index. Any other type becomes -1, which the range check below
  // refuses, so an R8 of 1.0 is an error and not caption 1.
  const LONG i = missing ? 0 : (index.vt == VT_I4 ? index.lVal : index.vt == VT_I2 ? index.iVal : -1);
  if (i < 0 || i > 1) return fm::raise(CTL_E_INVALIDPROPERTYVALUE, "Index out of range");
  *out = fm::alloc_bstr_utf8(m_captions[i]);
  return S_OK;
}
HRESULT Gauge::put_Caption(const VARIANT& index, BSTR value) {
  const bool missing = index.vt == VT_ERROR && index.scode == DISP_E_PARAMNOTFOUND;
  const LONG i = missing ? 0 : (index.vt == VT_I4 ? index.lVal : index.vt == VT_I2 ? index.iVal : -1);
  if (i < 0 || i > 1) return fm::raise(CTL_E_INVALIDPROPERTYVALUE, "Index out of range");
  // Keeps a UTF-8 copy, so the caller's BSTR is not needed after the call.
  m_captions[i] = fm::bstr_to_utf8(value);
  return S_OK;
}

}  // namespace comtest
