/*
 * Collects output in a 64 KiB buffer, writes it to a temporary file and puts that in the target's
 * place with one rename. Open has to succeed before Write, Flush, Handle or Commit can do
 * anything. After a failed write m_failed makes Write and Flush refuse, so Commit removes the
 * temporary file instead of renaming it.
 */
#include "browser/export/OutputFile.h"

#include "platform/services/FileHandles.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/WinError.h"
#include "platform/win/LastError.h"

#include <atomic>
#include <cstdio>

#include <unistd.h>

namespace kestraex {

namespace {
std::atomic<unsigned> g_serial{0};
constexpr std::size_t kBufferBytes = 1 << 16;
}  // namespace

OutputFile::OutputFile(std::string target) : m_target(std::move(target)) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open() {
  Discard();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = m_target + "." + std::to_string(getpid()) + "." + std::to_string(g_serial.fetch_add(1)) + ".tmp";
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // Only a name collision is worth another serial number; other errors would repeat, so they
      // end the attempt at once.
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return false;
    }
    m_handle = h;
    m_temporary = name;
    m_failed = false;
    m_buffer.reserve(kBufferBytes);
    return true;
  }
  return false;
}

bool OutputFile::Flush() {
  if (!m_handle) return false;
  std::size_t at = 0;
  while (!m_failed && at < m_buffer.size()) {
    DWORD written = 0;
    const auto count = static_cast<DWORD>(m_buffer.size() - at);
    if (!WriteFile(m_handle, m_buffer.data() + at, count, &written, nullptr) || written != count) m_failed = true;
    at += written;
  }
  m_buffer.clear();
  return !m_failed;
}

bool OutputFile::Write(std::string_view bytes) {
  if (!m_handle || m_failed) return false;
  if (m_buffer.size() + bytes.size() > kBufferBytes && !Flush()) return false;
  // The buffer is empty here: had it held anything, a block this large would have forced the Flush
  // above. The assign therefore loses no earlier bytes.
  if (bytes.size() >= kBufferBytes) {
    m_buffer.assign(bytes);
    return Flush();
  }
  m_buffer.append(bytes);
  return true;
}

HANDLE OutputFile::Handle() {
  if (!m_handle) return nullptr;
  Flush();
  return m_handle;
}

bool OutputFile::Commit() {
  if (!m_handle) return false;
  bool ok = Flush() && FlushFileBuffers(m_handle);
  // CloseHandle stands first so that the handle is closed even when the flush failed.
  ok = CloseHandle(m_handle) && ok;
  m_handle = nullptr;
  const std::string temporary = fm::map_path(m_temporary).string();
  if (ok) ok = std::rename(temporary.c_str(), fm::map_path(m_target).c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  m_temporary.clear();
  return ok;
}

void OutputFile::Discard() {
  if (m_handle) CloseHandle(m_handle);
  m_handle = nullptr;
  m_buffer.clear();
  if (!m_temporary.empty()) ::unlink(fm::map_path(m_temporary).c_str());
  m_temporary.clear();
}

}  // namespace kestraex
