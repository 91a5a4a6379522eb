#include "browser/frequency/FftSizeDialog.h"

#include <gtest/gtest.h>

namespace kestraex {
namespace {

TEST(FftSizeDialog, CountsAndDefaultsOnA700ColumnPlot) {
  const auto c = FftSizeDialogChoices(700, 4, 40);
  EXPECT_EQ(c.Counts, (std::vector<int>{512, 1024, 2048, 4096, 8192, 16384}));
  EXPECT_EQ(c.Counts[static_cast<std::size_t>(c.DefaultIndex)], 2048);
  EXPECT_EQ(c.DefaultAveraging, 1);
  // The maximum compression limits the doubling factor; an odd compression stays as the averaging.
  const auto d = FftSizeDialogChoices(700, 3, 5);
  EXPECT_EQ(d.Counts, (std::vector<int>{512, 1024, 2048}));
  EXPECT_EQ(d.DefaultIndex, 0);
  EXPECT_EQ(d.DefaultAveraging, 3);
  // Compression 64 at 1024 columns doubles up to 16384 and leaves 4 as the averaging.
  const auto e = FftSizeDialogChoices(1024, 64, 1000);
  EXPECT_EQ(e.Counts.back(), 16384);
  EXPECT_EQ(e.DefaultIndex, 4);
  EXPECT_EQ(e.DefaultAveraging, 4);
}

TEST(FftSizeDialog, OkChecksAveragingAndTheCompressionItGives) {
  const auto c = FftSizeDialogChoices(700, 4, 40);
  struct Case {
    int index;
    long averaging;
    int maxCompression;
    int message;
    std::vector<std::string> arguments;
    int compression;
  };
  const Case cases[] = {
      {2, 1, 40, 0, {}, 4},                     // 2048 points: compression 4
      {1, 2, 40, 84, {"16384"}, 0},             // even averaging below 16384 points
      {5, 2, 64, 0, {}, 64},                    // even at 16384 points
      {1, 3, 5, 85, {"1", "1024"}, 0},          // 6 > 5: at most 5 >> 1 = 2, made odd
      {5, 3, 64, 85, {"2", "16384"}, 0},        // 16384 points keep an even limit
      {1, 0, 40, 83, {}, 0},
      {-1, 0, 40, 0, {}, 4},                    // no count selected: the current compression
  };
  for (const auto& k : cases) {
    const auto v = CheckFftSize(c, k.index, k.averaging, 4, k.maxCompression);
    EXPECT_EQ(v.Message, k.message) << k.index << " " << k.averaging;
    EXPECT_EQ(v.Arguments, k.arguments) << k.index << " " << k.averaging;
    if (k.message == 0) {
      EXPECT_EQ(v.Compression, k.compression);
    }
  }
}

}  // namespace
}  // namespace kestraex
