// The engine's reset for a new run: the per-beat and per-block state, the shared smoothing and the value displays
// go back to their start values; what the reset does not name (gain table and bits, drives, goals, the other
// hold-offs) keeps its value, so that a run started after a Pause is not disturbed.
#pragma once

#include <cstdint>

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"
#include "monitor/globals/Globals.h"

namespace pulsara {

// The window-text system colour and light grey, as the readouts and value boxes show them after a reset.
inline constexpr std::uint32_t kWindowTextColor = 0x80000008;
inline constexpr std::uint32_t kIdleValueColor = 0xE0E0E0;

void restart_clear_buffers(EngineState& engine, Globals& g, EngineControls& controls);

}  // namespace pulsara
