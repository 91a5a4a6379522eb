// The error catcher's log file: opened for reading and writing, created when missing, never truncated, and held
// with an exclusive lock of our own, so a second catcher aiming at the same file gets no log.
#pragma once

#include <string>
#include <string_view>

namespace flerror {

class ErrorLog {
 public:
  ErrorLog() = default;
  ~ErrorLog() { close(); }
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;

  // Opens the file of this Windows name (absolute or relative to the current directory); when it cannot and its
  // folder is missing, creates that one folder and tries once more. False, closed, on any other failure.
  bool open(const std::string& windows_name);
  void close();
  bool is_open() const { return m_fd >= 0; }
  // Appends the bytes at the end of the file; false when they did not all go.
  bool append(std::string_view bytes);

 private:
  bool open_once(const std::string& windows_name, bool to_end);
  int m_fd = -1;
};

// "%c, name, code, message\r\n" with the runtime's "%c" of the local time now.
std::string log_line(std::string_view control_name, long code, std::string_view message);

}  // namespace flerror
