/*
 * Checks how Windows drive and file names are answered from the test's machine root: the type of a
 * drive, the search for a file, the results in caller's buffers and the time of last change. Files
 * are made through the mapped path and then asked for by their Windows names. The search depends
 * on the current folder and the program folder, which are shared state, so the order of the steps
 * in its test matters.
 */
#include "platform/services/Volumes.h"

#include "platform/services/MachineRoot.h"
#include "platform/win/LastError.h"

#include <gtest/gtest.h>

#include <sys/time.h>
#include <filesystem>
#include <fstream>

namespace {

void Touch(const std::string& windowsName) {
  std::filesystem::path host = fm::map_path(windowsName);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host) << "x";
}

TEST(Volumes, DriveTypes) {
  EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA("\\\\server\\share\\"), DRIVE_REMOTE);
  // Set with a small letter and asked with a capital: the drive's letter has no case.
  fm::set_drive_type_for_test('d', DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveTypeA("D:\\"), DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveTypeA("1:\\"), DRIVE_NO_ROOT_DIR);
}

TEST(Volumes, SearchPathLooksInTheCurrentFolderThenTheProgramFolder) {
  Touch("C:\\KESTRA\\TAVISPAR.BIN");
  Touch("C:\\work\\other.bin");
  ASSERT_TRUE(fm::set_current_directory("C:\\work"));
  // Comes before the program folder is set: the file exists, but not in a place that is searched.
  EXPECT_EQ(fm::search_path(std::nullopt, "TAVISPAR.BIN"), std::nullopt);
  fm::set_program_folder("C:\\KESTRA");
  // The result keeps the spelling that was asked for, not the one on the disk.
  EXPECT_EQ(fm::search_path(std::nullopt, "tavispar.bin"), "C:\\KESTRA\\tavispar.bin");
  Touch("C:\\work\\TAVISPAR.BIN");
  // Both folders now hold the file, and the current one wins.
  EXPECT_EQ(fm::search_path(std::nullopt, "TAVISPAR.BIN"), "C:\\work\\TAVISPAR.BIN");
  EXPECT_EQ(fm::search_path(std::nullopt, "C:\\KESTRA\\TAVISPAR.BIN"), "C:\\KESTRA\\TAVISPAR.BIN");
  // A given list is searched in order, and a folder that does not exist is passed over.
  EXPECT_EQ(fm::search_path(std::string_view("C:\\none;C:\\KESTRA"), "TAVISPAR.BIN"), "C:\\KESTRA\\TAVISPAR.BIN");
  EXPECT_EQ(fm::search_path(std::nullopt, "C:\\work"), std::nullopt);  // a folder is no file
}

TEST(Volumes, SearchPathBuffers) {
  Touch("C:\\work\\other.bin");
  char small[8];
  // The full name has 17 characters. Eight do not hold it, so the answer is 18, the size needed
  // with the terminator; with room enough it is 17, without it.
  EXPECT_EQ(SearchPathA("C:\\work", "other", ".bin", sizeof small, small, nullptr), 18u);
  char buf[64];
  char* part = nullptr;
  EXPECT_EQ(SearchPathA("C:\\work", "other", ".bin", sizeof buf, buf, &part), 17u);
  EXPECT_STREQ(buf, "C:\\work\\other.bin");
  // Points at the file's name inside the buffer, so it is good only as long as the buffer is.
  EXPECT_STREQ(part, "other.bin");
  EXPECT_EQ(SearchPathA("C:\\work", "none.bin", nullptr, sizeof buf, buf, &part), 0u);
  EXPECT_EQ(GetLastError(), 2u);
}

TEST(Volumes, ModificationTime) {
  Touch("C:\\d\\x.ktq");
  const timeval times[2] = {{1798380187, 0}, {1798380187, 0}};
  ASSERT_EQ(::utimes(fm::map_path("C:\\d\\x.ktq").c_str(), times), 0);
  EXPECT_EQ(fm::modification_time("C:\\d\\x.ktq"), 1798380187);
  EXPECT_EQ(fm::modification_time("C:\\d\\none.ktq"), std::nullopt);
}

}  // namespace
