// The phantom: truth mapping, determinism, the open-loop levels, the spectrum of the pulse, saturation, and the
// latency of the LED-drive and gain-bit writes seen through the board.
#include "platform/devlib/tests/Fixture.h"

#include <cmath>
#include <complex>
#include <vector>

using namespace fm::devlib;

namespace {

class PhantomTest : public DevlibFixture {};

constexpr double kPi = 3.141592653589793;

// Red gain entry 0 (bits 0, 1 on), infrared entry 5 (bit 3 on), amplifier step 1 (bit 4).
constexpr std::uint32_t kLimbBits = 0x01 | 0x02 | 0x08 | 0x10;

PhantomParams quiet() {
  PhantomParams p;
  p.dc_noise = p.ac_noise = 0;
  p.amp_jitter = p.colour_jitter = p.period_jitter = p.breath_jitter = 0;
  return p;
}

std::vector<double> channel(Phantom& ph, int ch, std::int64_t first, std::int64_t n) {
  std::vector<double> out;
  for (std::int64_t j = first; j < first + n; ++j) out.push_back(ph.frame(j)[static_cast<std::size_t>(ch)]);
  return out;
}

double mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

double peak_to_peak(const std::vector<double>& v) {
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return *hi - *lo;
}

// Frames are made in order: each call takes new ones.
// |X| of the samples at frequency f (cycles per sample).
double dft(const std::vector<double>& v, double f) {
  std::complex<double> s = 0;
  for (std::size_t n = 0; n < v.size(); ++n) s += v[n] * std::polar(1.0, -2 * kPi * f * static_cast<double>(n));
  return std::abs(s);
}

TEST_F(PhantomTest, TruthMappingMatchesTheEngineConstants) {
  struct Case { Sensor sensor; double raw, ratio; };
  const Case cases[] = {{Sensor::Tail, 77.10, 0.890},
                        {Sensor::Thigh, 79.18, 0.835},
                        {Sensor::SmallCollar, 85.49, 0.668},
                        {Sensor::LargeThroat, 82.53, 0.745}};
  for (const auto& c : cases) {
    const Truth t = compute_truth(c.sensor, 95, 60, 20, 450, 100, 300);
    EXPECT_NEAR(t.raw_spo2, c.raw, 0.01) << sensor_name(c.sensor);
    EXPECT_NEAR(t.ratio, c.ratio, 0.001) << sensor_name(c.sensor);
  }
  const Truth t = compute_truth(Sensor::Tail, 95, 60, 20, 450, 100, 300);
  EXPECT_NEAR(t.da_ir, 0.00414, 0.00001);
  EXPECT_NEAR(t.da_red, t.ratio * t.da_ir, 1e-12);
  EXPECT_NEAR(std::log((1 - t.m_ir / 2) / (1 + t.m_ir / 2)), -t.da_ir, 1e-12);   // lower/upper gives -dA
  EXPECT_DOUBLE_EQ(t.heart_period, 40);
  EXPECT_DOUBLE_EQ(compute_truth(Sensor::Tail, 95, 60, 20, 600, 100, 300).heart_period, 30);

  for (Sensor s : {Sensor::Tail, Sensor::Thigh, Sensor::Foot, Sensor::SmallCollar, Sensor::LargeCollar}) {
    for (double S : {70.0, 80.0, 95.0, 97.0, 99.0}) EXPECT_NEAR(sensor_curve(s, invert_sensor_curve(s, S)), S, 1e-3);
  }
  // Other coefficient methods: the engine's beat saturation of the phantom's ratio gives back the raw value.
  const Extinction w = extinction_for(CoefficientMethod::WebsterTemperature, Sensor::Tail, 0.3, 0.4, 0.8, 0.8);
  EXPECT_NEAR(w.red_hb, 0.8493, 1e-3);
  EXPECT_NEAR(w.red_hbo2, 0.0835, 1e-3);
  EXPECT_NEAR(w.ir_hb, 0.1804, 1e-3);
  EXPECT_NEAR(w.ir_hbo2, 0.3047, 1e-3);
  for (CoefficientMethod m : {CoefficientMethod::Kemra, CoefficientMethod::KemraTemperature, CoefficientMethod::Webster}) {
    const Extinction e = extinction_for(m, Sensor::Thigh, 0.6, 0.7, 0.8, 0.8);
    const Truth tm = compute_truth(Sensor::Thigh, 95, 60, 20, 450, 100, 300, e);
    const double r = tm.ratio;
    const double spo2 = 100 * (e.red_hb - r * e.ir_hb) / ((e.ir_hbo2 - e.ir_hb) * r + (e.red_hb - e.red_hbo2));
    EXPECT_NEAR(spo2, tm.raw_spo2, 1e-9) << method_name(m);
  }
  EXPECT_NEAR(ac_coupling(1.5, false), 0.463, 0.002);
  EXPECT_NEAR(ac_coupling(7.5, false), 0.997, 0.001);
  EXPECT_NEAR(ac_coupling(0, true), 0.0, 1e-12);
}

// The breath modulates both colours as the pulse does: red is the infrared absorbance times the ratio.
TEST_F(PhantomTest, TheBreathModulatesRedByTheRatio) {
  const Truth t = compute_truth(Sensor::Tail, 95, 60, 20, 450, 100, 300);
  EXPECT_NEAR(t.dab_ir, 0.00414 / 3, 0.00001);   // a third of the pulse's, as bd is of pd
  EXPECT_NEAR(t.dab_red, 0.890 * t.dab_ir, 0.001 * t.dab_ir);
  EXPECT_NEAR(t.dab_red / t.dab_ir, t.da_red / t.da_ir, 1e-12);
  EXPECT_NEAR(t.mb_red, 2 * std::tanh(t.dab_red / 2), 1e-15);
  EXPECT_NEAR(t.mb_ir, 2 * std::tanh(t.dab_ir / 2), 1e-15);
  EXPECT_LT(t.mb_red, t.mb_ir);
}

// A saturation above the top of a sensor's curve (a scenario may set one) still gives a finite truth.
TEST_F(PhantomTest, ASaturationAboveTheCurvesTopGivesAFiniteTruth) {
  for (Sensor s : {Sensor::Tail, Sensor::Thigh, Sensor::Foot, Sensor::SmallCollar, Sensor::SmallThroat,
                   Sensor::LargeCollar, Sensor::LargeThroat}) {
    for (double spo2 : {100.0, 100.5}) {
      const Truth t = compute_truth(s, spo2, 60, 20, 450, 100, 300);
      for (double v : {t.raw_spo2, t.ratio, t.da_red, t.m_red, t.dab_red, t.mb_red})
        EXPECT_TRUE(std::isfinite(v)) << sensor_name(s) << " " << spo2;
    }
  }
  Scenario sc = builtin_scenario("default");
  ASSERT_EQ(parse_scenario("phantom.spo2 = 100.5\n", sc), "");
  PhantomParams p = sc.phantom;
  Phantom ph(p);
  ph.set_bits(kLimbBits, 0);
  ph.set_drive(0, 0.7, 0);
  ph.set_drive(1, 0.7, 0);
  for (std::int64_t j = 0; j < 600; ++j)
    for (float v : ph.frame(j)) ASSERT_TRUE(std::isfinite(v)) << j;
}

TEST_F(PhantomTest, OneSeedGivesBitIdenticalFrames) {
  PhantomParams p;
  p.seed = 7;
  Phantom a(p), b(p);
  p.seed = 8;
  Phantom c(p);
  for (Phantom* ph : {&a, &b, &c}) {
    ph->set_bits(kLimbBits, 0);
    ph->set_drive(0, 0.7, 0);
    ph->set_drive(1, 0.7, 0);
  }
  bool differs = false;
  for (std::int64_t j = 0; j < 5000; ++j) {
    ASSERT_EQ(a.frame(j), b.frame(j)) << j;
    differs = differs || a.frame(j) != c.frame(j);
  }
  EXPECT_TRUE(differs);
}

TEST_F(PhantomTest, OpenLoopLevelsFollowTheModel) {
  PhantomParams p = quiet();
  p.bd = 0;
  Phantom ph(p);
  ph.set_bits(kLimbBits, 0);
  const double d = 4.0 / 5.5;
  ph.set_drive(0, d, 0);
  ph.set_drive(1, d, 0);
  const Truth& t = ph.truth();
  const double V = 5.5 * d;
  std::vector<std::vector<double>> ch(4);
  for (std::int64_t j = 3000; j < 4200; ++j) {
    for (int c = 0; c < 4; ++c) ch[static_cast<std::size_t>(c)].push_back(ph.frame(j)[static_cast<std::size_t>(c)]);
  }
  EXPECT_NEAR(mean(ch[2]), V - 0.0068, 1e-5);
  EXPECT_NEAR(mean(ch[3]), V - 0.0068, 1e-5);
  const double h = ac_coupling(7.5, false);
  EXPECT_NEAR(peak_to_peak(ch[0]), 294 * V * t.m_ir * h, 0.01 * 294 * V * t.m_ir * h);
  EXPECT_NEAR(peak_to_peak(ch[1]), 256 * V * t.m_red * h, 0.01 * 256 * V * t.m_red * h);
  EXPECT_NEAR(peak_to_peak(ch[0]), 4.86, 0.05);   // infrared at entry 5: about 4.9 V

  // The light falls fast into the valley: about 30 % of the period from peak to valley.
  const std::vector<double> beat(ch[0].begin(), ch[0].begin() + 40);
  const auto hi = std::max_element(beat.begin(), beat.end()) - beat.begin();
  const auto lo = std::min_element(beat.begin(), beat.end()) - beat.begin();
  EXPECT_NEAR(static_cast<double>((lo - hi + 40) % 40), 12.0, 1.5);
}

TEST_F(PhantomTest, PulseSpectrumPeaksAtTheHeartRateWithItsHarmonics) {
  {
    PhantomParams p = quiet();
    p.bd = 0;
    Phantom ph(p);
    ph.set_bits(kLimbBits, 0);
    ph.set_drive(1, 0.7, 0);
    const auto ir = channel(ph, 0, 3000, 1000);   // 25 whole beats
    const double f = 7.5 / 300, a1 = dft(ir, f), a2 = dft(ir, 2 * f), a3 = dft(ir, 3 * f);
    EXPECT_NEAR(a2 / a1, 0.4 * ac_coupling(15, false) / ac_coupling(7.5, false), 0.005);
    EXPECT_NEAR(a3 / a1, 0.15 * ac_coupling(22.5, false) / ac_coupling(7.5, false), 0.005);
    EXPECT_LT(dft(ir, 4 * f), 1e-6 * a1);   // nothing above the third harmonic
  }
  // With the default jitter, noise and breath: the 1024-point spectrum peaks at HR/60, the breath at BR/60.
  PhantomParams p;
  Phantom ph(p);
  ph.set_bits(kLimbBits, 0);
  ph.set_drive(1, 0.7, 0);
  const auto ir = channel(ph, 0, 3000, 1024);
  std::vector<double> mag(513);
  for (int k = 0; k <= 512; ++k) mag[static_cast<std::size_t>(k)] = dft(ir, k / 1024.0);
  const auto peak = std::max_element(mag.begin() + 1, mag.end()) - mag.begin();
  EXPECT_NEAR(static_cast<double>(peak), 7.5 * 1024 / 300, 1.0);
  const auto breath = std::max_element(mag.begin() + 2, mag.begin() + 16) - mag.begin();
  EXPECT_NEAR(static_cast<double>(breath), 100.0 / 60 * 1024 / 300, 1.0);
  EXPECT_LT(mag[static_cast<std::size_t>(breath)], 0.5 * mag[static_cast<std::size_t>(peak)]);
  double floor = 0;
  int n = 0;
  for (int k = 70 * 1024 / 300; k <= 512; ++k, ++n) floor += mag[static_cast<std::size_t>(k)];
  EXPECT_LT(30 * floor / n, mag[77]);   // 30 x the 70-150 Hz mean below the third harmonic
}

TEST_F(PhantomTest, SaturationDarkAndStepPrecedence) {
  PhantomParams p = quiet();
  p.k_red = p.k_ir = 40;
  Phantom ph(p);
  ph.set_bits(kLimbBits, 0);
  ph.set_drive(0, 1.0, 0);
  ph.set_drive(1, 1.0, 0);
  EXPECT_NEAR(mean(channel(ph, 2, 1000, 600)), 4.95 - 0.0068, 1e-5);
  EXPECT_LT(peak_to_peak(channel(ph, 0, 1600, 100)), 1e-9);   // a saturated detector is flat
  ph.set_drive(1, 0.5, 1700);
  EXPECT_NEAR(mean(channel(ph, 2, 1700, 600)), 4.95 - 0.0068, 1e-5);   // still at the rail
  ph.set_drive(1, 0.0, 2300);   // dark (the AC-coupling transient of the step dies away first)
  EXPECT_NEAR(mean(channel(ph, 2, 3400, 600)), -0.0068, 1e-5);
  EXPECT_LT(peak_to_peak(channel(ph, 0, 4000, 600)), 1e-9);

  ph.set_bits(0x10 | 0x40, 5000);   // steps 1 and 3 both on: step 1
  ph.frame(5000);
  EXPECT_EQ(ph.amplifier_step(), 1);
  ph.set_bits(0, 5001);
  ph.frame(5001);
  EXPECT_EQ(ph.amplifier_step(), 5);
  EXPECT_EQ(ph.gain_entry(0), 3);
  EXPECT_EQ(ph.gain_entry(1), 7);
}

// Through the board: a write made while the engine holds chunk k acts at sample L of chunk k+1.
class LatencyTest : public PhantomTest, public ::testing::WithParamInterface<int> {};

TEST_P(LatencyTest, DriveAndBitWritesActAtSampleLOfTheNextChunk) {
  const int L = GetParam();
  scenario("phantom.latency = " + std::to_string(L) + "\nphantom.dc_noise = 0\n", "default");
  WORD full, half;
  fmFromEngUnits(0, 114, 0.7f, &full);
  fmFromEngUnits(0, 114, 0.35f, &half);
  ASSERT_EQ(fmDConfigPort(0, 10, kDigitalOutput), 0);
  ASSERT_EQ(fmDOut(0, 10, kLimbBits), 0);
  ASSERT_EQ(fmAOut(0, 0, 114, full), 0);
  ASSERT_EQ(fmAOut(0, 1, 114, full), 0);

  WORD* buf = fmWinBufAlloc(3472);
  LONG rate = 300;
  ASSERT_EQ(fmAInScan(0, 0, 3, 3472, &rate, 0, buf, kBackground | kContinuous | kConvertData), 0);
  SHORT s;
  LONG count, index;
  fmGetStatus(0, &s, &count, &index);
  ASSERT_EQ(index, 867);                       // chunk 0 is there; the engine writes while it holds it
  ASSERT_EQ(fmAOut(0, 0, 114, half), 0);       // red drive halved
  fmGetStatus(0, &s, &count, &index);
  ASSERT_EQ(index, 1735);
  ASSERT_EQ(fmDBitOut(0, 10, 4, 0), 0);        // amplifier step 1 -> 5 while chunk 1 is held
  fmGetStatus(0, &s, &count, &index);
  ASSERT_EQ(index, 2603);

  auto volts = [&](int frame, int ch) {
    float v;
    fmToEngUnits(0, 0, buf[frame * 4 + ch], &v);
    return static_cast<double>(v);
  };
  const double red_full = 5.5 * 0.7, red_half = 5.5 * 0.35;
  EXPECT_NEAR(volts(217 + L - 1, 3), red_full - 0.0068, 0.01);
  EXPECT_NEAR(volts(217 + L, 3), red_half - 0.0068, 0.01);
  EXPECT_NEAR(volts(217 + L, 2), red_full - 0.0068, 0.01);       // infrared unchanged
  EXPECT_NEAR(volts(434 + L - 1, 2), red_full - 0.0068, 0.01);
  EXPECT_NEAR(volts(434 + L, 2), std::min(4.95, red_full * 16) - 0.0811, 0.01);   // step 5: gain 16, at the rail

  ASSERT_EQ(write_log().size(), 6u);
  EXPECT_EQ(write_log()[4].effective, 217 + L);
  EXPECT_EQ(write_log()[4].sample, 217);
  EXPECT_EQ(write_log()[5].effective, 434 + L);
  fmStopBackground(0);
  fmWinBufFree(buf);
}

INSTANTIATE_TEST_SUITE_P(Latency, LatencyTest, ::testing::Values(0, 108));

TEST_F(PhantomTest, SameSeedThroughTheBoardGivesTheSameChunks) {
  auto run = [&](const char* seed) {
    fm::clock_reset_for_test();
    scenario(std::string("phantom.seed = ") + seed + "\n", "default");
    fmDConfigPort(0, 10, kDigitalOutput);
    fmDOut(0, 10, kLimbBits);
    fmAOut(0, 0, 114, 40000);
    fmAOut(0, 1, 114, 40000);
    WORD* buf = fmWinBufAlloc(3472);
    LONG rate = 300;
    fmAInScan(0, 0, 3, 3472, &rate, 0, buf, kBackground | kContinuous | kConvertData);
    SHORT s;
    LONG c, i;
    for (int k = 0; k < 3; ++k) fmGetStatus(0, &s, &c, &i);
    std::vector<WORD> out(buf, buf + 3472);
    fmStopBackground(0);
    fmWinBufFree(buf);
    return out;
  };
  const auto a = run("11"), b = run("11"), c = run("12");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

}  // namespace

namespace {

TEST_F(PhantomTest, PresetsStepTheTruthAndMoveTheLight) {
  PhantomParams p;
  ASSERT_TRUE(apply_phantom_preset("steps", p));
  p.dc_noise = p.ac_noise = p.period_jitter = p.amp_jitter = p.colour_jitter = 0;
  p.bd = 0;
  Phantom ph(p);
  ph.set_bits(kLimbBits, 0);
  ph.set_drive(1, 0.7, 0);
  auto beat_frames = [&](std::int64_t first) {   // frames between two rising zero crossings of the IR AC
    std::vector<std::int64_t> up;
    double prev = ph.frame(first)[0];
    for (std::int64_t j = first + 1; up.size() < 3; ++j) {
      const double v = ph.frame(j)[0];
      if (prev < 0 && v >= 0) up.push_back(j);
      prev = v;
    }
    return up[2] - up[1];
  };
  EXPECT_EQ(beat_frames(3000), 40);    // 450 per minute
  EXPECT_EQ(beat_frames(60 * 300 + 300), 30);   // 600 per minute after the step at 60 s
  EXPECT_NEAR(ph.truth().raw_spo2, invert_sensor_curve(Sensor::Tail, 80), 1e-9);

  PhantomParams a;
  ASSERT_TRUE(apply_phantom_preset("awake", a));
  Phantom moving(a);
  moving.set_bits(kLimbBits, 0);
  moving.set_drive(1, 0.7, 0);
  double lo = 10, hi = -10;
  for (std::int64_t j = 0; j < 40 * 300; ++j) {
    lo = std::min(lo, static_cast<double>(moving.frame(j)[2]));
    hi = std::max(hi, static_cast<double>(moving.frame(j)[2]));
  }
  EXPECT_GT(hi - lo, 0.1 * 5.5 * 0.7);   // DC motion bursts
  EXPECT_FALSE(apply_phantom_preset("nonsense", a));
}

TEST_F(PhantomTest, ScenarioTextIsCheckedLineByLine) {
  Scenario sc = builtin_scenario("ramp");
  EXPECT_EQ(parse_scenario("phantom.hr = 600\nphantom.preset = awake\n", sc), "");
  EXPECT_EQ(sc.phantom.hr, 600);   // the preset goes first wherever it stands
  EXPECT_TRUE(sc.phantom.awake);
  struct Case { const char* text; const char* error; };
  const Case cases[] = {
      {"board.0.nmae = x\n", "line 1: unknown key ('board.0.nmae')"},
      {"# ok\n\nboard.100.name = x\n", "line 3: board numbers are 0..99 ('board.100.name')"},
      {"phantom.latency = 217\n", "line 1: latency must be 0..216 ('phantom.latency')"},
      {"board.0.channel.1.signal = sine 1\n", "line 1: bad signal ('board.0.channel.1.signal')"},
      {"just text\n", "line 1: expected key = value"},
      {"phantom.preset = zebra\n", "line 1: unknown preset ('phantom.preset')"},
  };
  for (const auto& c : cases) {
    Scenario s = builtin_scenario("ramp");
    EXPECT_EQ(parse_scenario(c.text, s), c.error);
  }
}

}  // namespace

namespace {

// The presets are meant to let the engine's loop settle: a DC goal reachable with a drive in [0.025, 1] at some
// amplifier step, and some AC gain entry putting each colour's cycle inside [0.75 V, StartGain].
TEST_F(PhantomTest, PresetsLeaveTheLoopAPlaceToSettle) {
  struct Case { const char* preset; double goal; double start_gain; };
  const Case cases[] = {{"baseline", 4.0, 6}, {"thigh", 4.0, 6}, {"small_collar", 2.0, 5},
                        {"bright", 4.0, 6},   {"steps", 4.0, 6}, {"awake", 4.0, 6}};
  for (const auto& c : cases) {
    PhantomParams p;
    ASSERT_TRUE(apply_phantom_preset(c.preset, p));
    int step = 0;
    for (int s = 1; s <= 5 && !step; ++s) {
      const double d = (c.goal + p.dc_offset[s - 1]) / (p.k_ir * p.step_gain[s - 1]);
      if (d >= 0.025 && d <= 1) step = s;
    }
    EXPECT_NE(step, 0) << c.preset << ": the DC goal is out of reach";
    const Truth t = compute_truth(p.sensor, p.spo2, p.pd, p.bd, p.hr, p.br, p.rate);
    const double h = ac_coupling(p.hr / 60, false);
    for (int colour = 0; colour < 2; ++colour) {
      const double m = colour == 0 ? t.m_red : t.m_ir;
      bool fits = false;
      for (int e = 0; e < 4; ++e) {
        const double pp = p.gains[static_cast<std::size_t>(colour * 4 + e)] * c.goal * m * h;
        fits = fits || (pp >= 0.75 && pp <= c.start_gain);
      }
      EXPECT_TRUE(fits) << c.preset << (colour == 0 ? " red" : " infrared");
    }
  }
}

}  // namespace
