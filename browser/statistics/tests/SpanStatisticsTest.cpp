// The statistics of a span as pure arithmetic: the number form and its four copies, the fields of a known ramp,
// the median and the degenerate spans, exact index sums past 64 bits, and the statistics file's heading and rows.
#include "browser/statistics/SpanStatistics.h"
#include "browser/statistics/StatisticsFile.h"
#include "browser/state/Browser.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kestraex {
namespace {

// Keeps the sums, the histogram and the formatted fields of one run together, so a test can check
// the sums as well as the text made from them.
struct Computed {
  SpanSums sums;
  std::unique_ptr<StatHistogram> histogram = std::make_unique<StatHistogram>();
  StatFields fields;
};

// Adds the samples in the given order, because the slope depends on each sample's place, then
// formats the sums for a sample interval of 0.01. With histogram false both Add and
// ComputeStatFields get null, which is how the tests reach the case without median and skewness.
Computed Compute(const std::vector<int>& raw, double slope = 0.5, double intercept = 1, bool histogram = true) {
  Computed c;
  c.histogram->fill(0);
  for (int x : raw) c.sums.Add(x, histogram ? c.histogram.get() : nullptr);
  c.fields = ComputeStatFields(c.sums, histogram ? c.histogram.get() : nullptr, {slope, intercept, 0.01});
  return c;
}

// With the default 0.5 * raw + 1 the ten values run from 1.0 to 5.5. They sum to 32.5, so the mean
// is 3.25 and the area 32.5 * 0.01 = 0.325.
std::vector<int> Ramp() { return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}; }

TEST(StatNumber, FormAndItsCopies) {
  struct Case {
    double value;
    const char* text;
  };
  // A positive number has a blank where the minus would stand, and the exponent has two digits
  // until it needs three. Values too small for the form become zero, and -1e-100 loses its minus
  // too.
  for (const Case& c : {Case{12.5, " 1.2500E+01"}, Case{-0.03, "-3.0000E-02"}, Case{1e100, " 1.0000E+100"},
                        Case{1e-100, " 0.0000E+00"}, Case{-1e-100, " 0.0000E+00"}, Case{0.0, " 0.0000E+00"}})
    EXPECT_EQ(FormatStatNumber(c.value), c.text) << c.value;
  const std::string one = FormatStatNumber(1.0);
  EXPECT_EQ(one, " 1.0000E+00");                                  // text layout
  EXPECT_EQ(TrimStatField(one), "1.0000E+00");                    // spreadsheet layout
  EXPECT_EQ(ShowStatNumber(one), " 1.0000E 00");                  // the list
  // The clipboard form is made from the list form: the blanks in the two sign places become plus
  // signs, while a minus stays.
  EXPECT_EQ(ClipboardStatNumber(ShowStatNumber(one)), "+1.0000E+00");  // the clipboard
  EXPECT_EQ(ClipboardStatNumber(ShowStatNumber(FormatStatNumber(-0.03))), "-3.0000E-02");
  EXPECT_EQ(ClipboardStatNumber(kBlankStat), kBlankStat);
}

TEST(SpanStatistics, FieldsOfARamp) {
  const Computed c = Compute(Ramp());
  EXPECT_EQ(c.sums.N, 10u);
  const StatFields& f = c.fields;
  struct Line {
    const std::string& field;
    const char* shown;
  };
  // The variance divides by N - 1: the squared raw deviations sum to 82.5, and 82.5 / 9 * 0.5 *
  // 0.5 = 2.2917. The slope is 0.5 per sample over 0.01, thus 50, and a symmetric ramp has no
  // skewness.
  for (const Line& l : {Line{f.Mean, " 3.2500E 00"}, Line{f.Median, " 3.2500E 00"}, Line{f.StdDeviation, " 1.5138E 00"},
                        Line{f.Variance, " 2.2917E 00"}, Line{f.Minimum, " 1.0000E 00"}, Line{f.Maximum, " 5.5000E 00"},
                        Line{f.Rms, " 3.5532E 00"}, Line{f.Sum, " 3.2500E 01"}, Line{f.SumOfSquares, " 1.2625E 02"},
                        Line{f.Skewness, " 0.0000E 00"}, Line{f.Slope, " 5.0000E 01"}, Line{f.Area, " 3.2500E-01"}})
    EXPECT_EQ(ShowStatNumber(l.field), l.shown);
}

TEST(SpanStatistics, ANegativeSlopeTakesTheMinimumFromTheRawMaximum) {
  const Computed c = Compute(Ramp(), -0.5, 1);
  // Raw 9 gives 1 - 0.5 * 9 = -3.5 and raw 0 gives 1, so the raw extremes change places.
  EXPECT_EQ(c.fields.Minimum, "-3.5000E+00");
  EXPECT_EQ(c.fields.Maximum, " 1.0000E+00");
  EXPECT_EQ(c.fields.Slope, "-5.0000E+01");
}

TEST(SpanStatistics, MedianAndDegenerateSpans) {
  struct Case {
    std::vector<int> raw;
    const char* median;
  };
  // An even count takes the mean of the two middle samples in sorted order: (1 + 5) / 2 = 3, and
  // (-8192 + 8191) / 2 = -0.5 across the whole gap. The samples need not arrive sorted.
  for (const Case& c : {Case{{1, 1, 5, 9}, " 3.0000E+00"}, Case{{1, 1, 1, 9}, " 1.0000E+00"}, Case{{9, -4, 2}, " 2.0000E+00"},
                        Case{{-8192, 8191}, "-5.0000E-01"}})
    EXPECT_EQ(Compute(c.raw, 1, 0).fields.Median, c.median);

  // A single sample has no spread or trend, so those fields are blank rather than zero.
  const Computed one = Compute({7});
  EXPECT_EQ(one.fields.StdDeviation, kBlankStat);
  EXPECT_EQ(one.fields.Variance, kBlankStat);
  EXPECT_EQ(one.fields.Slope, kBlankStat);
  EXPECT_EQ(one.fields.Skewness, kBlankStat);
  EXPECT_EQ(one.fields.Median, one.fields.Minimum);
  EXPECT_EQ(one.fields.Median, one.fields.Maximum);

  // Equal samples do have a deviation and a slope, both zero, but skewness would divide by that
  // zero deviation and stays blank.
  const Computed constant = Compute(std::vector<int>(50, -300));
  EXPECT_EQ(constant.fields.StdDeviation, " 0.0000E+00");
  EXPECT_EQ(constant.fields.Skewness, kBlankStat);
  EXPECT_EQ(constant.fields.Slope, " 0.0000E+00");

  const Computed missing = Compute(Ramp(), 0.5, 1, false);
  EXPECT_EQ(missing.fields.Median, kMissingStat);
  EXPECT_EQ(missing.fields.Skewness, kMissingStat);
  EXPECT_EQ(missing.fields.Mean, " 3.2500E+00");
}

TEST(SpanStatistics, IndexSumsStayExactPastSixtyFourBits) {
  SpanSums s;
  constexpr std::uint64_t n = std::uint64_t{1} << 28;
  // The expected sum weights sample i with 2i - (N - 1), an odd number centred on the span. The
  // upper half's weights 1, 3, ... N - 1 add up to (N / 2)^2 = 2^54, so the total is (8192 + 8191)
  // * 2^54, beyond the 2^64 compared below.
  for (std::uint64_t i = 0; i < n; ++i) s.Add(i < n / 2 ? -8192 : 8191, nullptr);
  // Each half's indexes sum to -+N^2/4.
  const __int128 expected = static_cast<__int128>(16383) << 54;
  EXPECT_TRUE(s.SumIndexX() == expected);
  EXPECT_GT(static_cast<double>(s.SumIndexX()), 1.8446744073709552e19);

  // A ramp of one count per scan has the slope Slope / SampleInterval, also where (N + 1)(N - 1)N passes 32 bits.
  SpanSums ramp;
  for (int x = -5000; x < 5000; ++x) ramp.Add(x, nullptr);
  EXPECT_EQ(ComputeStatFields(ramp, nullptr, {0.25, 3, 0.002}).Slope, " 1.2500E+02");
}

TEST(StatisticsFileText, HeadingsOfBothLayouts) {
  Browser b;
  // The flag selects the layout: true gives the spreadsheet form without padding, false the text
  // form with blanks that line up the columns.
  EXPECT_EQ(StatisticsHeading(b, true, ','),
            "\"CH\",\"# POINTS\",\"MEAN\",\"UNIT\",\"STD DEV\",\"MINIMUM\",\"MEDIAN\",\"MAXIMUM\",\"RMS\",\"SUM\","
            "\"SUM OF SQRS\",\"VARIANCE\",\"SKEWNESS\",\"SLOPE\",\"AREA\",\"START TBF\",\"END TBF\",\"FILE\",\"COMMENT\"\r\n");
  EXPECT_EQ(StatisticsHeading(b, false, ','),
            "\"CH\", \"# POINTS\", \"MEAN\",  \"UNIT\", \"STD DEV\",  \"MINIMUM\",   \"MEDIAN\",  \"MAXIMUM\",    \"RMS\","
            "      \"SUM\",  \"SUM OF SQRS\",\"VARIANCE\", \"SKEWNESS\",  \"SLOPE\",     \"AREA\",  \"START TBF\", "
            "\"END TBF\",   \"FILE\",    \"COMMENT\"\r\n");
  EXPECT_EQ(StatisticsHeading(b, true, ' ').substr(0, 17), "\"CH\" \"# POINTS\" \"");
}

// Channel is zero-based and is printed as 1. The times carry leading blanks to a width of ten,
// which the text layout keeps and the spreadsheet layout trims.
StatRow RampRow(bool histogram = true) {
  StatRow r;
  r.Channel = 0;
  r.Points = 10;
  r.Fields = Compute(Ramp(), 0.5, 1, histogram).fields;
  r.Units = "Volt";
  r.StoredUnits = "Volt";
  r.StartTbf = "     0.000";
  r.EndTbf = "     0.090";
  r.File = "ramp.ktq";
  r.Comment = "run 1";
  return r;
}

TEST(StatisticsFileText, RowsOfBothLayouts) {
  EXPECT_EQ(StatisticsRow(RampRow(), true, ','),
            "1,10,3.2500E+00,\"Volt\",1.5138E+00,1.0000E+00,3.2500E+00,5.5000E+00,3.5532E+00,3.2500E+01,1.2625E+02,"
            "2.2917E+00,0.0000E+00,5.0000E+01,3.2500E-01,0.000,0.090,\"ramp.ktq\",\"run 1\"\r\n");
  EXPECT_EQ(StatisticsRow(RampRow(), false, ','),
            "  1,        10, 3.2500E+00,\"Volt\", 1.5138E+00, 1.0000E+00, 3.2500E+00, 5.5000E+00, 3.5532E+00, "
            "3.2500E+01, 1.2625E+02, 2.2917E+00, 0.0000E+00, 5.0000E+01, 3.2500E-01,     0.000,     0.090,"
            "\"ramp.ktq\",\"run 1\"\r\n");
  // Without the histogram the median and skewness leave a blank in their place.
  const std::string text = StatisticsRow(RampRow(false), false, ' ');
  // The blank field keeps the later columns in line, while the spreadsheet row has an empty cell
  // between two commas. The star of the list never reaches the file.
  EXPECT_NE(text.find(std::string(" 1.0000E+00 ") + kBlankStat + "  5.5000E+00"), std::string::npos) << text;
  EXPECT_EQ(text.find('*'), std::string::npos);
  const std::string sheet = StatisticsRow(RampRow(false), true, ',');
  EXPECT_NE(sheet.find("1.0000E+00,,5.5000E+00"), std::string::npos) << sheet;
}

}  // namespace
}  // namespace kestraex
