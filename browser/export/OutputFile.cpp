#include "browser/export/OutputFile.h"

#include "platform/services/MachineRoot.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace kestraex {

namespace {
std::atomic<unsigned> g_serial{0};
}

OutputFile::OutputFile(std::string target) : m_target(std::move(target)) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open() {
  Discard();
  const std::filesystem::path host = fm::map_path(m_target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = host.filename().string() + "." + std::to_string(getpid()) + "." +
                             std::to_string(g_serial.fetch_add(1)) + ".tmp";
    const std::string path = (host.parent_path() / name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    m_file = fdopen(fd, "wb");
    if (!m_file) {
      ::close(fd);
      ::unlink(path.c_str());
      return false;
    }
    m_temporary = path;
    m_failed = false;
    return true;
  }
  return false;
}

bool OutputFile::Write(std::string_view bytes) {
  if (!m_file) return false;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) m_failed = true;
  return !m_failed;
}

bool OutputFile::Commit() {
  if (!m_file) return false;
  bool ok = !m_failed && std::fflush(m_file) == 0 && ::fsync(fileno(m_file)) == 0;
  ok = std::fclose(m_file) == 0 && ok;
  m_file = nullptr;
  if (ok) ok = std::rename(m_temporary.c_str(), fm::map_path(m_target).c_str()) == 0;
  if (!ok) ::unlink(m_temporary.c_str());
  m_temporary.clear();
  return ok;
}

void OutputFile::Discard() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
  m_temporary.clear();
}

}  // namespace kestraex
