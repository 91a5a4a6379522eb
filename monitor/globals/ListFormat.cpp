// List-format lines and the file they are written to.
#include "monitor/globals/ListFormat.h"

#include "platform/services/FileHandles.h"
#include "platform/services/RuntimeFunctions.h"
#include "platform/services/WinError.h"
#include "platform/win/LastError.h"

namespace pulsara {

// The item only views its text, so the characters must outlive this call. Integers were stored as
// doubles, which hold every 32-bit value exactly, and take the last branch.
void ListItem::append_to(std::string& line) const {
  if (const auto* text = std::get_if<std::string_view>(&m_value)) {
    line += '"';
    line += *text;
    line += '"';
  } else if (const auto* single = std::get_if<float>(&m_value)) {
    line += fm::list_number_text(*single);
  } else {
    line += fm::list_number_text(std::get<double>(m_value));
  }
}

std::string list_line(std::initializer_list<ListItem> items) {
  std::string line;
  for (const ListItem& item : items) {
    // An empty text still adds its two quotes, so a comma follows it and the columns keep their
    // places.
    if (!line.empty()) line += ',';
    item.append_to(line);
  }
  return line + "\r\n";
}

DWORD ListFile::create(const std::string& name) {
  close();
  HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // The handle is stored only after this test: is_open() compares with null, and
  // INVALID_HANDLE_VALUE is not null.
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  m_file = file;
  return ERROR_SUCCESS;
}

DWORD ListFile::open_to_append(const std::string& name) {
  close();
  HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  m_file = file;
  if (SetFilePointer(file, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) {
    // Read before close(), whose CloseHandle could change the last error.
    const DWORD code = GetLastError();
    close();
    return code;
  }
  return ERROR_SUCCESS;
}

DWORD ListFile::write(std::string_view text) {
  if (!is_open()) return ERROR_INVALID_HANDLE;
  DWORD written = 0;
  if (!WriteFile(m_file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return GetLastError();
  if (written != text.size()) {
    const DWORD code = GetLastError();
    // WriteFile reported success here, so the last error may be ERROR_SUCCESS; a disk-full code
    // then keeps the caller from taking a short write for a whole one.
    return code == ERROR_SUCCESS ? static_cast<DWORD>(ERROR_DISK_FULL) : code;
  }
  if (!FlushFileBuffers(m_file)) return GetLastError();
  return ERROR_SUCCESS;
}

void ListFile::close() {
  // Makes a repeated close harmless, as when the destructor follows an explicit one.
  if (!is_open()) return;
  CloseHandle(m_file);
  m_file = nullptr;
}

}  // namespace pulsara
