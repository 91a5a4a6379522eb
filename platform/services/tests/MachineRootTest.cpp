/*
 * Checks the mapping between Windows names and the host folders under each test's own root, in
 * both directions, and the current directory that relative names start from. For one name,
 * map_path gives the host file in the spelling found on disk, while full_windows_path keeps the
 * spelling that was asked for and only makes the name absolute. What is on disk therefore decides
 * the results, and the tests create their folders before they map names into them.
 */
#include "platform/services/MachineRoot.h"

#include "platform/services/WinError.h"
#include "platform/win/LastError.h"
#include "testing/PerTestSetup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

TEST(MachineRoot, EachTestHasAFreshRootInTheEnvironment) {
  const fs::path root = fm::machine_root();
  EXPECT_EQ(root, fm::testing::test_root());
  ASSERT_NE(std::getenv("FLOWMESH_ROOT"), nullptr);
  EXPECT_EQ(fs::path(std::getenv("FLOWMESH_ROOT")), root);
  EXPECT_TRUE(fs::is_directory(root / "drive_c"));
  // A default directory_iterator is the end position, so equality means that the folder is empty.
  EXPECT_EQ(fs::directory_iterator(root / "drive_c"), fs::directory_iterator());  // nothing left by other tests
  EXPECT_EQ(fm::current_directory(), "C:\\");
  EXPECT_EQ(fm::drive_folder('c'), root / "drive_c");
}

TEST(MachineRoot, WindowsNamesMapIntoTheRoot) {
  const fs::path c = fm::drive_folder('C');
  fs::create_directories(c / "Kestra");
  fs::create_directories(c / "FM" / "Flowmesh");
  // Differs in case from the folder Kestra on disk, so the relative rows show both spellings:
  // "x.ktq" maps to Kestra/x.ktq on the host but reads C:\KESTRA\x.ktq as a Windows name.
  ASSERT_TRUE(fm::set_current_directory("C:\\KESTRA"));
  EXPECT_EQ(fm::current_directory(), "C:\\KESTRA");  // kept as typed, as the platform does

  struct Case { const char* name; fs::path host; const char* windows; };
  const Case cases[] = {
      {"c:\\FM\\Flowmesh\\Error.txt", c / "FM" / "Flowmesh" / "Error.txt", "C:\\FM\\Flowmesh\\Error.txt"},
      {"C:\\fm\\FLOWMESH\\Flowmesh.chm", c / "FM" / "Flowmesh" / "Flowmesh.chm", "C:\\fm\\FLOWMESH\\Flowmesh.chm"},
      {"\\Error.txt", c / "Error.txt", "C:\\Error.txt"},
      {"C:\\KESTRA\\x.ktq", c / "Kestra" / "x.ktq", "C:\\KESTRA\\x.ktq"},
      {"C:/Kestra/x.ktq", c / "Kestra" / "x.ktq", "C:\\Kestra\\x.ktq"},
      {"x.ktq", c / "Kestra" / "x.ktq", "C:\\KESTRA\\x.ktq"},
      {".\\sub\\.\\x.ktq", c / "Kestra" / "sub" / "x.ktq", "C:\\KESTRA\\sub\\x.ktq"},
      {"C:tempdiag.dgm", c / "Kestra" / "tempdiag.dgm", "C:\\KESTRA\\tempdiag.dgm"},
      {"..\\..\\..\\etc\\passwd", c / "etc" / "passwd", "C:\\etc\\passwd"},
      {"C:\\..\\..\\x", c / "x", "C:\\x"},
      {"C:\\log_@_&.txt", c / "log_@_&.txt", "C:\\log_@_&.txt"},
      {"C:\\Missing\\NEW\\file.txt", c / "Missing" / "NEW" / "file.txt", "C:\\Missing\\NEW\\file.txt"},
      {"d:\\data\\..\\..\\y", fm::machine_root() / "drive_d" / "y", "D:\\y"},
      {"\\\\server\\share\\..\\..\\x", fm::machine_root() / "unc" / "server" / "share" / "x",
       "\\\\server\\share\\x"},
      {"", c / "Kestra", "C:\\KESTRA"},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(fm::map_path(t.name), t.host) << t.name;
    EXPECT_EQ(fm::full_windows_path(t.name), t.windows) << t.name;
  }
}

TEST(MachineRoot, AnExactMatchWinsOverOtherCases) {
  const fs::path c = fm::drive_folder('C');
  fs::create_directories(c / "data");
  fs::create_directories(c / "DATA");
  EXPECT_EQ(fm::map_path("C:\\DATA\\f"), c / "DATA" / "f");
  EXPECT_EQ(fm::map_path("C:\\data\\f"), c / "data" / "f");
  // Neither folder matches exactly and both match without case. Upper case sorts before lower
  // case, so DATA is taken.
  EXPECT_EQ(fm::map_path("C:\\Data\\f"), c / "DATA" / "f");  // the first in name order
}

TEST(MachineRoot, HostPathsBackToWindowsNames) {
  EXPECT_EQ(fm::windows_path_of(fm::drive_folder('C') / "Kestra" / "x.ktq"), "C:\\Kestra\\x.ktq");
  // The drive folder itself keeps its trailing backslash; a host path outside the root has no
  // Windows name and gives nullopt.
  EXPECT_EQ(fm::windows_path_of(fm::drive_folder('C')), "C:\\");
  EXPECT_EQ(fm::windows_path_of("/etc/passwd"), std::nullopt);
}

TEST(MachineRoot, CurrentDirectoryCalls) {
  fs::create_directories(fm::drive_folder('C') / "FM" / "Flowmesh");
  // The drive letter is stored in upper case, the rest as typed, although the folders on disk are
  // FM and Flowmesh.
  EXPECT_EQ(SetCurrentDirectoryA("c:\\fm\\flowmesh"), TRUE);
  char buf[256];
  // On success the length leaves out the terminator: 14 here. Too small a buffer gives the size
  // needed with it, 15.
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), std::strlen("C:\\fm\\flowmesh"));
  EXPECT_STREQ(buf, "C:\\fm\\flowmesh");
  // Starts with text so that it can be seen to be emptied when the name does not fit.
  char small[4] = "xyz";
  EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), std::strlen("C:\\fm\\flowmesh") + 1);
  EXPECT_STREQ(small, "");

  // Only the last part is missing here, which gives "file not found"; in the next call its parent
  // is missing as well, which gives "path not found".
  EXPECT_EQ(SetCurrentDirectoryA("C:\\Nowhere"), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(SetCurrentDirectoryA("C:\\Nowhere\\deeper"), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // The refused calls left the directory alone, so the ".." below is taken from C:\fm\flowmesh.
  EXPECT_EQ(fm::current_directory(), "C:\\fm\\flowmesh");
  EXPECT_EQ(SetCurrentDirectoryA(".."), TRUE);
  EXPECT_EQ(fm::current_directory(), "C:\\fm");
}
