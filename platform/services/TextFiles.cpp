/*
 * Reads text files character by character with CR LF folded to LF, and appends text with LF turned
 * into CR LF. Both reading methods draw on next(), so a CR LF pair counts as one character against
 * their limits. Opening drops the file held before, and a reader without a file answers false.
 */
#include "platform/services/TextFiles.h"

#include "platform/services/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace fm {

DWORD TextReader::open(const std::filesystem::path& host_path) {
  close();
  std::error_code ec;
  if (std::filesystem::is_directory(host_path, ec)) return ERROR_ACCESS_DENIED;
  m_file = std::fopen(host_path.c_str(), "rb");
  return m_file ? ERROR_SUCCESS : win32_error_for_path(errno, host_path);
}

void TextReader::close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

int TextReader::next() {
  int c = std::fgetc(m_file);
  if (c == '\r') {
    // Looks one character ahead and pushes it back unless it is LF, so a lone CR comes through:
    // "a\rb" gives three characters.
    int d = std::fgetc(m_file);
    if (d == '\n') return '\n';
    if (d != EOF) std::ungetc(d, m_file);
  }
  return c;
}

bool TextReader::read_piece(std::string& out, std::size_t capacity) {
  out.clear();
  if (!m_file || capacity < 2) return false;
  while (out.size() < capacity - 1) {
    int c = next();
    if (c == EOF) break;
    out += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !out.empty();
}

bool TextReader::read_line(std::string& out, std::size_t max_chars) {
  out.clear();
  if (!m_file) return false;
  int c;
  bool any = false;
  while ((c = next()) != EOF) {
    any = true;
    if (c == '\n') return true;
    // Characters past the limit are still consumed, so the next call starts on the next line:
    // max_chars 3 keeps "abcd" of "abcdef".
    if (out.size() <= max_chars) out += static_cast<char>(c);
  }
  return any;
}

void TextReader::rewind() {
  if (m_file) std::rewind(m_file);
}

std::string to_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

DWORD append_text(const std::filesystem::path& host_path, std::string_view text) {
  int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return win32_error_for_path(errno, host_path);
  const std::string data = to_crlf(text);
  std::string_view rest = data;
  DWORD err = ERROR_SUCCESS;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = win32_error_from_errno(errno);
      break;
    }
    // A write may take only part of the data, so the loop goes on with the rest.
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // Closing can report a late write failure; an earlier error takes precedence.
  if (::close(fd) != 0 && err == ERROR_SUCCESS) err = win32_error_from_errno(errno);
  return err;
}

}  // namespace fm
