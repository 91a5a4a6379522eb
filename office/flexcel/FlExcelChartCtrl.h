// FlExcelChart: each run draws a named chart sheet from a rectangle of an existing worksheet through the
// application's chart wizard (type, format, orientation, legend, titles), then lets the application scale the
// value axis and reads the limits back, or sets them itself.
#pragma once

#include <string>

#include "office/flexcel/FlExcelBaseCtrl.h"

namespace fmexcel {

// The application's chart gallery codes.
enum CHART_TYPE : SHORT {
  // The codes go to the chart wizard unchanged, so their values are fixed by the application. They
  // are not contiguous, which is why is_chart_type lists them instead of testing a range.
  flArea = 1, flBar = 2, flColumn = 3, flLine = 4, flPie = 5, flRadar = -4151, flXYScatter = -4169,
  flCombination = -4111, fl3DArea = -4098, fl3DBar = -4099, fl3DColumn = -4100, fl3DLine = -4101, fl3DPie = -4102,
  fl3DSurface = -4103, flDoughnut = -4120,
};
// Whether each row or each column of the range becomes one data series.
enum PLOT_BY_TYPE : SHORT { flRows = 1, flColumns = 2 };

// Whether a value is one of the chart types; the formats a type has (ChartFormat runs 1..n; 1 for any other).
bool is_chart_type(LONG type);
int chart_format_count(LONG type);

// Holds the settings of one chart and the reference to the sheet last drawn; workbook, worksheet
// and range belong to the base. Settings may be changed between runs, and each run reads them
// anew.
class CFlExcelChartCtrl final : public FlExcelBlock<CFlExcelChartCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  // Numbered on from 1, so Operate is 22. A member inserted in the middle would shift those after
  // it and break clients that have bound to the numbers; new ones belong at the end.
  enum Dispid : DISPID {
    DISPID_FileName = 1, DISPID_WorkSheet, DISPID_StartRow, DISPID_StartColumn, DISPID_NumberOfRows,
    DISPID_NumberOfColumns, DISPID_ChartObject, DISPID_CloseFile, DISPID_CloseOnExit, DISPID_SaveFile,
    DISPID_ChartType, DISPID_ChartFormat, DISPID_ChartTitle, DISPID_PlotBy, DISPID_HasLegend, DISPID_CategoryTitle,
    DISPID_ValueTitle, DISPID_AutoScale, DISPID_YAxisMaximum, DISPID_YAxisMinimum, DISPID_ChartName,
    DISPID_Operate,
  };

  CFlExcelChartCtrl();
  ~CFlExcelChartCtrl() override;

  HRESULT get_FileName(BSTR* out) { return text_out(m_file_name, out); }
  HRESULT put_FileName(BSTR v);
  HRESULT get_WorkSheet(BSTR* out) { return text_out(m_work_sheet, out); }
  HRESULT put_WorkSheet(BSTR v);
  HRESULT get_StartRow(LONG* out) { *out = m_start_row; return S_OK; }
  HRESULT put_StartRow(LONG v);
  HRESULT get_StartColumn(BSTR* out) { return text_out(m_start_column, out); }
  HRESULT put_StartColumn(BSTR v);
  HRESULT get_NumberOfRows(LONG* out) { *out = m_number_of_rows; return S_OK; }
  HRESULT put_NumberOfRows(LONG v);
  HRESULT get_NumberOfColumns(LONG* out) { *out = m_number_of_columns; return S_OK; }
  HRESULT put_NumberOfColumns(LONG v);
  // Filled by a run, and emptied again by CloseFile, by a reset, or by a change of file or sheet
  // name.
  HRESULT get_ChartObject(IDispatch** out) { return m_chart_object.copy_to(out); }
  HRESULT put_CloseFile(const VARIANT& v);
  HRESULT get_CloseOnExit(VARIANT_BOOL* out) { return flag_out(m_close_on_exit, out); }
  HRESULT put_CloseOnExit(VARIANT_BOOL v);
  HRESULT put_SaveFile(const VARIANT& v);
  HRESULT get_ChartType(SHORT* out) { *out = m_chart_type; return S_OK; }
  HRESULT put_ChartType(SHORT v);
  // May differ from what was put, as a run replaces a format the type does not have by 1.
  HRESULT get_ChartFormat(SHORT* out) { *out = m_chart_format; return S_OK; }
  HRESULT put_ChartFormat(SHORT v);
  HRESULT get_ChartTitle(BSTR* out) { return text_out(m_chart_title, out); }
  HRESULT put_ChartTitle(BSTR v) { return text_setting(m_chart_title, v, DISPID_ChartTitle); }
  HRESULT get_PlotBy(SHORT* out) { *out = m_plot_by; return S_OK; }
  HRESULT put_PlotBy(SHORT v);
  HRESULT get_HasLegend(VARIANT_BOOL* out) { return flag_out(m_has_legend, out); }
  HRESULT put_HasLegend(VARIANT_BOOL v) { return setting(m_has_legend, v, DISPID_HasLegend); }
  HRESULT get_CategoryTitle(BSTR* out) { return text_out(m_category_title, out); }
  HRESULT put_CategoryTitle(BSTR v) { return text_setting(m_category_title, v, DISPID_CategoryTitle); }
  HRESULT get_ValueTitle(BSTR* out) { return text_out(m_value_title, out); }
  HRESULT put_ValueTitle(BSTR v) { return text_setting(m_value_title, v, DISPID_ValueTitle); }
  HRESULT get_AutoScale(VARIANT_BOOL* out) { return flag_out(m_auto_scale, out); }
  HRESULT put_AutoScale(VARIANT_BOOL v) { return setting(m_auto_scale, v, DISPID_AutoScale); }
  // After a successful run with AutoScale this is the limit the application chose, replacing an
  // earlier put; the minimum behaves the same way.
  HRESULT get_YAxisMaximum(double* out) { *out = m_y_maximum; return S_OK; }
  HRESULT put_YAxisMaximum(double v);
  HRESULT get_YAxisMinimum(double* out) { *out = m_y_minimum; return S_OK; }
  HRESULT put_YAxisMinimum(double v);
  HRESULT get_ChartName(BSTR* out) { return text_out(m_chart_name, out); }
  HRESULT put_ChartName(BSTR v) { return text_setting(m_chart_name, v, DISPID_ChartName); }
  // Returns S_OK even when the run fails; the outcome is given through the status and the events.
  HRESULT Operate();

  // The next chart step throws an exception that is no dispatch exception, as an unexpected failure would.
  static void throw_in_next_chart_step_for_test();

 protected:
  // The whole run, from the RunBlock event to the report. A handler that cancels RunBlock ends it
  // before the application is started.
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  void initial_values();
  HRESULT text_setting(std::string& text, BSTR v, DISPID dispid);
  // The guarded form of chart_steps, and the one to call: both return 0 or a failure code, but
  // only this one turns exceptions into a status.
  LONG make_chart();
  LONG chart_steps();

  // Also the name handed over when the workbook is saved or closed, so it is changed through
  // change_file_name, which drops the references of the old file.
  std::string m_file_name;
  std::string m_work_sheet;
  LONG m_start_row = 1;
  // Kept as column text, not as a number; ExecuteBlock converts it to work out the last column.
  std::string m_start_column;
  LONG m_number_of_rows = 2;
  LONG m_number_of_columns = 1;
  // Belongs to the workbook the base holds and must be dropped along with it.
  fm::ComPtr<IDispatch> m_chart_object;
  bool m_close_on_exit = true;
  SHORT m_chart_type = flLine;
  // Its valid range depends on m_chart_type, so it is checked when the chart is drawn and not when
  // it is set.
  SHORT m_chart_format = 2;
  std::string m_chart_title;
  SHORT m_plot_by = flColumns;
  bool m_has_legend = true;
  std::string m_category_title;
  std::string m_value_title;
  bool m_auto_scale = true;
  // Input when AutoScale is off and output when it is on. As input the two count only while the
  // maximum is above the minimum.
  double m_y_maximum = 10;
  double m_y_minimum = 0;
  // Serves both to find an existing chart sheet and to name a new one.
  std::string m_chart_name;
};

}  // namespace fmexcel
