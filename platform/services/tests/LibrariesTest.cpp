// Libraries by name: found without case in the drivers folder only, entries of the library itself, load counts,
// and the seams (a library that will not load, a hidden entry).
#include "platform/services/Libraries.h"

#include "platform/services/MachineRoot.h"
#include "platform/services/WinError.h"
#include "platform/win/LastError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Gives each test one real shared library in the drivers folder and checks afterwards that the
// test freed each load it took.
class LibrariesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so the build folder can be relied on
    // below.
    const char* build = std::getenv("FLOWMESH_BUILD");
    ASSERT_NE(build, nullptr);
    drivers_ = fm::map_path(std::string(fm::kDriversFolder));
    fs::create_directories(drivers_);
    // The name on disk is lower case, so requests in other cases test the lookup. copy_file throws
    // if the target exists, so each test needs a root without it.
    fs::copy_file(fs::path(build) / "lib" / "libfmtestlib.so", drivers_ / "vd2s32.dll");
    // Taken as a base because the tests compare differences, not absolute counts.
    base_loads_ = fm::loaded_library_count();
  }
  void TearDown() override { EXPECT_EQ(fm::loaded_library_count(), base_loads_) << "a load was not freed"; }

  using Entry = int (*)(const char*);
  fs::path drivers_;
  int base_loads_ = 0;
};

TEST_F(LibrariesTest, BareNameFoundWithoutCaseAndItsOwnEntryCalled) {
  HMODULE h = LoadLibraryA("VD2S32.DLL");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(fm::library_file_name(h), "vd2s32.dll");
  auto entry = reinterpret_cast<Entry>(GetProcAddress(h, "fm_test_entry"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry("abc"), 1003);
  // strlen is reachable through the library's dependencies, but it is not one of its entries.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(h, "strlen"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(h, "no_such_entry"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(LibrariesTest, NamesThatAreRefusedGive126) {
  fs::create_directories(fm::map_path("C:\\x"));
  // A loadable copy really exists in C:\x, so the names that point there are refused for their
  // form and not because the file is absent.
  fs::copy_file(drivers_ / "vd2s32.dll", fm::map_path("C:\\x\\vd2s32.dll"));
  for (const char* name : {"C:\\x\\vd2s32.dll", "..\\x\\vd2s32.dll", "System32/vd2s32.dll", "", "missing.dll",
                           "..", "C:vd2s32.dll"}) {
    SCOPED_TRACE(name);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(name), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  }
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

TEST_F(LibrariesTest, AnExtensionIsAddedAndRepeatedLoadsCount) {
  HMODULE a = LoadLibraryA("vd2s32");
  HMODULE b = LoadLibraryA("Vd2S32.dll");
  ASSERT_NE(a, nullptr);
  // Both spellings give one handle, but the count is of loads and not of libraries, so it rises by
  // 2.
  EXPECT_EQ(a, b);
  EXPECT_EQ(fm::loaded_library_count(), base_loads_ + 2);
  // Gives up one of the two loads; the library stays usable through the other handle, which has
  // the same value.
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_NE(GetProcAddress(b, "fm_test_entry"), nullptr) << "one load is still held";
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_EQ(fm::loaded_library_count(), base_loads_);
  SetLastError(0);
  // Both loads are gone, so a third free is refused, and the old handle no longer gives entries.
  EXPECT_FALSE(FreeLibrary(b));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetProcAddress(b, "fm_test_entry"), nullptr);
}

TEST_F(LibrariesTest, SeamsRefuseTheLoadAndHideAnEntry) {
  // The seams match names without case too: the one set here differs in spelling from the name
  // loaded below.
  fm::fail_library_load_for_test("VD2S32.dll");
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("vd2s32.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // Without this reset the load below would still be refused and the hidden entry could not be
  // tested.
  fm::library_seams_reset_for_test();
  fm::hide_library_entry_for_test("VD2S32.DLL", "fm_test_entry");
  HMODULE h = LoadLibraryA("vd2s32.dll");
  ASSERT_NE(h, nullptr);
  // Only the lookup is refused. The load itself succeeded, so it still has to be freed or TearDown
  // reports it.
  EXPECT_EQ(GetProcAddress(h, "fm_test_entry"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(h));
}

}  // namespace
