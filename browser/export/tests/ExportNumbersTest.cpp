// The writers' number texts and the fit of a timing fraction into the older header's fields.
#include "browser/export/ExportNumbers.h"

#include <gtest/gtest.h>

namespace kestraex {
namespace {

TEST(WriteValueE, ElevenCharactersAndTheExponentRules) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.5e-7, " 1.5000E-07"},  {1e-120, " 0.0000E+00"}, {1.5e100, " 1.5000E+100"},
      {-2.25, "-2.2500E+00"},   {0.0, " 0.0000E+00"},    {-1e-300, " 0.0000E+00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WriteValueE(c.value), c.text);
  }
  EXPECT_EQ(WriteFieldE(1.0, false), " 1.0000E+00,");
  EXPECT_EQ(WriteFieldE(1.0, true), " 1.0000E+00 ");
}

TEST(SampleRateText, CurrentAndOlderHeaders) {
  EXPECT_EQ(SampleRateText(4, 0.001, 1), "Samples per sec. = 4000/1");
  EXPECT_EQ(SampleRateText(2, 0.001, 10), "Samples per sec. = 2000/10");
  EXPECT_EQ(SampleRateText(3, 0.0003, 1), "Samples per sec. = 10000/1");
  // 2 of 4 channels, 3 / 1000 s per scan, 2 samples per column: (2 x 1000) / (4 x 3 x 2) = 250 / 3.
  EXPECT_EQ(OldSampleRateText(2, 4, 3, 1000, 2), "Samples per sec. = 250/3");
}

TEST(FitTimingFraction, ReducesFitsAndTellsAnInexactFit) {
  struct Case {
    std::uint32_t denominator, numerator;
    int slots;
    std::int32_t result;
    std::uint32_t fitted;
  } cases[] = {
      {1000, 4, 29, 1, 250},           // reduced
      {131071, 1023, 29, 1023, 131071},  // the largest that fits
      {131071, 1023, 30, -127, 16272},  // a narrower numerator field: inexact
      {262144, 3, 29, -1, 131071},     // the denominator halved: 3 / 262144 is near 1 / 131071
      {1, 1000000, 29, -1, 0x3FFFF},   // the denominator fits as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.denominator);
    std::uint32_t d = c.denominator;
    EXPECT_EQ(FitTimingFraction(d, c.numerator, c.slots), c.result);
    EXPECT_EQ(d, c.fitted);
  }
}

}  // namespace
}  // namespace kestraex
