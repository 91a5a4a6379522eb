// The sensor preset table: for each sensor-kind flag of the shared record, the sensor code sent to the unit, the
// start gain, the DC goals and LED drives that Start/Reset begins monitoring with, and the DC tolerances.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "monitor/globals/Globals.h"

namespace pulsara {

struct SensorPreset {
  bool Globals::*flag;
  // The values of Form1.CToggleSwitch1 to CToggleSwitch4 ("Bit 0" to "Bit 3").
  std::array<bool, 4> code;
  std::int32_t StartGain;
  float RedDCGoalPreset, IRDCGoalPreset;
  // The engine's RedDCGoal and IRDCGoal at the start.
  float RedDCGoal, IRDCGoal;
  // Form1.CSlider1 ("IR Ref") and CSlider2 ("RED Ref").
  float IRReference, RedReference;
  // Form1.AnalogOut1 (red LED) and AnalogOut2 (IR LED).
  float RedDrive, IRDrive;
  float RedDCTolerance, IRDCTolerance;
};

// The rows, one per flag.
std::span<const SensorPreset> sensor_presets();
// The row of the flag that is True (the first in the table's order, should more than one be); null when none is.
const SensorPreset* sensor_preset(const Globals& g);

}  // namespace pulsara
