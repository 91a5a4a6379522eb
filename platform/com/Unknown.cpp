#include "platform/com/Unknown.h"

namespace fm::detail {

constinit thread_local CallHolds t_call_holds{};

std::atomic<long>*& constructing_module() {
  thread_local std::atomic<long>* module = nullptr;
  return module;
}

}  // namespace fm::detail
