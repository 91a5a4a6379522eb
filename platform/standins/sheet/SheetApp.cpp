// The spreadsheet application stand-in: an automation server with the object model the spreadsheet blocks drive
// (application, workbook collection, workbook, worksheet collection, worksheet, range), each object's members
// declared once in a table with the application's DISPIDs.
#include "platform/standins/sheet/SheetTesting.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "platform/com/ClassRegistry.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/services/MachineRoot.h"
#include "platform/standins/sheet/SheetModel.h"
#include "platform/standins/sheet/XlsxFile.h"
#include "platform/win/MessageBox.h"

namespace fmsheet {

namespace {

using V = const VARIANT&;
// Serves a spreadsheet over IDispatch from in-memory models. create_application makes an
// Application; the other objects are reached from it, and each holds a reference to it and shares
// the model it acts on. A member body first passes enter(), which logs the call and may answer a
// scripted failure, then in most cases refuses a closed workbook, and only then reads or changes
// the model, setting its changed flag. Application owns the list of open books and does the
// saving. The functions at the end steer and read the log, the failures and the counters, all kept
// in one TestState under its lock.
constexpr const char* kCaption = "Spreadsheet";

// ---- Test state ------------------------------------------------------------------------------------------------

struct Failure {
  // Compared whole with the name a body passes to enter(), such as "Range.Value". The get and the
  // put of a property use the same name there, so either one counts towards the failure and can
  // receive it.
  std::string member;
  SCODE scode;
  std::string description;
  int after;  // calls of the member that still succeed first
};

constexpr std::size_t kLogLimit = 200'000;

struct TestState {
  std::mutex lock;
  std::vector<std::string> log;
  std::vector<Failure> failures;
  // Good for one save: take_stop_save() reads and clears it together, and Application::write hands
  // the answer to save_workbook.
  bool stop_save = false;
  // Applications constructed and not yet destroyed. An object such as a Range holds a reference to
  // its Application, so a forgotten one shows up here as well.
  int live = 0;
  // The last number given to an Application, which the log shows as "#1", "#2" and so on. It goes
  // up with each construction and does not go down when one is destroyed; reset() brings it back
  // to the live count.
  int created = 0;
};

TestState& state() {
  static TestState s;
  return s;
}

// Missing is tested before the type, so a left-out argument is never described by the value that
// stands for it. Booleans are reduced to two words, so a boolVal of 1 and one of -1 give the same
// log text.
std::string describe_arg(const VARIANT& v) {
  if (fm::is_missing_arg(v)) return "missing";
  if (v.vt == VT_BOOL) return v.boolVal ? "BOOL TRUE" : "BOOL FALSE";
  return fm::describe(v);
}

// "BSTR "x", missing x12": runs of left-out arguments are counted.
std::string describe_args(std::initializer_list<const VARIANT*> args) {
  std::vector<const VARIANT*> list(args);
  // Trailing arguments the caller left out are not shown one by one either.
  std::string text;
  // Each turn writes one item and moves i past what it covered. For a name followed by two
  // left-out arguments, i goes from 0 to 1 after the name, then run is 2 and i goes to 3, giving
  // the name and "missing x2".
  for (std::size_t i = 0; i < list.size();) {
    std::size_t run = 0;
    while (i + run < list.size() && fm::is_missing_arg(*list[i + run])) ++run;
    if (!text.empty()) text += ", ";
    // A run of one goes to the other branch, where describe_arg writes plain "missing" without a
    // count.
    if (run > 1) {
      text += "missing x" + std::to_string(run);
      i += run;
    } else {
      text += describe_arg(*list[i]);
      ++i;
    }
  }
  return text;
}

enum class Kind { Get, Put, Method };

// Logs the call and answers a scripted failure of it.
HRESULT enter(int instance, const std::string& member, Kind kind, std::initializer_list<const VARIANT*> args = {}) {
  std::string line = "#" + std::to_string(instance) + " " + member;
  // A put logs as "#1 Worksheet.Name = ..." and a method always has brackets, as in "#1
  // Workbook.Save()". A get has them only when it takes arguments, so a plain property read is
  // just "#1 Worksheet.Name". Tests that compare log text depend on these forms.
  if (kind == Kind::Put) line += " = " + describe_args(args);
  else if (kind == Kind::Method || args.size() > 0) line += "(" + describe_args(args) + ")";
  TestState& s = state();
  std::optional<Failure> failure;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // A program that runs for hours keeps the recent calls only.
    if (s.log.size() >= kLogLimit) s.log.erase(s.log.begin(), s.log.begin() + kLogLimit / 2);
    s.log.push_back(std::move(line));
    auto it = std::find_if(s.failures.begin(), s.failures.end(), [&](const Failure& f) { return f.member == member; });
    // The count is compared before it is lowered. With after = 2, two calls see 2 and 1 and go
    // through, and the third sees 0 and fails. Only the first entry for a member is found, so a
    // second one for the same member does not start counting until the first has been used and
    // erased.
    if (it != s.failures.end() && it->after-- == 0) {
      // Copied out because the erase that follows destroys the entry, while the error is raised
      // from it later, after the lock has been released.
      failure = *it;
      s.failures.erase(it);
    }
  }
  if (failure) return fm::raise(failure->scode, failure->description);
  return S_OK;
}

// Reading and clearing happen under one lock, so when two saves run at once only one of them is
// stopped.
bool take_stop_save() {
  std::lock_guard<std::mutex> hold(state().lock);
  return std::exchange(state().stop_save, false);
}

// A value that is not a string is converted in a copy, since the argument belongs to the caller. A
// failed conversion gives the same empty text as an empty string, so a body that needs text, such
// as SaveAs or Open, has to refuse empty itself.
std::string text_of(const VARIANT& v) {
  if (v.vt == VT_BSTR) return fm::bstr_to_utf8(v.bstrVal);
  fm::Variant copy = fm::Variant::copy_of(v);
  if (copy.change_type(VT_BSTR) != S_OK) return {};
  return fm::bstr_to_utf8(copy.bstrVal);
}

// A workbook that has not been saved has an empty path, and two such books must not count as one
// file, hence the first test. equivalent() can only tell for files that exist and then sees
// through links; otherwise the spelling decides, after normalising, so "a/./b.xlsx" matches
// "a/b.xlsx".
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return a.lexically_normal() == b.lexically_normal();
}

HRESULT closed_error() { return fm::raise(kSheetError, "The workbook has been closed."); }

// Moves the reference held by the local pointer to the caller, who has to release it. Used at the
// end of a body, when nothing can fail any more.
template <class T>
HRESULT hand_out(fm::ComPtr<T> object, IDispatch** out) {
  *out = object.detach();
  return S_OK;
}

class Application;
class Workbook;

// ---- Range ---------------------------------------------------------------------------------------------------

class Range final : public fm::DispatchObject<Range> {
 public:
  static const fm::DispatchTable& dispatch_table();
  Range(fm::ComPtr<Application> app, std::shared_ptr<BookModel> book, std::shared_ptr<SheetModel> sheet, CellRef from,
        CellRef to);
  HRESULT get_Value(VARIANT* out);
  HRESULT put_Value(V value);
  HRESULT get_Font(IDispatch** out);
  HRESULT get_Interior(IDispatch** out);

  // For a chart wizard given this range.
  const std::shared_ptr<BookModel>& book() const { return m_book; }
  const std::shared_ptr<SheetModel>& sheet() const { return m_sheet; }
  CellRef from() const { return m_from; }
  CellRef to() const { return m_to; }

 private:
  int instance() const;
  // A counted reference, so the Application lives as long as any of its objects does. That is why
  // the bodies can use m_app without a test, even after the program has let go of the Application
  // itself.
  fm::ComPtr<Application> m_app;
  std::shared_ptr<BookModel> m_book;
  std::shared_ptr<SheetModel> m_sheet;
  // Opposite corners, both inside the range, with m_from at the top left whatever order the caller
  // used. The loops and the size sums below need that order.
  CellRef m_from, m_to;
};

// ---- Font and Interior of a range ----------------------------------------------------------------------------

// The cells a format object acts on: a get answers the first cell's format, a put changes every cell's.
struct FormatTarget {
  fm::ComPtr<Application> app;
  std::shared_ptr<BookModel> book;
  std::shared_ptr<SheetModel> sheet;
  CellRef from, to;
  int instance() const;
  // A cell without an entry in styles has the default style. The lookup uses find() so that
  // reading a format does not add entries to the map.
  CellStyle first() const {
    auto it = sheet->styles.find(cell_key(from.row, from.column));
    return it == sheet->styles.end() ? CellStyle{} : it->second;
  }
  template <class Change>
  void restyle(Change change) {
    for (int r = from.row; r <= to.row; ++r)
      for (int c = from.column; c <= to.column; ++c) {
        const std::uint64_t key = cell_key(r, c);
        auto it = sheet->styles.find(key);
        CellStyle style = it == sheet->styles.end() ? CellStyle{} : it->second;
        change(style);
        // A plain style is taken out and not stored, so the map holds only cells with some format.
        // Turning bold off in a cell that had nothing else erases its entry, and first() then
        // answers the default for it.
        if (style.plain()) sheet->styles.erase(key);
        else sheet->styles[key] = style;
      }
    // Set even when the new format equals the old one, so any accepted format put makes the
    // workbook ask to be saved.
    book->changed = true;
  }
};

class Font final : public fm::DispatchObject<Font> {
 public:
  static const fm::DispatchTable& dispatch_table();
  explicit Font(FormatTarget target) : m_target(std::move(target)) {}
  HRESULT get_Bold(VARIANT* out) { return flag_get("Font.Bold", &CellStyle::bold, out); }
  HRESULT put_Bold(V v) { return flag_put("Font.Bold", &CellStyle::bold, v); }
  HRESULT get_Italic(VARIANT* out) { return flag_get("Font.Italic", &CellStyle::italic, out); }
  HRESULT put_Italic(V v) { return flag_put("Font.Italic", &CellStyle::italic, v); }
  HRESULT get_Underline(VARIANT* out);
  HRESULT put_Underline(V v);
  HRESULT get_ColorIndex(VARIANT* out);
  HRESULT put_ColorIndex(V v);

 private:
  HRESULT flag_get(const char* member, bool CellStyle::*flag, VARIANT* out);
  HRESULT flag_put(const char* member, bool CellStyle::*flag, V v);
  FormatTarget m_target;
};

class Interior final : public fm::DispatchObject<Interior> {
 public:
  static const fm::DispatchTable& dispatch_table();
  explicit Interior(FormatTarget target) : m_target(std::move(target)) {}
  HRESULT get_ColorIndex(VARIANT* out);
  HRESULT put_ColorIndex(V v);

 private:
  FormatTarget m_target;
};

// ---- Chart sheets ----------------------------------------------------------------------------------------------

class Axis final : public fm::DispatchObject<Axis> {
 public:
  static const fm::DispatchTable& dispatch_table();
  Axis(fm::ComPtr<Application> app, std::shared_ptr<BookModel> book, std::shared_ptr<ChartModel> chart)
      : m_app(std::move(app)), m_book(std::move(book)), m_chart(std::move(chart)) {}
  HRESULT get_MinimumScale(double* out) { return scale_get("Axis.MinimumScale", false, out); }
  HRESULT put_MinimumScale(double v) { return scale_put("Axis.MinimumScale", &ChartModel::minimum, v); }
  HRESULT get_MinimumScaleIsAuto(VARIANT_BOOL* out) { return auto_get("Axis.MinimumScaleIsAuto", &ChartModel::minimum, out); }
  HRESULT put_MinimumScaleIsAuto(VARIANT_BOOL v) {
    return auto_put("Axis.MinimumScaleIsAuto", &ChartModel::minimum, false, v);
  }
  HRESULT get_MaximumScale(double* out) { return scale_get("Axis.MaximumScale", true, out); }
  HRESULT put_MaximumScale(double v) { return scale_put("Axis.MaximumScale", &ChartModel::maximum, v); }
  HRESULT get_MaximumScaleIsAuto(VARIANT_BOOL* out) { return auto_get("Axis.MaximumScaleIsAuto", &ChartModel::maximum, out); }
  HRESULT put_MaximumScaleIsAuto(VARIANT_BOOL v) {
    return auto_put("Axis.MaximumScaleIsAuto", &ChartModel::maximum, true, v);
  }

 private:
  int instance() const;
  double current(bool maximum) const;
  HRESULT scale_get(const char* member, bool maximum, double* out);
  HRESULT scale_put(const char* member, AxisLimit ChartModel::*limit, double v);
  HRESULT auto_get(const char* member, AxisLimit ChartModel::*limit, VARIANT_BOOL* out);
  // The side is named twice, by the field pointer for storing and by the flag for current(). The
  // two must agree: &ChartModel::minimum goes with false and &ChartModel::maximum with true.
  HRESULT auto_put(const char* member, AxisLimit ChartModel::*limit, bool maximum, VARIANT_BOOL v);
  fm::ComPtr<Application> m_app;
  std::shared_ptr<BookModel> m_book;
  std::shared_ptr<ChartModel> m_chart;
};

class Chart final : public fm::DispatchObject<Chart> {
 public:
  static const fm::DispatchTable& dispatch_table();
  Chart(fm::ComPtr<Application> app, std::shared_ptr<BookModel> book, std::shared_ptr<ChartModel> chart)
      : m_app(std::move(app)), m_book(std::move(book)), m_chart(std::move(chart)) {}
  HRESULT get_Name(BSTR* out);
  HRESULT put_Name(BSTR name);
  HRESULT ChartWizard(V source, V gallery, V format, V plot_by, V category_labels, V series_labels, V has_legend,
                      V title, V category_title, V value_title, V extra_title);
  HRESULT Axes(V type, V group, IDispatch** out);
  const ChartModel& model() const { return *m_chart; }

 private:
  int instance() const;
  fm::ComPtr<Application> m_app;
  std::shared_ptr<BookModel> m_book;
  std::shared_ptr<ChartModel> m_chart;
};

class Charts final : public fm::DispatchObject<Charts> {
 public:
  static const fm::DispatchTable& dispatch_table();
  Charts(fm::ComPtr<Application> app, std::shared_ptr<BookModel> book)
      : m_app(std::move(app)), m_book(std::move(book)) {}
  HRESULT get_Item(V index, IDispatch** out);
  HRESULT Add(V before, V after, V count, IDispatch** out);
  HRESULT get_Count(LONG* out);

 private:
  int instance() const;
  fm::ComPtr<Application> m_app;
  std::shared_ptr<BookModel> m_book;
};

// ---- Worksheet ---------------------------------------------------------------------------------------------------

class Worksheet final : public fm::DispatchObject<Worksheet> {
 public:
  static const fm::DispatchTable& dispatch_table();
  Worksheet(fm::ComPtr<Application> app, std::shared_ptr<BookModel> book, std::shared_ptr<SheetModel> sheet)
      : m_app(std::move(app)), m_book(std::move(book)), m_sheet(std::move(sheet)) {}
  HRESULT get_Name(BSTR* out);
  HRESULT put_Name(BSTR name);
  HRESULT Activate();
  HRESULT get_Range(V cell1, V cell2, IDispatch** out);

 private:
  int instance() const;
  fm::ComPtr<Application> m_app;
  std::shared_ptr<BookModel> m_book;
  std::shared_ptr<SheetModel> m_sheet;
};

// ---- Worksheet collection ----------------------------------------------------------------------------------------

class Worksheets final : public fm::DispatchObject<Worksheets> {
 public:
  static const fm::DispatchTable& dispatch_table();
  Worksheets(fm::ComPtr<Application> app, std::shared_ptr<BookModel> book)
      : m_app(std::move(app)), m_book(std::move(book)) {}
  HRESULT get_Item(V index, IDispatch** out);
  HRESULT Add(V before, V after, V count, V type, IDispatch** out);
  HRESULT get_Count(LONG* out);

 private:
  int instance() const;
  fm::ComPtr<Application> m_app;
  std::shared_ptr<BookModel> m_book;
};

// ---- Workbook ------------------------------------------------------------------------------------------------

class Workbook final : public fm::DispatchObject<Workbook> {
 public:
  static const fm::DispatchTable& dispatch_table();
  Workbook(fm::ComPtr<Application> app, std::shared_ptr<BookModel> book);
  ~Workbook() override;
  HRESULT get_Name(BSTR* out);
  HRESULT get_Worksheets(IDispatch** out);
  HRESULT get_Charts(IDispatch** out);
  HRESULT Close(V save_changes, V file_name, V route);
  HRESULT Save();
  HRESULT SaveAs(V name, V format, V password, V write_password, V read_only, V backup, V access, V conflict,
                 V add_mru, V codepage, V visual_layout);

 private:
  int instance() const;
  fm::ComPtr<Application> m_app;
  std::shared_ptr<BookModel> m_book;
};

// ---- Workbook collection -----------------------------------------------------------------------------------------

class Workbooks final : public fm::DispatchObject<Workbooks> {
 public:
  static const fm::DispatchTable& dispatch_table();
  explicit Workbooks(fm::ComPtr<Application> app) : m_app(std::move(app)) {}
  HRESULT Open(V name, V a2, V a3, V a4, V a5, V a6, V a7, V a8, V a9, V a10, V a11, V a12, V a13, IDispatch** out);
  HRESULT Add(V template_, IDispatch** out);
  HRESULT get_Count(LONG* out);

 private:
  int instance() const;
  fm::ComPtr<Application> m_app;
};

// ---- Application -------------------------------------------------------------------------------------------------

class Application final : public fm::DispatchObject<Application> {
 public:
  static const fm::DispatchTable& dispatch_table();
  Application() {
    std::lock_guard<std::mutex> hold(state().lock);
    // Counted up before use, so the first application is number 1. The number and the live count
    // change under the same lock that the test controls take to read them.
    m_number = ++state().created;
    ++state().live;
  }
  // Runs when the last reference goes. Unlike Quit() it asks nothing and writes nothing.
  ~Application() override {
    // A dropped instance loses what was not saved, as an application that was ended.
    for (auto& b : m_books) b->open = false;
    std::lock_guard<std::mutex> hold(state().lock);
    --state().live;
  }

  HRESULT get_Visible(VARIANT_BOOL* out) {
    if (HRESULT hr = enter(m_number, "Application.Visible", Kind::Get); hr != S_OK) return hr;
    *out = m_visible ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_Visible(VARIANT_BOOL v) {
    const fm::Variant arg = fm::Variant::boolean_raw(v);
    // The state changes only after enter() has let the call through, so a scripted failure is
    // logged and leaves the old value in place. The other puts follow the same order.
    if (HRESULT hr = enter(m_number, "Application.Visible", Kind::Put, {&arg}); hr != S_OK) return hr;
    m_visible = v != 0;
    return S_OK;
  }
  HRESULT get_WindowState(LONG* out) {
    if (HRESULT hr = enter(m_number, "Application.WindowState", Kind::Get); hr != S_OK) return hr;
    *out = m_window_state;
    return S_OK;
  }
  HRESULT put_WindowState(LONG v) {
    const fm::Variant arg(static_cast<std::int32_t>(v));
    if (HRESULT hr = enter(m_number, "Application.WindowState", Kind::Put, {&arg}); hr != S_OK) return hr;
    m_window_state = v;
    return S_OK;
  }
  HRESULT Quit();
  HRESULT get_Workbooks(IDispatch** out) {
    if (HRESULT hr = enter(m_number, "Application.Workbooks", Kind::Get); hr != S_OK) return hr;
    return hand_out(fm::make_object<Workbooks>(fm::ComPtr<Application>(this)), out);
  }
  // With no open workbook the answer is S_OK and a null object, not an error, so a caller has to
  // test the object as well as the result.
  HRESULT get_ActiveWorkbook(IDispatch** out) {
    if (HRESULT hr = enter(m_number, "Application.ActiveWorkbook", Kind::Get); hr != S_OK) return hr;
    *out = m_active ? workbook_object(m_active).detach() : nullptr;
    return S_OK;
  }
  // Answers a new Worksheet object on each call, over the same SheetModel. Two answers therefore
  // differ as pointers but show the same cells, which is not so for workbooks, where one wrapper
  // is kept.
  HRESULT get_ActiveSheet(IDispatch** out) {
    if (HRESULT hr = enter(m_number, "Application.ActiveSheet", Kind::Get); hr != S_OK) return hr;
    *out = nullptr;
    if (!m_active || m_active->sheets.empty()) return S_OK;
    return hand_out(fm::make_object<Worksheet>(fm::ComPtr<Application>(this), m_active,
                                               m_active->sheets[m_active->active]),
                    out);
  }
  // Only asks for a name; no file is written here. The first argument is offered as the starting
  // name and the other four go no further than the log. A cancelled dialog is answered with the
  // Boolean False and S_OK, so the caller has to look at the type of the answer.
  HRESULT GetSaveAsFilename(V a1, V a2, V a3, V a4, V a5, VARIANT* out) {
    if (HRESULT hr = enter(m_number, "Application.GetSaveAsFilename", Kind::Method, {&a1, &a2, &a3, &a4, &a5});
        hr != S_OK)
      return hr;
    const std::optional<std::string> name = ask_file_name(text_of(a1));
    fm::Variant answer = name ? fm::Variant(*name) : fm::Variant(false);
    *out = answer.detach();
    return S_OK;
  }

  // ---- For the other objects --------------------------------------------------------------------------------
  int number() const { return m_number; }
  std::size_t book_count() const { return m_books.size(); }
  // The one wrapper of a workbook, so the same workbook always answers with the same object.
  fm::ComPtr<Workbook> workbook_object(const std::shared_ptr<BookModel>& book) {
    auto it = m_wrappers.find(book.get());
    if (it != m_wrappers.end()) return fm::ComPtr<Workbook>(it->second);
    // Nothing is stored here because the Workbook's constructor enters itself through
    // wrapper_made().
    auto object = fm::make_object<Workbook>(fm::ComPtr<Application>(this), book);
    return object;
  }
  void wrapper_made(BookModel* book, Workbook* object) { m_wrappers[book] = object; }
  void wrapper_gone(BookModel* book) { m_wrappers.erase(book); }

  // The new book has one sheet and becomes the active one. Its host_path stays empty, which is how
  // save() knows that it must ask for a file name.
  std::shared_ptr<BookModel> new_book() {
    auto book = std::make_shared<BookModel>();
    book->name = "Book" + std::to_string(m_next_book++);
    auto sheet = std::make_shared<SheetModel>();
    sheet->name = "Sheet1";
    book->sheets.push_back(std::move(sheet));
    m_books.push_back(book);
    m_active = book;
    return book;
  }
  std::shared_ptr<BookModel> held(const std::filesystem::path& path) const {
    for (const auto& b : m_books)
      if (same_file(b->host_path, path)) return b;
    return nullptr;
  }
  void opened(const std::shared_ptr<BookModel>& book) {
    m_books.push_back(book);
    m_active = book;
  }
  void activate(const std::shared_ptr<BookModel>& book) { m_active = book; }
  // Clearing open is what makes objects that callers still hold answer with closed_error(). When
  // the active book closes, the last one in the list takes over: of A, B and C with B active,
  // closing B makes C active. Closing another book leaves the active one alone.
  void closed(const std::shared_ptr<BookModel>& book) {
    book->open = false;
    m_books.erase(std::remove(m_books.begin(), m_books.end(), book), m_books.end());
    if (m_active == book) m_active = m_books.empty() ? nullptr : m_books.back();
  }

  // The "FileSave" dialog; nullopt when it was cancelled.
  std::optional<std::string> ask_file_name(const std::string& initial) {
    std::string buffer(4096, '\0');
    // At most 4095 characters are copied into the 4096 of the buffer, so a longer starting name is
    // cut and the last character stays zero as the terminator.
    std::copy_n(initial.begin(), std::min(initial.size(), buffer.size() - 1), buffer.begin());
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    // Pairs of label and pattern, each ended by a zero, with an empty string after the last pair.
    // The list cannot be passed through a std::string built from a plain C string, which would
    // stop at the first zero.
    ofn.lpstrFilter = "Workbook (*.xlsx)\0*.xlsx\0All files (*.*)\0*.*\0\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrDefExt = "xlsx";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameA(&ofn)) return std::nullopt;
    // Built from c_str() so that it ends at the first zero; a copy of the buffer itself would
    // carry all 4096 characters.
    return std::string(buffer.c_str());
  }

  // Writes the workbook to the Windows name given; a raised error on failure.
  HRESULT write(const std::shared_ptr<BookModel>& book, const std::string& windows_name) {
    const std::filesystem::path target = fm::map_path(windows_name);
    // The one-time stop flag is taken on each write, whether or not the write succeeds. An empty
    // text from save_workbook means success, any other is the reason it failed.
    const std::string why = save_workbook(*book, target, take_stop_save());
    if (!why.empty()) return fm::raise(kSheetError, "'" + windows_name + "' could not be saved. " + why);
    // Reached only after a good save, so a failed one leaves the book with its old file, its old
    // name and its changed flag. After a good one the book belongs to the new file: saving Book1
    // as "Report.xlsx" makes its name "Report.xlsx", and later saves go there without asking.
    book->host_path = target;
    book->name = target.filename().string();
    book->changed = false;
    return S_OK;
  }
  // Saves a workbook before it closes when the user wants that; S_FALSE when the user cancelled.
  HRESULT save_before_close(const std::shared_ptr<BookModel>& book) {
    // A book without changes may close with no question.
    if (!book->changed) return S_OK;
    const int answer = MessageBox(nullptr, ("Do you want to save the changes you made to '" + book->name + "'?").c_str(),
                                  kCaption, MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON1);
    if (answer == IDNO) return S_OK;
    // Any answer but Yes or No counts as cancel. S_FALSE is a success code, so FAILED() does not
    // catch it, and both callers have to compare for it before they go on to close the book.
    if (answer != IDYES) return S_FALSE;
    return save(book);
  }
  HRESULT save(const std::shared_ptr<BookModel>& book) {
    if (!book->host_path.empty()) {
      // The error text of write() shows a Windows name, so the host path is turned back into one.
      // If it has none, the host path itself is used.
      const auto windows = fm::windows_path_of(book->host_path);
      return write(book, windows.value_or(book->host_path.string()));
    }
    const auto name = ask_file_name(book->name + ".xlsx");
    // A cancelled dialog is an error here and not S_FALSE. Close and Quit stop on it, so the book
    // stays open with its changes.
    if (!name) return fm::raise(kSheetError, "The workbook was not saved.");
    return write(book, *name);
  }

 private:
  int m_number = 0;
  bool m_visible = false;
  LONG m_window_state = -4143;
  int m_next_book = 1;
  std::vector<std::shared_ptr<BookModel>> m_books;
  // Null when no workbook is open, otherwise one of m_books. opened(), new_book() and closed()
  // keep the two in step.
  std::shared_ptr<BookModel> m_active;
  // Plain pointers that do not count as references. Each Workbook holds a reference to the
  // Application, so counted ones here would form a ring and neither would ever be destroyed. The
  // Workbook's constructor and destructor add and remove the entry, so a pointer found here is to
  // an object that still exists.
  std::unordered_map<BookModel*, Workbook*> m_wrappers;
};

// Goes through the open books one at a time, so when the user cancels at the third, the first two
// are already closed and stay so. Quit does not destroy the object; that happens when the last
// reference to it is released.
HRESULT Application::Quit() {
  if (HRESULT hr = enter(m_number, "Application.Quit", Kind::Method); hr != S_OK) return hr;
  // Walks a copy of the list. closed() erases from m_books, which would upset a loop over it and
  // destroy the very pointer that book refers to.
  for (const auto& book : std::vector<std::shared_ptr<BookModel>>(m_books)) {
    const HRESULT hr = save_before_close(book);
    if (hr == S_FALSE) return S_OK;  // the user kept the application open
    if (FAILED(hr)) return hr;
    closed(book);
  }
  m_visible = false;
  return S_OK;
}

// ---- Member bodies -------------------------------------------------------------------------------------------

int Range::instance() const { return m_app->number(); }
int Worksheet::instance() const { return m_app->number(); }
int Worksheets::instance() const { return m_app->number(); }
int Workbook::instance() const { return m_app->number(); }
int Workbooks::instance() const { return m_app->number(); }
int FormatTarget::instance() const { return app->number(); }
int Axis::instance() const { return m_app->number(); }
int Chart::instance() const { return m_app->number(); }
int Charts::instance() const { return m_app->number(); }

Range::Range(fm::ComPtr<Application> app, std::shared_ptr<BookModel> book, std::shared_ptr<SheetModel> sheet,
             CellRef from, CellRef to)
    : m_app(std::move(app)), m_book(std::move(book)), m_sheet(std::move(sheet)) {
  // Sorts rows and columns separately, so any two opposite corners will do. Row 5, column 2 with
  // row 1, column 1 gives from {1, 1} and to {5, 2}, the same range as the other way round.
  m_from = {std::min(from.row, to.row), std::min(from.column, to.column)};
  m_to = {std::max(from.row, to.row), std::max(from.column, to.column)};
}

HRESULT Range::get_Value(VARIANT* out) {
  if (HRESULT hr = enter(instance(), "Range.Value", Kind::Get); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  // A single cell answers its bare value and a larger range an array, so callers see two different
  // shapes. An empty cell returns S_OK and leaves out as it came in.
  if (m_from.row == m_to.row && m_from.column == m_to.column) {
    const Cell* cell = m_sheet->find(m_from.row, m_from.column);
    return cell ? VariantCopy(out, &cell->value) : S_OK;
  }
  const auto rows = static_cast<ULONG>(m_to.row - m_from.row + 1);
  const auto columns = static_cast<ULONG>(m_to.column - m_from.column + 1);
  fm::SafeArray array = fm::SafeArray::create(VT_VARIANT, {{rows, 1}, {columns, 1}});
  if (!array) return E_OUTOFMEMORY;
  // Memory order runs down the first index (rows) fastest.
  std::span<VARIANT> cells = array.elements<VARIANT>();
  // The map is sorted by row and then column, so this stretch runs from the first corner to the
  // last along whole rows. For B2:C3 it also takes in D2 and A3, which lie between the corners in
  // that order; the column test in the loop drops them. Cells without an entry are not visited, so
  // a large sparse range costs little beyond its array.
  const auto first = m_sheet->cells.lower_bound(cell_key(m_from.row, m_from.column));
  const auto last = m_sheet->cells.upper_bound(cell_key(m_to.row, m_to.column));
  for (auto it = first; it != last; ++it) {
    const int r = key_row(it->first);
    const int c = key_column(it->first);
    if (c < m_from.column || c > m_to.column) continue;
    // Columns to the left fill rows elements each, then come the rows above. In B2:C3 there are 2
    // rows: B3 lands at 0 * 2 + 1 = 1 and C2 at 1 * 2 + 0 = 2. Swapping the two factors would give
    // the caller a transposed block.
    const std::size_t at = static_cast<std::size_t>(c - m_from.column) * rows + static_cast<std::size_t>(r - m_from.row);
    if (FAILED(VariantCopy(&cells[at], &it->second.value))) return E_OUTOFMEMORY;
  }
  fm::Variant result(std::move(array));
  *out = result.detach();
  return S_OK;
}

namespace {
// One element of an array of any element type, as a VARIANT.
fm::Variant element_of(SAFEARRAY* psa, const LONG* indexes) {
  VARTYPE vt = VT_EMPTY;
  SafeArrayGetVartype(psa, &vt);
  VARIANT v;
  VariantInit(&v);
  // In an array of VARIANTs the element brings its own type, so it is copied over the whole of v.
  // For other arrays only the data is copied and the type has to be set by hand.
  if (vt == VT_VARIANT) {
    if (FAILED(SafeArrayGetElement(psa, indexes, &v))) return fm::Variant::error(kErrValue);
  } else {
    v.vt = vt;
    // The members of the union start at one address, so writing through llVal fills dblVal for a
    // VT_R8 array and bstrVal for a VT_BSTR one.
    if (FAILED(SafeArrayGetElement(psa, indexes, &v.llVal))) {
      // The type was set before the fetch. Without this reset, v would claim a value, perhaps a
      // string to be freed, that was never written.
      VariantInit(&v);
      return fm::Variant::error(kErrValue);
    }
  }
  // SafeArrayGetElement gives a copy of a string or object, so the Variant takes v over and frees
  // it.
  return fm::Variant::adopt(v);
}
}  // namespace

HRESULT Range::put_Value(V value) {
  if (HRESULT hr = enter(instance(), "Range.Value", Kind::Put, {&value}); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  const VARIANT* v = &value;
  // A variant passed by reference is followed one step to the value it points at, so the tests
  // below see the real type.
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
  SAFEARRAY* psa = nullptr;
  // The array may come directly or through a pointer to it. A null one leaves psa null and dims at
  // 0, and the test below then refuses it instead of treating it as a single value.
  if (v->vt & VT_ARRAY) psa = (v->vt & VT_BYREF) ? (v->pparray ? *v->pparray : nullptr) : v->parray;
  const UINT dims = psa ? SafeArrayGetDim(psa) : 0;
  if ((v->vt & VT_ARRAY) && (dims < 1 || dims > 2)) return fm::raise(kSheetError, "The array cannot be put in cells.");
  LONG lb1 = 0, ub1 = -1, lb2 = 0, ub2 = -1;
  if (psa) {
    SafeArrayGetLBound(psa, 1, &lb1);
    SafeArrayGetUBound(psa, 1, &ub1);
    if (dims == 2) {
      SafeArrayGetLBound(psa, 2, &lb2);
      SafeArrayGetUBound(psa, 2, &ub2);
    }
  }
  // A 1-D array is one row; the range's cells past the array's ends get #N/A.
  const LONG array_rows = dims == 2 ? ub1 - lb1 + 1 : 1;
  // With one dimension, its bounds give the number of columns, because the array is laid along a
  // row.
  const LONG array_columns = dims == 2 ? ub2 - lb2 + 1 : ub1 - lb1 + 1;
  for (int r = m_from.row; r <= m_to.row; ++r) {
    for (int c = m_from.column; c <= m_to.column; ++c) {
      std::optional<fm::Variant> stored;
      // A single value goes into every cell of the range.
      if (!psa) {
        stored = cell_value_of(*v);
      } else {
        const LONG i = r - m_from.row, j = c - m_from.column;
        // Putting a 1-D array of three in A1:D2 fills A1 to C1. D1 is past its columns and the
        // whole second row past its only row, so those five cells get #N/A. Array elements beyond
        // the range are never read.
        if (i >= array_rows || j >= array_columns) {
          stored = fm::Variant::error(kErrNA);
        } else {
          // The offsets count from 0 and the lower bounds are added, so arrays based on 0 and on 1
          // both work: with a lower bound of 1, the first cell reads index 1. The row index comes
          // first, as in the arrays get_Value hands out.
          const LONG idx2[2] = {lb1 + i, lb2 + j};
          const LONG idx1[1] = {lb1 + j};
          stored = cell_value_of(element_of(psa, dims == 2 ? idx2 : idx1));
        }
      }
      // The whole cell is replaced, so a formula it had goes away with the old value. When
      // cell_value_of gives nothing, the entry is erased, which keeps an emptied cell the same as
      // one never filled.
      if (stored) m_sheet->cells[cell_key(r, c)] = Cell{std::move(*stored), {}};
      else m_sheet->cells.erase(cell_key(r, c));
    }
  }
  m_book->changed = true;
  return S_OK;
}

HRESULT Worksheet::get_Name(BSTR* out) {
  if (HRESULT hr = enter(instance(), "Worksheet.Name", Kind::Get); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  *out = fm::alloc_bstr_utf8(m_sheet->name);
  return S_OK;
}

HRESULT Worksheet::put_Name(BSTR name) {
  const fm::Variant arg(fm::bstr_view(name));
  if (HRESULT hr = enter(instance(), "Worksheet.Name", Kind::Put, {&arg}); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  const std::string text = fm::bstr_to_utf8(name);
  // The sheet itself is left out of the list so that giving it the name it already has is no
  // clash. Chart names are included because worksheets and chart sheets of a workbook may not
  // share a name; Chart::put_Name checks the same from its side.
  std::vector<std::string> others;
  for (const auto& s : m_book->sheets)
    if (s != m_sheet) others.push_back(s->name);
  for (const auto& c : m_book->charts) others.push_back(c->name);
  if (std::string why = refuse_sheet_name(text, others); !why.empty()) return fm::raise(kSheetError, why);
  m_sheet->name = text;
  m_book->changed = true;
  return S_OK;
}

HRESULT Worksheet::Activate() {
  if (HRESULT hr = enter(instance(), "Worksheet.Activate", Kind::Method); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  for (std::size_t i = 0; i < m_book->sheets.size(); ++i)
    if (m_book->sheets[i] == m_sheet) m_book->active = i;
  // Takes back the chart index that Charts::Add may have set.
  m_book->active_chart = -1;
  m_app->activate(m_book);
  return S_OK;
}

// Takes either two corners or one text. With the second argument left out, "A1:C3" is split at the
// colon into "A1" and "C3"; one address without a colon gives a range of a single cell. The
// corners may come in any order, since the Range constructor sorts them.
HRESULT Worksheet::get_Range(V cell1, V cell2, IDispatch** out) {
  if (HRESULT hr = enter(instance(), "Worksheet.Range", Kind::Get, {&cell1, &cell2}); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  std::string first = text_of(cell1);
  std::string second = fm::is_missing_arg(cell2) ? std::string() : text_of(cell2);
  // An argument that was given but has no text is an error. Without this test it would look the
  // same as one left out and quietly give a single cell.
  if (second.empty() && !fm::is_missing_arg(cell2)) return fm::raise(kSheetError, "The second address is empty.");
  if (const auto colon = first.find(':'); colon != std::string::npos && fm::is_missing_arg(cell2)) {
    // The second half is taken before first is cut short, because it is read from the same string.
    second = first.substr(colon + 1);
    first.resize(colon);
  }
  const auto from = parse_cell(first);
  const auto to = second.empty() ? from : parse_cell(second);
  if (!from || !to)
    return fm::raise(kSheetError, "'" + text_of(cell1) + "' is not a cell address of the worksheet.");
  return hand_out(fm::make_object<Range>(m_app, m_book, m_sheet, *from, *to), out);
}

HRESULT Worksheets::get_Item(V index, IDispatch** out) {
  if (HRESULT hr = enter(instance(), "Worksheets.Item", Kind::Get, {&index}); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  std::shared_ptr<SheetModel> sheet;
  // A string is looked up as a name and never as a position, so "2" means a sheet called 2.
  // Anything else is turned into a number that counts from 1: 1 is sheets[0], while 0 or a number
  // past the end finds nothing and is refused.
  if (index.vt == VT_BSTR) {
    sheet = m_book->find_sheet(fm::bstr_to_utf8(index.bstrVal));
  } else if (const auto n = fm::Variant::copy_of(index).to_i4(); n && *n >= 1 &&
                                                                  static_cast<std::size_t>(*n) <= m_book->sheets.size()) {
    sheet = m_book->sheets[static_cast<std::size_t>(*n - 1)];
  }
  if (!sheet) return fm::raise(kSheetError, "The workbook has no sheet " + describe_arg(index) + ".");
  return hand_out(fm::make_object<Worksheet>(m_app, m_book, sheet), out);
}

// The sheet goes to the end of the workbook and becomes its active sheet. The four arguments are
// logged and do not change that.
HRESULT Worksheets::Add(V before, V after, V count, V type, IDispatch** out) {
  if (HRESULT hr = enter(instance(), "Worksheets.Add", Kind::Method, {&before, &after, &count, &type}); hr != S_OK)
    return hr;
  if (!m_book->open) return closed_error();
  // Starts at the number of sheets plus one and goes up past names in use, charts included. With
  // Sheet1 and Sheet3 present, n starts at 3, finds it taken and ends at 4.
  std::size_t n = m_book->sheets.size() + 1;
  while (m_book->find_sheet("Sheet" + std::to_string(n)) || m_book->find_chart("Sheet" + std::to_string(n))) ++n;
  auto sheet = std::make_shared<SheetModel>();
  sheet->name = "Sheet" + std::to_string(n);
  m_book->sheets.push_back(sheet);
  m_book->active = m_book->sheets.size() - 1;
  m_book->changed = true;
  return hand_out(fm::make_object<Worksheet>(m_app, m_book, sheet), out);
}

HRESULT Worksheets::get_Count(LONG* out) {
  if (HRESULT hr = enter(instance(), "Worksheets.Count", Kind::Get); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  *out = static_cast<LONG>(m_book->sheets.size());
  return S_OK;
}

// ---- Formats -----------------------------------------------------------------------------------------------

HRESULT Range::get_Font(IDispatch** out) {
  if (HRESULT hr = enter(instance(), "Range.Font", Kind::Get); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  // The target copies the corners and shares the models, so the Font goes on working after the
  // Range has been released.
  return hand_out(fm::make_object<Font>(FormatTarget{m_app, m_book, m_sheet, m_from, m_to}), out);
}

HRESULT Range::get_Interior(IDispatch** out) {
  if (HRESULT hr = enter(instance(), "Range.Interior", Kind::Get); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  return hand_out(fm::make_object<Interior>(FormatTarget{m_app, m_book, m_sheet, m_from, m_to}), out);
}

namespace {
HRESULT answer(VARIANT* out, fm::Variant v) {
  *out = v.detach();
  return S_OK;
}
HRESULT refused_value(const char* member) {
  return fm::raise(kSheetError, std::string("Unable to set the ") + member + " property.");
}
// A palette index, or one of the special values allowed here (mapped to 0).
std::optional<int> colour_index_of(V v, LONG special_a, LONG special_b) {
  const auto n = fm::Variant::copy_of(v).to_i4();
  if (!n) return std::nullopt;
  // The special values are stored as 0, which means that no palette colour is set; the getters
  // turn 0 back into their own special value. A font and a fill allow different ones, so the
  // caller names them, and a caller with only one passes it twice.
  if (*n == special_a || *n == special_b) return 0;
  // Palette indexes run from 1 to kPaletteSize, both included. Zero is the stored mark for no
  // colour and is not a palette index a caller can give.
  if (*n < 1 || *n > kPaletteSize) return std::nullopt;
  return *n;
}
}  // namespace

// One body for Bold and Italic: the member pointer picks the field of CellStyle, and the name is
// used for the log and for scripted failures. Only the first cell of the target is looked at, even
// when the others differ.
HRESULT Font::flag_get(const char* member, bool CellStyle::*flag, VARIANT* out) {
  if (HRESULT hr = enter(m_target.instance(), member, Kind::Get); hr != S_OK) return hr;
  if (!m_target.book->open) return closed_error();
  return answer(out, fm::Variant(m_target.first().*flag));
}

HRESULT Font::flag_put(const char* member, bool CellStyle::*flag, V v) {
  if (HRESULT hr = enter(m_target.instance(), member, Kind::Put, {&v}); hr != S_OK) return hr;
  if (!m_target.book->open) return closed_error();
  const auto on = fm::Variant::copy_of(v).to_bool();
  // The value is converted before any cell is touched, so a refused one leaves the whole range as
  // it was.
  if (!on) return refused_value(member);
  m_target.restyle([&](CellStyle& st) { st.*flag = *on; });
  return S_OK;
}

// The application's underline styles: 2 single, -4142 none; a Boolean is taken as single or none.
HRESULT Font::get_Underline(VARIANT* out) {
  if (HRESULT hr = enter(m_target.instance(), "Font.Underline", Kind::Get); hr != S_OK) return hr;
  if (!m_target.book->open) return closed_error();
  return answer(out, fm::Variant(static_cast<std::int32_t>(m_target.first().underline ? 2 : kColorNone)));
}

HRESULT Font::put_Underline(V v) {
  if (HRESULT hr = enter(m_target.instance(), "Font.Underline", Kind::Put, {&v}); hr != S_OK) return hr;
  if (!m_target.book->open) return closed_error();
  std::optional<bool> on;
  if (v.vt == VT_BOOL) {
    on = v.boolVal != 0;
  } else if (const auto n = fm::Variant::copy_of(v).to_i4()) {
    if (*n == 2) on = true;
    else if (*n == kColorNone || *n == 0) on = false;
  }
  if (!on) return refused_value("Underline");
  m_target.restyle([&](CellStyle& st) { st.underline = *on; });
  return S_OK;
}

HRESULT Font::get_ColorIndex(VARIANT* out) {
  if (HRESULT hr = enter(m_target.instance(), "Font.ColorIndex", Kind::Get); hr != S_OK) return hr;
  if (!m_target.book->open) return closed_error();
  const int c = m_target.first().font_colour;
  // An unset font colour reads as automatic, while an unset fill in Interior reads as none,
  // although both are stored as 0.
  return answer(out, fm::Variant(static_cast<std::int32_t>(c == 0 ? kColorAutomatic : c)));
}

HRESULT Font::put_ColorIndex(V v) {
  if (HRESULT hr = enter(m_target.instance(), "Font.ColorIndex", Kind::Put, {&v}); hr != S_OK) return hr;
  if (!m_target.book->open) return closed_error();
  const auto index = colour_index_of(v, kColorAutomatic, kColorAutomatic);
  if (!index) return refused_value("ColorIndex");
  m_target.restyle([&](CellStyle& st) { st.font_colour = *index; });
  return S_OK;
}

HRESULT Interior::get_ColorIndex(VARIANT* out) {
  if (HRESULT hr = enter(m_target.instance(), "Interior.ColorIndex", Kind::Get); hr != S_OK) return hr;
  if (!m_target.book->open) return closed_error();
  const int c = m_target.first().fill_colour;
  return answer(out, fm::Variant(static_cast<std::int32_t>(c == 0 ? kColorNone : c)));
}

HRESULT Interior::put_ColorIndex(V v) {
  if (HRESULT hr = enter(m_target.instance(), "Interior.ColorIndex", Kind::Put, {&v}); hr != S_OK) return hr;
  if (!m_target.book->open) return closed_error();
  // Both special values are taken and both become 0, so a fill put as kColorAutomatic reads back
  // as kColorNone.
  const auto index = colour_index_of(v, kColorNone, kColorAutomatic);
  if (!index) return refused_value("ColorIndex");
  m_target.restyle([&](CellStyle& st) { st.fill_colour = *index; });
  return S_OK;
}

// ---- Chart sheets ----------------------------------------------------------------------------------------------

HRESULT Workbook::get_Charts(IDispatch** out) {
  if (HRESULT hr = enter(instance(), "Workbook.Charts", Kind::Get); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  return hand_out(fm::make_object<Charts>(m_app, m_book), out);
}

HRESULT Charts::get_Item(V index, IDispatch** out) {
  if (HRESULT hr = enter(instance(), "Charts.Item", Kind::Get, {&index}); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  std::shared_ptr<ChartModel> chart;
  if (index.vt == VT_BSTR) {
    chart = m_book->find_chart(fm::bstr_to_utf8(index.bstrVal));
  } else if (const auto n = fm::Variant::copy_of(index).to_i4(); n && *n >= 1 &&
                                                                  static_cast<std::size_t>(*n) <= m_book->charts.size()) {
    chart = m_book->charts[static_cast<std::size_t>(*n - 1)];
  }
  if (!chart) return fm::raise(kSheetError, "The workbook has no chart " + describe_arg(index) + ".");
  return hand_out(fm::make_object<Chart>(m_app, m_book, chart), out);
}

HRESULT Charts::Add(V before, V after, V count, IDispatch** out) {
  if (HRESULT hr = enter(instance(), "Charts.Add", Kind::Method, {&before, &after, &count}); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  // Numbered as worksheets are, but from the count of charts: the first chart tries Chart1 even
  // when there are already several worksheets.
  std::size_t n = m_book->charts.size() + 1;
  while (m_book->find_chart("Chart" + std::to_string(n)) || m_book->find_sheet("Chart" + std::to_string(n))) ++n;
  auto chart = std::make_shared<ChartModel>();
  chart->name = "Chart" + std::to_string(n);
  m_book->charts.push_back(chart);
  // The index of the worksheet in active is left alone, so the workbook still knows which sheet
  // was last in use.
  m_book->active_chart = static_cast<int>(m_book->charts.size() - 1);
  m_book->changed = true;
  return hand_out(fm::make_object<Chart>(m_app, m_book, chart), out);
}

HRESULT Charts::get_Count(LONG* out) {
  if (HRESULT hr = enter(instance(), "Charts.Count", Kind::Get); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  *out = static_cast<LONG>(m_book->charts.size());
  return S_OK;
}

HRESULT Chart::get_Name(BSTR* out) {
  if (HRESULT hr = enter(instance(), "Chart.Name", Kind::Get); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  *out = fm::alloc_bstr_utf8(m_chart->name);
  return S_OK;
}

HRESULT Chart::put_Name(BSTR name) {
  const fm::Variant arg(fm::bstr_view(name));
  if (HRESULT hr = enter(instance(), "Chart.Name", Kind::Put, {&arg}); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  const std::string text = fm::bstr_to_utf8(name);
  std::vector<std::string> others = m_book->sheet_names();
  for (const auto& c : m_book->charts)
    if (c != m_chart) others.push_back(c->name);
  if (std::string why = refuse_sheet_name(text, others); !why.empty()) return fm::raise(kSheetError, why);
  m_chart->name = text;
  m_book->changed = true;
  return S_OK;
}

// Works on a copy of the chart. An argument left out keeps what the chart already has, so the
// wizard can be called again to change a single thing, and the tests below check the kept values
// along with the new ones.
HRESULT Chart::ChartWizard(V source, V gallery, V format, V plot_by, V category_labels, V series_labels,
                           V has_legend, V title, V category_title, V value_title, V extra_title) {
  if (HRESULT hr = enter(instance(), "Chart.ChartWizard", Kind::Method,
                         {&source, &gallery, &format, &plot_by, &category_labels, &series_labels, &has_legend, &title,
                          &category_title, &value_title, &extra_title});
      hr != S_OK)
    return hr;
  if (!m_book->open) return closed_error();
  // Everything is checked before anything is kept, so a refused wizard leaves the chart as it was.
  ChartModel next = *m_chart;
  if (!fm::is_missing_arg(source)) {
    Range* range = nullptr;
    fm::ComPtr<IDispatch> held;
    // Asks for the interface that Range declares in its table before casting, so that an object of
    // another kind is not read as a Range. held keeps the object alive while its corners are
    // copied.
    if (source.vt == VT_DISPATCH && source.pdispVal &&
        SUCCEEDED(source.pdispVal->QueryInterface(Range::dispatch_table().iid(), held.put_void())))
      range = static_cast<Range*>(held.get());
    // Compares the shared model and not the file name, so a range of another open workbook is
    // refused.
    if (!range || range->book() != m_book) return fm::raise(kSheetError, "The source is not a range of the workbook.");
    next.source = range->sheet();
    next.from = range->from();
    next.to = range->to();
  }
  // True means that the value may be used: either a number was stored or the argument was missing
  // and the old value stays. False is kept for an argument that cannot be turned into a number.
  const auto number = [](V v, int* into) {
    if (fm::is_missing_arg(v)) return true;
    const auto n = fm::Variant::copy_of(v).to_i4();
    if (!n) return false;
    *into = *n;
    return true;
  };
  int legend = next.has_legend ? 1 : 0;
  // A type for which chart_format_count gives 0 is not known. This also has to come before the
  // format is tested, because the highest format depends on the type.
  if (!number(gallery, &next.gallery) || chart_format_count(next.gallery) == 0)
    return fm::raise(kSheetError, "The chart type is not valid.");
  // A new type without a format starts at format 1. The old number may not exist for the new type:
  // format 7 would be refused if the new type had only 5.
  if (!fm::is_missing_arg(gallery) && fm::is_missing_arg(format)) next.format = 1;
  if (!number(format, &next.format) || next.format < 1 || next.format > chart_format_count(next.gallery))
    return fm::raise(kSheetError, "The chart format is not valid.");
  if (!number(plot_by, &next.plot_by) || (next.plot_by != 1 && next.plot_by != 2))
    return fm::raise(kSheetError, "The series must be taken from rows or columns.");
  if (!number(category_labels, &next.category_labels) || !number(series_labels, &next.series_labels) ||
      next.category_labels < 0 || next.series_labels < 0 || !number(has_legend, &legend))
    return fm::raise(kSheetError, "The chart wizard's arguments are not valid.");
  // Read as a number first, so any value but zero turns the legend on.
  next.has_legend = legend != 0;
  const auto text = [](V v, std::string* into) {
    // A title that was given but is empty clears the old one; only a missing argument keeps it.
    if (!fm::is_missing_arg(v)) *into = text_of(v);
  };
  text(title, &next.title);
  text(category_title, &next.category_title);
  text(value_title, &next.value_title);
  text(extra_title, &next.extra_title);
  *m_chart = std::move(next);
  m_book->changed = true;
  return S_OK;
}

HRESULT Chart::Axes(V type, V group, IDispatch** out) {
  if (HRESULT hr = enter(instance(), "Chart.Axes", Kind::Method, {&type, &group}); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  const auto t = fm::Variant::copy_of(type).to_i4();
  // A group left out means 1, the primary one. The type has no such default, and one that cannot
  // be turned into a number is refused.
  const auto g = fm::is_missing_arg(group) ? std::optional<std::int32_t>(1) : fm::Variant::copy_of(group).to_i4();
  // Only the primary value axis is modelled.
  if (!t || *t != 2 || !g || *g != 1) return fm::raise(kSheetError, "The chart has no such axis.");
  return hand_out(fm::make_object<Axis>(m_app, m_book, m_chart), out);
}

// Gives the limit in force: the fixed value, or one worked out from the numbers now in the source
// range. It is worked out afresh on each call, so an automatic limit follows later changes of the
// cells.
double Axis::current(bool maximum) const {
  const AxisLimit& limit = maximum ? m_chart->maximum : m_chart->minimum;
  if (!limit.automatic) return limit.value;
  std::vector<double> numbers;
  if (const SheetModel* sheet = m_chart->source.get()) {
    // A row of 0 ends the loop at once, as rows count from 1.
    for (int r = m_chart->from.row; r <= m_chart->to.row && r > 0; ++r) {
      // Both bounds lie in the same row, so unlike in Range::get_Value no cell from outside the
      // columns comes between them. Only cells of type VT_R8 count; text and Booleans are passed
      // over.
      const auto first = sheet->cells.lower_bound(cell_key(r, m_chart->from.column));
      const auto last = sheet->cells.upper_bound(cell_key(r, m_chart->to.column));
      for (auto it = first; it != last; ++it)
        if (it->second.value.vt == VT_R8) numbers.push_back(it->second.value.dblVal);
    }
  }
  // The list is empty when the chart has no source or its range holds no numbers, so
  // automatic_limits must be able to take an empty list.
  const auto [lo, hi] = automatic_limits(numbers);
  return maximum ? hi : lo;
}

HRESULT Axis::scale_get(const char* member, bool maximum, double* out) {
  if (HRESULT hr = enter(instance(), member, Kind::Get); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  *out = current(maximum);
  return S_OK;
}

HRESULT Axis::scale_put(const char* member, AxisLimit ChartModel::*limit, double v) {
  const fm::Variant arg(v);
  if (HRESULT hr = enter(instance(), member, Kind::Put, {&arg}); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  // Infinities and NaN are refused. A finite value is stored with automatic off, so putting a
  // scale also ends its automatic mode.
  if (!std::isfinite(v)) return refused_value(member);
  (*m_chart).*limit = AxisLimit{false, v};
  m_book->changed = true;
  return S_OK;
}

HRESULT Axis::auto_get(const char* member, AxisLimit ChartModel::*limit, VARIANT_BOOL* out) {
  if (HRESULT hr = enter(instance(), member, Kind::Get); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  *out = ((*m_chart).*limit).automatic ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// If the automatic maximum has come to 100, putting False stores 100 as a fixed limit, and new
// cell values no longer move it. Putting False on a limit that is already fixed keeps its value,
// because current() answers that same value.
HRESULT Axis::auto_put(const char* member, AxisLimit ChartModel::*limit, bool maximum, VARIANT_BOOL v) {
  const fm::Variant arg = fm::Variant::boolean_raw(v);
  if (HRESULT hr = enter(instance(), member, Kind::Put, {&arg}); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  // Turning the automatic limit off keeps the limit it had come to.
  const double now = current(maximum);
  (*m_chart).*limit = v ? AxisLimit{true, 0} : AxisLimit{false, now};
  m_book->changed = true;
  return S_OK;
}

Workbook::Workbook(fm::ComPtr<Application> app, std::shared_ptr<BookModel> book)
    : m_app(std::move(app)), m_book(std::move(book)) {
  // Enters the raw pointer while the object is still being built; m_app and m_book are set by
  // then, as the initialiser list runs first.
  m_app->wrapper_made(m_book.get(), this);
}
// Members are released after this body, so the Application is still there to be told. The model is
// too, which means that its address cannot have passed to another book while the entry exists.
Workbook::~Workbook() { m_app->wrapper_gone(m_book.get()); }

HRESULT Workbook::get_Name(BSTR* out) {
  // There is no open test here, so the name can still be read after the workbook was closed.
  if (HRESULT hr = enter(instance(), "Workbook.Name", Kind::Get); hr != S_OK) return hr;
  *out = fm::alloc_bstr_utf8(m_book->name);
  return S_OK;
}

HRESULT Workbook::get_Worksheets(IDispatch** out) {
  if (HRESULT hr = enter(instance(), "Workbook.Worksheets", Kind::Get); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  return hand_out(fm::make_object<Worksheets>(m_app, m_book), out);
}

// With save_changes left out the user is asked. If it is true, a changed book is saved, to
// file_name when that is given. Otherwise the changes are dropped without a question; a value that
// cannot be read as a Boolean counts as false. The route is only logged.
HRESULT Workbook::Close(V save_changes, V file_name, V route) {
  if (HRESULT hr = enter(instance(), "Workbook.Close", Kind::Method, {&save_changes, &file_name, &route}); hr != S_OK)
    return hr;
  if (!m_book->open) return closed_error();
  HRESULT hr = S_OK;
  if (fm::is_missing_arg(save_changes)) {
    hr = m_app->save_before_close(m_book);
    // Cancelling is an error to the caller of Close, so that it does not take the book for closed.
    // Quit answers S_OK in the same case.
    if (hr == S_FALSE) return fm::raise(kSheetError, "The workbook was not closed.");
  } else if (fm::Variant::copy_of(save_changes).to_bool().value_or(false) && m_book->changed) {
    hr = fm::is_missing_arg(file_name) ? m_app->save(m_book) : m_app->write(m_book, text_of(file_name));
  }
  // A failed save returns before closed(), so the book stays open and nothing in it is lost.
  if (FAILED(hr)) return hr;
  m_app->closed(m_book);
  return S_OK;
}

HRESULT Workbook::Save() {
  if (HRESULT hr = enter(instance(), "Workbook.Save", Kind::Method); hr != S_OK) return hr;
  if (!m_book->open) return closed_error();
  return m_app->save(m_book);
}

HRESULT Workbook::SaveAs(V name, V format, V password, V write_password, V read_only, V backup, V access,
                         V conflict, V add_mru, V codepage, V visual_layout) {
  if (HRESULT hr = enter(instance(), "Workbook.SaveAs", Kind::Method,
                         {&name, &format, &password, &write_password, &read_only, &backup, &access, &conflict,
                          &add_mru, &codepage, &visual_layout});
      hr != S_OK)
    return hr;
  if (!m_book->open) return closed_error();
  const std::string windows_name = text_of(name);
  if (windows_name.empty()) return fm::raise(kSheetError, "The file name is empty.");
  const std::filesystem::path target = fm::map_path(windows_name);
  std::error_code ec;
  // Another file by that name, which may be one this application cannot read: the user decides.
  if (std::filesystem::exists(target, ec) && !same_file(target, m_book->host_path)) {
    // Saving over the workbook's own file brings no question, since same_file is true for it. For
    // another file the default button is the second, No, so pressing Enter keeps that file.
    const std::string text = "A file named '" + windows_name + "' already exists in this location. Do you want to "
                             "replace it?";
    if (MessageBox(nullptr, text.c_str(), kCaption, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
      return fm::raise(kSheetError, "The workbook was not saved as '" + windows_name + "'.");
  }
  return m_app->write(m_book, windows_name);
}

HRESULT Workbooks::Open(V name, V a2, V a3, V a4, V a5, V a6, V a7, V a8, V a9, V a10, V a11, V a12, V a13,
                        IDispatch** out) {
  if (HRESULT hr = enter(instance(), "Workbooks.Open", Kind::Method,
                         {&name, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13});
      hr != S_OK)
    return hr;
  const std::string windows_name = text_of(name);
  if (windows_name.empty()) return fm::raise(kSheetError, "The file name is empty.");
  const std::filesystem::path path = fm::map_path(windows_name);
  // A file that is already open is not read again. The caller gets the book as it stands, unsaved
  // changes included, and as the same object as long as its wrapper is still held somewhere.
  if (auto held = m_app->held(path)) {
    m_app->activate(held);
    return hand_out(m_app->workbook_object(held), out);
  }
  auto book = std::make_shared<BookModel>();
  // Loads into a book the application does not know yet, so a file that cannot be read leaves the
  // list and the active workbook unchanged.
  if (std::string why = load_workbook(path, book.get()); !why.empty())
    return fm::raise(kSheetError, "'" + windows_name + "' cannot be opened. " + why);
  book->host_path = path;
  book->name = path.filename().string();
  m_app->opened(book);
  return hand_out(m_app->workbook_object(book), out);
}

// The template is logged and not used: each call gives a book with one empty sheet.
HRESULT Workbooks::Add(V template_, IDispatch** out) {
  if (HRESULT hr = enter(instance(), "Workbooks.Add", Kind::Method, {&template_}); hr != S_OK) return hr;
  return hand_out(m_app->workbook_object(m_app->new_book()), out);
}

HRESULT Workbooks::get_Count(LONG* out) {
  if (HRESULT hr = enter(instance(), "Workbooks.Count", Kind::Get); hr != S_OK) return hr;
  *out = static_cast<LONG>(m_app->book_count());
  return S_OK;
}

// ---- Member tables -----------------------------------------------------------------------------------------------

#define VV VT_VARIANT

const fm::DispatchTable& Application::dispatch_table() {
  using M = fm::Members<Application>;
  using C = Application;
  // Built on the first call and shared by all instances. In each entry the result type comes first
  // and the parameter types follow, in the order of the method's own parameters. The numbers are
  // the ids a caller invokes by, and it may keep them instead of looking the name up, so they must
  // not change.
  static const fm::DispatchTable table(
      fm::guid("{6E0C2B52-3F7A-4D8E-9B1C-5A2F70D4E913}"), "_Application",
      {
          M::prop<&C::get_Visible, &C::put_Visible, VT_BOOL>("Visible", 558),
          M::prop<&C::get_WindowState, &C::put_WindowState, VT_I4>("WindowState", 396),
          M::method<&C::Quit, VT_EMPTY>("Quit", 302),
          M::get<&C::get_Workbooks, VT_DISPATCH>("Workbooks", 572),
          M::get<&C::get_ActiveWorkbook, VT_DISPATCH>("ActiveWorkbook", 308),
          M::get<&C::get_ActiveSheet, VT_DISPATCH>("ActiveSheet", 307),
          M::method<&C::GetSaveAsFilename, VT_VARIANT, VV, VV, VV, VV, VV>("GetSaveAsFilename", 1076).optional_from(0),
      });
  return table;
}

const fm::DispatchTable& Workbooks::dispatch_table() {
  using M = fm::Members<Workbooks>;
  using C = Workbooks;
  // Of the thirteen arguments of Open only the name has to be given. The body still receives all
  // thirteen, with the left-out ones recognised by is_missing_arg.
  static const fm::DispatchTable table(
      fm::guid("{6E0C2B53-3F7A-4D8E-9B1C-5A2F70D4E913}"), "Workbooks",
      {
          M::method<&C::Open, VT_DISPATCH, VV, VV, VV, VV, VV, VV, VV, VV, VV, VV, VV, VV, VV>("Open", 682)
              .optional_from(1),
          M::method<&C::Add, VT_DISPATCH, VV>("Add", 181).optional_from(0),
          M::get<&C::get_Count, VT_I4>("Count", 118),
      });
  return table;
}

const fm::DispatchTable& Workbook::dispatch_table() {
  using M = fm::Members<Workbook>;
  using C = Workbook;
  static const fm::DispatchTable table(
      fm::guid("{6E0C2B54-3F7A-4D8E-9B1C-5A2F70D4E913}"), "_Workbook",
      {
          M::get<&C::get_Name, VT_BSTR>("Name", 110),
          M::get<&C::get_Worksheets, VT_DISPATCH>("Worksheets", 494),
          M::get<&C::get_Charts, VT_DISPATCH>("Charts", 121),
          M::method<&C::Close, VT_EMPTY, VV, VV, VV>("Close", 277).optional_from(0),
          M::method<&C::Save, VT_EMPTY>("Save", 283),
          M::method<&C::SaveAs, VT_EMPTY, VV, VV, VV, VV, VV, VV, VV, VV, VV, VV, VV>("SaveAs", 284).optional_from(1),
      });
  return table;
}

const fm::DispatchTable& Worksheets::dispatch_table() {
  using M = fm::Members<Worksheets>;
  using C = Worksheets;
  // The closing 170 repeats the id of Item, as the closing 6 in the table of Range repeats that of
  // Value. The two numbers belong together when either is changed.
  static const fm::DispatchTable table(
      fm::guid("{6E0C2B55-3F7A-4D8E-9B1C-5A2F70D4E913}"), "Sheets",
      {
          M::get<&C::get_Item, VT_DISPATCH, VV>("Item", 170),
          M::method<&C::Add, VT_DISPATCH, VV, VV, VV, VV>("Add", 181).optional_from(0),
          M::get<&C::get_Count, VT_I4>("Count", 118),
      },
      170);
  return table;
}

const fm::DispatchTable& Worksheet::dispatch_table() {
  using M = fm::Members<Worksheet>;
  using C = Worksheet;
  static const fm::DispatchTable table(
      fm::guid("{6E0C2B56-3F7A-4D8E-9B1C-5A2F70D4E913}"), "_Worksheet",
      {
          M::prop<&C::get_Name, &C::put_Name, VT_BSTR>("Name", 110),
          M::method<&C::Activate, VT_EMPTY>("Activate", 304),
          M::get<&C::get_Range, VT_DISPATCH, VV, VV>("Range", 197).optional_from(1),
      });
  return table;
}

const fm::DispatchTable& Range::dispatch_table() {
  using M = fm::Members<Range>;
  using C = Range;
  static const fm::DispatchTable table(fm::guid("{6E0C2B57-3F7A-4D8E-9B1C-5A2F70D4E913}"), "Range",
                                       {
                                           M::prop<&C::get_Value, &C::put_Value, VT_VARIANT>("Value", 6),
                                           M::get<&C::get_Font, VT_DISPATCH>("Font", 146),
                                           M::get<&C::get_Interior, VT_DISPATCH>("Interior", 129),
                                       },
                                       6);
  return table;
}

const fm::DispatchTable& Font::dispatch_table() {
  using M = fm::Members<Font>;
  using C = Font;
  // The values are declared as VARIANT and not as Boolean or number, so the bodies see the type
  // the caller sent. put_Underline needs that to tell True from the number 2.
  static const fm::DispatchTable table(fm::guid("{6E0C2B58-3F7A-4D8E-9B1C-5A2F70D4E913}"), "Font",
                                       {
                                           M::prop<&C::get_Bold, &C::put_Bold, VV>("Bold", 96),
                                           M::prop<&C::get_Italic, &C::put_Italic, VV>("Italic", 101),
                                           M::prop<&C::get_Underline, &C::put_Underline, VV>("Underline", 106),
                                           M::prop<&C::get_ColorIndex, &C::put_ColorIndex, VV>("ColorIndex", 97),
                                       });
  return table;
}

const fm::DispatchTable& Interior::dispatch_table() {
  using M = fm::Members<Interior>;
  using C = Interior;
  static const fm::DispatchTable table(fm::guid("{6E0C2B59-3F7A-4D8E-9B1C-5A2F70D4E913}"), "Interior",
                                       {
                                           M::prop<&C::get_ColorIndex, &C::put_ColorIndex, VV>("ColorIndex", 97),
                                       });
  return table;
}

const fm::DispatchTable& Charts::dispatch_table() {
  using M = fm::Members<Charts>;
  using C = Charts;
  static const fm::DispatchTable table(
      fm::guid("{6E0C2B5A-3F7A-4D8E-9B1C-5A2F70D4E913}"), "Charts",
      {
          M::get<&C::get_Item, VT_DISPATCH, VV>("Item", 170),
          M::method<&C::Add, VT_DISPATCH, VV, VV, VV>("Add", 181).optional_from(0),
          M::get<&C::get_Count, VT_I4>("Count", 118),
      },
      170);
  return table;
}

const fm::DispatchTable& Chart::dispatch_table() {
  using M = fm::Members<Chart>;
  using C = Chart;
  static const fm::DispatchTable table(
      fm::guid("{6E0C2B5B-3F7A-4D8E-9B1C-5A2F70D4E913}"), "_Chart",
      {
          M::prop<&C::get_Name, &C::put_Name, VT_BSTR>("Name", 110),
          M::method<&C::ChartWizard, VT_EMPTY, VV, VV, VV, VV, VV, VV, VV, VV, VV, VV, VV>("ChartWizard", 196)
              .optional_from(0),
          M::method<&C::Axes, VT_DISPATCH, VV, VV>("Axes", 23).optional_from(1),
      });
  return table;
}

const fm::DispatchTable& Axis::dispatch_table() {
  using M = fm::Members<Axis>;
  using C = Axis;
  // Here the types are fixed, so the bodies take a plain double or VARIANT_BOOL and need no
  // conversion of their own, unlike those of Font.
  static const fm::DispatchTable table(
      fm::guid("{6E0C2B5C-3F7A-4D8E-9B1C-5A2F70D4E913}"), "Axis",
      {
          M::prop<&C::get_MinimumScale, &C::put_MinimumScale, VT_R8>("MinimumScale", 33),
          M::prop<&C::get_MinimumScaleIsAuto, &C::put_MinimumScaleIsAuto, VT_BOOL>("MinimumScaleIsAuto", 34),
          M::prop<&C::get_MaximumScale, &C::put_MaximumScale, VT_R8>("MaximumScale", 35),
          M::prop<&C::get_MaximumScaleIsAuto, &C::put_MaximumScaleIsAuto, VT_BOOL>("MaximumScaleIsAuto", 36),
      });
  return table;
}

#undef VV

// ---- The class -----------------------------------------------------------------------------------------------

HRESULT create_application(const IID& riid, void** ppv) { return fm::create_instance<Application>(riid, ppv); }

const fm::Deliverable& sheet_deliverable() {
  // A static, so the reference that is returned stays good for the rest of the run.
  static const fm::Deliverable d{
      .name = "FmSheetApp",
      .type_library = nullptr,
      .classes = {fm::ClassDecl{.clsid = CLSID_SheetApplication,
                                .coclass = "Application",
                                .prog_id = "Excel.Application",
                                .user_type_name = "Spreadsheet Application",
                                .control = false,
                                .insertable = false,
                                .create = &create_application}},
  };
  return d;
}

}  // namespace

// ---- Test controls -----------------------------------------------------------------------------------------------

void reset() {
  TestState& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.log.clear();
  s.failures.clear();
  s.stop_save = false;
  // With no application alive the next one is number 1 again. With two still alive it is number 3,
  // so numbering after a reset starts at 1 only when the earlier objects have been released.
  s.created = s.live;
}

std::vector<std::string> call_log() {
  std::lock_guard<std::mutex> hold(state().lock);
  return state().log;
}

// Takes no lock itself: call_log() locks and returns a copy, and a std::mutex must not be locked
// twice by the same thread. The joining is done on the copy, so other threads can go on logging
// meanwhile.
std::string call_log_text() {
  std::string text;
  for (const std::string& line : call_log()) text += (text.empty() ? "" : "\n") + line;
  return text;
}

void clear_call_log() {
  std::lock_guard<std::mutex> hold(state().lock);
  state().log.clear();
}

// Failures for one member are used up in the order they were added. One with after = 0 followed by
// one with after = 1 makes the first call fail, the second succeed and the third fail.
void fail_next(const std::string& member, SCODE scode, const std::string& description, int after) {
  std::lock_guard<std::mutex> hold(state().lock);
  state().failures.push_back({member, scode, description, after});
}

// Stays set until an application writes a workbook or reset() clears it; write_fixture does not
// use it up.
void stop_next_save_before_rename() {
  std::lock_guard<std::mutex> hold(state().lock);
  state().stop_save = true;
}

int live_instances() {
  std::lock_guard<std::mutex> hold(state().lock);
  return state().live;
}

int instances_created() {
  std::lock_guard<std::mutex> hold(state().lock);
  return state().created;
}

std::string describe_chart(IDispatch* object) {
  fm::ComPtr<IDispatch> held;
  // Null or an object that is not a Chart gives an empty text. As in ChartWizard, the interface is
  // asked for before the cast.
  if (!object || FAILED(object->QueryInterface(Chart::dispatch_table().iid(), held.put_void()))) return {};
  const ChartModel& c = static_cast<Chart*>(held.get())->model();
  // Cuts the first three characters from the text of fm::describe, so this depends on the length
  // of the prefix it puts before a double.
  const auto limit = [](const AxisLimit& l) { return l.automatic ? std::string("auto") : fm::describe(fm::Variant(l.value)).substr(3); };
  // A chart with no source and nothing else set reads like: Chart1: type 3 format 1 by rows of
  // nothing, no legend, titles "" "" "", limits auto auto. Limits are shown as stored, so an
  // automatic one says auto and not the number it comes to.
  std::string text = c.name + ": type " + std::to_string(c.gallery) + " format " + std::to_string(c.format) + " by " +
                     (c.plot_by == 1 ? "rows" : "columns") + " of ";
  text += c.source ? c.source->name + "!" + cell_name(c.from.row, c.from.column) + ":" + cell_name(c.to.row, c.to.column)
                   : std::string("nothing");
  text += std::string(c.has_legend ? ", legend" : ", no legend") + ", titles \"" + c.title + "\" \"" +
          c.category_title + "\" \"" + c.value_title + "\", limits " + limit(c.minimum) + " " + limit(c.maximum);
  return text;
}

// Builds a book and saves it without any application, so nothing is logged. An empty answer means
// success, any other text is the reason.
std::string write_fixture(const std::filesystem::path& host_path, const std::vector<FixtureSheet>& sheets,
                          std::size_t active) {
  BookModel book;
  for (const FixtureSheet& s : sheets) {
    auto sheet = std::make_shared<SheetModel>();
    sheet->name = s.name;
    for (const FixtureCell& c : s.cells) {
      const auto ref = parse_file_cell(c.address);
      // Saving is the last step, so a bad address anywhere returns before any file is written.
      if (!ref) return "Not a cell address: " + c.address;
      // When an address occurs twice, the later cell replaces the earlier one.
      sheet->cells[cell_key(ref->row, ref->column)] = Cell{c.value, c.formula};
    }
    book.sheets.push_back(std::move(sheet));
  }
  book.active = active;
  return save_workbook(book, host_path, false);
}

}  // namespace fmsheet

// Passes the function and not its result, so the description is built when the function is first
// called.
FM_DELIVERABLE(fmsheet::sheet_deliverable)
