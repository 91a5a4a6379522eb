/*
 * Allocates loop entries without throwing; a process-wide counter can refuse the next requests, so
 * callers must test for null.
 */
#include "core/blocks/LoopSupport.h"

#include <new>

namespace fmcore {

namespace {
int g_failing_entries = 0;
}  // namespace

std::unique_ptr<fm::LoopEntry> make_loop_entry() {
  if (g_failing_entries > 0) {
    --g_failing_entries;
    return nullptr;
  }
  return std::unique_ptr<fm::LoopEntry>(new (std::nothrow) fm::LoopEntry());
}

void fail_loop_entries_for_test(int count) { g_failing_entries = count; }

}  // namespace fmcore
