// What a program learns about the process and the system: the raw command line, the Windows folder, the
// running processes, the environment; programs started by exact name; the debugger output.
#include "platform/services/CommandLine.h"
#include "platform/services/DebugOutput.h"
#include "platform/services/Environment.h"
#include "platform/services/FileHandles.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/Process.h"
#include "platform/services/ProcessSnapshot.h"
#include "platform/services/SystemInfo.h"
#include "platform/win/LastError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

TEST(ProcessIdentity, TheCommandLineIsTheSetTextOrTheProcessOwn) {
  // Kept as a copy, since the text is replaced and then restored before it is compared again.
  const std::string own = GetCommandLineA();
  EXPECT_NE(own.find("services_tests"), std::string::npos) << own;
  // The double space and the quotes must come back untouched: the line is raw text, not split into
  // arguments.
  fm::set_command_line("-fC:\\BOARDS\\setup.isu  -c\"C:\\BOARDS\\fmuninst.dll\"");
  EXPECT_STREQ(GetCommandLineA(), "-fC:\\BOARDS\\setup.isu  -c\"C:\\BOARDS\\fmuninst.dll\"");
  fm::set_command_line(std::nullopt);
  EXPECT_EQ(std::string(GetCommandLineA()), own);
}

TEST(ProcessIdentity, TheWindowsFolderFitsOrAsksForItsSize) {
  char buffer[16] = "unchanged";
  EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 10u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS");
  // "D:\WIN98" has 8 characters and needs 9 with its terminator. A buffer of 8 is therefore
  // emptied and 9 is returned, while a buffer of 9 is filled and 8 is returned.
  fm::set_windows_folder("D:\\WIN98");
  EXPECT_EQ(GetWindowsDirectoryA(buffer, 8), 9u);  // the size with its terminator
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(GetWindowsDirectoryA(buffer, 9), 8u);
  EXPECT_STREQ(buffer, "D:\\WIN98");
  // A null buffer of size 0 is the way to ask how much room is needed.
  EXPECT_EQ(GetWindowsDirectoryA(nullptr, 0), 9u);
}


// Joins the processes of one snapshot as "name(id) ", in the order in which the snapshot gives
// them.
std::string snapshot_names() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return "none";
  PROCESSENTRY32 entry{};
  // The size must be set before the first call, which uses it to check the structure.
  entry.dwSize = sizeof entry;
  std::string names;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    names += std::string(entry.szExeFile) + "(" + std::to_string(entry.th32ProcessID) + ") ";
  EXPECT_TRUE(CloseHandle(snapshot));
  // The first close ended the snapshot, so closing it again has to fail.
  EXPECT_FALSE(CloseHandle(snapshot));
  return names;
}

TEST(ProcessIdentity, SnapshotsListTheKernelsProcessesOrAnInjectedList) {
  const std::string own = "services_tests(" + std::to_string(getpid()) + ") ";
  // Searched for, not compared whole, because other processes of the machine are listed as well.
  EXPECT_NE(snapshot_names().find(own), std::string::npos);
  fm::set_process_list_source([] { return std::vector<fm::ProcessEntry>{{4, "System"}, {8, "BRDCAL32.EXE"}}; });
  EXPECT_EQ(snapshot_names(), "System(4) BRDCAL32.EXE(8) ");
  // An empty source brings the kernel's own list back.
  fm::set_process_list_source({});
  EXPECT_NE(snapshot_names().find(own), std::string::npos);
}

TEST(ProcessIdentity, AnExactApplicationNameIsThatFileAndNoOther) {
  auto install = [](const std::string& windows_path) {
    const auto host = fm::map_path(windows_path);
    std::filesystem::create_directories(host.parent_path());
    std::filesystem::copy_file(std::filesystem::path(std::getenv("FLOWMESH_BUILD")) / "bin" / "fmstandin", host);
  };
  // A program at the place where "C:\Program Files\..." would be cut at its space. If the name
  // were split there, this file would be started instead.
  install("C:\\Program");
  install("C:\\Program Files\\Devlib\\Brdcal32.exe");
  install("C:\\tools\\calc.exe");
  // "C:\tools\calc" fails although calc.exe is there, because an application name is taken exactly
  // and gets no extension.
  struct Case {
    const char* application;
    DWORD error;  // 0: started
  } cases[] = {{"C:\\Program Files\\Devlib\\Brdcal32.exe", 0}, {"C:\\tools\\calc", ERROR_FILE_NOT_FOUND},
               {"C:\\nowhere\\x.exe", ERROR_PATH_NOT_FOUND}, {"", ERROR_INVALID_PARAMETER}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.application);
    STARTUPINFOA startup{};
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(c.application, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                        &process);
    EXPECT_EQ(started, c.error == 0);
    if (!started) {
      EXPECT_EQ(GetLastError(), c.error);
      // A refused start gives no handles, so there is nothing to wait for or close.
      continue;
    }
    EXPECT_EQ(WaitForSingleObject(process.hProcess, INFINITE), WAIT_OBJECT_0);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // Four starts were tried and one succeeded; the refused ones leave no record.
  ASSERT_EQ(fm::started_processes().size(), 1u);
  // No command line was given, so the application name serves as the only argument, kept whole
  // despite its space.
  EXPECT_EQ(fm::started_processes()[0],
            "C:\\Program Files\\Devlib\\Brdcal32.exe: [C:\\Program Files\\Devlib\\Brdcal32.exe]");
}

TEST(ProcessIdentity, DebuggerOutputAndEnvironmentVariables) {
  OutputDebugStringA("one\n");
  // A null text adds nothing to the output and does not disturb the texts around it.
  OutputDebugStringA(nullptr);
  OutputDebugStringA("two\n");
  EXPECT_EQ(fm::debug_output(), "one\ntwo\n");

  char buffer[8] = "x";
  ASSERT_TRUE(SetEnvironmentVariableA("FM_IDENTITY_TEST", "C:\\fmdir"));
  // The value has 8 characters, so a buffer of 8 lacks room for the terminator: it is emptied and
  // 9 is returned. The buffer of 9 below takes the value and the call gives 8.
  EXPECT_EQ(GetEnvironmentVariableA("FM_IDENTITY_TEST", buffer, 8), 9u);
  EXPECT_STREQ(buffer, "");
  char wide[9];
  EXPECT_EQ(GetEnvironmentVariableA("FM_IDENTITY_TEST", wide, 9), 8u);
  EXPECT_STREQ(wide, "C:\\fmdir");
  // A null value removes the variable. The later read then gives 0, and code 203 says that the
  // variable does not exist.
  ASSERT_TRUE(SetEnvironmentVariableA("FM_IDENTITY_TEST", nullptr));
  EXPECT_EQ(GetEnvironmentVariableA("FM_IDENTITY_TEST", wide, 9), 0u);
  EXPECT_EQ(GetLastError(), 203u);
}

}  // namespace
