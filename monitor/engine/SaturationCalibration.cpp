// The saturation calibrations.
#include "monitor/engine/SaturationCalibration.h"

#include <cmath>

namespace pulsara {

namespace {

// Above T the curve A (1 - e^(-k (v - c/m - x0)^p)); at or below it the line m v + b - c. c is 0 but for the small
// neck sensors.
struct SensorCurve {
  // c is the drop of the line in output units; shift() turns it into the matching move along the
  // input axis, so line and curve stay joined at T.
  float A, k, p, x0, T, m, b, c;
  float shift() const { return c == 0 ? 0.0f : c / m; }
};

constexpr SensorCurve kTail{100.039f, 1.0f, 0.54694f, 69.6994f, 77.101f, 1.1128f, 9.2021f, 0};
constexpr SensorCurve kThigh{100.1791f, 1.0656f, 0.46f, 69.9457f, 76.716f, 1.34f, -10.3f, 0};
constexpr SensorCurve kFoot{100.017f, 1.0f, 0.5717f, 69.1737f, 75.976f, 1.2618f, -0.8662f, 0};
// T is the foot sensor's 75.976 moved up by 12 / 1.2618, about 9.51, to about 85.49. At that point
// the line gives 1.2618 * 85.49 - 0.8662 - 12, about 95.0, the same value the foot curve has at
// its own T.
constexpr SensorCurve kSmallNeck{100.017f, 1.0f, 0.5717f, 69.1737f, static_cast<float>(12 / 1.2618 + 75.976),
                                 1.2618f, -0.8662f, 12};
constexpr SensorCurve kLargeNeck{100.419f, 1.0f, 0.458578f, 72.1907f, 78.141f, 1.8192f, -52.155f, 0};

float apply(const SensorCurve& s, EvaluationState& cal, float v) {
  cal.CalScale = s.A;
  cal.CalRate = s.k;
  cal.CalPower = s.p;
  cal.CalOffset = s.x0;
  // For a curve with c of 0 these three members keep what an earlier call left in them.
  if (s.c != 0) {
    cal.CalSlope = s.m;
    cal.CalIntercept = s.b;
    cal.CalShift = s.c;
  }
  if (v >= 0) {
    // Above the threshold the base of the power is positive.
    if (v > s.T)
      v = s.A * (1.0f - static_cast<float>(std::exp(-double(s.k) * std::pow(double(v - s.shift() - s.x0), s.p))));
    // This test reads v after the curve may have replaced it. All five curves start between about
    // 90 and 95 at T, above every T here, so a curve result does not go through the line as well.
    if (v <= s.T) v = s.m * v + s.b - s.c;
  }
  if (v > 100) v = 100;
  if (v < 0) v = 0;
  return v;
}

}  // namespace

float fixed_calibration(float v) {
  // The result steps at this limit: just below 3 it is 3, at 3 the logarithm already gives about
  // 7.28. The upper end is not clamped, so 100 gives about 100.24.
  if (v < 3) return 3;
  return static_cast<float>(26.51 * std::log(double(v)) - 21.842);
}

std::optional<float> sensor_calibration(const Globals& g, EvaluationState& cal, float v) {
  std::optional<float> out;
  const auto row = [&](bool selected, const SensorCurve& curve) {
    if (!selected) return;
    // v is captured by reference, so a second selected row starts from the first row's output and
    // out holds the last one.
    v = apply(curve, cal, v);
    out = v;
  };
  row(g.TailSensor, kTail);
  row(g.ThighSensor, kThigh);
  row(g.FootSensor, kFoot);
  row(g.SmallCollarSensor || g.SmallThroatSensor, kSmallNeck);
  row(g.LargeCollarSensor || g.LargeThroatSensor, kLargeNeck);
  return out;
}

void calibrate_saturation(EngineState& e, const Globals& g, EngineControls& controls) {
  // The fixed curve must read AveragedSpO2 before the sensor's curve overwrites it below.
  e.OLdCalAveragedSpO2 = fixed_calibration(e.AveragedSpO2);
  controls.set_text(controls::FixedCalibrationText, fm::Variant(e.OLdCalAveragedSpO2).to_text().value_or(""));
  if (const std::optional<float> v = sensor_calibration(g, e.evaluation, e.AveragedSpO2)) {
    e.AveragedSpO2 = *v;
    controls.set_text(controls::SensorCalibrationText, fm::Variant(*v).to_text().value_or(""));
  }
}

}  // namespace pulsara
