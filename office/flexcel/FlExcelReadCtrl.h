// FlExcelRead: reads one cell or a rectangle of cells of a worksheet into Value each run, optionally stepping to
// the next row or group of columns, reading row after row up to an empty cell, and leaving out rows with empty,
// error or non-numeric cells.
#pragma once

#include <string>

#include "office/flexcel/FlExcelBaseCtrl.h"

namespace fmexcel {

// Which of the other two bounds a new start row or column leaves alone: flStartEnd keeps the end
// and recounts, flStartNumber keeps the count and moves the end.
enum SPECIFY_TYPE : LONG { flStartEnd = 0, flStartNumber = 1 };

// Rows are described three ways, by start, end and count, and a put of any of them keeps count =
// end - start + 1. The current position is separate: runs move it, while a changed file or sheet,
// CloseFile and a reset set it back to the start.
class CFlExcelReadCtrl final : public FlExcelBlock<CFlExcelReadCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  // The ids count up from 1 in the order written, so Value is 8 and Operate 23. A new id belongs
  // at the end: one put in between would renumber those after it and break clients bound to the
  // old numbers.
  enum Dispid : DISPID {
    DISPID_FileName = 1, DISPID_WorkSheet, DISPID_StartRow, DISPID_StartColumn, DISPID_CurrentRow,
    DISPID_CurrentColumn, DISPID_AutoIncrement, DISPID_Value, DISPID_WorksheetObject, DISPID_CloseFile,
    DISPID_CloseOnExit, DISPID_EndRow, DISPID_EndColumn, DISPID_NumberOfRows, DISPID_NumberOfColumns,
    DISPID_EndOnEmptyCell, DISPID_IgnoreEmptyCells, DISPID_IgnoreErrCells, DISPID_IgnoreNANCells,
    DISPID_SpecifyRows, DISPID_SpecifyColumns, DISPID_AutoIncrementColumn, DISPID_Operate,
  };

  CFlExcelReadCtrl();

  HRESULT get_FileName(BSTR* out) { return text_out(m_file_name, out); }
  HRESULT put_FileName(BSTR v);
  HRESULT get_WorkSheet(BSTR* out) { return text_out(m_work_sheet, out); }
  HRESULT put_WorkSheet(BSTR v);
  HRESULT get_StartRow(LONG* out) { *out = m_start_row; return S_OK; }
  HRESULT put_StartRow(LONG v);
  HRESULT get_StartColumn(BSTR* out) { return text_out(m_start_column, out); }
  HRESULT put_StartColumn(BSTR v);
  HRESULT get_CurrentRow(LONG* out) { *out = m_current_row; return S_OK; }
  HRESULT get_CurrentColumn(BSTR* out) { return text_out(m_current_column, out); }
  HRESULT get_AutoIncrement(VARIANT_BOOL* out) { return flag_out(m_auto_increment, out); }
  HRESULT put_AutoIncrement(VARIANT_BOOL v) { return setting(m_auto_increment, v, DISPID_AutoIncrement); }
  // VariantCopy gives the caller a copy of its own, so later runs do not touch what was handed
  // out.
  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT& v);
  HRESULT get_WorksheetObject(IDispatch** out) { return m_worksheet_object.copy_to(out); }
  HRESULT put_CloseFile(const VARIANT& v);
  HRESULT get_CloseOnExit(VARIANT_BOOL* out) { return flag_out(m_close_on_exit, out); }
  HRESULT put_CloseOnExit(VARIANT_BOOL v);
  HRESULT get_EndRow(LONG* out) { *out = m_end_row; return S_OK; }
  HRESULT put_EndRow(LONG v);
  HRESULT get_EndColumn(BSTR* out) { return text_out(m_end_column, out); }
  HRESULT put_EndColumn(BSTR v);
  HRESULT get_NumberOfRows(LONG* out) { *out = m_number_of_rows; return S_OK; }
  HRESULT put_NumberOfRows(LONG v);
  HRESULT get_NumberOfColumns(LONG* out) { *out = m_number_of_columns; return S_OK; }
  HRESULT put_NumberOfColumns(LONG v);
  HRESULT get_EndOnEmptyCell(VARIANT_BOOL* out) { return flag_out(m_end_on_empty_cell, out); }
  HRESULT put_EndOnEmptyCell(VARIANT_BOOL v) { return marked(m_end_on_empty_cell, v, DISPID_EndOnEmptyCell); }
  HRESULT get_IgnoreEmptyCells(VARIANT_BOOL* out) { return flag_out(m_ignore_empty, out); }
  HRESULT put_IgnoreEmptyCells(VARIANT_BOOL v) { return marked(m_ignore_empty, v, DISPID_IgnoreEmptyCells); }
  HRESULT get_IgnoreErrCells(VARIANT_BOOL* out) { return flag_out(m_ignore_errors, out); }
  HRESULT put_IgnoreErrCells(VARIANT_BOOL v) { return marked(m_ignore_errors, v, DISPID_IgnoreErrCells); }
  HRESULT get_IgnoreNANCells(VARIANT_BOOL* out) { return flag_out(m_ignore_nan, out); }
  HRESULT put_IgnoreNANCells(VARIANT_BOOL v) { return marked(m_ignore_nan, v, DISPID_IgnoreNANCells); }
  HRESULT get_SpecifyRows(LONG* out) { *out = m_specify_rows; return S_OK; }
  HRESULT put_SpecifyRows(LONG v);
  HRESULT get_SpecifyColumns(LONG* out) { *out = m_specify_columns; return S_OK; }
  HRESULT put_SpecifyColumns(LONG v);
  HRESULT get_AutoIncrementColumn(VARIANT_BOOL* out) { return flag_out(m_auto_increment_column, out); }
  HRESULT put_AutoIncrementColumn(VARIANT_BOOL v) {
    return setting(m_auto_increment_column, v, DISPID_AutoIncrementColumn);
  }
  HRESULT Operate(VARIANT* out);

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  void initial_values();
  void reset_position();
  // Both readers fill result and leave m_value to ExecuteBlock, which takes the result over only
  // when the status is 0.
  LONG range_read(fm::Variant& result);
  LONG row_by_row_read(fm::Variant& result);
  LONG read_value(fm::Variant& value);
  void column_step();
  // Whether a row with these cells is dropped.
  bool rejected(const std::vector<const VARIANT*>& cells, bool empty_test) const;

  std::string m_file_name;
  std::string m_work_sheet;
  LONG m_start_row = 1;
  std::string m_start_column;
  // The row the next single-cell or row-by-row read begins at; a larger fixed range goes by
  // m_start_row.
  LONG m_current_row = 1;
  std::string m_current_column;
  bool m_auto_increment = true;
  // The last good result or a value put from outside; a failed run leaves it as it was.
  fm::Variant m_value;
  // The sheet of the latest run, dropped when the file or sheet changes, on CloseFile and on a
  // reset.
  fm::ComPtr<IDispatch> m_worksheet_object;
  bool m_close_on_exit = true;
  LONG m_end_row = 1;
  std::string m_end_column;
  // May hold a value under 1, as its put does not refuse one; the run then ends with kInvalidInput
  // before the application is started.
  LONG m_number_of_rows = 1;
  LONG m_number_of_columns = 1;
  bool m_end_on_empty_cell = false;
  bool m_ignore_empty = false;
  bool m_ignore_errors = false;
  bool m_ignore_nan = false;
  LONG m_specify_rows = flStartEnd;
  // Also decides in column_step whether the end column moves along with the current one.
  LONG m_specify_columns = flStartEnd;
  bool m_auto_increment_column = false;
};

}  // namespace fmexcel
