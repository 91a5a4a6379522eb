// Fast drive regulation.
#include "monitor/engine/DriveRegulation.h"

namespace pulsara {

namespace {
// Moves an LED drive by writing its slider's input and arming that colour's hold-off, the two
// paired by reference so that one colour's slider never goes with the other's hold. One routine
// jumps by halves and then pumps the messages; the other walks down in small steps and keeps its
// progress in the engine's control state between calls.
struct Drive {
  const ControlName& slider;
  std::int32_t& hold;
};

Drive drive_of(EngineState& engine, bool red) {
  return red ? Drive{controls::RedRefSlider, engine.control.RedDriveHold}
             : Drive{controls::IRRefSlider, engine.control.IRDriveHold};
}

constexpr float kFloor = 0.025f, kCeiling = 1.0f;
}  // namespace

bool pump_between_steps(EngineState& engine, EngineControls& controls) {
  if (controls.pump_messages()) return true;
  engine.control.ChunkDropped = true;
  return false;
}

void speedy_controler(EngineState& engine, EngineControls& controls, VARIANT_BOOL color, VARIANT_BOOL direction) {
  const auto is_boolean = [](VARIANT_BOOL b) { return b == VARIANT_TRUE || b == VARIANT_FALSE; };
  if (!is_boolean(color) || !is_boolean(direction)) return;
  const Drive d = drive_of(engine, color == VARIANT_TRUE);
  const float v = controls.slider_value(d.slider);
  if (direction == VARIANT_TRUE) {
    // Negated so that a NaN drive stops here too. From 0.4, a step up writes 0.7 and a step down
    // 0.2.
    if (!(v < kCeiling)) return;
    controls.put_value_in(d.slider, (1 - v) / 2 + v);
    if (controls.slider_in(d.slider) > kCeiling) controls.put_value_in(d.slider, kCeiling);
  } else {
    if (!(v > kFloor)) return;
    controls.put_value_in(d.slider, v - v / 2);
    if (controls.slider_in(d.slider) < kFloor) controls.put_value_in(d.slider, kFloor);
  }
  // Set before the pump, so that handlers running inside it already find the hold-off.
  d.hold = kStepHold;
  pump_between_steps(engine, controls);
}

void get_dc_off_rail(EngineState& engine, EngineControls& controls, bool red, double dc_level) {
  ControlLoopState& s = engine.control;
  std::int32_t& started = red ? s.RedRailStarted : s.IRRailStarted;
  float& last = red ? s.RedRailDCLast : s.IRRailDCLast;
  float& now = red ? s.RedRailDCNow : s.IRRailDCNow;
  bool& settled = red ? engine.redDCOK : engine.irDCOK;
  const Drive d = drive_of(engine, red);
  // No floor of its own: the slider's scale stops it at 0.
  const auto step_down = [&] {
    controls.put_value_in(d.slider, static_cast<float>(controls.slider_value(d.slider) - 0.025));
    d.hold = kStepHold;
  };
  if (started == 0) {
    last = static_cast<float>(dc_level);
    step_down();
    started = 1;
    settled = false;
  }
  // The first call falls through to here with both levels equal and so steps again: levels 4.9,
  // 4.9, 4.7 on three calls step twice, step once, then settle.
  if (started == 1) {
    now = static_cast<float>(dc_level);
    if (last <= now) step_down();
    else if (last > now) settled = true;
    last = now;
  }
}

}  // namespace pulsara
