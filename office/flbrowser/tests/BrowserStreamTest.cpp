// The browser block's stream form: the bytes of a default block, a round trip byte for byte, and the streams a
// load must refuse without reading past the end or making anything of a count it cannot hold.
#include "office/flbrowser/BrowserStream.h"

#include <gtest/gtest.h>

#include "platform/ole/Stream.h"

namespace {

using fmbrowser::BrowserSettings;

std::string hex_of(const BrowserSettings& s) {
  auto stream = fm::ole::MemoryStream::create();
  EXPECT_EQ(fmbrowser::write_browser_settings(stream.get(), s), S_OK);
  return stream->hex();
}

std::vector<BYTE> bytes_of(const std::string& hex) {
  std::vector<BYTE> b;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return b;
}

HRESULT read(const std::vector<BYTE>& bytes, BrowserSettings* out) {
  auto stream = fm::ole::MemoryStream::create(bytes);
  return fmbrowser::read_browser_settings(stream.get(), out);
}

TEST(BrowserStream, ADefaultBlockSavesSeventyBytes) {
  const std::string hex = hex_of(BrowserSettings{});
  EXPECT_EQ(hex,
            "00030000" "1c1f0000" "d00f0000"                                    // version, 7964, 4048
            "0800" "18000000" "610062006f00750074003a0062006c0061006e006b000000"  // "about:blank"
            "0b000000" "0b00ffff" "0b000000" "0b000000" "0b000000"              // the five booleans
            "00000000" "08000000");                                             // the tag: none, text
  EXPECT_EQ(hex.size(), 140u);
}

TEST(BrowserStream, SettingsComeBackByteForByte) {
  BrowserSettings s;
  s.address = "C:\\docs\\ä.htm";
  s.offline = true;
  s.show_toolbar = true;
  s.tag = fm::Variant(42);
  const std::string hex = hex_of(s);
  BrowserSettings back;
  ASSERT_EQ(read(bytes_of(hex), &back), S_OK);
  EXPECT_EQ(back.address, s.address);
  EXPECT_TRUE(back.offline);
  EXPECT_TRUE(back.show_toolbar);
  EXPECT_TRUE(back.register_as_drop_target);
  EXPECT_EQ(fm::describe(back.tag), "I4 42");
  EXPECT_EQ(hex_of(back), hex);
  // An empty tag stored with a count of 1 (the terminator alone) is empty too.
  std::string one = hex_of(BrowserSettings{});
  one.replace(one.size() - 16, 16, "01000000" "0000" "08000000");
  ASSERT_EQ(read(bytes_of(one), &back), S_OK);
  EXPECT_EQ(fm::describe(back.tag), "BSTR \"\"");
}

TEST(BrowserStream, StreamsThatCannotBeReadAreRefused) {
  const std::string good = hex_of(BrowserSettings{});
  struct Case {
    const char* what;
    std::string hex;
  } cases[] = {
      {"a later version", "01030000" + good.substr(8)},
      {"a text count past the end", good.substr(0, 28) + "ffffff7f" + good.substr(36)},
      {"an odd text count", good.substr(0, 28) + "19000000" + good.substr(36)},
      {"a tag count past the end", good.substr(0, good.size() - 16) + "ffffffff" "08000000"},
      {"a boolean of another type", good.substr(0, 84) + "0300" + good.substr(88)},
  };
  for (const Case& c : cases) {
    BrowserSettings s;
    s.address = "kept";
    EXPECT_EQ(read(bytes_of(c.hex), &s), E_FAIL) << c.what;
    EXPECT_EQ(s.address, "kept") << c.what;
  }
  // Cut anywhere, a stream fails and leaves the settings alone.
  const std::vector<BYTE> whole = bytes_of(good);
  for (std::size_t n = 0; n < whole.size(); ++n) {
    BrowserSettings s;
    EXPECT_EQ(read(std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<long>(n)), &s), E_FAIL) << n;
  }
}

}  // namespace
