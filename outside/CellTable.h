// The cell table the grid block wraps ("MSFlexGridLib.MSFlexGrid"): Rows x Cols text cells, the first FixedRows
// rows and FixedCols columns fixed, the current cell (Row, Col) and the selection's far corner (RowSel, ColSel),
// a header format text, per-row heights and per-column widths, scrolling by TopRow and LeftCol, plain painting,
// and the events of a click, a key and a scroll.
//
// A change of the current cell, by the user or by a Row or Col put, fires LeaveCell (the old cell still
// current), EnterCell, RowColChange, then SelChange; a click on another cell fires MouseDown, those four,
// MouseUp, Click. Sizes that shrink or grow the table move the current cell back inside it without events.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "outside/NativeControl.h"
#include "outside/SpanInterfaces.h"
#include "platform/ctl/FontHolder.h"

namespace fm::outside {

// Event DISPIDs of the cell table.
enum CellTableEvent : DISPID {
  kCellClick = DISPID_CLICK,
  kCellDblClick = DISPID_DBLCLICK,
  kCellKeyDown = DISPID_KEYDOWN,
  kCellKeyPress = DISPID_KEYPRESS,
  kCellKeyUp = DISPID_KEYUP,
  kCellMouseDown = DISPID_MOUSEDOWN,
  kCellMouseMove = DISPID_MOUSEMOVE,
  kCellMouseUp = DISPID_MOUSEUP,
  kCellSelChange = 69,
  kCellRowColChange = 70,
  kCellEnterCell = 71,
  kCellLeaveCell = 72,
  kCellScroll = 73,
};

class CellTable final : public NativeControl<CellTable, ICellTableText> {
 public:
  // At most this many cells (Rows x Cols); more is refused with error 380.
  static constexpr long long kMaxCells = 4194304;
  // Default sizes in twips.
  static constexpr LONG kDefaultColWidth = 960;
  static constexpr LONG kDefaultRowHeight = 240;

  // The 32-bit settings kept as numbers: colours and enumerations, with their stored defaults and ranges.
  enum Setting : int {
    kBackColor, kForeColor, kBorderStyle, kAllowUserResizing, kAppearance, kBackColorFixed, kBackColorSel,
    kFocusRect, kForeColorFixed, kForeColorSel, kGridColor, kGridColorFixed, kGridLines, kGridLinesFixed,
    kGridLineWidth, kHighLight, kMousePointer, kTextStyle, kTextStyleFixed, kScrollBars, kSettingCount
  };

  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  CellTable();
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;
  bool OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;

  // ---- Members, in the table's order ----
  HRESULT get_Rows(LONG* out);
  HRESULT put_Rows(LONG value);
  HRESULT get_Cols(LONG* out);
  HRESULT put_Cols(LONG value);
  HRESULT get_FixedRows(LONG* out);
  HRESULT put_FixedRows(LONG value);
  HRESULT get_FixedCols(LONG* out);
  HRESULT put_FixedCols(LONG value);
  HRESULT get_Row(LONG* out);
  HRESULT put_Row(LONG value);
  HRESULT get_Col(LONG* out);
  HRESULT put_Col(LONG value);
  HRESULT get_RowSel(LONG* out);
  HRESULT put_RowSel(LONG value);
  HRESULT get_ColSel(LONG* out);
  HRESULT put_ColSel(LONG value);
  HRESULT get_TopRow(LONG* out);
  HRESULT put_TopRow(LONG value);
  HRESULT get_LeftCol(LONG* out);
  HRESULT put_LeftCol(LONG value);
  HRESULT get_Text(BSTR* out);
  HRESULT put_Text(BSTR value);
  HRESULT get_TextMatrix(LONG row, LONG col, BSTR* out);
  HRESULT put_TextMatrix(LONG row, LONG col, BSTR value);
  // ICellTableText
  HRESULT PutTextMatrix(LONG row, LONG col, std::string_view text) override;
  HRESULT get_FormatString(BSTR* out);
  HRESULT put_FormatString(BSTR value);
  HRESULT get_CellLeft(LONG* out);
  HRESULT get_CellTop(LONG* out);
  HRESULT get_CellWidth(LONG* out);
  HRESULT get_CellHeight(LONG* out);
  HRESULT get_ColWidth(LONG index, LONG* out);
  HRESULT put_ColWidth(LONG index, LONG value);
  HRESULT get_RowHeight(LONG index, LONG* out);
  HRESULT put_RowHeight(LONG index, LONG value);
  HRESULT get_ColIsVisible(LONG index, VARIANT_BOOL* out);
  HRESULT get_RowIsVisible(LONG index, VARIANT_BOOL* out);
  HRESULT get_AllowBigSelection(VARIANT_BOOL* out);
  HRESULT put_AllowBigSelection(VARIANT_BOOL value);
  HRESULT get_WordWrap(VARIANT_BOOL* out);
  HRESULT put_WordWrap(VARIANT_BOOL value);
  template <Setting S>
  HRESULT get_setting(LONG* out);
  template <Setting S>
  HRESULT put_setting(const VARIANT& value);
  HRESULT AddItem(BSTR item, const VARIANT& row);
  HRESULT RemoveItem(LONG row);
  HRESULT Clear();

  // ---- Drivers: what the user does, through the same paths as the window's messages ----
  // Press and release the left button at a point of the window, in pixels.
  void mouse_down(int x, int y, SHORT button = 1, SHORT shift = 0);
  void mouse_up(int x, int y, SHORT button = 1, SHORT shift = 0);
  void double_click(int x, int y);
  // A click at the centre of a shown cell.
  void click_cell(LONG row, LONG col);
  // A key: KeyDown (arrows move the current cell), KeyPress for a character, KeyUp.
  void key_down(SHORT key_code, SHORT shift = 0);
  void key_press(SHORT key_ascii);
  void key_up(SHORT key_code, SHORT shift = 0);
  // Scrolls so that row top and column left come first after the fixed ones (0: the start); fires Scroll once
  // when anything moved.
  void scroll_to(LONG top, LONG left);

  // Where cell (row, col) lies in the window, in pixels (empty when it is scrolled out of view).
  RECT cell_rect(LONG row, LONG col) const;
  // The cell at a point of the window, false for none.
  bool cell_at(int x, int y, LONG& row, LONG& col) const;
  const std::string& cell(LONG row, LONG col) const { return m_cells[index(row, col)]; }

 private:
  std::size_t index(LONG row, LONG col) const { return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols) + static_cast<std::size_t>(col); }
  bool inside(LONG row, LONG col) const { return row >= 0 && row < m_rows && col >= 0 && col < m_cols; }
  // New sizes, cells inside kept; false (nothing changed) above the cell limit.
  bool resize(LONG rows, LONG cols);
  void keep_current_inside();
  // The current cell and the selection's corner, with the events of a change.
  void move_to(LONG row, LONG col, LONG row_sel, LONG col_sel);
  LONG first_shown_row() const { return m_top_row > m_fixed_rows ? m_top_row : m_fixed_rows; }
  LONG first_shown_col() const { return m_left_col > m_fixed_cols ? m_left_col : m_fixed_cols; }
  LONG row_top_twips(LONG row) const;
  LONG col_left_twips(LONG col) const;
  LONG col_width(LONG col) const { return m_col_widths[static_cast<std::size_t>(col)]; }
  LONG row_height(LONG row) const { return m_row_heights[static_cast<std::size_t>(row)]; }
  void fire_mouse(DISPID event, int x, int y, SHORT button, SHORT shift);
  void changed();

  LONG m_rows = 2, m_cols = 2, m_fixed_rows = 1, m_fixed_cols = 1;
  std::vector<std::string> m_cells;
  std::vector<LONG> m_col_widths, m_row_heights;
  LONG m_row = 1, m_col = 1, m_row_sel = 1, m_col_sel = 1;
  LONG m_top_row = 0, m_left_col = 0;  // 0: not scrolled
  std::string m_format;
  std::array<LONG, kSettingCount> m_settings{};
  bool m_allow_big_selection = true;
  bool m_word_wrap = false;
  fm::ctl::FontHolder m_font;
};

}  // namespace fm::outside
