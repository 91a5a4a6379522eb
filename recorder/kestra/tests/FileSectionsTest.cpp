/*
 * Checks where the parts of a file are found from its header counts and its length. The tests
 * build an image with KestraFixture, decode it and compare the sections or the reported error; the
 * last one calls LocateSections directly, with a header and a file size but no image. Finished
 * files are laid out by their stored counts, growing ones by the file length, as their
 * DataByteCount is 0.
 */
#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/FileSections.h"
#include "recorder/kestra/KestraFile.h"
#include "recorder/kestra/testing/KestraFixture.h"

#include <gtest/gtest.h>

using namespace kestra;
using kestra::testing::KestraFixture;

TEST(FileSections, FinishedFileLaysOutEveryPart) {
  const std::vector<std::uint8_t> image = KestraFixture(254, 7)
                                              .withScans(100)
                                              .withMark(5)
                                              .withMark(7, 30, "pinch")
                                              .withAnnotations({"a", "bb"})
                                              .build();
  Result<KestraFile> file = DecodeFile(image);
  ASSERT_TRUE(file.ok()) << file.error().message();
  const FileSections& s = file->sections;
  EXPECT_FALSE(s.growing);
  EXPECT_EQ(s.dataStart, 9256u);
  EXPECT_EQ(s.dataBytes, 1400u);
  EXPECT_EQ(s.scans, 100u);
  EXPECT_EQ(s.trailerStart, 9256u + 1400);
  EXPECT_EQ(s.trailerBytes, 16u);  // -5, then 7, 30 and a reference
  EXPECT_EQ(s.annotationsStart, s.trailerStart + 16);
  EXPECT_EQ(s.annotationBytes, 7u * 1 + 3);  // "a", "bb", five empty texts, each with its NUL
  EXPECT_EQ(s.commentsStart, s.annotationsStart + s.annotationBytes);
  EXPECT_EQ(s.commentsEnd, image.size());
  ASSERT_EQ(file->marks.size(), 2u);
  EXPECT_EQ(file->marks[1].Comment, "pinch");
  EXPECT_EQ(file->annotations, (std::vector<std::string>{"a", "bb", "", "", "", "", ""}));
  Result<std::uint16_t> word = ReadSampleWord(image, s, 99, 6);
  ASSERT_TRUE(word.ok());
  EXPECT_EQ(word.value(), kestra::testing::GeneratedSample(99, 6));
  // Indexes count from 0, so scan 100 and channel 7 are each the first one past the end.
  EXPECT_FALSE(ReadSampleWord(image, s, 100, 0).ok());
  EXPECT_FALSE(ReadSampleWord(image, s, 0, 7).ok());
}

TEST(FileSections, GrowingFileCountsWholeScansOnly) {
  struct Case { std::uint64_t scans; std::size_t partialBytes; };
  // A scan of 7 channels takes 14 bytes, so 13 is the longest tail that completes none: 3 scans
  // and 13 bytes make 55, and 55 / 14 rounds down to 3.
  const Case cases[] = {{0, 0}, {0, 13}, {3, 0}, {3, 1}, {3, 13}, {10, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.scans << " scans + " << c.partialBytes);
    const std::vector<std::uint8_t> image =
        KestraFixture(254, 7).withScans(c.scans).withTail(std::vector<std::uint8_t>(c.partialBytes, 0x55)).growing().build();
    Result<KestraFile> file = DecodeFile(image);
    ASSERT_TRUE(file.ok()) << file.error().message();
    const FileSections& s = file->sections;
    EXPECT_TRUE(s.growing);
    EXPECT_EQ(s.scans, c.scans);  // floor((length - HeaderSize) / 2C)
    // The partial scan is left out of dataBytes too, unlike in a finished file, where the stored
    // count stands.
    EXPECT_EQ(s.dataBytes, c.scans * 14);
    EXPECT_EQ(s.trailerBytes, 0u);
    EXPECT_EQ(s.annotationBytes, 0u);
    EXPECT_TRUE(file->marks.empty());
  }
}

TEST(FileSections, GrowingFileIgnoresStaleCounts) {
  // While recording, the trailer and annotation counts of a provisional header mean nothing.
  KestraFixture fixture(254, 7);
  // growing() makes build() clear DataByteCount but leave the other two counts, so the values set
  // below reach the image.
  fixture.withScans(4).growing();
  fixture.header().TrailerByteCount = 1'000'000;
  fixture.header().AnnotationByteCount = 60'000;
  const std::vector<std::uint8_t> image = fixture.build();
  Result<KestraFile> file = DecodeFile(image);
  ASSERT_TRUE(file.ok()) << file.error().message();
  EXPECT_EQ(file->sections.scans, 4u);
  EXPECT_EQ(file->sections.trailerBytes, 0u);
}

// The file ends at 9972. A DataByteCount of 717 would end the data at 9973, one byte past it, and
// an annotation count of 9 does the same from 9964. A trailer of 6 bytes would fit, so it is
// refused for its length alone. With 0xFFFFFFFF a 32-bit sum would wrap to 9255 and seem to fit.
TEST(FileSections, CountsBeyondTheFileNameTheirField) {
  struct Case {
    const char* name;
    std::size_t countOffset;
    std::uint32_t value;
    bool wide;
    const char* field;
    std::uint64_t offset;
  };
  // The fixture: 9256 header + 700 data + 8 trailer (one stamped mark) + 8 annotations, nothing after.
  const Case cases[] = {
      {"DataByteCount one byte too many", 8, 701 + 16, true, "DataByteCount", 8},
      {"TrailerByteCount past the end", 12, 20, true, "TrailerByteCount", 12},
      {"TrailerByteCount not a multiple of 4", 12, 6, true, "TrailerByteCount", 12},
      {"AnnotationByteCount past the end", 16, 9, false, "AnnotationByteCount", 16},
      {"DataByteCount at its maximum", 8, 0xFFFFFFFF, true, "DataByteCount", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> image =
        KestraFixture(254, 7).withScans(50).withMark(3, 1).withAnnotations({"x", ""}).build();
    ASSERT_EQ(image.size(), 9256u + 700 + 8 + 8);
    // AnnotationByteCount has 16 bits, and a 32-bit write would also overwrite the field behind
    // it.
    if (c.wide) le::put32(&image[c.countOffset], c.value);
    else le::put16(&image[c.countOffset], static_cast<std::uint16_t>(c.value));
    Result<KestraFile> file = DecodeFile(image);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().field, c.field);
    EXPECT_EQ(file.error().offset, c.offset);
  }
}

TEST(FileSections, PartialLastScanOfAFinishedFileIsNotCounted) {
  KestraFixture fixture(29, 3);
  // 32 words are 64 bytes: ten scans of 6 bytes and 4 bytes over.
  fixture.withSampleWords(std::vector<std::uint16_t>(3 * 10 + 2, 0));
  const std::vector<std::uint8_t> image = fixture.build();
  Result<KestraFile> file = DecodeFile(image);
  ASSERT_TRUE(file.ok()) << file.error().message();
  EXPECT_EQ(file->sections.dataBytes, 64u);
  EXPECT_EQ(file->sections.scans, 10u);
  EXPECT_EQ(file->sections.trailerStart, 1156u + 64);  // the trailer follows the stored count, not the scans
}

TEST(FileSections, ReaderPathChecksHeaderSizeAgainstTheFile) {
  TavisHeader h = TavisHeader::Current(254, 7);
  // The header alone claims 9256 bytes, more than the 5000 given.
  Result<FileSections> s = LocateSections(h, 5000);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().field, "HeaderSize");
  // In 100000 bytes the header fits, so the channel count of 0 is what gets refused.
  h.ChannelCountWord = 0;
  EXPECT_EQ(LocateSections(h, 100000).error().field, "ChannelCount");
}
