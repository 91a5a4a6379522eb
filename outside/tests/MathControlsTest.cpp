// FFTX and SortX as the engine and late-bound callers meet them: the native span interfaces, the dispatch members
// on whole arrays by reference, their checks of N and counts, and the refusal of a bare element reference.
#include "outside/FFTX.h"
#include "outside/SortX.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "platform/com/SafeArray.h"

namespace {

using fm::ComPtr;
using fm::SafeArray;
using fm::Variant;
using fm::outside::FFTX;
using fm::outside::SortX;

// An argument that passes the array itself by reference, as a late-bound caller's ByRef array does.
VARIANT by_ref(SafeArray& a) {
  static std::deque<SAFEARRAY*> held;  // the caller's array variables
  held.push_back(a.get());
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_ARRAY | a.vartype();
  v.pparray = &held.back();
  return v;
}

LONG call(IDispatch* d, DISPID id, std::vector<VARIANT> args, HRESULT* hr_out = nullptr) {
  fm::DispatchDriver driver{ComPtr<IDispatch>(d)};
  Variant result;
  const HRESULT hr = driver.call(id, args, &result);
  if (hr_out) *hr_out = hr;
  return hr == S_OK ? result.to_i4().value_or(-999) : -999;
}

TEST(FFTX, DispatchTransformsWholeArraysInPlaceAndChecksN) {
  auto fft = fm::make_object<FFTX>();
  // N + 1 elements, as the engine's spectra: the last one is no point of the transform.
  SafeArray re = SafeArray::create_vector(VT_R8, 9), im = SafeArray::create_vector(VT_R8, 9);
  re.elements<double>()[0] = 1;
  re.elements<double>()[8] = 42;
  EXPECT_EQ(call(fft.get(), 0x6003000A, {by_ref(re), by_ref(im), Variant(8)}), 0);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(re.elements<double>()[k], 1.0);
  EXPECT_EQ(re.elements<double>()[8], 42.0);
  EXPECT_EQ(call(fft.get(), 0x6003000B, {by_ref(re), by_ref(im), Variant(8)}), 0);
  EXPECT_DOUBLE_EQ(re.elements<double>()[0], 1.0);
  EXPECT_DOUBLE_EQ(re.elements<double>()[1], 0.0);

  // N above either array, no power of two, or negative: non-zero, nothing changed.
  SafeArray short_im = SafeArray::create_vector(VT_R8, 4);
  for (auto [n, second] : {std::pair{16, &im}, {6, &im}, {-8, &im}, {8, &short_im}}) {
    SCOPED_TRACE(n);
    re.elements<double>()[3] = 5;
    EXPECT_NE(call(fft.get(), 0x6003000A, {by_ref(re), by_ref(*second), Variant(n)}), 0);
    EXPECT_EQ(re.elements<double>()[3], 5.0);
    EXPECT_EQ(re.elements<double>()[0], 1.0);
  }

  // The first element alone by reference, as the original callers passed it, is refused.
  double first = 0, first_im = 0;
  VARIANT a, b;
  a.vt = VT_BYREF | VT_R8;
  a.pdblVal = &first;
  b.vt = VT_BYREF | VT_R8;
  b.pdblVal = &first_im;
  HRESULT hr = S_OK;
  call(fft.get(), 0x6003000A, {a, b, Variant(8)}, &hr);
  EXPECT_EQ(hr, DISP_E_TYPEMISMATCH);
  SafeArray floats = SafeArray::create_vector(VT_R4, 8);
  call(fft.get(), 0x6003000A, {by_ref(floats), by_ref(im), Variant(8)}, &hr);
  EXPECT_EQ(hr, DISP_E_TYPEMISMATCH);
}

TEST(FFTX, NativeInterfaceCountsItsCalls) {
  auto fft = fm::make_object<FFTX>();
  ComPtr<IUnknown> unknown(fft->unknown());
  auto spans = unknown.query<fm::outside::IFFTXSpans>();
  ASSERT_TRUE(spans);
  EXPECT_TRUE(fm::same_object(spans.get(), unknown.get()));
  std::vector<double> re(1025, 0.0), im(1025, 0.0);
  re[1] = 1;
  EXPECT_EQ(spans->Forward(std::span(re).first(1024), std::span(im).first(1024)), S_OK);
  EXPECT_EQ(spans->Inverse(std::span(re).first(1024), std::span(im).first(1024)), S_OK);
  EXPECT_NEAR(re[1], 1.0, 1e-15);
  EXPECT_EQ(spans->Forward(std::span(re), std::span(im)), E_INVALIDARG);
  EXPECT_EQ(spans->TransformCalls(), 3u);
}

TEST(SortX, ListSortOrdersTheFirstCountEntries) {
  auto sort = fm::make_object<SortX>();
  fm::DispatchDriver driver{ComPtr<IDispatch>(sort->self_dispatch())};
  ASSERT_EQ(driver.put(0x68030001, Variant(1)), S_OK);
  // 0 .. 1801: the candidates, then one more entry that the count leaves out.
  SafeArray list = SafeArray::create_vector(VT_R4, 1802);
  auto v = list.elements<float>();
  for (int i = 0; i < 1801; ++i) v[i] = (i % 3 == 0) ? 0.0f : static_cast<float>(i % 97);
  v[1801] = 1000;
  EXPECT_EQ(call(sort->self_dispatch(), 0x6003000E, {by_ref(list), Variant(1801)}), 0);
  EXPECT_EQ(v[1801], 1000.0f);
  EXPECT_EQ(v[0], 96.0f);
  bool seen_zero = false;
  for (int i = 0; i < 1801; ++i) {
    if (v[i] == 0) seen_zero = true;
    ASSERT_FALSE(seen_zero && v[i] > 0) << i;
    if (i) {
      ASSERT_GE(v[i - 1], v[i]) << i;
    }
  }
  // A count above the array or below 0: non-zero, nothing changed.
  v[0] = -5;
  EXPECT_NE(call(sort->self_dispatch(), 0x6003000E, {by_ref(list), Variant(1803)}), 0);
  EXPECT_NE(call(sort->self_dispatch(), 0x6003000E, {by_ref(list), Variant(-1)}), 0);
  EXPECT_EQ(v[0], -5.0f);
}

TEST(SortX, TableSortMovesWholeRowsByColumnZero) {
  auto sort = fm::make_object<SortX>();
  fm::DispatchDriver driver{ComPtr<IDispatch>(sort->self_dispatch())};
  constexpr LONG m = 5;
  SafeArray table = SafeArray::create(VT_R8, {{m + 1}, {3}});
  const double keys[m + 1] = {3, 1, 4, 1, 5, 9};
  for (LONG r = 0; r <= m; ++r) {
    *table.at<double>({r, 0}) = keys[r];
    *table.at<double>({r, 1}) = r;
    *table.at<double>({r, 2}) = 100 + r;
  }
  auto rows = [&] {
    std::string s;
    for (LONG r = 0; r <= m; ++r)
      for (LONG c = 0; c < 3; ++c) s += std::to_string(static_cast<int>(*table.at<double>({r, c}))) + (c == 2 ? ";" : ",");
    return s;
  };
  ASSERT_EQ(driver.put(0x68030001, Variant(1)), S_OK);
  EXPECT_EQ(call(sort->self_dispatch(), 0x60030004, {by_ref(table), Variant(m), Variant(2), Variant(0)}), 0);
  EXPECT_EQ(rows(), "9,5,105;5,4,104;4,2,102;3,0,100;1,1,101;1,3,103;");
  ASSERT_EQ(driver.put(0x68030001, Variant(0)), S_OK);
  EXPECT_EQ(call(sort->self_dispatch(), 0x60030004, {by_ref(table), Variant(m), Variant(2), Variant(0)}), 0);
  EXPECT_EQ(rows(), "1,1,101;1,3,103;3,0,100;4,2,102;5,4,104;9,5,105;");

  // A last row or column outside the table, or a key past the last column: non-zero, nothing moved.
  const std::string before = rows();
  ASSERT_EQ(driver.put(0x68030001, Variant(1)), S_OK);
  for (auto [last_row, last_col, key] : {std::tuple{m + 1, 2, 0}, {m, 3, 0}, {m, 2, 3}, {-1, 2, 0}}) {
    EXPECT_NE(call(sort->self_dispatch(), 0x60030004,
                   {by_ref(table), Variant(last_row), Variant(last_col), Variant(key)}), 0);
  }
  EXPECT_EQ(rows(), before);
  // A one-dimensional array is no table.
  SafeArray flat = SafeArray::create_vector(VT_R8, 18);
  EXPECT_NE(call(sort->self_dispatch(), 0x60030004, {by_ref(flat), Variant(m), Variant(2), Variant(0)}), 0);
}

}  // namespace
