// Starting programs: the command line's words, where the program is found (and where not), the child's folder
// and descriptors, waiting with and without a limit, and the failures' codes.
#include "platform/services/Process.h"

#include "platform/services/MachineRoot.h"
#include "platform/services/tests/Standin.h"
#include "platform/win/Clock.h"
#include "platform/win/LastError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Two sets of rules meet here: the first word ends at a blank or its closing quote and keeps its
// backslashes as they are, while later words count the backslashes before a quote. Three
// backslashes and a quote leave one backslash and a plain quote; two and a quote leave one
// backslash and open a quoted stretch. Backslashes with no quote after them stay, and a doubled
// quote inside quotes gives one quote.
TEST(CommandLine, WordsByThePlatformRules) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"a;rm x", {"a;rm", "x"}},
      {"\"C:\\Program Files\\x.exe\" a b", {"C:\\Program Files\\x.exe", "a", "b"}},
      {"C:\\Program Files\\x.exe", {"C:\\Program", "Files\\x.exe"}},
      {"p \"a b\" c", {"p", "a b", "c"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},
      {"p a\\b \\\\server", {"p", "a\\b", "\\\\server"}},
      {"p \"a\"\"b\"", {"p", "a\"b"}},
      {"p \"\"", {"p", ""}},
      {"C:\\a\\\"b c", {"C:\\a\\\"b", "c"}},  // no backslash rules in the program word
      {"  \t ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(fm::split_command_line(c.line), c.words);
  }
}

class ProcessTest : public ::testing::Test {
 protected:
  // The stand-in program copied into the root under a Windows name.
  static void install(const std::string& windows_path) { fm::testing::install_standin(windows_path); }
  static std::string marker(const std::string& folder) {
    std::ifstream in(fm::map_path(folder + "\\started.marker"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Starts the command line; the last error when it does not start.
  static DWORD start(std::string line, PROCESS_INFORMATION& pi) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // Cleared first so that the code returned belongs to this call and not to an earlier failure.
    SetLastError(0);
    // With no application name, the program is the line's first word. The line is passed as
    // writable text, hence the by-value string, and the null folder means the child starts in the
    // current one.
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si,
                       &pi))
      return 0;
    return GetLastError();
  }
  // Starts, waits without a limit, then reads the exit code while the process handle is still
  // open. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
  static DWORD run_to_end(const std::string& line) {
    PROCESS_INFORMATION pi{};
    EXPECT_EQ(start(line, pi), 0u) << line;
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  }
};

TEST_F(ProcessTest, StartsMappedProgramsInTheCurrentFolder) {
  install("C:\\KESTRA\\kestra32.exe");
  install("C:\\tools\\standin.exe");
  EXPECT_EQ(run_to_end("C:\\tools\\standin.exe --exit 3"), 3u);
  EXPECT_EQ(run_to_end("c:\\TOOLS\\standin --exit 4"), 4u);  // any case, ".exe" tried

  std::filesystem::create_directories(fm::map_path("C:\\work"));
  // The child is given no folder of its own, so this one decides where its marker appears.
  ASSERT_TRUE(fm::set_current_directory("C:\\work"));
  EXPECT_EQ(run_to_end("C:\\KESTRA\\kestra32.exe \"two words\" x"), 0u);
  EXPECT_EQ(marker("C:\\work"), "C:\\KESTRA\\kestra32.exe|two words|x\n");

  // Only 0, 1 and 2 reach the child.
  const int fd = open("/dev/null", O_RDONLY);
  // The check means something only if the descriptor lies above 2; a lower one would be among
  // those the child may have.
  ASSERT_GE(fd, 3);
  EXPECT_EQ(run_to_end("C:\\tools\\standin.exe --fds"), 0u);
  close(fd);
  EXPECT_EQ(marker("C:\\work"), "open above 2: 0\n");
  EXPECT_EQ(fm::live_child_processes(), 0u);
}

TEST_F(ProcessTest, WhatDoesNotStart) {
  install("C:\\tools\\standin.exe");
  install("C:\\work\\onlyhere");
  ASSERT_TRUE(fm::set_current_directory("C:\\work"));
  // A witness for the line "a;rm x" below: a shell would run the second command in this folder and
  // delete the file, which the last check looks for.
  const auto x = fm::map_path("C:\\work\\x");
  std::ofstream(x) << "keep";
  // The file stays in place but cannot be executed, which has to give 5 (access denied) and not 2
  // (not found).
  std::filesystem::permissions(fm::map_path("C:\\tools\\standin.exe"), std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::remove);
  // A missing folder gives 3, a missing file in an existing folder gives 2. The empty line and the
  // folder count as files not found.
  struct Case {
    const char* line;
    DWORD error;
  } cases[] = {
      {"a;rm x", 2},  // one program name, never a shell
      {"onlyhere --exit 1", 2},  // a bare name is not looked for in the current folder
      {"C:\\nowhere\\p.exe", 3},
      {"C:\\work\\missing.exe", 2},
      {"C:\\tools\\standin.exe --exit 1", 5},
      {"", 2},
      {"C:\\work", 2},  // a folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    PROCESS_INFORMATION pi{};
    EXPECT_EQ(start(c.line, pi), c.error);
  }
  EXPECT_TRUE(std::filesystem::exists(x));
}

TEST_F(ProcessTest, ALimitedWaitLeavesTheChildRunning) {
  install("C:\\tools\\standin.exe");
  PROCESS_INFORMATION pi{};
  ASSERT_EQ(start("C:\\tools\\standin.exe --sleep 10", pi), 0u);
  const std::int64_t before = fm::clock_now_us();
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 2000), WAIT_TIMEOUT);
  // The clock counts microseconds, so the limit of 2000 ms is 2000000; the wait may run over but
  // not return early.
  EXPECT_GE(fm::clock_now_us() - before, 2000000);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(fm::live_child_processes(), 1u);
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 9));  // it would hold the test's output open for ten seconds
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  // Reads back as 137 and not 9: 128 plus the signal's number is the Unix convention for a process
  // ended by a signal, and SIGKILL is 9.
  EXPECT_EQ(code, 128u + 9);
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  EXPECT_EQ(fm::live_child_processes(), 0u);
  // The value was closed just above and no handle has been opened since, so both the second close
  // and the wait must refuse it; 6 is the invalid handle code.
  EXPECT_FALSE(CloseHandle(pi.hProcess));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), 6u);
}

TEST_F(ProcessTest, BareNamesComeFromPath) {
  PROCESS_INFORMATION pi{};
  ASSERT_EQ(start("true", pi), 0u);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  // Starts at 1 so that a query that wrote nothing could not pass for a clean exit.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace
