/*
 * Pins how trailer values become event marks and how marks find their comment texts. A trailer is
 * a list of signed 32-bit values whose meaning depends on the file's scan count: a negative value
 * is a short mark or a comment reference, and a value of zero or more opens a pair with a time
 * stamp. The tests first take this coding alone, through value lists built by hand, then whole
 * images from KestraFixture, where comment offsets count from the start of the annotations.
 */
#include "recorder/kestra/EventMarkTrailer.h"
#include "recorder/kestra/KestraFile.h"
#include "recorder/kestra/MarkComments.h"
#include "recorder/kestra/testing/KestraFixture.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace kestra;
using kestra::testing::KestraFixture;

namespace {

// Marks as text, so a whole trailer is compared at once: "5; 7@30#16".
std::string Describe(const std::vector<EventMark>& marks) {
  std::ostringstream out;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (i) out << "; ";
    out << marks[i].Scan;
    if (marks[i].Seconds) out << '@' << *marks[i].Seconds;
    if (marks[i].CommentOffset) out << '#' << *marks[i].CommentOffset;
  }
  return out.str();
}

// The trailer is said to start at 1000, so an error in value k (from 0) is expected at 1000 + 4k.
std::string Decode(std::vector<std::int32_t> values, std::uint64_t scans) {
  const std::vector<std::uint8_t> bytes = EncodeTrailerValues(values);
  Result<std::vector<EventMark>> marks = DecodeTrailer(bytes, scans, 1000);
  return marks ? Describe(marks.value()) : marks.error().message();
}

}  // namespace

// A negative value is a mark while it is above -S for S scans, and a reference from -S downwards.
// With three billion scans -S lies below the 32-bit range, so even INT32_MIN is a mark.
TEST(EventMarkTrailer, ClassifiesValuesAgainstTheScanCount) {
  struct Case { std::int32_t value; std::uint64_t scans; TrailerValueKind kind; };
  const Case cases[] = {
      {-5, 100, TrailerValueKind::Mark},
      {-99, 100, TrailerValueKind::Mark},
      {-100, 100, TrailerValueKind::CommentReference},  // exactly -S
      {-101, 100, TrailerValueKind::CommentReference},
      {static_cast<std::int32_t>(0x80000010u), 100, TrailerValueKind::CommentReference},
      {0, 100, TrailerValueKind::StampedMark},
      {7, 100, TrailerValueKind::StampedMark},
      {-1, 0, TrailerValueKind::CommentReference},  // a file without scans has no short-form marks
      {-5, 3'000'000'000ull, TrailerValueKind::Mark},
      {INT32_MIN, 3'000'000'000ull, TrailerValueKind::Mark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " in " << c.scans);
    EXPECT_EQ(ClassifyTrailerValue(c.value, c.scans), c.kind);
  }
  // A reference is the offset with the top bit set.
  EXPECT_EQ(CommentReferenceOffset(static_cast<std::int32_t>(0x80000010u)), 16u);
  EXPECT_EQ(MakeCommentReference(16), static_cast<std::int32_t>(0x80000010u));
}

// In the mixed case -5 is a short mark, 7 and 30 form a stamped one that takes the reference to
// 16, and the closing 0, 0 is a mark at scan 0 stamped 0. In the -S case, -100 is 0xFFFFFF9C,
// which without its top bit is 2147483548.
TEST(EventMarkTrailer, DecodesMarkForms) {
  struct Case { const char* name; std::vector<std::int32_t> values; std::uint64_t scans; const char* want; };
  const std::int32_t ref16 = MakeCommentReference(16);
  const Case cases[] = {
      {"short mark", {-5}, 100, "5"},
      {"stamped mark", {7, 30}, 100, "7@30"},
      {"comment reference", {-5, ref16}, 100, "5#16"},
      {"-S is a reference, not a mark", {-5, -100}, 100, "5#2147483548"},
      {"mixed", {-5, 7, 30, ref16, -9, 0, 0}, 100, "5; 7@30#16; 9; 0@0"},
      {"empty", {}, 100, ""},
      {"stamp missing", {-5, 7}, 100, "Kestra file: bad EventMarkTrailer at offset 1004: the mark at scan 7 has no time stamp"},
      {"negative stamp", {7, -3}, 100, "Kestra file: bad EventMarkTrailer at offset 1004: the time stamp of the mark at scan 7 is negative"},
      {"reference first", {ref16}, 100, "Kestra file: bad EventMarkTrailer at offset 1000: a comment reference follows no mark"},
      {"two references", {-5, ref16, ref16}, 100, "Kestra file: bad EventMarkTrailer at offset 1008: a comment reference follows no mark"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.values, c.scans), c.want);
  }
  // Six bytes are not a whole number of 32-bit values.
  const std::vector<std::uint8_t> odd(6, 0);
  EXPECT_FALSE(DecodeTrailer(odd, 100).ok());
}

TEST(EventMarkTrailer, EncodesMarksSoTheyReadBack) {
  std::vector<EventMark> marks(4);
  marks[0].Scan = 5;
  marks[1].Scan = 7, marks[1].Seconds = 30, marks[1].CommentOffset = 16;
  marks[2].Scan = 0;  // would read as the start of a pair if written as -0
  marks[3].Scan = 99, marks[3].CommentOffset = 0;
  const std::vector<std::int32_t> values = TrailerValuesFor(marks);
  EXPECT_EQ(values, (std::vector<std::int32_t>{-5, 7, 30, MakeCommentReference(16), 0, 0, -99, MakeCommentReference(0)}));
  const std::vector<std::uint8_t> bytes = EncodeTrailer(marks);
  Result<std::vector<EventMark>> back = DecodeTrailer(bytes, 100);
  ASSERT_TRUE(back.ok());
  // The mark at scan 0 comes back with a stamp of 0 that it did not have before encoding.
  EXPECT_EQ(Describe(back.value()), "5; 7@30#16; 0@0; 99#0");
}

TEST(MarkComments, ReadsAtMostEightyBytesInsideTheFile) {
  const std::string longText(120, 'c');
  const std::vector<std::uint8_t> image = KestraFixture(29, 2)
                                              .withScans(100)
                                              .withMark(5, std::nullopt, "first")
                                              .withMark(7, 30, longText)
                                              .withMark(9, std::nullopt, "")
                                              .withAnnotations({"left", "right"})
                                              .build();
  Result<KestraFile> file = DecodeFile(image);
  ASSERT_TRUE(file.ok()) << file.error().message();
  ASSERT_EQ(file->marks.size(), 3u);
  // The annotations take 5 + 6 = 11 bytes, and the first two texts with their NULs 6 and 121,
  // which gives 17 and 138: the long text is stored whole, and the cut to 80 happens on reading.
  EXPECT_EQ(Describe(file->marks), "5#11; 7@30#17; 9#138");  // behind the 11 annotation bytes
  EXPECT_EQ(file->marks[0].Comment, "first");
  EXPECT_EQ(file->marks[1].Comment, std::string(80, 'c'));
  EXPECT_EQ(file->marks[2].Comment, "");

  const std::span<const std::uint8_t> after = std::span(image).subspan(file->sections.annotationsStart);
  EXPECT_EQ(ReadMarkComment(after, 0, 0).value(), "left");  // offsets count from the annotations
  const std::vector<std::uint8_t> unterminated = {'a', 'b', 'c'};
  EXPECT_EQ(ReadMarkComment(unterminated, 1, 0).value(), "bc");  // cut at the end of the file
  // Offset 3 is the first one past the end; the last argument comes back as the error's offset.
  Result<std::string> beyond = ReadMarkComment(unterminated, 3, 4242);
  ASSERT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.error().field, "comment reference");
  EXPECT_EQ(beyond.error().offset, 4242u);
}

TEST(MarkComments, ReferenceBeyondTheFileNamesTheTrailerValue) {
  KestraFixture fixture(29, 2);
  const std::vector<std::uint8_t> image =
      fixture.withScans(100).withTrailerValues({-5, -100}).build();  // -100: offset 0x7FFFFF9C
  Result<KestraFile> file = DecodeFile(image);
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().field, "comment reference");
  // 400 data bytes follow the header (100 scans of 2 channels at 2 bytes), and the reference is
  // the second trailer value.
  EXPECT_EQ(file.error().offset, 1156u + 400 + 4);
}

// Each text takes its length plus one, so after 10 the next ones start at 14 and 15. The shift
// moves the base from 10 to 4: 15 - 10 + 4 = 9.
TEST(MarkComments, OffsetsFollowTheAnnotations) {
  EncodedComments c = EncodeMarkComments({"one", "", "three"}, 10);
  EXPECT_EQ(c.offsets, (std::vector<std::uint32_t>{10, 14, 15}));
  EXPECT_EQ(c.bytes.size(), 4u + 1 + 6);
  std::vector<EventMark> marks(2);
  marks[0].CommentOffset = 10;
  marks[1].CommentOffset = 15;
  ShiftCommentOffsets(marks, 10, 4);
  EXPECT_EQ(*marks[0].CommentOffset, 4u);
  EXPECT_EQ(*marks[1].CommentOffset, 9u);
}
