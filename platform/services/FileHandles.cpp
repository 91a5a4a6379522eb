// File handles: a table of open descriptors behind handle values of their own range, so that CloseHandle can tell
// them from process handles.
#include "platform/services/FileHandles.h"

#include "platform/services/MachineRoot.h"
#include "platform/services/WinError.h"
#include "platform/win/LastError.h"

#include <algorithm>
#include <limits>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct OpenFile {
  int fd = -1;
  int lock_fd = -1;  // a reading descriptor of the same file that holds the share locks
  bool readable = false;
  bool writable = false;
};

struct Table {
  std::mutex mu;
  std::map<std::uintptr_t, OpenFile> files;
  std::uintptr_t next = 0x7F000000;  // process handles count up from far below
  std::optional<DWORD> short_write;
  std::optional<DWORD> failed_write;
  std::optional<DWORD> failed_seek;
};

Table& table() {
  static Table* t = new Table;  // handles may be closed during exit
  return *t;
}

// The open file behind a handle, or nullopt with last error 6.
std::optional<OpenFile> file_of(HANDLE h) {
  auto& t = table();
  std::lock_guard lk(t.mu);
  auto it = t.files.find(reinterpret_cast<std::uintptr_t>(h));
  if (it == t.files.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  return it->second;
}

// A one-shot seam, taken.
std::optional<DWORD> take(std::optional<DWORD> Table::*seam) {
  auto& t = table();
  std::lock_guard lk(t.mu);
  std::optional<DWORD> v = t.*seam;
  (t.*seam).reset();
  return v;
}

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Share modes as advisory locks on two bytes far past any data, so that they hold between handles of this
// process and of others alike: every writer holds a read lock on one, every handle that denies writing on the
// other. A lock another open file description holds shows as a conflict to F_OFD_GETLK.
constexpr off_t kWriterByte = std::numeric_limits<off_t>::max() - 1;
constexpr off_t kDenyWriteByte = std::numeric_limits<off_t>::max() - 2;

struct flock one_byte(short type, off_t at) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  return fl;
}

bool locked_by_another(int fd, off_t at) {
  struct flock fl = one_byte(F_WRLCK, at);
  return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

void hold_share_lock(int fd, off_t at) {
  struct flock fl = one_byte(F_RDLCK, at);
  ::fcntl(fd, F_OFD_SETLK, &fl);
}

// False when the share modes of the open handles refuse this one; else its own locks are taken on a reading
// descriptor of its own (read locks need one, and a writer may not read), -1 when it needs none.
bool take_share_locks(const std::filesystem::path& path, bool writable, bool denies_write, int& lock_fd) {
  lock_fd = -1;
  if (!writable && !denies_write) return true;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // a file nobody may read takes part in no sharing
  if ((denies_write && locked_by_another(fd, kWriterByte)) || (writable && locked_by_another(fd, kDenyWriteByte))) {
    ::close(fd);
    return false;
  }
  if (writable) hold_share_lock(fd, kWriterByte);
  if (denies_write) hold_share_lock(fd, kDenyWriteByte);
  lock_fd = fd;
  return true;
}

}  // namespace

HANDLE CreateFileA(const char* name, DWORD access, DWORD share_mode, void*, DWORD disposition, DWORD, HANDLE) {
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const bool readable = access & GENERIC_READ, writable = access & GENERIC_WRITE;
  int flags = O_CLOEXEC | (readable && writable ? O_RDWR : writable ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT; break;  // cut only once the share modes allow the handle
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      if (!writable) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  const std::filesystem::path path = fm::map_path(name);
  const bool existed = fm::file_exists(path);
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    SetLastError(fm::win32_error_for_path(errno, path));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);  // folders and devices are not files here
    return INVALID_HANDLE_VALUE;
  }
  int lock_fd = -1;
  if (!take_share_locks(path, writable, !(share_mode & FILE_SHARE_WRITE), lock_fd)) {
    ::close(fd);
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  if ((disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && ::ftruncate(fd, 0) != 0) {
    const int e = errno;
    ::close(fd);
    if (lock_fd >= 0) ::close(lock_fd);
    SetLastError(fm::win32_error_from_errno(e));
    return INVALID_HANDLE_VALUE;
  }
  auto& t = table();
  std::lock_guard lk(t.mu);
  const std::uintptr_t h = t.next += 4;
  t.files[h] = OpenFile{fd, lock_fd, readable, writable};
  const bool reports_existing = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  SetLastError(reports_existing && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return reinterpret_cast<HANDLE>(h);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void*) {
  if (read) *read = 0;
  const auto f = file_of(file);
  if (!f) return FALSE;
  if (!f->readable) return fail(ERROR_ACCESS_DENIED);
  auto* p = static_cast<char*>(buffer);
  DWORD done = 0;
  while (done < count) {
    const ssize_t n = ::read(f->fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (read) *read = done;
      return done ? TRUE : fail(fm::win32_error_from_errno(errno));
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void*) {
  if (written) *written = 0;
  const auto f = file_of(file);
  if (!f) return FALSE;
  if (!f->writable) return fail(ERROR_ACCESS_DENIED);
  if (const auto code = take(&Table::failed_write)) return fail(*code);
  DWORD limit = count;
  DWORD stop_code = ERROR_SUCCESS;
  if (const auto bytes = take(&Table::short_write)) {
    limit = std::min(count, *bytes);
    stop_code = ERROR_DISK_FULL;
  }
  const auto* p = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < limit) {
    const ssize_t n = ::write(f->fd, p + done, limit - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      stop_code = fm::win32_error_from_errno(errno);
      break;
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  if (done == 0 && count > 0 && stop_code != ERROR_SUCCESS) return fail(stop_code);
  SetLastError(stop_code);
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method) {
  const auto f = file_of(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  if (const auto code = take(&Table::failed_seek)) {
    SetLastError(*code);
    return INVALID_SET_FILE_POINTER;
  }
  std::int64_t offset = distance;
  if (distance_high)
    offset = static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distance_high)) << 32) |
                                       static_cast<std::uint32_t>(distance));
  off_t base = 0;
  if (method == FILE_CURRENT) {
    base = ::lseek(f->fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st {};
    base = ::fstat(f->fd, &st) == 0 ? st.st_size : -1;
  } else if (method != FILE_BEGIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    SetLastError(fm::win32_error_from_errno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  // Computed unsigned so that a huge distance cannot overflow; a negative result is refused.
  const auto target = static_cast<std::int64_t>(static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(offset));
  if (target < 0 || (offset > 0 && target < base)) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  if (::lseek(f->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    SetLastError(fm::win32_error_from_errno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (distance_high) *distance_high = static_cast<LONG>(static_cast<std::uint64_t>(target) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<std::uint64_t>(target) & 0xFFFFFFFFu);
}

DWORD GetFileSize(HANDLE file, DWORD* size_high) {
  const auto f = file_of(file);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) {
    SetLastError(fm::win32_error_from_errno(errno));
    return INVALID_FILE_SIZE;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size_high) *size_high = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE file) {
  const auto f = file_of(file);
  if (!f) return FALSE;
  if (!f->writable) return fail(ERROR_ACCESS_DENIED);
  const off_t at = ::lseek(f->fd, 0, SEEK_CUR);
  if (at < 0 || ::ftruncate(f->fd, at) != 0) return fail(fm::win32_error_from_errno(errno));
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  const auto f = file_of(file);
  if (!f) return FALSE;
  if (::fsync(f->fd) != 0) return fail(fm::win32_error_from_errno(errno));
  return TRUE;
}

namespace fm {

BOOL close_file_handle(HANDLE handle) {
  int fd = -1, lock_fd = -1;
  {
    auto& t = table();
    std::lock_guard lk(t.mu);
    auto it = t.files.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.files.end()) return fail(ERROR_INVALID_HANDLE);
    fd = it->second.fd;
    lock_fd = it->second.lock_fd;
    t.files.erase(it);
  }
  ::close(fd);
  if (lock_fd >= 0) ::close(lock_fd);
  return TRUE;
}

std::size_t open_file_handles() {
  auto& t = table();
  std::lock_guard lk(t.mu);
  return t.files.size();
}

void short_next_file_write_for_test(DWORD bytes) {
  auto& t = table();
  std::lock_guard lk(t.mu);
  t.short_write = bytes;
}

void fail_next_file_write_for_test(DWORD code) {
  auto& t = table();
  std::lock_guard lk(t.mu);
  t.failed_write = code;
}

void fail_next_file_seek_for_test(DWORD code) {
  auto& t = table();
  std::lock_guard lk(t.mu);
  t.failed_seek = code;
}

void clear_file_seams_for_test() {
  auto& t = table();
  std::lock_guard lk(t.mu);
  t.short_write.reset();
  t.failed_write.reset();
  t.failed_seek.reset();
}

}  // namespace fm
