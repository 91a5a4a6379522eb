#include "browser/transform/FixedPoint.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

TEST(FixedPoint, MulShiftRoundCases) {
  struct Case { std::int32_t x; std::uint16_t m; std::int16_t shift; int d; std::int32_t want; };
  const Case cases[] = {
      {INT32_MIN, 0xFFFF, 0, 1, 0x7FFF8000},   // 0x80000000 counts as +1.0
      {INT32_MIN, 0xFFFF, 0, 0, 0x7FFF8000},
      {INT32_MIN, 0x8000, 0, 2, -0x20000000},  // with d = 2 it is -2^31, shifted one bit more
      {0x10000, 3, 0, 0, 3},
      {0x10000, 0x8000, 0, 0, 0x8000},
      {3, 0x8000, 0, 0, 1},                    // 1.5 truncated
      {3, 0x8000, 0, 1, 2},                    // 1.5 rounds half up on the magnitude
      {-3, 0x8000, 0, 1, -2},
      {0x10000, 0x8000, -1, 0, -0x4000},       // a negative shift inverts the sign
      {0x60000, 0x8000, 0, 4, 0xC000},         // two more bits: 0x30000 / 4
      {18, 0x8000, 0, 3, 3},                   // 9 / 3
      {8, 0x8000, 0, 3, 1},                    // 4 / 3 = 1 rem 1: down
      {10, 0x8000, 0, 3, 2},                   // 5 / 3 = 1 rem 2: up
  };
  for (const auto& c : cases)
    EXPECT_EQ(MulShiftRound(c.x, c.m, c.shift, c.d), c.want) << c.x << " " << c.m << " " << c.shift << " " << c.d;
}

TEST(FixedPoint, IntSqrt32IsTheFloorOfTheRoot) {
  EXPECT_EQ(IntSqrt32(0x40000000), 0x80000000u);
  EXPECT_EQ(IntSqrt32(0), 0u);
  EXPECT_EQ(IntSqrt32(1), 0x10000u);
  EXPECT_EQ(IntSqrt32(0xFFFFFFFF), 0xFFFFFFFFu);
  for (std::uint32_t x : {2u, 3u, 12345u, 0x7FFFFFFFu, 0x80000000u, 0xDA82799Au}) {
    const std::uint64_t r = IntSqrt32(x);
    const unsigned __int128 n = static_cast<unsigned __int128>(x) << 32;
    EXPECT_LE(static_cast<unsigned __int128>(r) * r, n) << x;
    EXPECT_GT(static_cast<unsigned __int128>(r + 1) * (r + 1), n) << x;
  }
}

TEST(FixedPoint, AverageAndHalvingRoundHalfToEven) {
  struct Case { std::int16_t a, b, want; };
  const Case cases[] = {{1, 2, 2}, {0, 1, 0}, {-1, 0, 0}, {-3, 0, -2}, {3, 0, 2}, {5, 0, 2},
                        {32767, 32767, 32767}, {-32768, -32768, -32768}, {-32768, 32767, 0}};
  for (const auto& c : cases) EXPECT_EQ(AverageEven(c.a, c.b), c.want) << c.a << "+" << c.b;
  EXPECT_EQ(HalveEven(7), 4);
  EXPECT_EQ(HalveEven(5), 2);
  EXPECT_EQ(HalveEven(-7), -4);
}

TEST(FixedPoint, RoundingOfAProductSumTiesToEvenOnlyForAnExactHalf) {
  EXPECT_EQ(RoundShiftEven(0x00018000, 16), 2);  // odd high word, low word 0x8000: up to even
  EXPECT_EQ(RoundShiftEven(0x00028000, 16), 2);  // even high word stays
  EXPECT_EQ(RoundShiftEven(0x00028001, 16), 3);  // above half: up
  EXPECT_EQ(RoundShiftEven(0x00027FFF, 16), 2);
  EXPECT_EQ(RoundShiftEven(-0x00018000, 16), -2);
}

}  // namespace
}  // namespace kx
