// Late-bound calls by member name over IDispatch, raising runtime errors for handler code.
#include "platform/forms/LateBound.h"

#include "platform/com/Dispatch.h"

namespace fm::forms {

namespace {

// fm::Variant is a VARIANT of the same size (checked in Variant.h).
std::span<const VARIANT> as_args(std::span<const Variant> v) {
  // The arguments are viewed in place, not copied, so the span is valid only while the caller's
  // Variants live. An empty span stays empty.
  return {static_cast<const VARIANT*>(v.data()), v.size()};
}


// The callee's own description wins; the fixed texts stand in only when it is empty. A
// DISP_E_TYPEMISMATCH on "Value" without a description raises "Value: Type mismatch", with hr kept
// as the code.
[[noreturn]] void raise_failure(HRESULT hr, std::string_view member, const std::string& description) {
  std::string text = description;
  if (text.empty()) {
    switch (hr) {
      case DISP_E_UNKNOWNNAME:
      case DISP_E_MEMBERNOTFOUND: text = "Object doesn't support this property or method"; break;
      case DISP_E_TYPEMISMATCH: text = "Type mismatch"; break;
      case DISP_E_BADPARAMCOUNT: text = "Wrong number of arguments or invalid property assignment"; break;
      case E_POINTER: text = "Object variable not set"; break;
      default: text = "Automation error"; break;
    }
  }
  throw DispatchException(hr, std::string(member) + ": " + text);
}

}  // namespace

// The result lands in a local first, so a failed call leaves *out as it was. out may be null when
// only the code matters.
HRESULT try_get(IDispatch* object, std::string_view member, Variant* out, std::span<const Variant> index) {
  if (!object) return E_POINTER;
  DispatchDriver d{ComPtr<IDispatch>(object)};
  Variant result;
  const HRESULT hr = d.get(member, &result, as_args(index));
  if (out && SUCCEEDED(hr)) *out = std::move(result);
  return hr;
}

// The first failure code is the answer unless the retry by reference succeeds. The retry passes no
// index, so an indexed put goes without it.
HRESULT try_put(IDispatch* object, std::string_view member, const VARIANT& value, std::span<const Variant> index) {
  if (!object) return E_POINTER;
  DispatchDriver d{ComPtr<IDispatch>(object)};
  HRESULT hr = d.put(member, value, as_args(index));
  // An object put goes by reference when the member takes only that.
  if (FAILED(hr) && (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && index.empty()) {
    const DISPID id = dispid_of(object, member);
    if (id != DISPID_UNKNOWN && SUCCEEDED(d.putref(id, value))) hr = S_OK;
  }
  return hr;
}

// Same contract as try_get: *out changes only on success, and a null out drops the result.
HRESULT try_call(IDispatch* object, std::string_view member, std::span<const Variant> args, Variant* out) {
  if (!object) return E_POINTER;
  DispatchDriver d{ComPtr<IDispatch>(object)};
  Variant result;
  const HRESULT hr = d.call(member, as_args(args), &result);
  if (out && SUCCEEDED(hr)) *out = std::move(result);
  return hr;
}

// The raising twin of try_get: a null object raises E_POINTER, and a failed get carries the
// driver's fault text into the exception.
Variant get_span(IDispatch* object, std::string_view member, std::span<const Variant> index) {
  if (!object) raise_failure(E_POINTER, member, {});
  DispatchDriver d{ComPtr<IDispatch>(object)};
  Variant result;
  const HRESULT hr = d.get(member, &result, as_args(index));
  if (FAILED(hr)) raise_failure(hr, member, d.fault().description);
  return result;
}

void put_span(IDispatch* object, std::string_view member, const VARIANT& value, std::span<const Variant> index) {
  if (!object) raise_failure(E_POINTER, member, {});
  DispatchDriver d{ComPtr<IDispatch>(object)};
  HRESULT hr = d.put(member, value, as_args(index));
  // Same retry as in try_put, but a success returns here, before the raise below can use the first
  // failure's code.
  if (FAILED(hr) && (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && index.empty()) {
    const DISPID id = dispid_of(object, member);
    if (id != DISPID_UNKNOWN && SUCCEEDED(d.putref(id, value))) return;
  }
  if (FAILED(hr)) raise_failure(hr, member, d.fault().description);
}

// A member without a result gives back the Variant as the call left it; only a failed HRESULT
// raises.
Variant call_span(IDispatch* object, std::string_view member, std::span<const Variant> args) {
  if (!object) raise_failure(E_POINTER, member, {});
  DispatchDriver d{ComPtr<IDispatch>(object)};
  Variant result;
  const HRESULT hr = d.call(member, as_args(args), &result);
  if (FAILED(hr)) raise_failure(hr, member, d.fault().description);
  return result;
}

}  // namespace fm::forms
