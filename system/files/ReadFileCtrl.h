// FMReadFile: reads a number of lines of a delimited text file per run, continuing where the last run stopped,
// and hands them on as a number, a text or an array; EndOfFile tells a loop when to stop.
#pragma once

#include "platform/ole/PropertyFrame.h"
#include "platform/services/TextFiles.h"
#include "system/base/SystemBlock.h"
#include "system/files/DelimitedText.h"

#include <memory>

namespace fmsystem {

class CFMReadFileCtrl final : public SystemBlock<CFMReadFileCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID {
    DISPID_FileName = 1, DISPID_LineCount, DISPID_Value, DISPID_EndOfFile, DISPID_Operate, DISPID_LinesToRead,
    DISPID_Delimiter,
  };

  CFMReadFileCtrl();

  HRESULT get_FileName(BSTR* out);
  HRESULT put_FileName(BSTR v);
  HRESULT get_LineCount(LONG* out) { *out = m_line_count; return S_OK; }
  HRESULT put_LineCount(LONG v);
  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT& v) { return output(m_value, v); }
  HRESULT get_EndOfFile(VARIANT_BOOL* out) { *out = m_end_of_file ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  HRESULT Operate(VARIANT* out) { return operate(m_value, out); }
  HRESULT get_LinesToRead(LONG* out) { *out = m_lines_to_read; return S_OK; }
  HRESULT put_LinesToRead(LONG v) { m_lines_to_read = v; return setting(DISPID_LinesToRead); }
  HRESULT get_Delimiter(SHORT* out) { *out = static_cast<signed char>(m_delimiter); return S_OK; }
  HRESULT put_Delimiter(SHORT v) { m_delimiter = static_cast<char>(v); return setting(DISPID_Delimiter); }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  void initial_values();
  fm::Variant read_lines();
  // Whole lines of any length, so wide arrays the writer wrote read back with every number whole.
  // A line beyond what a read may hold is kept only as far as that bound, one character past it.
  bool next_line(std::string& line) { return m_file->read_line(line, kMaxValueBytes); }

  fm::Variant m_value;
  LONG m_line_count = 0;
  LONG m_start_line = 0;
  std::string m_file_name;
  bool m_end_of_file = false;
  bool m_reopen_pending = false;
  LONG m_lines_to_read = 1;
  char m_delimiter = fmComma;
  std::unique_ptr<fm::TextReader> m_file;  // open between runs
  LONG m_lines_consumed = 0;
};

// "General": file name with Browse, the line to start at, the lines per read and the delimiter.
class CFMReadFilePropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_FILENAME = 201, IDC_BROWSE = 202, IDC_LINECOUNT = 203, IDC_LINESTOREAD = 222,
                       IDC_DELIMITER = 223 };
  CFMReadFilePropPage();
};

// The file pages' Browse filter.
inline constexpr const char* kTextFileFilter = "Text files (*.csv, *.txt)|*.csv;*.txt|All files (*.*)|*.*||";

// The delimiter list of the file pages: entries and their values, position by position.
std::vector<std::string> delimiter_entries();
std::vector<LONG> delimiter_values();

}  // namespace fmsystem
