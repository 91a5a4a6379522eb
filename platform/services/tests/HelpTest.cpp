/*
 * Calls the two help interfaces as a program would: HtmlHelpA through a library loaded by name and
 * a looked-up entry, WinHelpA directly. Each call is recorded, and the tests read the record back
 * as lines of text or as separate fields. The library must be installed in the drivers folder
 * before it is loaded; without that the load fails.
 */
#include "platform/services/Help.h"
#include "platform/services/Libraries.h"
#include "platform/services/MachineRoot.h"
#include "testing/Drivers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The record outlasts a single test, so it is cleared on both sides: no test sees earlier calls or
// leaves its own behind.
class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override { fm::help::reset(); }
  void TearDown() override { fm::help::reset(); }
  // Four characters are enough content for HtmlHelpA to give a window for the file.
  static void make_chm(const char* path) {
    const auto p = fm::map_path(path);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "ITSF";
  }
};

TEST_F(HelpTest, TheLibraryInTheDriversFolderRecordsAndGivesAWindowOnlyForAnExistingChm) {
  ASSERT_TRUE(fm::testing::install_driver(fm::help::kHtmlHelpLibrary, fm::help::kHtmlHelpBuildName));
  HMODULE lib = LoadLibraryA("HHCTRL.OCX");
  ASSERT_NE(lib, nullptr);
  auto html_help = reinterpret_cast<HtmlHelpProc>(GetProcAddress(lib, "HtmlHelpA"));
  ASSERT_NE(html_help, nullptr);
  // No window is created; the number is there to be found in the record, where the owner appears
  // in hexadecimal as 10000.
  auto owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10000));
  EXPECT_EQ(html_help(owner, "C:\\KESTRA\\Kestraex.chm>MyWindow", HH_HELP_CONTEXT, 302), nullptr);
  // The file is made without ">MyWindow", and the same call then gives a window, so only the part
  // before ">" names the file.
  make_chm("C:\\KESTRA\\Kestraex.chm");
  EXPECT_NE(html_help(owner, "C:\\KESTRA\\Kestraex.chm>MyWindow", HH_HELP_CONTEXT, 302), nullptr);
  DWORD cookie = 0;
  // The result is NULL even though the call works; its answer is the cookie written through the
  // address in the last argument.
  EXPECT_EQ(html_help(nullptr, nullptr, HH_INITIALIZE, reinterpret_cast<DWORD_PTR>(&cookie)), nullptr);
  EXPECT_EQ(cookie, 1u);
  // Command and data are written in decimal, and a null file as empty text. The cookie's address
  // differs between runs, so that line is built here.
  EXPECT_EQ(fm::help::log(), (std::vector<std::string>{
                                 "HtmlHelpA(10000, C:\\KESTRA\\Kestraex.chm>MyWindow, 15, 302) -> NULL",
                                 "HtmlHelpA(10000, C:\\KESTRA\\Kestraex.chm>MyWindow, 15, 302) -> window",
                                 "HtmlHelpA(0, , 28, " + std::to_string(reinterpret_cast<DWORD_PTR>(&cookie)) +
                                     ") -> NULL"}));
  FreeLibrary(lib);
}

// This test makes no such help file, and both calls still return TRUE.
TEST_F(HelpTest, WinHelpIsRecordedAsCalled) {
  EXPECT_TRUE(WinHelpA(nullptr, "C:\\KESTRA\\KESTRAEX.HLP", HELP_CONTEXT, 906));
  EXPECT_TRUE(WinHelpA(nullptr, "C:\\KESTRA\\KESTRAEX.HLP", HELP_QUIT, 0));
  const auto calls = fm::help::calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].api, "WinHelpA");
  EXPECT_EQ(calls[0].data, 906u);
  EXPECT_EQ(calls[1].command, HELP_QUIT);
}

TEST_F(HelpTest, WithoutTheLibraryTheLoadFails) {
  EXPECT_EQ(LoadLibraryA("HHCTRL.OCX"), nullptr);
}

}  // namespace
