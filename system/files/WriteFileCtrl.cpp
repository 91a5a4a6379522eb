/*
 * Writes each value it is given as lines of a delimited text file and decides when a new file
 * begins. The puts store the value or a recordset; ExecuteBlock turns a recordset into an array of
 * texts, and write_value formats, names, replaces or appends, and counts. A new file is due on the
 * first write, when m_new_file_pending is set by a replace option or the line limit, or when the
 * close timer has left m_close_due. These flags are taken back after a successful write, apart
 * from m_close_due, which write_value first turns into m_new_file_pending. The timer itself writes
 * nothing.
 */
#include "system/files/WriteFileCtrl.h"

#include "platform/com/SafeArray.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/Recordset.h"
#include "platform/services/TextFiles.h"
#include "platform/services/TimeText.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Timer.h"
#include "system/blocks/FmSystemClasses.h"
#include "system/files/ReadFileCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

namespace fmsystem {

// Declared outside the unnamed namespace because the class names this function as its friend, and
// ahead of the callback that calls it.
void close_timer_due(UINT_PTR id);

namespace {

// Reported when there is no file name at all; trouble with a named file gives kWriteFault.
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002);
constexpr HRESULT kWriteFault = static_cast<HRESULT>(0x8007001D);

// The blocks whose close timer runs; the timer's callback finds them by its id.
std::vector<CFMWriteFileCtrl*>& running_close_timers() {
  // A timer made without a window passes its callback an id and no pointer to its owner, hence
  // this list. start_close_timer adds a block and stop_close_timer removes it.
  static std::vector<CFMWriteFileCtrl*> blocks;
  return blocks;
}

void CALLBACK_close_timer(HWND, UINT, UINT_PTR id, DWORD) { close_timer_due(id); }

bool has_file_name_token(const std::string& name) { return name.find_first_of("@&") != std::string::npos; }

}  // namespace

void close_timer_due(UINT_PTR id) {
  const std::vector<CFMWriteFileCtrl*> blocks = running_close_timers();  // stopping edits the list
  for (CFMWriteFileCtrl* b : blocks) {
    if (b->m_close_timer != id) continue;
    // A Windows timer repeats until it is killed, and its interval was the span to one closing
    // time, not a day. It is stopped at its first tick, and the next write starts it afresh.
    b->stop_close_timer();
    b->m_close_due = true;  // the next write starts the new file; nothing is written now
  }
}

FM_SYSTEM_TABLES(CFMWriteFileCtrl, "FMWriteFile", DISPID_FileName,
                 {
                     M::prop<&C::get_Value, &C::put_Value, VT_VARIANT>("Value", DISPID_Value),
                     M::prop<&C::get_FileName, &C::put_FileName, VT_BSTR>("FileName", DISPID_FileName),
                     M::prop<&C::get_ReplaceExisting, &C::put_ReplaceExisting, VT_I4>("ReplaceExisting",
                                                                                     DISPID_ReplaceExisting),
                     M::get<&C::get_LineCount, VT_I4>("LineCount", DISPID_LineCount),
                     M::method<&C::Operate, VT_EMPTY>("Operate", DISPID_Operate),
                     M::prop<&C::get_Delimiter, &C::put_Delimiter, VT_I2>("Delimiter", DISPID_Delimiter),
                     M::prop<&C::get_TimeToClose, &C::put_TimeToClose, VT_DATE>("TimeToClose", DISPID_TimeToClose),
                     M::prop<&C::get_MaxLinesPerFile, &C::put_MaxLinesPerFile, VT_I4>("MaxLinesPerFile",
                                                                                     DISPID_MaxLinesPerFile),
                     M::prop<&C::get_WarnOnOverwrite, &C::put_WarnOnOverwrite, VT_BOOL>("WarnOnOverwrite",
                                                                                       DISPID_WarnOnOverwrite),
                     M::prop<&C::get_Header, &C::put_Header, VT_VARIANT>("Header", DISPID_Header),
                     M::prop<&C::get_UseTimeToClose, &C::put_UseTimeToClose, VT_BOOL>("UseTimeToClose",
                                                                                      DISPID_UseTimeToClose),
                     M::put<&C::put_Recordset, VT_DISPATCH>("Recordset", DISPID_Recordset),
                     M::prop<&C::get_Precision, &C::put_Precision, VT_I2>("Precision", DISPID_Precision),
                 })

CFMWriteFileCtrl::CFMWriteFileCtrl() : SystemBlock(2) { initial_values(); }

// Takes the block off the timer list, or a later tick would reach a destroyed object.
CFMWriteFileCtrl::~CFMWriteFileCtrl() { stop_close_timer(); }

void CFMWriteFileCtrl::initial_values() {
  // Comes first so that a reset does not leave the old closing time running. In the constructor
  // m_close_timer is still 0 and the call does nothing.
  stop_close_timer();
  m_value = fm::Variant(0.0);
  m_line_count = 0;
  m_file_name.clear();
  m_current_file_name.clear();
  m_new_file_pending = false;
  m_replace_existing = fmAppendFile;
  m_delimiter = fmComma;
  m_time_to_close = 0.0;
  m_max_lines_per_file = 0;
  m_warn_on_overwrite = FALSE;
  m_header.clear();
  m_header_text.clear();
  m_close_due = false;
  m_use_time_to_close = FALSE;
  m_file_counter = 0;
  m_recordset = nullptr;
  m_recordset_pending = false;
  m_precision = 3;
  m_first_write = true;
  m_help_context_id = 604;
}

void CFMWriteFileCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  initial_values();
}

LONG CFMWriteFileCtrl::GroupOfDispid(DISPID dispid) {
  // Both supply what is written, so they share one group.
  if (dispid == DISPID_Value || dispid == DISPID_Recordset) return 2;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// ---- Puts ------------------------------------------------------------------------------------------------------

HRESULT CFMWriteFileCtrl::put_Value(const VARIANT& v) {
  // Copied aside first: if the copy fails, the old value and a pending recordset stay as they
  // were.
  fm::Variant copy;
  if (const HRESULT hr = copy.copy_from(v); FAILED(hr)) return hr;
  m_value = std::move(copy);
  // The later of Value and Recordset decides what is written, so a new value sets the recordset
  // aside.
  m_recordset_pending = false;
  return input(DISPID_Value);
}

// A new name starts over: first write, counter 0, line count 0; the put itself never writes.
HRESULT CFMWriteFileCtrl::put_FileName(BSTR v) {
  const std::string name = fm::bstr_to_utf8(v);
  // Putting the same name again keeps the counter, so the "&" numbers do not start over; the line
  // count below is zeroed either way.
  if (name != m_file_name) {
    m_first_write = true;
    m_file_counter = 0;
  }
  m_file_name = name;
  m_current_file_name = name;
  m_line_count = 0;
  m_new_file_pending = m_replace_existing > 0;
  m_input_arrived = TRUE;
  setting(DISPID_FileName);
  warn_at_design_time();
  return S_OK;
}

HRESULT CFMWriteFileCtrl::put_ReplaceExisting(LONG v) {
  m_replace_existing = v;
  // Choosing option 1 or 2 while a file is being written makes the next write start a new one,
  // header included.
  m_new_file_pending = v > 0;
  m_input_arrived = TRUE;
  return setting(DISPID_ReplaceExisting);
}

HRESULT CFMWriteFileCtrl::put_TimeToClose(DATE v) {
  m_time_to_close = v;
  setting(DISPID_TimeToClose);
  // A running timer still holds the span to the old time, so it is replaced by one for the new
  // time.
  if (m_use_time_to_close) start_close_timer();
  return S_OK;
}

HRESULT CFMWriteFileCtrl::put_MaxLinesPerFile(LONG v) {
  m_max_lines_per_file = v;
  setting(DISPID_MaxLinesPerFile);
  warn_at_design_time();
  return S_OK;
}

HRESULT CFMWriteFileCtrl::put_UseTimeToClose(VARIANT_BOOL v) {
  m_use_time_to_close = v != 0;
  setting(DISPID_UseTimeToClose);
  warn_at_design_time();
  // FALSE leaves a running timer alone: when it comes due, one more file starts.
  if (m_use_time_to_close) start_close_timer();
  return S_OK;
}

HRESULT CFMWriteFileCtrl::put_Header(const VARIANT& v) {
  fm::Variant copy;
  if (const HRESULT hr = copy.copy_from(v); FAILED(hr)) return hr;
  m_header = std::move(copy);
  // An array is joined here with the delimiter now in force, and put_Delimiter does not rebuild
  // the text, so Delimiter has to be put before such a header.
  rebuild_header_text();
  return setting(DISPID_Header);
}

HRESULT CFMWriteFileCtrl::put_Recordset(IDispatch* v) {
  m_recordset = v;
  m_recordset_pending = true;
  return input(DISPID_Recordset);
}

void CFMWriteFileCtrl::warn_at_design_time() {
  // Warns while the form is being designed; a running block gets no message from here.
  if (AmbientUserMode()) return;
  // Without a token each new file has the name of the last. With "log.csv", option 1 and a limit
  // of 100, the write after the 100th line replaces those lines; "log&.csv" would give log1.csv,
  // then log2.csv.
  if ((m_use_time_to_close || m_max_lines_per_file > 0) && !has_file_name_token(m_file_name))
    MessageBox(nullptr, "The settings you have for UseTimeToClose, MaxLinesPerFile and FileName may cause lost data.",
               "FMWriteFile", MB_OK);
}

// Each element followed by the delimiter and a space; the rows of a two-dimensional header one per line.
void CFMWriteFileCtrl::rebuild_header_text() {
  // Cleared first, so a header that is neither a text nor a one- or two-dimensional array of texts
  // means no header line.
  m_header_text.clear();
  if (m_header.vt == VT_BSTR) {
    m_header_text = fm::bstr_to_utf8(m_header.bstrVal);
    return;
  }
  if (m_header.vt != (VT_ARRAY | VT_BSTR) || !m_header.parray) return;
  SAFEARRAY* psa = m_header.parray;
  if (psa->cDims != 1 && psa->cDims != 2) return;
  // With a comma, the elements a and b become "a, b, ", the last one followed by the delimiter
  // too.
  const std::string after = (m_delimiter ? std::string(1, m_delimiter) : std::string()) + " ";
  const ArrayRanges r = ranges_of(psa);
  for (LONG j = r.lb2; j <= r.ub2; ++j) {
    if (j > r.lb2) m_header_text += "\n";
    for (LONG i = r.lb1; i <= r.ub1; ++i) {
      // The first dimension runs along a line and the second from line to line, as in
      // format_value. A vector has the second range 0..0, so it gives one line and its j is not
      // used.
      const LONG index[2] = {i, j};
      void* p = nullptr;
      // An element that cannot be reached adds no text but keeps its delimiter, so the columns
      // after it stay in place.
      if (SUCCEEDED(SafeArrayPtrOfIndex(psa, index, &p))) m_header_text += fm::bstr_to_utf8(*static_cast<BSTR*>(p));
      m_header_text += after;
    }
  }
}

// ---- The run ---------------------------------------------------------------------------------------------------

void CFMWriteFileCtrl::ExecuteBlock() {
  ClearStatus();
  if (m_current_file_name.empty()) {
    m_status_code = kFileNotFound;
  } else {
    if (m_recordset_pending) {
      // A failed conversion can return a half-filled array, which is why the status and not the
      // value is tested before writing.
      m_value = recordset_to_array(m_recordset.get());  // again on every run
      if (m_status_code == 0) write_value(m_value);      // a failed recordset writes nothing, not even its part
    } else if (m_value.vt == VT_DISPATCH) {
      const fm::Variant rows = recordset_to_array(m_value.pdispVal);  // Value keeps the object
      if (m_status_code == 0) write_value(rows);
    } else {
      write_value(m_value);
    }
  }
  report();
}

// Formats the value, settles whether a new file starts and under which name, then writes header
// and lines in one go. The state that says a new file is due changes back only after the write has
// succeeded.
void CFMWriteFileCtrl::write_value(const VARIANT& value) {
  // The value is examined before anything else: a value that cannot be written opens, replaces and counts
  // nothing, so an existing file survives and the next good write starts the file this one would have.
  std::string lines;
  if (const HRESULT formatted = format_value(value, m_delimiter, m_precision, lines); FAILED(formatted)) {
    m_status_code = formatted;
    return;
  }
  if (m_close_due) {
    m_new_file_pending = true;
    m_close_due = false;
    // The timer stopped itself when it came due; this sets it for the next closing time.
    if (m_use_time_to_close) start_close_timer();
  }
  // An ordinary append skips the block below and goes on with the name expanded for the current
  // file.
  const bool new_file = m_first_write || m_new_file_pending;
  bool replace = false;
  if (new_file) {
    m_current_file_name =
        expand_file_name(m_file_name, fm::clock_local_tm(fm::clock_unix_seconds()), m_file_counter);
    // Replacing is limited to the write that starts a file. Under option 0 a new file whose name
    // exists already is appended to, header included.
    replace = m_replace_existing > 0;
  }
  const auto host = fm::map_path(m_current_file_name);
  // With option 2 each write replaces the file, so the question comes at each write that finds it
  // there.
  if (replace && m_warn_on_overwrite && fm::file_exists(host) && !std::filesystem::is_directory(host)) {
    const std::string question = m_current_file_name + " will be overwritten. Continue?";
    if (MessageBox(nullptr, question.c_str(), "FMWriteFile", MB_YESNO) == IDNO) {
      m_status_code = kWriteFault;  // asked again at the next write
      return;
    }
  }
  std::error_code ec;
  // The folder must exist, as it is not created here, and the name must not be that of a folder.
  if (!std::filesystem::is_directory(host.parent_path(), ec) || std::filesystem::is_directory(host, ec)) {
    m_status_code = kWriteFault;
    return;
  }
  std::string text;
  if (new_file && !m_header_text.empty()) text = m_header_text + "\n";
  text += lines;
  // Written in text mode: one line end becomes CR LF on disk.
  const DWORD written = replace ? fm::replace_file_atomically(host, fm::to_crlf(text)) : fm::append_text(host, text);
  if (written != 0) {
    m_status_code = kWriteFault;  // the file did not take it: a new file due is still due, with its header
    return;
  }
  if (new_file) m_line_count = 0;
  // Option 2 keeps the flag up, so the next write replaces the file again; options 0 and 1 go on
  // appending.
  if (m_replace_existing < fmReplaceEveryTrigger) m_new_file_pending = false;
  // Counts the value's lines and not the header, so MaxLinesPerFile limits data lines.
  m_line_count += static_cast<LONG>(std::count(lines.begin(), lines.end(), '\n'));
  // Must follow the reset above, which would otherwise clear it. The test comes after the write,
  // so one value is not split between files: with a limit of 100 and 30 lines a write, the fourth
  // write brings 120 and the fifth starts a new file.
  if (m_max_lines_per_file > 0 && m_line_count >= m_max_lines_per_file) m_new_file_pending = true;
  m_first_write = false;
}

// Builds a text array [field, row] with the field names in row 0 and the records from row 1 on. On
// failure m_status_code is set and the result may be empty or half filled, so callers must look at
// the status first.
fm::Variant CFMWriteFileCtrl::recordset_to_array(IUnknown* object) {
  fm::ComPtr<Recordset15> rs;
  if (!object || FAILED(object->QueryInterface(IID_Recordset15, reinterpret_cast<void**>(rs.put())))) {
    m_status_code = kTypeNotWritable;
    return {};
  }
  LONG fields = 0, records = 0;
  if (FAILED(rs->get_FieldCount(&fields)) || FAILED(rs->get_RecordCount(&records)) || fields < 0) {
    m_status_code = kTypeNotWritable;
    return {};
  }
  // The extra row holds the names: 3 records need 4 rows. A negative count means the number of
  // records is not known.
  const ULONG rows = records < 0 ? 0 : static_cast<ULONG>(records) + 1;  // no count: no rows at all
  fm::SafeArray a = fm::SafeArray::create(VT_BSTR, {{static_cast<ULONG>(fields)}, {rows}});
  if (!a) {
    m_status_code = E_OUTOFMEMORY;
    return {};
  }
  auto cells = a.elements<BSTR>();
  // Goes field by field and walks all records for each, so the recordset must be able to return to
  // its first record.
  for (LONG f = 0; f < fields && rows > 0; ++f) {
    BSTR name = nullptr;
    if (FAILED(rs->MoveFirst()) || FAILED(rs->get_FieldName(f, &name))) {
      m_status_code = kTypeNotWritable;
      break;
    }
    // The array owns the name from here on and frees it with its other elements. Row 0 fills the
    // first places, one per field.
    cells[static_cast<std::size_t>(f)] = name;
    bool failed = false;
    for (LONG r = 1; r <= records; ++r) {
      fm::Variant v, text;
      if (FAILED(rs->get_FieldValue(f, &v))) {
        failed = true;
        break;
      }
      // A value with no text form, such as Null, leaves its cell as a null string. The text is
      // handed over by exchange, so the local variant does not free what the cell now holds. With
      // 2 fields, field 1 of record 2 goes to cell 2 * 2 + 1 = 5.
      if (SUCCEEDED(VariantChangeType(&text, &v, 0, VT_BSTR)))
        cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(fields) + static_cast<std::size_t>(f)] =
            std::exchange(text.bstrVal, nullptr);
      rs->MoveNext();
    }
    // The break above leaves just the record loop; this one ends the field loop as well.
    if (failed) {
      m_status_code = kTypeNotWritable;
      break;
    }
  }
  return fm::Variant(std::move(a));
}

// ---- The close timer -------------------------------------------------------------------------------------------

void CFMWriteFileCtrl::start_close_timer() {
  if (!AmbientUserMode()) return;
  // At most one timer per block: without this, the old one would go on ticking with its id
  // forgotten.
  stop_close_timer();
  // The span to the next closing time of day, in whole milliseconds rounded up (never early, at least 1 ms),
  // so a closing time less than a second ahead still comes due and the daily change goes on.
  constexpr std::int64_t kDayMs = 86'400'000;
  const std::int64_t unix_us = fm::clock_unix_us();
  const std::tm now_tm = fm::clock_local_tm(fm::clock_unix_seconds());
  // Local time of day in microseconds: whole seconds from the local clock, the rest from the Unix
  // time. Adding a million before the second remainder keeps the rest from being negative.
  const std::int64_t now_us = (now_tm.tm_hour * 3600 + now_tm.tm_min * 60 + now_tm.tm_sec) * std::int64_t{1'000'000} +
                              ((unix_us % 1'000'000) + 1'000'000) % 1'000'000;
  // The whole part of a DATE is the day and the fraction the time of day: 0.75 is 18:00.
  const double fraction = m_time_to_close - std::floor(m_time_to_close);
  // An infinite or NaN time ends here as it cannot be rounded to a number; the old timer is
  // already stopped, so none runs.
  if (!std::isfinite(fraction)) return;
  // 0.75 gives 64,800,000 ms. The remainder turns a fraction that rounds up to a full day into
  // midnight, 0.
  const std::int64_t close_ms = std::llround(fraction * kDayMs) % kDayMs;
  std::int64_t span_us = close_ms * 1000 - now_us;
  // At 20:00 with a closing time of 18:00 the span is -2 hours, plus 24 makes 22.
  if (span_us <= 0) span_us += kDayMs * 1000;  // later in the day only; equal times wait a whole day
  const UINT interval = static_cast<UINT>(std::max<std::int64_t>(1, (span_us + 999) / 1000));
  // With no window the system chooses the id and returns it, and the callback runs from this
  // thread's message loop.
  const UINT_PTR id = SetTimer(nullptr, 0, interval, &CALLBACK_close_timer);
  if (id == 0) return;
  m_close_timer = id;
  running_close_timers().push_back(this);
}

void CFMWriteFileCtrl::stop_close_timer() {
  // Makes the call harmless when no timer runs. The id is nonzero just while the block is in the
  // list, so both are cleared together.
  if (m_close_timer == 0) return;
  KillTimer(nullptr, m_close_timer);
  m_close_timer = 0;
  auto& list = running_close_timers();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// ---- Persistence -----------------------------------------------------------------------------------------------

void CFMWriteFileCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  exchange_base(px);
  double value = 0.0;
  // Value is saved as a number; one that does not convert is saved as 0.
  if (!px.is_loading()) value = m_value.to_r8().value_or(0.0);
  fm::ctl::PX_Double(px, "Value", value, 0.0);
  if (px.is_loading()) m_value = fm::Variant(value);
  fm::ctl::PX_Long(px, "ReplaceExisting", m_replace_existing, fmAppendFile);
  fm::ctl::PX_String(px, "FileName", m_file_name, "");
  if (px.is_loading()) m_current_file_name = m_file_name;
  SHORT delimiter = static_cast<signed char>(m_delimiter);
  fm::ctl::PX_Short(px, "Delimiter", delimiter, fmComma);
  if (px.is_loading()) m_delimiter = static_cast<char>(delimiter & 0xFF);
  fm::ctl::PX_Double(px, "TimeToClose", m_time_to_close, 0.0);
  fm::ctl::PX_Bool(px, "UseTimeToClose", m_use_time_to_close, FALSE);
  fm::ctl::PX_Long(px, "MaxLinesPerFile", m_max_lines_per_file, 0);
  fm::ctl::PX_Bool(px, "WarnOnOverwrite", m_warn_on_overwrite, FALSE);
  // The joined text is saved, not the array, so an array header comes back from a load as a single
  // text.
  fm::ctl::PX_String(px, "Header", m_header_text, "");
  if (px.is_loading()) m_header = fm::Variant(m_header_text.c_str());
  fm::ctl::PX_Short(px, "Precision", m_precision, 3);
  // Has to come after TimeToClose and UseTimeToClose are loaded, since the span is worked out from
  // them at once.
  if (px.is_loading() && m_use_time_to_close) start_close_timer();
  // Only ever set: a save just after the line limit was reached must not take the pending new file back.
  if (m_replace_existing > 0) m_new_file_pending = true;
}

// ---- Pages -----------------------------------------------------------------------------------------------------

using namespace fm::ole;

// The replace entries stand in the order of ReplaceOptions, 0 to 2, and have no separate value
// list as the delimiters do. The range 0 to 15 for Precision is set here; put_Precision itself
// takes any number.
CFMWriteFilePropPage::CFMWriteFilePropPage()
    : PropertyPage("General",
                   {
                       edit(IDC_FILENAME, "File Name", "FileName"),
                       browse(IDC_BROWSE, IDC_FILENAME, kTextFileFilter, FileDialogKind::Save, "csv",
                              OFN_HIDEREADONLY),
                       drop_down(IDC_REPLACE, "Replace existing file options:", "ReplaceExisting",
                                 {"0 - Append any existing file always",
                                  "1 - Replace any existing file on the first write, then append to it",
                                  "2 - Replace any existing file every time the control is triggered"}),
                       drop_down(IDC_DELIMITER, "Delimiter that separates values within a line of the file",
                                 "Delimiter", delimiter_entries(), delimiter_values()),
                       integer_edit(IDC_MAXLINES, "Maximum lines per file", "MaxLinesPerFile"),
                       integer_edit(IDC_PRECISION, "Number of decimal places to be written", "Precision",
                                    std::pair<LONG, LONG>{0, 15}, VT_I2),
                       check_box(IDC_WARN, "Warn on file overwrite", "WarnOnOverwrite"),
                       check_box(IDC_USETIME, "Use time to close", "UseTimeToClose"),
                       time_picker(IDC_TIMETOCLOSE, "Time to close file", "TimeToClose"),
                       static_text(IDC_TIMELABEL, "Time to close file"),
                   }) {}

// The time picker and its label follow the check box, both when the page opens and when the box
// changes.
void CFMWriteFilePropPage::enable_time() {
  enable(IDC_TIMETOCLOSE, checked(IDC_USETIME));
  enable(IDC_TIMELABEL, checked(IDC_USETIME));
}

// The page's single edit works on the Header property; its control ids are literals because the
// class declares no enum for them.
CFMHeaderPropPage::CFMHeaderPropPage()
    : PropertyPage("Header", {static_text(1, "Header:"), multi_line_edit(229, "Header", "Header")}) {}

}  // namespace fmsystem
