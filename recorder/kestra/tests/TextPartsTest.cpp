/*
 * Checks two text conversions: annotations stored as NUL-ended texts in channel order, and code
 * page 437 to and from UTF-8. The tables also fix the answer for short, surplus, cut and
 * unmappable input.
 */
#include "recorder/kestra/Cp437.h"
#include "recorder/kestra/UserAnnotations.h"

#include <gtest/gtest.h>

using namespace kestra;

namespace {
std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }
}  // namespace

TEST(UserAnnotations, OneTextPerChannel) {
  // The texts are built with an explicit length, since a NUL inside the literal would end them
  // early.
  struct Case { const char* name; std::string bytes; std::uint16_t channels; std::vector<std::string> want; };
  const Case cases[] = {
      {"exact", std::string("a\0bb\0", 5), 2, {"a", "bb"}},
      {"fewer texts than channels", std::string("a\0", 2), 3, {"a", "", ""}},
      {"more texts than channels", std::string("a\0b\0c\0", 6), 2, {"a", "b"}},
      {"last text without its NUL", std::string("a\0tail", 6), 2, {"a", "tail"}},
      {"empty", "", 2, {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result has one text per channel: missing ones are empty and surplus ones are dropped.
    EXPECT_EQ(DecodeUserAnnotations(Bytes(c.bytes), c.channels), c.want);
  }
}

TEST(UserAnnotations, EncodingChecksItsLimits) {
  Result<std::vector<std::uint8_t>> ok = EncodeUserAnnotations({"a", "", "bc"});
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), Bytes(std::string("a\0\0bc\0", 6)));
  // A NUL inside a text would split it in two on reading, so it is refused.
  EXPECT_EQ(EncodeUserAnnotations({std::string("a\0b", 3)}).error().field, "UserAnnotations");
  // 65534 characters and the NUL make 65535, the most a 16-bit byte count holds; one more
  // character makes 65536.
  EXPECT_TRUE(EncodeUserAnnotations({std::string(65534, 'x')}).ok());
  EXPECT_EQ(EncodeUserAnnotations({std::string(65535, 'x')}).error().field, "AnnotationByteCount");
}

TEST(Cp437, RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = Cp437ToUtf8(all);
  EXPECT_EQ(Utf8ToCp437(utf8), all);
}

TEST(Cp437, KnownCharacters) {
  struct Case { const char* utf8; std::string cp437; };
  // One unmappable character gives a single question mark however many bytes it has, while each
  // byte of a broken sequence gives its own. The degree row is split into two literals because C
  // would be read as a further hex digit.
  const Case cases[] = {
      {"Volt", "Volt"},
      {"\u00B5V", "\xE6V"},         // micro sign
      {"\u00B0C", "\xF8" "C"},      // degree
      {"\u00C7\u00FC", "\x80\x81"},
      {"\u2591\u00A0", "\xB0\xFF"},
      {"\u20AC", "?"},              // euro: not in the code page
      {"\U0001F600x", "?x"},        // outside the BMP
      {"\xC3", "?"},                // cut sequence
      {"\xC0\x80", "??"},           // overlong NUL
      {"\x80z", "?z"},              // stray continuation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437);
  }
  EXPECT_EQ(Cp437ToUtf8("\xE6V"), "\u00B5V");
}
