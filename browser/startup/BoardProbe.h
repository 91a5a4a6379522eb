// The bus probe of an adapter-bus acquisition board, run at start when the parameter file says BusType 1.
#pragma once

#include <cstdint>
#include <optional>

namespace kestraex {

class PortIo;

// Slots 8 to 15: the slot number goes to port 0x96; a board answers with (port 0x100 AND 0xFC) = 0 and "X" at
// port 0x101. The base address comes from port 0x102 (sign-extended, AND 0xFFFC, shifted left by 10, 16 bits).
std::optional<std::uint16_t> ProbeBoardBase(PortIo& ports);

}  // namespace kestraex
