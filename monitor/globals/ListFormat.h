// The program's text files in the runtime's list format: items separated by commas without blanks, texts in
// double quotes, numbers with a point whatever the locale and no zero before it (".07"), each line ended by
// CR LF. ListFile keeps such a file open and writes whole lines to it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "platform/com/WinTypes.h"

namespace pulsara {

// One item of a line: a text (quoted as it stands), a single (at most 7 significant digits) or a double.
class ListItem {
 public:
  ListItem(const char* text) : m_value(std::string_view(text)) {}
  ListItem(std::string_view text) : m_value(text) {}
  ListItem(float number) : m_value(number) {}
  ListItem(double number) : m_value(number) {}
  ListItem(std::int32_t number) : m_value(static_cast<double>(number)) {}

  void append_to(std::string& line) const;

 private:
  std::variant<std::string_view, float, double> m_value;
};

// The items as one line, CR LF included.
std::string list_line(std::initializer_list<ListItem> items);

// A text file written line by line, through the machine root's names (a relative name is in the current
// folder). Each write goes to the disk before it returns, so a reader sees every line written.
class ListFile {
 public:
  ListFile() = default;
  ~ListFile() { close(); }
  ListFile(const ListFile&) = delete;
  ListFile& operator=(const ListFile&) = delete;

  // Creates the file, replacing one of that name; ERROR_SUCCESS or the Win32 code.
  DWORD create(const std::string& name);
  // Opens the file to add lines at its end, creating it when missing; ERROR_SUCCESS or the Win32 code.
  DWORD open_to_append(const std::string& name);
  // Appends the text whole; ERROR_SUCCESS or the Win32 code (a short write is a failure).
  DWORD write(std::string_view text);
  void close();
  bool is_open() const { return m_file != nullptr; }

 private:
  HANDLE m_file = nullptr;
};

}  // namespace pulsara
