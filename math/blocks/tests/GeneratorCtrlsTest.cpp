/*
 * Sets up function generator and random number blocks by puts or from a property bag, calls
 * Operate and compares the results, properties and events. The generator carries its time from run
 * to run, so the order of calls matters: a sine goes on where the last run ended, while a put of
 * Frequency goes back to the start. Loaded blocks are tested apart from new ones, since their
 * defaults differ and a load accepts values that a put ignores.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "math/blocks/GeneratorCtrls.h"
#include "math/blocks/tests/MathBlockScene.h"
#include "platform/win/MessageBox.h"

namespace {

using namespace fmmath;
using namespace fmmath::testing;
using FuncGen = Scene<CFMFuncGenCtrl>;
using Random = Scene<CFMRandomCtrl>;

// 2π rounded to single precision, about 1.7e-7 above the double value. After 10 s that grows to a
// phase difference of about 1.7e-6, far more than the 1e-9 allowed below.
constexpr double kW = 6.2831854820251465;

std::vector<double> run(FuncGen& s) { return elements_of(s.call("Operate")); }

TEST(FuncGenBlock, NewBlockSineAndContinuity) {
  FuncGen s;
  EXPECT_EQ(s.get("SampleRate").dblVal, 100.0);
  EXPECT_EQ(s.get("ArraySize").lVal, 1000);
  const std::vector<double> first = run(s);
  ASSERT_EQ(first.size(), 1000u);
  // At 100 samples a second, index 25 is t = 0.25 s, the crest of the sine, and 999 is the last
  // sample, at 9.99 s.
  for (std::size_t i : {0u, 25u, 999u}) EXPECT_NEAR(first[i], std::sin(kW * static_cast<double>(i) / 100.0), 1e-9);
  EXPECT_NEAR(s.get("Time").dblVal, 10.0, 1e-9);  // the next run starts at t = 10 s
  const std::vector<double> second = run(s);
  EXPECT_NEAR(second[0], std::sin(kW * 10.0), 1e-9);  // joins without a jump
}

TEST(FuncGenBlock, WaveformsAndPuts) {
  {
    FuncGen s;
    s.put("Waveform", fm::Variant(1));
    s.put("Amplitude", fm::Variant(2.0));
    s.put("AmplitudeOffset", fm::Variant(1.0));
    const std::vector<double> square = run(s);
    // The set keeps just the distinct levels: offset 1 plus and minus amplitude 2 gives 3 and -1,
    // with nothing between.
    EXPECT_EQ(std::set<double>(square.begin(), square.end()), (std::set<double>{3.0, -1.0}));
  }
  {
    FuncGen s;
    s.put("Waveform", fm::Variant(5));
    EXPECT_EQ(run(s), run(s));  // the damped sine starts its decay again every run
  }
  {
    FuncGen s;
    s.put("Frequency", fm::Variant(4.0));
    EXPECT_EQ(s.get("Period").dblVal, 0.25);
    // Moves the time off 0, so that the reset by the next put can be seen.
    run(s);
    s.put("Frequency", fm::Variant(0.0));  // ignored, but the time goes back to the start
    EXPECT_EQ(s.get("Frequency").dblVal, 4.0);
    EXPECT_EQ(s.get("Time").dblVal, 0.0);
    s.put("ArraySize", fm::Variant(0));
    EXPECT_EQ(s.get("ArraySize").lVal, 1000);
    s.put("Phase", fm::Variant(90.0));
    EXPECT_NEAR(s.get("Phase").dblVal, 90.0, 1e-9);
    EXPECT_NEAR(run(s)[0], 1.0, 1e-9);  // the sine starts at its maximum
  }
}

// A wired block runs on every input put; an ignored value still counts as an arrival.
TEST(FuncGenBlock, RunsAndFailures) {
  FuncGen s;
  s.wire();
  s.put("ArraySize", fm::Variant(4));
  s.put("ArraySize", fm::Variant(-1));
  EXPECT_EQ(s.trace(), std::string(kRun) + ", " + kRun);
  EXPECT_EQ(elements_of(s.get("Value")).size(), 4u);

  auto bag = fm::ole::PropertyBag::create();
  // A put would ignore this zero, but a load takes it, and it fails only when a waveform needs the
  // frequency.
  bag->WriteProperty("Frequency", fm::Variant(0.0));
  bag->WriteProperty("ArraySize", fm::Variant(0));
  bag->WriteProperty("Time", fm::Variant(5.0));
  FuncGen loaded(true, bag.get());
  EXPECT_EQ(loaded.get("SampleRate").dblVal, 10.0);  // the load defaults
  loaded.call("Operate");
  EXPECT_EQ(loaded.block->status_code(), static_cast<LONG>(0x8007000D));
  loaded.put("Waveform", fm::Variant(0));  // constant: needs no frequency
  const std::vector<double> one = run(loaded);
  EXPECT_EQ(one, std::vector<double>{1.0});  // a loaded ArraySize of 0 becomes 1
  EXPECT_EQ(loaded.get("ArraySize").lVal, 1);
  loaded.put("Waveform", fm::Variant(9));
  loaded.call("Operate");  // the zero frequency is found first: Value kept
  EXPECT_EQ(elements_of(loaded.get("Value")), one);
  // With a valid frequency the run gets as far as waveform 9, and this failure empties Value where
  // the one before kept it.
  loaded.put("Frequency", fm::Variant(1.0));
  loaded.call("Operate");
  EXPECT_EQ(loaded.block->status_code(), static_cast<LONG>(0x8007000D));
  EXPECT_TRUE(loaded.get("Value").is_empty());

  // The bag still holds ArraySize 0 and Time 5. One sample at 10 a second would move the time to
  // 5.1 if this waveform carried it on.
  bag->WriteProperty("Frequency", fm::Variant(1.0));
  bag->WriteProperty("Waveform", fm::Variant(5));
  FuncGen damped(true, bag.get());
  run(damped);
  EXPECT_EQ(damped.get("Time").dblVal, 5.0);  // every run starts again at the loaded time
}

TEST(RandomBlock, LimitsAndRounding) {
  struct Case {
    double lo, hi;
    LONG places;
  };
  // The last case has its limits the wrong way round, hence min and max in the checks. With -1
  // places only the limits are checked.
  const Case cases[] = {{0, 10, 2}, {-1000000, 1000000, 4}, {0, 1, -1}, {10, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.places);
    Random s;
    s.put("MinValue", fm::Variant(c.lo));
    s.put("MaxValue", fm::Variant(c.hi));
    s.put("OutputPrecision", fm::Variant(c.places));
    for (int i = 0; i < 50; ++i) {
      const double v = s.call("Operate").dblVal;
      EXPECT_GE(v, std::min(c.lo, c.hi));
      EXPECT_LE(v, std::max(c.lo, c.hi));
      if (c.places >= 0) {
        const double scaled = v * std::pow(10.0, c.places);
        EXPECT_NEAR(scaled, std::round(scaled), 1e-6 * std::max(1.0, std::fabs(scaled)));
      }
    }
  }
  Random s;
  s.wire();
  s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(s.trace(), kRun);
}

TEST(RandomBlock, SameSequenceAndOldSettings) {
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("NumberSequence", fm::Variant(1));
  // Each block lives in a scope of its own; equal lists show that the sequence begins anew with
  // the second block instead of going on from the first.
  std::vector<double> a, b;
  {
    Random s(true, bag.get());
    for (int i = 0; i < 3; ++i) a.push_back(s.call("Operate").dblVal);
  }
  {
    Random s(true, bag.get());
    for (int i = 0; i < 3; ++i) b.push_back(s.call("Operate").dblVal);
  }
  EXPECT_EQ(a, b);

  // Under this _Version the stored 2 and 1 are not taken over: the block ends up with 4 and 0.
  auto old = fm::ole::PropertyBag::create();
  old->WriteProperty("_Version", fm::Variant(0x00010000));
  old->WriteProperty("OutputPrecision", fm::Variant(2));
  old->WriteProperty("NumberSequence", fm::Variant(1));
  Random s(true, old.get());
  EXPECT_EQ(s.get("OutputPrecision").lVal, 4);
  EXPECT_EQ(s.get("NumberSequence").lVal, 0);
}

TEST(RandomBlock, PageRefusesAnEmptyRange) {
  Random s;
  auto page = fm::make_object<CFMRandomPropPage>();
  IUnknown* objects[] = {s.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_EQ(page->text(CFMRandomPropPage::IDC_EXAMPLE), "(Ex: 0.3333)");
  page->select(CFMRandomPropPage::IDC_PRECISION, 3);
  EXPECT_EQ(page->text(CFMRandomPropPage::IDC_EXAMPLE), "(Ex: 0.33)");
  page->type(CFMRandomPropPage::IDC_MIN, "5");
  // The refusal holds back the valid precision along with the minimum, so both properties still
  // have their old values below.
  fm::dialog_answer_next(IDOK, "The maximum value must be greater than the minimum value");
  EXPECT_NE(page->Apply(), S_OK);
  EXPECT_EQ(s.get("MinValue").dblVal, 0.0);
  EXPECT_EQ(s.get("OutputPrecision").lVal, 4);
  page->type(CFMRandomPropPage::IDC_MAX, "6");
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(s.get("MinValue").dblVal, 5.0);
  EXPECT_EQ(s.get("OutputPrecision").lVal, 2);
}

TEST(FuncGenBlock, PageEnablesDamping) {
  FuncGen s;
  auto page = fm::make_object<CFMFuncGenPropPage>();
  IUnknown* objects[] = {s.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  // The damping box is disabled for the sine of a new block and opens with waveform 5, the damped
  // sine.
  EXPECT_FALSE(page->enabled(CFMFuncGenPropPage::IDC_DAMPING));
  page->select(CFMFuncGenPropPage::IDC_WAVEFORM, 5);
  EXPECT_TRUE(page->enabled(CFMFuncGenPropPage::IDC_DAMPING));
  page->type(CFMFuncGenPropPage::IDC_TIME, "2.5");
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(s.get("Waveform").lVal, 5);
  EXPECT_EQ(s.get("Time").dblVal, 2.5);
}

}  // namespace
