// What a program learns about the process and the system: the raw command line and the Windows folder.
#include "platform/services/CommandLine.h"
#include "platform/services/SystemInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProcessIdentity, TheCommandLineIsTheSetTextOrTheProcessOwn) {
  const std::string own = GetCommandLineA();
  EXPECT_NE(own.find("services_tests"), std::string::npos) << own;
  fm::set_command_line("-fC:\\BOARDS\\setup.isu  -c\"C:\\BOARDS\\fmuninst.dll\"");
  EXPECT_STREQ(GetCommandLineA(), "-fC:\\BOARDS\\setup.isu  -c\"C:\\BOARDS\\fmuninst.dll\"");
  fm::set_command_line(std::nullopt);
  EXPECT_EQ(std::string(GetCommandLineA()), own);
}

TEST(ProcessIdentity, TheWindowsFolderFitsOrAsksForItsSize) {
  char buffer[16] = "unchanged";
  EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 10u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS");
  fm::set_windows_folder("D:\\WIN98");
  EXPECT_EQ(GetWindowsDirectoryA(buffer, 8), 9u);  // the size with its terminator
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(GetWindowsDirectoryA(buffer, 9), 8u);
  EXPECT_STREQ(buffer, "D:\\WIN98");
  EXPECT_EQ(GetWindowsDirectoryA(nullptr, 0), 9u);
}

}  // namespace
