// Port input and output of an adapter board, for the bus probe at start. The default has no board at all:
// every port reads 0xFF and writes go nowhere.
#pragma once

#include <cstdint>

namespace kestraex {

class PortIo {
 public:
  virtual ~PortIo() = default;
  virtual std::uint8_t in(std::uint16_t port) { return 0xFF; }
  virtual void out(std::uint16_t port, std::uint8_t value) {}
};

}  // namespace kestraex
