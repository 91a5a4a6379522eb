// The late-binding operations through which a Wire reaches every control by member name. Invoke always uses the
// user-default locale and IID_NULL; names are looked up with the system-default locale.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/com/Dispatch.h"

namespace fm::wire {

// DISPID of a name, DISPID_UNKNOWN (-1) when the object does not know it.
DISPID GetDispIdOfName(IDispatch* object, std::string_view name);

// DISPATCH_METHOD; args in the order given (the caller gives the last argument first, as DISPPARAMS holds them).
bool InvokeMethod(IDispatch* object, DISPID dispid, std::span<const VARIANT> args = {}, VARIANT* result = nullptr);
bool InvokeMethod(IDispatch* object, std::string_view name, std::span<const VARIANT> args = {},
                  VARIANT* result = nullptr);

// DISPATCH_PROPERTYPUT with the named argument DISPID_PROPERTYPUT, then DISPATCH_PROPERTYPUTREF when that fails;
// the index, when given, goes as VT_I4 before the value.
bool PutProperty(IDispatch* object, DISPID dispid, const VARIANT& value);
bool PutProperty(IDispatch* object, DISPID dispid, const VARIANT& value, LONG index);
bool PutProperty(IDispatch* object, std::string_view name, const VARIANT& value);

// FALSE at once for DISPID -1; the result is cleared first.
bool GetProperty(IDispatch* object, DISPID dispid, VARIANT* result);
bool GetProperty(IDispatch* object, DISPID dispid, VARIANT* result, LONG index);
bool GetProperty(IDispatch* object, std::string_view name, VARIANT* result);

// A counted IDispatch from VT_DISPATCH (also by reference); none otherwise.
ComPtr<IDispatch> VariantToDispatch(const VARIANT& v);
ComPtr<IUnknown> VariantToUnknown(const VARIANT& v);

// TRUE only when the get succeeds with a VT_BSTR; out is emptied first.
bool GetStringProperty(IDispatch* object, DISPID dispid, std::string& out);
bool GetStringProperty(IDispatch* object, std::string_view name, std::string& out);
bool PutStringProperty(IDispatch* object, std::string_view name, std::string_view text);

// The extender's "Object": the real control behind it.
ComPtr<IDispatch> GetExtendedObject(IDispatch* extender);

bool GetFlowmeshInfo(IDispatch* object, LONG index, VARIANT* result);
bool GetFlowmeshInfoLong(IDispatch* object, LONG index, LONG* result);
bool PutFlowmeshInfo(IDispatch* object, LONG index, const VARIANT& value);
bool PutFlowmeshInfoBool(IDispatch* object, LONG index, bool value);  // VT_BOOL -1 or 0
bool HasFlowmeshInfo(IDispatch* object);
bool IsLoopBlock(IDispatch* object);
bool HasInitialValueBlock(IDispatch* object);

// "PropertyValid" with the DISPID as index; the put sends VT_BOOL 1 or 0 (1, not -1).
bool PutPropertyValid(IDispatch* object, DISPID dispid, bool valid);
// The same with "PropertyValid" already resolved (a wire resolves it when it binds, never per firing).
bool PutPropertyValidAt(IDispatch* object, DISPID property_valid, DISPID dispid, bool valid);
// TRUE only for a non-zero VT_BOOL answer.
bool GetPropertyValid(IDispatch* object, DISPID dispid);

}  // namespace fm::wire
