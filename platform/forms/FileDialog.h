// The file-dialog class the framework-built blocks use: filter pairs split at "|" (a "||" ends the list), a
// 260-character name buffer, the chosen name, path and extension read back after OK.
#pragma once

#include "platform/forms/CommonDialogs.h"

#include <string>

namespace fm::forms {

class FileDialog {
 public:
  enum class Kind { Open, Save };

  // default_ext without the point ("txt"); filter "Text (*.txt)|*.txt||"; no parent unless one is given.
  FileDialog(Kind kind, std::string default_ext, std::string file_name, DWORD flags, std::string filter,
             HWND parent = nullptr);
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;

  // IDOK or IDCANCEL; after IDCANCEL, CommDlgExtendedError tells a failure (non-zero) from a cancel.
  int DoModal();

  std::string GetFileName() const;  // name and extension
  std::string GetPathName() const;  // full path
  std::string GetFileExt() const;   // extension without the point
  std::string GetFileTitle() const; // name without the extension

  OPENFILENAMEA& ofn() { return m_ofn; }  // the caller may adjust the structure before DoModal

  static constexpr DWORD kNameBuffer = 260;

 private:
  Kind m_kind;
  std::string m_default_ext;
  std::string m_filter;  // '\0'-separated, with the list's terminating empty entry
  std::string m_title_buffer = std::string(kNameBuffer, '\0');
  std::string m_file_buffer = std::string(kNameBuffer, '\0');
  OPENFILENAMEA m_ofn{};
};

}  // namespace fm::forms
