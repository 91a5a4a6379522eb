/*
 * Reads cells of a worksheet into the Value property each time the block runs, either one range at
 * once or row after row up to a row with an empty cell. ExecuteBlock opens application, workbook
 * and sheet in turn, hands over to range_read or row_by_row_read, and keeps their result only when
 * the status is still 0. The property puts keep start, end and count in line with each other,
 * while the current row and column tell where stepping has got to. CellGrid and text_of turn a
 * range's raw value into the string arrays delivered.
 */
#include "office/flexcel/FlExcelReadCtrl.h"

#include <cstdint>

#include "office/flexcel/ColumnNames.h"
#include "office/flexcel/FlExcelClasses.h"
#include "platform/com/Convert.h"
#include "platform/com/SafeArray.h"

namespace fmexcel {

FM_FLEXCEL_TABLES(CFlExcelReadCtrl, "FlExcelRead", DISPID_Value,
                  {
                      M::prop<&C::get_FileName, &C::put_FileName, VT_BSTR>("FileName", DISPID_FileName),
                      M::prop<&C::get_WorkSheet, &C::put_WorkSheet, VT_BSTR>("WorkSheet", DISPID_WorkSheet),
                      M::prop<&C::get_StartRow, &C::put_StartRow, VT_I4>("StartRow", DISPID_StartRow),
                      M::prop<&C::get_StartColumn, &C::put_StartColumn, VT_BSTR>("StartColumn", DISPID_StartColumn),
                      M::get<&C::get_CurrentRow, VT_I4>("CurrentRow", DISPID_CurrentRow),
                      M::get<&C::get_CurrentColumn, VT_BSTR>("CurrentColumn", DISPID_CurrentColumn),
                      M::prop<&C::get_AutoIncrement, &C::put_AutoIncrement, VT_BOOL>("AutoIncrement",
                                                                                     DISPID_AutoIncrement),
                      M::prop<&C::get_Value, &C::put_Value, VT_VARIANT>("Value", DISPID_Value),
                      M::get<&C::get_WorksheetObject, VT_DISPATCH>("WorksheetObject", DISPID_WorksheetObject),
                      M::put<&C::put_CloseFile, VT_VARIANT>("CloseFile", DISPID_CloseFile),
                      M::prop<&C::get_CloseOnExit, &C::put_CloseOnExit, VT_BOOL>("CloseOnExit", DISPID_CloseOnExit),
                      M::prop<&C::get_EndRow, &C::put_EndRow, VT_I4>("EndRow", DISPID_EndRow),
                      M::prop<&C::get_EndColumn, &C::put_EndColumn, VT_BSTR>("EndColumn", DISPID_EndColumn),
                      M::prop<&C::get_NumberOfRows, &C::put_NumberOfRows, VT_I4>("NumberOfRows", DISPID_NumberOfRows),
                      M::prop<&C::get_NumberOfColumns, &C::put_NumberOfColumns, VT_I4>("NumberOfColumns",
                                                                                       DISPID_NumberOfColumns),
                      M::prop<&C::get_EndOnEmptyCell, &C::put_EndOnEmptyCell, VT_BOOL>("EndOnEmptyCell",
                                                                                       DISPID_EndOnEmptyCell),
                      M::prop<&C::get_IgnoreEmptyCells, &C::put_IgnoreEmptyCells, VT_BOOL>("IgnoreEmptyCells",
                                                                                           DISPID_IgnoreEmptyCells),
                      M::prop<&C::get_IgnoreErrCells, &C::put_IgnoreErrCells, VT_BOOL>("IgnoreErrCells",
                                                                                       DISPID_IgnoreErrCells),
                      M::prop<&C::get_IgnoreNANCells, &C::put_IgnoreNANCells, VT_BOOL>("IgnoreNANCells",
                                                                                       DISPID_IgnoreNANCells),
                      M::prop<&C::get_SpecifyRows, &C::put_SpecifyRows, VT_I4>("SpecifyRows", DISPID_SpecifyRows),
                      M::prop<&C::get_SpecifyColumns, &C::put_SpecifyColumns, VT_I4>("SpecifyColumns",
                                                                                     DISPID_SpecifyColumns),
                      M::prop<&C::get_AutoIncrementColumn, &C::put_AutoIncrementColumn, VT_BOOL>(
                          "AutoIncrementColumn", DISPID_AutoIncrementColumn),
                      M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                  })

namespace {

// Sums of 32-bit properties wrap as the block's 32-bit arithmetic did, without undefined overflow.
LONG wrapped(std::int64_t n) { return static_cast<LONG>(static_cast<std::uint32_t>(n)); }

// The cells of a range's Value by [row, column] from 0: a 2-D array as the application gives it, a 1-D one as a
// row, a scalar as one cell.
class CellGrid {
 public:
  // The array still belongs to the VARIANT: the view adopts it only to read its shape and detaches
  // again, or its destructor would destroy the caller's cells. The grid keeps a reference to the
  // VARIANT and a span into its array, so it must not outlive them. A value that is no array of
  // VARIANTs stays 1 by 1.
  explicit CellGrid(const VARIANT& value) : m_value(value) {
    if ((value.vt & VT_ARRAY) && (value.vt & VT_TYPEMASK) == VT_VARIANT && value.parray) {
      fm::SafeArray view = fm::SafeArray::adopt(value.parray);
      if (view.dims() == 2) {
        m_rows = view.count(1);
        m_columns = view.count(2);
      } else if (view.dims() == 1) {
        m_rows = 1;
        m_columns = view.count(1);
      }
      m_cells = view.elements<VARIANT>();
      (void)view.detach();
    }
  }
  ULONG rows() const { return m_rows; }
  ULONG columns() const { return m_columns; }
  const VARIANT* at(ULONG row, ULONG column) const {
    if (m_cells.empty()) return &m_value;
    // The row index runs fastest in memory: with 4 rows, row 1 of column 2 is element 2 * 4 + 1 =
    // 9. For a 1-D array m_rows is 1, so the index is the column itself.
    return &m_cells[static_cast<std::size_t>(column) * m_rows + row];
  }

 private:
  const VARIANT& m_value;
  std::span<VARIANT> m_cells;
  ULONG m_rows = 1;
  ULONG m_columns = 1;
};

// The cell as text in the configured locale; null when it does not convert.
BSTR text_of(const VARIANT& cell) {
  fm::Variant text;
  if (FAILED(VariantChangeType(&text, &cell, 0, VT_BSTR)) || text.vt != VT_BSTR) return nullptr;
  const BSTR b = text.bstrVal;
  // The string now belongs to the caller, which must free it or store it in an array; without
  // VT_EMPTY the Variant's destructor would free it too.
  text.vt = VT_EMPTY;
  return b;
}

bool is_empty_cell(const VARIANT& cell) { return cell.vt == VT_EMPTY; }

}  // namespace

CFlExcelReadCtrl::CFlExcelReadCtrl() : FlExcelBlock(7) { initial_values(); }

// Shared by the constructor and OnResetState. reset_position comes last because it copies the
// start row and column set above.
void CFlExcelReadCtrl::initial_values() {
  m_file_name.clear();
  m_work_sheet = "Sheet1";
  m_start_row = 1;
  m_start_column = "A";
  m_auto_increment = true;
  m_value.clear();
  m_worksheet_object = nullptr;
  m_close_on_exit = true;
  m_end_row = 1;
  m_end_column = "A";
  m_number_of_rows = 1;
  m_number_of_columns = 1;
  m_end_on_empty_cell = m_ignore_empty = m_ignore_errors = m_ignore_nan = false;
  m_specify_rows = m_specify_columns = flStartEnd;
  m_auto_increment_column = false;
  m_help_context_id = 951;
  reset_position();
}

void CFlExcelReadCtrl::OnResetState() {
  CFlExcelBaseCtrl::OnResetState();
  initial_values();
}

void CFlExcelReadCtrl::reset_position() {
  m_current_row = m_start_row;
  m_current_column = m_start_column;
}

LONG CFlExcelReadCtrl::GroupOfDispid(DISPID dispid) {
  switch (dispid) {
    case DISPID_FileName: return 2;
    case DISPID_WorkSheet: return 3;
    case DISPID_StartRow: return 4;
    case DISPID_StartColumn: return 5;
    case DISPID_NumberOfRows: return 6;
    case DISPID_NumberOfColumns: return 7;
    default: return CFMBaseMathCtrl::GroupOfDispid(dispid);
  }
}

// ---- Puts ------------------------------------------------------------------------------------------------------

HRESULT CFlExcelReadCtrl::put_FileName(BSTR v) {
  if (change_file_name(m_file_name, v)) {
    m_worksheet_object = nullptr;
    reset_position();
  }
  return input(DISPID_FileName);
}

HRESULT CFlExcelReadCtrl::put_WorkSheet(BSTR v) {
  if (change_work_sheet(m_work_sheet, v)) {
    m_worksheet_object = nullptr;
    reset_position();
  }
  return input(DISPID_WorkSheet);
}

// A new start keeps either the count or the end, as m_specify_rows tells. At row 10 with 5 rows,
// flStartNumber gives end row 14; otherwise a kept end row of 14 gives 14 - 10 + 1 = 5 rows. A
// start past the end gives a count under 1, which ExecuteBlock refuses.
HRESULT CFlExcelReadCtrl::put_StartRow(LONG v) {
  m_start_row = v;
  m_current_row = v;
  if (m_specify_rows == flStartNumber) m_end_row = wrapped(std::int64_t{m_start_row} + m_number_of_rows - 1);
  else m_number_of_rows = wrapped(std::int64_t{m_end_row} - m_start_row + 1);
  return input(DISPID_StartRow);
}

HRESULT CFlExcelReadCtrl::put_StartColumn(BSTR v) {
  m_start_column = NormalizeColumn(fm::bstr_to_utf8(v));
  // Compared before m_current_column is overwritten: a put of the column the block already stands
  // on keeps the current row, so repeated puts do not undo the row stepping, while another column
  // begins again at the start row.
  if (m_current_column != m_start_column) m_current_row = m_start_row;
  m_current_column = m_start_column;
  if (m_specify_columns == flStartNumber)
    m_end_column = ColumnLetters(wrapped(std::int64_t{ColumnNumber(m_start_column)} + m_number_of_columns - 1));
  else
    m_number_of_columns = ColumnNumber(m_end_column) - ColumnNumber(m_start_column) + 1;
  return input(DISPID_StartColumn);
}

HRESULT CFlExcelReadCtrl::put_Value(const VARIANT& v) { return PutValue(m_value, v); }

HRESULT CFlExcelReadCtrl::put_CloseFile(const VARIANT&) {
  if (m_workbook) CloseWorkbook(m_file_name);
  m_worksheet_object = nullptr;
  reset_position();
  ReportPropertyChange(DISPID_CloseFile);
  return S_OK;
}

HRESULT CFlExcelReadCtrl::put_CloseOnExit(VARIANT_BOOL v) {
  const bool was = m_close_on_exit;
  setting(m_close_on_exit, v, DISPID_CloseOnExit);
  close_on_exit_put(was, m_close_on_exit);
  return S_OK;
}

HRESULT CFlExcelReadCtrl::put_EndRow(LONG v) {
  m_end_row = v;
  m_number_of_rows = wrapped(std::int64_t{m_end_row} - m_start_row + 1);
  return noted(DISPID_EndRow);
}

HRESULT CFlExcelReadCtrl::put_EndColumn(BSTR v) {
  m_end_column = NormalizeColumn(fm::bstr_to_utf8(v));
  m_number_of_columns = ColumnNumber(m_end_column) - ColumnNumber(m_start_column) + 1;
  return noted(DISPID_EndColumn);
}

HRESULT CFlExcelReadCtrl::put_NumberOfRows(LONG v) {
  m_number_of_rows = v;
  m_end_row = wrapped(std::int64_t{m_start_row} + m_number_of_rows - 1);
  return input(DISPID_NumberOfRows);
}

HRESULT CFlExcelReadCtrl::put_NumberOfColumns(LONG v) {
  m_number_of_columns = v;
  m_end_column =
      NormalizeColumn(std::to_string(std::int64_t{ColumnNumber(m_start_column)} + m_number_of_columns - 1));
  return input(DISPID_NumberOfColumns);
}

// Nothing is recalculated here; the choice takes effect at the next put of StartRow. Any value but
// flStartNumber acts like flStartEnd.
HRESULT CFlExcelReadCtrl::put_SpecifyRows(LONG v) {
  m_specify_rows = v;
  return noted(DISPID_SpecifyRows);
}

HRESULT CFlExcelReadCtrl::put_SpecifyColumns(LONG v) {
  m_specify_columns = v;
  return noted(DISPID_SpecifyColumns);
}

// The reference held keeps the object alive through the run, even if a handler releases the last
// outside one. A failed run shows in m_status_code, not in the HRESULT, and the value held before
// it is copied out.
HRESULT CFlExcelReadCtrl::Operate(VARIANT* out) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  ExecuteBlock();
  return VariantCopy(out, &m_value);
}

// ---- The run -----------------------------------------------------------------------------------------------------

void CFlExcelReadCtrl::ExecuteBlock() {
  ClearStatus();
  fm::Variant result;
  // The counts are checked before the application is started, so a range without cells costs no
  // start. From here a failure makes the later steps fall away and becomes the status code.
  LONG status = m_number_of_rows < 1 || m_number_of_columns < 1 ? kInvalidInput : StartApplication(false);
  if (status == 0) status = GetWorkbooks();
  if (status == 0) status = OpenWorkbook(false, m_file_name);
  if (status == 0) status = OpenWorksheet(true, m_work_sheet);
  m_worksheet_object = m_worksheet;
  if (status == 0) status = m_end_on_empty_cell ? row_by_row_read(result) : range_read(result);
  m_status_code = status;
  if (status == 0) {
    m_value = std::move(result);
    // After row_by_row_read the current row already stands on the row that ended the read, so this
    // one step goes past it: rows 1 to 3 filled and row 4 empty leave the next run at row 5.
    if (m_auto_increment) m_current_row = wrapped(std::int64_t{m_current_row} + 1);
    if (m_auto_increment_column) column_step();
  }
  drop_range();
  FinishRun();
}

LONG CFlExcelReadCtrl::read_value(fm::Variant& value) {
  value.clear();
  if (!m_range) return E_POINTER;
  const HRESULT hr = fm::get_by_name_raw(m_range.get(), "Value", &value);
  return FAILED(hr) ? hr : 0;
}

// One cell that meets an enabled test drops the whole row. The non-number test also catches empty
// cells and cells that do not convert, since both give empty text, so it can drop a row with an
// empty cell even when m_ignore_empty is off.
bool CFlExcelReadCtrl::rejected(const std::vector<const VARIANT*>& cells, bool empty_test) const {
  // The texts were made in the configured locale, so they are read as numbers in it.
  const char16_t decimal = fm::number_locale().decimal;
  const char separator = decimal < 0x80 ? static_cast<char>(decimal) : '.';
  for (const VARIANT* cell : cells) {
    // empty_test is false for row_by_row_read, which has already stopped at a row with an empty
    // cell.
    if (empty_test && m_ignore_empty && is_empty_cell(*cell)) return true;
    if (m_ignore_errors && cell->vt == VT_ERROR) return true;
    if (m_ignore_nan) {
      const fm::Bstr text = fm::Bstr::adopt(text_of(*cell));
      const std::string t = fm::bstr_to_utf8(text.get());
      if (t.empty() || !is_decimal_number(t, separator)) return true;
    }
  }
  return false;
}

// A single cell is read at the current position and delivered with its own type and without
// filters. A larger range runs from the current column and the start row to the end column and end
// row and comes back as text, so the current row has no part in it.
LONG CFlExcelReadCtrl::range_read(fm::Variant& result) {
  const bool single = m_number_of_rows == 1 && m_number_of_columns == 1;
  LONG status = 0;
  if (single) {
    status = GetRangeByAddress(CellAddress(m_current_column, m_current_row));
  } else {
    const std::string cells[2] = {CellAddress(m_current_column, m_start_row), CellAddress(m_end_column, m_end_row)};
    status = GetRange(cells, 2);
  }
  if (status != 0) return status;
  fm::Variant raw;
  if ((status = read_value(raw)) != 0) return status;
  if (single) {
    result = std::move(raw);
    return 0;
  }
  const CellGrid grid(raw);
  std::vector<ULONG> kept;
  std::vector<const VARIANT*> row;
  // The rows to keep are picked first, because the array's size must be known when it is created.
  // With rows 2 to 6 read and row 4 dropped, kept holds 0, 1, 3, 4 and count is 4.
  for (ULONG r = 0; r < grid.rows(); ++r) {
    row.clear();
    for (ULONG c = 0; c < grid.columns(); ++c) row.push_back(grid.at(r, c));
    if (!rejected(row, true)) kept.push_back(r);
  }
  const auto count = static_cast<ULONG>(kept.size());
  // One column gives a 1-D array of rows, more give [column, row], both counted from 1. The column
  // is the faster index, so with 3 columns the second kept row begins at element 3.
  fm::SafeArray texts = grid.columns() == 1 ? fm::SafeArray::create_vector(VT_BSTR, count, 1)
                                            : fm::SafeArray::create(VT_BSTR, {{grid.columns(), 1}, {count, 1}});
  if (!texts) return E_OUTOFMEMORY;
  std::span<BSTR> out = texts.elements<BSTR>();
  for (ULONG k = 0; k < count; ++k)
    for (ULONG c = 0; c < grid.columns(); ++c)
      out[static_cast<std::size_t>(k) * grid.columns() + c] = text_of(*grid.at(kept[k], c));
  result = fm::Variant(std::move(texts));
  return 0;
}

// Fetches one row at a time from the current row and stops at the first row with an empty cell.
// The result is [column, row] even for one column, and has no rows when the very first row ends
// the read.
LONG CFlExcelReadCtrl::row_by_row_read(fm::Variant& result) {
  // No row of a worksheet is wider, so a wider read fails before its array is made.
  if (m_number_of_columns > 256) return kInvalidInput;
  const auto columns = static_cast<ULONG>(m_number_of_columns);
  ULONG capacity = 1000;
  // Rows are the last dimension because SafeArrayRedim can change only that one; the columns stay
  // fixed while the room for rows doubles from 1000 to 2000, 4000 and so on.
  fm::SafeArray texts = fm::SafeArray::create(VT_BSTR, {{columns, 1}, {capacity, 1}});
  if (!texts) return E_OUTOFMEMORY;
  ULONG stored = 0;
  LONG scanned = 0;
  std::vector<const VARIANT*> row;
  for (std::int64_t r = m_current_row;; ++r) {
    drop_range();
    const std::string cells[2] = {CellAddress(m_current_column, wrapped(r)), CellAddress(m_end_column, wrapped(r))};
    LONG status = GetRange(cells, 2);
    fm::Variant raw;
    if (status == 0) status = read_value(raw);
    // A failure delivers nothing, so the position stays where it was.
    if (status != 0) return status;
    if (is_empty_cell(raw)) break;
    const CellGrid grid(raw);
    row.clear();
    for (ULONG c = 0; c < grid.columns(); ++c) row.push_back(grid.at(0, c));
    bool has_empty = false;
    for (const VARIANT* cell : row) has_empty = has_empty || is_empty_cell(*cell);
    if (has_empty) break;
    // Counted before the filters, unlike stored: with 5 filled rows of which one is rejected,
    // scanned is 5 and stored 4.
    ++scanned;
    if (rejected(row, false)) continue;
    if (stored == capacity) {
      capacity *= 2;
      if (FAILED(texts.redim_last(capacity, 1))) return E_OUTOFMEMORY;
    }
    // Taken afresh for each row, since growing the array may move its data and leave an older span
    // pointing at freed memory.
    std::span<BSTR> out = texts.elements<BSTR>();
    for (ULONG c = 0; c < columns && c < grid.columns(); ++c)
      out[static_cast<std::size_t>(stored) * columns + c] = text_of(*row[c]);
    ++stored;
  }
  if (FAILED(texts.redim_last(stored, 1))) return E_OUTOFMEMORY;
  result = fm::Variant(std::move(texts));
  // By the rows looked at, so rows left out are not read again by the next run.
  if (m_auto_increment) m_current_row = wrapped(std::int64_t{m_current_row} + scanned);
  return 0;
}

// Moves right by one group of columns. With flStartNumber, A and 3 columns go to 1 + 3 = 4, column
// D, and the end to 4 + 3 - 1 = 6, column F. Otherwise the end column stays and the count is
// worked out from the new current column, which must therefore be set first.
void CFlExcelReadCtrl::column_step() {
  const std::int64_t n = std::int64_t{ColumnNumber(m_current_column)} + m_number_of_columns;
  m_current_column = NormalizeColumn(std::to_string(n));
  if (m_specify_columns == flStartNumber) m_end_column = ColumnLetters(wrapped(n + m_number_of_columns - 1));
  else m_number_of_columns = ColumnNumber(m_end_column) - ColumnNumber(m_current_column) + 1;
}

// ---- Settings ----------------------------------------------------------------------------------------------------

void CFlExcelReadCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  // The defaults given below repeat those of initial_values and have to change with them, so that
  // a setting absent on loading gives what a new block has.
  fm::ctl::ExchangeVersion(px, 1, 0);
  CFMBaseMathCtrl::DoPropExchange(px);
  const auto flag = [&px](const char* name, bool& value, bool def) {
    BOOL b = value ? TRUE : FALSE;
    fm::ctl::PX_Bool(px, name, b, def ? TRUE : FALSE);
    if (px.is_loading()) value = b != FALSE;
  };
  fm::ctl::PX_String(px, "FileName", m_file_name, "");
  fm::ctl::PX_String(px, "WorkSheet", m_work_sheet, "Sheet1");
  fm::ctl::PX_Long(px, "StartRow", m_start_row, 1);
  fm::ctl::PX_String(px, "StartColumn", m_start_column, "A");
  flag("AutoIncrement", m_auto_increment, true);
  flag("CloseOnExit", m_close_on_exit, true);
  fm::ctl::PX_Long(px, "EndRow", m_end_row, 1);
  fm::ctl::PX_String(px, "EndColumn", m_end_column, "A");
  fm::ctl::PX_Long(px, "NumberOfRows", m_number_of_rows, 1);
  fm::ctl::PX_Long(px, "NumberOfColumns", m_number_of_columns, 1);
  flag("EndOnEmptyCell", m_end_on_empty_cell, false);
  flag("IgnoreEmptyCells", m_ignore_empty, false);
  flag("IgnoreErrCells", m_ignore_errors, false);
  flag("IgnoreNANCells", m_ignore_nan, false);
  fm::ctl::PX_Long(px, "SpecifyRows", m_specify_rows, flStartEnd);
  fm::ctl::PX_Long(px, "SpecifyColumns", m_specify_columns, flStartEnd);
  flag("AutoIncrementColumn", m_auto_increment_column, false);
  // The current position is not among the settings, so it is taken from the start row and column,
  // which must have been exchanged by now.
  reset_position();
  if (px.is_loading()) close_on_exit_loaded(m_close_on_exit);
}

}  // namespace fmexcel
