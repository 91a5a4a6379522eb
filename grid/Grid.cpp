// Grid: the tables, the inputs, the fill, the outputs, the headers and the in-cell editing.
#include "grid/Grid.h"

#include <array>

#include "grid/FlGridLibrary.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/SafeArray.h"
#include "platform/ole/OleInterfaces.h"

namespace flgrid {

namespace {

// Members of the cell table.
constexpr DISPID kTableText = 0, kTableFormat = 2, kTableRows = 4, kTableCols = 5, kTableRow = 10, kTableCol = 11,
                 kTableRowSel = 12, kTableColSel = 13, kTableCellLeft = 29, kTableCellTop = 30,
                 kTableCellWidth = 31, kTableCellHeight = 32, kTableTextMatrix = 65, kTableClear = 68;
// Its events.
constexpr DISPID kTableSelChange = 69, kTableRowColChange = 70, kTableEnterCell = 71, kTableLeaveCell = 72,
                 kTableScroll = 73;
constexpr SHORT kEnterKey = 13, kEscapeKey = 27;
constexpr HRESULT kOverflow = hr_of(0x800A0006);

// Checked arithmetic, because signed overflow is undefined in C++. A sum that does not fit gives
// no value, and the callers then leave the size or the current row as it is: INT32_MAX plus 1 is
// none.
std::optional<LONG> add(LONG a, LONG b) {
  LONG r = 0;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}
std::optional<LONG> sub(LONG a, LONG b) {
  LONG r = 0;
  if (__builtin_sub_overflow(a, b, &r)) return std::nullopt;
  return r;
}

// The standard text of a value, in UTF-8; none for what has no text (an object, an error value, Null, an array).
std::optional<std::string> text_of(const VARIANT& value) {
  // The mask drops the by-reference flag, so a reference to an object or to Null is refused just
  // like the value itself. Empty is not refused; it goes on to the conversion.
  const VARTYPE base = static_cast<VARTYPE>(value.vt & VT_TYPEMASK);
  if ((value.vt & VT_ARRAY) || base == VT_DISPATCH || base == VT_UNKNOWN || base == VT_ERROR || base == VT_NULL)
    return std::nullopt;
  // A reference to another VARIANT is followed until a plain value turns up; a null pointer has no
  // text.
  if (base == VT_VARIANT && (value.vt & VT_BYREF)) return value.pvarVal ? text_of(*value.pvarVal) : std::nullopt;
  Variant text;
  // VARIANT_NOVALUEPROP keeps the conversion from reading an object's default property, and
  // VARIANT_LOCALBOOL asks for the local words for True and False.
  if (FAILED(VariantChangeType(&text, &value, VARIANT_LOCALBOOL | VARIANT_NOVALUEPROP, VT_BSTR))) return std::nullopt;
  return fm::bstr_to_utf8(text.bstrVal);
}

// One element of an array, read with as many indexes as the array has dimensions, and no other count, written
// over out; false for none. Floating elements, what the engine's tables hold, are formatted in place into out's
// storage: the same text without a VARIANT or a UTF-16 copy between.
bool element_text(SAFEARRAY* psa, std::initializer_list<LONG> at, std::string& out) {
  // SafeArrayPtrOfIndex reads one index for each dimension of the array, so a shorter list would
  // be read past its end. With a three-dimensional array fill_array passes two indexes, and each
  // element is turned down here.
  if (SafeArrayGetDim(psa) != at.size()) return false;
  VARTYPE vt = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(psa, &vt))) return false;
  void* p = nullptr;
  if (FAILED(SafeArrayPtrOfIndex(psa, at.begin(), &p)) || !p) return false;
  if (vt == VT_R4) {
    fm::format_r4_utf8(*static_cast<const float*>(p), fm::number_locale(), out);
    return true;
  }
  if (vt == VT_R8) {
    fm::format_r8_utf8(*static_cast<const double*>(p), fm::number_locale(), out);
    return true;
  }
  std::optional<std::string> text;
  if (vt == VT_VARIANT) {
    text = text_of(*static_cast<VARIANT*>(p));
  } else {
    VARIANT ref;
    // The element is wrapped as a reference to its own type, so text_of can convert it without a
    // copy. A VT_I4 element holding 7 becomes VT_BYREF | VT_I4 and comes out as "7".
    ref.vt = static_cast<VARTYPE>(VT_BYREF | vt);
    ref.byref = p;  // points into the array; never cleared
    text = text_of(ref);
  }
  // On false, out may still hold the previous element's text, since fill_array reuses one buffer.
  // The caller must test the result before using it.
  if (!text) return false;
  out = std::move(*text);
  return true;
}

// Writes to out only after the copy has succeeded; the caller then owns the copy and must clear
// it.
HRESULT get_copy(const Variant& value, VARIANT* out) {
  HRESULT hr = S_OK;
  Variant copy = Variant::copy_of(value, &hr);
  if (FAILED(hr)) return hr;
  *out = copy.detach();
  return S_OK;
}

// The array stays owned by the VARIANT. Null means either no array at all or a reference that
// leads to none; FillGrid tells the two apart by testing VT_ARRAY again.
SAFEARRAY* array_of(const VARIANT& v) {
  if (!(v.vt & VT_ARRAY)) return nullptr;
  return (v.vt & VT_BYREF) ? (v.pparray ? *v.pparray : nullptr) : v.parray;
}

}  // namespace

// ---- Tables --------------------------------------------------------------------------------------------------------

const fm::DispatchTable& Grid::dispatch_table() {
  using M = fm::Members<Grid>;
  using G = Grid;
  // Callers may bind to the numeric ids, so an id must stay with its member. GridText,
  // SelectedText and StatusCode have no put and are read-only. The number that closes the call is
  // InputText's id.
  static const fm::DispatchTable table = flgrid_classes().dispatch_table(
      "Grid",
      fm::join({{
                    M::prop<&G::get_AllowUpdates, &G::put_AllowUpdates, VT_BOOL>("AllowUpdates", 0x68030035),
                    M::prop<&G::get_AutoIncrement, &G::put_AutoIncrement, VT_BOOL>("AutoIncrement", 0x6803002e),
                    M::prop<&G::get_InputText, &G::put_InputText, VT_VARIANT>("InputText", 0x68030012),
                    M::prop<&G::get_StartColumn, &G::put_StartColumn, VT_I4>("StartColumn", 0x68030011),
                    M::prop<&G::get_StartRow, &G::put_StartRow, VT_I4>("StartRow", 0x68030010),
                    M::get<&G::get_GridText, VT_VARIANT>("GridText", 0x6803000f),
                    M::get<&G::get_SelectedText, VT_VARIANT>("SelectedText", 0x6803000e),
                    M::prop<&G::get_AutoSize, &G::put_AutoSize, VT_BOOL>("AutoSize", 0x6803000d),
                    M::prop<&G::get_ColumnHeader, &G::put_ColumnHeader, VT_BSTR>("ColumnHeader", 0x6803000c),
                    M::prop<&G::get_RowHeader, &G::put_RowHeader, VT_BSTR>("RowHeader", 0x6803000b),
                    M::get<&G::get_StatusCode, VT_I4>("StatusCode", 0x68030000),
                },
                settings_members(), protocol_members()}),
      0x68030012);
  return table;
}

const fm::EventTable& Grid::event_table() {
  // The protocol's events come first, then those of the cell table that OnTableEvent raises again
  // under the grid's own ids. An id declared here must be the one fired there.
  std::vector<fm::EventDecl> events = fmui::protocol_events(kSpec.own_events, true);
  events.push_back({"Click", kClick, {}});
  events.push_back({"DblClick", kDblClick, {}});
  for (fm::EventDecl& e : fmui::key_and_mouse_events(kKeyDown)) events.push_back(e);
  for (auto [name, id] : {std::pair{"EnterCell", kEnterCell}, {"LeaveCell", kLeaveCell},
                          {"RowColChange", kRowColChange}, {"SelChange", kSelChange}, {"Scroll", kScroll}})
    events.push_back({name, id, {}});
  static const fm::EventTable table = flgrid_classes().event_table("Grid", events);
  return table;
}

const fm::ctl::ControlClass& Grid::control_class() {
  static const fm::ctl::ControlClass k = flgrid_classes().control_class("Grid");
  return k;
}

// ---- Life cycle ----------------------------------------------------------------------------------------------------

Grid::Grid() {
  InitializeProtocol();
  m_status_code = 0;
  m_fill_pending = false;
  m_input_text = Variant("");
  m_designer_tag = Variant("");  // a grid loaded without its tag keeps an empty one
  // The cell table is an outside control, found by its kind like any other; without it every cell operation
  // fails and is skipped.
  CLSID clsid{};
  ComPtr<IUnknown> table;
  // The table is wanted three ways: its IUnknown for sizing, its IDispatch for properties and
  // calls, and a text interface for fast cell writes. Each is kept separately because a table may
  // lack the others.
  if (SUCCEEDED(CLSIDFromProgID(u"MSFlexGridLib.MSFlexGrid", &clsid)) &&
      SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, table.put_void()))) {
    m_table_unknown = table;
    ComPtr<IDispatch> d;
    if (SUCCEEDED(table->QueryInterface(IID_IDispatch, d.put_void()))) m_table = fm::DispatchDriver(d);
    // The result is not tested: without this interface m_table_text stays null, and set_cell_text
    // goes through IDispatch instead.
    table->QueryInterface(fm::outside::IID_ICellTableText, m_table_text.put_void());
    connect_constituent(unknown(), "MSFlexGrid1", table.get(),
                        [this](DISPID id, DISPPARAMS* p) { OnTableEvent(id, p); });
  }
  m_txt = make_constituent<fm::forms::TextBox>("txt", [this](DISPID id, DISPPARAMS* p) { OnBoxEvent(id, p); });
  m_txt->set_visible(false);  // shown over a cell while it is edited
}

// State of a newly placed grid. Starting at row 1 and column 1 keeps row 0 and column 0 free for
// the headers, and clearing m_properties_loaded keeps put_header from filling cells.
void Grid::InitProperties() {
  m_allow_updates = false;
  m_auto_increment = false;
  m_input_text = Variant("");
  m_start_column = m_start_row = m_current_row = 1;
  m_grid_text_cache = Variant("");
  m_selected_text_cache = Variant("");
  m_auto_size = true;
  m_column_header.clear();
  m_row_header.clear();
  m_designer_tag = Variant("");
  for (LONG& k : m_kept) k = 1;
  m_font_bold = m_font_italic = m_font_strikethru = m_font_transparent = m_font_underline = false;
  m_font_name.clear();
  m_font_size = 0;
  m_properties_loaded = false;
}

// The table covers the window.
void Grid::Resize() {
  ComPtr<IOleObject> ole;
  if (!m_table_unknown || FAILED(m_table_unknown->QueryInterface(IID_IOleObject, ole.put_void()))) return;
  SIZEL size = extent();
  ole->SetExtent(DVASPECT_CONTENT, &size);
}

// Leaving the control drops an unfinished edit: the box is hidden without a commit, whereas moving
// to another cell commits it.
void Grid::ExitFocus() { hide_box(); }

// ---- The run -------------------------------------------------------------------------------------------------------

void Grid::RunWork() {
  // A run fills only when InputText, StartRow or StartColumn has been put. A commit from the edit
  // box lowers the flag again, because its text is already in the cell.
  m_status_code = 0;
  if (!m_fill_pending) return;
  // FillGrid reads this snapshot, not InputText itself. A refill after a header change therefore
  // repeats the value of the last run, even if InputText has been put since.
  m_fill_source = Variant::copy_of(m_input_text);
  FillGrid();
}

// ---- Members -------------------------------------------------------------------------------------------------------

HRESULT Grid::get_AllowUpdates(VARIANT_BOOL* out) { *out = fmui::vbool(m_allow_updates); return S_OK; }
HRESULT Grid::put_AllowUpdates(VARIANT_BOOL value) {
  m_allow_updates = value != 0;
  PropertyChanged("AllowUpdates");
  return S_OK;
}
HRESULT Grid::get_AutoIncrement(VARIANT_BOOL* out) { *out = fmui::vbool(m_auto_increment); return S_OK; }
HRESULT Grid::put_AutoIncrement(VARIANT_BOOL value) {
  m_auto_increment = value != 0;
  PropertyChanged("AutoIncrement");
  return S_OK;
}
HRESULT Grid::get_AutoSize(VARIANT_BOOL* out) { *out = fmui::vbool(m_auto_size); return S_OK; }
HRESULT Grid::put_AutoSize(VARIANT_BOOL value) {
  m_auto_size = value != 0;
  PropertyChanged("AutoSize");
  return S_OK;
}

HRESULT Grid::get_InputText(VARIANT* out) { return get_copy(m_input_text, out); }

HRESULT Grid::put_InputText(const VARIANT& value) {
  if (RefusedAtDesignTime()) return SetNotPermitted();
  Variant stored;
  // VariantCopyInd follows references, so the grid keeps a value of its own and not a pointer into
  // the caller's variable. If the copy fails, the old input stays.
  if (const HRESULT hr = VariantCopyInd(&stored, &value); FAILED(hr)) return hr;
  m_input_text = std::move(stored);
  m_input_arrived = true;
  m_fill_pending = true;
  PropertyChanged("InputText");
  // Called after the value and both flags are stored, so whatever it sets off finds them in place.
  // commit marks the same input, number 2.
  SetInputValid(2, VARIANT_TRUE);
  return S_OK;
}

HRESULT Grid::get_StartColumn(LONG* out) { *out = m_start_column; return S_OK; }
// Unlike InputText, the start position may be put at design time, and its input is marked valid
// only when m_wired is set.
HRESULT Grid::put_StartColumn(LONG value) {
  m_start_column = value;
  m_input_arrived = true;
  m_fill_pending = true;
  PropertyChanged("StartColumn");
  if (m_wired) SetInputValid(3, VARIANT_TRUE);
  return S_OK;
}

HRESULT Grid::get_StartRow(LONG* out) { *out = m_start_row; return S_OK; }
HRESULT Grid::put_StartRow(LONG value) {
  // Putting StartRow also rewinds the auto-increment position. After three single values from row
  // 1 the current row is 4; putting StartRow to 1 again makes the next value land in row 1.
  m_start_row = m_current_row = value;
  m_input_arrived = true;
  m_fill_pending = true;
  PropertyChanged("StartRow");
  if (m_wired) SetInputValid(4, VARIANT_TRUE);
  return S_OK;
}

HRESULT Grid::get_StatusCode(LONG* out) { *out = m_status_code; return S_OK; }

HRESULT Grid::get_ColumnHeader(BSTR* out) { *out = fm::Bstr(m_column_header).detach(); return S_OK; }
HRESULT Grid::put_ColumnHeader(BSTR value) { return put_header(m_column_header, value, "ColumnHeader"); }
HRESULT Grid::get_RowHeader(BSTR* out) { *out = fm::Bstr(m_row_header).detach(); return S_OK; }
HRESULT Grid::put_RowHeader(BSTR value) { return put_header(m_row_header, value, "RowHeader"); }

// The cells are cleared even when the header does not change; a refusal of the table ends the put there.
HRESULT Grid::put_header(std::string& header, BSTR value, const char* name) {
  header = fm::bstr_to_utf8(value);
  std::string format;
  // The table's present format decides below whether there is anything to write. An empty header
  // must still be written over a format that is not empty, or the old captions would stay.
  if (HRESULT hr = get_string(kTableFormat, format); FAILED(hr)) return hr;
  if (HRESULT hr = clear_cells(); FAILED(hr)) return hr;
  if (!format.empty() || !header.empty()) {
    // The table's format string takes the column captions first and the row captions after a
    // semicolon: "A|B" and "X|Y" give "A|B;X|Y", and without row captions just "A|B".
    const std::string joined = m_row_header.empty() ? m_column_header : m_column_header + ";" + m_row_header;
    if (HRESULT hr = put_string(kTableFormat, joined); FAILED(hr)) return hr;
    // The clearing above emptied the cells, so at run time they are filled again from the last
    // run's value. While properties load, or in design mode, nothing is filled.
    if (m_properties_loaded && AmbientUserMode()) FillGrid();
  }
  PropertyChanged(name);
  return S_OK;
}

// ---- The fill ------------------------------------------------------------------------------------------------------

void Grid::FillGrid() {
  // Each fill starts from an empty table, except with AutoIncrement, where the rows of earlier
  // runs must survive. The format is read before the clear and put back after it, since clearing
  // takes the header captions too.
  if (m_auto_size && !m_auto_increment) {
    std::string format;
    if (SUCCEEDED(get_string(kTableFormat, format)) && SUCCEEDED(clear_cells()) && !format.empty())
      put_string(kTableFormat, format);
  }
  // A reference that leads to no array fills nothing: it is not an array that can be read, and it
  // must not be treated as a single value either.
  if (SAFEARRAY* psa = array_of(m_fill_source)) fill_array(psa);
  else if (!(m_fill_source.vt & VT_ARRAY)) fill_scalar();
}

void Grid::size_for(LONG nc, LONG nr) {
  LONG cols = 0, rows = 0;
  // The start position counts as cells in front of the data: start column 1 with three columns
  // needs 4, indexes 0 to 3. A total that overflows leaves that dimension unchanged.
  const std::optional<LONG> want_cols = add(m_start_column, nc), want_rows = add(m_current_row, nr);
  const bool have_cols = SUCCEEDED(get_number(kTableCols, cols));
  // With AutoSize alone the column count is set exactly and may shrink. With AutoIncrement, or
  // without AutoSize, it only grows, so a narrow value does not cut columns that earlier runs
  // filled.
  if (want_cols && have_cols && (cols < *want_cols || (m_auto_size && !m_auto_increment)))
    put_number(kTableCols, *want_cols);
  if (!want_rows) return;
  // Rows follow AutoSize even with AutoIncrement: at current row 5 a single value makes 6 rows,
  // and any rows below go. Without AutoSize the count only grows.
  if (m_auto_size) put_number(kTableRows, *want_rows);
  else if (SUCCEEDED(get_number(kTableRows, rows)) && rows < *want_rows) put_number(kTableRows, *want_rows);
}

void Grid::fill_scalar() {
  size_for(1, 1);
  // A value without text, such as Null or an object, writes nothing, but the table has already
  // been sized and the row below still advances.
  if (const std::optional<std::string> text = text_of(m_fill_source))
    set_cell_text(m_current_row, m_start_column, *text);
  if (m_auto_increment)
    if (const std::optional<LONG> next = add(m_current_row, 1)) m_current_row = *next;
}

void Grid::fill_array(SAFEARRAY* psa) {
  // A second dimension that cannot be read, or that ends at -1, makes a single column.
  LONG lc = 0, uc = 0, lr = 0, ur = -1, ub2 = -1;
  const bool two = SafeArrayGetDim(psa) >= 2 && SUCCEEDED(SafeArrayGetUBound(psa, 2, &ub2)) && ub2 != -1;
  // The first dimension runs across the columns and the second down the rows. From start row 1 and
  // column 1, an array (0 to 2, 0 to 9) makes 4 columns and 11 rows, and element (2, 9) lands in
  // row 10, column 3.
  if (two) {
    if (FAILED(SafeArrayGetLBound(psa, 1, &lc)) || FAILED(SafeArrayGetUBound(psa, 1, &uc)) ||
        FAILED(SafeArrayGetLBound(psa, 2, &lr)))
      return;
    ur = ub2;
  } else if (FAILED(SafeArrayGetLBound(psa, 1, &lr)) || FAILED(SafeArrayGetUBound(psa, 1, &ur))) {
    return;
  }
  // For a single column lc and uc are both still 0, giving one column and one pass of the outer
  // loop. An empty array from 0 to -1 has zero rows; with AutoSize and current row 1 that leaves
  // just row 0.
  const std::optional<LONG> span_c = sub(uc, lc), span_r = sub(ur, lr);
  const std::optional<LONG> nc = span_c ? add(*span_c, 1) : std::nullopt;
  const std::optional<LONG> nr = span_r ? add(*span_r, 1) : std::nullopt;
  // If a count does not fit in 32 bits the table keeps its size, but the loop below still offers
  // each element to it.
  if (nc && nr) size_for(*nc, *nr);
  std::string text;  // one buffer for every element's text
  // 64-bit counters, so that a bound at the end of the 32-bit range still ends the loop.
  for (long long i = lc; i <= uc; ++i) {
    for (long long j = lr; j <= ur; ++j) {
      // Positions are taken from the lower bound, so an array that starts at 1 fills the same
      // cells as one that starts at 0.
      const long long row = static_cast<long long>(m_current_row) + (j - lr);
      const long long col = static_cast<long long>(m_start_column) + (i - lc);
      // Tested in 64 bits before the casts below, which would otherwise wrap to some other cell.
      if (row > INT32_MAX || col > INT32_MAX || row < INT32_MIN || col < INT32_MIN) continue;
      const bool has_text = two ? element_text(psa, {static_cast<LONG>(i), static_cast<LONG>(j)}, text)
                                : element_text(psa, {static_cast<LONG>(j)}, text);
      // An element without text leaves its cell as it is, and later elements do not move up.
      if (has_text) set_cell_text(static_cast<LONG>(row), static_cast<LONG>(col), text);
    }
  }
  // The next value goes below this block: ten rows written from row 4 make the current row 14.
  if (m_auto_increment && nr)
    if (const std::optional<LONG> next = add(m_current_row, *nr)) m_current_row = *next;
}

// ---- The outputs ---------------------------------------------------------------------------------------------------

HRESULT Grid::get_GridText(VARIANT* out) {
  // Reads the whole table from row 0 and column 0, header cells included. Three rows and two
  // columns give a 2 by 3 array with the column index first, the layout fill_array reads. With one
  // row or none, only the current cell's text is returned.
  LONG rows = 0, cols = 0;
  if (HRESULT hr = get_number(kTableRows, rows); FAILED(hr)) return hr;
  if (HRESULT hr = get_number(kTableCols, cols); FAILED(hr)) return hr;
  // The original counts rows and columns in 16 bits.
  if (rows > 1 && (rows > 32767 || (cols != 1 && cols > 32767))) return fm::raise(kOverflow, "Overflow");
  return read_cells(rows > 1, 0, 0, cols < 1 ? 1 : cols, rows, m_grid_text_cache, out);
}

HRESULT Grid::get_SelectedText(VARIANT* out) {
  LONG row = 0, col = 0, row_sel = 0, col_sel = 0;
  for (auto [id, v] : {std::pair{kTableCol, &col}, {kTableColSel, &col_sel}, {kTableRow, &row}, {kTableRowSel, &row_sel}})
    if (HRESULT hr = get_number(id, *v); FAILED(hr)) return hr;
  // The selection may have been dragged either way, so its ends are put in order first: Row 5 with
  // RowSel 2 gives rows 2 to 5, four in all.
  const LONG low_c = std::min(col, col_sel), high_c = std::max(col, col_sel);
  const LONG low_r = std::min(row, row_sel), high_r = std::max(row, row_sel);
  const bool block = high_c > low_c || high_r > low_r;
  // 16-bit counters that step past the last row and column.
  if (block && (high_r >= 32767 || (high_c > low_c && high_c >= 32767))) return fm::raise(kOverflow, "Overflow");
  return read_cells(block, low_r, low_c, high_c - low_c + 1, high_r - low_r + 1, m_selected_text_cache, out);
}

// nc x nr cells from (top, left) as a string array, one-dimensional for one column; else the current cell's text.
// The result is kept in cache, and the caller gets a copy.
HRESULT Grid::read_cells(bool block, LONG top, LONG left, LONG nc, LONG nr, Variant& cache, VARIANT* out) {
  Variant result;
  if (block) {
    // A single column gives a plain vector, which fill_array also takes as one column when it is
    // put back as InputText.
    fm::SafeArray a = nc == 1 ? fm::SafeArray::create_vector(VT_BSTR, static_cast<ULONG>(nr))
                              : fm::SafeArray::create(VT_BSTR, {{static_cast<ULONG>(nc)}, {static_cast<ULONG>(nr)}});
    if (!a) return E_OUTOFMEMORY;
    // Memory order: the column index varies fastest.
    BSTR* elements = static_cast<BSTR*>(a.get()->pvData);
    // Goes through the cells row by row: with three columns, k = 7 is the third row and second
    // column from the corner. Both callers' limits keep each side within 32767, so nc * nr fits in
    // a LONG. A cell that fails ends the read with the cache and out untouched.
    for (LONG k = 0; k < nc * nr; ++k)
      if (HRESULT hr = cell_text(top + k / nc, left + k % nc, &elements[k]); FAILED(hr)) return hr;
    result = Variant(std::move(a));
  } else {
    std::string text;
    if (HRESULT hr = get_string(kTableText, text); FAILED(hr)) return hr;
    result = Variant(text);
  }
  cache = std::move(result);
  return get_copy(cache, out);
}

// ---- In-cell editing and the events passed through -----------------------------------------------------------------

void Grid::pass_on(DISPID to, DISPPARAMS* params) {
  std::vector<Variant> args;
  // DISPPARAMS holds its arguments last to first, so they are taken from the end to restore the
  // declared order. Null params give an event without arguments.
  for (UINT i = params ? params->cArgs : 0; i-- > 0;) args.push_back(Variant::copy_of(params->rgvarg[i]));
  fire_event(to, args.data(), args.size(), nullptr);
}

void Grid::OnTableEvent(DISPID dispid, DISPPARAMS* params) {
  // A client's handler may release the grid while an event is being raised; this reference keeps
  // it alive until the method returns.
  ComPtr<Grid> keep(this);
  switch (dispid) {
    case DISPID_CLICK: pass_on(kClick, params); return;
    case DISPID_DBLCLICK: pass_on(kDblClick, params); return;
    case DISPID_KEYDOWN: pass_on(kKeyDown, params); return;
    case DISPID_KEYUP: pass_on(kKeyUp, params); return;
    case DISPID_MOUSEDOWN: pass_on(kMouseDown, params); return;
    case DISPID_MOUSEMOVE: pass_on(kMouseMove, params); return;
    case DISPID_MOUSEUP: pass_on(kMouseUp, params); return;
    case kTableEnterCell: pass_on(kEnterCell, params); return;
    case kTableRowColChange: pass_on(kRowColChange, params); return;
    case kTableSelChange: pass_on(kSelChange, params); return;
    case DISPID_KEYPRESS:
      // The key must come as a reference to a short, because OnTableKeyPress needs the table's own
      // variable. Other argument shapes are ignored.
      if (params && params->cArgs == 1 && params->rgvarg[0].vt == (VT_BYREF | VT_I2) && params->rgvarg[0].piVal)
        OnTableKeyPress(*params->rgvarg[0].piVal);
      return;
    case kTableLeaveCell:
      // Before the current cell changes, so the commit writes into the cell being left.
      if (m_box.shown) commit();
      // Raised after the commit, so the client's handler already sees the edited text in the cell.
      pass_on(kLeaveCell, params);
      return;
    case kTableScroll:
      // The box would no longer lie over its cell once the table scrolls. The typed text is
      // dropped, not committed.
      hide_box();
      pass_on(kScroll, params);
      return;
    default: return;
  }
}

void Grid::OnTableKeyPress(SHORT& key_ascii) {
  // Without AllowUpdates no box opens; the key just goes on to the client, by reference so that a
  // handler can change it.
  if (!m_allow_updates) {
    FireEvent(kKeyPress, fm::forms::by_ref(&key_ascii));
    return;
  }
  // The cell's place is read only when an edit begins. If one of the four values cannot be read,
  // the key is ignored and no edit starts.
  if (!m_box.shown) {
    LONG left = 0, top = 0, width = 0, height = 0;
    for (auto [id, v] : {std::pair{kTableCellTop, &top}, {kTableCellLeft, &left}, {kTableCellHeight, &height},
                         {kTableCellWidth, &width}})
      if (FAILED(get_number(id, *v))) return;
    // The table lies at the window's corner.
    m_box.left = static_cast<float>(left);
    m_box.top = static_cast<float>(top);
    m_box.width = static_cast<float>(width);
    m_box.height = static_cast<float>(height);
    Move(*m_txt, m_box.left, m_box.top, m_box.width, m_box.height);
  }
  // With no text to commit, Enter on the table just moves down a row, and only with AutoIncrement.
  // Neither Enter nor Escape opens the box or raises KeyPress here.
  if (key_ascii == kEnterKey) {
    if (m_auto_increment) next_row();
    return;
  }
  if (key_ascii == kEscapeKey) return;
  // The typed character starts the text; the cell's old text is not carried over.
  m_txt->put_Text(fm::Bstr(fm::forms::text_of_key_ascii(key_ascii)).get());
  // Puts the caret one place on with nothing selected, so the next character follows the first
  // instead of replacing it.
  m_txt->select(m_txt->sel_start() + 1, 0);
  m_box.shown = true;
  m_txt->set_visible(true);
  m_txt->focus_in();
  // The box already holds the character by now, so a handler that changes key_ascii does not
  // change the text being edited.
  FireEvent(kKeyPress, fm::forms::by_ref(&key_ascii));
}

void Grid::OnBoxEvent(DISPID dispid, DISPPARAMS* params) {
  if (dispid != DISPID_KEYPRESS || !params || params->cArgs != 1 || params->rgvarg[0].vt != (VT_BYREF | VT_I2) ||
      !params->rgvarg[0].piVal)
    return;
  ComPtr<Grid> keep(this);
  SHORT& key_ascii = *params->rgvarg[0].piVal;
  if (key_ascii == kEnterKey) {
    // A KeyPress value set to zero counts as used up, so the box does not handle Enter as input.
    key_ascii = 0;
    // The commit must come before the move, as it writes into the current cell. It also hides the
    // box, so the LeaveCell that the move raises finds nothing left to commit.
    commit();
    if (m_auto_increment) next_row();
  } else if (key_ascii == kEscapeKey) {
    key_ascii = 0;
    hide_box();
  }
}

void Grid::commit() {
  const std::string text = m_txt->text();
  // If the table refuses the text, the box stays open with it and InputText is unchanged.
  if (FAILED(put_string(kTableText, text))) return;
  hide_box();
  m_input_arrived = true;
  // The text is already in its cell. A pending fill would write it a second time at the start
  // position, so the flag is lowered before the input is marked valid.
  m_fill_pending = false;
  m_input_text = Variant(text);
  SetInputValid(2, VARIANT_TRUE);
}

HRESULT Grid::next_row() {
  LONG row = 0, rows = 0;
  if (HRESULT hr = get_number(kTableRow, row); FAILED(hr)) return hr;
  if (HRESULT hr = get_number(kTableRows, rows); FAILED(hr)) return hr;
  // Rows count from 0, so with 5 rows the last is 4: the table first grows to 6 and then row 5
  // becomes current. Growing must come first, because the row has to exist before it can be
  // selected. The column does not change.
  if (row == rows - 1)
    if (HRESULT hr = put_number(kTableRows, rows + 1); FAILED(hr)) return hr;
  return put_number(kTableRow, row + 1);
}

void Grid::hide_box() {
  if (!m_box.shown) return;
  // Cleared before the box gives up the focus, so a call that comes back through ExitFocus or a
  // table event finds nothing to hide or commit.
  m_box.shown = false;
  m_txt->focus_out();
  m_txt->set_visible(false);
}

// ---- The cell table ------------------------------------------------------------------------------------------------

HRESULT Grid::get_number(DISPID id, LONG& out) {
  // When the table could not be created, each of these helpers fails the same way, and the callers
  // either return the error or skip that step.
  if (!m_table.object()) return E_NOINTERFACE;
  return m_table.get_as<VT_I4>(id, &out);
}
HRESULT Grid::put_number(DISPID id, LONG value) {
  if (!m_table.object()) return E_NOINTERFACE;
  return m_table.put(id, Variant(value));
}
HRESULT Grid::get_string(DISPID id, std::string& out) {
  if (!m_table.object()) return E_NOINTERFACE;
  Variant v;
  if (HRESULT hr = m_table.get(id, &v); FAILED(hr)) return hr;
  // The table may answer with a number or another type, so it is turned into a string first; out
  // is written only when that succeeds.
  if (HRESULT hr = v.change_type(VT_BSTR); FAILED(hr)) return hr;
  out = fm::bstr_to_utf8(v.bstrVal);
  return S_OK;
}
HRESULT Grid::put_string(DISPID id, const std::string& value) {
  if (!m_table.object()) return E_NOINTERFACE;
  return m_table.put(id, Variant(value));
}
HRESULT Grid::cell_text(LONG row, LONG col, BSTR* out) {
  if (!m_table.object()) return E_NOINTERFACE;
  const std::array<Variant, 2> index{Variant(row), Variant(col)};
  // Plain bitwise copies that own nothing. The index array must outlive the call, and since both
  // values are numbers there is nothing to free twice.
  const std::array<VARIANT, 2> args{index[0], index[1]};
  Variant v;
  if (HRESULT hr = m_table.get(kTableTextMatrix, &v, args); FAILED(hr)) return hr;
  if (HRESULT hr = v.change_type(VT_BSTR); FAILED(hr)) return hr;
  *out = v.bstrVal;
  // The string now belongs to the caller. Resetting v without clearing it keeps its destructor
  // from freeing that string.
  VariantInit(&v);
  return S_OK;
}
HRESULT Grid::set_cell_text(LONG row, LONG col, const std::string& text) {
  // The direct interface takes the UTF-8 text as it is, which saves a Variant and a dispatch call
  // for each cell of a large fill.
  if (m_table_text) return m_table_text->PutTextMatrix(row, col, text);
  if (!m_table.object()) return E_NOINTERFACE;
  const std::array<Variant, 2> index{Variant(row), Variant(col)};
  const std::array<VARIANT, 2> args{index[0], index[1]};
  return m_table.put(kTableTextMatrix, Variant(text), args);
}
HRESULT Grid::clear_cells() {
  if (!m_table.object()) return E_NOINTERFACE;
  // This takes the captions with it, so put_header and FillGrid put the format string back
  // afterwards.
  return m_table.call(kTableClear);
}

}  // namespace flgrid
