/*
 * Keeps one block's hold on a spreadsheet application that blocks share, and carries out the steps
 * they build on. The link joined in the constructor holds the application and a map of open
 * workbooks by lower-cased file name; the block keeps its own workbook, sheet and range.
 * StartApplication, OpenWorkbook, OpenWorksheet and GetRange are called in that order, because
 * each works on what the one before stored. They return 0 or a status code, and a description
 * given by the application goes to m_status_text for ReportStatus.
 */
#include "office/flexcel/FlExcelBaseCtrl.h"

#include <vector>

#include "platform/com/ClassRegistry.h"

namespace fmexcel {

namespace {

fmmath::BaseProfile make_profile() {
  fmmath::BaseProfile p;
  p.numbering.ValidateGroup = 6;
  p.numbering.ErrorOccurred = 7;
  p.cancel_groups = {2, 1, 999};
  p.order = fmmath::ReportOrder::ErrorOutFirst;
  p.no_memory_code = 14;
  p.divide_by_zero_text = false;
  return p;
}

constexpr LONG kNoLink = 14;  // ERROR_OUTOFMEMORY: the link could not be made

fm::Variant missing() { return fm::Variant::missing(); }

// The span only points into the vector, so the vector must live until the call is over.
std::span<const VARIANT> span_of(const std::vector<fm::Variant>& args) {
  return {static_cast<const VARIANT*>(args.data()), args.size()};
}

// A method of the object with these arguments, `count` of them, the rest left out.
HRESULT call_with(fm::DispatchDriver& object, DISPID member, std::vector<fm::Variant> args, std::size_t count,
                  VARIANT* result = nullptr) {
  // Arguments go by position, so the list is filled up with "missing" values to the member's full
  // count. A list longer than count would be cut.
  args.resize(count, missing());
  return object.call(member, span_of(args), result);
}

}  // namespace

const fmmath::BaseProfile& flexcel_profile() {
  // Built on first use, so it is ready when the constructor hands it to the base class.
  static const fmmath::BaseProfile profile = make_profile();
  return profile;
}

std::string lower_case(std::string_view text) {
  // Only A to Z are changed. The result is the key into WorkbookMap, so names that differ in the
  // case of other letters are different entries.
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// ---- Construction and the end of the link ----------------------------------------------------------------------

CFlExcelBaseCtrl::CFlExcelBaseCtrl(LONG numberOfGroups) : CFMBaseMathCtrl(numberOfGroups, flexcel_profile()) {
  join_spreadsheet_link();
}

CFlExcelBaseCtrl::~CFlExcelBaseCtrl() {
  // The application goes (or stays in front of the user) before this block lets go of its objects.
  leave_spreadsheet_link();
  m_range = nullptr;
  m_worksheet = nullptr;
  m_worksheets = nullptr;
  m_workbook = nullptr;
  m_workbooks = nullptr;
}

void CFlExcelBaseCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  // The next StartApplication that asks for it will show the application again.
  m_application_shown = false;
}

void CFlExcelBaseCtrl::close_on_exit_put(bool was, bool now) {
  SpreadsheetLink* link = spreadsheet_link();
  if (!link || was == now) return;
  // The count is the number of blocks that want the application kept open. Turning the property
  // off adds one and turning it on takes one away; an unchanged value must not count twice.
  link->KeepOpenCount += now ? -1 : 1;
}

void CFlExcelBaseCtrl::close_on_exit_loaded(bool value) {
  // A loaded block has no earlier value to compare, so only a stored false is counted.
  if (SpreadsheetLink* link = spreadsheet_link(); link && !value) ++link->KeepOpenCount;
}

// ---- Puts shared by the blocks ---------------------------------------------------------------------------------

HRESULT CFlExcelBaseCtrl::setting(bool& flag, VARIANT_BOOL v, DISPID dispid) {
  flag = v != 0;
  SetModifiedFlag();
  ReportPropertyChange(dispid);
  return S_OK;
}

HRESULT CFlExcelBaseCtrl::noted(DISPID dispid) {
  SetModifiedFlag();
  ReportPropertyChange(dispid);
  // Unlike setting, this also records that an input has arrived; input below passes the dispid to
  // InputPut instead.
  m_input_arrived = TRUE;
  return S_OK;
}

HRESULT CFlExcelBaseCtrl::marked(bool& flag, VARIANT_BOOL v, DISPID dispid) {
  flag = v != 0;
  return noted(dispid);
}

HRESULT CFlExcelBaseCtrl::input(DISPID dispid) {
  SetModifiedFlag();
  ReportPropertyChange(dispid);
  InputPut(dispid);
  return S_OK;
}

bool CFlExcelBaseCtrl::change_file_name(std::string& name, BSTR v) {
  std::string now = fm::bstr_to_utf8(v);
  // The comparison is exact, so a change of case alone counts as a new name.
  if (now == name) return false;
  name = std::move(now);
  // Everything found through the old file is dropped except the workbook itself, which the next
  // OpenWorkbook replaces. With the flag cleared, a save before then goes through SaveAs under the
  // name it is given.
  drop_range();
  drop_worksheet();
  drop_worksheets();
  m_workbook_has_file = false;
  return true;
}

bool CFlExcelBaseCtrl::change_work_sheet(std::string& name, BSTR v) {
  std::string now = fm::bstr_to_utf8(v);
  if (now == name) return false;
  name = std::move(now);
  // The workbook and its sheet collection stay valid; only the sheet and the range in it must be
  // looked up again.
  drop_range();
  drop_worksheet();
  return true;
}

// ---- Calls into the application ------------------------------------------------------------------------------

LONG CFlExcelBaseCtrl::fetch(IDispatch* object, DISPID member, WORD kind, std::initializer_list<fm::Variant> args,
                             fm::ComPtr<IDispatch>* out) {
  if (!object) return E_POINTER;
  fm::DispatchDriver d{fm::ComPtr<IDispatch>(object)};
  const std::vector<fm::Variant> list(args);
  const std::span<const VARIANT> span = span_of(list);
  fm::Variant result;
  // Arguments also go with a property read, because Range and Item are indexed properties.
  const HRESULT hr = kind == DISPATCH_METHOD ? d.call(member, span, &result) : d.get(member, &result, span);
  if (FAILED(hr)) {
    if (!d.fault().description.empty()) m_status_text = d.fault().description;
    return hr;
  }
  if (out) {
    // A call can succeed without returning an object; a caller that asked for one gets
    // kInvalidInput, and its pointer is left alone.
    if (result.vt != VT_DISPATCH || !result.pdispVal) return kInvalidInput;
    *out = fm::ComPtr<IDispatch>(result.pdispVal);
  }
  return 0;
}

LONG CFlExcelBaseCtrl::put_member(IDispatch* object, DISPID member, const fm::Variant& value) {
  if (!object) return E_POINTER;
  fm::DispatchDriver d{fm::ComPtr<IDispatch>(object)};
  const HRESULT hr = d.put(member, value);
  if (FAILED(hr)) {
    if (!d.fault().description.empty()) m_status_text = d.fault().description;
    return hr;
  }
  return 0;
}

LONG CFlExcelBaseCtrl::StartApplication(bool show) {
  SpreadsheetLink* link = spreadsheet_link();
  if (!link) return kNoLink;
  // The application is shared through the link, so only the first block to get here starts it.
  if (!link->ApplicationRef) {
    CLSID clsid{};
    HRESULT hr = CLSIDFromString(u"Excel.Application", &clsid);
    if (FAILED(hr)) return hr;
    fm::ComPtr<IUnknown> unknown;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                          IID_IUnknown, unknown.put_void());
    if (FAILED(hr)) return hr;
    // OleRun brings the server into its running state before IDispatch is asked for.
    hr = OleRun(unknown.get());
    if (FAILED(hr)) return hr;
    fm::ComPtr<IDispatch> app;
    hr = unknown->QueryInterface(IID_IDispatch, app.put_void());
    if (FAILED(hr)) return hr;
    // Stored only when every step has succeeded; after a failure the reference stays empty and the
    // next call starts over.
    link->ApplicationRef = app;
  }
  if (show && !m_application_shown) {
    fm::DispatchDriver app(link->ApplicationRef);
    HRESULT hr = app.put(dispid::Visible, fm::Variant(true));
    if (SUCCEEDED(hr)) hr = app.put(dispid::WindowState, fm::Variant(static_cast<std::int32_t>(kMinimised)));
    if (FAILED(hr)) {
      if (!app.fault().description.empty()) m_status_text = app.fault().description;
      return hr;
    }
    // Set only after both puts have worked, so a failed attempt is repeated, while a block that
    // has shown the application does not minimise it again on later runs.
    m_application_shown = true;
  }
  return 0;
}

LONG CFlExcelBaseCtrl::GetWorkbooks() {
  SpreadsheetLink* link = spreadsheet_link();
  if (!link) return kNoLink;
  if (m_workbooks) return 0;
  // If the application has not been started, fetch gets a null object and returns E_POINTER.
  return fetch(link->ApplicationRef.get(), dispid::Workbooks, DISPATCH_PROPERTYGET, {}, &m_workbooks);
}

// m_workbooks stays, as it belongs to the application and not to one workbook.
void CFlExcelBaseCtrl::release_from_workbook() {
  m_range = nullptr;
  m_worksheet = nullptr;
  m_worksheets = nullptr;
  m_workbook = nullptr;
  m_workbook_has_file = false;
}

LONG CFlExcelBaseCtrl::OpenWorkbook(bool create, const std::string& fileName) {
  const std::string name = lower_case(fileName);
  if (name.empty() && !create) return E_INVALIDARG;
  SpreadsheetLink* link = spreadsheet_link();
  if (!link) return kNoLink;
  // An empty name is not looked up: a workbook without a file is not shared through the map.
  const auto listed = name.empty() ? link->WorkbookMap.end() : link->WorkbookMap.find(name);
  if (m_workbook) {
    if (listed != link->WorkbookMap.end()) {
      m_workbook = listed->second;
      m_workbook_has_file = true;
      return 0;
    }
    // A held workbook that is not listed under this name is let go, so calling again without a
    // name gives a new workbook. The map is not touched, and listed stays valid.
    release_from_workbook();
  }
  // Blocks naming the same file share one open workbook.
  if (listed != link->WorkbookMap.end()) {
    m_workbook = listed->second;
    m_workbook_has_file = true;
    return 0;
  }
  if (!m_workbooks) {
    if (const LONG status = GetWorkbooks(); status != 0) return status;
  }
  bool opened = false;
  if (!name.empty()) {
    fm::DispatchDriver books(m_workbooks);
    opened = SUCCEEDED(call_with(books, dispid::Open, {fm::Variant(fileName)}, 13));
    if (!opened && !create) return kInvalidInput;
  }
  // Reached without a name, or when the file could not be opened and create allows a new workbook
  // instead.
  if (!opened) {
    fm::DispatchDriver books(m_workbooks);
    if (FAILED(call_with(books, dispid::Add, {fm::Variant(static_cast<std::int32_t>(kNewWorkbookTemplate))}, 1)))
      return kInvalidInput;
  }
  // False for a new workbook, which makes its first save with a name a SaveAs.
  m_workbook_has_file = opened;
  // The results of Open and Add are not kept; the workbook is taken as the one that is active
  // right after the call, so nothing may come between.
  const LONG status =
      fetch(link->ApplicationRef.get(), dispid::ActiveWorkbook, DISPATCH_PROPERTYGET, {}, &m_workbook);
  if (status != 0) return status;
  if (!name.empty()) link->WorkbookMap[name] = m_workbook;
  return 0;
}

LONG CFlExcelBaseCtrl::OpenWorksheet(bool mustExist, const std::string& sheetName) {
  if (sheetName.empty() && mustExist) return E_INVALIDARG;
  SpreadsheetLink* link = spreadsheet_link();
  if (!link) return kNoLink;
  if (!m_worksheets) {
    if (const LONG status = fetch(m_workbook.get(), dispid::Worksheets, DISPATCH_PROPERTYGET, {}, &m_worksheets);
        status != 0)
      return status;
  }
  // A sheet already held is returned without comparing its name, which is why change_work_sheet
  // has to drop it when the name changes.
  if (m_worksheet) return 0;
  if (sheetName.empty())
    return fetch(link->ApplicationRef.get(), dispid::ActiveSheet, DISPATCH_PROPERTYGET, {}, &m_worksheet);
  if (fetch(m_worksheets.get(), dispid::Item, DISPATCH_PROPERTYGET, {fm::Variant(sheetName)}, &m_worksheet) == 0)
    return 0;
  m_worksheet = nullptr;
  if (mustExist) return kInvalidInput;
  if (fetch(m_worksheets.get(), dispid::Add, DISPATCH_METHOD, {missing(), missing(), missing(), missing()},
            &m_worksheet) != 0)
    return kInvalidInput;
  fm::DispatchDriver sheet(m_worksheet);
  sheet.put(dispid::Name, fm::Variant(sheetName));
  sheet.call(dispid::Activate);
  return 0;
}

LONG CFlExcelBaseCtrl::GetRangeByAddress(const std::string& address) { return GetRange(&address, 1); }

LONG CFlExcelBaseCtrl::GetRange(const std::string* cells, int count) {
  // The range is kept until it is dropped, whatever address is passed. A count of 1 takes a single
  // address; with any other count two texts are read as the range's corners.
  if (m_range) return 0;
  if (count == 1) return fetch(m_worksheet.get(), dispid::Range, DISPATCH_PROPERTYGET, {fm::Variant(cells[0])}, &m_range);
  return fetch(m_worksheet.get(), dispid::Range, DISPATCH_PROPERTYGET, {fm::Variant(cells[0]), fm::Variant(cells[1])},
               &m_range);
}

LONG CFlExcelBaseCtrl::CloseWorkbook(const std::string& fileName) {
  if (!m_workbook) return 0;
  if (SpreadsheetLink* link = spreadsheet_link()) {
    const std::string name = lower_case(fileName);
    if (auto it = link->WorkbookMap.find(name); !name.empty() && it != link->WorkbookMap.end()) {
      // The application decides about unsaved changes; a refusal changes nothing here.
      fm::DispatchDriver book(it->second);
      // Close is called only for a workbook listed under the name; one without a file is merely
      // released.
      call_with(book, dispid::Close, {}, 3);
      link->WorkbookMap.erase(it);
    }
  }
  release_from_workbook();
  return 0;
}

void CFlExcelBaseCtrl::SaveWorkbook(const std::string& fileName) {
  if (!m_workbook) return;
  fm::DispatchDriver book(m_workbook);
  // The name, and access mode 3 as the seventh argument.
  const auto save_as = [&book](const std::string& name) {
    return call_with(book, dispid::SaveAs,
                     {fm::Variant(name), missing(), missing(), missing(), missing(), missing(), fm::Variant(3)}, 11);
  };
  if (!fileName.empty()) {
    // A workbook that has its file is saved in place; a new one first gets the name through
    // SaveAs.
    if (m_workbook_has_file) {
      book.call(dispid::Save);
    } else {
      save_as(fileName);
      m_workbook_has_file = true;
    }
    return;
  }
  SpreadsheetLink* link = spreadsheet_link();
  if (!link || !link->ApplicationRef) return;
  fm::Variant chosen;
  fm::DispatchDriver app(link->ApplicationRef);
  if (FAILED(call_with(app, dispid::GetSaveAsFilename, {}, 5, &chosen))) return;
  // Only a name: FALSE after a cancel must not become a file called "False".
  if (chosen.vt == VT_BSTR && SysStringLen(chosen.bstrVal) > 0) save_as(fm::bstr_to_utf8(chosen.bstrVal));
}

// ---- The report --------------------------------------------------------------------------------------------------

void CFlExcelBaseCtrl::ReportStatus() {
  if (m_status_code == 0) {
    m_status_text = fmmath::kNoErrors;
  } else {
    // The two known codes have fixed texts, and other negative codes are resolved. A positive code
    // keeps the text already in m_status_text. The error service hears only of failures, but the
    // report events fire in both cases.
    if (m_status_code == kInvalidAddress) m_status_text = kInvalidAddressText;
    else if (m_status_code == kInvalidInput) m_status_text = kInvalidInputText;
    else if (m_status_code < 0) ResolveStatusText();
    ReportToErrorService();
  }
  FireReportEvents(self_dispatch());
}

void CFlExcelBaseCtrl::FinishRun() {
  // Cleared before the event, so that EndRun sees only a cancel made while RunBlock was being
  // handled and not one left from an earlier run.
  m_cancel_block = FALSE;
  FireBlockEvent(Event::RunBlock);
  EndRun();
}

void CFlExcelBaseCtrl::EndRun() {
  if (m_cancel_block) {
    // A cancelled run fires ValidateGroup with 0 and ends there, without a status report.
    FireBlockEvent(Event::ValidateGroup, LONG{0});
    return;
  }
  ReportStatus();
}

}  // namespace fmexcel
