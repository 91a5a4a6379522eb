// Runs every parser of the codec over one byte image, as a reader of an unknown file would.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestra {

// Returns true when the image decoded as a whole Kestra file.
bool ParseAll(const std::uint8_t* data, std::size_t size);

}  // namespace kestra
