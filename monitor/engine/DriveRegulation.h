// The fast moves of an LED drive: one large step halfway to full scale or to half the drive (Speedy_Controler),
// and the careful walk down from the rail in 0.025 steps until the DC level is seen to fall (GETDCoutoffRAIL).
// Color True is red (CSlider2, RedDriveHold, redDCOK), False infrared (CSlider1, IRDriveHold, irDCOK); Direction
// True is more light.
#pragma once

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"
#include "platform/com/WinTypes.h"

namespace pulsara {

// Samples a drive, goal or gain-bit step holds its loop off.
inline constexpr std::int32_t kStepHold = 434;

// One large step of a drive, held to 0.025 .. 1.0, then the drive hold-off and a pump. A drive already at its
// bound, or a Color or Direction that is neither True nor False, does nothing.
void speedy_controler(EngineState& engine, EngineControls& controls, VARIANT_BOOL color, VARIANT_BOOL direction);

// One step of the walk down, judged on dc_level, the colour's DC level at the sample being processed: the first
// call of the program run steps twice; a later call steps again while the level has not fallen since the previous
// call, and marks the colour's DC settled once it has.
void get_dc_off_rail(EngineState& engine, EngineControls& controls, bool red, double dc_level);

// Pumps the messages between two steps; false (and the chunk marked dropped) when the engine window has begun to
// unload meanwhile.
bool pump_between_steps(EngineState& engine, EngineControls& controls);

}  // namespace pulsara
