/*
 * Keeps a grid of UTF-8 texts in one row-major vector, with a width for each column and a height
 * for each row, and offers it as a scriptable, storable and paintable control. Property writes
 * check their argument first, then alter the state and finish with changed(), which marks the
 * control modified and repaints it. Resizing goes through resize() and keep_current_inside(), so
 * the texts, sizes, current cell and scroll position stay in step. Arrow keys, mouse presses and
 * the Row and Col properties meet in move_to(), which fires the cell events in a fixed order.
 * Lengths are held in twips and become pixels in cell_rect().
 */
#include "outside/CellTable.h"

#include <algorithm>

#include "outside/OutsideClasses.h"
#include "outside/OutsideErrors.h"
#include "platform/forms/ControlLooks.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fm::outside {

namespace {

using M = fm::Members<CellTable>;
using fm::forms::by_ref;

// There are 1440 twips to the inch, so 15 to the pixel assumes 96 pixels to the inch. Geometry,
// mouse events and visibility all use this one ratio.
constexpr int kTwipsPerPixel = 15;

// One row describes a simple numeric property for every use of it: its name in the dispatch table
// and in stored settings, its id, its default and its range.
struct SettingSpec {
  const char* name;
  DISPID dispid;
  LONG def;
  LONG min, max;  // for enumerations and the line width; colours take any OLE colour
  bool color;
};

constexpr LONG kSys = static_cast<LONG>(0x80000000);
// Indexed by CellTable::Setting, so the rows must stand in the order of that enumeration. A row
// out of place would give a property another one's name, id and limits.
constexpr SettingSpec kSpecs[CellTable::kSettingCount] = {
    {"BackColor", DISPID_BACKCOLOR, kSys | 0x05, 0, 0, true},
    {"ForeColor", DISPID_FORECOLOR, kSys | 0x08, 0, 0, true},
    {"BorderStyle", DISPID_BORDERSTYLE, 1, 0, 1, false},
    {"AllowUserResizing", 52, 0, 0, 3, false},
    {"Appearance", DISPID_APPEARANCE, 1, 0, 1, false},
    {"BackColorFixed", 14, kSys | 0x0F, 0, 0, true},
    {"BackColorSel", 16, kSys | 0x0D, 0, 0, true},
    {"FocusRect", 23, 1, 0, 2, false},
    {"ForeColorFixed", 15, kSys | 0x12, 0, 0, true},
    {"ForeColorSel", 17, kSys | 0x0E, 0, 0, true},
    {"GridColor", 36, 0xC0C0C0, 0, 0, true},
    {"GridColorFixed", 37, 0, 0, 0, true},
    {"GridLines", 34, 1, 0, 3, false},
    {"GridLinesFixed", 35, 2, 0, 3, false},
    {"GridLineWidth", 89, 1, 1, 10, false},
    {"HighLight", 24, 1, 0, 2, false},
    {"MousePointer", 53, 0, 0, 15, false},
    {"TextStyle", 20, 0, 0, 4, false},
    {"TextStyleFixed", 21, 0, 0, 4, false},
    {"ScrollBars", 26, 3, 0, 3, false},
};

// Shared by loading and by the property put, so both accept the same values; they differ in what
// follows a bad one. A load falls back to the default, a put is refused.
bool valid_setting(int s, LONG v) {
  const SettingSpec& spec = kSpecs[s];
  return spec.color || (v >= spec.min && v <= spec.max);
}

template <CellTable::Setting S>
fm::MemberDecl setting_member() {
  // The getter is declared as VT_I4, but the put half is taken from a second declaration that
  // receives the raw VARIANT. That lets put_setting convert the value itself and choose which
  // error to answer.
  fm::MemberDecl d = M::get<&CellTable::get_setting<S>, VT_I4>(kSpecs[S].name, kSpecs[S].dispid);
  d.put = M::put<&CellTable::put_setting<S>, VT_VARIANT>(kSpecs[S].name, kSpecs[S].dispid).put;
  return d;
}

// These two raise an exception for the dispatch caller, with a code and a text. Code called
// outside dispatch returns the bare code instead, as PutTextMatrix does.
HRESULT refuse_index() { return fm::raise(kInvalidArrayIndex, kInvalidArrayIndexText); }
HRESULT refuse_value() { return fm::raise(kInvalidValue, kInvalidValueText); }

// Where line i (a row or a column) starts along its axis, in twips: the fixed lines first, then the shown ones
// from `first`; a line scrolled out before them lies at a negative offset.
LONG axis_offset(const std::vector<LONG>& sizes, LONG fixed, LONG first, LONG i) {
  auto size = [&](LONG k) { return sizes[static_cast<std::size_t>(k)]; };
  LONG at = 0;
  for (LONG k = 0; k < std::min(i, fixed); ++k) at += size(k);
  if (i < fixed) return at;
  for (LONG k = first; k < i; ++k) at += size(k);
  for (LONG k = i; k < first; ++k) at -= size(k);
  return at;
}

// Whether a line starting at `offset` twips lies inside a window `extent_himetric` long.
VARIANT_BOOL shown(LONG offset, LONG extent_himetric, bool not_scrolled_away) {
  // Only the start is tested, so a line cut off by the far edge still counts as shown. The flag is
  // needed because a scrolled-out line can have an offset above zero: a 200 line behind a 300
  // fixed one gives 100.
  const LONG length = fm::ctl::himetric_to_pixels(extent_himetric) * kTwipsPerPixel;
  return offset >= 0 && offset < length && not_scrolled_away ? VARIANT_TRUE : VARIANT_FALSE;
}

// The product is taken in long long: 70000 by 70000 is 4,900,000,000, which a 32-bit LONG could
// not hold.
bool fits(long long rows, long long cols) { return rows >= 0 && cols >= 0 && rows * cols <= CellTable::kMaxCells; }

std::vector<std::string> split(const std::string& s, char sep) {
  // Starts with one empty item, so the result is never empty. "a||b" gives three items, the middle
  // one empty, and an empty text gives one.
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

}  // namespace

// ---- Tables -------------------------------------------------------------------------------------------------------

const fm::DispatchTable& CellTable::dispatch_table() {
  using C = CellTable;
  // Built on the first call and kept. The numbers are the dispatch ids callers bind to, so they
  // must not change. Types after the first in an entry are its index or argument types: TextMatrix
  // takes a row and a column. AddItem's second argument is optional, which is why AddItem itself
  // tests for a missing one.
  static const fm::DispatchTable table = outside_classes().dispatch_table(
      "MSFlexGrid",
      {
          M::prop<&C::get_Text, &C::put_Text, VT_BSTR>("Text", 0),
          M::prop<&C::get_FormatString, &C::put_FormatString, VT_BSTR>("FormatString", 2),
          M::prop<&C::get_Rows, &C::put_Rows, VT_I4>("Rows", 4),
          M::prop<&C::get_Cols, &C::put_Cols, VT_I4>("Cols", 5),
          M::prop<&C::get_FixedRows, &C::put_FixedRows, VT_I4>("FixedRows", 6),
          M::prop<&C::get_FixedCols, &C::put_FixedCols, VT_I4>("FixedCols", 7),
          M::prop<&C::get_TopRow, &C::put_TopRow, VT_I4>("TopRow", 8),
          M::prop<&C::get_LeftCol, &C::put_LeftCol, VT_I4>("LeftCol", 9),
          M::prop<&C::get_Row, &C::put_Row, VT_I4>("Row", 10),
          M::prop<&C::get_Col, &C::put_Col, VT_I4>("Col", 11),
          M::prop<&C::get_RowSel, &C::put_RowSel, VT_I4>("RowSel", 12),
          M::prop<&C::get_ColSel, &C::put_ColSel, VT_I4>("ColSel", 13),
          setting_member<kBackColorFixed>(),
          setting_member<kForeColorFixed>(),
          setting_member<kBackColorSel>(),
          setting_member<kForeColorSel>(),
          M::prop<&C::get_WordWrap, &C::put_WordWrap, VT_BOOL>("WordWrap", 19),
          setting_member<kTextStyle>(),
          setting_member<kTextStyleFixed>(),
          setting_member<kFocusRect>(),
          setting_member<kHighLight>(),
          setting_member<kScrollBars>(),
          M::get<&C::get_CellLeft, VT_I4>("CellLeft", 29),
          M::get<&C::get_CellTop, VT_I4>("CellTop", 30),
          M::get<&C::get_CellWidth, VT_I4>("CellWidth", 31),
          M::get<&C::get_CellHeight, VT_I4>("CellHeight", 32),
          setting_member<kGridLines>(),
          setting_member<kGridLinesFixed>(),
          setting_member<kGridColor>(),
          setting_member<kGridColorFixed>(),
          M::prop<&C::get_AllowBigSelection, &C::put_AllowBigSelection, VT_BOOL>("AllowBigSelection", 51),
          setting_member<kAllowUserResizing>(),
          setting_member<kMousePointer>(),
          M::prop<&C::get_ColWidth, &C::put_ColWidth, VT_I4, VT_I4>("ColWidth", 57),
          M::prop<&C::get_RowHeight, &C::put_RowHeight, VT_I4, VT_I4>("RowHeight", 58),
          M::prop<&C::get_TextMatrix, &C::put_TextMatrix, VT_BSTR, VT_I4, VT_I4>("TextMatrix", 65),
          M::method<&C::AddItem, VT_EMPTY, VT_BSTR, VT_VARIANT>("AddItem", 66).optional_from(1),
          M::method<&C::RemoveItem, VT_EMPTY, VT_I4>("RemoveItem", 67),
          M::method<&C::Clear, VT_EMPTY>("Clear", 68),
          M::get<&C::get_RowIsVisible, VT_BOOL, VT_I4>("RowIsVisible", 85),
          M::get<&C::get_ColIsVisible, VT_BOOL, VT_I4>("ColIsVisible", 86),
          setting_member<kGridLineWidth>(),
          setting_member<kBackColor>(),
          setting_member<kForeColor>(),
          setting_member<kBorderStyle>(),
          setting_member<kAppearance>(),
          fm::ctl::Stock<C>::Font(),
          fm::ctl::Stock<C>::hWnd(),
      });
  return table;
}

const fm::EventTable& CellTable::event_table() {
  // Every event argument is passed by reference. The parameter lists here must match what the
  // FireEvent calls send: key events carry shorts, mouse events two shorts and two floats.
  constexpr VARTYPE I2 = VT_BYREF | VT_I2;
  constexpr VARTYPE R4 = VT_BYREF | VT_R4;
  static const fm::EventTable table = outside_classes().event_table(
      "MSFlexGrid", {{"Click", kCellClick, {}},
                     {"DblClick", kCellDblClick, {}},
                     {"KeyDown", kCellKeyDown, {I2, I2}},
                     {"KeyPress", kCellKeyPress, {I2}},
                     {"KeyUp", kCellKeyUp, {I2, I2}},
                     {"MouseDown", kCellMouseDown, {I2, I2, R4, R4}},
                     {"MouseMove", kCellMouseMove, {I2, I2, R4, R4}},
                     {"MouseUp", kCellMouseUp, {I2, I2, R4, R4}},
                     {"SelChange", kCellSelChange, {}},
                     {"RowColChange", kCellRowColChange, {}},
                     {"EnterCell", kCellEnterCell, {}},
                     {"LeaveCell", kCellLeaveCell, {}},
                     {"Scroll", kCellScroll, {}}});
  return table;
}

const fm::ctl::ControlClass& CellTable::control_class() {
  static const fm::ctl::ControlClass k = outside_classes().control_class("MSFlexGrid");
  return k;
}

CellTable::CellTable() {
  // The object starts with default settings and room for two rows by two columns: four texts, two
  // widths, two heights. These lengths must agree with the initial row and column counts, because
  // later code indexes the vectors by those counts.
  for (int s = 0; s < kSettingCount; ++s) m_settings[static_cast<std::size_t>(s)] = kSpecs[s].def;
  m_cells.assign(4, std::string());
  m_col_widths.assign(2, kDefaultColWidth);
  m_row_heights.assign(2, kDefaultRowHeight);
}

// ---- Settings -----------------------------------------------------------------------------------------------------

void CellTable::DoPropExchange(fm::ctl::PropExchange& px) {
  // On loading, a number outside its range is replaced by the default instead of failing the load;
  // a GridLineWidth of 20, for example, becomes 1. On saving, the member is left alone.
  auto setting = [&](Setting s) {
    LONG v = m_settings[s];
    fm::ctl::PX_Long(px, kSpecs[s].name, v, kSpecs[s].def);
    if (px.is_loading()) m_settings[s] = valid_setting(s, v) ? v : kSpecs[s].def;
  };
  // The exchange works on a BOOL, so the flag goes through a local and comes back as "not FALSE";
  // any nonzero value is true.
  auto flag = [&](const char* name, bool& value, bool def) {
    BOOL v = value;
    fm::ctl::PX_Bool(px, name, v, def);
    value = v != FALSE;
  };
  // The sizes and scroll positions are read into locals because they can be judged only together,
  // once all of them are in. The members keep their old values until then.
  LONG rows = m_rows, cols = m_cols, fixed_rows = m_fixed_rows, fixed_cols = m_fixed_cols;
  LONG top = m_top_row, left = m_left_col;
  // These calls set the order in which the items are exchanged. Storage that keeps values without
  // names depends on it, so an item must not be moved.
  setting(kBackColor);
  setting(kForeColor);
  setting(kBorderStyle);
  flag("AllowBigSelection", m_allow_big_selection, true);
  setting(kAllowUserResizing);
  setting(kAppearance);
  setting(kBackColorFixed);
  setting(kBackColorSel);
  fm::ctl::PX_Long(px, "Cols", cols, 2);
  fm::ctl::PX_Long(px, "FixedCols", fixed_cols, 1);
  fm::ctl::PX_Long(px, "FixedRows", fixed_rows, 1);
  setting(kFocusRect);
  setting(kForeColorFixed);
  setting(kForeColorSel);
  setting(kGridColor);
  setting(kGridColorFixed);
  setting(kGridLines);
  setting(kGridLinesFixed);
  setting(kGridLineWidth);
  setting(kHighLight);
  setting(kMousePointer);
  fm::ctl::PX_Long(px, "Rows", rows, 2);
  setting(kTextStyle);
  setting(kTextStyleFixed);
  flag("WordWrap", m_word_wrap, false);
  setting(kScrollBars);
  fm::ctl::PX_Long(px, "LeftCol", left, 0);
  fm::ctl::PX_Long(px, "TopRow", top, 0);
  if (!px.is_loading()) return;
  // Sizes the table cannot take give the defaults; a load starts with empty cells.
  if (fixed_rows < 0 || fixed_cols < 0 || rows <= fixed_rows || cols <= fixed_cols || !fits(rows, cols)) {
    // All four fall back together, since one bad number makes the others meaningless. Rows = 1
    // with FixedRows = 1, for instance, leaves no row to scroll and gives the 2 by 2 table with
    // one fixed row and column.
    rows = cols = 2;
    fixed_rows = fixed_cols = 1;
  }
  // The counts are zeroed along with the vectors. Otherwise resize() could return early on an
  // unchanged size, or copy old texts out of a vector that has just been emptied.
  m_rows = m_cols = 0;
  m_cells.clear();
  m_col_widths.clear();
  m_row_heights.clear();
  resize(rows, cols);
  m_fixed_rows = fixed_rows;
  m_fixed_cols = fixed_cols;
  m_format.clear();
  // A load ends with a single selected cell, the first one past the fixed lines. No cell event is
  // fired for it.
  m_row = m_row_sel = fixed_rows;
  m_col = m_col_sel = fixed_cols;
  // 0 stands for "not scrolled". With one fixed row out of ten, a stored 5 stays 5, while 1 and 12
  // both become 0.
  m_top_row = top > fixed_rows && top < rows ? top : 0;
  m_left_col = left > fixed_cols && left < cols ? left : 0;
  InvalidateControl();
}

template <CellTable::Setting S>
HRESULT CellTable::get_setting(LONG* out) {
  *out = m_settings[S];
  return S_OK;
}

template <CellTable::Setting S>
HRESULT CellTable::put_setting(const VARIANT& value) {
  // A colour passes through ole_color_of and has no range to meet. Any other setting is converted
  // to a LONG and then checked against its limits.
  LONG v = 0;
  if (kSpecs[S].color) {
    OLE_COLOR c = 0;
    if (!fm::ctl::ole_color_of(value, c)) return DISP_E_TYPEMISMATCH;
    v = static_cast<LONG>(c);
  } else {
    Variant n;
    const HRESULT hr = VariantChangeType(&n, &value, 0, VT_I4);
    // A number too large for a LONG is a wrong value rather than a wrong type, so overflow gets
    // the same answer as any other number out of range.
    if (FAILED(hr)) return hr == DISP_E_OVERFLOW ? refuse_value() : DISP_E_TYPEMISMATCH;
    v = n.lVal;
  }
  if (!valid_setting(S, v)) return refuse_value();
  m_settings[S] = v;
  changed();
  return S_OK;
}

// Called after the state has changed. It does not notify scripts, so text and size changes fire
// none of the cell events.
void CellTable::changed() {
  SetModifiedFlag();
  InvalidateControl();
}

HRESULT CellTable::get_AllowBigSelection(VARIANT_BOOL* out) {
  *out = m_allow_big_selection ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT CellTable::put_AllowBigSelection(VARIANT_BOOL value) {
  m_allow_big_selection = value != VARIANT_FALSE;
  changed();
  return S_OK;
}
HRESULT CellTable::get_WordWrap(VARIANT_BOOL* out) {
  *out = m_word_wrap ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT CellTable::put_WordWrap(VARIANT_BOOL value) {
  m_word_wrap = value != VARIANT_FALSE;
  changed();
  return S_OK;
}

// ---- Sizes --------------------------------------------------------------------------------------------------------

bool CellTable::resize(LONG rows, LONG cols) {
  // A refused size leaves the table untouched, so callers can return an error without undoing
  // anything.
  if (!fits(rows, cols)) return false;
  if (rows == m_rows && cols == m_cols) {  // a grid refilled at its size every run: nothing to move
    changed();
    return true;
  }
  // A row's texts shift whenever the column count changes, so a new vector is filled: going from 2
  // to 3 columns, cell (1, 0) moves from slot 2 to slot 3. index() must still see the old column
  // count here, so the members are updated only after the loop.
  std::vector<std::string> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  for (LONG r = 0; r < std::min(rows, m_rows); ++r)
    for (LONG c = 0; c < std::min(cols, m_cols); ++c)
      cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)] =
          std::move(m_cells[index(r, c)]);
  m_cells = std::move(cells);
  m_rows = rows;
  m_cols = cols;
  // Lines that remain keep their size, and added ones get the default.
  m_row_heights.resize(static_cast<std::size_t>(rows), kDefaultRowHeight);
  m_col_widths.resize(static_cast<std::size_t>(cols), kDefaultColWidth);
  keep_current_inside();
  changed();
  return true;
}

// Restores the rule that the current cell, the selection's far corner and the scroll position lie
// inside the table, and does so without events. Any code that shrinks the table or changes its
// fixed lines has to call it.
void CellTable::keep_current_inside() {
  auto clamp = [](LONG v, LONG lo, LONG hi) { return std::max(lo, std::min(v, hi)); };
  // The fixed count can exceed the rows for a moment, as when a load resizes before it sets the
  // new count. Three fixed rows in a table of two give min(3, 1) = 1, still a valid row.
  const LONG lo_row = std::min(m_fixed_rows, m_rows - 1), lo_col = std::min(m_fixed_cols, m_cols - 1);
  m_row = clamp(m_row, lo_row, m_rows - 1);
  m_col = clamp(m_col, lo_col, m_cols - 1);
  m_row_sel = clamp(m_row_sel, 0, m_rows - 1);
  m_col_sel = clamp(m_col_sel, 0, m_cols - 1);
  if (m_top_row >= m_rows) m_top_row = 0;
  if (m_left_col >= m_cols) m_left_col = 0;
}

HRESULT CellTable::get_Rows(LONG* out) {
  *out = m_rows;
  return S_OK;
}
HRESULT CellTable::put_Rows(LONG value) {
  // Refusing a count at or below FixedRows keeps at least one row that scrolls; put_Cols does the
  // same for columns.
  if (value <= m_fixed_rows || !resize(value, m_cols)) return refuse_value();
  return S_OK;
}
HRESULT CellTable::get_Cols(LONG* out) {
  *out = m_cols;
  return S_OK;
}
HRESULT CellTable::put_Cols(LONG value) {
  if (value <= m_fixed_cols || !resize(m_rows, value)) return refuse_value();
  return S_OK;
}
HRESULT CellTable::get_FixedRows(LONG* out) {
  *out = m_fixed_rows;
  return S_OK;
}
HRESULT CellTable::put_FixedRows(LONG value) {
  // At or above Rows, the table grows to keep one row that scrolls.
  if (value < 0 || (value >= m_rows && (!fits(value + 1LL, m_cols) || !resize(value + 1, m_cols))))
    return refuse_value();
  // Setting 4 on a table of two rows has by now grown it to five: rows 0 to 3 are fixed and row 4
  // scrolls. The test in front widens the sum to long long, so a huge value is refused before
  // value + 1 is formed as a LONG.
  m_fixed_rows = value;
  keep_current_inside();
  changed();
  return S_OK;
}
HRESULT CellTable::get_FixedCols(LONG* out) {
  *out = m_fixed_cols;
  return S_OK;
}
HRESULT CellTable::put_FixedCols(LONG value) {
  if (value < 0 || (value >= m_cols && (!fits(m_rows, value + 1LL) || !resize(m_rows, value + 1))))
    return refuse_value();
  m_fixed_cols = value;
  keep_current_inside();
  changed();
  return S_OK;
}

HRESULT CellTable::get_ColWidth(LONG i, LONG* out) {
  if (i < 0 || i >= m_cols) return refuse_index();
  *out = col_width(i);
  return S_OK;
}
HRESULT CellTable::put_ColWidth(LONG i, LONG value) {
  if (i < 0 || i >= m_cols) return refuse_index();
  if (value < -1) return refuse_value();
  // -1 restores the default width. 0 is accepted and hides the column: its rectangle has no width,
  // so click_cell ignores it.
  m_col_widths[static_cast<std::size_t>(i)] = value == -1 ? kDefaultColWidth : value;
  changed();
  return S_OK;
}
HRESULT CellTable::get_RowHeight(LONG i, LONG* out) {
  if (i < 0 || i >= m_rows) return refuse_index();
  *out = row_height(i);
  return S_OK;
}
HRESULT CellTable::put_RowHeight(LONG i, LONG value) {
  if (i < 0 || i >= m_rows) return refuse_index();
  if (value < -1) return refuse_value();
  m_row_heights[static_cast<std::size_t>(i)] = value == -1 ? kDefaultRowHeight : value;
  changed();
  return S_OK;
}

// ---- The current cell and the selection ---------------------------------------------------------------------------

void CellTable::move_to(LONG row, LONG col, LONG row_sel, LONG col_sel) {
  // Both flags are worked out before the members change, since they compare the old position with
  // the new one.
  const bool cell_moved = row != m_row || col != m_col;
  const bool selection_moved = cell_moved || row_sel != m_row_sel || col_sel != m_col_sel;
  // Handlers may drop the last other reference.
  ComPtr<IDispatch> keep(self_dispatch());
  // LeaveCell is fired while Row and Col still name the old cell. EnterCell, RowColChange and
  // SelChange follow after the update and see the new one, in that order.
  if (cell_moved) FireEvent(kCellLeaveCell);
  m_row = row;
  m_col = col;
  m_row_sel = row_sel;
  m_col_sel = col_sel;
  if (selection_moved) InvalidateControl();
  if (cell_moved) {
    FireEvent(kCellEnterCell);
    FireEvent(kCellRowColChange);
  }
  if (selection_moved) FireEvent(kCellSelChange);
}

HRESULT CellTable::get_Row(LONG* out) {
  *out = m_row;
  return S_OK;
}
HRESULT CellTable::put_Row(LONG value) {
  if (value < 0 || value >= m_rows) return refuse_index();
  // Moving the current cell also collapses the selection onto it. RowSel and ColSel, by contrast,
  // move only the far corner and so fire SelChange alone.
  move_to(value, m_col, value, m_col);
  return S_OK;
}
HRESULT CellTable::get_Col(LONG* out) {
  *out = m_col;
  return S_OK;
}
HRESULT CellTable::put_Col(LONG value) {
  if (value < 0 || value >= m_cols) return refuse_index();
  move_to(m_row, value, m_row, value);
  return S_OK;
}
HRESULT CellTable::get_RowSel(LONG* out) {
  *out = m_row_sel;
  return S_OK;
}
HRESULT CellTable::put_RowSel(LONG value) {
  if (value < 0 || value >= m_rows) return refuse_index();
  move_to(m_row, m_col, value, m_col_sel);
  return S_OK;
}
HRESULT CellTable::get_ColSel(LONG* out) {
  *out = m_col_sel;
  return S_OK;
}
HRESULT CellTable::put_ColSel(LONG value) {
  if (value < 0 || value >= m_cols) return refuse_index();
  move_to(m_row, m_col, m_row_sel, value);
  return S_OK;
}

// ---- Scrolling ----------------------------------------------------------------------------------------------------

void CellTable::scroll_to(LONG top, LONG left) {
  // A fixed index, or the first one that scrolls, is the start: the bag's 0.
  const LONG t = top > m_fixed_rows && top < m_rows ? top : 0;
  const LONG l = left > m_fixed_cols && left < m_cols ? left : 0;
  // An unchanged position fires no Scroll event. With one fixed row, setting TopRow to 1 on an
  // unscrolled table is such a case, because 1 is normalised to 0.
  if (t == m_top_row && l == m_left_col) return;
  m_top_row = t;
  m_left_col = l;
  InvalidateControl();
  FireEvent(kCellScroll);
}

HRESULT CellTable::get_TopRow(LONG* out) {
  *out = m_top_row;
  return S_OK;
}
HRESULT CellTable::put_TopRow(LONG value) {
  if (value < 0 || value >= m_rows) return refuse_index();
  scroll_to(value, m_left_col);
  return S_OK;
}
HRESULT CellTable::get_LeftCol(LONG* out) {
  *out = m_left_col;
  return S_OK;
}
HRESULT CellTable::put_LeftCol(LONG value) {
  if (value < 0 || value >= m_cols) return refuse_index();
  scroll_to(m_top_row, value);
  return S_OK;
}

// ---- Texts --------------------------------------------------------------------------------------------------------

HRESULT CellTable::get_Text(BSTR* out) {
  *out = alloc_bstr_utf8(cell(m_row, m_col));
  return S_OK;
}
HRESULT CellTable::put_Text(BSTR value) {
  // No range check is needed: the current cell is kept inside the table by every size change.
  m_cells[index(m_row, m_col)] = bstr_to_utf8(value);
  changed();
  return S_OK;
}
HRESULT CellTable::get_TextMatrix(LONG row, LONG col, BSTR* out) {
  if (!inside(row, col)) return refuse_index();
  *out = alloc_bstr_utf8(cell(row, col));
  return S_OK;
}
HRESULT CellTable::put_TextMatrix(LONG row, LONG col, BSTR value) {
  // Checked here so that a script gets the raised exception. PutTextMatrix repeats the test for
  // direct callers and would answer with the bare code.
  if (!inside(row, col)) return refuse_index();
  return PutTextMatrix(row, col, bstr_to_utf8(value));
}
// Outside a dispatch call there is no exception to raise: the refusal is the plain code.
HRESULT CellTable::PutTextMatrix(LONG row, LONG col, std::string_view text) {
  if (!inside(row, col)) return kInvalidArrayIndex;
  m_cells[index(row, col)] = text;
  changed();
  return S_OK;
}

HRESULT CellTable::get_FormatString(BSTR* out) {
  *out = alloc_bstr_utf8(m_format);
  return S_OK;
}

// Column items fill row 0 from column 0, row items column 0 from row 0, the first column item keeping the
// corner; the table grows to hold them.
HRESULT CellTable::put_FormatString(BSTR value) {
  const std::string text = bstr_to_utf8(value);
  const auto semicolon = text.find(';');
  const std::vector<std::string> col_items = split(text.substr(0, semicolon), '|');
  std::vector<std::string> row_items;
  if (semicolon != std::string::npos) row_items = split(text.substr(semicolon + 1), '|');
  // The item count is capped before the cast, so a very long text cannot overflow a LONG. The
  // maximum with the present size means that a format string can grow the table but not shrink it.
  const LONG cols = std::max<LONG>(m_cols, static_cast<LONG>(std::min<std::size_t>(col_items.size(), kMaxCells)));
  const LONG rows = std::max<LONG>(m_rows, static_cast<LONG>(std::min<std::size_t>(row_items.size(), kMaxCells)));
  if ((rows != m_rows || cols != m_cols) && !resize(rows, cols)) return refuse_value();
  m_format = text;
  // "|A|B;|x|y" on a 2 by 2 table grows it to 3 by 3 and puts A and B in row 0, columns 1 and 2,
  // and x and y in column 0, rows 1 and 2. Every item replaces its cell's text, even when the item
  // is empty.
  for (std::size_t c = 0; c < col_items.size(); ++c) m_cells[index(0, static_cast<LONG>(c))] = col_items[c];
  for (std::size_t r = 1; r < row_items.size(); ++r) m_cells[index(static_cast<LONG>(r), 0)] = row_items[r];
  changed();
  return S_OK;
}

HRESULT CellTable::Clear() {
  // Only the texts go, those of fixed cells included. The sizes, the format string, the selection
  // and the scroll position stay.
  for (std::string& c : m_cells) c.clear();
  changed();
  return S_OK;
}

// A row of tab-separated texts, at `row` (0 .. Rows; missing: after the last).
HRESULT CellTable::AddItem(BSTR item, const VARIANT& row) {
  LONG at = m_rows;
  // An omitted argument arrives as VT_ERROR with DISP_E_PARAMNOTFOUND, and the row then goes at
  // the end. Anything else must convert to a LONG.
  if (!(row.vt == VT_ERROR && row.scode == DISP_E_PARAMNOTFOUND)) {
    Variant n;
    if (FAILED(VariantChangeType(&n, &row, 0, VT_I4))) return DISP_E_TYPEMISMATCH;
    at = n.lVal;
  }
  if (at < 0 || at > m_rows) return refuse_index();
  if (!fits(m_rows + 1LL, m_cols)) return refuse_value();
  const std::vector<std::string> texts = split(bstr_to_utf8(item), '\t');
  // The new row is exactly as wide as the table: with two columns, a third text is dropped, and
  // with too few texts the remaining cells are empty.
  std::vector<std::string> line(static_cast<std::size_t>(m_cols));
  for (std::size_t c = 0; c < line.size() && c < texts.size(); ++c) line[c] = texts[c];
  // Inserting m_cols texts at the start of row `at` moves the later rows down by one. When `at`
  // equals Rows this is the end of the vector. The heights get their entry at the same place, or
  // later rows would take on their neighbours' heights.
  m_cells.insert(m_cells.begin() + static_cast<std::ptrdiff_t>(index(at, 0)), line.begin(), line.end());
  m_row_heights.insert(m_row_heights.begin() + at, kDefaultRowHeight);
  ++m_rows;
  changed();
  return S_OK;
}

HRESULT CellTable::RemoveItem(LONG row) {
  if (row < 0 || row >= m_rows) return refuse_index();
  // The last row that scrolls stays.
  if (m_rows - 1 <= m_fixed_rows) return refuse_value();
  const auto first = m_cells.begin() + static_cast<std::ptrdiff_t>(index(row, 0));
  m_cells.erase(first, first + m_cols);
  m_row_heights.erase(m_row_heights.begin() + row);
  --m_rows;
  // The current cell may have been in the last row, which no longer exists.
  keep_current_inside();
  changed();
  return S_OK;
}

// ---- Geometry -----------------------------------------------------------------------------------------------------

LONG CellTable::row_top_twips(LONG row) const {
  return axis_offset(m_row_heights, m_fixed_rows, first_shown_row(), row);
}

LONG CellTable::col_left_twips(LONG col) const {
  return axis_offset(m_col_widths, m_fixed_cols, first_shown_col(), col);
}

HRESULT CellTable::get_CellLeft(LONG* out) {
  *out = col_left_twips(m_col);
  return S_OK;
}
HRESULT CellTable::get_CellTop(LONG* out) {
  *out = row_top_twips(m_row);
  return S_OK;
}
HRESULT CellTable::get_CellWidth(LONG* out) {
  *out = col_width(m_col);
  return S_OK;
}
HRESULT CellTable::get_CellHeight(LONG* out) {
  *out = row_height(m_row);
  return S_OK;
}

HRESULT CellTable::get_RowIsVisible(LONG i, VARIANT_BOOL* out) {
  if (i < 0 || i >= m_rows) return refuse_index();
  *out = shown(row_top_twips(i), extent().cy, i < m_fixed_rows || i >= first_shown_row());
  return S_OK;
}
HRESULT CellTable::get_ColIsVisible(LONG i, VARIANT_BOOL* out) {
  if (i < 0 || i >= m_cols) return refuse_index();
  *out = shown(col_left_twips(i), extent().cx, i < m_fixed_cols || i >= first_shown_col());
  return S_OK;
}

RECT CellTable::cell_rect(LONG row, LONG col) const {
  // A cell in a scrolled-out row or column gets an empty rectangle, as does one outside the table.
  // Callers recognise this by right not being greater than left.
  if (!inside(row, col) || (row >= m_fixed_rows && row < first_shown_row()) ||
      (col >= m_fixed_cols && col < first_shown_col()))
    return RECT{0, 0, 0, 0};
  const LONG x = col_left_twips(col) / kTwipsPerPixel, y = row_top_twips(row) / kTwipsPerPixel;
  return RECT{x, y, x + col_width(col) / kTwipsPerPixel, y + row_height(row) / kTwipsPerPixel};
}

bool CellTable::cell_at(int x, int y, LONG& row, LONG& col) const {
  row = col = -1;
  for (LONG r = 0; r < m_rows && row < 0; ++r) {
    if (r == m_fixed_rows) r = first_shown_row();
    const RECT rc = cell_rect(r, std::min(m_fixed_cols, m_cols - 1));
    if (y >= rc.top && y < rc.bottom) row = r;
    if (rc.top > y) break;
  }
  for (LONG c = 0; c < m_cols && col < 0; ++c) {
    if (c == m_fixed_cols) c = first_shown_col();
    const RECT rc = cell_rect(std::min(m_fixed_rows, m_rows - 1), c);
    if (x >= rc.left && x < rc.right) col = c;
    if (rc.left > x) break;
  }
  return row >= 0 && col >= 0;
}

// ---- Drivers and the window's messages ----------------------------------------------------------------------------

void CellTable::fire_mouse(DISPID event, int x, int y, SHORT button, SHORT shift) {
  // Handlers get the position in twips, so pixel 10 is reported as 150. The arguments refer to
  // locals, so whatever a handler writes into them is dropped.
  float fx = static_cast<float>(x * kTwipsPerPixel), fy = static_cast<float>(y * kTwipsPerPixel);
  FireEvent(event, by_ref(&button), by_ref(&shift), by_ref(&fx), by_ref(&fy));
}

void CellTable::mouse_down(int x, int y, SHORT button, SHORT shift) {
  // Held because a MouseDown handler may release the last outside reference, and the members are
  // still used afterwards.
  ComPtr<IDispatch> keep(self_dispatch());
  fire_mouse(kCellMouseDown, x, y, button, shift);
  LONG row = 0, col = 0;
  // The cell is looked up after the event, so a handler that changes the layout is taken into
  // account. Other buttons and fixed cells leave the selection alone.
  if (button != 1 || !cell_at(x, y, row, col) || row < m_fixed_rows || col < m_fixed_cols) return;
  if (shift & 1) move_to(m_row, m_col, row, col);  // Shift extends the selection
  else move_to(row, col, row, col);
}

void CellTable::mouse_up(int x, int y, SHORT button, SHORT shift) {
  // Two events may be fired here, and the object has to survive the first one to fire the second.
  // Click follows MouseUp, and only for the left button.
  ComPtr<IDispatch> keep(self_dispatch());
  fire_mouse(kCellMouseUp, x, y, button, shift);
  if (button == 1) FireEvent(kCellClick);
}

void CellTable::double_click(int x, int y) {
  FireEvent(kCellDblClick);
}

void CellTable::click_cell(LONG row, LONG col) {
  // Aims at the middle of the cell and sends the same press and release a user would. A hidden or
  // scrolled-out cell has no width, so nothing happens.
  const RECT r = cell_rect(row, col);
  if (r.right <= r.left) return;
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  mouse_down(x, y);
  mouse_up(x, y);
}

void CellTable::key_down(SHORT key_code, SHORT shift) {
  ComPtr<IDispatch> keep(self_dispatch());
  // The key code goes out by reference and is read again by the switch, so a handler that sets it
  // to 0 stops the arrow from moving the cell.
  FireEvent(kCellKeyDown, by_ref(&key_code), by_ref(&shift));
  LONG row = m_row, col = m_col;
  switch (key_code) {
    // The arrows stop at the first line that scrolls and at the last line of the table. At such a
    // stop the target is the current cell, so no cell event follows unless an extended selection
    // collapses.
    case static_cast<SHORT>(VK_UP): row = std::max(m_fixed_rows, m_row - 1); break;
    case static_cast<SHORT>(VK_DOWN): row = std::min(m_rows - 1, m_row + 1); break;
    case static_cast<SHORT>(VK_LEFT): col = std::max(m_fixed_cols, m_col - 1); break;
    case static_cast<SHORT>(VK_RIGHT): col = std::min(m_cols - 1, m_col + 1); break;
    default: return;
  }
  move_to(row, col, row, col);
}

void CellTable::key_press(SHORT key_ascii) { FireEvent(kCellKeyPress, by_ref(&key_ascii)); }

void CellTable::key_up(SHORT key_code, SHORT shift) { FireEvent(kCellKeyUp, by_ref(&key_code), by_ref(&shift)); }

bool CellTable::OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  // The coordinates are signed, so a position left of or above the window stays negative. Only the
  // mouse cases use these values, because key messages pack other data into the same parameters.
  const int x = GET_X_LPARAM(l), y = GET_Y_LPARAM(l);
  const SHORT shift = (w & MK_SHIFT) ? 1 : 0;
  switch (msg) {
    case WM_LBUTTONDOWN: mouse_down(x, y, 1, shift); break;
    case WM_LBUTTONUP: mouse_up(x, y, 1, shift); break;
    case WM_LBUTTONDBLCLK: double_click(x, y); break;
    case WM_MOUSEMOVE: fire_mouse(kCellMouseMove, x, y, (w & MK_LBUTTON) ? 1 : 0, shift); break;
    case WM_KEYDOWN: key_down(static_cast<SHORT>(w)); break;
    case WM_CHAR: key_press(static_cast<SHORT>(w)); break;
    case WM_KEYUP: key_up(static_cast<SHORT>(w)); break;
    // Other messages are reported as not handled, and result is left as it was.
    default: return false;
  }
  result = 0;
  return true;
}

// ---- Painting -----------------------------------------------------------------------------------------------------

void CellTable::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  auto color = [&](Setting s) { return fm::ctl::TranslateColor(static_cast<OLE_COLOR>(m_settings[s])); };
  HBRUSH back = CreateSolidBrush(fm::ctl::TranslateColor(0x8000000C));  // the area past the last cell
  FillRect(dc, &bounds, back);
  DeleteObject(back);
  m_font.set(AmbientFont().get());
  HGDIOBJ old_font = SelectObject(dc, m_font.hfont());
  SetBkMode(dc, TRANSPARENT);
  // The far corner may lie on either side of the current cell, so the bounds are sorted: Row 4
  // with RowSel 2 covers rows 2 to 4.
  const LONG low_row = std::min(m_row, m_row_sel), high_row = std::max(m_row, m_row_sel);
  const LONG low_col = std::min(m_col, m_col_sel), high_col = std::max(m_col, m_col_sel);
  // HighLight 1 shows the selection at all times, 2 only while this window has the focus. The last
  // test keeps a control without a window from matching when no window has the focus and both
  // handles are null.
  const bool show_selection = m_settings[kHighLight] == 1 || (m_settings[kHighLight] == 2 && GetFocus() == GetHwnd() && GetHwnd());
  const int line = m_settings[kGridLineWidth];
  for (LONG r = 0; r < m_rows; ++r) {
    // After the fixed rows the loop jumps to the first shown one, so scrolled-out rows are never
    // drawn. The jump can pass the loop's own test, hence the second check; columns work the same
    // way.
    if (r == m_fixed_rows) r = first_shown_row();
    if (r >= m_rows) break;
    for (LONG c = 0; c < m_cols; ++c) {
      if (c == m_fixed_cols) c = first_shown_col();
      if (c >= m_cols) break;
      RECT rc = cell_rect(r, c);
      // cell_rect counts from the control's own corner, while the container may draw it anywhere
      // on the device, so the rectangle is shifted to the bounds.
      OffsetRect(&rc, bounds.left, bounds.top);
      if (rc.top >= bounds.bottom) break;
      if (rc.left >= bounds.right) break;
      const bool fixed = r < m_fixed_rows || c < m_fixed_cols;
      // The current cell keeps its normal colours inside a highlighted block, which marks it out
      // from the rest of the selection.
      const bool selected = !fixed && show_selection && r >= low_row && r <= high_row && c >= low_col &&
                            c <= high_col && !(r == m_row && c == m_col);
      HBRUSH fill = CreateSolidBrush(color(fixed ? kBackColorFixed : selected ? kBackColorSel : kBackColor));
      FillRect(dc, &rc, fill);
      DeleteObject(fill);
      if (m_settings[fixed ? kGridLinesFixed : kGridLines] != 0) {
        HBRUSH lines = CreateSolidBrush(color(fixed ? kGridColorFixed : kGridColor));
        // Lines are drawn inside the cell, on its right and bottom edges only, so neighbouring
        // cells share one line instead of doubling it. The text and the focus frame leave room for
        // it.
        RECT right{rc.right - line, rc.top, rc.right, rc.bottom}, bottom{rc.left, rc.bottom - line, rc.right, rc.bottom};
        FillRect(dc, &right, lines);
        FillRect(dc, &bottom, lines);
        DeleteObject(lines);
      }
      SetTextColor(dc, color(fixed ? kForeColorFixed : selected ? kForeColorSel : kForeColor));
      const std::string& text = cell(r, c);
      RECT inner{rc.left + 2, rc.top, rc.right - line - 1, rc.bottom - line};
      DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &inner,
                (m_word_wrap ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER) | DT_LEFT);
      if (r == m_row && c == m_col && m_settings[kFocusRect] != 0) {
        RECT focus{rc.left, rc.top, rc.right - line, rc.bottom - line};
        HBRUSH frame = CreateSolidBrush(color(kForeColor));
        FrameRect(dc, &focus, frame);
        DeleteObject(frame);
      }
    }
  }
  // The old font goes back into the device context, which belongs to the caller and must not keep
  // a font this object owns.
  SelectObject(dc, old_font);
}

}  // namespace fm::outside
