/*
 * Checks BSTR allocation and length rules, the conversions between UTF-8, UTF-16 and code page
 * 437, and the owning wrapper fm::Bstr. The tests share no strings: raw ones are freed by hand or
 * handed to a wrapper within the test that made them. Failed allocations are provoked by a scoped
 * object, so the checks of what survived stand after its scope has closed.
 */
#include "platform/com/Bstr.h"
#include "platform/com/Memory.h"

#include <gtest/gtest.h>

namespace {

TEST(Bstr, LengthPrefixAndNullReadsAsEmpty) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(fm::bstr_view(nullptr), u"");
  EXPECT_EQ(SysAllocString(nullptr), nullptr);

  const char16_t text[] = {u'a', 0, u'b'};
  BSTR b = SysAllocStringLen(text, 3);  // embedded nul is kept: the length is the prefix, not the terminator
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(SysStringByteLen(b), 6u);
  EXPECT_EQ(b[3], 0);
  EXPECT_EQ(fm::bstr_view(b), std::u16string_view(text, 3));
  SysFreeString(b);

  BSTR bytes = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(bytes), 3u);
  // The character count is the byte count halved and rounded down: 3 bytes make 1 character, and
  // the odd byte shows only in SysStringByteLen.
  EXPECT_EQ(SysStringLen(bytes), 1u);
  SysFreeString(bytes);

  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  // A null and an empty string are different pointers but must read alike.
  EXPECT_EQ(fm::bstr_view(empty), fm::bstr_view(nullptr));
  EXPECT_TRUE(SysReAllocString(&empty, u"longer text"));
  EXPECT_EQ(fm::bstr_view(empty), u"longer text");
  SysFreeString(empty);
}

TEST(Bstr, Utf8AndUtf16ReplaceWhatCannotBeMapped) {
  struct Case { std::string utf8; std::u16string utf16; std::string back; };
  const Case cases[] = {
      {"Error.txt", u"Error.txt", "Error.txt"},
      {"\xC2\xB5V", u"\u00B5V", "\xC2\xB5V"},                       // micro sign
      {"\xE2\x82\xAC", u"\u20AC", "\xE2\x82\xAC"},                  // euro sign
      {"\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80"},      // outside the BMP: a surrogate pair
      {"a\xFFz", u"a?z", "a?z"},                                    // a byte that starts nothing
      {"\xC3", u"?", "?"},                                          // cut off
      {"\xC0\xAF", u"??", "??"},                                    // overlong
      {"\xED\xA0\x80", u"???", "???"},                              // an encoded surrogate
  };
  // Each byte that cannot be used becomes its own question mark, so the overlong pair gives two
  // and the encoded surrogate three. The way back yields plain question marks, as the original
  // bytes are gone.
  for (const auto& c : cases) {
    EXPECT_EQ(fm::utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(fm::utf16_to_utf8(fm::utf8_to_utf16(c.utf8)), c.back) << c.utf8;
  }
  // Neither surrogate has its partner next to it, so each is replaced alone and the letters around
  // them survive.
  const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00};
  EXPECT_EQ(fm::utf16_to_utf8(std::u16string_view(lone, 4)), "x?y?");
}

TEST(Bstr, CodePage437RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Includes byte 0, so neither direction may stop at a nul, and no two bytes may decode to the
  // same character.
  EXPECT_EQ(fm::utf8_to_cp437(fm::cp437_to_utf8(all)), all);

  struct Case { unsigned char byte; const char* utf8; };
  const Case cases[] = {{0xE6, "\xC2\xB5"}, {0xF8, "\xC2\xB0"}, {0x81, "\xC3\xBC"}, {0xE1, "\xC3\x9F"},
                        {0xB3, "\xE2\x94\x82"}, {0xFF, "\xC2\xA0"}, {'A', "A"}};
  for (const auto& c : cases) EXPECT_EQ(fm::cp437_to_utf8(std::string(1, char(c.byte))), c.utf8) << int(c.byte);

  EXPECT_EQ(fm::utf8_to_cp437("5 \xE2\x82\xAC"), "5 ?");   // euro: not in the code page
  // This mapping goes one way: 0xE6 decodes to the micro sign, as the table above shows, never to
  // mu.
  EXPECT_EQ(fm::utf8_to_cp437("\xCE\xBCV"), "\xE6V");       // Greek mu stands for the micro sign
  EXPECT_EQ(fm::utf8_to_cp437("a\xFF"), "a?");
}

TEST(Bstr, WrapperOwnsCopiesAndMoves) {
  fm::Bstr a("Form1.Wire1");
  fm::Bstr b = a;
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a, b);
  fm::Bstr c = std::move(a);
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(c.utf8(), "Form1.Wire1");

  BSTR out = nullptr;
  ASSERT_EQ(c.copy_to(&out), S_OK);
  fm::Bstr owned = fm::Bstr::adopt(out);
  EXPECT_EQ(owned, c);
  EXPECT_EQ(c.copy_to(nullptr), E_POINTER);

  *owned.put() = SysAllocString(u"replaced");
  EXPECT_EQ(owned.view(), u"replaced");
}

TEST(Bstr, AllocationFailureKeepsTheOldText) {
  fm::Bstr b("kept");
  {
    fm::AllocationFailure fail;
    EXPECT_EQ(b.assign_utf8("new"), E_OUTOFMEMORY);
  }
  EXPECT_EQ(b.utf8(), "kept");
  BSTR raw = SysAllocString(u"old");
  {
    fm::AllocationFailure fail(0, -1);
    // The failed call must leave raw pointing at the old string, which is read and freed below.
    EXPECT_FALSE(SysReAllocString(&raw, u"new"));
    EXPECT_EQ(fm::alloc_bstr_utf8("x"), nullptr);
  }
  EXPECT_EQ(fm::bstr_view(raw), u"old");
  SysFreeString(raw);
}

}  // namespace
