// The engine window's public variables that the other windows read and write: the latest vital signs, the
// error code, the first-computation flags, the trend marker, the control loop's state that Start/Reset resets,
// the LED wavelengths and the extinction coefficients. Plain fields; reading or writing them has no other effect.
#pragma once

#include <cstdint>

namespace pulsara {

struct EngineValues {
  // The latest vital-sign evaluation: pulse distention and breath distention (µm), averaged heart rate (beats
  // per minute), averaged saturation (%), breath rate (breaths per minute).
  float pulse_amp = 0;
  float WOB = 0;
  float averagePulse = 0;
  float AveragedSpO2 = 0;
  float BreathRate = 0;
  // The current error code, 0 to 9.
  std::int32_t bad_pulse = 0;
  // True once the value has been computed since the last restart.
  bool firstcalcPD = false;
  bool firstcalcBD = false;
  bool firstcalcHR = false;
  bool firstcalcSpO2 = false;
  bool firstcalcRR = false;
  // The marker value of the next trend point (1000 at a file marker).
  float filespike = 0;
  // The LED-drive and gain control's state.
  std::int32_t waitforcalc = 0;
  float currentgain = 0;
  float RedDCGoal = 0;
  float IRDCGoal = 0;
  bool redDCOK = false;
  bool irDCOK = false;
  float redDCdeltaThres = 0;
  float IrDCdeltaThres = 0;
  // LED wavelengths (nm) and extinction coefficients.
  float REDWave = 0;
  float IRWave = 0;
  float RedEHb = 0;
  float RedEHbO2 = 0;
  float IREHb = 0;
  float IREHbO2 = 0;
};

}  // namespace pulsara
