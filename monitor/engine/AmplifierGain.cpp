// Amplifier gain switching and the DC goals.
#include "monitor/engine/AmplifierGain.h"

#include <cmath>

#include "platform/com/HResult.h"

namespace pulsara {

namespace {
// Steps the detector amplifier and moves the DC goals, keeping the engine's numbers and the
// window's switches in line. A gain change first updates the step number, then sets the switches,
// warns for the selected sensor and, when the step has run past the top, restarts at step 1 before
// the final number is shown. The goal ladder and the gain correction stand apart from this path;
// the correction only computes and keeps no state.
constexpr float kTopStep = 6;
constexpr HRESULT kDivisionByZero = hr_of(0x800A000B);

// CToggleSwitch5 to CToggleSwitch8 off in this order, then the one of steps 4, 3, 2 or 1; step 5 has none.
void show_gain_step(EngineControls& c, float step) {
  for (const ControlName& s : controls::GainStepSwitches) c.set_switch(s, false);
  // The switches run against the steps: step 4 is entry 0 and step 1 is entry 3. Step 5, the
  // overrun step 6 and steps below 1 match none and leave all four off.
  for (int on = 4; on >= 1; --on)
    if (step == static_cast<float>(on)) c.set_switch(controls::GainStepSwitches[4 - on], true);
}

void warn_of_light(const EngineState& e, const Globals& g, EngineControls& c) {
  const struct {
    float step;
    bool sensor;
  } warnings[] = {{5, g.LargeCollarSensor}, {4, g.SmallCollarSensor}, {5, g.LargeThroatSensor},
                  {4, g.SmallThroatSensor}, {4, g.FootSensor},        {4, g.ThighSensor}};
  for (const auto& w : warnings)
    if (e.currentgain == w.step && w.sensor) c.show_window("Form19");
}

// Past the top: the lowest amplifier step with both LEDs at full scale and the sensor's start gain bits.
void restart_from_lowest_step(EngineState& e, const Globals& g, EngineControls& c) {
  if (e.pulse.RedDCMean < 0.3) c.show_window("Form19");
  c.put_value_in(controls::IRRefSlider, 1.0f);
  c.put_value_in(controls::RedRefSlider, 1.0f);
  c.put_value(controls::RedLedOutput, fm::Variant(1.0));
  c.put_value(controls::IRLedOutput, fm::Variant(1.0));
  const bool neck = g.SmallCollarSensor || g.LargeCollarSensor || g.SmallThroatSensor || g.LargeThroatSensor;
  const bool limb_or_tail = g.TailSensor || g.ThighSensor || g.FootSensor;
  // Neck sensors start at the lowest AC gain, the others at the highest; before a sensor is picked, as they are.
  if (neck || limb_or_tail)
    for (const ControlName& bit : controls::GainBitSwitches) c.set_switch(bit, neck);
  for (int s = 0; s < 3; ++s) c.set_switch(controls::GainStepSwitches[s], false);
  c.set_switch(controls::GainStepSwitches[3], true);
  e.currentgain = 1;
  c.set_text(controls::GainStepText, "1");
}
}  // namespace

void transamp(EngineState& engine, Globals& g, EngineControls& controls, VARIANT_BOOL direction) {
  engine.RedDCGoal = g.RedDCGoalPreset;
  if (g.TailSensor) engine.IRDCGoal = g.IRDCGoalPreset;
  g.RedDCTolerance = g.IRDCTolerance = 0.5f;
  // The step changes before the switches and the warning, which both test the new value. A
  // direction that is neither True nor False keeps the step, yet the rest still runs.
  if (direction == VARIANT_TRUE) engine.currentgain += 1;
  else if (direction == VARIANT_FALSE) engine.currentgain -= 1;
  show_gain_step(controls, engine.currentgain);
  warn_of_light(engine, g, controls);
  if (engine.currentgain == kTopStep) restart_from_lowest_step(engine, g, controls);
  controls.set_text(controls::GainStepText, fm::Variant(engine.currentgain).to_text().value_or(""));
}

void adjust_dc_goal(EngineValues& engine, Globals& g, VARIANT_BOOL color, VARIANT_BOOL direction) {
  g.DCGoalAdjusted = true;
  const auto is_boolean = [](VARIANT_BOOL b) { return b == VARIANT_TRUE || b == VARIANT_FALSE; };
  if (!is_boolean(color) || !is_boolean(direction)) return;
  float& goal = color == VARIANT_TRUE ? engine.RedDCGoal : engine.IRDCGoal;
  if (direction == VARIANT_TRUE) {
    // This test must come before the next one: 0.8 fails it and then rises to 1.0, while in the
    // other order it would jump to 1.5. A goal of 4.0 stays.
    if (1.0f <= goal && goal < 4.0f) goal += 0.5f;
    if (goal < 1.0f) goal = 1.0f;
  } else {
    // Going down, 2.0 gives 1.5 and 1.5 gives 1.0; anything below 1.5 lands on 0.8, the floor.
    goal = goal < 1.5f ? 0.8f : goal - 0.5f;
  }
}

// A gain of 1 at pulse 60 gives e = 0.711 and a result of about 3.46. Below a pulse of about 32.5,
// e exceeds 1 and the result turns negative.
float gain_correction_factor(float gain, float pulse) {
  const float t = pulse / 60;
  const float e = static_cast<float>(1.4959 * std::exp(-0.7435 * t));
  if (std::isinf(e)) throw fm::DispatchException(CTL_E_OVERFLOW, "Overflow");
  const float denominator = 1 - e;
  if (denominator == 0) throw fm::DispatchException(kDivisionByZero, "Division by zero");
  const float result = gain / denominator;
  if (std::isinf(result)) throw fm::DispatchException(CTL_E_OVERFLOW, "Overflow");
  return result;
}

}  // namespace pulsara
