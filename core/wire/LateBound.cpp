// Late-bound calls on controls.
#include "core/wire/LateBound.h"

#include <array>

#include "platform/com/Bstr.h"

namespace fm::wire {

namespace {


// Arguments lie in DISPPARAMS order, the last one first. A property put must name its value
// DISPID_PROPERTYPUT, which is why the address of `named` is passed; it has to live only for the
// call. No exception details are requested, so callers learn just success or failure.
HRESULT raw_invoke(IDispatch* object, DISPID dispid, WORD flags, VARIANT* args, UINT count, bool named_put,
                   VARIANT* result) {
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{args, named_put ? &named : nullptr, count, named_put ? 1u : 0u};
  return object->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

// Tries a plain put first and then a put by reference, for properties that accept only the latter.
// The first success ends it, so a put that the object refuses reaches it twice.
bool put_with(IDispatch* object, DISPID dispid, const VARIANT& value, const LONG* index) {
  if (!object || dispid == DISPID_UNKNOWN) return false;
  for (WORD flags : {DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF}) {
    // rgvarg[0] is the value (named DISPID_PROPERTYPUT), rgvarg[1] the index. The callee copies what it keeps and
    // never frees its arguments, so the value goes as it is (a block of samples is not copied once more here).
    std::array<VARIANT, 2> args{value, VARIANT{}};
    if (index) {
      args[1].vt = VT_I4;
      args[1].lVal = *index;
    }
    if (SUCCEEDED(raw_invoke(object, dispid, flags, args.data(), index ? 2 : 1, true, nullptr))) return true;
  }
  return false;
}

// The result is cleared before the call, which releases what it held, so the caller must pass an
// initialised VARIANT. After a failed call its old value is gone.
bool get_with(IDispatch* object, DISPID dispid, VARIANT* result, const LONG* index) {
  if (dispid == DISPID_UNKNOWN || !object || !result) return false;
  VariantClear(result);
  Variant arg(static_cast<std::int32_t>(index ? *index : 0));
  return SUCCEEDED(raw_invoke(object, dispid, DISPATCH_PROPERTYGET, index ? &arg : nullptr, index ? 1 : 0, false,
                              result));
}

}  // namespace

// DISPID_UNKNOWN stands for a null object as well as an unknown name. The put and get helpers turn
// it into false, so callers can pass the result straight on.
DISPID GetDispIdOfName(IDispatch* object, std::string_view name) {
  if (!object) return DISPID_UNKNOWN;
  std::u16string wide = utf8_to_utf16(name);
  OLECHAR* names[] = {wide.data()};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id))) return DISPID_UNKNOWN;
  return id;
}

// The arguments go on as they stand, so the caller must give the last one first. They are copied
// because Invoke takes them as writable, and the copies are freed on return.
bool InvokeMethod(IDispatch* object, DISPID dispid, std::span<const VARIANT> args, VARIANT* result) {
  if (!object) return false;
  std::vector<Variant> copies(args.size());
  for (std::size_t i = 0; i < args.size(); ++i)
    if (FAILED(copies[i].copy_from(args[i]))) return false;
  // Cleared only after the arguments are copied, so a result that is also one of the arguments
  // still passes its old value.
  if (result) VariantClear(result);
  return SUCCEEDED(raw_invoke(object, dispid, DISPATCH_METHOD, copies.data(), static_cast<UINT>(copies.size()),
                              false, result));
}

// Looks the name up at each call; a caller that repeats a call can keep the DISPID and use the
// other overload.
bool InvokeMethod(IDispatch* object, std::string_view name, std::span<const VARIANT> args, VARIANT* result) {
  const DISPID id = GetDispIdOfName(object, name);
  return id != DISPID_UNKNOWN && InvokeMethod(object, id, args, result);
}

bool PutProperty(IDispatch* object, DISPID dispid, const VARIANT& value) {
  return put_with(object, dispid, value, nullptr);
}
bool PutProperty(IDispatch* object, DISPID dispid, const VARIANT& value, LONG index) {
  return put_with(object, dispid, value, &index);
}
bool PutProperty(IDispatch* object, std::string_view name, const VARIANT& value) {
  return put_with(object, GetDispIdOfName(object, name), value, nullptr);
}

bool GetProperty(IDispatch* object, DISPID dispid, VARIANT* result) { return get_with(object, dispid, result, nullptr); }
bool GetProperty(IDispatch* object, DISPID dispid, VARIANT* result, LONG index) {
  return get_with(object, dispid, result, &index);
}
bool GetProperty(IDispatch* object, std::string_view name, VARIANT* result) {
  return get_with(object, GetDispIdOfName(object, name), result, nullptr);
}

// Accepts an object held directly or by reference and converts nothing: a VT_UNKNOWN gives an
// empty pointer, just as a null object does.
ComPtr<IDispatch> VariantToDispatch(const VARIANT& v) {
  if (v.vt == VT_DISPATCH) return ComPtr<IDispatch>(v.pdispVal);
  if (v.vt == (VT_DISPATCH | VT_BYREF) && v.ppdispVal) return ComPtr<IDispatch>(*v.ppdispVal);
  return {};
}

ComPtr<IUnknown> VariantToUnknown(const VARIANT& v) {
  if (v.vt == VT_UNKNOWN) return ComPtr<IUnknown>(v.punkVal);
  if (v.vt == (VT_UNKNOWN | VT_BYREF) && v.ppunkVal) return ComPtr<IUnknown>(*v.ppunkVal);
  return {};
}

// Only a VT_BSTR counts; a number is not turned into text. `out` is empty after a failure, so an
// old value cannot be mistaken for the property's.
bool GetStringProperty(IDispatch* object, DISPID dispid, std::string& out) {
  out.clear();
  Variant v;
  if (!GetProperty(object, dispid, &v) || v.vt != VT_BSTR) return false;
  out = bstr_to_utf8(v.bstrVal);
  return true;
}
bool GetStringProperty(IDispatch* object, std::string_view name, std::string& out) {
  // Cleared here as well, because an unknown name returns before the other overload runs.
  out.clear();
  const DISPID id = GetDispIdOfName(object, name);
  return id != DISPID_UNKNOWN && GetStringProperty(object, id, out);
}

bool PutStringProperty(IDispatch* object, std::string_view name, std::string_view text) {
  return PutProperty(object, name, Variant(text));
}

// Empty if the extender is null, has no "Object" property, or returns something other than an
// object.
ComPtr<IDispatch> GetExtendedObject(IDispatch* extender) {
  Variant v;
  if (!GetProperty(extender, "Object", &v)) return {};
  return VariantToDispatch(v);
}

bool GetFlowmeshInfo(IDispatch* object, LONG index, VARIANT* result) {
  const DISPID id = GetDispIdOfName(object, "FlowmeshInfo");
  return id != DISPID_UNKNOWN && get_with(object, id, result, &index);
}

// *result is written only after the value was read and converted, so a default set by the caller
// survives a failure.
bool GetFlowmeshInfoLong(IDispatch* object, LONG index, LONG* result) {
  Variant v;
  if (!GetFlowmeshInfo(object, index, &v)) return false;
  const auto n = v.to_i4();
  if (!n) return false;
  *result = *n;
  return true;
}

bool PutFlowmeshInfo(IDispatch* object, LONG index, const VARIANT& value) {
  return put_with(object, GetDispIdOfName(object, "FlowmeshInfo"), value, &index);
}

bool PutFlowmeshInfoBool(IDispatch* object, LONG index, bool value) {
  return PutFlowmeshInfo(object, index, Variant(value));
}

bool HasFlowmeshInfo(IDispatch* object) { return GetDispIdOfName(object, "FlowmeshInfo") != DISPID_UNKNOWN; }

// False also covers a null object, one without FlowmeshInfo and a value that is not a number: n
// stays 0 in those cases.
bool IsLoopBlock(IDispatch* object) {
  LONG n = 0;
  return object && GetFlowmeshInfoLong(object, 3, &n) && n != 0;
}

bool HasInitialValueBlock(IDispatch* object) {
  LONG n = 0;
  return object && GetFlowmeshInfoLong(object, 4, &n) && n != 0;
}

// "PropertyValid" is indexed by the DISPID of the property it describes, so `dispid` travels as
// the index and the flag as the value.
bool PutPropertyValid(IDispatch* object, DISPID dispid, bool valid) {
  return put_with(object, GetDispIdOfName(object, "PropertyValid"), Variant::boolean_raw(valid ? 1 : 0), &dispid);
}

// Takes the DISPID of "PropertyValid" from the caller, which saves a name lookup when many
// properties are marked.
bool PutPropertyValidAt(IDispatch* object, DISPID property_valid, DISPID dispid, bool valid) {
  return put_with(object, property_valid, Variant::boolean_raw(valid ? 1 : 0), &dispid);
}

bool GetPropertyValid(IDispatch* object, DISPID dispid) {
  Variant v;
  LONG index = dispid;
  if (!get_with(object, GetDispIdOfName(object, "PropertyValid"), &v, &index)) return false;
  // Any nonzero boolean counts as valid. False can also mean that the object has no
  // "PropertyValid" or returned another type.
  return v.vt == VT_BOOL && v.boolVal != 0;
}

}  // namespace fm::wire
