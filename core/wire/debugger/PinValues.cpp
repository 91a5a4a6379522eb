/*
 * Writes a VARIANT as one line of text and finds the current value behind a pin's name.
 * GetPinValueText tries the name as a wire's first, then as a property of a control on a form, and
 * hands the value it finds to ValueText. ValueText treats arrays apart and otherwise chooses by
 * the type bits, with small helpers for objects and for simple values. The host flag goes through
 * unchanged and picks between the two notations. Nothing is kept between calls, so each answer
 * reflects the wires and forms at that moment.
 */
#include "core/wire/debugger/PinValues.h"

#include <cinttypes>
#include <cstdint>

#include "core/wire/LateBound.h"
#include "core/wire/WireCtrl.h"
#include "core/wire/WireDebugLog.h"
#include "core/wire/WireText.h"
#include "platform/com/SafeArray.h"

namespace fm::wire {

namespace {

constexpr IID IID_DataRecordset = fm::guid("{0000054F-0000-0010-8000-00AA006D2EA4}");
constexpr IID IID_DataConnection = fm::guid("{00000550-0000-0010-8000-00AA006D2EA4}");

// Gives the queried reference back at once, so the caller learns yes or no and owns nothing new. A
// null object answers no, which lets object_text take empty object variants.
bool answers(IUnknown* object, const IID& iid) {
  if (!object) return false;
  void* p = nullptr;
  if (FAILED(object->QueryInterface(iid, &p)) || !p) return false;
  static_cast<IUnknown*>(p)->Release();
  return true;
}

// Two hex digits per byte, padded with zeros: with 8-byte pointers 0x1F becomes 000000000000001F.
// The cast is needed because "*" reads an int.
std::string address(const void* p) {
  return format_line("%0*" PRIXPTR, static_cast<int>(sizeof(void*) * 2), reinterpret_cast<std::uintptr_t>(p));
}

std::string object_text(IUnknown* object, bool host, const char* type, const char* host_plain) {
  // Recordset is asked first and wins if an object answers both. A null object has no kind and
  // gets the plain text.
  const char* kind = answers(object, IID_DataRecordset) ? "Recordset" : answers(object, IID_DataConnection) ? "Connection" : nullptr;
  if (host) return kind ? std::string("ADO ") + kind : host_plain;
  if (kind) return std::string(type) + "(_" + kind + "(" + address(object) + "))";
  return std::string(type) + "(" + address(object) + ")";
}

// host: "<value><suffix>"; type names: "<name>(<value>)".
std::string plain(bool host, const std::string& value, const char* suffix, const char* name) {
  return host ? value + suffix : std::string(name) + "(" + value + ")";
}

}  // namespace

std::string ValueText(const VARIANT& v, bool host) {
  std::string text;
  const bool by_ref = (v.vt & VT_BYREF) != 0;
  if (by_ref) text = host ? "ByRef " : "VT_BYREF ";
  // Drops the by-reference and array flags: VT_BYREF | VT_I4 is 0x4003 and leaves 3, VT_I4. Those
  // flags are read from v.vt itself.
  const VARTYPE type = v.vt & VT_TYPEMASK;
  if (v.vt & VT_ARRAY) {
    SAFEARRAY* a = by_ref ? (v.pparray ? *v.pparray : nullptr) : v.parray;
    text += "Array (";
    // Dimensions count from 1. Two of them give "Array (0...4, 1...3)", and a null array has none
    // and gives "Array ()". The element type is not written.
    const UINT dims = a ? SafeArrayGetDim(a) : 0;
    for (UINT d = 1; d <= dims; ++d) {
      LONG lo = 0, hi = -1;
      SafeArrayGetLBound(a, d, &lo);
      SafeArrayGetUBound(a, d, &hi);
      text += format_line("%s%ld...%ld", d > 1 ? ", " : "", static_cast<long>(lo), static_cast<long>(hi));
    }
    return text + ")";
  }
  // The value behind a reference, or the value itself.
  auto at = [&](auto ref, auto val) { return by_ref ? (ref ? *ref : decltype(val){}) : val; };
  // A null reference reads as the type's zero through at, so a null VT_BYREF | VT_I4 gives "ByRef
  // 0 As Long" and is not dereferenced.
  switch (type) {
    case VT_EMPTY: return text + (host ? "<empty>" : "VT_EMPTY");
    case VT_NULL: return text + (host ? "<null>" : "VT_NULL");
    case VT_VOID: return text + (host ? "<void>" : "VT_VOID");
    case VT_I2: return text + plain(host, std::to_string(at(v.piVal, v.iVal)), " As Integer", "VT_I2");
    case VT_I4: return text + plain(host, std::to_string(at(v.plVal, v.lVal)), " As Long", "VT_I4");
    case VT_INT: return text + plain(host, std::to_string(at(v.pintVal, v.intVal)), " As Integer", "VT_INT");
    // %f writes six decimals: 0.5 becomes "0.500000 As Single".
    case VT_R4: return text + plain(host, format_line("%f", static_cast<double>(at(v.pfltVal, v.fltVal))), " As Single", "VT_R4");
    case VT_R8: return text + plain(host, format_line("%f", at(v.pdblVal, v.dblVal)), " As Double", "VT_R8");
    case VT_BSTR: {
      const std::string s = "\"" + bstr_to_utf8(at(v.pbstrVal, v.bstrVal)) + "\"";
      return text + plain(host, s, " As String", "VT_BSTR");
    }
    case VT_BOOL: return text + plain(host, at(v.pboolVal, v.boolVal) ? "True" : "False", " As Boolean", "VT_BOOL");
    case VT_DISPATCH: return text + object_text(at(v.ppdispVal, v.pdispVal), host, "VT_DISPATCH", "Object");
    case VT_UNKNOWN: return text + object_text(at(v.ppunkVal, v.punkVal), host, "VT_UNKNOWN", "Unknown");
    case VT_I1: return text + plain(host, std::string(1, at(v.pcVal, v.cVal)), " As (Byte)", "VT_I1");
    case VT_UI1: return text + plain(host, std::to_string(at(v.pbVal, v.bVal)), " As Byte", "VT_UI1");
    case VT_UI2: return text + plain(host, std::to_string(at(v.puiVal, v.uiVal)), " As (Integer)", "VT_UI2");
    case VT_UI4: return text + plain(host, std::to_string(at(v.pulVal, v.ulVal)), " As (Long)", "VT_UI4");
    case VT_UINT: return text + plain(host, std::to_string(at(v.puintVal, v.uintVal)), " As Unsigned", "VT_UINT");
    // Returns a fresh empty string instead of text, so a "ByRef " prefix already put there is
    // dropped too.
    default: return {};
  }
}

std::optional<std::string> GetPinValueText(std::string_view pin_name, bool host) {
  const std::string folded = fold_name(pin_name);
  for (CWireCtrl* w : AllWires())
    if (fold_name(w->GetWireName()) == folded) return ValueText(w->fields().value, host);

  const WireTextParts parts = SplitWireText(pin_name);
  if (parts.form.empty()) return std::nullopt;
  // The last colon ends the event part: "StatusReady:Value" reads Value, while "Text" without a
  // colon is the property itself.
  const std::size_t colon = parts.member.rfind(':');
  const std::string property = colon == std::string::npos ? parts.member : parts.member.substr(colon + 1);
  const std::string control = ParseControlPart(parts.control).name;
  for (const FormRecord& r : FormTable()) {
    if (fold_name(r.name) != fold_name(parts.form)) continue;
    ComPtr<IDispatch> c = FindControlInForm(r, control, 0);
    Variant value;
    // The first form of that name decides: a missing control or an unreadable property ends the
    // search.
    if (!c || !GetProperty(c.get(), property, &value)) return std::nullopt;
    // A value whose type has no text gives an empty string here, which differs from nullopt for a
    // pin that was not found.
    return ValueText(value, host);
  }
  return std::nullopt;
}

}  // namespace fm::wire
