// Drive types, file modification times and the SearchPath lookup (the current folder, then the program folder).
#pragma once

#include "platform/com/WinTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;

// "C:\" and the other letters are fixed disks unless a test says otherwise; "\\server\share\" is remote.
UINT GetDriveTypeA(const char* root);
inline UINT GetDriveType(const char* root) { return GetDriveTypeA(root); }

// Looks `file` (with `extension` added when it has none) up in `path` (folders separated by ';'), or, with no
// path, in the current folder and then the program folder. A name with a folder of its own is only checked.
// Gives the full Windows name's length (without terminator) when it fits `chars`, the size needed otherwise,
// and 0 with ERROR_FILE_NOT_FOUND when nothing was found. `file_part` (may be null) points at the name's file part.
DWORD SearchPathA(const char* path, const char* file, const char* extension, DWORD chars, char* buffer,
                  char** file_part);

namespace fm {

// The same lookup without buffers: the full Windows name, or nullopt.
std::optional<std::string> search_path(std::optional<std::string_view> path, std::string_view file);

// The folder a program was started from, in Windows form ("C:\KESTRA"); empty: none (searches skip it).
void set_program_folder(std::string windows_folder);
std::string program_folder();

// Seconds since 1970 of a file's last change (Windows name); nullopt when it does not exist.
std::optional<std::int64_t> modification_time(std::string_view windows_name);

// Test seam: the type a drive letter reports (DRIVE_REMOVABLE, ...); reset_volumes_for_test makes all fixed.
void set_drive_type_for_test(char letter, UINT type);
void reset_volumes_for_test();

}  // namespace fm

// Short names are the names themselves (no 8.3 forms here): the full Windows name of an existing file or folder,
// its length without terminator when it fits `chars`, else the size needed. 0 with ERROR_FILE_NOT_FOUND (2) or
// ERROR_PATH_NOT_FOUND (3) for a missing one, and ERROR_FILENAME_EXCED_RANGE (206) when the name is longer than the
// short-name limit (MAX_PATH - 1 unless a test sets it).
DWORD GetShortPathNameA(const char* long_path, char* short_path, DWORD chars);
inline DWORD GetShortPathName(const char* l, char* s, DWORD c) { return GetShortPathNameA(l, s, c); }

namespace fm {

// What makes two names one file: its device and inode (a hard link, a symbolic link or another spelling of the
// name gives the same). nullopt when the file does not exist.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> file_identity(std::string_view windows_name);
// Both exist and are one file.
bool same_file(std::string_view windows_a, std::string_view windows_b);

// Test seam: names longer than this have no short form (0: back to MAX_PATH - 1).
void set_short_name_limit_for_test(DWORD chars);

}  // namespace fm
