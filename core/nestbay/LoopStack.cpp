// The stack is a plain array, re-allocated one longer or shorter on each change (through the allocation seam, so
// a failed push can be tested); loops nest only a few deep.
#include "core/nestbay/LoopStack.h"

#include <cstring>

#include "platform/com/Memory.h"

namespace nestbay {

LoopStack& LoopStack::instance() {
  static LoopStack stack;
  return stack;
}

LoopStack::~LoopStack() {
  for (std::size_t i = 0; i < m_count; ++i) m_entries[i]->Release();
  fm::com_free(m_entries);
}

bool LoopStack::push(ILoopStackEntry* entry) {
  auto* grown = static_cast<ILoopStackEntry**>(fm::com_alloc((m_count + 1) * sizeof(ILoopStackEntry*)));
  if (!grown) return false;
  if (m_count) std::memcpy(grown, m_entries, m_count * sizeof(ILoopStackEntry*));
  grown[m_count] = entry;
  fm::com_free(m_entries);
  m_entries = grown;
  ++m_count;
  return true;
}

bool LoopStack::remove(const IDispatch* entry) {
  std::size_t at = m_count;
  for (std::size_t i = m_count; i-- > 0;) {
    if (static_cast<const IDispatch*>(m_entries[i]) == entry) {
      at = i;
      break;
    }
  }
  if (at == m_count) return false;
  // Shrinking cannot be refused: when the smaller array is not to be had the old one is kept, closed up.
  const std::size_t left = m_count - 1;
  auto* shrunk = left ? static_cast<ILoopStackEntry**>(fm::com_alloc(left * sizeof(ILoopStackEntry*))) : nullptr;
  if (left && !shrunk) {
    std::memmove(m_entries + at, m_entries + at + 1, (left - at) * sizeof(ILoopStackEntry*));
  } else {
    if (at) std::memcpy(shrunk, m_entries, at * sizeof(ILoopStackEntry*));
    if (left > at) std::memcpy(shrunk + at, m_entries + at + 1, (left - at) * sizeof(ILoopStackEntry*));
    fm::com_free(m_entries);
    m_entries = shrunk;
  }
  m_count = left;
  return true;
}

}  // namespace nestbay
