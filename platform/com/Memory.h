// Task memory (CoTaskMemAlloc and friends) and the allocation fault seam shared by BSTR, SAFEARRAY and the
// conversions, so a test can make any of their allocations fail.
#pragma once

#include <cstddef>

#include "platform/com/WinTypes.h"

void* CoTaskMemAlloc(std::size_t cb);
void* CoTaskMemRealloc(void* pv, std::size_t cb);
void CoTaskMemFree(void* pv);

namespace fm {

// Every allocation of this module goes through here; it answers nullptr while a fault is armed.
void* com_alloc(std::size_t cb);
void* com_realloc(void* pv, std::size_t cb);
void com_free(void* pv);

// Test seam: the next `skip` allocations succeed, then `count` fail (count < 0: all further ones fail).
void fail_allocations(int skip = 0, int count = 1);
void clear_allocation_faults();
// Allocations refused since the seam was last armed.
int refused_allocations();

// Arms the seam for one scope.
class AllocationFailure {
 public:
  explicit AllocationFailure(int skip = 0, int count = 1) { fail_allocations(skip, count); }
  ~AllocationFailure() { clear_allocation_faults(); }
  AllocationFailure(const AllocationFailure&) = delete;
  AllocationFailure& operator=(const AllocationFailure&) = delete;
};

}  // namespace fm
