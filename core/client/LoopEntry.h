// A running loop's place on the loop stack: held for the whole loop, innermost while it is the latest.
//
//   fm::LoopEntry entry;
//   while (!entry.ShouldTerminate() && !fm::LoopStackApplicationQuit()) { ...; if (entry.ShouldYield()) ...; }
//
// The entry's one reference is shared with the stack and given back by Remove, so it is held as a plain pointer,
// never released here. Without a manager there is no entry and both tests answer false.
#pragma once

#include "core/nestbay/LoopStackInterfaces.h"

namespace fm {

class LoopEntry {
 public:
  LoopEntry();
  ~LoopEntry();
  LoopEntry(const LoopEntry&) = delete;
  LoopEntry& operator=(const LoopEntry&) = delete;

  bool ShouldTerminate() const;
  bool ShouldYield() const;
  bool has_entry() const { return m_entry != nullptr; }

 private:
  ILoopStackEntry* m_entry = nullptr;
};

}  // namespace fm
