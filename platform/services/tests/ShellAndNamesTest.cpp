// The shell-less launcher (argument words survive whole), short names and file identity.
#include "platform/services/Shell.h"

#include "platform/services/MachineRoot.h"
#include "platform/services/Process.h"
#include "platform/services/tests/Standin.h"
#include "platform/services/Volumes.h"
#include "platform/services/WinError.h"
#include "platform/win/LastError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The folders are made first, since opening a file for writing does not create them. The stream is
// a temporary, so the text is written out and the file closed when the statement ends.
void make_file(const std::string& windows_path, const std::string& text = "x") {
  const auto host = fm::map_path(windows_path);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host) << text;
}

TEST(QuoteArgument, WordsComeBackWhole) {
  // Quoting must undo what splitting does. The hard words are those with a backslash before a
  // quote or at the end, where it would meet the closing quote, and the empty word, which vanishes
  // unless quoted.
  for (const std::string word : {"my file.ktq", "a\"b", "tail\\", "a\\\"b", "", "x y\\\\", "a;rm x", "\\\\server\\s",
                                 "\"quoted\"", "tab\there"}) {
    SCOPED_TRACE(word);
    // The "p" takes the program's place, since the first word is split without the backslash rules
    // and would not test them.
    EXPECT_EQ(fm::split_command_line("p " + fm::quote_argument(word)), (std::vector<std::string>{"p", word}));
  }
  EXPECT_EQ(fm::split_command_line(fm::quote_arguments({"C:\\Prog Folder\\c.exe", "-q", "a b"})),
            (std::vector<std::string>{"C:\\Prog Folder\\c.exe", "-q", "a b"}));
}

class ShellExecuteTest : public ::testing::Test {
 protected:
  static void install(const std::string& windows_path) { fm::testing::install_standin(windows_path); }
  // The structure holds the pointers, not copies, so the texts passed in must live until the
  // launch is done.
  static SHELLEXECUTEINFOA info(const char* file, const char* parameters, const char* folder = nullptr) {
    SHELLEXECUTEINFOA i{};
    i.cbSize = sizeof i;
    // Asks for the process handle to be handed back in hProcess; the caller then has to close it.
    i.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NO_CONSOLE;
    i.lpVerb = "open";
    i.lpFile = file;
    i.lpParameters = parameters;
    i.lpDirectory = folder;
    i.nShow = 1;
    return i;
  }
};

TEST_F(ShellExecuteTest, ProgramGetsEachWordAsOneArgument) {
  install("C:\\Prog Folder\\calcu.exe");
  std::filesystem::create_directories(fm::map_path("C:\\work"));
  // A named string and not a temporary, because the structure points into it until ShellExecuteExA
  // returns.
  const std::string parameters = fm::quote_argument("my file.ktq") + " " + fm::quote_argument("a;rm x") + " " +
                                 fm::quote_argument("say \"hi\"");
  SHELLEXECUTEINFOA i = info("C:\\Prog Folder\\calcu.exe", parameters.c_str(), "C:\\work");
  ASSERT_TRUE(ShellExecuteExA(&i));
  // By the old convention of this field, values above 32 mean success and lower ones are error
  // codes.
  EXPECT_GT(reinterpret_cast<std::intptr_t>(i.hInstApp), 32);
  ASSERT_NE(i.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(i.hProcess, INFINITE), WAIT_OBJECT_0);
  CloseHandle(i.hProcess);
  // The marker lies in C:\work although the current folder was never set, which shows that
  // lpDirectory became the child's folder. Its line shows the words after the child received them:
  // ";" did not split, and the inner quotes survived.
  std::ifstream in(fm::map_path("C:\\work\\started.marker"));
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "C:\\Prog Folder\\calcu.exe|my file.ktq|a;rm x|say \"hi\"\n");
  EXPECT_EQ(fm::shell_execute_log(),
            (std::vector<std::string>{"open C:\\Prog Folder\\calcu.exe [my file.ktq] [a;rm x] [say \"hi\"] show 1"}));
}

TEST_F(ShellExecuteTest, FailuresGiveCodesBelow33) {
  install("C:\\tools\\p.exe");
  // A missing file and a missing folder have different codes, and a verb other than opening fails
  // even though the program is there.
  struct Case {
    const char* file;
    const char* verb;
    std::intptr_t code;
  } cases[] = {
      {"C:\\tools\\missing.exe", "open", SE_ERR_FNF},
      {"C:\\nowhere\\p.exe", "open", SE_ERR_PNF},
      {"C:\\tools\\p.exe", "print", SE_ERR_NOASSOC},
      {"C:\\tools\\p.exe a", "open", SE_ERR_FNF},  // the file is exact: no split at the blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SHELLEXECUTEINFOA i = info(c.file, "x");
    i.lpVerb = c.verb;
    EXPECT_FALSE(ShellExecuteExA(&i));
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(i.hInstApp), c.code);
    // No handle may come back from a failed launch, as the caller would have to close it.
    EXPECT_EQ(i.hProcess, nullptr);
  }
  EXPECT_EQ(fm::live_child_processes(), 0u);
}

TEST(ShortNames, TheNameItselfWithinTheLimit) {
  make_file("C:\\data\\my file.ktq");
  char buffer[64] = {};
  // The long name comes back unshortened: 3 + 5 + 11 = 19 characters, not counting the terminator.
  // A buffer of 19 is thus one short, and the answer then is 20, with the terminator counted.
  EXPECT_EQ(GetShortPathNameA("C:\\data\\my file.ktq", buffer, sizeof buffer), 19u);
  EXPECT_STREQ(buffer, "C:\\data\\my file.ktq");
  EXPECT_EQ(GetShortPathNameA("C:\\data\\my file.ktq", buffer, 19), 20u);  // no room for the NUL: the size needed

  SetLastError(0);
  EXPECT_EQ(GetShortPathNameA("C:\\data\\none.ktq", buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetShortPathNameA("C:\\nofolder\\none.ktq", buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // One below the 19 characters of the name, so the call that worked above now fails. This comes
  // last because the earlier calls need the longer limit.
  fm::set_short_name_limit_for_test(18);
  EXPECT_EQ(GetShortPathNameA("C:\\data\\my file.ktq", buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST(FileIdentity, AliasesAreOneFile) {
  make_file("C:\\data\\x.ktq");
  // Has the same text as x.ktq, so equal contents alone must not make two files one.
  make_file("C:\\data\\copy.ktq");
  // A second name for the same file on the host, which no comparison of the names could find out.
  std::filesystem::create_hard_link(fm::map_path("C:\\data\\x.ktq"), fm::map_path("C:\\data\\link.ktq"));
  EXPECT_TRUE(fm::same_file("C:\\data\\x.ktq", "c:\\DATA\\X.KTQ"));
  EXPECT_TRUE(fm::same_file("C:\\data\\x.ktq", "C:\\data\\link.ktq"));
  EXPECT_FALSE(fm::same_file("C:\\data\\x.ktq", "C:\\data\\copy.ktq"));
  // A file that does not exist is not even the same as itself: without a file there is no identity
  // to compare.
  EXPECT_FALSE(fm::same_file("C:\\data\\none.ktq", "C:\\data\\none.ktq"));
}

}  // namespace
