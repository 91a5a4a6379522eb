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

// A private copy of exactly `size` bytes, so that reading past it is an ASan error.
std::vector<std::uint8_t> CopyOf(const std::vector<std::uint8_t>& image, std::size_t size) {
  std::vector<std::uint8_t> copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
  copy.shrink_to_fit();
  return copy;
}

bool ParseCopy(const std::vector<std::uint8_t>& image, std::size_t size) {
  const std::vector<std::uint8_t> copy = CopyOf(image, size);
  return ParseAll(copy.data(), copy.size());
}

// A damaged image is refused with an error at a place in it (at its end at the latest) or at a field that lies
// past its end, or it decodes into parts that follow one another inside it.
::testing::AssertionResult RefusedOrInside(const std::vector<std::uint8_t>& image) {
  const std::uint64_t n = image.size();
  Result<KestraFile> file = DecodeFile(image);
  if (!file) {
    const KestraError& e = file.error();
    if (e.offset <= n || e.detail == "lies beyond the end of the file")
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << file.error().message() << " (image of " << n << " bytes)";
  }
  const FileSections& s = file->sections;
  const std::uint64_t chain[] = {s.dataStart,        s.trailerStart,  s.annotationsStart,
                                 s.commentsStart,    s.commentsEnd,   n};
  for (std::size_t k = 1; k < std::size(chain); ++k) {
    if (chain[k - 1] > chain[k])
      return ::testing::AssertionFailure() << "part " << k << " starts at " << chain[k - 1] << ", after " << chain[k];
  }
  if (s.fileSize != n || s.dataStart + s.dataBytes != s.trailerStart ||
      s.trailerStart + s.trailerBytes != s.annotationsStart || s.annotationsStart + s.annotationBytes != s.commentsStart)
    return ::testing::AssertionFailure() << "the parts do not add up in an image of " << n << " bytes";
  if (s.scans * 2 * s.channels > s.dataBytes) return ::testing::AssertionFailure() << s.scans << " scans do not fit";
  return ::testing::AssertionSuccess();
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
      EXPECT_TRUE(RefusedOrInside(CopyOf(seed, size))) << size;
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
      EXPECT_TRUE(RefusedOrInside(image)) << round;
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
