/*
 * Writes small files into the folder of drive C and reads them back, to fix where lines end and
 * what a reader returns. Whole lines come without their ending, while pieces follow fgets and keep
 * it as a single LF. A line can also be read with a bound, which cuts it without disturbing the
 * next one. Appending goes the other way and turns line ends into CR LF. Failures to open are told
 * apart by their codes.
 */
#include "platform/services/TextFiles.h"

#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"

#include <gtest/gtest.h>

namespace {

// Puts each result in brackets so that empty lines and the places of the cuts show in one string.
// The file is replaced at each call, so nothing carries over from the case before.
std::string lines_of(const std::string& contents, bool pieces) {
  const auto path = fm::drive_folder('C') / "t.txt";
  EXPECT_EQ(fm::replace_file_atomically(path, contents), static_cast<DWORD>(ERROR_SUCCESS));
  fm::TextReader r;
  EXPECT_EQ(r.open(path), static_cast<DWORD>(ERROR_SUCCESS));
  std::string out, line;
  while (pieces ? r.read_piece(line) : r.read_line(line)) out += "[" + line + "]";
  return out;
}

}  // namespace

TEST(TextFiles, LinesAndPieces) {
  const std::string l255(255, 'a'), l300(300, 'b');
  struct Case { std::string contents; std::string whole; std::string pieces; };
  // A CR stays in the text unless an LF follows it. A piece holds at most 255 characters, so the
  // line of 300 comes as 255 and then 45 with its LF.
  const Case cases[] = {
      {"one\r\ntwo\nthree", "[one][two][three]", "[one\n][two\n][three]"},
      {"cr\rstays\r\n\r\n", "[cr\rstays][]", "[cr\rstays\n][\n]"},
      {"", "", ""},
      // fgets into 256 characters: a 255-character line leaves its '\n' for the next read.
      {l255 + "\r\n", "[" + l255 + "]", "[" + l255 + "][\n]"},
      {l300 + "\n", "[" + l300 + "]", "[" + l300.substr(0, 255) + "][" + l300.substr(255) + "\n]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lines_of(c.contents, false), c.whole);
    EXPECT_EQ(lines_of(c.contents, true), c.pieces);
  }
}

TEST(TextFiles, ABoundedLineKeepsOneCharacterPastTheBoundAndPassesOverTheRest) {
  const auto path = fm::drive_folder('C') / "t.txt";
  ASSERT_EQ(fm::replace_file_atomically(path, "abcdefgh\r\nxyz\nlast"), static_cast<DWORD>(ERROR_SUCCESS));
  fm::TextReader r;
  ASSERT_EQ(r.open(path), static_cast<DWORD>(ERROR_SUCCESS));
  std::string out, line;
  while (r.read_line(line, 3)) out += "[" + line + "]";
  EXPECT_EQ(out, "[abcd][xyz][last]");
}

TEST(TextFiles, AppendWritesCrLfAndOpenReportsMissingFiles) {
  const auto path = fm::drive_folder('C') / "Error.txt";
  ASSERT_EQ(fm::append_text(path, "a, b, 1, text\n"), static_cast<DWORD>(ERROR_SUCCESS));
  // Already ends in CR LF and must not gain a second CR.
  ASSERT_EQ(fm::append_text(path, "second\r\n"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(fm::read_whole_file(path), "a, b, 1, text\r\nsecond\r\n");
  fm::TextReader r;
  EXPECT_EQ(r.open(fm::drive_folder('C') / "none.txt"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(r.open(fm::drive_folder('C') / "no" / "none.txt"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(fm::append_text(fm::drive_folder('C') / "no" / "x.txt", "x"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  std::string line;
  // The last open failed, so the reader has no file and reports the end at once.
  EXPECT_FALSE(r.read_line(line));
}
