// FMErrorMap turning codes into texts: each family, the board library's text file read once per block, the
// line syntax of that file, and the run order.
#include "system/errormap/ErrorMapCtrl.h"

#include "platform/com/SystemMessages.h"
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"
#include "system/tests/SystemScene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using fmsystem::CFMErrorMapCtrl;
using fmsystem::testing::kRun;
using fmsystem::testing::Scene;

// Puts the code and reads back what the block made of it. The put's own result is not looked at,
// and a message that has no text form comes back as "?", so either problem shows up as a mismatch
// in the caller's comparison.
std::string message(Scene<CFMErrorMapCtrl>& s, LONG code) {
  s.put("ErrorCode", fm::Variant(code));
  return s.get("ErrorMessage").to_text().value_or("?");
}

// Sets up the board library as the block looks for it: the root folder in the registry, and
// fmercode.txt in that folder. Binary mode keeps the "\r\n" of the test lines as written, and a
// second call replaces the earlier file. Call it before the block under test is asked for its
// first code, since a block does not look at the file again.
void install_board_texts(const std::string& text) {
  fm::reg::write_string(HKEY_LOCAL_MACHINE, "Software\\Devlib", "RootDir", "C:\\Devlib");
  const auto host = fm::map_path("C:\\Devlib\\fmercode.txt");
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << text;
}

// One block serves all cases in turn, so a table miss that left the last text standing would show
// as the previous row's message. The codes are held as DWORD because most have the top bit set;
// they become negative only in the cast to LONG.
TEST(ErrorMap, FamiliesAndTheirTexts) {
  Scene<CFMErrorMapCtrl> s;
  s.wire();
  struct Case {
    DWORD code;
    std::string text;
  } cases[] = {
      {0, "No error has occurred"},
      {7, "Unknown Devlib Error"},  // no board library installed
      {700, "Unknown Error"},
      {0x800A03EC, "Invalid input"},
      {0x80020009, "Invalid worksheet or cell address"},
      {0x8E000006, "GPIB Error: Time Out"},
      {0x8E000008, "GPIB Error: Unknown error."},
      {0x8E000000, "No Error"},
      {0x8C00000A, "Could not write to serial com port."},
      {10050, "The Windows Sockets implementation has detected that the network subsystem has failed"},
      {10100, "Unknown Winsock error"},
      {0x8D000012, "Divide by zero error occurred during formula evaluation."},
      {0x8B000001, "A system timer could not be started."},
      {0x80040E37, "The specified table does not exist"},
      {0x80040E5F, " The requested filter could not be opened"},
      {0x80040303, "Invalid parameter entry"},
      {0x800A0E88, "Insufficent permission prevents writing to the field."},
      {0x800A7D1A, "Not supported"},
      {0x80071F40, "Divide by zero error"},
      {0x80070002, fmsystem::testing::system_text(static_cast<HRESULT>(0x80070002))},
      {0xA0001234, "Unknown error"},
      // Families whose tables lack the code: a text of their own, never the previous code's.
      {0x8C000063, "Unknown error"},
      {0x8D000006, "Unknown error"},
      {0x80040E66, "Unknown error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(message(s, static_cast<LONG>(c.code)), c.text);
  }
  // Multimedia: the system's multimedia text for the low word.
  char mci[256] = {};
  // 0x800B0107 has the low word 0x0107, which is 263. The expected text is asked of the system
  // rather than written out here, and the assertion makes sure that there is one to compare with.
  ASSERT_TRUE(mciGetErrorStringA(263, mci, sizeof mci));
  EXPECT_EQ(message(s, static_cast<LONG>(0x800B0107)), mci);
}

// Which system messages hold an inner line break depends on the machine, so the test searches
// codes 1 to 1999 for one. Only the first match is checked; the skip at the end is reached when
// the search finds none.
TEST(ErrorMap, SystemTextsLoseTheirLineBreaks) {
  Scene<CFMErrorMapCtrl> s;
  s.wire();
  for (DWORD code = 1; code < 2000; ++code) {
    const auto text = fm::system_message(0x80070000u | code);
    // Equal positions mean either no break character at all, where both searches give npos, or a
    // single one. Such texts cannot show whether an inner break is removed.
    if (!text || text->find_first_of("\r\n") == text->find_last_of("\r\n")) continue;  // one break at most: the end
    const std::string got = message(s, static_cast<LONG>(0x80070000u | code));
    EXPECT_EQ(got.find_first_of("\r\n"), std::string::npos) << code;
    // The break that ended the message must not survive as a trailing blank either.
    EXPECT_NE(got.back(), ' ') << code;
    return;
  }
  GTEST_SKIP() << "no system text with an inner line break";
}

TEST(ErrorMap, BoardTextsFromTheBoardLibrarysFile) {
  // The lines cover the reader's rules. The first text for a number wins, so 7 keeps "Board not
  // found". The empty line, 800 and -4 do not end the reading, since 20 is still found after them.
  // The line beginning with a space does end it, so 31 stays unknown.
  install_board_texts(
      "1 DEVLIB {Invalid board number}\r\n"
      "7 DEVLIB {Board not found}\r\n"
      "7 DEVLIB {second text for seven}\r\n"
      "\r\n"
      "12 x}no opening brace\r\n"  // no "{": the text up to the "}"
      "13 no braces at all\r\n"
      "800 OUT {outside the table}\r\n"
      "-4 NEG {negative}\r\n"
      "20 {twenty}\r\n"
      " 30 {after the stop}\r\n"
      "31 {never read}\r\n");
  Scene<CFMErrorMapCtrl> s;
  s.wire();
  // 31 comes first so that the file is read for a code it does not yield. 13 follows 12 to show
  // that a line without braces gives no text and does not repeat the one before. The marked codes
  // are looked up by their low word: 0x0F0002BC is 700 and gets the same answer as plain 700.
  struct Case {
    DWORD code;
    const char* text;
  } cases[] = {
      {31, "Unknown Devlib Error"},  // the reading stopped at the line beginning with a space
      {7, "Board not found"},
      {12, "12 x"},
      {13, "Unknown Devlib Error"},
      {20, "twenty"},
      {0x8F000007, "Board not found"},
      {700, "Unknown Error"},
      // As the acquisition blocks report them: marked, positive.
      {0x0F000007, "Board not found"},
      {0x0F0002BC, "Unknown Error"},
      {0x0F000001, "Invalid board number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(message(s, static_cast<LONG>(c.code)), std::string(c.text));
  }
}

// The first question fixes what a block knows, even when there was no file to read. The block
// "before" therefore still answers "Unknown Devlib Error" after the file has appeared, while a new
// block finds the text.
TEST(ErrorMap, TheFileIsReadOncePerBlock) {
  Scene<CFMErrorMapCtrl> before;
  before.wire();
  EXPECT_EQ(message(before, 7), "Unknown Devlib Error");
  install_board_texts("7 DEVLIB {Board not found}\r\n");
  EXPECT_EQ(message(before, 7), "Unknown Devlib Error");
  Scene<CFMErrorMapCtrl> after;
  after.wire();
  EXPECT_EQ(message(after, 7), "Board not found");

  // A first line that starts with a brace ends the reading at once, so the well-formed entry for 7
  // below it is not reached.
  install_board_texts("{7 starts with a brace}\r\n7 x {late}\r\n");
  Scene<CFMErrorMapCtrl> malformed;
  malformed.wire();
  EXPECT_EQ(message(malformed, 7), "Unknown Devlib Error");
}

// With no other input put, the arrival of ErrorCode alone makes a full run. ErrorMessage is a
// result, so putting it must fail.
TEST(ErrorMap, RunOrderOperateAndSettings) {
  Scene<CFMErrorMapCtrl> s;
  s.wire();
  s.put("ErrorCode", fm::Variant(LONG{10050}));
  EXPECT_EQ(s.trace(), kRun);
  EXPECT_TRUE(FAILED(s.put("ErrorMessage", fm::Variant("x"))));

  // A host's status is reported again; the text is still made.
  s.box.clear_trace();
  // 0x40 is the 64 in the expected trace. The run for code 0 passes this status on through
  // ErrorOut and ErrorOccurred, yet still validates, fires ControlOut and makes its own message.
  s.put("StatusCode", fm::Variant(LONG{0x40}));
  s.put("ErrorCode", fm::Variant(LONG{0}));
  EXPECT_EQ(s.trace(), "ErrorOut(self,64,\"No Errors\"), ErrorOccurred(64,\"No Errors\"), ValidateGroup(1), ControlOut");
  EXPECT_EQ(s.get("ErrorMessage").to_text(), "No error has occurred");

  // Design time: inputs do nothing, Operate translates.
  Scene<CFMErrorMapCtrl> design(false);
  design.wire();
  design.put("ErrorCode", fm::Variant(LONG{10100}));
  EXPECT_EQ(design.trace(), "OnChanged(1)");  // at design time a put only tells the container
  EXPECT_EQ(design.get("ErrorMessage").to_text(), "");
  EXPECT_EQ(design.call("Operate").to_text(), "Unknown Winsock error");

  // The settings are saved from the design-time block and loaded into a second one. The code must
  // come back without any put.
  auto bag = fm::ole::PropertyBag::create();
  fm::ComPtr<IPersistPropertyBag> persist;
  ASSERT_EQ(design.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
  ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  Scene<CFMErrorMapCtrl> loaded(false, bag.get());
  EXPECT_EQ(loaded.get("ErrorCode").to_i4(), 10100);
}

}  // namespace
