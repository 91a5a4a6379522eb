// CFlExcelBaseCtrl: the spreadsheet blocks' form of the second-generation base. It adds the references into the
// spreadsheet application's object model and the operations that start the application and open workbooks,
// worksheets and ranges through the deliverable's one link, and it reports with the deliverable's own texts:
// ErrorOut first, a cancelled report answered with ValidateGroup 2, 1 and 999, no RunBlock (each block fires its
// own after its work).
#pragma once

#include <string>

#include "math/base/MathBaseCtrl.h"
#include "office/flexcel/SpreadsheetLink.h"

namespace fmexcel {

// ErrorOccurred 7, ValidateGroup 6, the cancel groups, ErrorOut first, 14 for a construction without memory.
const fmmath::BaseProfile& flexcel_profile();

inline constexpr LONG kInvalidAddress = static_cast<LONG>(0x80020009);  // DISP_E_EXCEPTION
inline constexpr LONG kInvalidInput = static_cast<LONG>(0x800A03EC);    // the application's general error
inline constexpr const char* kInvalidAddressText = "Invalid worksheet or cell address";
inline constexpr const char* kInvalidInputText = "Invalid input";

// The application's members the deliverable calls.
namespace dispid {
inline constexpr DISPID Visible = 558, WindowState = 396, Quit = 302, Workbooks = 572, ActiveWorkbook = 308,
                        ActiveSheet = 307, GetSaveAsFilename = 1076, Open = 682, Add = 181, Worksheets = 494,
                        Close = 277, Save = 283, SaveAs = 284, Charts = 121, Item = 170, Count = 118, Name = 110,
                        Activate = 304, Range = 197, Value = 6;
}  // namespace dispid
inline constexpr LONG kNewWorkbookTemplate = -4167;
inline constexpr LONG kMinimised = -4140;

using fmmath::Event;

class CFlExcelBaseCtrl : public fmmath::CFMBaseMathCtrl {
 public:
  // ---- State a test may read ---------------------------------------------------------------------------------
  bool workbook_has_file() const { return m_workbook_has_file; }
  bool application_shown() const { return m_application_shown; }
  IDispatch* workbook_ref() const { return m_workbook.get(); }

 protected:
  explicit CFlExcelBaseCtrl(LONG numberOfGroups);
  ~CFlExcelBaseCtrl() override;

  // ---- Operations: 0, or an HRESULT or system code; an automation error's description goes to the status text --
  LONG StartApplication(bool show);
  LONG GetWorkbooks();
  LONG OpenWorkbook(bool create, const std::string& fileName);
  LONG OpenWorksheet(bool mustExist, const std::string& sheetName);
  LONG GetRangeByAddress(const std::string& address);
  LONG GetRange(const std::string* cells, int count);
  LONG CloseWorkbook(const std::string& fileName);
  void SaveWorkbook(const std::string& fileName);

  // The deliverable's report: texts, the error service, then the events (no RunBlock).
  void ReportStatus();
  // The run's end: CancelBlock cleared, RunBlock whatever the status, then EndRun.
  void FinishRun();
  // After RunBlock: ValidateGroup(0) when its handler cancelled, else the report.
  void EndRun();

  // CloseOnExit's share of the link's keep-open count.
  void close_on_exit_put(bool was, bool now);
  void close_on_exit_loaded(bool value);

  // A put of FileName or WorkSheet: true when the name changed, and then the references below it are dropped (a
  // new file also drops the worksheet collection and the file flag).
  bool change_file_name(std::string& name, BSTR v);
  bool change_work_sheet(std::string& name, BSTR v);

  // References below the workbook, dropped when the file or sheet changes.
  void drop_range() { m_range = nullptr; }
  void drop_worksheet() { m_worksheet = nullptr; }
  void drop_worksheets() { m_worksheets = nullptr; }

  // ---- Puts shared by the blocks ------------------------------------------------------------------------------
  static HRESULT text_out(const std::string& text, BSTR* out) {
    *out = fm::alloc_bstr_utf8(text);
    return S_OK;
  }
  static HRESULT flag_out(bool flag, VARIANT_BOOL* out) {
    *out = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // A setting that is no input; one that marks an input as arrived; an input.
  HRESULT setting(bool& flag, VARIANT_BOOL v, DISPID dispid);
  HRESULT marked(bool& flag, VARIANT_BOOL v, DISPID dispid);
  HRESULT noted(DISPID dispid);
  HRESULT input(DISPID dispid);

  // An object member's result, or the failure as a status (the description kept as the status text).
  LONG fetch(IDispatch* object, DISPID member, WORD kind, std::initializer_list<fm::Variant> args,
             fm::ComPtr<IDispatch>* out);
  // A member put the same way.
  LONG put_member(IDispatch* object, DISPID member, const fm::Variant& value);

  void OnResetState() override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override {
    DrawBitmap(dc, bounds, invalid, control_class_info().toolbox_bitmap);
  }

  fm::ComPtr<IDispatch> m_workbooks;   // WorkbooksRef
  fm::ComPtr<IDispatch> m_workbook;    // WorkbookRef
  fm::ComPtr<IDispatch> m_worksheets;  // WorksheetsRef
  fm::ComPtr<IDispatch> m_worksheet;   // WorksheetRef
  fm::ComPtr<IDispatch> m_range;       // RangeRef, released at the end of every run
  bool m_workbook_has_file = false;
  bool m_application_shown = false;

 private:
  void release_from_workbook();
};

// The base bound to one block class T.
template <class T>
class FlExcelBlock : public fm::BoundBlock<T, CFlExcelBaseCtrl> {
 protected:
  explicit FlExcelBlock(LONG numberOfGroups) : fm::BoundBlock<T, CFlExcelBaseCtrl>(numberOfGroups) {}
};

// Lower case, ASCII letters only, as the link's keys are made.
std::string lower_case(std::string_view text);

}  // namespace fmexcel
