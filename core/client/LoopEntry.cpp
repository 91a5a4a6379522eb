// The loop entry: pushed when the loop starts, handed back to Remove when it ends.
#include "core/client/LoopEntry.h"

#include "core/client/LoopStackClient.h"

namespace fm {

namespace detail {
ILoopStackManager* loop_stack_manager();
}

LoopEntry::LoopEntry() {
  AcquireLoopStackClient();
  if (ILoopStackManager* m = detail::loop_stack_manager()) {
    if (FAILED(m->Add(&m_entry))) m_entry = nullptr;
  }
}

LoopEntry::~LoopEntry() {
  if (m_entry) {
    if (ILoopStackManager* m = detail::loop_stack_manager()) m->Remove(m_entry);
  }
  ReleaseLoopStackClient();
}

bool LoopEntry::ShouldTerminate() const {
  LONG flag = 0;
  if (m_entry) m_entry->ShouldTerminate(&flag);
  return flag != 0;
}

bool LoopEntry::ShouldYield() const {
  LONG flag = 0;
  if (m_entry) m_entry->ShouldYield(&flag);
  return flag != 0;
}

}  // namespace fm
