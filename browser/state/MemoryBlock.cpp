/*
 * Drops the old block before asking for the new one, so a refused request leaves the object empty
 * instead of holding its former contents.
 */
#include "browser/state/MemoryBlock.h"

#include "platform/com/Memory.h"

#include <cstring>

namespace kestraex {

void MemoryBlock::Free::operator()(std::uint8_t* p) const { fm::com_free(p); }

bool MemoryBlock::allocate(std::size_t size) {
  reset();
  // A size of 0 still takes one byte, so data() is non-null while empty() is true.
  auto* p = static_cast<std::uint8_t*>(fm::com_alloc(size == 0 ? 1 : size));
  if (!p) return false;
  std::memset(p, 0, size == 0 ? 1 : size);
  m_data.reset(p);
  m_size = size;
  return true;
}

}  // namespace kestraex
