// Damaged and truncated images must give an error or a sound result, never a read outside the image
// (the suite also runs under AddressSanitizer). The libFuzzer target runs the same parser at length.
#include "recorder/kestra/KestraFile.h"
#include "recorder/kestra/fuzz/ParseAll.h"
#include "recorder/kestra/testing/KestraFixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace kestra;
using kestra::testing::KestraFixture;

namespace {

// Parses a private copy of exactly `size` bytes, so that reading past it is an ASan error.
bool ParseCopy(const std::vector<std::uint8_t>& image, std::size_t size) {
  std::vector<std::uint8_t> copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
  copy.shrink_to_fit();
  return ParseAll(copy.data(), copy.size());
}

std::vector<std::vector<std::uint8_t>> Seeds() {
  return {
      KestraFixture(29, 3).withScans(40).withMark(5).withMark(7, 30, "note").withAnnotations({"a", "b", "c"}).build(),
      KestraFixture(254, 7).withScans(10).withMark(0, std::nullopt, "at zero").build(),
      KestraFixture(30, 30).withScans(3).growing().withTail({1, 2, 3}).build(),
  };
}

}  // namespace

TEST(DamagedFile, SeedsParseWhole) {
  for (const auto& seed : Seeds()) EXPECT_TRUE(ParseCopy(seed, seed.size()));
}

TEST(DamagedFile, EveryTruncationIsRefusedOrSound) {
  for (const auto& seed : Seeds()) {
    for (std::size_t size = 0; size <= seed.size(); size += (size < 1200 || size + 200 > seed.size()) ? 1 : 97) {
      const bool whole = ParseCopy(seed, size);
      // A cut inside the header or a finished file's counted parts can never decode.
      if (size < 1156) {
        EXPECT_FALSE(whole) << size;
      }
    }
  }
}

TEST(DamagedFile, RandomByteDamageNeverReadsOutside) {
  std::mt19937 random(1234);
  for (const auto& seed : Seeds()) {
    for (int round = 0; round < 400; ++round) {
      std::vector<std::uint8_t> image = seed;
      const int hits = 1 + static_cast<int>(random() % 4);
      for (int h = 0; h < hits; ++h) {
        // Aim half the damage at the fixed part and the counts, where it matters most.
        const std::size_t at = (random() % 2) ? random() % 112 : random() % image.size();
        image[at] = static_cast<std::uint8_t>(random());
      }
      ParseCopy(image, image.size());
    }
  }
}

TEST(DamagedFile, ErrorsNameTheFieldAndOffset) {
  std::vector<std::uint8_t> image = KestraFixture(29, 3).withScans(10).withMark(2, 5).build();
  image[1154] = 0;  // end marker
  Result<KestraFile> file = DecodeFile(image);
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().message(), "Kestra file: bad EndMarker at offset 1154: is 0x8000, not 0x8001");
}
