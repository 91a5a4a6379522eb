// LED wavelengths, extinction coefficients and the saturation of a beat.
#include "monitor/engine/Extinction.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/services/RuntimeFunctions.h"

namespace pulsara {

namespace {

// One LED's wavelength: c20 RD^2 + c24 RD + c28 - c48 + (c2c ID^2 + c30 ID + c44) eta.
struct WavelengthFit {
  double c20, c24, c28, c48, c2c, c30, c44;
  double at(float red_drive, float ir_drive, float eta) const {
    const double rd = red_drive, id = ir_drive;
    return c20 * rd * rd + c24 * rd + c28 - c48 + (c2c * id * id + c30 * id + c44) * double(eta);
  }
};

constexpr WavelengthFit kNoSensor{0, 0, 0, 0, 0, 0, 0};
// Tail; thigh or foot; neck.
constexpr WavelengthFit kRedFits[] = {{3.0745, 3.1098, 656.88, 2.0, 0.6491, 0.9492, -0.758945},
                                      {4.1018, 5.6067, 657.97, 0.5, 2.2321, 0.2205, -0.790025},
                                      {4.0596, 5.0586, 658.69, 1.6, 0.8563, 2.2284, -1.561259}};
constexpr WavelengthFit kIRFits[] = {{3.29, -0.52, 934.14, 0, 0.97, 2.69, -0.978449},
                                     {7.09, 1.7, 932.59, 1.4, 2.97, -0.33, -0.832848},
                                     {4.21, 5.41, 932.61, 2.9, 4.03, -1.37, -0.39}};

// The later group wins, as the tests run in this order.
int sensor_group(const Globals& g) {
  int group = -1;
  if (g.TailSensor) group = 0;
  if (g.FootSensor || g.ThighSensor) group = 1;
  if (g.LargeCollarSensor || g.SmallThroatSensor || g.SmallCollarSensor || g.LargeThroatSensor) group = 2;
  return group;
}

// Coefficients in powers of the wavelength, constant term first.
double polynomial(std::initializer_list<double> coefficients, float wavelength) {
  double sum = 0, power = 1;
  for (const double c : coefficients) {
    sum += c * power;
    power *= double(wavelength);
  }
  return sum;
}

// A value that came out inf or NaN (an eta beyond the float range) leaves the old one.
void store(float& to, double value) {
  const auto single = static_cast<float>(value);
  if (std::isfinite(single)) to = single;
}

std::string number_text(float x) { return fm::Variant(x).to_text().value_or(""); }

// An eta as the host reads a typed number: the leading one, 0 for none. One beyond range is infinite, and the
// wavelength made from it is not taken.
float eta_of(std::string_view text) {
  double eta = 0;
  if (FAILED(fm::try_Val(text, &eta))) eta = HUGE_VAL;
  return static_cast<float>(eta);
}

void webster(EngineState& e) {
  store(e.RedEHb, polynomial({47.0545, -0.128131, 8.79721e-05}, e.REDWave));
  store(e.RedEHbO2, polynomial({11.2284, -0.0328094, 2.41181e-05}, e.REDWave));
  store(e.IREHb, polynomial({-21.8779, 0.04866, -2.68099e-05}, e.IRWave));
  store(e.IREHbO2, polynomial({-4.0468, 0.00949664, -5.1792e-06}, e.IRWave));
}

void kemra_compensated(EngineState& e) {
  store(e.RedEHb, polynomial({865.41, -3.88974, 0.00583729, -2.92216e-06}, e.REDWave));
  store(e.RedEHbO2, polynomial({2836.08, -16.809, 0.037365, -3.69194e-05, 1.3681e-08}, e.REDWave));
  store(e.IREHb, polynomial({5292.43, -23.0234, 0.0375269, -2.71601e-05, 7.36443e-09}, e.IRWave));
  store(e.IREHbO2, polynomial({-6.51452, 0.0147235, -7.9466e-06}, e.IRWave));
}

}  // namespace

void comp_coeff_for_current(EngineState& e, const Globals& g, EngineControls& controls, float ir_drive,
                            float red_drive) {
  const float eta_red = eta_of(controls.text_of(controls::EtaRed));
  const float eta_ir = eta_of(controls.text_of(controls::EtaIR));
  const int group = sensor_group(g);
  const WavelengthFit& red = group < 0 ? kNoSensor : kRedFits[group];
  const WavelengthFit& ir = group < 0 ? kNoSensor : kIRFits[group];
  store(e.REDWave, red.at(red_drive, ir_drive, eta_red));
  store(e.IRWave, ir.at(red_drive, ir_drive, eta_ir));

  const bool compensate = controls.box_checked(controls::TemperatureCompensate);
  if (controls.option_selected(controls::WebsterMethod)) {
    if (compensate) {
      e.REDWave = 656.7f;
      e.IRWave = 935.6f;
    }
    webster(e);
  }
  if (controls.option_selected(controls::KemraMethod)) {
    if (compensate) {
      kemra_compensated(e);
    } else {
      e.RedEHb = 0.81f;
      e.RedEHbO2 = 0.09f;
      e.IREHb = 0.24f;
      e.IREHbO2 = 0.3f;
    }
  }

  controls.set_text(controls::WavelengthTexts[0], number_text(e.REDWave));
  controls.set_text(controls::WavelengthTexts[1], number_text(e.IRWave));
  const std::array<float, 4> coefficients{e.RedEHb, e.RedEHbO2, e.IREHb, e.IREHbO2};
  for (std::size_t k = 0; k < coefficients.size(); ++k)
    controls.set_text(controls::CoefficientTexts[k], number_text(coefficients[k]));
}

void spo2_from_extinction(EngineState& e, EngineControls& controls, float red_log_ratio, float ir_log_ratio) {
  const float r = red_log_ratio / ir_log_ratio;
  if (!std::isfinite(r)) return;
  const float spo2 =
      100.0f * (e.RedEHb - r * e.IREHb) / ((e.IREHbO2 - e.IREHb) * r + (e.RedEHb - e.RedEHbO2));
  if (std::isfinite(spo2)) e.NewSpO2 = spo2;
  controls.set_caption(controls::BeatSaturationLabel,
                       number_text(static_cast<float>(fm::Round(e.NewSpO2, 1))));
  controls.set_text(controls::BeatLogRatioText, number_text(r));
  e.evaluation.BeatLogRatio = r;
}

}  // namespace pulsara
