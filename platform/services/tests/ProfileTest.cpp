// Settings files and the system version: where a bare file name is read, case, cutting to the capacity,
// defaults, numbers; the version and its overrides.
#include "platform/services/Profile.h"
#include "platform/services/SystemInfo.h"

#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/WinError.h"
#include "platform/win/LastError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
void write_windows_file(const std::string& windows_name, const std::string& text) {
  ASSERT_EQ(fm::replace_file_atomically(fm::map_path(windows_name), text), 0u);
}

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each oddity serves a check: the same key in an earlier section, blanks around the section's
    // name, the key and the value, a quoted value, one longer than the usual buffer, and a second
    // DLLName that must lose to the first.
    write_windows_file("C:\\Windows\\TPVERIX.INI",
                       "; settings\r\n"
                       "[Other]\r\nDLLName=other.dll\r\n"
                       "[ global ]\r\n"
                       "  dllname = vd103nt.dll  \r\n"
                       "DeviceID=\"COM3 101\"\r\n"
                       "LongName=" + std::string(40, 'x') + "\r\n"
                       "Debug=2\r\nNegative=-17 volts\r\nWord=abc\r\nHuge=99999999999\r\nDLLName=second.dll\r\n");
  }
  std::string read(const char* section, const char* key, DWORD size = 32, const char* file = "tpverix.ini",
                   DWORD* count = nullptr) {
    // One character more than the call is told about, filled with '#', so that a missing
    // terminator shows up as '#' in the text.
    std::string buf(size + 1, '#');
    const DWORD n = GetPrivateProfileStringA(section, key, "dflt", buf.data(), size, file);
    if (count) *count = n;
    // With a capacity of 0 nothing is written, not even a terminator, so the buffer is not read.
    return size ? std::string(buf.c_str()) : std::string();
  }
};

TEST_F(ProfileTest, TextsFromTheWindowsFolderWithoutCase) {
  DWORD n = 0;
  EXPECT_EQ(read("Global", "DLLName", 32, "TPVERIX.INI", &n), "vd103nt.dll");
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(read("GLOBAL", "deviceid"), "COM3 101");
  // The default is copied and counted like a value found: 4 characters for "dflt". A missing
  // section or file ends the same way.
  EXPECT_EQ(read("Global", "Missing", 32, "tpverix.ini", &n), "dflt");
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(read("Nowhere", "DLLName"), "dflt");
  EXPECT_EQ(read("Global", "DLLName", 32, "missing.ini"), "dflt");
  EXPECT_EQ(read("Global", "DLLName", 32, "C:\\Windows\\tpverix.ini"), "vd103nt.dll");
}

TEST_F(ProfileTest, TextsAreCutToTheCapacityLessOne) {
  DWORD n = 0;
  // Of the 40 characters 31 fit beside the terminator, and the count gives what was copied, not
  // the full length. A capacity of 1 leaves room for the terminator alone.
  EXPECT_EQ(read("Global", "LongName", 32, "tpverix.ini", &n), std::string(31, 'x'));
  EXPECT_EQ(n, 31u);
  EXPECT_EQ(read("Global", "DLLName", 1, "tpverix.ini", &n), "");
  EXPECT_EQ(n, 0u);
  char untouched = '#';
  EXPECT_EQ(GetPrivateProfileStringA("Global", "DLLName", "", &untouched, 0, "tpverix.ini"), 0u);
  EXPECT_EQ(untouched, '#');
}

TEST_F(ProfileTest, Numbers) {
  // Reading stops at the first character that is no digit, so "-17 volts" is -17. A key that is
  // there without a number gives 0 and not the default of 77, and a number too large stops at the
  // greatest int.
  struct Case {
    const char* key;
    int expected;
  } cases[] = {{"Debug", 2}, {"Negative", -17}, {"Word", 0}, {"Huge", 2147483647}, {"Missing", 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The call returns an unsigned value: -17 arrives as 4294967279 and needs the cast back.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("global", c.key, 77, "TPVERIX.INI")), c.expected);
  }
}

TEST(SystemVersion, SixOneUnlessSetOrGivenByTheEnvironment) {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwMajorVersion, 6u);
  EXPECT_EQ(v.dwMinorVersion, 1u);
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);

  ::setenv("FLOWMESH_OS_VERSION", "4.10 9x", 1);
  // The variable is read anew at this call, although the version was already asked for above. Its
  // "9x" changes the platform as well as the numbers.
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwMajorVersion, 4u);
  EXPECT_EQ(v.dwMinorVersion, 10u);
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
  // A version set by the program wins over the variable, which is still set during the next call,
  // and brings the platform back to NT.
  fm::set_os_version(5, 1);
  ASSERT_TRUE(GetVersionExA(&v));
  ::unsetenv("FLOWMESH_OS_VERSION");
  EXPECT_EQ(v.dwMajorVersion, 5u);
  EXPECT_EQ(v.dwMinorVersion, 1u);
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);

  // The size must cover the whole structure; one byte less is refused.
  v.dwOSVersionInfoSize = sizeof v - 1;
  EXPECT_FALSE(GetVersionExA(&v));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
