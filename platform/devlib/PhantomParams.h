// The phantom's settings (truth values, optics, noise, variability) and the truth mapping from the set vital
// signs to the light modulation the engine must measure back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace fm::devlib {

enum class Sensor { Tail, Thigh, Foot, SmallCollar, SmallThroat, LargeCollar, LargeThroat };

// How the engine gets its extinction coefficients: the start-up's fixed values ("Kemra", unchecked), from the
// LED wavelengths by polynomials ("Kemra", temperature compensation) or the "Webster" fits, with or without
// temperature compensation (fixed wavelengths).
enum class CoefficientMethod { Kemra, KemraTemperature, Webster, WebsterTemperature };

struct PhantomParams {
  std::uint64_t seed = 1;
  double rate = 300;          // frames per second (the physiology's time base)
  int chunk = 217;            // samples per channel per chunk, for the latency rule
  int latency = 0;            // a write made during chunk k acts at sample `latency` of chunk k+1 (0..216)

  Sensor sensor = Sensor::Tail;
  CoefficientMethod method = CoefficientMethod::Kemra;
  double eta_red = 0.8, eta_ir = 0.8;   // the engine's eta factors
  double hr = 450;            // beats per minute
  double spo2 = 95;           // calibrated saturation, percent
  double pd = 60;             // pulse distention, micrometres
  double br = 100;            // breaths per minute
  double bd = 20;             // breath distention, micrometres
  bool awake = false;         // recorded only (the engine's criteria differ)

  // Optics: detector volts = k * step_gain[step] * L(drive); L(d) = max(0, d - led_offset) / (1 - led_offset).
  double k_red = 5.5, k_ir = 5.5;
  double led_offset = 0.0;
  double vsat = 4.95;         // detector rail
  double ac_clip = 4.95;      // AC amplifier rail (beyond the engine's 4.9 and 4.8 limits)
  std::array<double, 5> step_gain{1, 2, 4, 8, 16};
  std::array<double, 5> dc_offset{0.0068, 0.012, 0.0259, 0.0351, 0.0811};
  // AC gain per entry (the unit's gain-table row: red entries 0..3, infrared 4..7). Default: unit 32030.
  std::array<double, 8> gains{256, 507, 1257, 2522, 147, 294, 726, 1454};

  // Noise and variability (all drawn from one seeded generator).
  double dc_noise = 0.001;    // volts at the DC outputs
  double ac_noise = 1e-5;     // volts at the detector, amplified with the AC gain
  double amp_jitter = 0.01;   // beat-to-beat amplitude, relative
  double colour_jitter = 0.002;  // extra amplitude jitter per colour
  double period_jitter = 0.004;  // heart period, relative
  double breath_jitter = 0.03;   // breath period and amplitude, relative
  bool reversed = false;      // slow fall, fast rise (breathing-artifact test shape)
  bool sensor_off = false;    // no light reaches the detector

  // One step of the truth at `step_time` seconds of phantom time (negative: none); a value of 0 keeps it.
  double step_time = -1, step_hr = 0, step_spo2 = 0;

  // Motion: bursts of slow DC wander every `motion_interval` seconds (0: none).
  double motion_interval = 0, motion_duration = 2.0, motion_depth = 0.2;
};

// Applies a named preset (baseline, thigh, small_collar, bright, dark, ac_rail, steps, awake); false if unknown.
bool apply_phantom_preset(std::string_view name, PhantomParams& p);

bool parse_sensor(std::string_view text, Sensor& out);
bool parse_method(std::string_view text, CoefficientMethod& out);
std::string method_name(CoefficientMethod m);
std::string sensor_name(Sensor s);

// What the set values mean optically, with the engine's start-up coefficients.
struct Truth {
  double raw_spo2;      // the raw value the sensor curve maps to the set saturation, percent
  double ratio;         // red/infrared absorbance ratio r
  double da_ir, da_red;           // pulse absorbance change
  double m_ir, m_red;             // pulse modulation depth, 2 tanh(dA/2)
  double dab_ir, dab_red;         // breath absorbance change
  double mb_ir, mb_red;           // breath modulation depth
  double heart_period;            // frames per beat
  double breath_period;           // frames per breath
};
struct Extinction {
  double red_hb = 0.81, red_hbo2 = 0.09, ir_hb = 0.24, ir_hbo2 = 0.3;
};
// The coefficients the engine computes for these drives (red, infrared) and sensor.
Extinction extinction_for(CoefficientMethod method, Sensor sensor, double red_drive, double ir_drive, double eta_red,
                          double eta_ir);
Truth compute_truth(Sensor sensor, double spo2, double pd, double bd, double hr, double br, double rate,
                    const Extinction& e = {});

// The sensor curve of the engine (value -> calibrated saturation) and its inverse.
double sensor_curve(Sensor sensor, double v);
double invert_sensor_curve(Sensor sensor, double s);

// The engine's AC-coupling model: H(f) = 2 / (a e^(-0.91 f) + 1 - b e^(-3.3 f)) - 1, (a, b) = (1.45, 0.45) for
// the two lower gain settings and (1.47, 0.47) for the two higher.
double ac_coupling(double f_hz, bool high_gain);

}  // namespace fm::devlib
