// What the debugger shows of a value: the text of a VARIANT in the host language's notation ("5 As Long") or with
// type names ("VT_I4(5)"), and the current value of a pin named as the diagram names it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/Variant.h"

namespace fm::wire {

// Empty for a type without a text (VT_DECIMAL, VT_CY ...). Object addresses are written at full pointer width.
std::string ValueText(const VARIANT& value, bool host_notation);

// A wire's name gives its Value; "Form.Control(i).Event:Property" the property of that control (the form part is
// needed); anything else no text.
std::optional<std::string> GetPinValueText(std::string_view pin_name, bool host_notation);

}  // namespace fm::wire
