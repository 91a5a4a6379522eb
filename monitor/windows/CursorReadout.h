// What the trend cursors of the monitor and review windows share: the cursor's X from a scope's Cursors array,
// and how each error code looks on the value read-outs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/com/Variant.h"

namespace pulsara {

inline constexpr std::int32_t kWindowTextColour = static_cast<std::int32_t>(0x80000008u);
inline constexpr std::int32_t kGreyedColour = 0xE0E0E0;

// The engine's text of a code and the read-outs it greys, in the order pulse distention, breath distention,
// heart rate, saturation, breath rate.
struct ErrorCodeLook {
  const char* text;
  std::array<bool, 5> greyed;
};
// Codes 0 to 9; null for any other.
const ErrorCodeLook* error_code_look(std::int32_t code);

// The first element of a one-dimensional numeric array (a cursor's X); none when it has no first element.
std::optional<double> cursor_x(const fm::Variant& input);

}  // namespace pulsara
