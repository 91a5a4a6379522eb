/*
 * Writes a value, an array, a recordset or a collected row or column of values into a worksheet,
 * starting at the current cell. The latest put among those sources sets m_data_source;
 * ExecuteBlock then opens the workbook and sheet, has take_data bring the chosen source into
 * m_value and shape_range lay it out as rows by columns with a range to match. A RunBlock event
 * comes before the write and can cancel it. After a successful write a cell format, if one was
 * set, is applied and the current position can move past the cells written.
 */
#include "office/flexcel/FlExcelWriteCtrl.h"

#include <cstdint>
#include <cstring>

#include "core/client/DesignerTag.h"
#include "office/flexcel/CellFormatBits.h"
#include "office/flexcel/ColumnNames.h"
#include "office/flexcel/FlExcelClasses.h"
#include "platform/com/SafeArray.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/Recordset.h"

namespace fmexcel {

FM_FLEXCEL_TABLES(CFlExcelWriteCtrl, "FlExcelWrite", DISPID_Value,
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
                      M::put<&C::put_SaveFile, VT_VARIANT>("SaveFile", DISPID_SaveFile),
                      M::prop<&C::get_CellFormat, &C::put_CellFormat, VT_I4>("CellFormat", DISPID_CellFormat),
                      M::put<&C::put_Recordset, VT_DISPATCH>("Recordset", DISPID_Recordset),
                      M::prop<&C::get_AutoIncrementColumn, &C::put_AutoIncrementColumn, VT_BOOL>(
                          "AutoIncrementColumn", DISPID_AutoIncrementColumn),
                      M::prop<&C::get_TemplateName, &C::put_TemplateName, VT_BSTR>("TemplateName",
                                                                                   DISPID_TemplateName),
                      M::prop<&C::get_RowBuilder, &C::put_RowBuilder, VT_VARIANT>("RowBuilder", DISPID_RowBuilder),
                      M::prop<&C::get_ColumnBuilder, &C::put_ColumnBuilder, VT_VARIANT>("ColumnBuilder",
                                                                                       DISPID_ColumnBuilder),
                      M::method<&C::Operate, VT_EMPTY>("Operate", DISPID_Operate),
                  })

namespace {

constexpr LONG kTypeMismatch = static_cast<LONG>(0x80028CA0);  // TYPE_E_TYPEMISMATCH
constexpr DISPID kFont = 146, kInterior = 129, kBold = 96, kItalic = 101, kUnderline = 106, kColorIndex = 97;
// The largest record count whose header row still fits a 32-bit dimension.
constexpr LONG kMaxRecords = 2147483646;

// Keeps the low 32 bits, so 2147483647 + 1 becomes -2147483648 instead of undefined overflow.
LONG wrapped(std::int64_t n) { return static_cast<LONG>(static_cast<std::uint32_t>(n)); }

// The array stays with the VARIANT, whether held directly or by reference; null means no array or
// a reference to none.
SAFEARRAY* array_of(const VARIANT& v) {
  if (!(v.vt & VT_ARRAY)) return nullptr;
  if (v.vt & VT_BYREF) return v.pparray ? *v.pparray : nullptr;
  return v.parray;
}

// One element copied between arrays of the same type, as SafeArrayCopy copies it.
HRESULT copy_element(VARTYPE vt, void* to, const void* from, ULONG size) {
  // The target slot must be zeroed, as a new safe array's is: the string and interface cases
  // overwrite it without releasing anything. A null string is left as that zero.
  switch (vt) {
    case VT_VARIANT:
      return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
    case VT_BSTR: {
      const BSTR s = *static_cast<const BSTR*>(from);
      if (!s) return S_OK;
      // Copied by length, so characters after an embedded null survive.
      BSTR c = SysAllocStringLen(s, SysStringLen(s));
      if (!c) return E_OUTOFMEMORY;
      *static_cast<BSTR*>(to) = c;
      return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      IUnknown* p = *static_cast<IUnknown* const*>(from);
      // Both arrays release their elements when destroyed, so the second pointer needs a reference
      // of its own.
      if (p) p->AddRef();
      *static_cast<IUnknown**>(to) = p;
      return S_OK;
    }
    default:
      std::memcpy(to, from, size);
      return S_OK;
  }
}

// The element count of dimension d (1-based).
ULONG count_of(SAFEARRAY* psa, UINT d) {
  LONG lb = 0, ub = -1;
  if (FAILED(SafeArrayGetLBound(psa, d, &lb)) || FAILED(SafeArrayGetUBound(psa, d, &ub))) return 0;
  // Worked out in 64 bits, as ub - lb can pass the LONG range. Bounds 1 to 5 give 5; an empty
  // dimension has ub = lb - 1 and gives 0.
  return static_cast<ULONG>(std::int64_t{ub} - lb + 1);
}

// [i, j] becomes [j, i], both lower bounds 0; a 1-D array of n becomes [n, 1]. The first index runs fastest.
HRESULT transpose(SAFEARRAY* in, fm::Variant& out) {
  VARTYPE vt = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(in, &vt))) return E_INVALIDARG;
  const UINT dims = SafeArrayGetDim(in);
  const ULONG rows = count_of(in, 1);                     // the old first index
  const ULONG columns = dims == 2 ? count_of(in, 2) : 1;  // the old second index
  fm::SafeArray t = dims == 2 ? fm::SafeArray::create(vt, {{columns, 0}, {rows, 0}})
                              : fm::SafeArray::create(vt, {{rows, 0}, {1, 0}});
  if (!t) return E_OUTOFMEMORY;
  const ULONG size = in->cbElements;
  const auto* from = static_cast<const unsigned char*>(in->pvData);
  auto* to = static_cast<unsigned char*>(t.get()->pvData);
  // For a 2 by 3 array, old [0, 2] lies at 0 + 2 * 2 = 4 and goes to 2 + 0 * 3 = 2.
  for (ULONG j = 0; j < columns; ++j)
    for (ULONG i = 0; i < rows; ++i) {
      // Old [i, j] at i + j * rows; new [j, i] at j + i * columns (a 1-D result: [i, 0] at i).
      const std::size_t src = i + static_cast<std::size_t>(j) * rows;
      const std::size_t dst = j + static_cast<std::size_t>(i) * columns;
      if (HRESULT hr = copy_element(vt, to + dst * size, from + src * size, size); FAILED(hr)) return hr;
    }
  out = fm::Variant(std::move(t));
  return S_OK;
}

// The elements a builder put appends: a scalar is one; a 1-D array with elements gives each as a VARIANT of its
// element type; any other array gives none.
HRESULT elements_to_append(const VARIANT& v, std::vector<fm::Variant>& out) {
  const VARIANT* value = &v;
  if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal) value = value->pvarVal;
  SAFEARRAY* psa = array_of(*value);
  // Tested by type and not by psa, so that a reference to a null array is not taken for a scalar.
  if (!(value->vt & VT_ARRAY)) {
    fm::Variant copy;
    if (HRESULT hr = copy.copy_from(*value); FAILED(hr)) return hr;
    out.push_back(std::move(copy));
    return S_OK;
  }
  if (!psa || SafeArrayGetDim(psa) != 1) return S_OK;
  VARTYPE vt = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(psa, &vt))) return S_OK;
  LONG lb = 0, ub = -1;
  SafeArrayGetLBound(psa, 1, &lb);
  SafeArrayGetUBound(psa, 1, &ub);
  for (LONG i = lb; i <= ub; ++i) {
    VARIANT e;
    VariantInit(&e);
    const LONG idx[1] = {i};
    HRESULT hr = S_OK;
    if (vt == VT_VARIANT) {
      hr = SafeArrayGetElement(psa, idx, &e);
    } else {
      // Elements of other types are copied straight into the VARIANT's data area; vt is set only
      // after success, so a failed read leaves e empty with nothing to free.
      hr = SafeArrayGetElement(psa, idx, &e.llVal);
      if (SUCCEEDED(hr)) e.vt = vt;
    }
    if (FAILED(hr)) return hr;
    // SafeArrayGetElement has already copied the string or added the reference, so adopt takes
    // over that ownership instead of copying again.
    out.push_back(fm::Variant::adopt(e));
  }
  return S_OK;
}

// A builder as the array it is written as.
HRESULT builder_array(const std::vector<fm::Variant>& items, bool column, VARIANT* out) {
  VariantInit(out);
  // An empty builder stays VT_EMPTY, which shape_range later treats as a single value.
  if (items.empty()) return S_OK;
  const auto n = static_cast<ULONG>(items.size());
  // A column is [n, 1] and a row a plain 1-D array. Both are already in the order a range takes,
  // so shape_range does not transpose builders.
  fm::SafeArray a = column ? fm::SafeArray::create(VT_VARIANT, {{n, 0}, {1, 0}})
                           : fm::SafeArray::create_vector(VT_VARIANT, n, 0);
  if (!a) return E_OUTOFMEMORY;
  std::span<VARIANT> cells = a.elements<VARIANT>();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (HRESULT hr = VariantCopy(&cells[i], &items[i]); FAILED(hr)) return hr;
  *out = fm::Variant(std::move(a)).detach();
  return S_OK;
}

}  // namespace

CFlExcelWriteCtrl::CFlExcelWriteCtrl() : FlExcelBlock(2) { initial_values(); }

// The base destructors run after this body, so m_workbook is still held here.
CFlExcelWriteCtrl::~CFlExcelWriteCtrl() {
  // What was written is kept before the link may end the application.
  if (!m_file_name.empty() && m_workbook) SaveWorkbook(m_file_name);
}

void CFlExcelWriteCtrl::initial_values() {
  m_file_name.clear();
  m_work_sheet = "Sheet1";
  m_start_row = 1;
  m_start_column = "A";
  m_auto_increment = true;
  m_value.clear();
  m_worksheet_object = nullptr;
  m_close_on_exit = true;
  m_cell_format = 0;
  m_recordset = nullptr;
  m_auto_increment_column = false;
  m_template_name.clear();
  m_row_builder.clear();
  m_column_builder.clear();
  m_data_source = FromValue;
  // With this false a new block writes values without touching the format of the cells.
  m_format_set = false;
  m_help_context_id = 952;
  reset_position();
}

void CFlExcelWriteCtrl::OnResetState() {
  CFlExcelBaseCtrl::OnResetState();
  initial_values();
}

void CFlExcelWriteCtrl::reset_position() {
  m_current_row = m_start_row;
  m_current_column = m_start_column;
}

// The four sources of data share one group; other ids keep the base class's.
LONG CFlExcelWriteCtrl::GroupOfDispid(DISPID dispid) {
  switch (dispid) {
    case DISPID_Value:
    case DISPID_Recordset:
    case DISPID_RowBuilder:
    case DISPID_ColumnBuilder:
      return 2;
    default:
      return CFMBaseMathCtrl::GroupOfDispid(dispid);
  }
}

// ---- Puts ------------------------------------------------------------------------------------------------------

HRESULT CFlExcelWriteCtrl::put_FileName(BSTR v) {
  if (change_file_name(m_file_name, v)) {
    m_worksheet_object = nullptr;
    reset_position();
  }
  return noted(DISPID_FileName);
}

HRESULT CFlExcelWriteCtrl::put_WorkSheet(BSTR v) {
  if (change_work_sheet(m_work_sheet, v)) {
    m_worksheet_object = nullptr;
    reset_position();
  }
  return noted(DISPID_WorkSheet);
}

HRESULT CFlExcelWriteCtrl::put_StartRow(LONG v) {
  m_start_row = v;
  m_current_row = v;
  return noted(DISPID_StartRow);
}

HRESULT CFlExcelWriteCtrl::put_StartColumn(BSTR v) {
  m_start_column = NormalizeColumn(fm::bstr_to_utf8(v));
  // A put of the column the block stands on keeps the current row; only another column goes back
  // to the start row, hence the test before the assignment.
  if (m_current_column != m_start_column) m_current_row = m_start_row;
  m_current_column = m_start_column;
  return noted(DISPID_StartColumn);
}

HRESULT CFlExcelWriteCtrl::put_TemplateName(BSTR v) {
  m_template_name = fm::bstr_to_utf8(v);
  return noted(DISPID_TemplateName);
}

HRESULT CFlExcelWriteCtrl::put_Value(const VARIANT& v) {
  // Chosen before PutInput, so whatever that call sets off already sees Value as the source.
  m_data_source = FromValue;
  return PutInput(m_value, v, DISPID_Value);
}

HRESULT CFlExcelWriteCtrl::put_Recordset(IDispatch* v) {
  // Only kept here; whether it is a usable recordset is found out at the run by recordset_value.
  m_recordset = v;
  m_data_source = FromRecordset;
  return input(DISPID_Recordset);
}

HRESULT CFlExcelWriteCtrl::build(std::vector<fm::Variant>& builder, const VARIANT& v, DataSource source,
                                 DISPID dispid) {
  // The elements are gathered aside first, so a failure half way leaves the builder as it was.
  // Puts add up: 1 and then an array of 2 and 3 give three elements.
  std::vector<fm::Variant> added;
  if (HRESULT hr = elements_to_append(v, added); FAILED(hr)) return hr;
  for (fm::Variant& e : added) builder.push_back(std::move(e));
  m_data_source = source;
  return input(dispid);
}

HRESULT CFlExcelWriteCtrl::put_RowBuilder(const VARIANT& v) {
  return build(m_row_builder, v, FromRowBuilder, DISPID_RowBuilder);
}

HRESULT CFlExcelWriteCtrl::put_ColumnBuilder(const VARIANT& v) {
  return build(m_column_builder, v, FromColumnBuilder, DISPID_ColumnBuilder);
}

HRESULT CFlExcelWriteCtrl::get_RowBuilder(VARIANT* out) { return builder_array(m_row_builder, false, out); }

HRESULT CFlExcelWriteCtrl::get_ColumnBuilder(VARIANT* out) { return builder_array(m_column_builder, true, out); }

HRESULT CFlExcelWriteCtrl::put_CellFormat(LONG v) {
  m_cell_format = v;
  // Marks the format as wanted even when v is 0, so a put of 0 clears bold, italic and underline
  // at the next write.
  m_format_set = true;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_CellFormat);
  return S_OK;
}

HRESULT CFlExcelWriteCtrl::put_CloseFile(const VARIANT&) {
  if (m_workbook) CloseWorkbook(m_file_name);
  m_worksheet_object = nullptr;
  reset_position();
  ReportPropertyChange(DISPID_CloseFile);
  return S_OK;
}

HRESULT CFlExcelWriteCtrl::put_SaveFile(const VARIANT&) {
  // Without an open workbook nothing is saved and the put still succeeds.
  if (m_workbook) SaveWorkbook(m_file_name);
  ReportPropertyChange(DISPID_SaveFile);
  return S_OK;
}

HRESULT CFlExcelWriteCtrl::put_CloseOnExit(VARIANT_BOOL v) {
  const bool was = m_close_on_exit;
  setting(m_close_on_exit, v, DISPID_CloseOnExit);
  close_on_exit_put(was, m_close_on_exit);
  return S_OK;
}

HRESULT CFlExcelWriteCtrl::Operate() {
  // The run fires events, and a handler could let go of the last outside reference; hold keeps the
  // object alive until Operate returns. The outcome is in m_status_code, as the HRESULT is S_OK in
  // any case.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  ExecuteBlock();
  return S_OK;
}

// ---- The run -----------------------------------------------------------------------------------------------------

void CFlExcelWriteCtrl::ExecuteBlock() {
  ClearStatus();
  // Right for a single value, for which shape_range leaves both as they are.
  LONG last_row = m_current_row;
  LONG columns = 1;
  const bool builder = m_data_source == FromRowBuilder || m_data_source == FromColumnBuilder;
  // A builder is written only by a ControlIn run.
  LONG status = builder && !m_control_in_wired ? E_INVALIDARG : StartApplication(true);
  if (status == 0) status = GetWorkbooks();
  if (status == 0) {
    // Before OpenWorkbook, so that a workbook copied from the template is the one opened.
    copy_template();
    status = OpenWorkbook(true, m_file_name);
  }
  // A new workbook gets its file at once.
  if (status == 0 && !m_file_name.empty() && !m_workbook_has_file) SaveWorkbook(m_file_name);
  if (status == 0) status = OpenWorksheet(false, m_work_sheet);
  if (status == 0) m_worksheet_object = m_worksheet;
  if (status == 0) status = take_data();
  fm::Variant data;
  if (status == 0) status = shape_range(data, &last_row, &columns);
  bool run_block_fired = false;
  if (status == 0) {
    // Cleared before the event, because a handler can set it to stop this write; a cancel left
    // from an earlier run would otherwise stop this one too.
    m_cancel_block = FALSE;
    FireBlockEvent(Event::RunBlock);
    run_block_fired = true;
    if (!m_cancel_block) {
      status = put_member(m_range.get(), dispid::Value, data);
      if (status == 0) {
        // Emptied only once written: after a failed or cancelled write the collected elements are
        // still there for the next run.
        if (m_data_source == FromRowBuilder) m_row_builder.clear();
        if (m_data_source == FromColumnBuilder) m_column_builder.clear();
      }
      if (status == 0 && m_format_set) status = apply_format();
    }
  }
  drop_range();
  m_status_code = status;
  // A failed or cancelled run keeps the position. Otherwise 3 rows written from row 5 give
  // last_row 7 and the next row 8, and 3 columns from B (2) give 2 + 3 = 5, column E.
  if (status == 0 && !m_cancel_block) {
    if (m_auto_increment) m_current_row = wrapped(std::int64_t{last_row} + 1);
    if (m_auto_increment_column)
      m_current_column = NormalizeColumn(std::to_string(std::int64_t{ColumnNumber(m_current_column)} + columns));
  }
  // A failure before the write fires RunBlock now, so it fires once either way.
  if (run_block_fired) EndRun();
  else FinishRun();
}

void CFlExcelWriteCtrl::copy_template() {
  if (m_template_name.empty() || m_file_name.empty()) return;
  const std::filesystem::path target = fm::map_path(m_file_name);
  std::error_code ec;
  // exists fills ec before it is tested; a check that itself fails counts as a file being there,
  // and nothing is copied.
  if (std::filesystem::exists(target, ec) || ec) return;
  // Never over a file that appeared meanwhile; a failed copy leaves the run to make a new workbook.
  fm::copy_file(fm::map_path(m_template_name), target, true);
}

// A recordset or builder is turned into m_value, so Value afterwards shows what was taken; for
// FromValue it is there already.
LONG CFlExcelWriteCtrl::take_data() {
  switch (m_data_source) {
    case FromRecordset:
      return recordset_value();
    case FromRowBuilder:
    case FromColumnBuilder: {
      const bool column = m_data_source == FromColumnBuilder;
      VARIANT v;
      if (HRESULT hr = builder_array(column ? m_column_builder : m_row_builder, column, &v); FAILED(hr)) return hr;
      m_value = fm::Variant::adopt(v);
      return 0;
    }
    case FromValue:
      break;
  }
  return 0;
}

// Builds an array of [field, record] with the field names as record 0: 3 fields and 10 records
// make 3 by 11. Fields are taken one at a time, each from MoveFirst through the records. A failure
// half way leaves the part filled so far in m_value, but the status returned keeps ExecuteBlock
// from writing it.
LONG CFlExcelWriteCtrl::recordset_value() {
  fm::ComPtr<Recordset15> rs;
  if (!m_recordset || FAILED(m_recordset->QueryInterface(IID_Recordset15, rs.put_void()))) {
    m_value.clear();
    return kTypeMismatch;
  }
  LONG fields = 0, records = 0;
  // A count that leaves no room for the header row, or none at all, is no recordset to write.
  if (FAILED(rs->get_FieldCount(&fields)) || FAILED(rs->get_RecordCount(&records)) || fields < 0 || records < 0 ||
      records > kMaxRecords) {
    m_value.clear();
    return kTypeMismatch;
  }
  fm::SafeArray a = fm::SafeArray::create(
      VT_VARIANT, {{static_cast<ULONG>(fields), 0}, {static_cast<ULONG>(records) + 1, 0}});
  if (!a) {
    m_value.clear();
    return E_OUTOFMEMORY;
  }
  LONG status = 0;
  for (LONG c = 0; c < fields && status == 0; ++c) {
    BSTR name = nullptr;
    if (FAILED(rs->MoveFirst()) || FAILED(rs->get_FieldName(c, &name))) {
      status = kTypeMismatch;
      break;
    }
    // The array takes the name string over and frees it with its other cells.
    VARIANT* head = a.at<VARIANT>({c, 0});
    head->vt = VT_BSTR;
    head->bstrVal = name;
    for (LONG i = 1; i <= records; ++i) {
      if (FAILED(rs->get_FieldValue(c, a.at<VARIANT>({c, i}))) || FAILED(rs->MoveNext())) {
        status = kTypeMismatch;
        break;
      }
    }
  }
  m_value = fm::Variant(std::move(a));
  return status;
}

LONG CFlExcelWriteCtrl::shape_range(fm::Variant& data, LONG* last_row, LONG* columns) {
  // Works on a copy, so m_value keeps its own order and a second run does not transpose it back.
  if (HRESULT hr = data.copy_from(m_value); FAILED(hr)) return hr;
  const std::string first = CellAddress(m_current_column, m_current_row);
  if (!(data.vt & VT_ARRAY)) return GetRangeByAddress(first);
  SAFEARRAY* psa = array_of(data);
  const UINT dims = psa ? SafeArrayGetDim(psa) : 0;
  // No dimension, an empty one or more than two: nothing a range can take.
  if (dims < 1 || dims > 2) return E_INVALIDARG;
  for (UINT d = 1; d <= dims; ++d)
    if (count_of(psa, d) == 0) return E_INVALIDARG;
  // These two sources come as [column, row], while a range takes [row, column]. A 1-D Value of n
  // becomes [n, 1] and so fills a column.
  if (m_data_source == FromValue || m_data_source == FromRecordset) {
    fm::Variant t;
    if (HRESULT hr = transpose(psa, t); FAILED(hr)) return hr;
    data = std::move(t);
    // The assignment freed the array psa pointed at, so the pointer is taken again from the new
    // one.
    psa = data.parray;
  }
  const UINT d = SafeArrayGetDim(psa);
  // The last dimension is the columns; a 1-D array, left only by RowBuilder, is one row. Three
  // rows by two columns at B5 end in row 5 + 3 - 1 = 7 and column 2 + 2 - 1 = 3, so the range is
  // B5 to C7.
  const std::int64_t rows = d == 2 ? count_of(psa, 1) : 1;
  const std::int64_t count = count_of(psa, d);
  *last_row = wrapped(std::int64_t{m_current_row} + rows - 1);
  *columns = wrapped(count);
  const std::string cells[2] = {
      first, CellAddress(NormalizeColumn(std::to_string(std::int64_t{ColumnNumber(m_current_column)} + count - 1)),
                         *last_row)};
  return GetRange(cells, 2);
}

// The three flags and two colours are put each time, so a bit not set switches its attribute off:
// bold alone also clears italic and underline. The first failure ends the work and leaves the
// earlier puts in place.
LONG CFlExcelWriteCtrl::apply_format() {
  fm::ComPtr<IDispatch> font, interior;
  LONG status = fetch(m_range.get(), kFont, DISPATCH_PROPERTYGET, {}, &font);
  if (status == 0) status = put_member(font.get(), kBold, fm::Variant((m_cell_format & kFormatBold) != 0));
  if (status == 0) status = put_member(font.get(), kItalic, fm::Variant((m_cell_format & kFormatItalic) != 0));
  if (status == 0)
    status = put_member(font.get(), kUnderline, fm::Variant((m_cell_format & kFormatUnderline) != 0));
  if (status == 0)
    status = put_member(font.get(), kColorIndex, fm::Variant(static_cast<std::int32_t>(font_colour_index(m_cell_format))));
  if (status == 0) status = fetch(m_range.get(), kInterior, DISPATCH_PROPERTYGET, {}, &interior);
  if (status == 0)
    status = put_member(interior.get(), kColorIndex,
                        fm::Variant(static_cast<std::int32_t>(fill_colour_index(m_cell_format))));
  return status;
}

// ---- Settings ----------------------------------------------------------------------------------------------------

void CFlExcelWriteCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  // The recordset, the builders and the choice of source are not stored. The defaults below match
  // initial_values and have to change with it.
  fm::ctl::ExchangeVersion(px, 1, 0);
  CFMBaseMathCtrl::DoPropExchange(px);
  const auto flag = [&px](const char* name, bool& value, bool def) {
    BOOL b = value ? TRUE : FALSE;
    fm::ctl::PX_Bool(px, name, b, def ? TRUE : FALSE);
    if (px.is_loading()) value = b != FALSE;
  };
  fm::ctl::PX_String(px, "FileName", m_file_name, "");
  fm::ctl::PX_String(px, "WorkSheet", m_work_sheet, "Sheet1");
  fm::ctl::PX_String(px, "StartColumn", m_start_column, "A");
  fm::ctl::PX_String(px, "TemplateName", m_template_name, "");
  fm::ctl::PX_Long(px, "StartRow", m_start_row, 1);
  flag("AutoIncrement", m_auto_increment, true);
  flag("AutoIncrementColumn", m_auto_increment_column, false);
  flag("CloseOnExit", m_close_on_exit, true);
  fm::ctl::PX_Long(px, "CellFormat", m_cell_format, 0);
  fm::exchange_value_as_text(px, "Value", "Value_type", m_value);
  // The format page's default loaded as it stands formats nothing; any other loaded format does.
  if (px.is_loading()) m_format_set = m_cell_format != 0 && m_cell_format != kFormatPageDefault;
  // Needs StartRow and StartColumn exchanged above, since the settings hold no current cell.
  reset_position();
  if (px.is_loading()) close_on_exit_loaded(m_close_on_exit);
}

}  // namespace fmexcel
