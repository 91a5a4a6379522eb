// FMWriteFile: appends each value that reaches it to a delimited text file, starting new files by name tokens,
// a line limit or a time of day, with a header line at the top of each; it also writes recordsets.
#pragma once

#include "platform/ole/PropertyFrame.h"
#include "system/base/SystemBlock.h"
#include "system/files/DelimitedText.h"

namespace fmsystem {

// REPLACE_OPTIONS_TYPE
enum ReplaceOptions : LONG { fmAppendFile = 0, fmReplaceOnStart = 1, fmReplaceEveryTrigger = 2 };

// Holds two kinds of state: the settings, most of which are saved, and the progress of the current
// file (its expanded name, line count, counter and the flags for a new file), which starts afresh
// with each block.
class CFMWriteFileCtrl final : public SystemBlock<CFMWriteFileCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  // Numbered on from 1, so Precision is 13. Callers may hold these numbers, so a new member
  // belongs at the end.
  enum Dispid : DISPID {
    DISPID_Value = 1, DISPID_FileName, DISPID_ReplaceExisting, DISPID_LineCount, DISPID_Operate, DISPID_Delimiter,
    DISPID_TimeToClose, DISPID_MaxLinesPerFile, DISPID_WarnOnOverwrite, DISPID_Header, DISPID_UseTimeToClose,
    DISPID_Recordset, DISPID_Precision,
  };

  CFMWriteFileCtrl();
  ~CFMWriteFileCtrl() override;

  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT& v);
  HRESULT get_FileName(BSTR* out) { *out = fm::alloc_bstr_utf8(m_file_name); return S_OK; }
  HRESULT put_FileName(BSTR v);
  HRESULT get_ReplaceExisting(LONG* out) { *out = m_replace_existing; return S_OK; }
  HRESULT put_ReplaceExisting(LONG v);
  HRESULT get_LineCount(LONG* out) { *out = m_line_count; return S_OK; }
  // Answers S_OK even when the write fails; the failure is in the block's status.
  HRESULT Operate() {
    run_now(m_line_count);
    return S_OK;
  }
  // Codes above 127 read back negative: 200 comes out as -56, which put_Delimiter turns into the
  // same character.
  HRESULT get_Delimiter(SHORT* out) { *out = static_cast<signed char>(m_delimiter); return S_OK; }
  HRESULT put_Delimiter(SHORT v) { m_delimiter = static_cast<char>(v); return setting(DISPID_Delimiter); }
  HRESULT get_TimeToClose(DATE* out) { *out = m_time_to_close; return S_OK; }
  HRESULT put_TimeToClose(DATE v);
  HRESULT get_MaxLinesPerFile(LONG* out) { *out = m_max_lines_per_file; return S_OK; }
  HRESULT put_MaxLinesPerFile(LONG v);
  HRESULT get_WarnOnOverwrite(VARIANT_BOOL* out) { *out = m_warn_on_overwrite ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  HRESULT put_WarnOnOverwrite(VARIANT_BOOL v) { m_warn_on_overwrite = v != 0; return setting(DISPID_WarnOnOverwrite); }
  HRESULT get_Header(VARIANT* out) { return VariantCopy(out, &m_header); }
  HRESULT put_Header(const VARIANT& v);
  HRESULT get_UseTimeToClose(VARIANT_BOOL* out) { *out = m_use_time_to_close ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  HRESULT put_UseTimeToClose(VARIANT_BOOL v);
  HRESULT put_Recordset(IDispatch* v);
  HRESULT get_Precision(SHORT* out) { *out = m_precision; return S_OK; }
  HRESULT put_Precision(SHORT v) { m_precision = v; return setting(DISPID_Precision); }

  // The name with its tokens filled in, once a write has expanded it; get_FileName gives the name
  // as it was put.
  const std::string& current_file_name() const { return m_current_file_name; }
  bool close_timer_running() const { return m_close_timer != 0; }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  // The timer callback is a free function and has to reach the timer id, stop_close_timer and
  // m_close_due.
  friend void close_timer_due(UINT_PTR id);
  void initial_values();
  void write_value(const VARIANT& value);
  fm::Variant recordset_to_array(IUnknown* object);
  void rebuild_header_text();
  void warn_at_design_time();
  void start_close_timer();
  void stop_close_timer();

  fm::Variant m_value;
  // Data lines written to the current file by this block; lines that were there before are not
  // counted.
  LONG m_line_count = 0;
  std::string m_file_name;
  std::string m_current_file_name;
  // The next write starts a new file. A failed write leaves it set, so the new file stays due.
  bool m_new_file_pending = false;
  LONG m_replace_existing = fmAppendFile;
  char m_delimiter = fmComma;
  DATE m_time_to_close = 0.0;
  LONG m_max_lines_per_file = 0;
  BOOL m_warn_on_overwrite = FALSE;
  fm::Variant m_header;
  // What is written at the top of a new file, without its line end; empty means no header. Kept in
  // step with m_header by put_Header and by loading.
  std::string m_header_text;
  // Set by the timer and taken up by the next write whose value can be formatted.
  bool m_close_due = false;
  BOOL m_use_time_to_close = FALSE;
  // The last number used for "&"; it is not saved, so a loaded block begins with 1.
  unsigned long m_file_counter = 0;
  fm::ComPtr<IDispatch> m_recordset;
  // True from a put of Recordset until the next put of Value, so each run in between reads the
  // recordset anew.
  bool m_recordset_pending = false;
  SHORT m_precision = 3;
  // Stays true until a write succeeds, so a failed first write is tried again as a new file with
  // its header.
  bool m_first_write = true;
  // 0 when no timer runs.
  UINT_PTR m_close_timer = 0;
};

// "General": the file, how existing files are treated, delimiter, limits, precision and the closing time.
class CFMWriteFilePropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int {
    IDC_FILENAME = 201, IDC_BROWSE = 202, IDC_REPLACE = 204, IDC_DELIMITER = 223, IDC_WARN = 225,
    IDC_MAXLINES = 227, IDC_TIMETOCLOSE = 228, IDC_USETIME = 230, IDC_TIMELABEL = 231, IDC_PRECISION = 233,
  };
  CFMWriteFilePropPage();

 protected:
  // The page may open on a block with UseTimeToClose already set, so the time controls are matched
  // to the box at once.
  void OnInitPage() override { enable_time(); }
  void OnControlChanged(int id) override {
    if (id == IDC_USETIME) enable_time();
  }

 private:
  void enable_time();
};

// "Header": the header as text.
class CFMHeaderPropPage final : public fm::ole::PropertyPage {
 public:
  CFMHeaderPropPage();
};

}  // namespace fmsystem
