// The LED-drive and gain control loop, a stretch of the pulse stage's sample loop in three steps: the hold-offs
// count down; then, while "Cruise Control" is checked and not both DC levels swing, each colour's DC level is held
// in its band by its drive and goal and its AC cycle within its range by its gain bits and the amplifier step, and
// every sample the gain in force goes into the gain histories; under the detection gate, a sample against the
// rail resets the beat detectors. It tells what it does in the message center's status boxes and in Text11.
#pragma once

#include "monitor/engine/PulseStage.h"

namespace pulsara {

// Before CompCoeffForCurrent: the hold-offs, Globals.BothDCSwinging; a chunk's first sample starts its cycle
// states afresh.
void control_step_first(PulseContext& c);
// After it: the DC and AC corrections when the gate is open, then the gain bookkeeping.
void control_step_rest(PulseContext& c);
// Only while no drive or amplifier hold-off runs.
void rail_watch(PulseContext& c);

}  // namespace pulsara
