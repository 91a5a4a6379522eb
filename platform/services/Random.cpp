#include "platform/services/Random.h"

namespace fm {

namespace {
// The portable linear congruential generator of the C standard's example: deterministic on every host.
thread_local std::uint32_t t_state = 1;
}  // namespace

int crt_rand() {
  t_state = t_state * 1103515245u + 12345u;
  return static_cast<int>((t_state / 65536u) % 32768u);
}

void crt_srand(std::uint32_t seed) { t_state = seed; }

}  // namespace fm
