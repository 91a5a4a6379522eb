// File handles over POSIX descriptors: CreateFileA on Windows names (mapped through the machine root), reads and
// writes at the handle's own position, seeks, size, truncation and flushes. Failures leave their Win32 code in
// GetLastError: 80 the file exists, 2 no such file, 3 no such folder, 5 not allowed, 112 disk full (also left by
// a write that wrote fewer bytes than asked), 6 for any call on something that is not an open file.
// Share modes are advisory locks between every handle, in this process or another: a handle without
// FILE_SHARE_WRITE cannot open while another holds the file for writing, nor a writer while such a handle is open
// (32, ERROR_SHARING_VIOLATION). Reading is never denied. The sequential hint is accepted and not enforced.
// CloseHandle (Process.h) closes files too.
#pragma once

#include "platform/com/WinTypes.h"
#include "platform/services/Files.h"

#include <cstdint>

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// INVALID_HANDLE_VALUE on failure. CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed with last error
// 183 (ERROR_ALREADY_EXISTS); OPEN_ALWAYS keeps the contents. A folder cannot be opened (5).
HANDLE CreateFileA(const char* name, DWORD access, DWORD share_mode, void* security, DWORD disposition,
                   DWORD flags, HANDLE template_file);
inline HANDLE CreateFile(const char* n, DWORD a, DWORD s, void* sec, DWORD d, DWORD f, HANDLE t) {
  return CreateFileA(n, a, s, sec, d, f, t);
}
// Reads up to `count` bytes; fewer only at the end of the file (0 there, still TRUE).
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* overlapped);
// A write that stops part way is TRUE with the bytes written and the cause (112 when the disk filled) as last
// error; one that writes nothing is FALSE.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void* overlapped);
// The distance is the signed 32-bit `distance` alone when `distance_high` is null, else the signed 64-bit pair.
// Returns the low 32 bits of the new position (the high ones in *distance_high); a position before the start
// fails with 131 (ERROR_NEGATIVE_SEEK) and moves nothing.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method);
DWORD GetFileSize(HANDLE file, DWORD* size_high);
// Cuts (or extends) the file at the handle's position.
BOOL SetEndOfFile(HANDLE file);
// fsync.
BOOL FlushFileBuffers(HANDLE file);
BOOL CloseHandle(HANDLE handle);

namespace fm {

// CloseHandle's part for files: FALSE with 6 when `handle` is not an open file.
BOOL close_file_handle(HANDLE handle);
// Open file handles, for tests.
std::size_t open_file_handles();

// Test seams, each for the next call of its kind on any handle (cleared before every test):
// the next write writes only `bytes` (at most what it was asked) and leaves 112;
void short_next_file_write_for_test(DWORD bytes);
// the next write writes nothing and fails with `code`;
void fail_next_file_write_for_test(DWORD code = ERROR_DISK_FULL);
// the next SetFilePointer fails with `code` and moves nothing.
void fail_next_file_seek_for_test(DWORD code = ERROR_SEEK);
void clear_file_seams_for_test();

}  // namespace fm
