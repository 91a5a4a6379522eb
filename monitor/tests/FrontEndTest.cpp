// The front end and its spectral filters: the rules as tables over the plain functions, the run on a state of
// its own, and the run through User5 on the recorded and on the live windows.
#include "monitor/engine/FrontEnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "monitor/engine/EngineWindow.h"
#include "monitor/engine/FrequencyFilters.h"
#include "monitor/engine/WindowedSinc.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/com/SafeArray.h"
#include "platform/devlib/Simulator.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/UserControl.h"

namespace pulsara {
namespace {

using fm::ComPtr;
using fm::SafeArray;
using fm::Variant;

// The kernels take pi as an argument, and some checks compare them bit for bit, so the tests use
// the engine's own value rather than a library constant.
const double kPi = Globals::start_pi();
// The scan delivers chunks of this length. A window holds 1024 samples, so a new chunk fills
// elements 807 to 1023, and five chunks (1085 samples) replace the contents completely.
constexpr std::size_t kChunk = 217;

// ---- Helpers -----------------------------------------------------------------------------------------------------

using SampleFn = std::function<float(int channel, std::size_t sample)>;

// The layout the front end accepts: Singles, channels in the first dimension, samples in the
// second, both counted from 0. Other counts serve the refusal test.
Variant make_chunk(SampleFn value, std::size_t samples = kChunk, int channels = 4) {
  SafeArray a = SafeArray::create(VT_R4, {{ULONG(channels), 0}, {ULONG(samples), 0}});
  for (int c = 0; c < channels; ++c)
    for (std::size_t j = 0; j < samples; ++j) *a.at<float>({c, LONG(j)}) = value(c, j);
  return Variant(std::move(a));
}

// Out of a run: (row, sample).
struct Rows {
  // Holds a copy of the array, so the rows stay readable after the Variant is gone; tests pass the
  // temporary that run() returns. The accessor reads doubles, so the array has to be VT_R8.
  SafeArray a;
  explicit Rows(const Variant& v) : a(SafeArray::copy_of(v.parray)) {}
  double at(long row, std::size_t sample) const { return *a.at<double>({LONG(row), LONG(sample)}); }
};

// A tone at an exact bin of the 1024-point window, continuous over the chunks (sample t of the stream).
float tone(double amplitude, int bin, std::size_t t) {
  // A whole number of cycles fits into 1024 samples, so t modulo 1024 keeps the angle small
  // without changing the tone, and a full window holds a pure line at that bin wherever it starts.
  return static_cast<float>(amplitude * std::cos(2 * kPi * bin * double(t % 1024) / 1024));
}

// The kernel's spectrum at a bin, by a direct sum.
std::complex<double> kernel_bin(std::span<const double> taps, int bin) {
  std::complex<double> g = 0;
  for (std::size_t i = 0; i < 1024; ++i) g += taps[i] * std::polar(1.0, -2 * kPi * bin * double(i) / 1024);
  return g;
}

// A run on a state and a record of its own, with the options scripted.
struct StandAlone {
  EngineState state;
  Globals g;
  RecordingControls recorded;
  std::size_t chunks = 0;

  Variant run(SampleFn value, std::size_t samples = kChunk) {
    const std::size_t first = chunks * samples;
    ++chunks;
    std::optional<Variant> out =
        run_front_end(state, g, recorded, make_chunk([&](int c, std::size_t j) { return value(c, first + j); },
                                                      samples));
    return out ? *out : Variant();
  }
  // Five chunks: every window holds the stream's last 1024 samples (t = 61 to 1084 at the fifth).
  Variant fill(SampleFn value) {
    Variant out;
    for (int i = 0; i < 5; ++i) out = run(value);
    return out;
  }
};

// ---- Gain step, offset, rail --------------------------------------------------------------------------------------

TEST(FrontEndRules, GainStepByTheSwitchesInOrderALaterOneOverriding) {
  struct Case {
    bool on[4];  // CToggleSwitch5 to CToggleSwitch8
    std::int32_t step;
    float offset;
  };
  // Switch 5 sets step 4, 6 sets 3, 7 sets 2 and 8 sets 1, with 5 when none is on. As a later one
  // overrides, 5 and 8 together give 1, and 5 with 6 gives 3.
  const Case cases[] = {
      {{false, false, false, false}, 5, 0.0811f}, {{true, false, false, false}, 4, 0.0351f},
      {{false, true, false, false}, 3, 0.0259f},  {{false, false, true, false}, 2, 0.012f},
      {{false, false, false, true}, 1, 0.0068f},  {{true, false, false, true}, 1, 0.0068f},
      {{true, true, false, false}, 3, 0.0259f},   {{true, true, true, false}, 2, 0.012f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gain_step(c.on), c.step);
    EXPECT_EQ(gain_step_offset(gain_step(c.on)), c.offset);
  }
  EXPECT_EQ(gain_step_offset(0), 0.0f);
  EXPECT_EQ(gain_step_offset(6), 0.0f);
}

TEST(FrontEndRules, TheRailCountIsStrictAndItsEntriesInclusive) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, double>> runs;  // (first element, value) of 10-sample runs
    std::int32_t samples, entries;
  };
  const double upper = double(4.8f), lower = double(-4.8f);  // a delivered sample lies just beyond the rail
  // 4.8f widened to double is about 4.8000002, so it passes the strict test for the sample count,
  // while the double 4.8 passes only the inclusive one for entries. An entry needs an element
  // before it that is off that rail: a run from element 0 counts 10 samples and no entry, and a
  // jump from the upper to the lower rail is a second entry.
  const Case cases[] = {
      {"exactly 4.8", {{100, 4.8}}, 0, 1},
      {"4.8 as a single", {{100, upper}}, 10, 1},
      {"exactly -4.8", {{100, -4.8}}, 0, 1},
      {"-4.8 as a single", {{100, lower}}, 10, 1},
      {"two runs", {{100, upper}, {300, lower}}, 20, 2},
      {"upper then lower at once", {{100, upper}, {110, lower}}, 20, 2},
      {"on the rail from element 0", {{0, upper}}, 10, 0},
      {"none", {}, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<double> w(1025, 0.0);
    for (auto [first, value] : c.runs)
      for (std::size_t i = first; i < first + 10; ++i) w[i] = value;
    const RailCount r = count_rail(w);
    EXPECT_EQ(r.samples, c.samples) << c.what;
    EXPECT_EQ(r.entries, c.entries) << c.what;
  }
}

// ---- Spectral filters ---------------------------------------------------------------------------------------------

TEST(FrequencyFilters, TheResponseModelFollowsTheChannelsBits) {
  struct Case {
    std::int16_t first, second;
    double a, b, inverse_at_5, h_at_1;
  };
  // Only the second bit decides: 1 gives the pair 1.45 and 0.45, 0 gives 1.47 and 0.47, whatever
  // the first one holds.
  const Case cases[] = {{1, 1, 1.45, 0.45, 2.2194, 0.031},
                        {0, 1, 1.45, 0.45, 2.2194, 0.031},
                        {1, 0, 1.47, 0.47, 2.2461, 0.027},
                        {0, 0, 1.47, 0.47, 2.2461, 0.027}};
  for (const Case& c : cases) {
    const ResponseModel m = response_model(c.first, c.second);
    EXPECT_EQ(m.a, c.a);
    EXPECT_EQ(m.b, c.b);
    EXPECT_NEAR(1 / response_divisor(m, 5), c.inverse_at_5, 5e-4);
    EXPECT_NEAR(response_divisor(m, 1), c.h_at_1, 1e-3);
    EXPECT_NEAR(response_divisor(m, 100), 1.0, 1e-4);
    // compensate_response divides bins 1 to 511 by this value, so a 0 or a negative one would ruin
    // or invert a bin.
    for (std::size_t k = 1; k <= 511; ++k) ASSERT_GT(response_divisor(m, k), 0.0) << k;
  }
}

TEST(FrequencyFilters, CompensationKeepsBins0And512AndDoesEveryBinWithItsMirror) {
  Spectrum s;
  // The start values are not mirror images of each other, so a mirror bin left alone or scaled on
  // its own would show.
  for (std::size_t k = 0; k <= 1024; ++k) {
    s.re[k] = 1.0 + double(k % 7);
    s.im[k] = 0.5 - double(k % 5);
  }
  const Spectrum before = s;
  const ResponseModel m = response_model(0, 1);
  compensate_response(s, m);
  for (std::size_t k : {std::size_t(0), std::size_t(512), std::size_t(1024)}) {
    EXPECT_EQ(s.re[k], before.re[k]) << k;
    EXPECT_EQ(s.im[k], before.im[k]) << k;
  }
  // Bins k and 1024 - k are a conjugate pair, as the spectrum of a real signal requires: bin 5 is
  // divided, and bin 1019 becomes its copy with the imaginary part negated.
  for (std::size_t k = 1; k <= 511; ++k) {
    EXPECT_DOUBLE_EQ(s.re[k], before.re[k] / response_divisor(m, k)) << k;
    EXPECT_DOUBLE_EQ(s.im[k], before.im[k] / response_divisor(m, k)) << k;
    EXPECT_EQ(s.re[1024 - k], s.re[k]) << k;
    EXPECT_EQ(s.im[1024 - k], -s.im[k]) << k;
  }
}

// The band kernel's gain at a rate per minute.
double gain_at_rate(const std::vector<double>& taps, double per_minute) {
  // The sum at one frequency, in cycles per sample. The magnitude drops the phase that the
  // kernel's delay of half its length adds, so 1 means passed and 0 stopped.
  std::complex<double> g = 0;
  const double f = rate_fraction(per_minute);
  for (std::size_t i = 0; i < taps.size(); ++i) g += taps[i] * std::polar(1.0, -2 * kPi * f * double(i));
  return std::abs(g);
}

TEST(FrequencyFilters, TheCombPassesTheFirstThreeHarmonicsOfTheRate) {
  EXPECT_EQ(band_half_width(450), 76.98317f);
  // With the second argument true the kernel is a comb with bands around 450, 900 and 1350. The
  // half width of 77 puts the first at about 373 to 527, so 420 and 480 lie well inside and 675
  // between two bands.
  const std::vector<double> k = heart_rate_kernel(450, true, kPi);
  ASSERT_EQ(k.size(), 1025u);
  for (double rate : {420.0, 450.0, 480.0, 870.0, 900.0, 930.0, 1320.0, 1350.0, 1380.0})
    EXPECT_NEAR(gain_at_rate(k, rate), 1, 0.02) << rate;
  for (double rate : {0.0, 200.0, 675.0, 1125.0, 1700.0, 3000.0}) EXPECT_NEAR(gain_at_rate(k, rate), 0, 0.02) << rate;
}

TEST(FrequencyFilters, TheWideBandsUpperEdgeSwitchesAbove200) {
  // At 200 the band ends at 5.25 x 200 + 58.55 per minute, at 200.5 at 3.25 x 200.5 + 58.6.
  const std::vector<double> at_200 = heart_rate_kernel(200, false, kPi);
  const std::vector<double> above = heart_rate_kernel(200.5f, false, kPi);
  // The upper edges are 1050 + 58.55 = 1108.55 for a rate of 200 and 651.6 + 58.6 = 710.2 for
  // 200.5. So 650 passes in both, 900 and 1050 only in the first.
  for (double rate : {200.0, 500.0, 650.0}) {
    EXPECT_NEAR(gain_at_rate(at_200, rate), 1, 0.02) << rate;
    EXPECT_NEAR(gain_at_rate(above, rate), 1, 0.02) << rate;
  }
  for (double rate : {900.0, 1050.0}) {
    EXPECT_NEAR(gain_at_rate(at_200, rate), 1, 0.02) << rate;
    EXPECT_NEAR(gain_at_rate(above, rate), 0, 0.02) << rate;
  }
  EXPECT_NEAR(gain_at_rate(at_200, 1250), 0, 0.02);
  EXPECT_NEAR(gain_at_rate(at_200, 30), 0, 0.02);  // below 3/4 x 200 - 58.55
  // Kernel and comb alike go to the band scope as they are built.
  EXPECT_EQ(at_200, windowed_sinc_kernel(1024, rate_fraction(float(0.75 * 200 - double(band_half_width(200)))),
                                         rate_fraction(float(5.25 * 200 + double(band_half_width(200)))), kPi));
}

// ---- The run on a state of its own --------------------------------------------------------------------------------

// The deliverables registered, for the transform controls that the recorded runs make.
using FrontEndRun = testing::PulsaraTest;

// The DC channels' low-pass, as a circular convolution over the 1024 points.
double dc_filtered(const FrontEndState::Window& w, std::size_t e) {
  // Adding 1024 keeps the unsigned index from going below 0 when t exceeds e, and the modulo wraps
  // it as the transform does. Window element 1024 takes no part.
  const std::vector<double> kd = windowed_sinc_kernel(1024, 0, rate_fraction(50), kPi);
  long double y = 0;
  for (std::size_t t = 0; t < 1024; ++t) y += kd[t] * w[(e + 1024 - t) % 1024];
  return double(y);
}

TEST_F(FrontEndRun, TheFirstChunkFillsTheWindowsEndsAndLowPassesOnlyTheDCChannels) {
  StandAlone run;
  const auto value = [](int c, std::size_t j) { return float(c + 1) * 0.5f + float(j % 13) * 0.01f; };
  const Variant out = run.run(value);
  const FrontEndState& fe = run.state.front_end;
  const FrontEndState::Window* windows[4] = {&fe.IRPulseWindow, &fe.RedPulseWindow, &fe.IRDCWindow, &fe.RedDCWindow};
  for (int c = 0; c < 4; ++c) {
    for (std::size_t i = 0; i < 807; ++i) ASSERT_EQ((*windows[c])[i], 0.0) << c << " " << i;
    // Channels 2 and 3 get the offset of step 5, which applies because no switch is scripted on.
    const float offset = c >= 2 ? 0.0811f : 0.0f;
    for (std::size_t j = 0; j < kChunk; ++j) ASSERT_EQ((*windows[c])[807 + j], double(offset + value(c, j))) << c;
    EXPECT_EQ((*windows[c])[1024], 0.0);
  }
  EXPECT_EQ(run.state.TASTATE, 5);
  EXPECT_EQ(run.state.DCOFFSET, 0.0811f);

  ASSERT_EQ(out.vt, VT_ARRAY | VT_R8);
  EXPECT_EQ(EngineControls::describe(controls::User5, "Value", out), "Form1.User5.Value = array(0 to 13)(0 to 216)");
  // Column j is window element 41 + j, so the output covers elements 41 to 257 and not the newest
  // samples. The low-pass wraps round the 1024 points and delays by 512, so the DC samples from
  // element 807 on reach this segment through the kernel's flank although its own elements are
  // still empty.
  const Rows rows(out);
  for (std::size_t j = 0; j < kChunk; ++j) {
    for (int c = 0; c < 4; ++c) ASSERT_EQ(rows.at(c, j), double(run.state.front_end.RawBlock[std::size_t(c)][j]));
    // The sum is formed in Single and widened afterwards; adding in double could differ in the
    // last digits and fail the exact comparison.
    ASSERT_EQ(rows.at(2, j), double(0.0811f + value(2, j)));
    // The pulse windows come back as they were (elements 41 to 257 are still empty), the DC ones low-passed.
    ASSERT_NEAR(rows.at(4, j), (*windows[0])[41 + j], 1e-12);
    ASSERT_NEAR(rows.at(5, j), (*windows[1])[41 + j], 1e-12);
    ASSERT_NEAR(rows.at(6, j), dc_filtered(*windows[2], 41 + j), 1e-12) << j;
    ASSERT_NEAR(rows.at(7, j), dc_filtered(*windows[3], 41 + j), 1e-12) << j;
    for (int r = 8; r <= 13; ++r) ASSERT_EQ(rows.at(r, j), 0.0);
  }
  // The low-pass reached into the segment: it is no copy of the empty window.
  EXPECT_GT(std::abs(rows.at(6, kChunk - 1)), 1e-3);
  // FFTHR keeps its start value here and no spectrum scope is written; the scope test below sets
  // it to 450 and gets those puts as well.
  EXPECT_EQ(run.recorded.trace(),
            "Form16.Text1.Text = \"0\", Form16.Text2.Text = \"0\", Form16.Text3.Text = \"0\", "
            "Form17.CScope2.Data = array(0 to 1024), Form4.Label3.Visible = 0");
}

TEST_F(FrontEndRun, TheRailCountsShowForTheBlockAndAreClearedAfterIt) {
  StandAlone run;
  const float rail = 4.8f;
  // 10 samples on the rail in the first chunk; then the rail alone until the whole window sits on it.
  run.run([&](int c, std::size_t t) { return c == 0 && t >= 50 && t < 60 ? rail : 0.0f; });
  EXPECT_EQ(run.recorded.written(controls::RailSamples, "Text").to_text(), "10");
  EXPECT_EQ(run.recorded.written(controls::RailPercent, "Text").to_text(), "1");
  EXPECT_EQ(run.recorded.written(controls::RailEntries, "Text").to_text(), "1");
  // By the end of a run the counters are back at 0, so the texts are what remains of a block's
  // counts.
  EXPECT_EQ(run.g.RailSampleCount + run.g.RailSamplePercent + run.g.RailEntryCount, 0);
  std::vector<std::string> shown;
  // The first turn has 10 + 217 = 227 samples on the rail, 22.2 percent, in two separate
  // stretches. By the fourth the short stretch has slid out, and 4 x 217 = 868 samples, 84.8
  // percent shown as 85, remain with one entry.
  for (int i = 0; i < 5; ++i) {
    run.run([&](int c, std::size_t) { return c == 0 ? rail : 0.0f; });
    shown.push_back(run.recorded.written(controls::RailSamples, "Text").to_text().value_or("?") + " " +
                    run.recorded.written(controls::RailPercent, "Text").to_text().value_or("?") + " " +
                    run.recorded.written(controls::RailEntries, "Text").to_text().value_or("?"));
    EXPECT_EQ(run.g.RailSampleCount + run.g.RailSamplePercent + run.g.RailEntryCount, 0);
  }
  // The first run leaves the window with the fourth; the fifth has 1024 samples on the rail and no entry left
  // (the window is on it from element 0).
  EXPECT_EQ(shown, (std::vector<std::string>{"227 22 2", "444 43 2", "661 65 2", "868 85 1", "1024 100 0"}));
  // A block off the rail again shows zeros.
  for (int i = 0; i < 5; ++i) run.run([](int, std::size_t) { return 0.0f; });
  EXPECT_EQ(run.recorded.written(controls::RailSamples, "Text").to_text(), "0");
  EXPECT_EQ(run.recorded.written(controls::RailPercent, "Text").to_text(), "0");
}

TEST_F(FrontEndRun, ThePulseSpectraAreCompensatedFromARateOf90) {
  struct Case {
    float fft_hr;
    std::int16_t gain_bits[4];  // GainBit0 to GainBit3
    int bin;
    double ir_factor, red_factor;
  };
  // The limit of 90 is inclusive: at 89.9 both factors stay 1. In the third row GainBit3 is 1, so
  // the infrared channel has the factor 2.2194, and the red one, with bits 0 and 1 clear, 2.2461.
  // At bin 100 the divisor is practically 1, so compensation leaves no visible trace.
  const Case cases[] = {
      {89.9f, {0, 0, 0, 0}, 5, 1, 1},
      {90.0f, {0, 0, 0, 0}, 5, 2.2461, 2.2461},
      {450.0f, {0, 0, 0, 1}, 5, 2.2194, 2.2461},  // the infrared channel by bits 2 and 3
      {450.0f, {1, 1, 1, 0}, 5, 2.2461, 2.2194},  // the red one by bits 0 and 1
      {450.0f, {0, 0, 0, 0}, 100, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fft_hr << " bin " << c.bin);
    StandAlone run;
    run.state.FFTHR = c.fft_hr;
    run.state.control.GainBit0 = c.gain_bits[0];
    run.state.control.GainBit1 = c.gain_bits[1];
    run.state.control.GainBit2 = c.gain_bits[2];
    run.state.control.GainBit3 = c.gain_bits[3];
    // Red gets twice the infrared amplitude, hence twice the tolerance below. A tone at an exact
    // bin makes the compensation a plain factor on the whole segment.
    const Rows rows(run.fill([&](int ch, std::size_t t) { return ch < 2 ? tone(1.0 + ch, c.bin, t) : 0.0f; }));
    const FrontEndState& fe = run.state.front_end;
    for (std::size_t j = 0; j < kChunk; ++j) {
      ASSERT_NEAR(rows.at(4, j), c.ir_factor * fe.IRPulseWindow[41 + j], 2e-4) << j;
      ASSERT_NEAR(rows.at(5, j), c.red_factor * fe.RedPulseWindow[41 + j], 4e-4) << j;
    }
  }
}

TEST_F(FrontEndRun, TriCompLeavesThePulseSpectraAsTheyAre) {
  StandAlone run;
  run.state.FFTHR = 450;
  // The option wins over a rate that would otherwise call for compensation. At bin 5 the factor
  // would be above 2, far outside the tolerance below.
  run.recorded.script(controls::TriComp, "Value", Variant(std::int16_t{1}));
  const Rows rows(run.fill([](int ch, std::size_t t) { return ch == 0 ? tone(1, 5, t) : 0.0f; }));
  for (std::size_t j = 0; j < kChunk; ++j)
    ASSERT_NEAR(rows.at(4, j), run.state.front_end.IRPulseWindow[41 + j], 1e-9) << j;
}

TEST_F(FrontEndRun, TheSpectraBeforeOrAfterFilteringAndTheInverseGoToTheirScopes) {
  for (bool show_filtered : {true, false}) {
    SCOPED_TRACE(show_filtered);
    StandAlone run;
    // With true the scopes get the spectra before compensation (0.5 at bin 5), the DC one
    // included; with false only the pulse spectrum is shown, after it (0.5 x 2.2461 = 1.123).
    run.g.ShowFilteredSignal = show_filtered;
    run.state.FFTHR = 450;
    run.fill([](int ch, std::size_t t) { return ch == 0 ? tone(0.5, 5, t) : ch == 2 ? 1.0f : 0.0f; });
    // The trace covers all five chunks; cutting at the last Text3 put keeps the writes of the
    // fifth.
    const std::string last = run.recorded.trace().substr(run.recorded.trace().rfind("Form16.Text3"));
    EXPECT_EQ(last, show_filtered ? "Form16.Text3.Text = \"0\", Form17.CScope3.Data = array(0 to 512), "
                                    "Form12.CScope1.Data = array(0 to 512), Form17.CScope2.Data = array(0 to 1024), "
                                    "Form4.Label3.Visible = 0"
                                  : "Form16.Text3.Text = \"0\", Form12.CScope1.Data = array(0 to 512), "
                                    "Form17.CScope2.Data = array(0 to 1024), Form4.Label3.Visible = 0");
    const Variant pulse = run.recorded.written(controls::PulseSpectrumScope, "Data");
    ASSERT_EQ(pulse.vt, VT_ARRAY | VT_R4);
    const SafeArray m0 = SafeArray::copy_of(pulse.parray);
    // A tone of amplitude 0.5 shows as 0.5 before the compensation, x 2.2461 after it.
    EXPECT_NEAR(m0.elements<float>()[5], show_filtered ? 0.5 : 0.5 * 2.2461, 1e-3);
    EXPECT_NEAR(m0.elements<float>()[6], 0, 1e-5);
    // The scale divides the transform's sum by 512: a tone comes out at its amplitude, but bin 0
    // at twice the mean.
    if (show_filtered) {
      const SafeArray m2 = SafeArray::copy_of(run.recorded.written(controls::DCSpectrumScope, "Data").parray);
      EXPECT_NEAR(m2.elements<float>()[0], 2 * double(1.0f + 0.0811f), 1e-5);  // the mean over 512
    }
    // The time signal rotated by 512; element 512 is the window's element 1024, never filled.
    const SafeArray v = SafeArray::copy_of(run.recorded.written(controls::InverseScope, "Data").parray);
    ASSERT_EQ(v.size(), 1025u);
    EXPECT_EQ(v.elements<float>()[512], 0.0f);
  }
}

TEST_F(FrontEndRun, TheRotatedSignalShowsTheInverseFromTheMiddleOn) {
  StandAlone run;
  run.fill([](int ch, std::size_t t) { return ch == 0 ? float(t % 97) * 0.01f : 0.0f; });
  const auto& w = run.state.front_end.IRPulseWindow;
  const SafeArray v = SafeArray::copy_of(run.recorded.written(controls::InverseScope, "Data").parray);
  const std::span<float> shown = v.elements<float>();
  // The halves are swapped: shown[0] is w[512] and shown[511] is w[1023]. The second half goes on
  // at 513 with w[1], since position 512 holds element 1024 in place of w[0]. So w[512] appears at
  // both ends, at 0 and at 1024.
  for (std::size_t k = 0; k < 512; ++k) ASSERT_NEAR(shown[k], w[512 + k], 1e-6) << k;
  EXPECT_EQ(shown[512], 0.0f);
  for (std::size_t k = 513; k <= 1024; ++k) ASSERT_NEAR(shown[k], w[k - 512], 1e-6) << k;
}

TEST_F(FrontEndRun, BandLimitingMultipliesByTheKernelOnceOrElevenTimes) {
  // A tone on the comb's lower edge, where the kernel's gain is well below 1, with "tri comp" set so that only
  // the band limiting acts.
  const int bin = 22;
  for (bool ten_times : {false, true}) {
    SCOPED_TRACE(ten_times);
    StandAlone run;
    // Bin 22 is about 386.7 per minute, and for a rate of 450 the first band begins near 373, so
    // the tone sits on the slope.
    run.state.FFTHR = 450;
    // The lock selects the comb rather than the wide band; NewMethod switches the band limiting
    // on.
    run.g.HarmonicRateLock = true;
    run.recorded.script(controls::TriComp, "Value", Variant(std::int16_t{1}));
    run.recorded.script(controls::NewMethod, "Value", Variant(true));
    run.recorded.script(controls::FilterTenTimes, "Value", Variant(ten_times));
    const Rows rows(run.fill([&](int ch, std::size_t t) { return ch < 2 ? tone(1, bin, t) : 0.0f; }));
    const Variant kernel = run.recorded.written(controls::BandKernelScope, "Data");
    ASSERT_EQ(kernel.vt, VT_ARRAY | VT_R8);
    const SafeArray taps = SafeArray::copy_of(kernel.parray);
    ASSERT_EQ(taps.size(), 1025u);
    EXPECT_EQ(std::vector<double>(taps.elements<double>().begin(), taps.elements<double>().end()),
              heart_rate_kernel(450, true, kPi));
    // The kernel is symmetric about 512: its spectrum is (-1)^k times a real gain, and an odd number of passes
    // shifts the window by 512.
    const std::complex<double> k = kernel_bin(taps.elements<double>(), bin);
    const double gain = k.real() * (bin % 2 ? -1 : 1);
    // The gain has to be clearly away from 0 and 1, or one multiplication and eleven would look
    // alike: 0.9 stays 0.9 after one and falls to about 0.31 after eleven.
    ASSERT_GT(std::abs(gain), 0.2);
    ASSERT_LT(std::abs(gain), 0.95);
    // One and eleven are both odd, so either way a single (-1)^k remains; bin 22 is even, and the
    // tone keeps its sign.
    const double factor = std::pow(gain, ten_times ? 11 : 1) * (bin % 2 ? -1 : 1);
    const auto& w = run.state.front_end.IRPulseWindow;
    for (std::size_t j = 0; j < kChunk; ++j) {
      ASSERT_NEAR(rows.at(4, j), factor * w[41 + j], 1e-5) << j;
      ASSERT_NEAR(rows.at(5, j), factor * run.state.front_end.RedPulseWindow[41 + j], 1e-5) << j;
    }
  }
}

TEST_F(FrontEndRun, AKernelShiftsAnImpulseByHalfTheWindow) {
  struct Case {
    float fft_hr;
    bool new_method;
    std::size_t pulse_at;  // window element of the pulse impulse
    long pulse_peak;       // its output column, -1: outside the segment
  };
  // Without the new method no kernel acts on the pulse, and the impulse stays at element 100,
  // column 100 - 41 = 59. With it, 600 moves to (600 + 512) mod 1024 = 88, column 47, and 100
  // moves to 612, beyond the segment.
  const Case cases[] = {{0, false, 100, 59}, {450, false, 100, 59}, {450, true, 600, 47}, {450, true, 100, -1}};
  for (const Case& c : cases) {
    // The DC impulses at 553 and 769 land on elements 41 and 257, the first and last column of the
    // segment; 600 lands on column 47.
    for (std::size_t dc_at : {553u, 600u, 769u}) {
      SCOPED_TRACE(::testing::Message() << c.fft_hr << " " << c.new_method << " " << c.pulse_at << " " << dc_at);
      StandAlone run;
      run.state.FFTHR = c.fft_hr;
      run.g.HarmonicRateLock = true;
      run.recorded.script(controls::TriComp, "Value", Variant(std::int16_t{1}));
      run.recorded.script(controls::NewMethod, "Value", Variant(c.new_method));
      // The impulses sit one chunk further on before the run slides the windows; the chunk's DC samples and
      // the offset cancel to 0.
      run.state.front_end.IRPulseWindow[c.pulse_at + kChunk] = 1;
      run.state.front_end.IRDCWindow[dc_at + kChunk] = 1;
      const Rows rows(run.run([](int ch, std::size_t) { return ch >= 2 ? -0.0811f : 0.0f; }));
      ASSERT_EQ(run.state.front_end.IRDCWindow[dc_at], 1.0);
      auto peak = [&rows](long row) {
        long at = 0;
        for (std::size_t j = 1; j < kChunk; ++j)
          if (std::abs(rows.at(row, j)) > std::abs(rows.at(row, std::size_t(at)))) at = long(j);
        return at;
      };
      EXPECT_EQ(peak(6), long((dc_at + 512) % 1024) - 41);
      if (c.pulse_peak >= 0) EXPECT_EQ(peak(4), c.pulse_peak);
      else EXPECT_LT(std::abs(rows.at(4, std::size_t(peak(4)))), 0.01);
    }
  }
}

TEST_F(FrontEndRun, TheCursorMessageIsHiddenOnceTheCounterReachesZero) {
  StandAlone run;
  // The run counts down first and tests afterwards: 4 becomes 3, 2, 1 and then 0 on the fourth
  // chunk, which already hides the label.
  run.g.CursorSettleBlocks = 4;
  std::string hidden;
  for (int chunk = 1; chunk <= 6; ++chunk) {
    const std::size_t before = run.recorded.writes().size();
    run.run([](int, std::size_t) { return 0.0f; });
    bool hides = false;
    for (std::size_t i = before; i < run.recorded.writes().size(); ++i)
      hides = hides || run.recorded.writes()[i] == "Form4.Label3.Visible = 0";
    hidden += hides ? "H" : "-";
  }
  EXPECT_EQ(hidden, "---HHH");
  EXPECT_EQ(run.g.CursorSettleBlocks, 0);
  run.g.CursorSettleBlocks = -3;  // below 0 it stays and the label is hidden
  run.run([](int, std::size_t) { return 0.0f; });
  EXPECT_EQ(run.g.CursorSettleBlocks, -3);
  EXPECT_EQ(run.recorded.writes().back(), "Form4.Label3.Visible = 0");
}

TEST_F(FrontEndRun, TheGainStepSwitchesSetTheOffsetOfTheBlock) {
  StandAlone run;
  run.recorded.script(controls::GainStepSwitches[0], "Value", Variant(true));
  run.recorded.script(controls::GainStepSwitches[3], "Value", Variant(true));
  const Rows rows(run.run([](int c, std::size_t) { return c == 2 ? 1.25f : c == 3 ? -0.5f : 0.0f; }));
  EXPECT_EQ(run.state.TASTATE, 1);
  EXPECT_EQ(run.state.DCOFFSET, 0.0068f);
  EXPECT_EQ(rows.at(2, 0), double(0.0068f + 1.25f));
  EXPECT_EQ(rows.at(3, 0), double(0.0068f + -0.5f));
  EXPECT_EQ(run.state.front_end.RawBlock[3][216], 0.0068f + -0.5f);
}

// ---- Through User5 ------------------------------------------------------------------------------------------------

struct ThroughUser5 : testing::ProgramTest {
  // The handlers go in before load and record start-up events as well, so both lists are cleared
  // at the end. The recording takes the engine's writes only while load runs; setting nullptr then
  // gives the engine its live controls back, through which the tests reach the windows.
  void SetUp() override {
    ProgramTest::SetUp();
    prepare();
    for (const char* event : {"User5_StatusReady", "User5_ValidateGroup"})
      fm::forms::form("Form1")->on(event, [this, event](fm::forms::EventArgs&) { events.push_back(event + 6); });
    for (const char* box : {"Text1", "Text2", "Text3"})
      fm::forms::form("Form16")->on(std::string(box) + "_Change", [this, box](fm::forms::EventArgs&) {
        texts.push_back(std::string(box) + " " +
                        fm::forms::get(fm::forms::form("Form16")->control(box), "Text").to_text().value_or("?"));
      });
    // The engine's start-up writes to a recording: the options and switches keep their stored values.
    engine_window()->set_controls(std::make_unique<RecordingControls>());
    load();
    engine_window()->set_controls(nullptr);
    testing::settle_diagram();
    fm::forms::clear_runtime_errors();
    events.clear();
    texts.clear();
    user5 = fm::forms::form("Form1")->control_object("User5");
  }
  Variant run(const Variant& chunk) {
    // The put itself runs the block, so Value can be read right after it.
    fm::forms::put(user5, "InputX", chunk);
    return fm::forms::get(user5, "Value");
  }
  ULONG transform_calls() {
    const ComPtr<IDispatch> fftx = fm::forms::form("Form1")->control_object("FFTX1");
    return fftx.query<fm::outside::IFFTXSpans>()->TransformCalls();
  }

  ComPtr<IDispatch> user5;
  std::vector<std::string> events, texts;
};

TEST_F(ThroughUser5, ARunOnTheLiveWindowsGivesWhatTheRecordedRunGives) {
  EngineWindow& engine = *engine_window();
  engine.FFTHR = 450;
  globals().HarmonicRateLock = true;
  globals().CursorSettleBlocks = 1;
  fm::forms::put(fm::forms::form("Form4")->control_object("CheckBox3"), "Value", true);  // New Method
  fm::forms::put(fm::forms::form("Form1")->control_object("CToggleSwitch7"), "Value", true);
  // Samples 201 to 216 are on the rail: 16 of 1024, 1.6 percent shown as 2, and one entry.
  const Variant chunk = make_chunk([](int c, std::size_t j) { return c == 0 && j > 200 ? 4.8f : float(c) * 0.1f; });

  // The same run on copies of the state, recorded.
  EngineState state = engine;
  // Both copies have to be taken before the live run, which slides the windows and counts the
  // settle blocks down in the originals.
  Globals g = globals();
  RecordingControls recorded;
  // The scripted answers repeat the settings of the live controls: New Method on and
  // CToggleSwitch7, element 2, on.
  recorded.script(controls::NewMethod, "Value", Variant(true));
  recorded.script(controls::GainStepSwitches[2], "Value", Variant(true));
  const std::optional<Variant> want = run_front_end(state, g, recorded, chunk);
  ASSERT_TRUE(want);

  const ULONG calls = transform_calls();
  const Variant out = run(chunk);
  // The message after << is evaluated only on failure, when the list has an element, so front() is
  // not called on an empty one.
  EXPECT_TRUE(fm::forms::runtime_errors().empty()) << fm::forms::runtime_errors().front();
  EXPECT_EQ(transform_calls() - calls, 10u);  // four each way and the two kernels, all on Form1's FFTX1
  ASSERT_EQ(out.vt, VT_ARRAY | VT_R8);
  const SafeArray live = SafeArray::copy_of(out.parray), recorded_out = SafeArray::copy_of(want->parray);
  // The sizes are asserted first because std::equal with three iterators assumes that the second
  // range is as long as the first.
  ASSERT_EQ(live.size(), recorded_out.size());
  EXPECT_TRUE(std::equal(live.elements<double>().begin(), live.elements<double>().end(),
                         recorded_out.elements<double>().begin()));
  EXPECT_EQ(engine.TASTATE, 2);
  EXPECT_EQ(engine.front_end.IRPulseWindow, state.front_end.IRPulseWindow);
  EXPECT_EQ(events, std::vector<std::string>{"StatusReady"});
  EXPECT_EQ(texts, (std::vector<std::string>{"Text1 16", "Text2 2", "Text3 1"}));
  EXPECT_EQ(recorded.trace(),
            "Form16.Text1.Text = \"16\", Form16.Text2.Text = \"2\", Form16.Text3.Text = \"1\", "
            "Form17.CScope3.Data = array(0 to 512), Form12.CScope1.Data = array(0 to 512), "
            "Form12.CScope2.Data = array(0 to 1024), Form17.CScope2.Data = array(0 to 1024), "
            "Form4.Label3.Visible = 0");
  EXPECT_EQ(fm::forms::get(fm::forms::form("Form4")->control("Label3"), "Visible").to_bool(), false);
  EXPECT_EQ(globals().CursorSettleBlocks, 0);
}

TEST_F(ThroughUser5, TheRecordedControlsGetTheRunOfTheUserBlock) {
  engine_window()->set_controls(std::make_unique<RecordingControls>());
  auto& recorded = static_cast<RecordingControls&>(engine_window()->controls());
  const Variant out = run(make_chunk([](int c, std::size_t j) { return float(c) + float(j) * 0.001f; }));
  ASSERT_EQ(out.vt, VT_ARRAY | VT_R8);
  // The parentheses keep the order of the Single additions, sample first and then offset; another
  // order could round differently.
  EXPECT_EQ(Rows(out).at(3, 10), double(0.0811f + (3.0f + 0.01f)));
  // The pulse stage, on the same controls, follows the front end's writes.
  const std::string front_end = "Form16.Text1.Text = \"0\", Form16.Text2.Text = \"0\", Form16.Text3.Text = \"0\", "
                                "Form17.CScope2.Data = array(0 to 1024), Form4.Label3.Visible = 0, ";
  // 17 is the length of "Form4.Text10.Text", the first put of the pulse stage.
  EXPECT_EQ(recorded.trace().substr(0, front_end.size() + 17), front_end + "Form4.Text10.Text");
  EXPECT_TRUE(texts.empty());  // nothing reached the windows
}

TEST_F(ThroughUser5, AChunkItCannotTakeIsReportedAndGoesNoFurther) {
  struct Case {
    const char* what;
    Variant chunk;
    bool taken;
  };
  SafeArray offset_bounds = SafeArray::create(VT_R4, {{4, 1}, {217, 0}});
  // Accepted are 2 to 258 samples, at least four channels counted from 0, Singles and two
  // dimensions. The rows with 1 and 259 samples lie just outside, and a fifth channel does no
  // harm.
  const Case cases[] = {
      {"three channels", make_chunk([](int, std::size_t) { return 0.0f; }, 217, 3), false},
      {"one sample", make_chunk([](int, std::size_t) { return 0.0f; }, 1), false},
      {"259 samples", make_chunk([](int, std::size_t) { return 0.0f; }, 259), false},
      {"doubles", Variant(SafeArray::create(VT_R8, {{4, 0}, {217, 0}})), false},
      {"one dimension", Variant(SafeArray::create_vector(VT_R4, 217)), false},
      {"channels from 1", Variant(std::move(offset_bounds)), false},
      {"a number", Variant(2.5), false},
      {"two samples", make_chunk([](int, std::size_t) { return 0.0f; }, 2), true},
      {"258 samples", make_chunk([](int, std::size_t) { return 0.0f; }, 258), true},
      {"five channels", make_chunk([](int, std::size_t) { return 0.0f; }, 217, 5), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fm::forms::clear_runtime_errors();
    events.clear();
    const Variant out = run(c.chunk);
    // A chunk that is taken raises StatusReady and a refused one ValidateGroup, and not both,
    // since the whole list is compared.
    EXPECT_EQ(events, std::vector<std::string>{c.taken ? "StatusReady" : "ValidateGroup"});
    if (c.taken) {
      EXPECT_TRUE(fm::forms::runtime_errors().empty());
      ASSERT_EQ(out.vt, VT_ARRAY | VT_R8);
      EXPECT_EQ(SafeArray::copy_of(out.parray).count(2), SafeArray::copy_of(c.chunk.parray).count(2));
    } else {
      ASSERT_EQ(fm::forms::runtime_errors().size(), 1u);
      // rfind with position 0 finds the prefix only at the start of the message, so the reason
      // that follows it is left open.
      EXPECT_EQ(fm::forms::runtime_errors()[0].rfind("Form1.User5_RunBlock (front end): ", 0), 0u)
          << fm::forms::runtime_errors()[0];
    }
  }
}

// The scan's chunks of the phantom unit through the real front end: each reaches the pulse stage as 14 rows, its
// DC rows with the offset, rows 6 and 7 the DC windows low-passed.
TEST_F(ThroughUser5, TheScansChunksOfThePhantomGoThroughToThePulseStage) {
  fm::devlib::use_builtin("default");
  // The buttons are user controls; the click has to go to the Command1 inside them.
  auto click = [](const char* form, const char* button) {
    fm::forms::constituent_as<fm::forms::CommandButton>(fm::forms::form(form)->control(button).get(), "Command1")
        ->click();
  };
  EngineStages stages = default_stages();
  int chunks = 0;
  std::vector<std::string> problems;
  // Takes the place of the pulse stage while the other stages stay at their defaults, so the real
  // front end feeds it. Problems are collected as text, because a gtest ASSERT cannot be used in a
  // function that returns a value.
  stages.pulse = [&](EngineState& state, EngineControls&, const Variant& in) -> std::optional<Variant> {
    ++chunks;
    const std::string shape = EngineControls::describe(controls::User1, "InputX", in);
    if (shape != "Form1.User1.InputX = array(0 to 13)(0 to 216)") problems.push_back(shape);
    const Rows rows(in);
    const FrontEndState& fe = state.front_end;
    for (std::size_t j = 0; j < kChunk; ++j)
      for (int c = 0; c < 4; ++c)
        if (rows.at(c, j) != double(fe.RawBlock[std::size_t(c)][j])) problems.push_back("row " + std::to_string(c));
    // The first sample of the DC block has to be window element 807, where the newest chunk
    // begins.
    if (fe.RawBlock[2][0] != fe.IRDCWindow[1024 - kChunk]) problems.push_back("window");
    if (std::abs(rows.at(6, 100) - dc_filtered(fe.IRDCWindow, 141)) > 1e-12) problems.push_back("DC low-pass");
    // Pressing CommandButton2 from within the stage ends the scan; the count of exactly 6 below
    // shows that no further chunk follows.
    if (chunks == 6) click("Form4", "CommandButton2");
    return std::nullopt;
  };
  engine_window()->set_stages(stages);
  // The stage has to be set before this click, which returns only once the scan has ended, so the
  // counts below are final.
  click("Form4", "CommandButton1");
  EXPECT_EQ(chunks, 6);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_TRUE(fm::forms::runtime_errors().empty()) << fm::forms::runtime_errors().front();
  // The step as the start-up left the switches.
  bool on[4];
  // Start-up may leave a switch on, so the expected step is worked out from the live switches
  // instead of being taken as 5.
  for (int i = 0; i < 4; ++i)
    on[i] = fm::forms::get(fm::forms::form("Form1")->control_object(controls::GainStepSwitches[i].name), "Value")
                .to_bool()
                .value_or(false);
  EXPECT_EQ(engine_window()->TASTATE, gain_step(on));
  EXPECT_EQ(engine_window()->DCOFFSET, gain_step_offset(gain_step(on)));
  EXPECT_EQ(fm::forms::get(fm::forms::form("Form16")->control("Text2"), "Text").to_text(), "0");
}

}  // namespace
}  // namespace pulsara
