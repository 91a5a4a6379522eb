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
