/*
 * Checks fmWindowData, which multiplies an array in place by a window chosen by type. Most tests
 * run it over ones, so that the array becomes the window itself and can be held against closed
 * forms, known values or another window type. The rest pass ordinary data, to show the scaling and
 * the inputs that must change nothing.
 */
#include "math/analysis/Analysis.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> windowOfOnes(LONG n, LONG type) {
  std::vector<float> w(static_cast<std::size_t>(n), 1.0f);
  fmWindowData(n, type, w.data());
  return w;
}

// The closed forms in double precision, with s = 2/(n-1).
double reference(LONG type, LONG i, LONG n) {
  // Needs n of at least 2, or the division is by zero. The triangle i * s passes 1 beyond the
  // middle, so the result is meant only for the first half, and callers keep i below n / 2.
  const double s = 2.0 / (n - 1);
  const double t = s * kPi;
  switch (type) {
    case DIGITAL_WINDOW_PARZEN:
    case DIGITAL_WINDOW_BARTLETT: return i * s;
    case DIGITAL_WINDOW_HANNING: return 0.5 - 0.5 * std::cos(i * t);
    case DIGITAL_WINDOW_WELCH: return i * s * (2.0 - i * s);
    case DIGITAL_WINDOW_HAMMING: return 0.54 - 0.46 * std::cos(i * t);
    case DIGITAL_WINDOW_BLACKMAN: return 0.42 - 0.5 * std::cos(i * t) + 0.08 * std::cos(2 * i * t);
  }
  return 1.0;
}

}  // namespace

TEST(WindowData, MatchesClosedFormsSymmetricallyWithTheMiddleKept) {
  // The loop relies on the type constants being consecutive from Parzen to Blackman; a type added
  // between them also needs a case in reference(), or it is compared with 1.
  for (LONG type = DIGITAL_WINDOW_PARZEN; type <= DIGITAL_WINDOW_BLACKMAN; ++type) {
    for (LONG n : {2, 3, 5, 8, 9, 64, 65, 1000}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " n " << n);
      const auto w = windowOfOnes(n, type);
      for (LONG i = 0; i < n / 2; ++i) {
        // Single-precision rounding of s, t and the running triangle: at most about one float ulp per step.
        EXPECT_NEAR(w[i], reference(type, i, n), (i + 1) * FLT_EPSILON) << "i " << i;
        // Exact equality, with no tolerance: both halves must get the same computed weight.
        EXPECT_EQ(w[n - 1 - i], w[i]) << "i " << i;
      }
      if (n % 2 == 1) {
        EXPECT_EQ(w[n / 2], 1.0f);
      }
    }
  }
}

TEST(WindowData, KnownValues) {
  // Hanning of 5: 0, 0.5, 1, 0.5, 0; Bartlett of 5: 0, 0.5, 1, 0.5, 0; Hamming ends at 0.08.
  const std::vector<float> hann = windowOfOnes(5, DIGITAL_WINDOW_HANNING);
  EXPECT_EQ(hann[0], 0.0f);
  EXPECT_FLOAT_EQ(hann[1], 0.5f);
  EXPECT_EQ(hann[2], 1.0f);
  EXPECT_EQ(windowOfOnes(5, DIGITAL_WINDOW_BARTLETT), (std::vector<float>{0.0f, 0.5f, 1.0f, 0.5f, 0.0f}));
  EXPECT_FLOAT_EQ(windowOfOnes(9, DIGITAL_WINDOW_HAMMING)[0], 0.08f);
  // 0.42 - 0.5 + 0.08 is zero only on paper; in floats a tiny remainder may stay, hence the
  // tolerance.
  EXPECT_NEAR(windowOfOnes(9, DIGITAL_WINDOW_BLACKMAN)[0], 0.0f, 1e-7);
}

TEST(WindowData, ParzenIsTheBartlettTriangleBitForBit) {
  for (LONG n : {4, 7, 217, 1024}) EXPECT_EQ(windowOfOnes(n, DIGITAL_WINDOW_PARZEN), windowOfOnes(n, DIGITAL_WINDOW_BARTLETT));
}

TEST(WindowData, MultipliesTheDataInPlace) {
  std::vector<float> data{2.0f, -4.0f, 8.0f, 3.0f, 6.0f};
  fmWindowData(5, DIGITAL_WINDOW_BARTLETT, data.data());
  // The weights are 0, 0.5, 1, 0.5, 0, so -4 becomes -2, 3 becomes 1.5 and the middle 8 stays.
  EXPECT_EQ(data, (std::vector<float>{0.0f, -2.0f, 8.0f, 1.5f, 0.0f}));
}

TEST(WindowData, RectangleOtherTypesAndShortDataLeaveTheDataUnchanged) {
  struct Case { LONG n; LONG type; };
  // A length of 1 would make the step 2 / (n - 1) a division by zero, so it must be left alone
  // just like zero and negative lengths.
  const Case cases[] = {{8, DIGITAL_WINDOW_RECTANGLE}, {8, 7}, {8, -1}, {8, 1000}, {1, DIGITAL_WINDOW_HANNING},
                        {0, DIGITAL_WINDOW_HANNING}, {-5, DIGITAL_WINDOW_HANNING}};
  for (const auto& c : cases) {
    std::vector<float> data{1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f};
    const auto before = data;
    fmWindowData(c.n, c.type, data.data());
    EXPECT_EQ(data, before) << "n " << c.n << " type " << c.type;
  }
  fmWindowData(8, DIGITAL_WINDOW_HANNING, nullptr);  // nothing to do, nothing read
}
