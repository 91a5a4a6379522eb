// What the looping blocks share: their entry on the loop stack, made so that a test can refuse it.
#pragma once

#include <memory>

#include "core/client/LoopEntry.h"

namespace fmcore {

// A running loop's entry; null when it cannot be allocated (the loop then reports E_OUTOFMEMORY).
std::unique_ptr<fm::LoopEntry> make_loop_entry();

// The next `count` loop entries cannot be allocated.
void fail_loop_entries_for_test(int count);

}  // namespace fmcore
