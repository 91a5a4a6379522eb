// Another window's controls by window and control name, as the windows' code reaches them.
#pragma once

#include <string_view>
#include <utility>

#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"

namespace pulsara {

// Null when the window is not made or has no such control (a put on it then raises).
inline fm::ComPtr<IDispatch> control_of(std::string_view form, std::string_view name, int index = -1) {
  const fm::ComPtr<fm::forms::Form> w = fm::forms::form(form);
  return w ? w->control(name, index) : nullptr;
}

template <class V>
void put_on(std::string_view form, std::string_view name, std::string_view member, V&& value) {
  fm::forms::put(control_of(form, name), member, std::forward<V>(value));
}

}  // namespace pulsara
