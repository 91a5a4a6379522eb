/*
 * Checks the FFT, Statistics and Histogram blocks by driving each through a Scene, which puts
 * properties, calls methods and records the events fired as one trace string. On a wired scene a
 * put of the input runs the block at once; on an unwired one the value is stored until Operate is
 * called. Most tests therefore clear the trace after their setup puts and then compare the events
 * of a single run. Failures are checked by status code, by event order and by whether earlier
 * results survive. The last test drives the Histogram's property page and reads back what it
 * wrote.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "math/blocks/AnalysisCtrls.h"
#include "math/blocks/MathPages.h"
#include "math/blocks/tests/MathBlockScene.h"

namespace {

using namespace fmmath;
using namespace fmmath::testing;

// Expected events of a run that fails without delivering a result: there is no RunBlock or
// StatusReady. The code prints as a signed number, so 0x80028CA0 appears as -2147316576.
std::string failed_trace(LONG code, const std::string& text) {
  const std::string c = std::to_string(code);
  return "ValidateGroup(1), ErrorOut(self," + c + ",\"" + text + "\"), ErrorOccurred(" + c + ",\"" + text +
         "\"), ControlOut";
}

fm::Variant texts(const std::vector<const char*>& values) {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_BSTR, static_cast<ULONG>(values.size()));
  // SafeArrayPutElement stores its own copy of a BSTR, so the temporary Bstr may be freed at the
  // end of each pass.
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i)
    SafeArrayPutElement(a.get(), &i, fm::Bstr(std::string_view(values[static_cast<std::size_t>(i)])).get());
  return fm::Variant(std::move(a));
}

// ---- FFT -------------------------------------------------------------------------------------------------------

TEST(FftBlock, Spectra) {
  struct Case {
    const char* what;
    std::vector<float> input;
    // Packed spectrum of a real input, as long as the input: the real parts of X[0] and X[4] come
    // first, then real and imaginary parts of X[1] to X[3]. The impulse has X[k] = 1 throughout,
    // which gives 1, 1 and then the pairs 1, 0.
    std::vector<double> output;
  };
  // One full period over 8 samples puts all the energy in X[1] with size 8 / 2 = 4, at index 2 for
  // the cosine (real part) and index 3 for the sine (imaginary part).
  std::vector<float> cosine(8), sine(8);
  for (int j = 0; j < 8; ++j) {
    cosine[static_cast<std::size_t>(j)] = static_cast<float>(std::cos(2 * M_PI * j / 8));
    sine[static_cast<std::size_t>(j)] = static_cast<float>(std::sin(2 * M_PI * j / 8));
  }
  const Case cases[] = {
      {"impulse", {1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 1, 0, 1, 0}},
      {"all ones", std::vector<float>(8, 1.0f), {8, 0, 0, 0, 0, 0, 0, 0}},
      {"cosine", cosine, {0, 0, 4, 0, 0, 0, 0, 0}},
      {"sine: the positive exponent makes Im X[1] positive", sine, {0, 0, 0, 4, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene<CFFTCtrl> s;
    s.wire();
    s.put("Value", floats(c.input));
    EXPECT_EQ(s.trace(), kRun);
    const std::vector<double> out = elements_of(s.get("Output"));
    ASSERT_EQ(out.size(), c.output.size());
    // The samples are floats, so sums that cancel to zero leave small remainders; exact comparison
    // would fail.
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.output[i], 1e-5) << i;
  }
}

TEST(FftBlock, ShapesAndFailures) {
  Scene<CFFTCtrl> s;
  // Not Wired: the put only stores; Operate transforms.
  s.put("Value", vector_of<double>(VT_R8, std::vector<double>(100, 1.0), 1));
  EXPECT_EQ(s.trace(), "");
  fm::Variant out = s.call("Operate");
  EXPECT_EQ(out.vt, VT_ARRAY | VT_R4);
  LONG lb = 0;
  SafeArrayGetLBound(out.parray, 1, &lb);
  EXPECT_EQ(lb, 1);
  // 100 samples are cut to 64, the largest power of two that fits. Element 0 is the plain sum, so
  // 64 ones give 64.
  EXPECT_EQ(elements_of(out).size(), 64u);
  EXPECT_FLOAT_EQ(static_cast<float>(elements_of(out)[0]), 64.0f);

  s.wire();
  // The result of the Operate call above; each failing put below must leave it in place.
  const std::vector<double> kept = elements_of(s.get("Output"));
  struct Case {
    const char* what;
    fm::Variant value;
  };
  // All five give the same type mismatch. The integer array has a usable length of 4, so it is the
  // element type that is refused there; the two float vectors fail on length.
  Case cases[] = {
      {"a scalar", fm::Variant(2.0)},
      {"integers", vector_of<std::int32_t>(VT_I4, {1, 2, 3, 4})},
      {"one sample", floats({1})},
      {"no samples", floats({})},
      {"two dimensions", fm::Variant(fm::SafeArray::create(VT_R4, {{2, 0}, {4, 0}}))},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.box.clear_trace();
    s.put("Value", c.value);
    EXPECT_EQ(s.trace(), failed_trace(static_cast<LONG>(0x80028CA0), s.block->status_text()));
    EXPECT_EQ(elements_of(s.get("Output")), kept);
  }
  s.box.clear_trace();
  s.put("Value", floats({1, 2}));  // a success after failures reports No Errors
  EXPECT_EQ(s.trace(), kRun);
}

// ---- Statistics ------------------------------------------------------------------------------------------------

TEST(StatisticsBlock, Values) {
  Scene<CStatisticsCtrl> s;
  s.wire();
  s.put("Value", floats({1, 2, 3, 4}));
  EXPECT_EQ(s.trace(), kRun);
  // For 1, 2, 3, 4 the mean is 2.5 and the squared deviations add up to 5. Variance divides by n -
  // 1, giving 5 / 3 = 1.6667, and the standard deviation is its root. The average deviation
  // divides by n: (1.5 + 0.5 + 0.5 + 1.5) / 4 = 1.
  EXPECT_FLOAT_EQ(s.get("Mean").fltVal, 2.5f);
  EXPECT_FLOAT_EQ(s.get("Variance").fltVal, 1.6666666f);
  EXPECT_FLOAT_EQ(s.get("StdDeviation").fltVal, 1.2909944f);
  EXPECT_FLOAT_EQ(s.get("AvgDeviation").fltVal, 1.0f);
  EXPECT_FLOAT_EQ(s.get("MinValue").fltVal, 1.0f);
  EXPECT_FLOAT_EQ(s.get("MaxValue").fltVal, 4.0f);

  struct Case {
    const char* what;
    fm::Variant value;
    LONG status;
    float mean;
  };
  const LONG mismatch = static_cast<LONG>(0x80028CA0);
  // Texts must convert as a whole: a leading space passes, a trailing one does not. The empty text
  // counts as a value, so the mean is (0 + 4) / 2 = 2. The bytes add up to 502, more than a byte
  // holds, so the sum must be kept in a wider type.
  Case cases[] = {
      {"texts", texts({"1", "2", "3"}), 0, 2.0f},
      {"a leading space", texts({" 2", "4"}), 0, 3.0f},
      {"an empty text is 0", texts({"", "4"}), 0, 2.0f},
      {"a trailing space", texts({"2 ", "4"}), mismatch, 0},
      {"not a number", texts({"1", "x"}), mismatch, 0},
      {"bytes", vector_of<std::uint8_t>(VT_UI1, {250, 252}), 0, 251.0f},
      {"no values", floats({}), mismatch, 0},
      {"a scalar", fm::Variant(3.0), mismatch, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene<CStatisticsCtrl> t;
    t.wire();
    t.put("Value", c.value);
    // Arrays are judged by the trace of the wired put. The scalar goes through Operate and only
    // its status is compared.
    if (c.status == 0 && c.value.is_array()) {
      EXPECT_EQ(t.trace(), kRun);
      EXPECT_FLOAT_EQ(t.get("Mean").fltVal, c.mean);
    } else if (c.value.is_array()) {
      EXPECT_EQ(t.trace(), failed_trace(c.status, t.block->status_text()));
    } else {
      t.call("Operate");
      EXPECT_EQ(t.block->status_code(), c.status);
    }
  }
  Scene<CStatisticsCtrl> one;
  one.put("Value", floats({5}));
  one.call("Operate");
  // With one value the divisor n - 1 is 0, so the variance is NaN while the mean is still valid.
  // EXPECT_FLOAT_EQ cannot test this, as NaN equals nothing.
  EXPECT_TRUE(std::isnan(one.get("Variance").fltVal));
  EXPECT_FLOAT_EQ(one.get("Mean").fltVal, 5.0f);
}

// ---- Histogram -------------------------------------------------------------------------------------------------

std::vector<double> row(const VARIANT& table, LONG r) {
  std::vector<double> out;
  // Stays -1 if the bound cannot be read, which makes the row empty. The table's first dimension
  // is 0 for bin starts and 1 for counts; the second is the bin.
  LONG ub = -1;
  SafeArrayGetUBound(table.parray, 2, &ub);
  for (LONG k = 0; k <= ub; ++k) {
    const LONG index[2] = {r, k};
    double x = 0;
    // The element is copied as raw data into a double, so the table has to be an R8 array.
    SafeArrayGetElement(table.parray, index, &x);
    out.push_back(x);
  }
  return out;
}

// Both ends are included: range(0, 10) has 11 values.
std::vector<double> range(int from, int to) {
  std::vector<double> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

TEST(HistogramBlock, Counts) {
  Scene<CFMHistogramCtrl> s;
  s.wire();
  s.put("NumberOfBins", fm::Variant(5));
  s.box.clear_trace();
  s.put("InputValues", vector_of<double>(VT_R8, range(0, 10)));
  EXPECT_EQ(s.trace(), kRun);
  const fm::Variant table = s.get("HistogamArray");
  EXPECT_EQ(row(table, 0), (std::vector<double>{0, 2, 4, 6, 8}));
  // Five bins over 0 to 10 are 2 wide. A value on an edge goes to the bin that starts there,
  // except the maximum, 10, which has no such bin and joins the last, making it 3.
  EXPECT_EQ(row(table, 1), (std::vector<double>{2, 2, 2, 2, 3}));
  EXPECT_EQ(elements_of(s.get("DataArray")), range(0, 10));

  s.put("Normalize", fm::Variant(std::int16_t{2}));
  s.call("Operate");
  // With Normalize at 2 the second row holds percentages, which add up to 100 whatever the number
  // of values.
  const std::vector<double> percent = row(s.get("HistogamArray"), 1);
  EXPECT_NEAR(std::accumulate(percent.begin(), percent.end(), 0.0), 100.0, 1e-9);
}

// Values outside a set range: 0x8002000A, and the Histogram's own order (RunBlock first, the error service
// after ErrorOccurred).
TEST(HistogramBlock, Outlying) {
  for (std::int16_t outlying : {0, 1}) {
    SCOPED_TRACE(outlying);
    Scene<CFMHistogramCtrl> s;
    s.wire();
    s.put("Range", fm::Variant(std::int16_t{1}));
    s.put("BinMinValue", fm::Variant(0.0));
    s.put("BinMaxValue", fm::Variant(10.0));
    s.put("Outlying", fm::Variant(outlying));
    s.put("BinIncrement", fm::Variant(3.0));
    // The log is shared beyond this scene, so it is emptied before each pass for the count of one
    // report to hold.
    fm::clear_error_service_log();
    s.box.clear_trace();
    s.put("InputValues", vector_of<double>(VT_R8, {-1, 0, 5, 10, 11}));
    const std::string text = s.block->status_text();
    EXPECT_EQ(s.block->status_code(), static_cast<LONG>(0x8002000A));
    EXPECT_EQ(s.trace(), "RunBlock, StatusReady, ErrorOut(self,-2147352566,\"" + text +
                             "\"), ErrorOccurred(-2147352566,\"" + text + "\"), ControlOut");
    EXPECT_EQ(fm::error_service_reports().size(), 1u);
    const fm::Variant table = s.get("HistogamArray");
    EXPECT_EQ(row(table, 0), (std::vector<double>{0, 3, 6, 9}));
    // Bins start at 0, 3, 6 and 9, so 0, 5 and 10 give 1, 1, 0, 1. With Outlying at 1, the values
    // -1 and 11 are added to the first and last bins, giving 2, 1, 0, 2. The status is the same
    // either way.
    EXPECT_EQ(row(table, 1), outlying ? (std::vector<double>{2, 1, 0, 2}) : (std::vector<double>{1, 1, 0, 1}));
  }
}

TEST(HistogramBlock, PutsAccumulateAndFailures) {
  Scene<CFMHistogramCtrl> s;
  // BinIncrement and NumberOfBins exclude each other: a put of one sets the other to 0.
  s.put("BinIncrement", fm::Variant(2.0));
  EXPECT_EQ(s.get("NumberOfBins").lVal, 0);
  s.put("NumberOfBins", fm::Variant(4));
  EXPECT_EQ(s.get("BinIncrement").dblVal, 0.0);
  s.put("BinIncrement", fm::Variant("not a number"));  // ignored altogether
  EXPECT_EQ(s.get("NumberOfBins").lVal, 4);

  s.put("Accumulate", fm::Variant(true));
  s.put("InputValues", vector_of<double>(VT_R8, {2, 1}));
  // A scalar is taken as one more value while Accumulate is on. The stored data are sorted, so 2,
  // 1 and then 3 read back as 1, 2, 3.
  s.put("InputValues", fm::Variant(3));
  s.call("Operate");
  EXPECT_EQ(elements_of(s.get("DataArray")), (std::vector<double>{1, 2, 3}));
  // With Accumulate off the next put replaces the data instead of adding to them.
  s.put("Accumulate", fm::Variant(false));
  s.put("InputValues", texts({"4", "3", "x"}));  // a text that doesn't convert is skipped
  s.call("Operate");
  EXPECT_EQ(elements_of(s.get("DataArray")), (std::vector<double>{3, 4}));

  // A 2-D input: "Type Mismatch" at the put, the data keep what they had.
  s.put("InputValues", fm::Variant(fm::SafeArray::create(VT_R8, {{2, 0}, {2, 0}})));
  EXPECT_EQ(s.block->status_code(), static_cast<LONG>(0x80028CA0));
  EXPECT_EQ(s.block->status_text(), "Type Mismatch");

  // No data with a derived range, and a tiny increment over a wide range: refused, results kept.
  Scene<CFMHistogramCtrl> t;
  t.wire();
  t.put("Clear", fm::Variant(0));
  t.box.clear_trace();
  t.call("Operate");
  EXPECT_EQ(t.block->status_code(), static_cast<LONG>(0x8007000D));
  EXPECT_EQ(t.trace(), failed_trace(static_cast<LONG>(0x8007000D), t.block->status_text()));
  t.put("InputValues", vector_of<double>(VT_R8, {0, 1e9}));
  // An increment of 0.001 over a range of 1e9 would need 1e12 bins. The run is refused, and the
  // single row entry checked below comes from the put before, made with the default of one bin.
  t.put("BinIncrement", fm::Variant(1e-3));
  EXPECT_EQ(t.block->status_code(), static_cast<LONG>(0x8007000E));
  EXPECT_EQ(row(t.get("HistogamArray"), 0).size(), 1u);  // the last histogram is kept
}

TEST(HistogramBlock, CancelAndClear) {
  Scene<CFMHistogramCtrl> s;
  s.wire();
  // Cancelling from inside the RunBlock handler ends the run with ValidateGroup(0); neither
  // StatusReady nor ControlOut follows.
  s.on("RunBlock", [&s] { s.put("CancelBlock", fm::Variant(1)); });
  s.put("InputValues", vector_of<double>(VT_R8, {1, 2}));
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
  Scene<CFMHistogramCtrl> c;
  c.put("InputValues", fm::Variant(1.0));
  // This scene is not wired, so the put of InputValues leaves no events; the put of Clear runs the
  // block by itself.
  c.put("Clear", fm::Variant(true));
  EXPECT_EQ(c.trace(), kRun);
  EXPECT_TRUE(c.block->data().empty());
}

TEST(HistogramBlock, ResetAndStoredDefaults) {
  Scene<CFMHistogramCtrl> s;
  EXPECT_EQ(s.get("TriggerError").boolVal, VARIANT_FALSE);  // FALSE after a reset, though stored default TRUE
  EXPECT_EQ(s.get("NumberOfBins").lVal, 1);
  EXPECT_EQ(s.get("Scale").dblVal, 1.0);
  auto bag = fm::ole::PropertyBag::create();
  // The bag is empty, so loading finds no TriggerError and takes the stored default, unlike the
  // plain construction above.
  Scene<CFMHistogramCtrl> loaded(true, bag.get());
  EXPECT_EQ(loaded.get("TriggerError").boolVal, VARIANT_TRUE);
}

// The page writes both bin boxes, NumberOfBins last, so the increment ends at 0.
TEST(HistogramBlock, PageFillsAndWritesInOrder) {
  Scene<CFMHistogramCtrl> s;
  auto page = fm::make_object<CFMHistogramPropPage>();
  IUnknown* objects[] = {s.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_FALSE(page->enabled(CFMHistogramPropPage::IDC_MIN));
  page->select(CFMHistogramPropPage::IDC_RANGE, 1);
  EXPECT_TRUE(page->enabled(CFMHistogramPropPage::IDC_MIN));
  page->type(CFMHistogramPropPage::IDC_MIN, "0");
  page->type(CFMHistogramPropPage::IDC_MAX, "10");
  page->type(CFMHistogramPropPage::IDC_BININCREMENT, "3");
  // Leaving the increment box recomputes the number of bins: 10 / 3 = 3.33 becomes 3.
  page->leave(CFMHistogramPropPage::IDC_BININCREMENT);
  EXPECT_EQ(page->text(CFMHistogramPropPage::IDC_NUMBEROFBINS), "3");
  // Choosing 2 shows a Scale of 0 and disables its box; choosing 1 brings back 1.0.
  page->select(CFMHistogramPropPage::IDC_NORMALIZE, 2);
  EXPECT_EQ(page->text(CFMHistogramPropPage::IDC_SCALE), "0");
  EXPECT_FALSE(page->enabled(CFMHistogramPropPage::IDC_SCALE));
  page->select(CFMHistogramPropPage::IDC_NORMALIZE, 1);
  EXPECT_EQ(page->text(CFMHistogramPropPage::IDC_SCALE), "1.0");
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(s.get("NumberOfBins").lVal, 3);
  EXPECT_EQ(s.get("BinIncrement").dblVal, 0.0);
  EXPECT_EQ(s.get("Range").iVal, 1);
  EXPECT_EQ(s.get("BinMaxValue").dblVal, 10.0);
  EXPECT_EQ(s.get("Normalize").iVal, 1);
}

}  // namespace
