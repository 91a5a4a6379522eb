/*
 * Runs the message-box functions against the platform layer's recorded beeps and dialogs and
 * compares the records with exact texts. A test that shows a box queues the answer first, then
 * reads back what was shown. Fatal paths are checked through the code carried by the FatalError
 * they throw. The last test looks at the string table itself: its coverage, order and uniqueness.
 */
#include "browser/resources/MessageBoxes.h"

#include "browser/state/Browser.h"
#include "browser/state/FatalError.h"
#include "platform/win/MessageBox.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace kestraex {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(MessageBoxes, TextOfAnIdWithItsArgumentAsText) {
  Browser b;
  fm::dialog_answer_next(IDOK);
  ShowMessageIdText(b, nullptr, 0, "C:\\d\\x.ktq");
  fm::dialog_answer_next(IDOK);
  // The argument holds %s and %n, which must come out as plain characters and not be read as
  // placeholders.
  ShowMessageIdText(b, nullptr, 0, "C:\\%s%n.ktq");
  EXPECT_EQ(Joined(fm::beep_log()), "MessageBeep(0x30)\nMessageBeep(0x30)\n");
  EXPECT_EQ(Joined(fm::dialog_log()),
            "MessageBox(KESTRA Playback|Cannot open C:\\d\\x.ktq.|0x30) -> 1\n"
            "MessageBox(KESTRA Playback|Cannot open C:\\%s%n.ktq.|0x30) -> 1\n");
}

TEST(MessageBoxes, LongNamesAreNeverCut) {
  Browser b;
  // 307 characters, longer than the 260 of MAX_PATH, so a fixed path buffer would show up as a cut
  // text.
  const std::string name = "C:\\" + std::string(300, 'a') + ".ktq";
  fm::dialog_answer_next(IDOK);
  ShowErrorIdText(b, nullptr, 2, name);
  ASSERT_EQ(fm::dialog_records().size(), 1u);
  EXPECT_EQ(fm::dialog_records()[0].text, "Cannot reopen " + name + ".");
  EXPECT_EQ(fm::dialog_records()[0].style, MB_ICONHAND);
}

TEST(MessageBoxes, TwoTextsFillThePlaceholdersInTurn) {
  Browser b;
  fm::dialog_answer_next(IDOK);
  ShowMessageIdTexts(b, nullptr, 12, "3", "5");
  EXPECT_EQ(fm::dialog_records().at(0).text, "DATA FILE BLOCK 3 DISK ERROR 5.");
  // "%%" gives one percent sign and uses up no argument, so "D" still reaches %c.
  EXPECT_EQ(FillPlaceholders("%d%% of %c:", {"50", "D"}), "50% of D:");
  // A placeholder with no argument left becomes empty text.
  EXPECT_EQ(FillPlaceholders("%s and %s", {"one"}), "one and ");
}

TEST(MessageBoxes, FatalMessageEndsWithCodeEight) {
  Browser b;
  fm::dialog_answer_next(IDOK);
  try {
    FatalMessageId(b, 65);
    FAIL() << "no fatal exception";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.code, 8);
  }
  EXPECT_EQ(Joined(fm::beep_log()), "MessageBeep(0x10)\n");
  // 0x1010 is MB_SYSTEMMODAL together with MB_ICONHAND.
  EXPECT_EQ(Joined(fm::dialog_log()), "MessageBox(KESTRA Playback|Not enough memory to display waveforms.|0x1010) -> 1\n");
}

TEST(MessageBoxes, MissingTextEndsWithCodeTwo) {
  Browser b;
  // With id 0 hidden the lookup fails, and a fatal box with its own text replaces the message
  // asked for.
  b.Strings.hideForTest(0);
  fm::dialog_answer_next(IDOK);
  try {
    ShowMessageIdText(b, nullptr, 0, "x");
    FAIL() << "no fatal exception";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.code, 2);
  }
  EXPECT_EQ(Joined(fm::dialog_log()), "MessageBox(KESTRA Playback|Cannot load error message.|0x1010) -> 1\n");
}

// Every id the program's code names is in the table.
TEST(MessageBoxes, EveryIdInUseHasAText) {
  const int used[] = {0,   1,   2,   3,   4,   5,   7,   12,  13,  14,  18,  65,  66,  67,  68,  69,  70,
                      114, 116, 117, 120, 149, 152, 153, 154, 155, 160, 161, 162, 163, 164, 165, 166, 167,
                      168, 169, 170, 171, 172, 173, 174, 221, 228, 229, 231, 241, 307, 372, 373, 375, 392};
  for (int id : used) EXPECT_NE(BuiltInString(id), nullptr) << id;
  const std::vector<int> ids = BuiltInStringIds();
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  // is_sorted accepts equal neighbours, so duplicates need this check of their own.
  EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
}

}  // namespace
}  // namespace kestraex
