// The LED-drive and gain control loop.
//
// Precision as the loop has always compared: a DC sample against its band's upper bound both as Singles, against
// the lower bound (goal - 0.5) in Doubles; RedDCMean against a bound rounded to a Single; drives and goals against
// their constants as Singles (a drive of 0.025 is at its floor, a goal set to 0.8 equals 0.8).
#include "monitor/engine/ControlLoop.h"

#include "monitor/engine/AmplifierGain.h"
#include "monitor/engine/DriveRegulation.h"

namespace pulsara {

namespace {
using Cycle = ControlLoopState::Cycle;

constexpr std::int32_t kNoLightHold = 1302;  // after the amplifier step forced by a lack of red light
constexpr float kDriveFloor = 0.025f, kDriveCeiling = 1.0f, kLowestGoal = 0.8f;
constexpr VARIANT_BOOL kUp = VARIANT_TRUE, kDown = VARIANT_FALSE;

// What the red and the infrared halves of the loop work on; where they differ beyond it, `red` says which.
struct Colour {
  bool red;
  VARIANT_BOOL color;
  std::size_t ac_row, dc_row;
  const ControlName& slider;
  std::int32_t &drive_hold, &goal_hold, &gain_hold;
  float& goal;
  float& tolerance;
  float preset;
  bool& dc_ok;
  float mean;
  float &peak, &valley, &amplitude;
  Cycle& cycle;
  bool &too_big, &too_small;
  float upper, lower;
  const ControlName &first_bit, &second_bit;
  const ControlName& step_box;  // drive and gain steps
  const ControlName& dc_box;
  const char *happy, *more_drive, *more_gain, *less_gain, *too_much_dc;
};

Colour red_of(PulseContext& c) {
  EngineState& e = c.engine;
  ControlLoopState& s = e.control;
  return {true, VARIANT_TRUE, 1, 3, controls::RedRefSlider, s.RedDriveHold, s.RedGoalHold, s.RedGainHold,
          e.RedDCGoal, c.g.RedDCTolerance, c.g.RedDCGoalPreset, e.redDCOK, e.pulse.RedDCMean, s.RedCyclePeak,
          s.RedCycleValley, s.RedCycleAmplitude, s.RedCycle, e.pulse.RedACTooBig, e.pulse.RedACTooSmall,
          c.block.red_upper, c.block.red_lower, controls::GainBitSwitches[0], controls::GainBitSwitches[1],
          controls::RedDriveStatus, controls::RedDCStatus, "RED DC is happy", "Increasing Red Drive Voltage",
          "Increasing Red Gain", "Decreasing Red Gain", "Too Much RED DC"};
}

Colour ir_of(PulseContext& c) {
  EngineState& e = c.engine;
  ControlLoopState& s = e.control;
  return {false, VARIANT_FALSE, 0, 2, controls::IRRefSlider, s.IRDriveHold, s.IRGoalHold, s.IRGainHold,
          e.IRDCGoal, c.g.IRDCTolerance, c.g.IRDCGoalPreset, e.irDCOK, e.pulse.IRDCMean, s.IRCyclePeak,
          s.IRCycleValley, s.IRCycleAmplitude, s.IRCycle, e.pulse.IRACTooBig, e.pulse.IRACTooSmall,
          c.block.ir_upper, c.block.ir_lower, controls::GainBitSwitches[2], controls::GainBitSwitches[3],
          controls::IRDriveStatus, controls::IRDCStatus, "IR DC is happy", "Increasing IR Drive Voltage",
          "Increasing IR Gain", "Decreasing IR Gain", "Too Much IR DC"};
}

// The band's two bounds as the comparisons take them; the goal and tolerance are read when asked, since a step
// in between may have moved them.
float upper_bound(const Colour& k) { return k.goal + k.tolerance; }
double lower_bound(const Colour& k) { return static_cast<double>(k.goal) - 0.5; }
bool above_band(const Colour& k, double d) { return static_cast<float>(d) > upper_bound(k); }
bool below_band(const Colour& k, double d) { return d < lower_bound(k); }
bool strictly_inside(const Colour& k, double d) { return d > lower_bound(k) && static_cast<float>(d) < upper_bound(k); }
// RedDCMean against the bounds rounded to Singles.
bool mean_above_band(const Colour& k) { return k.mean > upper_bound(k); }
bool mean_below_band(const Colour& k) { return k.mean < static_cast<float>(lower_bound(k)); }
bool mean_strictly_inside(const Colour& k) {
  return k.mean > static_cast<float>(lower_bound(k)) && k.mean < upper_bound(k);
}

double sample(const PulseContext& c, std::size_t row) { return c.block.rows[row][c.i]; }
bool dropped(const PulseContext& c) { return c.engine.control.ChunkDropped; }

void step_drive(PulseContext& c, const Colour& k, double by) {
  c.controls.put_value_in(k.slider, static_cast<float>(c.controls.slider_value(k.slider) + by));
  k.drive_hold = kStepHold;
}

// ---- Steps 4 and 5: the DC levels -----------------------------------------------------------------------------

void too_much_dc(PulseContext& c, const Colour& k) {
  if (c.controls.slider_value(k.slider) > kDriveFloor) {
    step_drive(c, k, -0.025);
    if (!k.red) c.controls.set_text(controls::IRDriveStatus, "Decreasing IR Drive Voltage");
    pump_between_steps(c.engine, c.controls);
    return;
  }
  // The drive is at its floor: a higher goal.
  if (k.red) c.controls.set_text(controls::ControlStateText, "state 7");
  else c.controls.set_text(controls::IRACStatus, "IR AC is happy");
  if (k.goal < k.preset && k.goal_hold == 0) {
    adjust_dc_goal(c.engine, c.g, k.color, kUp);
    k.goal_hold = kStepHold;
  }
  if (k.goal == k.preset) c.controls.set_text(k.dc_box, k.too_much_dc);
}

void too_little_dc(PulseContext& c, const Colour& k) {
  if (k.red && k.mean < 0.3 && !c.engine.firstcalcSpO2 && !c.g.DCGoalAdjusted) {
    speedy_controler(c.engine, c.controls, k.color, kUp);
    if (dropped(c)) return;
  }
  // The ordinary step follows a fast one in the same sample.
  if (c.controls.slider_value(k.slider) < kDriveCeiling) {
    step_drive(c, k, 0.025);
    c.controls.set_text(k.step_box, k.more_drive);
    pump_between_steps(c.engine, c.controls);
    return;
  }
  // The drive is at its ceiling: a lower goal, and for red without light at the lowest goal a higher gain step.
  if (k.red) c.controls.set_text(controls::ControlStateText, "state 8");
  else c.controls.set_text(controls::IRACStatus, "IR AC is happy");
  if (kLowestGoal < k.goal && k.goal_hold == 0) {
    adjust_dc_goal(c.engine, c.g, k.color, kDown);
    k.goal_hold = kStepHold;
  }
  if (k.goal != kLowestGoal) return;
  if (!k.red) {
    c.controls.set_text(controls::IRDCStatus, "Not Enough IR DC");
  } else if (k.mean < c.g.SensorThreshold) {
    c.controls.set_text(controls::RedDCStatus, "Not Enough RED DC");
    transamp(c.engine, c.g, c.controls, kUp);
    k.drive_hold = kNoLightHold;
  }
}

void dc_step(PulseContext& c, const Colour& k) {
  const double d = sample(c, k.dc_row);
  if (!(static_cast<float>(d) >= upper_bound(k)) && !(d <= lower_bound(k))) {
    c.controls.set_text(k.dc_box, k.happy);
    // Each step of the walk down is judged on samples taken after the step before it has acted.
    if (d > 2.5 && !k.dc_ok && k.drive_hold == 0) get_dc_off_rail(c.engine, c.controls, k.red, d);
  }
  if (static_cast<float>(d) <= upper_bound(k) && d >= lower_bound(k)) return;
  if (k.drive_hold != 0) return;
  if (d > 4.5) {
    speedy_controler(c.engine, c.controls, k.color, kDown);
    if (dropped(c)) return;
  }
  if (above_band(k, d)) too_much_dc(c, k);
  else too_little_dc(c, k);
}

// ---- Steps 6 and 7: the AC cycles ---------------------------------------------------------------------------

// The settings in rising gain: (on, on), (off, on), (on, off), (off, off).
int setting_of(bool first, bool second) { return (first ? 0 : 1) + (second ? 0 : 2); }

void move_gain(PulseContext& c, const Colour& k, int setting, const char* text) {
  c.controls.set_switch(k.first_bit, setting % 2 == 0);
  c.controls.set_switch(k.second_bit, setting < 2);
  c.controls.set_text(k.step_box, text);
  k.gain_hold = kStepHold;
  pump_between_steps(c.engine, c.controls);
}

void amplifier_step(PulseContext& c, VARIANT_BOOL direction) {
  transamp(c.engine, c.g, c.controls, direction);
  c.engine.control.TransampHold = kAmplifierHold;
}

// Red at its highest gain setting (or held off) with too little AC: states 2, 4 and 6.
void red_too_little_at_top(PulseContext& c, const Colour& k) {
  EngineState& e = c.engine;
  const double d = sample(c, k.dc_row);
  if (above_band(k, d)) c.controls.set_text(controls::ControlStateText, "state 2");
  if (mean_below_band(k) && c.controls.slider_value(k.slider) == kDriveCeiling) {
    c.controls.set_text(controls::ControlStateText, "state 4");
    if (e.currentgain < 6) amplifier_step(c, kUp);
    if (e.currentgain == 5) c.controls.set_text(controls::ACStatus, "Not Enough AC and DC");
  }
  if (strictly_inside(k, d)) {
    c.controls.set_text(controls::ControlStateText, "state 6");
    if (e.currentgain < 6 && c.controls.slider_value(k.slider) == kDriveCeiling) amplifier_step(c, kUp);
    if (k.goal < k.preset && c.controls.slider_value(k.slider) < kDriveCeiling) adjust_dc_goal(e, c.g, k.color, kUp);
    if (k.goal == k.preset) c.controls.set_text(controls::ACStatus, "Not Enough AC");
  }
}

// Red at its lowest gain setting (or held off) with too much AC: states 1, 3 and 5.
void red_too_much_at_bottom(PulseContext& c, const Colour& k) {
  EngineState& e = c.engine;
  if (mean_above_band(k) && c.controls.slider_value(k.slider) == kDriveFloor) {
    c.controls.set_text(controls::ControlStateText, "state 1");
    if (e.currentgain > 1) amplifier_step(c, kDown);
    if (e.currentgain == 1) c.controls.set_text(controls::ACStatus, "Too Much AC and DC");
  }
  if (below_band(k, sample(c, k.dc_row))) c.controls.set_text(controls::ControlStateText, "state 3");
  if (mean_strictly_inside(k)) {
    if (e.currentgain == 1) c.controls.set_text(controls::ACStatus, "Too Much AC");
    c.controls.set_text(controls::ControlStateText, "state 5");
    if (e.currentgain > 1 && k.mean / 2.0 > 0.2) amplifier_step(c, kDown);
    if (kLowestGoal < k.goal && c.controls.slider_value(k.slider) > kDriveFloor) {
      adjust_dc_goal(e, c.g, k.color, kDown);
      k.tolerance = 0.5f;
    }
    // At the lowest goal the band's top comes down below the goal, so the drive steps down instead.
    if (k.goal == kLowestGoal && c.controls.slider_value(k.slider) > kDriveFloor) k.tolerance = -0.1f;
  }
}

// Infrared at a limit: a text for its DC level, then the goal, whatever that level; no amplifier step.
void ir_at_limit(PulseContext& c, const Colour& k, bool too_much) {
  const double d = sample(c, k.dc_row);
  if (above_band(k, d))
    c.controls.set_text(controls::IRACStatus, too_much ? "Too Much AC and DC" : "Too Much DC not Enough AC");
  if (below_band(k, d))
    c.controls.set_text(controls::IRACStatus, too_much ? "Not Enough DC too Much AC" : "Not Enough AC and DC");
  if (strictly_inside(k, d)) c.controls.set_text(controls::IRACStatus, "IR Signal Can't be Obtained");
  if (too_much) {
    if (kLowestGoal < k.goal && c.controls.slider_value(k.slider) > kDriveFloor) {
      adjust_dc_goal(c.engine, c.g, k.color, kDown);
      k.tolerance = 0.5f;
    }
    if (k.goal == kLowestGoal && c.controls.slider_value(k.slider) > kDriveFloor) k.tolerance = -0.1f;
  } else {
    if (k.goal < k.preset && c.controls.slider_value(k.slider) < kDriveCeiling)
      adjust_dc_goal(c.engine, c.g, k.color, kUp);
    if (k.goal == k.preset) c.controls.set_text(controls::ACStatus, "Not Enough AC");
  }
}

void too_little_ac(PulseContext& c, const Colour& k) {
  const int setting = setting_of(c.controls.switch_on(k.first_bit), c.controls.switch_on(k.second_bit));
  if (setting < 3 && k.gain_hold == 0) return move_gain(c, k, setting + 1, k.more_gain);
  if (k.red) red_too_little_at_top(c, k);
  else ir_at_limit(c, k, false);
}

void too_much_ac(PulseContext& c, const Colour& k) {
  // The red flag stays set; the infrared one is taken as acted on.
  if (!k.red) k.too_big = false;
  const int setting = setting_of(c.controls.switch_on(k.first_bit), c.controls.switch_on(k.second_bit));
  if (setting > 0 && k.gain_hold == 0) return move_gain(c, k, setting - 1, k.less_gain);
  if (k.red) red_too_much_at_bottom(c, k);
  else ir_at_limit(c, k, true);
}

void ac_step(PulseContext& c, const Colour& k) {
  ControlLoopState& s = c.engine.control;
  if (s.TransampHold > 0 || k.drive_hold > 0 || k.gain_hold > 0) {
    k.peak = k.valley = 0;
    s.RedCycle = s.IRCycle = Cycle::Between;
    return;
  }
  const float a = static_cast<float>(sample(c, k.ac_row));
  if (a > k.upper) {
    k.cycle = Cycle::Peak;
    if (a >= k.peak) k.peak = a;
    return;
  }
  if (a < k.lower) {
    k.cycle = Cycle::Valley;
    if (a <= k.valley) k.valley = a;
    return;
  }
  if (k.cycle != Cycle::Valley) {
    k.cycle = Cycle::Between;
    return;
  }
  // Between the thresholds right after a valley: the cycle ends.
  const float p = k.peak, v = k.valley, swing = p - v;
  const bool both_sides = p > 0 && v < 0;
  if (both_sides) k.amplitude = swing;
  const bool too_much = swing > static_cast<float>(c.g.StartGain) || k.too_big;
  if (too_much || (both_sides && swing < 0.75) || k.too_small) {
    k.too_small = false;
    if (too_much) too_much_ac(c, k);
    else too_little_ac(c, k);
  }
  k.peak = k.valley = 0;
  k.cycle = Cycle::Between;
}

// ---- Step 8: the gain in force ------------------------------------------------------------------------------

void gain_bookkeeping(PulseContext& c) {
  ControlLoopState& s = c.engine.control;
  std::int16_t* bits[] = {&s.GainBit0, &s.GainBit1, &s.GainBit2, &s.GainBit3};
  std::int16_t* last[] = {&s.LastGainBit0, &s.LastGainBit1, &s.LastGainBit2, &s.LastGainBit3};
  for (int b = 0; b < 4; ++b) *bits[b] = c.controls.switch_on(controls::GainBitSwitches[b]) ? 1 : 0;

  // Entries 0-3 red and 4-7 infrared for the bits (1, 1), (0, 1), (1, 0), (0, 0).
  const auto entry = [](std::int16_t first, std::int16_t second) { return setting_of(first != 0, second != 0); };
  const float red = s.UnitGainTable[entry(s.GainBit0, s.GainBit1)];
  const float ir = s.UnitGainTable[4 + entry(s.GainBit2, s.GainBit3)];
  for (std::vector<float>* h : {&c.engine.statistics.IRGainHistory, &c.engine.statistics.RedGainHistory}) {
    h->resize(256);
    std::copy(h->begin() + 1, h->end(), h->begin());
  }
  c.engine.statistics.IRGainHistory[255] = ir;
  c.engine.statistics.RedGainHistory[255] = red;

  // A change at a chunk's first sample is seen at its second.
  bool changed = false;
  for (int b = 0; b < 4; ++b) changed = changed || *bits[b] != *last[b];
  if (c.i > 0 && changed) {
    s.GainSettleCount = 255;
    for (int b = 0; b < 4; ++b) *last[b] = *bits[b];
  }
  if (s.GainSettleCount > 0 && --s.GainSettleCount == 0) s.GainBlankCount = kStepHold;
  if (s.GainBlankCount > 0 && s.GainSettleCount == 0) --s.GainBlankCount;
}
}  // namespace

void control_step_first(PulseContext& c) {
  ControlLoopState& s = c.engine.control;
  if (c.i == 0) {
    s.ChunkDropped = false;
    s.RedCycle = s.IRCycle = Cycle::None;
  }
  if (s.ChunkDropped) return;
  for (std::int32_t* hold : {&s.RedDriveHold, &s.RedGoalHold, &s.TransampHold, &s.IRDriveHold, &s.IRGoalHold,
                             &s.RedGainHold, &s.IRGainHold})
    if (*hold > 0) --*hold;
  c.g.BothDCSwinging = c.engine.pulse.RedDCSwing && c.engine.pulse.IRDCSwing;
}

void control_step_rest(PulseContext& c) {
  if (dropped(c)) return;
  const bool cruise = c.controls.cruise_control();
  if (!c.g.BothDCSwinging && cruise) {
    for (auto colour : {red_of, ir_of}) {
      dc_step(c, colour(c));
      if (dropped(c)) return;
    }
    for (auto colour : {red_of, ir_of}) {
      ac_step(c, colour(c));
      if (dropped(c)) return;
    }
  }
  gain_bookkeeping(c);
}

void rail_watch(PulseContext& c) {
  if (dropped(c)) return;
  const auto against_rail = [&](std::size_t row) {
    const double v = sample(c, row);
    return !(v > -4.9 && v < 4.9);
  };
  const bool red = against_rail(1) || against_rail(3), ir = against_rail(0) || against_rail(2);
  if (!red && !ir) return;
  c.controls.put_value(controls::RedRailLamp, fm::Variant(red));
  c.controls.put_value(controls::IRRailLamp, fm::Variant(ir));
  PeakDetectionState& p = c.engine.peaks;
  p.RedPeak = p.RedPeakDC = p.RedValley = p.RedValleyDC = 0;
  p.IRPeak = p.IRPeakDC = p.IRValley = p.IRValleyDC = 0;
  p.RedPeakIndex = p.IRPeakIndex = p.RedValleyIndex = p.IRValleyIndex = 0;
  p.RedLastPeakIndex = p.IRLastPeakIndex = p.RedLastValleyIndex = p.IRLastValleyIndex = 0;
  p.RedPeakInterval = p.IRPeakInterval = p.RedBeatInterval = p.IRBeatInterval = 0;
  p.RedPeakState = p.IRPeakState = "Against Rail";
  c.engine.control.SamplesSinceRail = 0;
}

}  // namespace pulsara
