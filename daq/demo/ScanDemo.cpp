// Scans the simulated board in real time and prints when each chunk arrives:
//   fmdaq_scan_demo [chunks]      (default 10; about 0.72 s per chunk)
#include <cstdio>
#include <cstdlib>

#include "daq/demo/ScanHost.h"
#include "platform/devlib/Simulator.h"
#include "platform/win/Clock.h"

int main(int argc, char** argv) {
  const int wanted = argc > 1 ? std::atoi(argv[1]) : 10;
  fm::clock_set_real();
  fm::devlib::use_builtin("ramp");
  std::printf("chunk   at (ms)   due (ms)   delay (ms)   ch0[0] (V)\n");
  fmdaq::demo::run_heartbeat([&](const fmdaq::demo::Chunk& c) {
    std::printf("%5d %9.1f %10.1f %12.2f %12.4f\n", c.index, c.clock_us / 1000.0, c.due_us / 1000.0,
                (c.clock_us - c.due_us) / 1000.0, c.first);
    std::fflush(stdout);
    return c.index + 1 < wanted;
  });
  return 0;
}
