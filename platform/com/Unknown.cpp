/*
 * Keeps a per-thread module count pointer, initially null, that ComObject's constructor reads.
 */
#include "platform/com/Unknown.h"

namespace fm::detail {

std::atomic<long>*& constructing_module() {
  thread_local std::atomic<long>* module = nullptr;
  return module;
}

}  // namespace fm::detail
