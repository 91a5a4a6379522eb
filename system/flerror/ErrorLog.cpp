/*
 * Keeps one descriptor, m_fd, on a log file and adds bytes at its end; -1 means closed. open()
 * first drops any file already held, then goes through open_once(), which maps the Windows name to
 * a host path, opens it and takes the lock. append() returns false unless an open() has succeeded
 * before it.
 */
#include "system/flerror/ErrorLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/services/MachineRoot.h"
#include "platform/services/TimeText.h"
#include "platform/win/Clock.h"

namespace flerror {

bool ErrorLog::open_once(const std::string& windows_name, bool to_end) {
  const std::string host = fm::map_path(windows_name).string();
  const int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // No sharing: the lock is per open file, so another catcher of this process is refused as well.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    // open() reads errno after this return: EACCES, unlike ENOENT, keeps it from trying to make a
    // folder. Setting it after close() keeps that call from overwriting it.
    errno = EACCES;
    return false;
  }
  if (to_end) ::lseek(fd, 0, SEEK_END);
  m_fd = fd;
  return true;
}

bool ErrorLog::open(const std::string& windows_name) {
  close();
  if (open_once(windows_name, true)) return true;
  if (errno != ENOENT) return false;
  const std::size_t slash = windows_name.rfind('\\');
  if (slash == std::string::npos) return false;
  const std::string folder = fm::map_path(windows_name.substr(0, slash)).string();
  // mkdir makes a single level: for C:\a\b\log.txt it makes b, and fails when a is missing too.
  if (::mkdir(folder.c_str(), 0755) != 0) return false;
  return open_once(windows_name, false);
}

void ErrorLog::close() {
  if (m_fd < 0) return;
  ::close(m_fd);
  m_fd = -1;
}

bool ErrorLog::append(std::string_view bytes) {
  if (m_fd < 0) return false;
  ::lseek(m_fd, 0, SEEK_END);
  // write may take fewer bytes than asked, so the rest goes round again.
  while (!bytes.empty()) {
    const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string log_line(std::string_view control_name, long code, std::string_view message) {
  const std::string when = fm::crt_strftime("%c", fm::clock_local_tm(fm::clock_unix_seconds()));
  return when + ", " + std::string(control_name) + ", " + std::to_string(code) + ", " + std::string(message) + "\r\n";
}

}  // namespace flerror
