/*
 * Holds the settings of a file-open dialog as stored properties and runs the platform's modal
 * dialog with them. Each put keeps its value and marks the control modified. ShowOpen hands the
 * current values to the dialog and, when a file is chosen, writes the path and filter index back,
 * so a caller sets the properties first, calls ShowOpen, then reads FileName.
 */
#include "outside/CommonDialog.h"

#include <vector>

#include "outside/OutsideClasses.h"
#include "platform/forms/CommonDialogs.h"

namespace fm::outside {

namespace {

using M = fm::Members<CommonDialog>;

// The file buffer the dialog fills: the longest path the platform's dialogs give.
constexpr std::size_t kMaxFile = 260;

std::string utf8_of(BSTR b) { return bstr_to_utf8(b); }

// "All Files (*.*)|*.*" as the dialog's pairs: each '|' a '\0', the list ended by two.
std::vector<char> dialog_filter(const std::string& filter) {
  std::vector<char> out(filter.begin(), filter.end());
  for (char& c : out)
    if (c == '|') c = '\0';
  // The copied characters carry no terminator: the first zero ends the last pattern, the second
  // the list. "Text|*.txt", 10 characters, becomes 12 bytes.
  out.push_back('\0');
  out.push_back('\0');
  return out;
}

}  // namespace

const fm::DispatchTable& CommonDialog::dispatch_table() {
  static const fm::DispatchTable table = outside_classes().dispatch_table(
      "CommonDialog",
      {
          M::prop<&CommonDialog::get_FileName, &CommonDialog::put_FileName, VT_BSTR>("FileName", 1),
          M::prop<&CommonDialog::get_Filter, &CommonDialog::put_Filter, VT_BSTR>("Filter", 3),
          M::prop<&CommonDialog::get_Flags, &CommonDialog::put_Flags, VT_I4>("Flags", 7),
          M::prop<&CommonDialog::get_CancelError, &CommonDialog::put_CancelError, VT_BOOL>("CancelError", 18),
          M::prop<&CommonDialog::get_FilterIndex, &CommonDialog::put_FilterIndex, VT_I2>("FilterIndex", 23),
          M::method<&CommonDialog::ShowOpen, VT_EMPTY>("ShowOpen", 30),
      });
  return table;
}

const fm::EventTable& CommonDialog::event_table() {
  static const fm::EventTable table = outside_classes().event_table("CommonDialog", {});
  return table;
}

const fm::ctl::ControlClass& CommonDialog::control_class() {
  static const fm::ctl::ControlClass k = outside_classes().control_class("CommonDialog");
  return k;
}

void CommonDialog::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::PX_String(px, "FileName", m_file_name, "");
  fm::ctl::PX_String(px, "Filter", m_filter, "");
  fm::ctl::PX_Long(px, "Flags", m_flags, 0);
  // The exchange works on a BOOL by reference, so the flag goes through a local and is copied back
  // in case a load changed it.
  BOOL cancel_error = m_cancel_error;
  fm::ctl::PX_Bool(px, "CancelError", cancel_error, FALSE);
  m_cancel_error = cancel_error != FALSE;
  fm::ctl::PX_Short(px, "FilterIndex", m_filter_index, 0);
}

HRESULT CommonDialog::get_FileName(BSTR* out) {
  *out = alloc_bstr_utf8(m_file_name);
  return S_OK;
}
HRESULT CommonDialog::put_FileName(BSTR value) {
  m_file_name = utf8_of(value);
  SetModifiedFlag();
  return S_OK;
}
HRESULT CommonDialog::get_Filter(BSTR* out) {
  *out = alloc_bstr_utf8(m_filter);
  return S_OK;
}
HRESULT CommonDialog::put_Filter(BSTR value) {
  m_filter = utf8_of(value);
  SetModifiedFlag();
  return S_OK;
}
HRESULT CommonDialog::get_Flags(LONG* out) {
  *out = m_flags;
  return S_OK;
}
HRESULT CommonDialog::put_Flags(LONG value) {
  m_flags = value;
  SetModifiedFlag();
  return S_OK;
}
HRESULT CommonDialog::get_CancelError(VARIANT_BOOL* out) {
  *out = m_cancel_error ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT CommonDialog::put_CancelError(VARIANT_BOOL value) {
  // Any nonzero value counts as true, so a put of 1 reads back as VARIANT_TRUE (-1).
  m_cancel_error = value != VARIANT_FALSE;
  SetModifiedFlag();
  return S_OK;
}
HRESULT CommonDialog::get_FilterIndex(SHORT* out) {
  *out = m_filter_index;
  return S_OK;
}
HRESULT CommonDialog::put_FilterIndex(SHORT value) {
  m_filter_index = value;
  SetModifiedFlag();
  return S_OK;
}

HRESULT CommonDialog::ShowOpen() {
  const std::vector<char> filter = dialog_filter(m_filter);
  // The zero fill terminates the name, since copy() adds no terminator; a 259-character name still
  // leaves one zero.
  std::vector<char> file(kMaxFile, '\0');
  // A longer initial name than the buffer holds starts the dialog without one.
  if (m_file_name.size() < kMaxFile) m_file_name.copy(file.data(), m_file_name.size());
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = GetSafeOwnerWindow();
  // The test is on m_filter because the built list holds two zeros even for empty text.
  ofn.lpstrFilter = m_filter.empty() ? nullptr : filter.data();
  // Filter pairs count from 1. A negative index goes in as 0, as the cast would turn -1 into
  // 4294967295.
  ofn.nFilterIndex = m_filter_index > 0 ? static_cast<DWORD>(m_filter_index) : 0;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.Flags = static_cast<DWORD>(m_flags);
  if (GetOpenFileNameA(&ofn)) {
    m_file_name = file.data();
    m_filter_index = static_cast<SHORT>(ofn.nFilterIndex);
    return S_OK;
  }
  // A false return means either cancel or failure; only a failure has a nonzero code. Both leave
  // FileName and FilterIndex as they were.
  if (const DWORD code = CommDlgExtendedError(); code != 0)
    return ThrowError(E_FAIL, "The file dialog failed (code " + std::to_string(code) + ").");
  // With CancelError off, a cancel returns S_OK just as a choice does.
  if (m_cancel_error) return ThrowError(kCancelSelected, "Cancel was selected.");
  return S_OK;
}

}  // namespace fm::outside
