// The alarms of one evaluation: the smoothed vital signs (as the previous window left them) against the user's
// limits and the anesthesia compares, shown on the monitor and summary windows' scopes and boxes, with the shared
// alarm flags that make the pulse stage beep; then the window's error code and the colour of every value.
#pragma once

#include <cstdint>

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineValues.h"
#include "monitor/globals/Globals.h"

namespace pulsara {

// Resets, anesthesia compares, limit alarms, in that order, a later write to a display winning.
void show_alarms(const EngineValues& engine, Globals& g, EngineControls& controls, std::int32_t code);

// The error text on the three windows, the pleth charts' background and the value colours for the code.
void show_error_code(const Globals& g, EngineControls& controls, std::int32_t code);

// "6-Lost Signal"; empty for 0 and for a code outside 0 to 9.
const char* error_code_text(std::int32_t code);

}  // namespace pulsara
