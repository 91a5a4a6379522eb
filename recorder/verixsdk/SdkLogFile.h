// The device SDK's trace file: one line per call, "HH:MM:SS  text" CR LF, appended to a file that several
// controls may share. Past its size limit the file warns once, from a worker thread, in a box that one process-
// wide lock keeps to one at a time; the user's OK re-arms the warning, Cancel ends it for this log.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace fm::sdk {

class CSdkLogFile {
 public:
  // Opens (creates, never truncates) the file, a name without a folder in the current folder. An empty name
  // gives no file; a file that cannot be opened gives the box "Unable to open Log file for writing" and no file.
  // A limit of 0 KB stands for 1000 KB.
  CSdkLogFile(std::string file_name, long limit_kb, bool warning_armed);
  ~CSdkLogFile();
  CSdkLogFile(const CSdkLogFile&) = delete;
  CSdkLogFile& operator=(const CSdkLogFile&) = delete;

  void Empty();                     // length 0
  void Write(std::string_view text);  // one line at the end; nothing without a file or for an empty text

  bool is_open() const { return m_fd >= 0; }
  std::uint64_t limit_bytes() const { return m_limit_bytes; }
  bool warning_armed() const { return m_warning_armed->load() != 0; }

  // Until no size warning of the process is up (tests; a program before it ends).
  static void WaitForWarnings();

 private:
  std::string m_file_name;
  std::uint64_t m_limit_bytes;
  int m_fd = -1;
  // Shared with the warning thread, which may outlive this log.
  std::shared_ptr<std::atomic<int>> m_warning_armed;
};

}  // namespace fm::sdk
