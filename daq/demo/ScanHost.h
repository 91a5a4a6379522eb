// The smallest host of the heartbeat: an AnalogInScan block, not sited, scanning channels 0-3 of board 0 at 300
// per second in chunks of 217 per channel, with one sink on DataReady. Used by the console demo and the benchmark.
#pragma once

#include <cstdint>
#include <functional>

namespace fmdaq::demo {

struct Chunk {
  int index;               // from 0
  std::int64_t clock_us;   // platform clock at DataReady
  std::int64_t due_us;     // when the board wrote the chunk's last sample (from the scan's start)
  float first;             // channel 0, sample 0
};

// Runs one continuous scan until `on_chunk` answers false; returns the number of chunks delivered.
int run_heartbeat(const std::function<bool(const Chunk&)>& on_chunk);

}  // namespace fmdaq::demo
