/*
 * Pins the 16-bit sample word, a signed value in the upper 14 bits above two mark bits, by
 * splitting, marking, scaling and locating words with known results.
 */
#include "recorder/kestra/SampleWord.h"

#include <gtest/gtest.h>

using namespace kestra;

TEST(SampleWord, ValueAndMarkBits) {
  struct Case { std::uint16_t word; int value; unsigned marks; };
  const Case cases[] = {
      {0x0003, 0, 3},      {0x8000, -8192, 0}, {0x7FFF, 8191, 3}, {0x0000, 0, 0}, {0xFFFC, -1, 0},
      {0xFFFE, -1, 2},     {0x0005, 1, 1},     {0x8001, -8192, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(SampleValue(c.word), c.value);
    EXPECT_EQ(MarkBits(c.word), c.marks);
    EXPECT_EQ(IsMarked(c.word), c.marks != 0);
    // Packing reverses the two readers: value -1 with marks 2 is -1 * 4 + 2 = -2, stored as
    // 0xFFFE.
    EXPECT_EQ(MakeSampleWord(c.value, c.marks), c.word);
  }
}

TEST(SampleWord, EventMarkPatternsPerChannel) {
  struct Case { std::uint16_t word; std::size_t channel; std::uint16_t marked; };
  const Case cases[] = {
      {0x0000, 0, 0x0002}, {0x0000, 1, 0x0003}, {0x0000, 253, 0x0003},
      {0x0001, 0, 0x0002},  // the first channel's mark clears bit 0
      {0x8000, 0, 0x8002}, {0x7FFC, 5, 0x7FFF},
  };
  // The 14 value bits stay as they are; channel 0 gets mark bits 2, the other channels tried get
  // 3.
  for (const Case& c : cases) EXPECT_EQ(WithEventMark(c.word, c.channel), c.marked);
  EXPECT_EQ(ToggleSecondMarkState(0x0003), 0x0002);
  EXPECT_EQ(ToggleSecondMarkState(0x0002), 0x0003);
  EXPECT_EQ(ToggleSecondMarkState(0x0001), 0x0001);  // not marked: nothing to toggle
}

TEST(SampleWord, ScalingAndPlacement) {
  ChannelEntry e;
  // A span of 0 to 50 gives 50 / 2 / 8192 per count and the middle, 25, as intercept, so 4096
  // counts are 12.5 + 25 = 37.5.
  e.Slope = SlopeForSpan(0, 50);
  e.Intercept = InterceptForSpan(0, 50);
  EXPECT_EQ(e.Slope, 0.0030517578125);
  EXPECT_EQ(e.Intercept, 25.0);
  EXPECT_DOUBLE_EQ(EngineeringValue(0x8000, e), 0.0);
  EXPECT_DOUBLE_EQ(EngineeringValue(0x0003, e), 25.0);  // mark bits do not change the value
  EXPECT_DOUBLE_EQ(EngineeringValue(MakeSampleWord(4096), e), 37.5);
  EXPECT_EQ(SampleWordOffset(9256, 7, 0, 0), 9256u);
  // Three whole scans of 7 words plus 2 channels are 23 words, or 46 bytes, after the header.
  EXPECT_EQ(SampleWordOffset(9256, 7, 3, 2), 9256u + 2 * (21 + 2));
}
