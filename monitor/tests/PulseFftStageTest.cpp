// The pulse spectrum stage: the rail options as tables over their plain functions, the run on a state of its own
// with its puts compared as a trace, and the run through User2 on the live windows.
#include "monitor/engine/PulseFftStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "monitor/engine/EngineWindow.h"
#include "monitor/engine/PulseStage.h"
#include "monitor/engine/FftHeartRate.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/com/SafeArray.h"
#include "platform/devlib/Devlib.h"
#include "platform/devlib/Simulator.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/UserControl.h"

namespace pulsara {
namespace {

using fm::SafeArray;
using fm::Variant;

// Taken from the program's own start value and handed to compensate_sine below, so the expected
// arches and the computed ones rest on the same pi.
const double kPi = Globals::start_pi();

// Numbers are compared as the text a Variant makes of them, so whole doubles read as "3" and "-1"
// in the tables. A value without text becomes "?", which shows up as a mismatch.
std::string text(double x) { return Variant(x).to_text().value_or("?"); }

// ---- Rail options --------------------------------------------------------------------------------------------

TEST(PulseSpectrumRails, ZeroingTakesEverySampleAtOrAboveTheUpperRailAndBelowTheLowerOne) {
  struct Case {
    double sample;
    double zeroed;
  };
  // The float nearest 4.8 is about 4.80000019, so widened to double it lies just outside 4.8 on
  // either side. That is why -4.8 stays while double(-4.8f) is zeroed, and why both spellings of
  // the upper rail are zeroed.
  const Case cases[] = {
      {5.0, 0},           {4.8, 0},           {double(4.8f), 0}, {4.7999, 4.7999}, {-4.7999, -4.7999},
      {-4.8, -4.8},       {double(-4.8f), 0}, {-5.0, 0},         {0.0, 0.0},
  };
  for (const Case& c : cases) {
    double d[] = {c.sample};
    // Works in place, so each case needs an array of its own; a single element is enough because
    // zeroing looks at each sample by itself.
    zero_rails(d);
    EXPECT_EQ(d[0], c.zeroed) << c.sample;
  }
}

TEST(PulseSpectrumRails, EachRailRunGetsAHalfSineArchOutwardFromItsRail) {
  // For a sample at position p in a run of length n, the expected gain is n / divisor * sin(pi * p
  // / n). Positions and lengths count from 1 and are negative below the lower rail, which turns
  // the arch downward.
  struct Case {
    const char* what;
    std::vector<double> samples;
    float divisor;
    std::string positions, lengths;  // rows 0 and 1
    std::vector<double> rise;        // what each sample gained
  };
  const double s3 = std::sin(kPi / 3), s4 = std::sin(kPi / 4);
  // Four samples at 5 over divisor 2 give 4 / 2 = 2 as the height, so the gains are 2 sin(pi/4),
  // 2, 2 sin(pi/4) and 0. The last sample of a run has p = n and gains nothing, so a run of one is
  // left as it was.
  const Case cases[] = {
      {"three at or above the rail", {0, 4.9, 5, double(4.8f), 0}, 3, "0 1 2 3 0", "0 3 3 3 0", {0, s3, s3, 0, 0}},
      {"one below the rail", {0, -4.9, 0}, 3, "0 -1 0", "0 -1 0", {0, 0, 0}},
      {"upper then lower: two runs", {0, 4.9, -4.9, 0}, 3, "0 1 -1 0", "0 1 -1 0", {0, 0, 0, 0}},
      {"the floats 4.8 and -4.8 lie on the rail", {double(4.8f), 0, double(-4.8f)}, 3, "1 0 -1", "1 0 -1", {0, 0, 0}},
      {"-4.8 itself lies inside", {-4.8, 4.7999}, 3, "0 0", "0 0", {0, 0}},
      {"a run of four over 2", {5, 5, 5, 5, 1}, 2, "1 2 3 4 0", "4 4 4 4 0", {2 * s4, 2, 2 * s4, 0, 0}},
      {"below the rail the arch goes down", {-5, -5, -5}, 1, "-1 -2 -3", "-3 -3 -3", {-3 * s3, -3 * s3, 0}},
      {"a run up to the last sample", {0, 0, 5, 5}, 1, "0 0 1 2", "0 0 2 2", {0, 0, 2, 0}},
      {"a negative divisor turns the arch", {5, 5, 0}, -2, "1 2 0", "2 2 0", {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> d = c.samples;
    // The samples are changed in place and the table returned describes the same run: row 0 the
    // position, row 1 the run length, row 2 the gain. The copy in d keeps c.samples available for
    // the comparison.
    const ColumnTable r = compensate_sine(d, c.divisor, kPi);
    std::string positions, lengths;
    for (std::size_t i = 0; i < d.size(); ++i) {
      positions += (i ? " " : "") + text(r.at(0, i));
      lengths += (i ? " " : "") + text(r.at(1, i));
    }
    EXPECT_EQ(positions, c.positions);
    EXPECT_EQ(lengths, c.lengths);
    for (std::size_t i = 0; i < d.size(); ++i) {
      // The gain is checked both in the signal and in row 2, so the two cannot drift apart. The
      // tolerance is needed because sin(pi) in doubles is not exactly 0.
      EXPECT_NEAR(d[i] - c.samples[i], c.rise[i], 1e-12) << i;
      EXPECT_NEAR(r.at(2, i), c.rise[i], 1e-12) << i;
    }
  }
}

// ---- The run ----------------------------------------------------------------------------------------------------

using SampleFn = std::function<double(std::size_t)>;

// A pulse history: samples 0 to 1023 from the function, element 1024 0.
Variant history_of(SampleFn sample) {
  // The stage accepts exactly this shape: one dimension, singles, indices 0 to 1024. Changing the
  // type, the length or the lower bound makes every run here end in a type mismatch.
  SafeArray a = SafeArray::create_vector(VT_R4, 1025);
  std::span<float> v = a.elements<float>();
  for (std::size_t i = 0; i < 1024; ++i) v[i] = static_cast<float>(sample(i));
  return Variant(std::move(a));
}

// A whole number of cycles fits into 1024 samples, so the tone falls into one bin and its
// neighbours stay at zero. A fractional bin would leak and break the amplitude checks.
double tone(double amplitude, int bin, std::size_t i) { return amplitude * std::cos(2 * kPi * bin * double(i) / 1024); }

// Harmonics of bin 20 (5.86 Hz, 351.6 per minute) over a small tone at bin 300 that sets the thresholds.
double harmonics(std::size_t i) {
  // The amplitudes sum to at most 5 * 0.5 + 0.05 = 2.55, well inside the rails at 4.8, so this
  // signal by itself gives neither zeroing nor compensation anything to do.
  double x = tone(0.05, 300, i);
  for (int bin : {100, 80, 60, 40, 20}) x += tone(0.5, bin, i);
  return x;
}

std::vector<double> doubles_of(const Variant& v) {
  // Any other type gives an empty vector, so callers check the size before they index into it.
  if (v.vt != (VT_ARRAY | VT_R8)) return {};
  const SafeArray a = SafeArray::copy_of(v.parray);
  return {a.elements<double>().begin(), a.elements<double>().end()};
}

// Row 0 of a pass's display: the spectrum of that pass on the 1024-point axis.
float pass_spectrum_at(const Variant& display, LONG bin) {
  // The display must be a two-dimensional array of singles. The copy lives until the end of the
  // return statement, so the value is read out before its storage goes.
  return *SafeArray::copy_of(display.parray).at<float>({0, bin});
}

// A run on a state and a record of its own, with the options scripted.
struct StandAlone {
  EngineState state;
  Globals g;
  RecordingControls recorded;

  // Must be called before run(), which reads the scripted values. The tick values follow the check
  // box: 0 clear, 1 ticked, 2 grey. The divisor is text because it comes from a text box.
  void options(int zeroing, int compensation, const char* divisor = "3") {
    recorded.script(controls::ZeroingRails, "Value", Variant(std::int32_t(zeroing)));
    recorded.script(controls::SinCompensation, "Value", Variant(std::int32_t(compensation)));
    recorded.script(controls::CompensationDivisor, "Text", Variant(divisor));
  }
  void run(const Variant& history) { run_pulse_spectrum(state, g, recorded, history); }
  // What the IFFT window showed, and the 1024-, 512- and 256-point spectra as the passes showed them.
  std::vector<double> compensated() const { return doubles_of(recorded.written(controls::CompensatedScope, "Data")); }
  // A run writes each of these scopes twice, first a one-dimensional spectrum and then three rows
  // on the common axis. The index {0, bin} fits the later write, so this is valid after a complete
  // run.
  float spectrum(int which, LONG bin) const {
    return pass_spectrum_at(recorded.written(controls::RailSpectrumScopes[which], "Data"), bin);
  }
};

// The deliverables registered, for the transform controls that the recorded runs make.
struct PulseSpectrumRun : testing::PulsaraTest, StandAlone {};

TEST_F(PulseSpectrumRun, ASinusoidShowsItsAmplitudeInItsBinOfEachSpectrum) {
  run(history_of([](std::size_t i) { return tone(0.5, 100, i); }));
  // All three are read at index 100 because the shorter spectra are spread over the 1024-point
  // axis. A bin of the 512-point spectrum covers two indices and one of the 256-point spectrum
  // four, so the nearest foreign bins begin below at 99, 98 and 96.
  EXPECT_NEAR(spectrum(0, 100), 0.5, 1e-6);  // S(100)
  EXPECT_NEAR(spectrum(1, 100), 0.5, 1e-6);  // M2(50)
  EXPECT_NEAR(spectrum(2, 100), 0.5, 1e-6);  // M3(25)
  EXPECT_NEAR(spectrum(0, 99), 0, 1e-6);
  EXPECT_NEAR(spectrum(1, 98), 0, 1e-6);
  EXPECT_NEAR(spectrum(2, 96), 0, 1e-6);
}

TEST_F(PulseSpectrumRun, ARunShowsTheSignalAndTheSpectraThenTheEstimate) {
  g.HarmonicRateLock = true;
  run(history_of(harmonics));
  // The trace fixes the order as well as the content: the signal, the three plain spectra, then
  // the passes from the shortest to the longest, each display before its grid, and the estimate
  // last.
  EXPECT_EQ(recorded.trace(),
            "Form17.CScope1.Data = array(0 to 1024), Form16.CScope1.Data = array(0 to 512), "
            "Form16.CScope2.Data = array(0 to 256), Form16.CScope3.Data = array(0 to 128), "
            "Form16.CScope3.Data = array(0 to 2)(0 to 512), Form16.Grid3.InputText = array(0 to 2)(0 to 60), "
            "Form16.CScope2.Data = array(0 to 2)(0 to 512), Form16.Grid2.InputText = array(0 to 2)(0 to 60), "
            "Form16.CScope1.Data = array(0 to 2)(0 to 512), Form3.Grid1.InputText = array(0 to 2)(0 to 60), "
            "Form16.Grid1.InputText = array(0 to 2)(0 to 60), Form12.Text1.Text = \"20\", "
            "Form3.Text6.Text = \"61.44\", Form12.Text2.Text = \"True\"");
  EXPECT_EQ(recorded.written(controls::CompensatedScope, "Data").vt, VT_ARRAY | VT_R8);
  // The spacing of 20 bins gives 20 * 300 / 1024 * 60 = 351.5625 per minute. The limit is 1.2 beat
  // intervals in samples: 1.2 * 300 / (351.5625 / 60) = 61.44.
  EXPECT_EQ(state.FFTHR, 351.5625f);
  EXPECT_EQ(state.pulse.BeatIntervalLimit, 61.44f);
  EXPECT_TRUE(g.HarmonicRateLock);
}

TEST_F(PulseSpectrumRun, TheLockIsClearedAtTheStartOfEveryRun) {
  g.HarmonicRateLock = true;
  // The two values belong together, since 1.2 * 300 / (450 / 60) = 48. A silent history finds no
  // rate, so both must survive from the run before while the lock alone falls.
  state.FFTHR = 450;
  state.pulse.BeatIntervalLimit = 48;
  run(history_of([](std::size_t) { return 0.0; }));
  EXPECT_FALSE(g.HarmonicRateLock);
  EXPECT_EQ(recorded.written(controls::HarmonicLockText, "Text").to_text(), "False");
  EXPECT_EQ(state.FFTHR, 450.0f);
  EXPECT_EQ(state.pulse.BeatIntervalLimit, 48.0f);
}

TEST_F(PulseSpectrumRun, TheFirstHistoryOfZerosAndAQuarterOfSamplesRuns) {
  run(history_of([](std::size_t i) { return i < 768 ? 0.0 : harmonics(i); }));
  EXPECT_EQ(recorded.writes().back(), "Form12.Text2.Text = \"True\"");  // the newest quarter alone locks
  // Three quarters of the history are zeros, so a division by an empty level would show here as an
  // infinity or a NaN.
  for (LONG k = 0; k <= 510; ++k) ASSERT_TRUE(std::isfinite(spectrum(0, k))) << k;
}

// A rail stretch in the newest quarter: samples 900 to 910 at 4.9 V over the harmonics.
double railed(std::size_t i) { return i >= 900 && i <= 910 ? 4.9 : harmonics(i); }

TEST_F(PulseSpectrumRun, TheOptionsShapeTheSignalAndTheWholeSpectrumButNotTheShortOnes) {
  struct Case {
    const char* what;
    int zeroing, compensation;
    double at_905;  // the sample shown
    bool same_spectrum;
  };
  // Sample 905 is the sixth of the eleven railed samples 900 to 910, so with the default divisor 3
  // it gains 11 / 3 * sin(6 pi / 11), about 3.63, and is shown near 8.53.
  const double arch = (11.0 / 3) * std::sin(6 * kPi / 11);
  const Case cases[] = {
      {"neither", 0, 0, double(4.9f), true},
      {"zeroing", 1, 0, 0, false},
      {"compensation", 0, 1, double(4.9f) + arch, false},
      {"both: zeroing first leaves nothing to compensate", 1, 1, 0, false},
      {"a grey tick is no tick", 2, 2, double(4.9f), true},
  };
  // No options are scripted for this baseline, and the "neither" case must agree with it exactly,
  // so unscripted options count as off.
  StandAlone plain;
  plain.run(history_of(railed));
  const std::vector<double> input = plain.compensated();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandAlone with;
    with.options(c.zeroing, c.compensation);
    with.run(history_of(railed));
    const std::vector<double> shown = with.compensated();
    ASSERT_EQ(shown.size(), 1025u);
    EXPECT_NEAR(shown[905], c.at_905, 1e-12);
    // The indices 899 and 911 sit directly beside the railed run, so an arch or a zeroing one
    // sample too wide fails here.
    for (std::size_t i : {0u, 899u, 911u, 1023u}) EXPECT_EQ(shown[i], input[i]) << i;
    EXPECT_EQ(with.spectrum(0, 100) == plain.spectrum(0, 100), c.same_spectrum);
    // The railed samples lie within the newest 256, so both short spectra would change if they
    // were taken from the shaped signal. Exact equality shows that they come from the history as
    // it arrived.
    for (LONG k : {20, 100, 300}) {
      EXPECT_EQ(with.spectrum(1, k), plain.spectrum(1, k)) << k;
      EXPECT_EQ(with.spectrum(2, k), plain.spectrum(2, k)) << k;
    }
  }
}

TEST_F(PulseSpectrumRun, ADivisorThatIsNoUsableNumberLeavesTheSignalUncompensated) {
  struct Case {
    const char* divisor;
    bool compensated;
  };
  // The divisor is used as a single: 1e40 exceeds its range and 1e-50 is too small to be told from
  // 0. Blanks around a number are accepted, and a negative divisor still compensates, with the
  // arch turned over.
  const Case cases[] = {{"3", true}, {" 1.5 ", true}, {"-3", true}, {"", false}, {"abc", false},
                        {"0", false}, {"-0", false}, {"1e40", false}, {"1e-50", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.divisor);
    StandAlone with;
    with.options(0, 1, c.divisor);
    with.run(history_of(railed));
    const std::vector<double> shown = with.compensated();
    ASSERT_EQ(shown.size(), 1025u);
    // Sample 905 is near the top of the arch, so any compensation moves it visibly; an exact 4.9f
    // means none took place.
    EXPECT_EQ(shown[905] != double(4.9f), c.compensated);
    for (double x : shown) ASSERT_TRUE(std::isfinite(x));
    // The lock text is the last write of a run, so finding it at the end shows that a bad divisor
    // skips the compensation without cutting the run short. The rfind with position 0 tests for a
    // prefix.
    EXPECT_EQ(with.recorded.writes().back().rfind("Form12.Text2.Text = ", 0), 0u);
  }
}

TEST_F(PulseSpectrumRun, AnythingButAHistoryOf1025SinglesIsRefusedBeforeAnythingChanges) {
  struct Case {
    const char* what;
    Variant input;
  };
  SafeArray from_one = SafeArray::create_vector(VT_R4, 1025, 1);
  // Each case breaks one property of the accepted shape. The two-dimensional array still holds 1 *
  // 1025 singles, so a check on the element count alone would let it through.
  const Case cases[] = {
      {"doubles", Variant(SafeArray::create_vector(VT_R8, 1025))},
      {"1024 singles", Variant(SafeArray::create_vector(VT_R4, 1024))},
      {"1026 singles", Variant(SafeArray::create_vector(VT_R4, 1026))},
      {"from 1 to 1025", Variant(std::move(from_one))},
      {"two dimensions", Variant(SafeArray::create(VT_R4, {{1, 0}, {1025, 0}}))},
      {"a number", Variant(2.5f)},
      {"nothing", Variant()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandAlone with;
    // A normal run clears the lock at its start, so a lock still set afterwards, together with an
    // empty trace, shows that the check comes before any change.
    with.g.HarmonicRateLock = true;
    try {
      with.run(c.input);
      ADD_FAILURE() << "taken";
    } catch (const fm::DispatchException& e) {
      EXPECT_EQ(e.scode(), DISP_E_TYPEMISMATCH);
    }
    EXPECT_EQ(with.recorded.trace(), "");
    EXPECT_TRUE(with.g.HarmonicRateLock);
  }
}

// ---- Through User2 ----------------------------------------------------------------------------------------------

struct ThroughUser2 : testing::ProgramTest {
  void SetUp() override {
    ProgramTest::SetUp();
    prepare();
    // The handlers have to be bound between prepare() and load(). Adding 6 to the name skips
    // "User2_", so the list holds "StatusReady" or "ValidateGroup"; the captured pointer stays
    // good because it points at a literal.
    for (const char* event : {"User2_StatusReady", "User2_ValidateGroup"})
      fm::forms::form("Form1")->on(event, [this, event](fm::forms::EventArgs&) { events.push_back(event + 6); });
    engine_window()->set_controls(std::make_unique<RecordingControls>());
    load();
    engine_window()->set_controls(nullptr);
    testing::settle_diagram();
    fm::forms::clear_runtime_errors();
    // Loading and settling may raise events of their own; dropping them leaves each test with just
    // the events of its own put.
    events.clear();
    user2 = fm::forms::form("Form1")->control_object("User2");
  }
  std::string text_of(const char* form, const char* box) {
    return fm::forms::get(fm::forms::form(form)->control(box), "Text").to_text().value_or("?");
  }

  fm::ComPtr<IDispatch> user2;
  std::vector<std::string> events;
};

TEST_F(ThroughUser2, AHistoryPutIntoUser2SetsTheRateAndShowsTheEstimateOnTheWindows) {
  // The put runs the stage before it returns, so the windows and the engine's state can be read
  // straight afterwards.
  fm::forms::put(user2, "InputX", history_of(harmonics));
  EXPECT_TRUE(fm::forms::runtime_errors().empty()) << fm::forms::runtime_errors().front();
  EXPECT_EQ(events, std::vector<std::string>{"ValidateGroup"});  // no value: nothing goes on to Form3.CScope1
  EXPECT_EQ(engine_window()->FFTHR, 351.5625f);
  EXPECT_EQ(engine_window()->pulse.BeatIntervalLimit, 61.44f);
  EXPECT_TRUE(globals().HarmonicRateLock);
  EXPECT_EQ(text_of("Form12", "Text1"), "20");
  EXPECT_EQ(text_of("Form12", "Text2"), "True");
  EXPECT_EQ(text_of("Form3", "Text6"), "61.44");
  for (const auto& [form, grid] : {std::pair{"Form3", "Grid1"}, {"Form16", "Grid1"}, {"Form16", "Grid2"},
                                   {"Form16", "Grid3"}}) {
    const Variant cells = fm::forms::get(fm::forms::form(form)->control_object(grid), "GridText");
    ASSERT_EQ(cells.vt, VT_ARRAY | VT_BSTR) << form << "." << grid;
    const SafeArray a = SafeArray::copy_of(cells.parray);
    bool found = false;
    // Harmonic 5 of bin 20 is bin 100. The grids of the shorter passes show 100 too, not 50 or 25,
    // because their bins are given on the 1024-point axis.
    for (BSTR cell : a.elements<BSTR>()) found |= fm::bstr_to_utf8(cell) == "100";
    EXPECT_TRUE(found) << form << "." << grid << ": the bin of the first peak";
  }
}

TEST_F(ThroughUser2, TheOptionsAreTheMainMenusTicksAndItsDivisorStartsAt3) {
  // One object serves the whole test: it reads the menu's controls at each call, so later puts are
  // seen without making it anew.
  LiveControls live;
  EXPECT_FALSE(live.zeroing_rails());
  EXPECT_FALSE(live.sin_compensation());
  EXPECT_EQ(live.compensation_divisor(), 3.0f);
  const fm::ComPtr<fm::forms::Form> menu = fm::forms::form("Form5");
  fm::forms::put(menu->control("Check1"), "Value", Variant(std::int32_t(1)));
  fm::forms::put(menu->control("Check2"), "Value", Variant(std::int32_t(1)));
  fm::forms::put(menu->control("Text2"), "Text", Variant("2.5"));
  EXPECT_TRUE(live.zeroing_rails());
  EXPECT_TRUE(live.sin_compensation());
  EXPECT_EQ(live.compensation_divisor(), 2.5f);
  fm::forms::put(menu->control("Text2"), "Text", Variant(""));
  // An empty box yields no value rather than 0, and the stage then leaves the signal
  // uncompensated.
  EXPECT_EQ(live.compensation_divisor(), std::nullopt);
}

TEST_F(ThroughUser2, AHistoryItCannotTakeIsReportedAndGoesNoFurther) {
  globals().HarmonicRateLock = true;
  fm::forms::put(user2, "InputX", Variant(SafeArray::create_vector(VT_R4, 1024)));
  // Unlike the direct call, which throws, a put through the control records the failure as a
  // runtime error and returns normally.
  ASSERT_EQ(fm::forms::runtime_errors().size(), 1u);
  EXPECT_EQ(fm::forms::runtime_errors()[0].rfind("Form1.User2_RunBlock (pulse spectrum stage): ", 0), 0u)
      << fm::forms::runtime_errors()[0];
  EXPECT_EQ(events, std::vector<std::string>{"ValidateGroup"});
  EXPECT_TRUE(globals().HarmonicRateLock);
  // The box still shows the text it was loaded with, so the refused run wrote no lock to the
  // window.
  EXPECT_EQ(text_of("Form12", "Text2"), "Text2");
}

// ---- On the phantom ---------------------------------------------------------------------------------------------

// The phantom's scan through the front end and the pulse stage, the drives and gains held (both drives 0.73, red
// gain entry 0, infrared entry 5, amplifier step 1): the estimate after each history the pulse stage hands on.
struct PhantomRate {
  double hr;
  double bins;  // how far the estimate may lie, in bins of the 1024-point spectrum
};

struct OnThePhantom : testing::ProgramTest, ::testing::WithParamInterface<PhantomRate> {
  struct Estimate {
    float FFTHR, BeatIntervalLimit;
    bool lock;
  };
  std::vector<Estimate> estimates;

  void SetUp() override {
    ProgramTest::SetUp();
    // An empty result means the scenario text was accepted; anything else is the error and ends
    // the set-up before the program is loaded.
    ASSERT_EQ(fm::devlib::use_scenario_text("phantom.hr = " + std::to_string(GetParam().hr) + "\n", "default"), "");
    load();
    testing::settle_diagram();
    fm::forms::clear_runtime_errors();
  }
  void scan(int chunks) {
    // The default stages are copied out before their places are taken, so the wrappers can call
    // the originals. The wrappers refer to locals of scan(), so they must not be called after it
    // returns.
    EngineStages stages = default_stages();
    int chunk = 0;
    const Stage front_end = stages.front_end, pulse_spectrum = stages.pulse_spectrum;
    stages.front_end = [&](EngineState& s, EngineControls& c, const Variant& in) {
      if (++chunk == 1) testing::hold_drives_and_gains(0.73f, 0x1B);  // after Start/Reset has set its own
      // The stopping click comes before the last chunk is handed to the front end, so that chunk
      // is still processed: scan(10) delivers ten chunks of 217 samples.
      if (chunk == chunks) testing::click_button("Form4", "CommandButton2");
      return front_end(s, c, in);
    };
    stages.pulse = [](EngineState& s, EngineControls& c, const Variant& in) {
      // The drives and gains are written once, at the first chunk. The steps that would adjust
      // them or react to the rails are taken out so that the written values hold for the whole
      // scan.
      PulseLoopSteps steps = default_pulse_loop_steps();
      steps.control_first = nullptr;
      steps.comp_coeff = nullptr;
      steps.control_rest = nullptr;
      steps.rail_watch = nullptr;
      return run_pulse_stage(s, globals(), c, in, steps);
    };
    stages.pulse_spectrum = [&](EngineState& s, EngineControls& c, const Variant& in) {
      // The estimate is recorded after the real stage has run, so each entry belongs to the
      // history just handled, and the stage's output is passed on unchanged.
      std::optional<Variant> out = pulse_spectrum(s, c, in);
      estimates.push_back({s.FFTHR, s.pulse.BeatIntervalLimit, globals().HarmonicRateLock});
      return out;
    };
    engine_window()->set_stages(stages);
    testing::click_button("Form4", "CommandButton1");
  }
};

TEST_P(OnThePhantom, TheEstimateLocksNearTheHeartRateFromTheFifthHistoryOn) {
  const double hr = GetParam().hr;
  scan(10);  // 2170 samples: eight histories
  EXPECT_TRUE(fm::forms::runtime_errors().empty()) << fm::forms::runtime_errors().front();
  ASSERT_EQ(estimates.size(), 8u);
  // One bin is 300 / 1024 * 60, about 17.58 per minute. At 300 per minute the allowance of 1.1
  // bins is 19.3, which just admits the estimate of 281.25, 18.75 too low.
  const double bin = 300.0 / 1024 * 60;
  // Each history brings 256 new samples, so the window of 1024 is first full at the fourth; the
  // checks begin one later, at index 4.
  for (std::size_t run = 4; run < estimates.size(); ++run) {
    SCOPED_TRACE("history " + std::to_string(run + 1));
    const Estimate& e = estimates[run];
    EXPECT_NEAR(e.FFTHR, hr, GetParam().bins * bin);
    EXPECT_TRUE(e.lock);
    EXPECT_NEAR(e.BeatIntervalLimit, 1.2 * 300 / (e.FFTHR / 60), 1e-4);
  }
  const std::string lock = fm::forms::get(fm::forms::form("Form12")->control("Text2"), "Text").to_text().value_or("");
  EXPECT_EQ(lock, estimates.back().lock ? "True" : "False");
}

// At 300 per minute (bin 17.07) the quarter spectrum's bins, four wide, put the fundamental and its harmonics at
// 16, 36 and 52; from the sixth history on their spacings outvote 17, and the estimate is 281.25, 1.07 bins low.
INSTANTIATE_TEST_SUITE_P(HeartRates, OnThePhantom,
                         ::testing::Values(PhantomRate{450, 1}, PhantomRate{600, 1}, PhantomRate{300, 1.1}),
                         [](const ::testing::TestParamInfo<PhantomRate>& info) {
                           // Test names may hold only letters, digits and underscores, and
                           // to_string of a double would bring in a decimal point. The cast gives
                           // HR450, so rates that differ only after the point would clash.
                           return "HR" + std::to_string(int(info.param.hr));
                         });

}  // namespace
}  // namespace pulsara
