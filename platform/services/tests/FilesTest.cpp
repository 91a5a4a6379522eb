/*
 * Checks how host errors turn into Win32 codes and HRESULTs, that replacing a file takes effect
 * wholly or not at all, and that the Win32 file calls find Windows names without regard to case.
 * Effects are read back from the host folders through drive_folder and map_path, so both a call's
 * result and what it left on disk are seen. Within a test the steps build on each other, each
 * starting from the files the earlier ones left.
 */
#include "platform/services/Files.h"

#include "platform/com/HResult.h"
#include "platform/win/LastError.h"
#include "platform/services/MachineRoot.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace fs = std::filesystem;

namespace {

// Sorted because a directory iterator promises no order. A folder that does not exist makes the
// iterator throw.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(Files, ErrnoBecomesWindowsCodes) {
  struct Case { int err; DWORD code; };
  const Case cases[] = {{EEXIST, 80}, {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {ENOSPC, 112}, {EBUSY, 32}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(fm::win32_error_from_errno(c.err), c.code) << c.err;
  // The Win32 code goes into the low 16 bits under 0x8007: ENOSPC becomes 112, which is 0x70,
  // giving 0x80070070.
  EXPECT_EQ(static_cast<std::uint32_t>(fm::hresult_from_errno(ENOSPC)), 0x80070070u);
  EXPECT_EQ(static_cast<std::uint32_t>(fm::hresult_from_errno(ENOENT)), 0x80070002u);
  const fs::path c = fm::drive_folder('C');
  // ENOENT alone does not say whether the file or its folder is missing, so the path is needed:
  // the drive folder exists, the folder "no" does not.
  EXPECT_EQ(fm::win32_error_for_path(ENOENT, c / "missing.txt"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(fm::win32_error_for_path(ENOENT, c / "no" / "missing.txt"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Files, AtomicReplaceWritesWholeOrNothing) {
  const fs::path file = fm::drive_folder('C') / "bwl" / "fm.cfg";
  ASSERT_EQ(fm::replace_file_atomically(file, "first"), static_cast<DWORD>(ERROR_SUCCESS));  // folder created
  EXPECT_EQ(fm::read_whole_file(file), "first");
  EXPECT_EQ(fm::file_size(file), 5u);

  EXPECT_EQ(fm::replace_file_atomically(file, "second", /*stop_before_rename=*/true),
            static_cast<DWORD>(ERROR_WRITE_FAULT));
  // This switch stays on until it is turned off, so it must be cleared before the replacement
  // further down that has to succeed.
  fm::set_disk_full_for_test(true);
  EXPECT_EQ(fm::replace_file_atomically(file, "third"), static_cast<DWORD>(ERROR_DISK_FULL));
  fm::set_disk_full_for_test(false);
  EXPECT_EQ(fm::read_whole_file(file), "first");
  EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"fm.cfg"});  // no temporaries left

  // Empty text is a valid content: the file stays, with size 0, where a missing file would give
  // nullopt.
  ASSERT_EQ(fm::replace_file_atomically(file, ""), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(fm::file_size(file), 0u);
  EXPECT_EQ(fm::file_size(file.parent_path()), std::nullopt);  // a folder has no size
  EXPECT_EQ(fm::file_size(file.parent_path() / "none"), std::nullopt);
}

TEST(Files, Win32CallsOnWindowsNames) {
  EXPECT_EQ(GetFileAttributesA("C:\\FM"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(CreateDirectoryA("C:\\FM\\Flowmesh", nullptr), FALSE);  // one level only
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ASSERT_EQ(CreateDirectoryA("C:\\FM", nullptr), TRUE);
  // "c:\fm" finds the existing FM instead of making a second folder, while the new folder keeps
  // the spelling given here.
  ASSERT_EQ(CreateDirectoryA("c:\\fm\\Flowmesh", nullptr), TRUE);
  EXPECT_EQ(CreateDirectoryA("C:\\FM\\FLOWMESH", nullptr), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(fs::is_directory(fm::drive_folder('C') / "FM" / "Flowmesh"));
  EXPECT_EQ(GetFileAttributesA("c:\\fm") & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);

  ASSERT_EQ(fm::replace_file_atomically(fm::map_path("C:\\FM\\Flowmesh\\Error.txt"), "log"),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(CopyFileA("C:\\FM\\Flowmesh\\error.TXT", "C:\\FM\\copy.txt", TRUE), TRUE);
  // COPY.txt names the copy.txt just made, and TRUE forbids overwriting, so the call fails. With
  // FALSE the same copy goes through.
  EXPECT_EQ(CopyFileA("C:\\FM\\Flowmesh\\Error.txt", "C:\\FM\\COPY.txt", TRUE), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(CopyFileA("C:\\FM\\Flowmesh\\Error.txt", "C:\\FM\\COPY.txt", FALSE), TRUE);
  // The target differs from Error.txt only in case, so it counts as existing and nothing is moved.
  EXPECT_EQ(MoveFileA("C:\\FM\\copy.txt", "C:\\FM\\Flowmesh\\error.txt"), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(MoveFileExA("C:\\FM\\copy.txt", "C:\\FM\\moved.txt", 0), TRUE);
  EXPECT_EQ(fm::read_whole_file(fm::map_path("C:\\FM\\MOVED.TXT")), "log");
  EXPECT_EQ(DeleteFileA("C:\\FM\\Moved.txt"), TRUE);
  EXPECT_EQ(DeleteFileA("C:\\FM\\Moved.txt"), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Flowmesh is still inside, so the folder may not be removed.
  EXPECT_EQ(RemoveDirectoryA("C:\\FM"), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_EQ(names_in(fm::drive_folder('C') / "FM"), (std::vector<std::string>{"Flowmesh"}));
}
