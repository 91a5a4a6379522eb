// Late-bound calls as handler code writes them: call(obj, "Scan"), get(obj, "Value"), put(obj, "Value", v).
// Arguments are in the order written. A failure raises a runtime error (fm::DispatchException with the call's
// code and text), which the runtime reports when it leaves the handler; the try_ forms answer the HRESULT.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "platform/com/Dispatch.h"

namespace fm::forms {

HRESULT try_get(IDispatch* object, std::string_view member, Variant* out, std::span<const Variant> index = {});
HRESULT try_put(IDispatch* object, std::string_view member, const VARIANT& value,
                std::span<const Variant> index = {});
HRESULT try_call(IDispatch* object, std::string_view member, std::span<const Variant> args = {},
                 Variant* out = nullptr);

// The raising forms. `what` in the error: "Value", with the object's name when it tells one.
Variant get_span(IDispatch* object, std::string_view member, std::span<const Variant> index);
void put_span(IDispatch* object, std::string_view member, const VARIANT& value, std::span<const Variant> index);
Variant call_span(IDispatch* object, std::string_view member, std::span<const Variant> args);

template <class... A>
Variant get(IDispatch* object, std::string_view member, A&&... index) {
  std::array<Variant, sizeof...(A)> a{Variant(std::forward<A>(index))...};
  return get_span(object, member, a);
}
template <class V, class... A>
void put(IDispatch* object, std::string_view member, V&& value, A&&... index) {
  std::array<Variant, sizeof...(A)> a{Variant(std::forward<A>(index))...};
  put_span(object, member, Variant(std::forward<V>(value)), a);
}
template <class... A>
Variant call(IDispatch* object, std::string_view member, A&&... args) {
  std::array<Variant, sizeof...(A)> a{Variant(std::forward<A>(args))...};
  return call_span(object, member, a);
}
template <class P, class... A>
  requires requires(const P& p) { p.get(); }
auto get(const P& object, std::string_view member, A&&... index) {
  return get(static_cast<IDispatch*>(object.get()), member, std::forward<A>(index)...);
}
template <class P, class V, class... A>
  requires requires(const P& p) { p.get(); }
void put(const P& object, std::string_view member, V&& value, A&&... index) {
  put(static_cast<IDispatch*>(object.get()), member, std::forward<V>(value), std::forward<A>(index)...);
}
template <class P, class... A>
  requires requires(const P& p) { p.get(); }
auto call(const P& object, std::string_view member, A&&... args) {
  return call(static_cast<IDispatch*>(object.get()), member, std::forward<A>(args)...);
}

}  // namespace fm::forms
