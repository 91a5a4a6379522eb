// Vital-sign smoothing: two sliding windows of the latest evaluations' values, their starts adapted one entry a
// call towards the averaging setting, means of the valid entries, a smoothed error code from three error flags,
// and the value texts that the monitor and summary windows show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "monitor/engine/EngineValues.h"
#include "monitor/globals/Globals.h"

namespace pulsara {

// Shifts the windows, stores the engine's newest values and error flags, moves the window starts towards the
// factor's target (1: only the newest; 2: 50 and 25 entries; 3: 100 and 50), and stores the five means and the
// smoothed error code in the record.
void smooth_vital_signs(Globals& g, const EngineValues& engine, std::int32_t factor);

// One value text to write: window, text box, text.
struct ValueText {
  const char* window;
  const char* control;
  std::string text;
};
// The texts of the values computed so far, monitor window first, in the order pulse distention, breath
// distention, saturation, heart rate, breath rate.
std::vector<ValueText> vital_sign_texts(const Globals& g, const EngineValues& engine);

// Displayed numbers: halves go to the even neighbour. One decimal ("153.2") and a whole number ("612").
std::string one_decimal_text(float value);
std::string whole_number_text(float value);

}  // namespace pulsara
