// The engine window's public variables that the other windows read and write, in their order of declaration:
// the evaluation's results, the LED wavelengths and extinction coefficients, the DC goals and gain, the error
// code, the first-computation flags and the control loop's flags. Plain fields; reading or writing them has no
// other effect.
#pragma once

#include <cstdint>

namespace pulsara {

struct EngineValues {
  float NewSpO2 = 0;
  float IRPulse = 0;
  // LED wavelengths (nm) and extinction coefficients.
  float REDWave = 0;
  float IRWave = 0;
  float RedEHb = 0;
  float RedEHbO2 = 0;
  float IREHb = 0;
  float IREHbO2 = 0;
  float FFTNewSpO2 = 0;
  // Pulse distention (µm) of the block, breath rate, averaged saturation (%).
  float pulse_amp = 0;
  float BreathRate = 0;
  float AveragedSpO2 = 0;
  float OLdCalAveragedSpO2 = 0;
  // The LED-drive and gain control's state.
  float RedDCGoal = 0;
  float IRDCGoal = 0;
  float currentgain = 0;
  std::int32_t TASTATE = 0;
  float DCOFFSET = 0;
  float blSpO2 = 0;
  float redDCdeltaThres = 0;
  float IrDCdeltaThres = 0;
  // Averaged heart rate (beats per minute) and the current error code, 0 to 9.
  float averagePulse = 0;
  std::int32_t bad_pulse = 0;
  // The marker value of the next trend point (1000 at a file marker).
  float filespike = 0;
  float FFTHR = 0;
  // True once the value has been computed since the last restart.
  bool firstcalcPD = false;
  bool firstcalcBD = false;
  bool firstcalcHR = false;
  bool firstcalcSpO2 = false;
  bool firstcalcRR = false;
  float Goldenbreath = 0;
  // Breath distention (µm) of the block.
  float WOB = 0;
  float GoldenWOB = 0;
  std::int32_t waitforcalc = 0;
  bool redDCOK = false;
  bool irDCOK = false;
};

}  // namespace pulsara
