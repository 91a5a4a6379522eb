// The sensor preset table.
#include "monitor/windows/SensorPresets.h"

namespace pulsara {

namespace {
using G = Globals;
constexpr std::array<bool, 4> kNeck{true, true, true, true}, kLimbOrTail{false, false, false, false};
// flag, code, StartGain, goal presets (red, IR), start goals (red, IR), references (IR, red), drives (red, IR),
// tolerances (red, IR). Limb and tail sensors start at their presets; the small neck sensors at low drives.
constexpr SensorPreset kPresets[] = {
    {&G::TailSensor, kLimbOrTail, 6, 4.0f, 4.0f, 4.0f, 4.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f},
    {&G::SmallCollarSensor, kNeck, 5, 2.0f, 2.0f, 0.8f, 0.8f, 0.1f, 0.3f, 0.3f, 0.1f, 0.5f, 0.5f},
    {&G::LargeCollarSensor, kNeck, 5, 2.0f, 2.0f, 0.8f, 0.8f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f},
    {&G::SmallThroatSensor, kNeck, 8, 2.0f, 2.0f, 0.8f, 0.8f, 0.1f, 0.3f, 0.3f, 0.1f, 0.5f, 0.5f},
    {&G::LargeThroatSensor, kNeck, 8, 2.0f, 2.0f, 0.8f, 0.8f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f},
    {&G::ThighSensor, kLimbOrTail, 6, 4.0f, 4.0f, 4.0f, 4.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f},
    {&G::FootSensor, kLimbOrTail, 6, 4.0f, 4.0f, 4.0f, 4.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f},
};
}  // namespace

std::span<const SensorPreset> sensor_presets() { return kPresets; }

const SensorPreset* sensor_preset(const Globals& g) {
  for (const SensorPreset& p : kPresets)
    if (g.*p.flag) return &p;
  return nullptr;
}

}  // namespace pulsara
