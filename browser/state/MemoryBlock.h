// A zero-filled block from the platform's allocator, whose fault seam lets tests reach every "Not enough
// memory" message of the browser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kestraex {

class MemoryBlock {
 public:
  MemoryBlock() = default;
  // False (and an empty block) when the allocator refuses.
  bool allocate(std::size_t size);
  void reset() { m_data.reset(); m_size = 0; }

  std::uint8_t* data() { return m_data.get(); }
  const std::uint8_t* data() const { return m_data.get(); }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }

 private:
  struct Free { void operator()(std::uint8_t* p) const; };
  std::unique_ptr<std::uint8_t, Free> m_data;
  std::size_t m_size = 0;
};

}  // namespace kestraex
