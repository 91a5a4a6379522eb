// Files: queries, folders, delete, rename, copy and atomic replace, with errno turned into Win32 codes.
// The fm:: calls take host paths (already mapped); the Win32 calls take Windows names, map them through the
// machine root and leave their code in GetLastError.
#pragma once

#include "platform/com/WinTypes.h"
#include "platform/services/WinError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fm {

// EEXIST 80, ENOENT 2, EACCES 5, ENOSPC 112, ... (ERROR_GEN_FAILURE for the rest).
DWORD win32_error_from_errno(int err);
// The same, with ENOENT told apart: ERROR_PATH_NOT_FOUND (3) when the folder of path is missing.
DWORD win32_error_for_path(int err, const std::filesystem::path& path);
// 0x8007xxxx.
HRESULT hresult_from_errno(int err);

bool file_exists(const std::filesystem::path& path);  // a file or a folder
// The size of a regular file; nullopt (the "invalid size" answer) when missing or not a file.
std::optional<std::uint64_t> file_size(const std::filesystem::path& path);
std::optional<std::string> read_whole_file(const std::filesystem::path& path);
// The same for files read whole into memory (layouts, hives, scenarios): a file above max_bytes is refused.
// error says why there is no text: "cannot be read" or "is larger than <max_bytes> bytes".
std::optional<std::string> read_bounded_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                             std::string& error);

DWORD create_directory(const std::filesystem::path& path);  // one level: ERROR_ALREADY_EXISTS, ERROR_PATH_NOT_FOUND
DWORD delete_file(const std::filesystem::path& path);       // files only
DWORD remove_directory(const std::filesystem::path& path);  // empty folders only
// Without replace, an existing target is refused with ERROR_ALREADY_EXISTS.
DWORD rename_file(const std::filesystem::path& from, const std::filesystem::path& to, bool replace = false);
// With fail_if_exists, an existing target is refused with ERROR_FILE_EXISTS. Written whole, then renamed.
DWORD copy_file(const std::filesystem::path& from, const std::filesystem::path& to, bool fail_if_exists);

// Writes the whole contents to a unique temporary name in the target's folder, flushes it, then renames it over
// the target, so readers see the old file or the new one, never a part. The folder is created when missing.
// stop_before_rename (test seam): the temporary is removed and the call fails with ERROR_WRITE_FAULT, as when the
// process dies between the write and the rename.
DWORD replace_file_atomically(const std::filesystem::path& target, std::string_view contents,
                              bool stop_before_rename = false);

// Test seam: the next atomic replaces fail as on a full disk (ERROR_DISK_FULL) until cleared.
void set_disk_full_for_test(bool full);

}  // namespace fm

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;

DWORD GetFileAttributesA(const char* name);
BOOL CreateDirectoryA(const char* name, const void* security);
BOOL RemoveDirectoryA(const char* name);
BOOL DeleteFileA(const char* name);
BOOL MoveFileA(const char* from, const char* to);
BOOL MoveFileExA(const char* from, const char* to, DWORD flags);
BOOL CopyFileA(const char* from, const char* to, BOOL fail_if_exists);
inline DWORD GetFileAttributes(const char* n) { return GetFileAttributesA(n); }
inline BOOL CreateDirectory(const char* n, const void* s) { return CreateDirectoryA(n, s); }
inline BOOL RemoveDirectory(const char* n) { return RemoveDirectoryA(n); }
inline BOOL DeleteFile(const char* n) { return DeleteFileA(n); }
inline BOOL MoveFile(const char* f, const char* t) { return MoveFileA(f, t); }
inline BOOL MoveFileEx(const char* f, const char* t, DWORD x) { return MoveFileExA(f, t, x); }
inline BOOL CopyFile(const char* f, const char* t, BOOL x) { return CopyFileA(f, t, x); }
