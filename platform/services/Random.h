// The runtime library's pseudo-random generator: values 0 to 32767, one state per thread, shared by every
// block of that thread, so one block's srand moves every other block's sequence.
#pragma once

#include <cstdint>

namespace fm {

constexpr int kRandMax = 32767;

// Next number, 0..32767.
int crt_rand();
// Restarts the thread's sequence; a new thread starts as if seeded with 1.
void crt_srand(std::uint32_t seed);

}  // namespace fm
