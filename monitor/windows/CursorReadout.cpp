// The trend cursors' shared read-out rules.
#include "monitor/windows/CursorReadout.h"

#include <iterator>

#include "platform/com/SafeArray.h"

namespace pulsara {

namespace {

// Gives the trend cursors their shared rules: how an error code is shown, and which x value an
// input array supplies. The code is the index into this table, so the rows must stay in code
// order.
constexpr ErrorCodeLook kCodeLooks[] = {
    {"", {false, false, false, false, false}},
    {"1-Unstable Pulse", {false, false, false, false, false}},
    {"2-Lost Pulse", {true, true, true, false, true}},
    {"3-Lost Breath Rate", {false, true, false, false, true}},
    {"4-Lost SpO2", {false, false, false, true, false}},
    {"5-Unstable Pulse & Lost SpO2", {false, false, false, true, false}},
    {"6-Lost Signal", {true, true, true, true, true}},
    {"7-Lost Breath Rate & Lost SpO2", {false, true, false, true, true}},
    {"8-Breathing Artifact", {true, true, true, true, true}},
    {"9-Signal Optimization", {true, true, true, true, true}},
};

}  // namespace

const ErrorCodeLook* error_code_look(std::int32_t code) {
  // Codes 0 to 9 have a row; -1 or 10 gives null, which callers must check.
  if (code < 0 || code >= static_cast<std::int32_t>(std::size(kCodeLooks))) return nullptr;
  return &kCodeLooks[code];
}

std::optional<double> cursor_x(const fm::Variant& input) {
  if (!(input.vt & VT_ARRAY) || !input.parray || SafeArrayGetDim(input.parray) < 1) return std::nullopt;
  // If a bound cannot be read, these starting values describe an empty array, which is refused
  // below.
  LONG low = 0, high = -1;
  SafeArrayGetLBound(input.parray, 1, &low);
  SafeArrayGetUBound(input.parray, 1, &high);
  if (low > 0 || high < 0) return std::nullopt;
  // Finds the element with index 0, wherever the array starts: bounds -2 to 5 give offset 2.
  const std::size_t first = static_cast<std::size_t>(-low);
  const auto* data = input.parray->pvData;
  switch (input.vt & VT_TYPEMASK) {
    case VT_R4: return static_cast<const float*>(data)[first];
    case VT_R8: return static_cast<const double*>(data)[first];
    default: return std::nullopt;
  }
}

}  // namespace pulsara
