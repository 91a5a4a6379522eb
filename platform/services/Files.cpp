// File queries and changes over POSIX calls; every file written whole goes through replace_file_atomically.
#include "platform/services/Files.h"

#include "platform/com/HResult.h"
#include "platform/win/LastError.h"
#include "platform/services/MachineRoot.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Works on host paths through POSIX calls and std::filesystem, and turns errno values into Win32
// codes. The fm functions hand their result straight back, while the Win32 forms at the end refuse
// null names, map the rest to host paths and store the outcome as the thread's last error.
// copy_file reads its source into memory and ends in replace_file_atomically, the one place that
// writes file data. The two globals serve that function: one forces a disk-full failure, the other
// keeps temporary names apart.
std::atomic<bool> g_disk_full{false};
std::atomic<unsigned> g_temp_counter{0};

// A write may take only part of the data or be interrupted by a signal, so the loop drops what was
// taken and goes on until nothing is left. Empty data makes no call and succeeds.
DWORD write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fm::win32_error_from_errno(errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return ERROR_SUCCESS;
}

// Looks at the parent of p, not at p itself. A bare name such as a.txt has an empty parent, which
// stands for the process's working folder.
bool folder_exists(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p.parent_path().empty() ? fs::path(".") : p.parent_path(), ec);
}

}  // namespace

namespace fm {

DWORD win32_error_from_errno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    // On Linux EAGAIN has the same value, so it gets this code too and cannot have a case of its
    // own.
    case EWOULDBLOCK: return ERROR_LOCK_VIOLATION;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_GEN_FAILURE;
  }
}

DWORD win32_error_for_path(int err, const fs::path& path) {
  // ENOENT alone does not tell a missing file from a missing folder. For d/a.txt the answer is 2
  // while d exists and 3 once d is gone.
  if (err == ENOENT && !folder_exists(path)) return ERROR_PATH_NOT_FOUND;
  return win32_error_from_errno(err);
}

HRESULT hresult_from_errno(int err) { return HRESULT_FROM_WIN32(win32_error_from_errno(err)); }

bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::optional<std::uint64_t> file_size(const fs::path& path) {
  std::error_code ec;
  // Tested first so that a folder or a device gives nullopt; an empty file still gives 0.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

std::optional<std::string> read_whole_file(const fs::path& path) {
  std::error_code ec;
  // Turns a named pipe away before the open, which could otherwise block until a writer appears.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

std::optional<std::string> read_bounded_file(const fs::path& path, std::uint64_t max_bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  error.clear();
  if (!in) {
    error = "cannot be read";
    return std::nullopt;
  }
  // Read through the limit, not by the size the file claims: a pipe or a growing file has none.
  std::string text;
  char chunk[65536];
  // The last read usually comes up short and fails the stream, yet gcount still holds its bytes.
  // With a high enough limit, a file of 70000 bytes arrives as 65536, then 4464, then 0, which
  // ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    // Checked after each chunk, so the text passes the limit by at most one chunk before it is
    // dropped. Exactly max_bytes is still accepted.
    if (text.size() > max_bytes) {
      error = "is larger than " + std::to_string(max_bytes) + " bytes";
      return std::nullopt;
    }
  }
  if (in.bad()) {
    error = "cannot be read";
    return std::nullopt;
  }
  return text;
}

DWORD create_directory(const fs::path& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return ERROR_SUCCESS;
  // Answered here because the shared table would turn EEXIST into ERROR_FILE_EXISTS.
  if (errno == EEXIST) return ERROR_ALREADY_EXISTS;
  if (errno == ENOENT) return ERROR_PATH_NOT_FOUND;
  return win32_error_for_path(errno, path);
}

DWORD delete_file(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return ERROR_ACCESS_DENIED;
  if (::unlink(path.c_str()) == 0) return ERROR_SUCCESS;
  return win32_error_for_path(errno, path);
}

DWORD remove_directory(const fs::path& path) {
  std::error_code ec;
  // Left to rmdir, a plain file would fail with ENOTDIR and come back as ERROR_PATH_NOT_FOUND.
  if (fs::exists(path, ec) && !fs::is_directory(path, ec)) return ERROR_DIRECTORY;
  if (::rmdir(path.c_str()) == 0) return ERROR_SUCCESS;
  // POSIX lets rmdir report a folder with entries by either errno, and the table maps EEXIST to
  // something else.
  if (errno == ENOTEMPTY || errno == EEXIST) return ERROR_DIR_NOT_EMPTY;
  return win32_error_for_path(errno, path);
}

DWORD rename_file(const fs::path& from, const fs::path& to, bool replace) {
  std::error_code ec;
  if (!fs::exists(from, ec)) return win32_error_for_path(ENOENT, from);
  if (fs::exists(to, ec)) {
    // rename replaces an existing file without asking, so the refusal must come before it.
    if (!replace) return ERROR_ALREADY_EXISTS;
    if (fs::is_directory(to, ec)) return ERROR_ACCESS_DENIED;
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return ERROR_SUCCESS;
  return win32_error_for_path(errno, to);
}

DWORD copy_file(const fs::path& from, const fs::path& to, bool fail_if_exists) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) {
    if (fs::is_directory(from, ec)) return ERROR_ACCESS_DENIED;
    return win32_error_for_path(ENOENT, from);
  }
  if (fs::exists(to, ec)) {
    if (fail_if_exists) return ERROR_FILE_EXISTS;
    if (fs::is_directory(to, ec)) return ERROR_ACCESS_DENIED;
  }
  // The source is wholly in memory before the target is touched, so copying a file onto itself
  // keeps its contents.
  auto contents = read_whole_file(from);
  if (!contents) return ERROR_READ_FAULT;
  return replace_file_atomically(to, *contents);
}

DWORD replace_file_atomically(const fs::path& target, std::string_view contents, bool stop_before_rename) {
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return win32_error_for_path(ec.value(), target);
  // The temporary sits beside the target because rename cannot cross file systems. The process id
  // separates processes and the counter separates calls: for a.ini, process 41 first uses
  // a.ini.tmp.41.0.
  const fs::path temp = folder / (target.filename().string() + ".tmp." + std::to_string(::getpid()) + "." +
                                  std::to_string(g_temp_counter.fetch_add(1)));
  // O_EXCL makes a leftover file of the same name an error instead of writing over it.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return win32_error_for_path(errno, temp);
  DWORD err = g_disk_full ? ERROR_DISK_FULL : write_all(fd, contents);
  // From here on the first failure is the one kept. The flush comes before the rename so that the
  // target's name does not come to stand for data still waiting to reach the disk.
  if (err == ERROR_SUCCESS && ::fsync(fd) != 0) err = win32_error_from_errno(errno);
  // Closes whatever happened before, so the descriptor does not leak.
  if (::close(fd) != 0 && err == ERROR_SUCCESS) err = win32_error_from_errno(errno);
  if (err == ERROR_SUCCESS && stop_before_rename) err = ERROR_WRITE_FAULT;
  if (err == ERROR_SUCCESS && ::rename(temp.c_str(), target.c_str()) != 0) err = win32_error_for_path(errno, target);
  if (err != ERROR_SUCCESS) ::unlink(temp.c_str());
  return err;
}

void set_disk_full_for_test(bool full) { g_disk_full = full; }

}  // namespace fm

// ---------------------------------------------------------------- Win32 forms over Windows names

namespace {

// Stores the code on success too, so ERROR_SUCCESS overwrites what an earlier call left.
BOOL result(DWORD err) {
  SetLastError(err);
  return err == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace

DWORD GetFileAttributesA(const char* name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  const fs::path host = fm::map_path(name);
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) {
    SetLastError(fm::win32_error_for_path(errno, host));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attrs = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  // Judged by the owner's write bit alone, not by what this process may do. A file with mode 0444
  // gives 0x20 | 0x01 = 0x21.
  if (!(st.st_mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
  SetLastError(ERROR_SUCCESS);
  return attrs;
}

BOOL CreateDirectoryA(const char* name, const void*) {
  return result(name ? fm::create_directory(fm::map_path(name)) : ERROR_INVALID_PARAMETER);
}

BOOL RemoveDirectoryA(const char* name) {
  return result(name ? fm::remove_directory(fm::map_path(name)) : ERROR_INVALID_PARAMETER);
}

BOOL DeleteFileA(const char* name) {
  return result(name ? fm::delete_file(fm::map_path(name)) : ERROR_INVALID_PARAMETER);
}

BOOL MoveFileA(const char* from, const char* to) { return MoveFileExA(from, to, 0); }

BOOL MoveFileExA(const char* from, const char* to, DWORD flags) {
  if (!from || !to) return result(ERROR_INVALID_PARAMETER);
  // The replace bit is the only flag looked at; others are ignored.
  return result(fm::rename_file(fm::map_path(from), fm::map_path(to), (flags & MOVEFILE_REPLACE_EXISTING) != 0));
}

BOOL CopyFileA(const char* from, const char* to, BOOL fail_if_exists) {
  if (!from || !to) return result(ERROR_INVALID_PARAMETER);
  return result(fm::copy_file(fm::map_path(from), fm::map_path(to), fail_if_exists != FALSE));
}
