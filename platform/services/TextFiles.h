// Text-mode files as the C runtime keeps them: CR LF read as LF, LF written as CR LF.
#pragma once

#include "platform/com/WinTypes.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace fm {

// Reads a text file line by line ("rt").
class TextReader {
 public:
  TextReader() = default;
  ~TextReader() { close(); }
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  DWORD open(const std::filesystem::path& host_path);  // ERROR_SUCCESS or the Win32 code
  bool is_open() const { return m_file != nullptr; }
  void close();

  // fgets with a buffer of `capacity` characters: at most capacity - 1 characters, through the line's '\n' (kept).
  // A longer line comes back in pieces. false at the end of the file with nothing read.
  bool read_piece(std::string& out, std::size_t capacity = 256);
  // A whole line, without its end; a last line without one counts. false at the end of the file. At most
  // max_chars + 1 characters of the line are kept (the rest is passed over), so that a caller bounding what it
  // holds sees a line beyond its bound without holding it whole.
  bool read_line(std::string& out, std::size_t max_chars = std::string::npos - 1);
  void rewind();

 private:
  int next();  // the next character, CR LF as '\n'; EOF at the end
  std::FILE* m_file = nullptr;
};

// LF -> CR LF (a CR LF already there stays one).
std::string to_crlf(std::string_view text);
// Appends in text mode ("at"): creates the file when missing, LF written as CR LF, one write.
DWORD append_text(const std::filesystem::path& host_path, std::string_view text);

}  // namespace fm
