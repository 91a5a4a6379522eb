#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <numeric>

#include "math/blocks/FirFilterCtrl.h"
#include "math/blocks/MathPages.h"
#include "math/blocks/tests/MathBlockScene.h"
#include "platform/ole/Stream.h"
#include "platform/win/MessageBox.h"

namespace {

using namespace fmmath;
using namespace fmmath::testing;
using FirScene = Scene<CFIRFilterCtrl>;

std::vector<float> ramp(std::size_t n, float scale = 1.0f) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::sin(0.37f * static_cast<float>(i)) * scale + 0.01f * static_cast<float>(i);
  return v;
}

std::vector<double> out_of(FirScene& s) { return elements_of(s.get("ValueOut")); }

// What a window of the engine stores: 64 taps, low-pass, Hanning, HighCut fc, LowCut 0.2 (unused).
fm::ComPtr<fm::ole::PropertyBag> engine_bag(float high_cut) {
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("LowCut", fm::Variant(0.2f));
  bag->WriteProperty("HighCut", fm::Variant(high_cut));
  bag->WriteProperty("Coeff", fm::Variant(std::int16_t{64}));
  bag->WriteProperty("FilterType", fm::Variant(std::int16_t{0}));
  bag->WriteProperty("DWin", fm::Variant(std::int16_t{3}));
  return bag;
}

// A [channel, sample] chunk as the scan block delivers it: 4 channels of n samples.
fm::Variant chunk(const std::vector<float>& first_channel, LONG lb_channel = 0, LONG lb_sample = 0) {
  const ULONG n = static_cast<ULONG>(first_channel.size());
  fm::SafeArray a = fm::SafeArray::create(VT_R4, {{4, lb_channel}, {n, lb_sample}});
  for (LONG c = 0; c < 4; ++c)
    for (ULONG i = 0; i < n; ++i)
      *a.at<float>({lb_channel + c, lb_sample + static_cast<LONG>(i)}) = c == 0 ? first_channel[i] : 1000.0f + c;
  return fm::Variant(std::move(a));
}

// The engine's use: a block marked Wired in user mode, each chunk put into ValueIn and ValueOut read back at
// once; the history runs on from chunk to chunk, so the chunks give what one long stream gives.
TEST(FirFilterBlock, TheEngineCase) {
  for (float fc : {0.032f, 0.122f}) {
    SCOPED_TRACE(fc);
    FirScene s(true, engine_bag(fc).get());
    s.wire();
    const std::vector<float> signal = ramp(3 * 217, 100.0f);
    std::vector<double> outputs;
    for (int k = 0; k < 3; ++k) {
      const std::vector<float> piece(signal.begin() + k * 217, signal.begin() + (k + 1) * 217);
      ASSERT_EQ(s.put("ValueIn", chunk(piece)), S_OK);
      const std::vector<double> out = out_of(s);
      ASSERT_EQ(out.size(), 217u);
      outputs.insert(outputs.end(), out.begin(), out.end());
    }
    EXPECT_EQ(s.trace(), std::string(kRun) + ", " + kRun + ", " + kRun);

    fm::math::FirFilter reference;
    ASSERT_EQ(reference.load({0.2f, fc, 64, 0, 3}, true), S_OK);
    std::vector<float> expected(signal.size());
    ASSERT_TRUE(reference.FilterData(static_cast<LONG>(signal.size()), signal.data(), expected.data()));
    for (std::size_t i = 0; i < signal.size(); ++i) ASSERT_EQ(static_cast<float>(outputs[i]), expected[i]) << i;
  }
}

// The DC gain of the engine's two designs is the sum of their coefficients (golden values of this design).
TEST(FirFilterBlock, EngineDesignsDcGain) {
  struct Case {
    float fc;
    double gain;
  };
  const Case cases[] = {{0.032f, 1.0126821825}, {0.122f, 1.0000994752}};
  for (const Case& c : cases) {
    FirScene s(true, engine_bag(c.fc).get());
    s.wire();
    const std::span<const float> h = s.block->filter().coefficients();
    ASSERT_EQ(h.size(), 64u);
    const double sum = std::accumulate(h.begin(), h.end(), 0.0);
    // A constant input settles at the sum once the history is full.
    s.put("ValueIn", floats(std::vector<float>(128, 1.0f)));
    const std::vector<double> out = out_of(s);
    EXPECT_NEAR(out.back(), sum, 1e-5);
    EXPECT_NEAR(sum, c.gain, 1e-7) << std::setprecision(9) << sum;
  }
}

TEST(FirFilterBlock, ImpulseGivesTheDesign) {
  FirScene s;  // a new block: 5 taps, low-pass 0.3, rectangle
  s.wire();
  s.put("ValueIn", floats({1, 0, 0, 0, 0}));
  const std::vector<double> h = out_of(s);
  ASSERT_EQ(h.size(), 5u);
  EXPECT_FLOAT_EQ(h[2], 0.6f);
  for (int n : {0, 1, 3, 4}) {
    const double x = n - 2;
    EXPECT_NEAR(h[static_cast<std::size_t>(n)], std::sin(0.6 * M_PI * x) / (M_PI * x), 1e-6) << n;
  }
}

TEST(FirFilterBlock, ChunksAndRestarts) {
  const std::vector<float> signal = ramp(100);
  FirScene whole;
  whole.wire();
  whole.put("ValueIn", floats(signal));
  FirScene halves;
  halves.wire();
  halves.put("ValueIn", floats(std::vector<float>(signal.begin(), signal.begin() + 50)));
  std::vector<double> two = out_of(halves);
  halves.put("ValueIn", floats(std::vector<float>(signal.begin() + 50, signal.end())));
  const std::vector<double> second = out_of(halves);
  two.insert(two.end(), second.begin(), second.end());
  EXPECT_EQ(out_of(whole), two);

  // A valid setting in user mode designs again and clears the history: the next outputs see only new samples.
  FirScene fresh;
  fresh.wire();
  fresh.put("ValueIn", floats(std::vector<float>(signal.begin() + 50, signal.end())));
  // On a wired block the put also runs it, over the samples it holds, from the empty history.
  halves.put("WindowType", fm::Variant(std::int16_t{3}));
  halves.box.clear_trace();
  halves.put("WindowType", fm::Variant(std::int16_t{0}));
  EXPECT_EQ(halves.trace(), kRun);
  EXPECT_EQ(out_of(halves), out_of(fresh));
}

// A refused setting releases the filter; every run then reports the type mismatch until a valid design.
TEST(FirFilterBlock, RefusedSettings) {
  struct Case {
    const char* member;
    std::int16_t value;
  };
  const Case cases[] = {{"NumOfCoeff", 1}, {"NumOfCoeff", 65}, {"FilterType", 4}, {"WindowType", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.value));
    FirScene s;
    s.wire();
    s.put("ValueIn", floats({1, 2, 3}));
    const fm::Variant before = s.get("ValueOut");
    const fm::Variant stored = s.get(c.member);
    s.box.clear_trace();
    s.put(c.member, fm::Variant(c.value));  // Wired: the group is marked valid, so it runs at once
    EXPECT_EQ(s.get(c.member).iVal, stored.iVal);
    EXPECT_EQ(s.block->status_code(), static_cast<LONG>(0x80028CA0));
    const std::string failed = "ValidateGroup(1), ErrorOut(self,-2147316576,\"" + s.block->status_text() +
                               "\"), ErrorOccurred(-2147316576,\"" + s.block->status_text() + "\"), ControlOut";
    EXPECT_EQ(s.trace(), failed);
    EXPECT_EQ(elements_of(s.get("ValueOut")), elements_of(before));
    s.box.clear_trace();
    s.put("ValueIn", floats({1, 2, 3}));
    EXPECT_EQ(s.trace(), failed);
    s.put("NumOfCoeff", fm::Variant(std::int16_t{7}));  // a valid design
    EXPECT_EQ(s.block->status_code(), 0);
  }
}

TEST(FirFilterBlock, PutRules) {
  {
    // Not wired, design time: an unchanged value and LowCut of a low-pass filter are ignored altogether.
    FirScene s(false);
    s.put("FilterType", fm::Variant(std::int16_t{0}));
    s.put("LowFrequencyCutoff", fm::Variant(0.1f));
    EXPECT_FLOAT_EQ(s.get("LowFrequencyCutoff").fltVal, 0.2f);
    s.put("HighFrequencyCutoff", fm::Variant(0.25f));
    // A band filter type with Low not below High resets Low to 0.0 and reports it changed too.
    s.put("HighFrequencyCutoff", fm::Variant(0.1f));
    s.put("FilterType", fm::Variant(std::int16_t{2}));
    EXPECT_FLOAT_EQ(s.get("LowFrequencyCutoff").fltVal, 0.0f);
    EXPECT_EQ(s.trace(), "OnChanged(4), OnChanged(4), OnChanged(1), OnChanged(3)");
    // At design time nothing is designed: Operate reports the mismatch and leaves ValueOut.
    s.put("ValueIn", floats({1, 2}));
    s.box.clear_trace();
    EXPECT_TRUE(s.call("Operate").is_empty());
    EXPECT_EQ(s.block->status_code(), static_cast<LONG>(0x80028CA0));
    EXPECT_FALSE(s.block->filter().canFilter());
  }
  {
    // Wired: LowCut < HighCut is checked even for a low-pass filter; the invalid value releases the filter.
    FirScene s;
    s.wire();
    s.put("LowFrequencyCutoff", fm::Variant(0.4f));
    EXPECT_FLOAT_EQ(s.get("LowFrequencyCutoff").fltVal, 0.2f);
    EXPECT_FALSE(s.block->filter().canFilter());
    s.put("LowFrequencyCutoff", fm::Variant(0.1f));
    EXPECT_TRUE(s.block->filter().canFilter());
  }
}

// ValueIn: the real bounds, the first row of a 2-D array, refused element types, scalars.
TEST(FirFilterBlock, ValueInShapes) {
  FirScene s;
  s.wire();
  s.put("ValueIn", floats({1, 0, 0, 0, 0}, 1));
  fm::Variant out = s.get("ValueOut");
  LONG lb = -1;
  SafeArrayGetLBound(out.parray, 1, &lb);
  EXPECT_EQ(lb, 0);
  EXPECT_EQ(elements_of(out).size(), 5u);

  FirScene a, b;
  a.wire();
  b.wire();
  const std::vector<float> x = ramp(20);
  a.put("ValueIn", chunk(x, 3, -2));  // non-zero bounds on both dimensions
  b.put("ValueIn", floats(x));
  EXPECT_EQ(elements_of(a.get("ValueOut")), elements_of(b.get("ValueOut")));

  s.put("ValueIn", vector_of<std::int16_t>(VT_I2, {1, 0}));
  EXPECT_EQ(s.block->status_code(), 0);
  s.put("ValueIn", vector_of<double>(VT_R8, {1, 0}));
  EXPECT_EQ(s.block->status_code(), 0);
  const std::vector<double> kept = elements_of(s.get("ValueOut"));
  fm::SafeArray texts = fm::SafeArray::create_vector(VT_BSTR, 2);
  s.put("ValueIn", fm::Variant(std::move(texts)));
  EXPECT_EQ(s.block->status_code(), static_cast<LONG>(0x80028CA0));
  EXPECT_EQ(elements_of(s.get("ValueOut")), kept);

  s.box.clear_trace();
  s.put("ValueIn", fm::Variant(3.0));  // a scalar: no group is marked, nothing runs
  EXPECT_EQ(s.trace(), "");
  s.call("Operate");
  EXPECT_EQ(s.block->status_code(), static_cast<LONG>(0x80028CA0));
  EXPECT_EQ(elements_of(s.get("ValueOut")), kept);
}

TEST(FirFilterBlock, FilterDataLateBound) {
  FirScene s;
  s.wire();
  fm::Variant in = floats({1, 0, 0, 0, 0});
  fm::Variant out = floats({0, 0, 0, 0, 0});
  VARIANT in_ref, out_ref;
  VariantInit(&in_ref);
  VariantInit(&out_ref);
  in_ref.vt = VT_BYREF | VT_ARRAY | VT_R4;
  in_ref.pparray = &in.parray;
  out_ref.vt = VT_BYREF | VT_ARRAY | VT_R4;
  out_ref.pparray = &out.parray;
  fm::Variant r;
  // Arguments by reference point into our arrays.
  VARIANT raw[3] = {};
  raw[0].vt = VT_I4;
  raw[0].lVal = 5;
  raw[1] = in_ref;
  raw[2] = out_ref;
  ASSERT_EQ(s.driver.call("FilterData", std::span<const VARIANT>(raw, 3), &r), S_OK);
  EXPECT_EQ(r.boolVal, VARIANT_TRUE);
  EXPECT_FLOAT_EQ(elements_of(out)[2], 0.6f);
  raw[0].lVal = 6;  // more than the arrays hold
  ASSERT_EQ(s.driver.call("FilterData", std::span<const VARIANT>(raw, 3), &r), S_OK);
  EXPECT_EQ(r.boolVal, VARIANT_FALSE);
  raw[0].lVal = -1;
  ASSERT_EQ(s.driver.call("FilterData", std::span<const VARIANT>(raw, 3), &r), S_OK);
  EXPECT_EQ(r.boolVal, VARIANT_FALSE);
  float a[2] = {1, 2}, b[2] = {};
  EXPECT_FALSE(s.block->FilterData(-3, a, b));
  EXPECT_TRUE(s.block->FilterData(2, a, b));
}

// The stream in exchange order: ..., LowCut, HighCut, Coeff, FilterType, DWin last; a stored NumOfCoeff outside
// 2..64 is clamped.
TEST(FirFilterBlock, Persistence) {
  FirScene s(false);
  s.put("HighFrequencyCutoff", fm::Variant(0.122f));
  s.put("NumOfCoeff", fm::Variant(std::int16_t{64}));
  s.put("WindowType", fm::Variant(std::int16_t{3}));
  auto stream = fm::ole::MemoryStream::create();
  fm::ComPtr<IPersistStreamInit> persist;
  ASSERT_EQ(s.block->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(persist.put())), S_OK);
  ASSERT_EQ(persist->Save(stream.get(), TRUE), S_OK);
  const std::vector<BYTE>& bytes = stream->bytes();
  ASSERT_GE(bytes.size(), 14u);
  const BYTE* tail = bytes.data() + bytes.size() - 14;
  float low, high;
  std::int16_t coeff, type, win;
  std::memcpy(&low, tail, 4);
  std::memcpy(&high, tail + 4, 4);
  std::memcpy(&coeff, tail + 8, 2);
  std::memcpy(&type, tail + 10, 2);
  std::memcpy(&win, tail + 12, 2);
  EXPECT_FLOAT_EQ(low, 0.2f);
  EXPECT_FLOAT_EQ(high, 0.122f);
  EXPECT_EQ(coeff, 64);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(win, 3);

  auto bag = engine_bag(0.032f);
  bag->WriteProperty("Coeff", fm::Variant(std::int16_t{300}));
  FirScene loaded(true, bag.get());
  EXPECT_EQ(loaded.get("NumOfCoeff").iVal, 64);
  EXPECT_EQ(loaded.block->filter().coefficients().size(), 64u);
  bag->WriteProperty("Coeff", fm::Variant(std::int16_t{-5}));
  FirScene low_count(true, bag.get());
  EXPECT_EQ(low_count.get("NumOfCoeff").iVal, 2);
}

// The page writes the cutoffs in the order that keeps Low below High, so a narrowed band ends as typed.
TEST(FirFilterBlock, PageWriteOrder) {
  struct Case {
    float low0, high0, low1, high1;
  };
  const Case cases[] = {{0.2f, 0.3f, 0.05f, 0.1f}, {0.05f, 0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.15f, 0.4f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.low1);
    FirScene s;
    s.wire();
    s.put("FilterType", fm::Variant(std::int16_t{2}));
    s.put("HighFrequencyCutoff", fm::Variant(c.high0));
    s.put("LowFrequencyCutoff", fm::Variant(c.low0));
    auto page = fm::make_object<CFIRFilterPropPage>();
    IUnknown* objects[] = {s.block->unknown()};
    ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    EXPECT_TRUE(page->enabled(CFIRFilterPropPage::IDC_LOW));
    char text[32];
    std::snprintf(text, sizeof text, "%g", c.low1);
    page->type(CFIRFilterPropPage::IDC_LOW, text);
    std::snprintf(text, sizeof text, "%g", c.high1);
    page->type(CFIRFilterPropPage::IDC_HIGH, text);
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_FLOAT_EQ(s.get("LowFrequencyCutoff").fltVal, c.low1);
    EXPECT_FLOAT_EQ(s.get("HighFrequencyCutoff").fltVal, c.high1);
    EXPECT_TRUE(s.block->filter().canFilter());
  }
}

TEST(FirFilterBlock, PageRefusalsAndEnableStates) {
  FirScene s;
  auto page = fm::make_object<CFIRFilterPropPage>();
  IUnknown* objects[] = {s.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_FALSE(page->enabled(CFIRFilterPropPage::IDC_LOW));  // low-pass
  EXPECT_TRUE(page->enabled(CFIRFilterPropPage::IDC_HIGH));
  page->select(CFIRFilterPropPage::IDC_FILTERTYPE, 1);
  EXPECT_TRUE(page->enabled(CFIRFilterPropPage::IDC_LOW));
  EXPECT_FALSE(page->enabled(CFIRFilterPropPage::IDC_HIGH));
  page->type(CFIRFilterPropPage::IDC_COEFF, "65");
  fm::dialog_answer_next(IDOK, "64");
  EXPECT_NE(page->Apply(), S_OK);  // the standard range message; nothing written
  EXPECT_EQ(s.get("NumOfCoeff").iVal, 5);
  EXPECT_EQ(s.get("FilterType").iVal, 0);
  page->type(CFIRFilterPropPage::IDC_COEFF, "64");
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(s.get("NumOfCoeff").iVal, 64);
  EXPECT_EQ(s.get("FilterType").iVal, 1);
}

}  // namespace
