// CSdkLogFile and its size-warning thread.
#include "recorder/verixsdk/SdkLogFile.h"

#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fm::sdk {

namespace {

// Appends time-stamped lines to a log file and warns the user once the file grows past its limit.
// Write checks the size after each line and, when the warning is armed, disarms it and starts a
// detached thread that shows the box, so the logging caller does not wait for an answer. OK arms
// the warning again. The armed flag is shared with that thread, and a process-wide count lets
// WaitForWarnings block until the threads are done.
constexpr std::uint64_t kDefaultLimitKb = 1000;

// One warning box at a time over every log of the process.
std::mutex& warning_lock() {
  static std::mutex* m = new std::mutex;  // warning threads may still hold it at exit
  return *m;
}

struct RunningWarnings {
  std::mutex mu;
  std::condition_variable cv;
  int count = 0;
};

RunningWarnings& running() {
  static RunningWarnings* r = new RunningWarnings;
  return *r;
}

// Holds its own reference to the flag, so it can finish after the log object is destroyed.
void LogSizeWarningThread(std::shared_ptr<std::atomic<int>> armed) {
  {
    std::lock_guard one_box(warning_lock());
    armed->store(0);
    if (MessageBox(nullptr, "Log file length has exceeded the maximum limit", "Log- Warning", MB_OKCANCEL) == IDOK) {
      armed->store(1);
    }
  }
  RunningWarnings& r = running();
  std::lock_guard lk(r.mu);
  --r.count;
  r.cv.notify_all();
}

std::string time_prefix() {
  const std::tm t = fm::clock_local_tm(fm::clock_unix_seconds());
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d  ", t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
  return buf;
}

}  // namespace

// A limit of zero or less falls back to 1000 KB, which is 1,024,000 bytes. With an empty name no
// file is opened and Write does nothing.
CSdkLogFile::CSdkLogFile(std::string file_name, long limit_kb, bool warning_armed)
    : m_file_name(std::move(file_name)),
      m_limit_bytes((limit_kb > 0 ? static_cast<std::uint64_t>(limit_kb) : kDefaultLimitKb) * 1024),
      m_warning_armed(std::make_shared<std::atomic<int>>(warning_armed ? 1 : 0)) {
  if (m_file_name.empty()) return;
  const std::string host = fm::map_path(m_file_name).string();
  m_fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (m_fd < 0) MessageBox(nullptr, "Unable to open Log file for writing", "Log", MB_OK);
}

CSdkLogFile::~CSdkLogFile() {
  if (m_fd >= 0) ::close(m_fd);
}

void CSdkLogFile::Empty() {
  if (m_fd >= 0 && ::ftruncate(m_fd, 0) != 0) {
    // Nothing to report: the log only traces, and the next lines still go to the end.
  }
}

void CSdkLogFile::Write(std::string_view text) {
  if (m_fd < 0 || text.empty()) return;
  const std::string line = time_prefix() + std::string(text) + "\r\n";
  std::size_t done = 0;
  // A write may take only part of the line, so the loop continues from what was accepted and gives
  // up on an error.
  while (done < line.size()) {
    const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  struct stat st {};
  if (m_warning_armed->load() != 0 && ::fstat(m_fd, &st) == 0 &&
      static_cast<std::uint64_t>(st.st_size) > m_limit_bytes) {
    m_warning_armed->store(0);
    {
      RunningWarnings& r = running();
      std::lock_guard lk(r.mu);
      // Counted before the thread starts, so a WaitForWarnings call made right after this Write
      // cannot miss it.
      ++r.count;
    }
    std::thread(LogSizeWarningThread, m_warning_armed).detach();
  }
}

void CSdkLogFile::WaitForWarnings() {
  RunningWarnings& r = running();
  std::unique_lock lk(r.mu);
  r.cv.wait(lk, [&] { return r.count == 0; });
}

}  // namespace fm::sdk
