/*
 * Tries the slots in turn until a board answers, reads its base while that slot is still selected,
 * then writes 0 to the select port in either case.
 */
#include "browser/startup/BoardProbe.h"

#include "browser/state/PortIo.h"

namespace kestraex {

std::optional<std::uint16_t> ProbeBoardBase(PortIo& ports) {
  bool found = false;
  for (std::uint8_t slot = 8; slot <= 15 && !found; ++slot) {
    ports.out(0x96, slot);
    found = (ports.in(0x100) & 0xFC) == 0 && ports.in(0x101) == 'X';
  }
  std::optional<std::uint16_t> base;
  if (found) {
    const std::int32_t raw = static_cast<std::int8_t>(ports.in(0x102));
    // Reading 0x15 gives 0x14 shifted left by 10, which is 0x5000.
    base = static_cast<std::uint16_t>(static_cast<std::uint32_t>(raw & 0xFFFC) << 10);
  }
  ports.out(0x96, 0);
  return base;
}

}  // namespace kestraex
