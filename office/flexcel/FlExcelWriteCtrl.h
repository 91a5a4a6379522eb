// FlExcelWrite: writes a value, a row or column, a block of values or a recordset into a worksheet each run,
// starting at its current cell, then steps down (or right). A missing file is made from the template or as a new
// workbook and saved at once, a missing sheet is added; the written cells can be formatted; values put one at a
// time into RowBuilder or ColumnBuilder are written in one piece by the next ControlIn run.
#pragma once

#include <string>
#include <vector>

#include "office/flexcel/FlExcelBaseCtrl.h"

namespace fmexcel {

class CFlExcelWriteCtrl final : public FlExcelBlock<CFlExcelWriteCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID {
    DISPID_FileName = 1, DISPID_WorkSheet, DISPID_StartRow, DISPID_StartColumn, DISPID_CurrentRow,
    DISPID_CurrentColumn, DISPID_AutoIncrement, DISPID_Value, DISPID_WorksheetObject, DISPID_CloseFile,
    DISPID_CloseOnExit, DISPID_SaveFile, DISPID_CellFormat, DISPID_Recordset, DISPID_AutoIncrementColumn,
    DISPID_TemplateName, DISPID_RowBuilder, DISPID_ColumnBuilder, DISPID_Operate,
  };
  // Which data input was put last.
  enum DataSource { FromValue = 0, FromRecordset = 1, FromRowBuilder = 2, FromColumnBuilder = 3 };

  CFlExcelWriteCtrl();
  ~CFlExcelWriteCtrl() override;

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
  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT& v);
  HRESULT get_WorksheetObject(IDispatch** out) { return m_worksheet_object.copy_to(out); }
  HRESULT put_CloseFile(const VARIANT& v);
  HRESULT get_CloseOnExit(VARIANT_BOOL* out) { return flag_out(m_close_on_exit, out); }
  HRESULT put_CloseOnExit(VARIANT_BOOL v);
  HRESULT put_SaveFile(const VARIANT& v);
  HRESULT get_CellFormat(LONG* out) { *out = m_cell_format; return S_OK; }
  HRESULT put_CellFormat(LONG v);
  HRESULT put_Recordset(IDispatch* v);
  HRESULT get_AutoIncrementColumn(VARIANT_BOOL* out) { return flag_out(m_auto_increment_column, out); }
  HRESULT put_AutoIncrementColumn(VARIANT_BOOL v) {
    return setting(m_auto_increment_column, v, DISPID_AutoIncrementColumn);
  }
  HRESULT get_TemplateName(BSTR* out) { return text_out(m_template_name, out); }
  HRESULT put_TemplateName(BSTR v);
  HRESULT get_RowBuilder(VARIANT* out);
  HRESULT put_RowBuilder(const VARIANT& v);
  HRESULT get_ColumnBuilder(VARIANT* out);
  HRESULT put_ColumnBuilder(const VARIANT& v);
  HRESULT Operate();

  DataSource data_source() const { return m_data_source; }
  bool format_set() const { return m_format_set; }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  void initial_values();
  void reset_position();
  HRESULT build(std::vector<fm::Variant>& builder, const VARIANT& v, DataSource source, DISPID dispid);
  void copy_template();
  LONG take_data();
  LONG recordset_value();
  LONG shape_range(fm::Variant& data, LONG* last_row, LONG* columns);
  LONG apply_format();

  std::string m_file_name;
  std::string m_work_sheet;
  LONG m_start_row = 1;
  std::string m_start_column;
  LONG m_current_row = 1;
  std::string m_current_column;
  bool m_auto_increment = true;
  fm::Variant m_value;
  fm::ComPtr<IDispatch> m_worksheet_object;
  bool m_close_on_exit = true;
  LONG m_cell_format = 0;
  fm::ComPtr<IDispatch> m_recordset;
  bool m_auto_increment_column = false;
  std::string m_template_name;
  std::vector<fm::Variant> m_row_builder;     // written as a 1-D array, lower bound 0
  std::vector<fm::Variant> m_column_builder;  // written as [n, 1], lower bounds 0
  DataSource m_data_source = FromValue;
  bool m_format_set = false;
};

}  // namespace fmexcel
