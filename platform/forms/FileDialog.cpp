/*
 * Wraps the Windows Open and Save dialogs: the constructor points one OPENFILENAMEA at strings the
 * object owns, DoModal picks the call by kind, and the getters then cut name, extension and title
 * out of the path buffer, the first two by the offsets in the structure.
 */
#include "platform/forms/FileDialog.h"

#include "platform/win/MessageBox.h"

#include <algorithm>
#include <cstring>

namespace fm::forms {

FileDialog::FileDialog(Kind kind, std::string default_ext, std::string file_name, DWORD flags, std::string filter,
                       HWND parent)
    : m_kind(kind), m_default_ext(std::move(default_ext)), m_filter(std::move(filter)) {
  // Every "|" separates two entries; two more terminators make sure the list ends even without a "||".
  std::replace(m_filter.begin(), m_filter.end(), '|', '\0');
  m_filter.append(2, '\0');
  // At most 259 bytes go in, so the zero-filled buffer keeps its terminator; a longer name is cut.
  const std::size_t n = std::min<std::size_t>(file_name.size(), kNameBuffer - 1);
  std::memcpy(m_file_buffer.data(), file_name.data(), n);
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.hwndOwner = parent;
  // An empty filter is exactly the two appended terminators, so a size above 2 means there are
  // entries to pass.
  m_ofn.lpstrFilter = m_filter.size() > 2 ? m_filter.c_str() : nullptr;
  m_ofn.nFilterIndex = 1;
  m_ofn.lpstrFile = m_file_buffer.data();
  m_ofn.nMaxFile = kNameBuffer;
  m_ofn.lpstrFileTitle = m_title_buffer.data();
  m_ofn.nMaxFileTitle = kNameBuffer;
  m_ofn.Flags = flags | OFN_EXPLORER;
  m_ofn.lpstrDefExt = m_default_ext.empty() ? nullptr : m_default_ext.c_str();
}

int FileDialog::DoModal() {
  const BOOL ok = m_kind == Kind::Open ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
  return ok ? IDOK : IDCANCEL;
}

std::string FileDialog::GetPathName() const { return m_file_buffer.c_str(); }

std::string FileDialog::GetFileName() const {
  const std::string path = GetPathName();
  return m_ofn.nFileOffset <= path.size() ? path.substr(m_ofn.nFileOffset) : std::string();
}

std::string FileDialog::GetFileExt() const {
  const std::string path = GetPathName();
  return m_ofn.nFileExtension > 0 && m_ofn.nFileExtension <= path.size() ? path.substr(m_ofn.nFileExtension)
                                                                         : std::string();
}

std::string FileDialog::GetFileTitle() const {
  const std::string name = GetFileName();
  // The last dot decides: "a.tar.gz" gives "a.tar".
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace fm::forms
