/*
 * Reads a delimited text file in portions, one portion per run, and turns each portion into a
 * single value. ExecuteBlock calls read_lines, which opens the file if need be, moves to the
 * wanted line, gathers split lines and hands them to build_value. The reader stays open between
 * runs, and two counters tell whether it stands where the next read must begin: m_line_count is
 * the wanted position, m_lines_consumed the real one. The puts of FileName and LineCount change
 * just the wanted state, and the next read acts on it.
 */
#include "system/files/ReadFileCtrl.h"

#include "platform/forms/CommonDialogs.h"
#include "platform/services/MachineRoot.h"
#include "system/blocks/FmSystemClasses.h"

#include <new>

namespace fmsystem {

namespace {
// Reported when FileName is empty; a named file that does not open gives kReadFault instead.
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002);
constexpr HRESULT kReadFault = static_cast<HRESULT>(0x8007001E);
// Reported when the file ends before the line LineCount asks for.
constexpr HRESULT kBadLength = static_cast<HRESULT>(0x80070018);
}  // namespace

FM_SYSTEM_TABLES(CFMReadFileCtrl, "FMReadFile", DISPID_FileName,
                 {
                    M::prop<&C::get_FileName, &C::put_FileName, VT_BSTR>("FileName", DISPID_FileName),
                    M::prop<&C::get_LineCount, &C::put_LineCount, VT_I4>("LineCount", DISPID_LineCount),
                    M::prop<&C::get_Value, &C::put_Value, VT_VARIANT>("Value", DISPID_Value),
                    M::get<&C::get_EndOfFile, VT_BOOL>("EndOfFile", DISPID_EndOfFile),
                    M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                    M::prop<&C::get_LinesToRead, &C::put_LinesToRead, VT_I4>("LinesToRead", DISPID_LinesToRead),
                    M::prop<&C::get_Delimiter, &C::put_Delimiter, VT_I2>("Delimiter", DISPID_Delimiter),
                })

CFMReadFileCtrl::CFMReadFileCtrl() : SystemBlock(3) { initial_values(); }

// Shared by the constructor and the reset. Dropping the reader and zeroing m_lines_consumed belong
// together, since the count describes that reader's position.
void CFMReadFileCtrl::initial_values() {
  m_value = fm::Variant("");
  m_line_count = 0;
  m_start_line = 0;
  m_file_name.clear();
  m_end_of_file = false;
  m_reopen_pending = false;
  m_lines_to_read = 1;
  m_delimiter = fmComma;
  m_file.reset();
  m_lines_consumed = 0;
  m_help_context_id = 603;
}

void CFMReadFileCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  initial_values();
}

HRESULT CFMReadFileCtrl::get_FileName(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_file_name);
  return S_OK;
}

HRESULT CFMReadFileCtrl::put_FileName(BSTR v) {
  m_file_name = fm::bstr_to_utf8(v);
  // Set even when the name is unchanged, so putting the same name again restarts the reading at
  // m_start_line.
  m_reopen_pending = true;
  return input(DISPID_FileName);
}

HRESULT CFMReadFileCtrl::put_LineCount(LONG v) {
  m_line_count = v;
  // Kept apart from m_line_count, which moves on with each line read, so that a reopened file can
  // go back to the line last asked for.
  m_start_line = v;
  return input(DISPID_LineCount);
}

LONG CFMReadFileCtrl::GroupOfDispid(DISPID dispid) {
  // DISPIDs 3 and 4 name groups beyond the block's three, so they have none in effect.
  if (dispid >= DISPID_FileName && dispid <= DISPID_EndOfFile) return dispid + 1;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

void CFMReadFileCtrl::ExecuteBlock() {
  ClearStatus();
  // The old array goes before the new one is built, so the two are not held at once.
  if (m_value.vt & VT_ARRAY) m_value.clear();
  if (m_file_name.empty()) m_status_code = kFileNotFound;
  else m_value = read_lines();
  report();
}

// Example: LineCount 10 and LinesToRead 2 on a fresh file skip ten lines and return the 11th and
// 12th. Both counters then stand at 12, so the next run reads on without rewinding.
fm::Variant CFMReadFileCtrl::read_lines() {
  if (m_file && m_reopen_pending) {
    m_file.reset();
    m_line_count = m_start_line;
  }
  m_reopen_pending = false;
  if (!m_file) {
    auto file = std::make_unique<fm::TextReader>();
    if (file->open(fm::map_path(m_file_name)) != 0) {
      m_status_code = kReadFault;
      return {};
    }
    m_file = std::move(file);
    m_lines_consumed = 0;
  }
  std::string line;
  // The counters differ after a put of LineCount or a fresh open with a start line. The reader is
  // then taken back to the top and the lines before the wanted one are read and dropped.
  if (m_line_count != m_lines_consumed) {
    m_file->rewind();
    m_lines_consumed = 0;
    for (LONG i = 0; i < m_line_count; ++i) {
      if (!next_line(line)) {
        m_end_of_file = true;
        // Pulled back to what the file has: 10 asked of a file of 4 lines becomes 4, and the
        // counters agree again.
        m_line_count = m_lines_consumed;
        m_status_code = kBadLength;
        return {};
      }
      ++m_lines_consumed;
    }
  }
  // Below 1: every line that is left. Else an upper bound: lines are collected as they come, so a large
  // count on a short file reads what is there.
  const bool to_end = m_lines_to_read < 1;
  std::vector<DelimitedLine> lines;
  // The text held and the array it makes are bounded as they grow: beyond, the read is out of memory.
  std::size_t text_bytes = 0, fields = 0;
  try {
    while (to_end || static_cast<LONG>(lines.size()) < m_lines_to_read) {
      if (!next_line(line)) {
        // Set when a read finds no line, not when the last line is taken. With 4 lines read 2 at a
        // time, the second run leaves it false and the third sets it.
        m_end_of_file = true;
        break;
      }
      m_end_of_file = false;
      // Both counters rise before the line is split, so a failure further down leaves them in step
      // and the next run goes on after this line.
      ++m_lines_consumed;
      ++m_line_count;
      lines.push_back(split_line(line, m_delimiter));
      text_bytes += line.size() + lines.back().texts.size() * sizeof(std::string);
      fields = std::max(fields, lines.back().field_count);
      // Checked per line because one wide line sets the width for all: 1,000 fields above 100,000
      // short lines would need 100 million elements.
      if (text_bytes > kMaxValueBytes || value_bytes(fields, lines.size()) > kMaxValueBytes) {
        m_status_code = E_OUTOFMEMORY;
        return {};
      }
    }
  } catch (const std::bad_alloc&) {
    m_status_code = E_OUTOFMEMORY;
    return {};
  }
  if (to_end) m_end_of_file = true;
  fm::Variant result;
  if (FAILED(build_value(lines, result))) {
    m_status_code = E_OUTOFMEMORY;
    return {};
  }
  return result;
}

void CFMReadFileCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  exchange_base(px);
  fm::ctl::PX_Long(px, "LineCount", m_line_count, 0);
  if (px.is_loading()) m_start_line = m_line_count;
  fm::ctl::PX_Long(px, "LinesToRead", m_lines_to_read, 1);
  fm::ctl::PX_String(px, "FileName", m_file_name, "");
  SHORT delimiter = static_cast<signed char>(m_delimiter);
  fm::ctl::PX_Short(px, "Delimiter", delimiter, fmComma);
  // The mask undoes the sign: a character with code 200 is saved as -56, and -56 & 0xFF is 200
  // again.
  if (px.is_loading()) m_delimiter = static_cast<char>(delimiter & 0xFF);
}

// ---- Page ------------------------------------------------------------------------------------------------------

std::vector<std::string> delimiter_entries() {
  return {"0 - None", "44 - Comma ( , )", "9 - Tab", "32 - Space ( )", "59 - Semicolon ( ; )",
          "58 - Colon ( : )", "47 - Foreslash ( / )", "92 - Backslash ( \\ )"};
}
// Must keep the order of delimiter_entries: the third entry there is Tab, the third value here is
// 9.
std::vector<LONG> delimiter_values() { return {0, 44, 9, 32, 59, 58, 47, 92}; }

using namespace fm::ole;

CFMReadFilePropPage::CFMReadFilePropPage()
    : PropertyPage("General",
                   {
                       edit(IDC_FILENAME, "File Name:", "FileName"),
                       browse(IDC_BROWSE, IDC_FILENAME, kTextFileFilter, FileDialogKind::Open, "csv",
                              OFN_FILEMUSTEXIST),
                       integer_edit(IDC_LINECOUNT, "Line number to be read (0 is start of file)", "LineCount"),
                       integer_edit(IDC_LINESTOREAD,
                                    "Number of lines to be read (enter 0 to read until the end of file)",
                                    "LinesToRead"),
                       drop_down(IDC_DELIMITER, "Delimiter that separates values within a line of the file",
                                 "Delimiter", delimiter_entries(), delimiter_values()),
                   }) {}

}  // namespace fmsystem
