/*
 * Checks the texts behind FormatMessage, its wide form and mciGetErrorString: which codes have
 * one, how lines end, and what happens when the buffer is short. The message helper turns a
 * missing text into a marker string that the first two tests compare with. The multimedia test
 * also installs a text source, which is shared state and has to be removed again.
 */
#include "platform/com/SystemMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The returned length leaves out the terminating null, hence the comparison with strlen; a length
// of 0 means there is no text.
std::string message(DWORD code) {
  char buf[512];
  const DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                                sizeof buf, nullptr);
  EXPECT_EQ(n, std::strlen(buf));
  return n ? std::string(buf, n) : "<none>";
}

TEST(SystemMessages, EveryRaisedCodeHasATextEndingInALineEnd) {
  const DWORD codes[] = {14, 0x80070002, 0x8007000D, 0x8007000E, 0x80070018, 0x8007001D, 0x8007001E, 0x80070057,
                         0x80070102, 0x80004002, 0x80004003, 0x80004005, 0x80020004, 0x80020005, 0x8002000A,
                         0x80028CA0, 0x80028CA1, 0x80040154, 0x800A017C, 0x80010101, 0x800704DB, 10060};
  for (DWORD code : codes) {
    const std::string text = message(code);
    ASSERT_NE(text, "<none>") << std::hex << code;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // More than four characters means that some words stand before the two-character line end.
    EXPECT_GT(text.size(), 4u);
  }
  // A Win32 code and its HRESULT read alike.
  EXPECT_EQ(message(14), message(0x8007000E));
  EXPECT_EQ(message(0x80070057), "A parameter is not valid.\r\n");
}

TEST(SystemMessages, NoTextIsDetectable) {
  for (DWORD code : {DWORD(0x80071F40), DWORD(0x8007FFFF), DWORD(0x12345678), DWORD(0x8B000001), DWORD(99999)})
    EXPECT_EQ(message(code), "<none>") << std::hex << code;
  EXPECT_FALSE(fm::system_message(0x80071F40));

  char small[8] = "x";
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80004005, 0, small, sizeof small, nullptr), 0u);
  EXPECT_STREQ(small, "");  // a short buffer is refused, and left terminated
  char buf[128];
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_STRING, "x", 0x80004005, 0, buf, sizeof buf, nullptr), 0u);

  OLECHAR wide[128];
  // The wide form takes its buffer size in characters, not bytes.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80020005, 0, wide, 128, nullptr);
  EXPECT_EQ(std::u16string(wide, n), u"The types do not match.\r\n");
}

TEST(SystemMessages, MultimediaTextsFitTheCallersBuffer) {
  char buf[256];
  EXPECT_TRUE(mciGetErrorString(0x800B0113, buf, sizeof buf));  // low 16 bits: 275
  EXPECT_STREQ(buf, "The device is not ready.");
  EXPECT_FALSE(mciGetErrorString(1, buf, sizeof buf));
  EXPECT_STREQ(buf, "");
  char tiny[5];
  // Five bytes hold four characters and the null. The text is cut to fit, where FormatMessage
  // above refuses a short buffer.
  EXPECT_TRUE(mciGetErrorString(275, tiny, sizeof tiny));
  EXPECT_STREQ(tiny, "The ");

  // Returning nullopt passes the code on to the built-in table.
  fm::set_mci_text_source([](WORD code) -> std::optional<std::string> {
    if (code == 1) return "scripted";
    return std::nullopt;
  });
  EXPECT_TRUE(mciGetErrorString(1, buf, sizeof buf));
  EXPECT_STREQ(buf, "scripted");
  EXPECT_TRUE(mciGetErrorString(275, buf, sizeof buf));  // the table still answers the rest
  // An empty function removes the source; without this, code 1 would keep its scripted text after
  // the test.
  fm::set_mci_text_source({});
  EXPECT_FALSE(mciGetErrorString(1, buf, sizeof buf));
}

}  // namespace
