// Allocation through one gate, so faults can be injected in tests.
#include "platform/com/Memory.h"

#include <atomic>
#include <cstdlib>

namespace {
// Allocations still to let through; counted down only while g_fail is not zero.
std::atomic<int> g_skip{0};
std::atomic<int> g_fail{0};  // allocations still to refuse; negative: refuse all
std::atomic<int> g_refused{0};

// With skip 1 and count 2, the first call passes, the next two are refused and g_fail is back at
// 0, so later calls pass. A negative g_fail is never counted down.
bool refuse_this_one() {
  if (g_fail.load(std::memory_order_relaxed) == 0) return false;
  if (g_skip.load(std::memory_order_relaxed) > 0) {
    g_skip.fetch_sub(1, std::memory_order_relaxed);
    return false;
  }
  const int left = g_fail.load(std::memory_order_relaxed);
  if (left > 0) g_fail.store(left - 1, std::memory_order_relaxed);
  g_refused.fetch_add(1, std::memory_order_relaxed);
  return true;
}
}  // namespace

namespace fm {

void* com_alloc(std::size_t cb) {
  if (refuse_this_one()) return nullptr;
  // A size of 0 asks for one byte, so nullptr from here means failure and not an empty block.
  return std::malloc(cb == 0 ? 1 : cb);
}

void* com_realloc(void* pv, std::size_t cb) {
  // After a refusal the old block is still valid and still the caller's to free.
  if (refuse_this_one()) return nullptr;
  return std::realloc(pv, cb == 0 ? 1 : cb);
}

void com_free(void* pv) { std::free(pv); }

void fail_allocations(int skip, int count) {
  g_refused.store(0, std::memory_order_relaxed);
  g_skip.store(skip, std::memory_order_relaxed);
  g_fail.store(count, std::memory_order_relaxed);
}

// g_refused is kept, so a test can read the count after the seam is cleared.
void clear_allocation_faults() {
  g_skip.store(0, std::memory_order_relaxed);
  g_fail.store(0, std::memory_order_relaxed);
}

int refused_allocations() { return g_refused.load(std::memory_order_relaxed); }

}  // namespace fm

void* CoTaskMemAlloc(std::size_t cb) { return fm::com_alloc(cb); }
void* CoTaskMemRealloc(void* pv, std::size_t cb) { return fm::com_realloc(pv, cb); }
void CoTaskMemFree(void* pv) { fm::com_free(pv); }
