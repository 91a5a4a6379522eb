// The parameter block a fresh installation starts with, so that the browser runs before the recorder program
// has ever written one.
#pragma once

#include "browser/state/ParameterState.h"

#include <array>
#include <cstdint>

namespace kestraex {

// Scale words 7, screen format code 0, board type 8 (the recorder link's), strips 0-7, the extensions "ktq",
// "ktq", "txt", "txt", "frq", "ktq".
std::array<std::uint8_t, kParameterFileSize> DefaultParameterImage();

}  // namespace kestraex
