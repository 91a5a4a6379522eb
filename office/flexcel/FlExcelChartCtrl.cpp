/*
 * Draws a chart sheet from a worksheet rectangle by driving the spreadsheet application through
 * late-bound calls. Puts only store settings, apart from the file commands, which act at once;
 * Operate leads to ExecuteBlock, which opens application, workbook, sheet and range in that order
 * and hands over to make_chart. The references opened on the way live in the base, and a step runs
 * only when the one before it returned 0. Failures travel as status codes with an optional text
 * and are reported once at the end of the run. The chart last drawn is kept for ChartObject and
 * must be dropped whenever its file or sheet changes.
 */
#include "office/flexcel/FlExcelChartCtrl.h"

#include <cstdint>
#include <stdexcept>

#include "office/flexcel/ColumnNames.h"
#include "office/flexcel/FlExcelClasses.h"

namespace fmexcel {

// CloseFile and SaveFile have a put and no get: assigning any value is the command, and the value
// itself is ignored. ChartObject has a get only.
FM_FLEXCEL_TABLES(CFlExcelChartCtrl, "FlExcelChart", DISPID_ChartObject,
                  {
                      M::prop<&C::get_FileName, &C::put_FileName, VT_BSTR>("FileName", DISPID_FileName),
                      M::prop<&C::get_WorkSheet, &C::put_WorkSheet, VT_BSTR>("WorkSheet", DISPID_WorkSheet),
                      M::prop<&C::get_StartRow, &C::put_StartRow, VT_I4>("StartRow", DISPID_StartRow),
                      M::prop<&C::get_StartColumn, &C::put_StartColumn, VT_BSTR>("StartColumn", DISPID_StartColumn),
                      M::prop<&C::get_NumberOfRows, &C::put_NumberOfRows, VT_I4>("NumberOfRows", DISPID_NumberOfRows),
                      M::prop<&C::get_NumberOfColumns, &C::put_NumberOfColumns, VT_I4>("NumberOfColumns",
                                                                                       DISPID_NumberOfColumns),
                      M::get<&C::get_ChartObject, VT_DISPATCH>("ChartObject", DISPID_ChartObject),
                      M::put<&C::put_CloseFile, VT_VARIANT>("CloseFile", DISPID_CloseFile),
                      M::prop<&C::get_CloseOnExit, &C::put_CloseOnExit, VT_BOOL>("CloseOnExit", DISPID_CloseOnExit),
                      M::put<&C::put_SaveFile, VT_VARIANT>("SaveFile", DISPID_SaveFile),
                      M::prop<&C::get_ChartType, &C::put_ChartType, VT_I2>("ChartType", DISPID_ChartType),
                      M::prop<&C::get_ChartFormat, &C::put_ChartFormat, VT_I2>("ChartFormat", DISPID_ChartFormat),
                      M::prop<&C::get_ChartTitle, &C::put_ChartTitle, VT_BSTR>("ChartTitle", DISPID_ChartTitle),
                      M::prop<&C::get_PlotBy, &C::put_PlotBy, VT_I2>("PlotBy", DISPID_PlotBy),
                      M::prop<&C::get_HasLegend, &C::put_HasLegend, VT_BOOL>("HasLegend", DISPID_HasLegend),
                      M::prop<&C::get_CategoryTitle, &C::put_CategoryTitle, VT_BSTR>("CategoryTitle",
                                                                                     DISPID_CategoryTitle),
                      M::prop<&C::get_ValueTitle, &C::put_ValueTitle, VT_BSTR>("ValueTitle", DISPID_ValueTitle),
                      M::prop<&C::get_AutoScale, &C::put_AutoScale, VT_BOOL>("AutoScale", DISPID_AutoScale),
                      M::prop<&C::get_YAxisMaximum, &C::put_YAxisMaximum, VT_R8>("YAxisMaximum", DISPID_YAxisMaximum),
                      M::prop<&C::get_YAxisMinimum, &C::put_YAxisMinimum, VT_R8>("YAxisMinimum", DISPID_YAxisMinimum),
                      M::prop<&C::get_ChartName, &C::put_ChartName, VT_BSTR>("ChartName", DISPID_ChartName),
                      M::method<&C::Operate, VT_EMPTY>("Operate", DISPID_Operate),
                  })

namespace {

// The chart's members the block calls.
constexpr DISPID kChartWizard = 196, kAxes = 23, kMinimumScale = 33, kMinimumIsAuto = 34, kMaximumScale = 35,
                 kMaximumIsAuto = 36;
// Passed in this order to the Axes call, so chart_steps receives the value axis of the primary
// group rather than the category axis.
constexpr LONG kValueAxis = 2, kPrimaryGroup = 1;

// One flag for the whole process, not per block: whichever block next enters chart_steps consumes
// it.
bool g_throw_in_chart_step = false;

// The chart wizard's numbers go out as VT_I2. The narrowing loses nothing for the values passed
// here, since types such as -4169 and the formats already fit a SHORT.
fm::Variant short_value(LONG v) {
  fm::Variant r;
  r.vt = VT_I2;
  r.iVal = static_cast<SHORT>(v);
  return r;
}

}  // namespace

// Both ways to set the type from outside, put_ChartType and loading, pass through this check, so
// m_chart_type holds a listed code whenever a run starts.
bool is_chart_type(LONG type) {
  switch (type) {
    case flArea: case flBar: case flColumn: case flLine: case flPie: case flRadar: case flXYScatter:
    case flCombination: case fl3DArea: case fl3DBar: case fl3DColumn: case fl3DLine: case fl3DPie:
    case fl3DSurface: case flDoughnut:
      return true;
    default:
      return false;
  }
}

// Gives the upper end of the range that chart_steps checks ChartFormat against. Format 8 is kept
// for a column chart, which has 10, but becomes 1 for a pie chart, which has 7.
int chart_format_count(LONG type) {
  switch (type) {
    case flArea: return 5;
    case flBar: case flColumn: return 10;
    case flLine: case flPie: case fl3DPie: case flDoughnut: return 7;
    case flRadar: case flXYScatter: return 6;
    case flCombination: case fl3DLine: case fl3DSurface: return 4;
    case fl3DArea: case fl3DColumn: return 8;
    case fl3DBar: return 5;
    default: return 1;
  }
}

void CFlExcelChartCtrl::throw_in_next_chart_step_for_test() { g_throw_in_chart_step = true; }

// The block has one input group. The initial_values call is needed besides the member initialisers
// because sheet, column and chart name have no default in the class.
CFlExcelChartCtrl::CFlExcelChartCtrl() : FlExcelBlock(1) { initial_values(); }

// Saves whatever CloseOnExit says, provided a file name is set and a run has left a workbook open.
// This has to happen here, while the base's workbook reference still exists.
CFlExcelChartCtrl::~CFlExcelChartCtrl() {
  if (!m_file_name.empty() && m_workbook) SaveWorkbook(m_file_name);
  m_chart_object = nullptr;
}

// Shared by construction and reset. The same defaults are repeated in DoPropExchange and must be
// changed together; with these, the charted range is A1:A2 of Sheet1.
void CFlExcelChartCtrl::initial_values() {
  m_file_name.clear();
  m_work_sheet = "Sheet1";
  m_start_row = 1;
  m_start_column = "A";
  m_number_of_rows = 2;
  m_number_of_columns = 1;
  m_chart_object = nullptr;
  m_close_on_exit = true;
  m_chart_type = flLine;
  m_chart_format = 2;
  m_chart_title.clear();
  m_plot_by = flColumns;
  m_has_legend = true;
  m_category_title.clear();
  m_value_title.clear();
  m_auto_scale = true;
  m_y_maximum = 10;
  m_y_minimum = 0;
  m_chart_name = "Chart1";
  m_help_context_id = 953;
}

// The base resets first, so the values set by initial_values, the inherited help context id among
// them, are the ones that remain.
void CFlExcelChartCtrl::OnResetState() {
  CFlExcelBaseCtrl::OnResetState();
  initial_values();
}

// ---- Puts ------------------------------------------------------------------------------------------------------

HRESULT CFlExcelChartCtrl::put_FileName(BSTR v) {
  // A chart from the former file must not be handed out under the new name. Putting the same name
  // again keeps it.
  if (change_file_name(m_file_name, v)) m_chart_object = nullptr;
  return noted(DISPID_FileName);
}

HRESULT CFlExcelChartCtrl::put_WorkSheet(BSTR v) {
  if (change_work_sheet(m_work_sheet, v)) m_chart_object = nullptr;
  return noted(DISPID_WorkSheet);
}

HRESULT CFlExcelChartCtrl::put_StartRow(LONG v) {
  m_start_row = v;
  return noted(DISPID_StartRow);
}

HRESULT CFlExcelChartCtrl::put_StartColumn(BSTR v) {
  // The normalised form is what is stored, so get_StartColumn may return another spelling than was
  // put. ExecuteBlock gives the same function a column number as text, so digits are accepted as
  // well as letters.
  m_start_column = NormalizeColumn(fm::bstr_to_utf8(v));
  return noted(DISPID_StartColumn);
}

HRESULT CFlExcelChartCtrl::put_NumberOfRows(LONG v) {
  m_number_of_rows = v;
  return noted(DISPID_NumberOfRows);
}

HRESULT CFlExcelChartCtrl::put_NumberOfColumns(LONG v) {
  m_number_of_columns = v;
  return noted(DISPID_NumberOfColumns);
}

HRESULT CFlExcelChartCtrl::put_CloseFile(const VARIANT&) {
  // Without an open workbook there is nothing to close, but the chart reference is dropped and the
  // change reported all the same.
  if (m_workbook) CloseWorkbook(m_file_name);
  m_chart_object = nullptr;
  ReportPropertyChange(DISPID_CloseFile);
  return S_OK;
}

HRESULT CFlExcelChartCtrl::put_SaveFile(const VARIANT&) {
  if (m_workbook) SaveWorkbook(m_file_name);
  ReportPropertyChange(DISPID_SaveFile);
  return S_OK;
}

HRESULT CFlExcelChartCtrl::put_CloseOnExit(VARIANT_BOOL v) {
  // The former value must be read before setting overwrites it, because the link's keep-open count
  // is adjusted from the pair of old and new.
  const bool was = m_close_on_exit;
  setting(m_close_on_exit, v, DISPID_CloseOnExit);
  close_on_exit_put(was, m_close_on_exit);
  return S_OK;
}

HRESULT CFlExcelChartCtrl::put_ChartType(SHORT v) {
  // An unknown type is ignored without an error: the old one stays and no change is reported. The
  // format is not adjusted here, so type and format may be put in either order.
  if (!is_chart_type(v)) return S_OK;
  m_chart_type = v;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_ChartType);
  return S_OK;
}

HRESULT CFlExcelChartCtrl::put_ChartFormat(SHORT v) {
  // Unchecked: the run corrects a format the type does not have.
  m_chart_format = v;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_ChartFormat);
  return S_OK;
}

HRESULT CFlExcelChartCtrl::put_PlotBy(SHORT v) {
  if (v != flRows && v != flColumns) return S_OK;
  m_plot_by = v;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_PlotBy);
  return S_OK;
}

HRESULT CFlExcelChartCtrl::put_YAxisMaximum(double v) {
  // Not compared with the minimum, so the limits can be moved one at a time. Going from 0..10 to
  // 100..200 by way of the minimum passes through 100..10, which is accepted; chart_steps judges
  // the pair at run time.
  m_y_maximum = v;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_YAxisMaximum);
  return S_OK;
}

HRESULT CFlExcelChartCtrl::put_YAxisMinimum(double v) {
  m_y_minimum = v;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_YAxisMinimum);
  return S_OK;
}

// Used for the three titles and the chart name. A new chart name does not drop the chart
// reference; the next run looks the name up afresh.
HRESULT CFlExcelChartCtrl::text_setting(std::string& text, BSTR v, DISPID dispid) {
  text = fm::bstr_to_utf8(v);
  SetModifiedFlag();
  ReportPropertyChange(dispid);
  return S_OK;
}

HRESULT CFlExcelChartCtrl::Operate() {
  // A handler of an event fired during the run may release the last outside reference. This one
  // keeps the block alive until ExecuteBlock has returned.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  ExecuteBlock();
  return S_OK;
}

// ---- The run -----------------------------------------------------------------------------------------------------

void CFlExcelChartCtrl::ExecuteBlock() {
  ClearStatus();
  // The handler may stop the block before the application is even started.
  m_cancel_block = FALSE;
  // RunBlock comes before the work in this block, so the run ends with ReportStatus and not with
  // FinishRun, which would fire it again. The cancel flag is cleared first so that an earlier
  // cancel cannot stop this run.
  FireBlockEvent(Event::RunBlock);
  if (m_cancel_block) {
    FireBlockEvent(Event::ValidateGroup, LONG{0});
    return;
  }
  // Each step needs the reference the previous one obtained. The first non-zero status skips the
  // rest, yet the clean-up and the report below still run.
  LONG status = StartApplication(true);
  if (status == 0) status = GetWorkbooks();
  if (status == 0) status = OpenWorkbook(true, m_file_name);
  if (status == 0) status = OpenWorksheet(true, m_work_sheet);
  if (status == 0) {
    // Start and count give an inclusive end, hence the minus one: column C with 4 columns ends at
    // 3 + 4 - 1 = 6, which is F, and row 5 with 10 rows ends at 14, giving C5:F14. The sums are
    // made in 64 bits so that large counts do not overflow the addition.
    const std::int64_t last_column = std::int64_t{ColumnNumber(m_start_column)} + m_number_of_columns - 1;
    const auto last_row = static_cast<LONG>(static_cast<std::uint32_t>(std::int64_t{m_start_row} + m_number_of_rows - 1));
    const std::string cells[2] = {CellAddress(m_start_column, m_start_row),
                                  CellAddress(NormalizeColumn(std::to_string(last_column)), last_row)};
    status = GetRange(cells, 2);
  }
  if (status == 0) status = make_chart();
  // Released after success and failure alike; the workbook and sheet references stay for the next
  // run.
  drop_range();
  m_status_code = status;
  ReportStatus();
}

// Keeps exceptions from leaving the run: an automation fault becomes its own code and description,
// anything else E_INVALIDARG. ExecuteBlock can therefore rely on reaching its clean-up and report.
LONG CFlExcelChartCtrl::make_chart() {
  try {
    return chart_steps();
  } catch (const fm::DispatchException& e) {
    m_status_text = e.description();
    return e.scode();
  } catch (...) {
    return E_INVALIDARG;
  }
}

LONG CFlExcelChartCtrl::chart_steps() {
  // The exchange clears the flag before throwing, so only one run fails.
  if (std::exchange(g_throw_in_chart_step, false)) throw std::runtime_error("chart step");
  fm::ComPtr<IDispatch> charts, chart, axis;
  LONG status = fetch(m_workbook.get(), dispid::Charts, DISPATCH_PROPERTYGET, {}, &charts);
  if (status != 0) return status;
  // The named chart sheet, or a new one.
  if (fetch(charts.get(), dispid::Item, DISPATCH_PROPERTYGET, {fm::Variant(m_chart_name)}, &chart) != 0) {
    status = fetch(charts.get(), dispid::Add, DISPATCH_METHOD,
                   {fm::Variant::missing(), fm::Variant::missing(), fm::Variant::missing()}, &chart);
    if (status != 0) return status;
  }
  // Kept before the wizard is called, so ChartObject gives the sheet even when a later step fails.
  m_chart_object = chart;
  // The correction is written back to the property: a pie chart with format 9 runs with 1, and
  // get_ChartFormat then returns 1.
  if (m_chart_format < 1 || m_chart_format > chart_format_count(m_chart_type)) m_chart_format = 1;
  fm::Variant range;
  range.vt = VT_DISPATCH;
  range.pdispVal = m_range.get();
  // The variant releases the range when it is destroyed, and m_range releases its own reference in
  // drop_range, so the raw pointer copied here needs a count of its own.
  range.pdispVal->AddRef();
  // The order is the wizard's own and must not change. The two zeros say that no leading rows or
  // columns of the range are category or series labels, so all of it is plotted as data.
  const fm::Variant args[11] = {std::move(range),
                                short_value(m_chart_type),
                                short_value(m_chart_format),
                                short_value(m_plot_by),
                                short_value(0),
                                short_value(0),
                                short_value(m_has_legend ? 1 : 0),
                                fm::Variant(m_chart_title),
                                fm::Variant(m_category_title),
                                fm::Variant(m_value_title),
                                fm::Variant::missing()};
  fm::DispatchDriver wizard(chart);
  if (HRESULT hr = wizard.call(kChartWizard, {static_cast<const VARIANT*>(args), 11}); FAILED(hr)) {
    if (!wizard.fault().description.empty()) m_status_text = wizard.fault().description;
    return hr;
  }
  // Named after the wizard has drawn it. With no name set, the application's own choice stays.
  if (!m_chart_name.empty() && (status = put_member(chart.get(), dispid::Name, fm::Variant(m_chart_name))) != 0)
    return status;
  status = fetch(chart.get(), kAxes, DISPATCH_METHOD,
                 {fm::Variant(static_cast<std::int32_t>(kValueAxis)), fm::Variant(static_cast<std::int32_t>(kPrimaryGroup))},
                 &axis);
  if (status != 0) return status;
  // Automatic scaling is switched on for both ends first; the limits read afterwards are then
  // those the application chose for the new data.
  if (m_auto_scale) {
    if ((status = put_member(axis.get(), kMaximumIsAuto, fm::Variant(true))) != 0) return status;
    if ((status = put_member(axis.get(), kMinimumIsAuto, fm::Variant(true))) != 0) return status;
    fm::DispatchDriver limits(axis);
    double maximum = 0, minimum = 0;
    HRESULT hr = limits.get_as<VT_R8>(kMaximumScale, &maximum);
    if (SUCCEEDED(hr)) hr = limits.get_as<VT_R8>(kMinimumScale, &minimum);
    if (FAILED(hr)) {
      if (!limits.fault().description.empty()) m_status_text = limits.fault().description;
      return hr;
    }
    // Copied only after both reads succeeded, so a failure never leaves one new limit beside an
    // old one.
    m_y_maximum = maximum;
    m_y_minimum = minimum;
  } else if (m_y_maximum > m_y_minimum) {
    // Reached only for a range that encloses something: 10 and 0 are written, while 5 and 5 leave
    // the axis as it is and the run still succeeds.
    if ((status = put_member(axis.get(), kMaximumScale, fm::Variant(m_y_maximum))) != 0) return status;
    if ((status = put_member(axis.get(), kMinimumScale, fm::Variant(m_y_minimum))) != 0) return status;
  }
  return 0;
}

// ---- Settings ----------------------------------------------------------------------------------------------------

void CFlExcelChartCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 0);
  CFMBaseMathCtrl::DoPropExchange(px);
  // The exchange works on a BOOL, so the bool member goes through a temporary and is written back
  // only when loading.
  const auto flag = [&px](const char* name, bool& value, bool def) {
    BOOL b = value ? TRUE : FALSE;
    fm::ctl::PX_Bool(px, name, b, def ? TRUE : FALSE);
    if (px.is_loading()) value = b != FALSE;
  };
  // These four pass through locals because a loaded value must be checked before it reaches the
  // member; when saving, the locals carry the current values out.
  SHORT chart_type = m_chart_type;
  SHORT plot_by = m_plot_by;
  double maximum = m_y_maximum;
  double minimum = m_y_minimum;
  fm::ctl::PX_String(px, "FileName", m_file_name, "");
  fm::ctl::PX_String(px, "WorkSheet", m_work_sheet, "Sheet1");
  fm::ctl::PX_String(px, "StartColumn", m_start_column, "A");
  fm::ctl::PX_Long(px, "StartRow", m_start_row, 1);
  fm::ctl::PX_Long(px, "NumberOfColumns", m_number_of_columns, 1);
  fm::ctl::PX_Long(px, "NumberOfRows", m_number_of_rows, 2);
  flag("CloseOnExit", m_close_on_exit, true);
  flag("AutoScale", m_auto_scale, true);
  fm::ctl::PX_Short(px, "ChartType", chart_type, flLine);
  fm::ctl::PX_Short(px, "PlotBy", plot_by, flColumns);
  fm::ctl::PX_Double(px, "YAxisMaximum", maximum, 10);
  fm::ctl::PX_Double(px, "YAxisMinimum", minimum, 0);
  // Loaded straight into the member without a check, since chart_steps corrects the format on each
  // run.
  fm::ctl::PX_Short(px, "ChartFormat", m_chart_format, 2);
  fm::ctl::PX_String(px, "ChartTitle", m_chart_title, "");
  flag("HasLegend", m_has_legend, true);
  fm::ctl::PX_String(px, "CategoryTitle", m_category_title, "");
  fm::ctl::PX_String(px, "ValueTitle", m_value_title, "");
  fm::ctl::PX_String(px, "ChartName", m_chart_name, "Chart1");
  if (!px.is_loading()) return;
  // A type that is none keeps what the block had; the orientation falls back to columns; limits that enclose
  // nothing become the defaults.
  if (is_chart_type(chart_type)) m_chart_type = chart_type;
  m_plot_by = plot_by == flRows || plot_by == flColumns ? plot_by : SHORT{flColumns};
  // Stricter than the puts: limits are accepted only as a pair, so a stored 5 and 5 gives 10 and
  // 0. A NaN fails the comparison and gives the defaults too.
  if (maximum > minimum) {
    m_y_maximum = maximum;
    m_y_minimum = minimum;
  } else {
    m_y_maximum = 10;
    m_y_minimum = 0;
  }
  // Loading sets the member without going through put_CloseOnExit, so the link's keep-open count
  // has to be told separately.
  close_on_exit_loaded(m_close_on_exit);
}

}  // namespace fmexcel
