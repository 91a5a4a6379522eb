// LED wavelengths, extinction coefficients, the beat's saturation and the two saturation calibrations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "monitor/engine/Extinction.h"
#include "monitor/engine/SaturationCalibration.h"

namespace pulsara {
namespace {

// Follows the calculation from LED drive to wavelength, extinction coefficients, a beat's
// saturation and its calibration, without loading a window. RecordingControls answers the scripted
// options and eta texts and keeps the writes for comparison. comp_coeff_for_current leaves
// wavelengths and coefficients in EngineState, where spo2_from_extinction picks them up. State
// carries over between calls within a test, and several checks use that to show a value was left
// alone. A new recorder starts without scripts, so what a call reads must be scripted again first.
constexpr float kTolerance = 1e-5f;

struct Coefficients : ::testing::Test {
  EngineState e;
  Globals g;
  RecordingControls controls;

  // The defaults are both etas at 0.8 and the Kemra method without compensation, the case that
  // yields fixed coefficients. Tests override what they need afterwards.
  void SetUp() override {
    eta("0.8", "0.8");
    method(true, false, false);
  }
  // The etas are scripted as text because the calculation parses them from text boxes; that lets
  // tests feed it malformed or oversized numbers.
  void eta(const char* red, const char* ir) {
    controls.script(controls::EtaRed, "Text", fm::Variant(red));
    controls.script(controls::EtaIR, "Text", fm::Variant(ir));
  }
  // The two methods are separate Booleans, so a test can also select neither. Compensation is a
  // 16-bit 1 or 0 instead of a Boolean.
  void method(bool kemra, bool webster, bool compensate) {
    controls.script(controls::KemraMethod, "Value", fm::Variant(kemra));
    controls.script(controls::WebsterMethod, "Value", fm::Variant(webster));
    controls.script(controls::TemperatureCompensate, "Value", fm::Variant(static_cast<std::int16_t>(compensate ? 1 : 0)));
  }
  void expect_coefficients(float red_hb, float red_hbo2, float ir_hb, float ir_hbo2) {
    EXPECT_NEAR(e.RedEHb, red_hb, kTolerance);
    EXPECT_NEAR(e.RedEHbO2, red_hbo2, kTolerance);
    EXPECT_NEAR(e.IREHb, ir_hb, kTolerance);
    EXPECT_NEAR(e.IREHbO2, ir_hbo2, kTolerance);
  }
};

TEST_F(Coefficients, StartUpMethodGivesTheFixedValuesWhateverTheDrivesAndShowsEverything) {
  g.TailSensor = true;
  // Each pair is infrared drive, then red drive, the order in which comp_coeff_for_current takes
  // them.
  for (const auto& [ir, red] : {std::pair{0.0f, 0.0f}, std::pair{0.4f, 0.9f}, std::pair{1.0f, 0.1f}}) {
    comp_coeff_for_current(e, g, controls, ir, red);
    // Exact equality is intended: these are set as constants, so the drives must not disturb even
    // the last bit.
    EXPECT_EQ(e.RedEHb, 0.81f);
    EXPECT_EQ(e.RedEHbO2, 0.09f);
    EXPECT_EQ(e.IREHb, 0.24f);
    EXPECT_EQ(e.IREHbO2, 0.3f);
  }
  controls = RecordingControls();
  // The new recorder has lost the scripts, so SetUp() is called by hand. The trace then holds the
  // writes of a single call.
  SetUp();
  comp_coeff_for_current(e, g, controls, 0, 0);
  EXPECT_EQ(controls.trace(),
            "Form1.Text33.Text = \"654.2728\", Form1.Text34.Text = \"933.3572\", Form1.Text37.Text = \"0.81\", "
            "Form1.Text38.Text = \"0.09\", Form1.Text39.Text = \"0.24\", Form1.Text40.Text = \"0.3\"");
}

TEST_F(Coefficients, WavelengthsFollowTheDrivesTheSensorAndTheEtaFactors) {
  struct Case {
    void (*sensor)(Globals&);
    float ir_drive, red_drive;
    const char *eta_red, *eta_ir;
    float red_wave, ir_wave;
  };
  // An eta without a leading number counts as 0: with the drives at 0 the tail's red stays at
  // 654.88, while 0.8 lowers it by 0.6072 to 654.2728. The last row, without a sensor, expects 0;
  // as e is not reset between cases, that shows the wavelengths are cleared rather than left from
  // the row before.
  const Case cases[] = {
      {[](Globals& g) { g.TailSensor = true; }, 0, 0, "0.8", "0.8", 654.2728f, 933.3572f},
      {[](Globals& g) { g.TailSensor = true; }, 0.25f, 0.5f, "0.8", "0.9", 656.8187f, 934.4817f},
      {[](Globals& g) { g.FootSensor = true; }, 0.25f, 0.5f, "0.8", "0.9", 660.8225f, 933.1558f},
      {[](Globals& g) { g.ThighSensor = true; }, 0, 0, "0.8", "0.8", 656.8380f, 930.5237f},
      {[](Globals& g) { g.LargeThroatSensor = true; }, 0.25f, 0.5f, "0.8", "0.9", 659.8737f, 933.0349f},
      // The neck group is tested last and wins.
      {[](Globals& g) { g.TailSensor = g.SmallCollarSensor = true; }, 0, 0, "0.8", "0.8", 655.8410f, 929.3980f},
      // An eta is the leading number of its text.
      {[](Globals& g) { g.TailSensor = true; }, 0, 0, " 8e-1 nm", "0.8", 654.2728f, 933.3572f},
      {[](Globals& g) { g.TailSensor = true; }, 0, 0, "none", "", 654.88f, 934.14f},
      {[](Globals&) {}, 0.25f, 0.5f, "0.8", "0.8", 0, 0},
  };
  for (const Case& c : cases) {
    // Sensor flags would add up from case to case otherwise, and a neck sensor once set would win
    // over the later rows.
    g = Globals();
    c.sensor(g);
    eta(c.eta_red, c.eta_ir);
    comp_coeff_for_current(e, g, controls, c.ir_drive, c.red_drive);
    // Floats of this size lie about 0.00006 apart, so kTolerance would demand near bit equality; a
    // thousandth of a nanometre is used instead.
    EXPECT_NEAR(e.REDWave, c.red_wave, 1e-3f) << c.eta_red;
    EXPECT_NEAR(e.IRWave, c.ir_wave, 1e-3f) << c.eta_red;
  }
}

TEST_F(Coefficients, TheMethodsPolynomials) {
  g.TailSensor = true;
  method(false, true, true);
  comp_coeff_for_current(e, g, controls, 0.3f, 0.7f);
  // Webster with compensation works at exactly 656.7 and 935.6 here, not at the wavelengths that
  // follow from sensor and drives.
  EXPECT_EQ(e.REDWave, 656.7f);
  EXPECT_EQ(e.IRWave, 935.6f);
  expect_coefficients(0.8492706f, 0.08351558f, 0.1804208f, 0.3046573f);
  // Kemra compensated, at the tail sensor's 654.2728 and 933.3572 nm: close to the fixed values.
  method(true, false, true);
  comp_coeff_for_current(e, g, controls, 0, 0);
  expect_coefficients(0.8163514f, 0.0917694f, 0.2396835f, 0.3050391f);
  // Webster at the computed wavelengths.
  method(false, true, false);
  comp_coeff_for_current(e, g, controls, 0, 0);
  // The terms are about 37.66 - 83.83 + 47.05, leaving 0.880. Small rounding differences in such
  // large terms weigh more in the result, hence the wider tolerance.
  EXPECT_NEAR(e.RedEHb, 8.79721e-05 * 654.2728 * 654.2728 - 0.128131 * 654.2728 + 47.0545, 1e-4);
  // Neither option: the coefficients stay, the texts are still written.
  method(false, false, true);
  // 1.5 is a marker no method above produced, so finding it afterwards proves the coefficient was
  // not written.
  e.RedEHb = 1.5f;
  controls = RecordingControls();
  // Just the etas are scripted again; with the method options unanswered, neither method applies.
  eta("0.8", "0.8");
  comp_coeff_for_current(e, g, controls, 0, 0);
  EXPECT_EQ(e.RedEHb, 1.5f);
  EXPECT_EQ(controls.written(controls::CoefficientTexts[0], "Text").to_text(), "1.5");
}

TEST_F(Coefficients, AnEtaBeyondTheFloatRangeLeavesTheWavelength) {
  g.TailSensor = true;
  // The first call stores known wavelengths, giving the second something to keep.
  comp_coeff_for_current(e, g, controls, 0, 0);
  eta("1e999", "-1e999");
  comp_coeff_for_current(e, g, controls, 0, 0);
  EXPECT_NEAR(e.REDWave, 654.2728f, 1e-3f);
  EXPECT_NEAR(e.IRWave, 933.3572f, 1e-3f);
}

// ---- The beat's saturation --------------------------------------------------------------------------------------

TEST_F(Coefficients, BeatSaturationFromTheLogRatios) {
  e.RedEHb = 0.81f, e.RedEHbO2 = 0.09f, e.IREHb = 0.24f, e.IREHbO2 = 0.3f;
  // With R = 0.8903836 / 1, the saturation is 100 * (0.81 - R * 0.24) / (0.81 - 0.09 + R * (0.3 -
  // 0.24)) = 59.6308 / 0.773423 = 77.0998. The caption rounds it to one decimal, while the ratio
  // is written in full.
  spo2_from_extinction(e, controls, 0.8903836f, 1.0f);
  EXPECT_NEAR(e.NewSpO2, 77.09984f, kTolerance);
  EXPECT_EQ(e.evaluation.BeatLogRatio, 0.8903836f);
  EXPECT_EQ(controls.trace(), "Form1.Label12.Caption = \"77.1\", Form1.Text26.Text = \"0.8903836\"");
  // Equal ratios.
  spo2_from_extinction(e, controls, -0.25f, -0.25f);
  // The signs cancel, so R is 1 and the result is 57 / 0.78, about 73.08.
  EXPECT_NEAR(e.NewSpO2, 100 * (0.81 - 0.24) / (0.81 - 0.09 + 0.3 - 0.24), kTolerance);
}

TEST_F(Coefficients, NoBeatSaturationWithoutADivisor) {
  e.RedEHb = 0.81f, e.RedEHbO2 = 0.09f, e.IREHb = 0.24f, e.IREHbO2 = 0.3f;
  e.NewSpO2 = 91;
  e.evaluation.BeatLogRatio = 0.5f;
  // A zero infrared ratio ends the call before anything happens: no text is written, and the last
  // saturation and ratio stay.
  spo2_from_extinction(e, controls, 0.8f, 0);
  EXPECT_EQ(controls.trace(), "");
  EXPECT_EQ(e.NewSpO2, 91.0f);
  EXPECT_EQ(e.evaluation.BeatLogRatio, 0.5f);
  // Coefficients that leave no denominator.
  e.RedEHbO2 = e.RedEHb;
  e.IREHbO2 = e.IREHb;
  // With equal coefficients the denominator is 0 + (-12) * 0. This case stops later than the one
  // above: the saturation keeps its 91, but both texts are written, the second with the new ratio.
  spo2_from_extinction(e, controls, -12, 1);
  EXPECT_EQ(e.NewSpO2, 91.0f);
  EXPECT_EQ(controls.trace(), "Form1.Label12.Caption = \"91\", Form1.Text26.Text = \"-12\"");
}

// ---- Calibrations -----------------------------------------------------------------------------------------------

TEST(SaturationCalibration, SensorCurvesAndLines) {
  struct Case {
    void (*sensor)(Globals&);
    float v, calibrated;
  };
  // 77.101 and 77.2 lie on the two sides of the tail sensor's switch from line to curve, where the
  // results nearly meet. Results are held between 0 and 100, as the rows for 120 and 20 show.
  const Case cases[] = {
      {[](Globals& g) { g.TailSensor = true; }, 77.101f, 95.00009f},  // the line, at T
      {[](Globals& g) { g.TailSensor = true; }, 77.2f, 95.10991f},    // the curve
      {[](Globals& g) { g.TailSensor = true; }, 120, 100},
      {[](Globals& g) { g.ThighSensor = true; }, 50, 56.7f},
      {[](Globals& g) { g.FootSensor = true; }, 70, 87.4598f},
      {[](Globals& g) { g.SmallCollarSensor = true; }, 85.48622f, 95.00031f},
      {[](Globals& g) { g.SmallThroatSensor = true; }, 85.48622f, 95.00031f},
      {[](Globals& g) { g.LargeThroatSensor = true; }, 20, 0},  // the line gives -15.771
      {[](Globals& g) { g.LargeCollarSensor = true; }, 120, 100},
      {[](Globals& g) { g.TailSensor = true; }, -5, 0},  // neither branch
  };
  for (const Case& c : cases) {
    Globals g;
    c.sensor(g);
    EvaluationState cal;
    const std::optional<float> v = sensor_calibration(g, cal, c.v);
    // An empty optional must end the test here, because the next line dereferences it.
    ASSERT_TRUE(v) << c.v;
    EXPECT_NEAR(*v, c.calibrated, kTolerance) << c.v;
  }
  // The line of the large neck sensors before the clamp.
  Globals g;
  g.LargeThroatSensor = true;
  EvaluationState cal;
  EXPECT_NEAR(1.8192f * 20 - 52.155f, -15.771f, kTolerance);
  EXPECT_EQ(sensor_calibration(g, cal, 20), 0.0f);
  // Scale and offset are stored for the sensor even though this value took the line and was
  // clamped to 0.
  EXPECT_EQ(cal.CalScale, 100.419f);
  EXPECT_EQ(cal.CalOffset, 72.1907f);
}

TEST(SaturationCalibration, FixedCurveAndTheDisplays) {
  // Low input gives a flat 3, but at 3 the logarithm already applies and yields about 7.28, so the
  // curve jumps. It has no upper clamp either: 100 becomes 100.24.
  EXPECT_EQ(fixed_calibration(2.5f), 3.0f);
  EXPECT_NEAR(fixed_calibration(100), 100.24106f, kTolerance);
  EXPECT_NEAR(fixed_calibration(3), 26.51 * std::log(3.0) - 21.842, kTolerance);

  EngineState e;
  Globals g;
  RecordingControls controls;
  e.AveragedSpO2 = 100;
  calibrate_saturation(e, g, controls);
  EXPECT_EQ(e.AveragedSpO2, 100.0f);  // no sensor: unchanged, Text28 untouched
  EXPECT_EQ(controls.trace(), "Form1.Text27.Text = \"100.2411\"");
  g.SmallCollarSensor = true;
  // AveragedSpO2 is both input and result, replaced in place, so it is set afresh before each call
  // that is checked; a second call on the result would calibrate it twice.
  e.AveragedSpO2 = 85.48622f;
  calibrate_saturation(e, g, controls);
  EXPECT_NEAR(e.AveragedSpO2, 95.00031f, kTolerance);
  EXPECT_EQ(e.evaluation.CalSlope, 1.2618f);
  EXPECT_EQ(e.evaluation.CalShift, 12.0f);
  // Text28 is written last and shows the calibrated value, so the expected text is built from the
  // field after the call.
  EXPECT_EQ(controls.writes().back(), "Form1.Text28.Text = \"" + fm::Variant(e.AveragedSpO2).to_text().value() + "\"");
}

}  // namespace
}  // namespace pulsara
