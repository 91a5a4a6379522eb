// The process-wide state of the service: the stack of running loops (the last entry is the innermost) and the
// application-quit flag. One of each per process, shared by every manager object and every client.
#pragma once

#include <cstddef>

#include "core/nestbay/LoopStackInterfaces.h"

namespace nestbay {

class LoopStack {
 public:
  static LoopStack& instance();
  ~LoopStack();

  // Takes over the entry's reference. False when the array cannot grow (the entry is not taken).
  bool push(ILoopStackEntry* entry);
  // Removes the entry if it is on the stack, found by pointer identity without touching the object; returns
  // whether it was there (the caller then owns its reference).
  bool remove(const IDispatch* entry);
  ILoopStackEntry* innermost() const { return m_count ? m_entries[m_count - 1] : nullptr; }
  std::size_t depth() const { return m_count; }

  LONG application_quit = 0;

 private:
  LoopStack() = default;
  ILoopStackEntry** m_entries = nullptr;
  std::size_t m_count = 0;
};

}  // namespace nestbay
