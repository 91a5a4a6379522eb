// The measurement units' calibration table and its lookup: the eight AC gain factors of one unit (red with both
// gain bits on, second only, first only, both off; then infrared the same), found by the unit number in the first
// half of the table, else in the second, else the default row with a message; then shown on the engine window.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"
#include "platform/win/MessageBox.h"

namespace pulsara {

struct UnitGainRow {
  float unit;  // a whole number; 0 in the default row
  std::array<float, 8> factors;
  bool given;  // false: a placeholder until measured data replaces it
};

std::span<const UnitGainRow> first_gain_half();
std::span<const UnitGainRow> second_gain_half();
const UnitGainRow& default_gain_row();

// The message for a unit that no row holds: what happened, whom to contact, and no telephone number of our own.
inline constexpr std::string_view kCalibrationMessage = "Calibration not confirmed\rPlease contact your supplier.\r";
inline constexpr std::string_view kCalibrationTitle = "Kemra";

// The first half, then the second, by 32-bit float equality; the table shown on the engine window's Label11.
void look_up_gain_values(ControlLoopState& state, EngineControls& controls, float unit);
// The second half, else the default row and the message; then the table shown.
void look_up_second_gain_half(ControlLoopState& state, EngineControls& controls, float unit);

}  // namespace pulsara
