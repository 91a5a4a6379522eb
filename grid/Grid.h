// Grid: the cell-table block. It wraps the outside cell table MSFlexGrid1 over its whole window, writes a scalar
// or an array from InputText into the cells when it runs, hands the cells back through GridText and
// SelectedText, lays the header texts into the fixed row and column, and, with AllowUpdates, lets the user type
// into a cell through the edit box txt, laid over the current cell; a committed edit is the block's input.
//
// Four inputs: ControlIn 1, InputText 2, StartColumn 3, StartRow 4 (the last two only once the block is wired).
// A run: RunBlock, the fill when an input asked for it, ErrorOut(self, 0, "No Errors"), DataReady,
// ValidateGroup(3), ControlOut. The protocol puts and InputText are refused in design mode with error 387.
#pragma once

#include <optional>
#include <string>

#include "outside/SpanInterfaces.h"
#include "platform/forms/Intrinsics.h"
#include "uicontrols/UIProtocol.h"

namespace flgrid {

class GridPpgDlg;
using fm::ComPtr;
using fm::Variant;

// Event DISPIDs of the cell table the grid listens to, and the grid's own pass-through events.
enum GridEvent : DISPID {
  kClick = 8, kDblClick, kKeyDown, kKeyPress, kKeyUp, kMouseDown, kMouseMove, kMouseUp,
  kEnterCell, kLeaveCell, kRowColChange, kSelChange, kScroll,
};

class Grid final : public fmui::Protocol<Grid> {
 public:
  static constexpr fmui::ProtocolSpec kSpec{4,          0x68030003, 0x68030012, 0x68030002, 0x68030004,
                                            0x68030005, 0x68030006, 0x68030001, 0x6003004f, 0x60030050,
                                            0x60030051, 0,          1560,       720,        711,
                                            "Grid",     0x68030011, 0x68030010, 3,          true};

  // The edit box as the user sees it: where it lies in the block's window (twips) and whether it shows.
  struct EditBox {
    bool shown = false;
    float left = 0, top = 0, width = 0, height = 0;
  };

  Grid();
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  void InitProperties() override;
  // The stored settings in the order of the bag; an entry the cell table refuses ends the load with its error.
  HRESULT LoadProperties(fm::forms::UserPropertyBag& bag) override;
  void WriteProperties(fm::forms::UserPropertyBag& bag) override;
  void Resize() override;
  // The block's window lost the focus: the edit box hides without a commit.
  void ExitFocus() override;

  // ---- Members ---------------------------------------------------------------------------------------------------
  HRESULT get_AllowUpdates(VARIANT_BOOL* out);
  HRESULT put_AllowUpdates(VARIANT_BOOL value);
  HRESULT get_AutoIncrement(VARIANT_BOOL* out);
  HRESULT put_AutoIncrement(VARIANT_BOOL value);
  HRESULT get_InputText(VARIANT* out);
  HRESULT put_InputText(const VARIANT& value);
  HRESULT get_StartColumn(LONG* out);
  HRESULT put_StartColumn(LONG value);
  HRESULT get_StartRow(LONG* out);
  HRESULT put_StartRow(LONG value);
  HRESULT get_GridText(VARIANT* out);
  HRESULT get_SelectedText(VARIANT* out);
  HRESULT get_AutoSize(VARIANT_BOOL* out);
  HRESULT put_AutoSize(VARIANT_BOOL value);
  HRESULT get_ColumnHeader(BSTR* out);
  HRESULT put_ColumnHeader(BSTR value);
  HRESULT get_RowHeader(BSTR* out);
  HRESULT put_RowHeader(BSTR value);
  HRESULT get_StatusCode(LONG* out);

  // The settings passed through to the cell table (GridSettings.cpp): get reads the table's member, put sets it
  // and tells the container the member changed. Some are refused in design mode, and the current cell and the
  // selection are also kept by the grid.
  enum Pass : int {
    kBackColor, kForeColor, kBorderStyle, kAllowBigSelection, kAllowUserResizing, kAppearance, kBackColorFixed,
    kBackColorSel, kCols, kFixedCols, kFixedRows, kFocusRect, kForeColorFixed, kForeColorSel, kGridColor,
    kGridColorFixed, kGridLines, kGridLinesFixed, kGridLineWidth, kHighLight, kLeftCol, kMousePointer, kRows,
    kTextStyle, kTextStyleFixed, kTopRow, kWordWrap, kScrollBars, kCol, kRow, kColSel, kRowSel, kPassCount
  };
  template <int P>
  HRESULT get_pass(VARIANT* out);
  template <int P>
  HRESULT put_pass(const VARIANT& value);
  HRESULT get_Font(IDispatch** out);
  HRESULT putref_Font(IDispatch* font);
  HRESULT get_ColWidth(LONG index, LONG* out);
  HRESULT put_ColWidth(LONG index, LONG value);
  HRESULT get_RowHeight(LONG index, LONG* out);
  HRESULT put_RowHeight(LONG index, LONG value);
  HRESULT get_ColIsVisible(LONG index, VARIANT_BOOL* out);
  HRESULT get_RowIsVisible(LONG index, VARIANT_BOOL* out);
  HRESULT get_TextMatrix(LONG row, LONG col, BSTR* out);
  HRESULT put_TextMatrix(LONG row, LONG col, BSTR value);
  HRESULT AddItem(BSTR item, const VARIANT& row);
  HRESULT RemoveItem(LONG row);
  HRESULT Clear();
  static fm::MemberList settings_members();
  // The settings dialog, modal: its values from the grid, and back through the grid's own members when it
  // saved a change. True after it closed.
  HRESULT ShowPropertyPages(VARIANT_BOOL* out) override;
  HRESULT put_back(const GridPpgDlg& dlg);

  // ---- For drivers and tests -------------------------------------------------------------------------------------
  IUnknown* cell_table() const { return m_table_unknown.get(); }
  fm::forms::TextBox& edit_text() { return *m_txt; }
  const EditBox& edit_box() const { return m_box; }
  LONG current_row() const { return m_current_row; }
  bool fill_pending() const { return m_fill_pending; }
  bool properties_loaded() const { return m_properties_loaded; }

 protected:
  void RunWork() override;

 private:
  // The fill from FillSource; every step that fails is skipped.
  void FillGrid();
  void fill_scalar();
  void fill_array(SAFEARRAY* psa);
  // The table's size for a block of nc x nr cells at (CurrentRow, StartColumn).
  void size_for(LONG nc, LONG nr);
  HRESULT put_header(std::string& header, BSTR value, const char* name);
  HRESULT read_cells(bool block, LONG top, LONG left, LONG nc, LONG nr, Variant& cache, VARIANT* out);

  // Events of the constituents.
  void OnTableEvent(DISPID dispid, DISPPARAMS* params);
  void OnTableKeyPress(SHORT& key_ascii);
  void OnBoxEvent(DISPID dispid, DISPPARAMS* params);
  void pass_on(DISPID to, DISPPARAMS* params);
  // The box's text into the current cell and InputText; the block runs when its inputs allow.
  void commit();
  // With AutoIncrement, the row below the current one, added when the current one is the last.
  HRESULT next_row();
  void hide_box();

  // The cell table, late-bound; cell texts go in through its native interface when it answers one.
  HRESULT get_number(DISPID id, LONG& out);
  HRESULT put_number(DISPID id, LONG value);
  HRESULT get_string(DISPID id, std::string& out);
  HRESULT put_string(DISPID id, const std::string& value);
  HRESULT cell_text(LONG row, LONG col, BSTR* out);
  HRESULT set_cell_text(LONG row, LONG col, const std::string& text);
  HRESULT clear_cells();

  HRESULT pass_get(int p, VARIANT* out);
  HRESULT pass_put(int p, const VARIANT& value);
  HRESULT indexed_put(DISPID id, const char* name, std::initializer_list<LONG> index, const VARIANT& value);
  HRESULT indexed_get(DISPID id, std::initializer_list<LONG> index, VARIANT* out);

  ComPtr<IUnknown> m_table_unknown;
  fm::DispatchDriver m_table;
  ComPtr<fm::outside::ICellTableText> m_table_text;
  ComPtr<fm::forms::TextBox> m_txt;
  EditBox m_box;

  Variant m_input_text;
  Variant m_fill_source;
  LONG m_start_column = 1;
  LONG m_start_row = 1;
  LONG m_current_row = 1;
  bool m_auto_size = true;
  bool m_auto_increment = false;
  bool m_allow_updates = false;
  std::string m_column_header, m_row_header;
  bool m_fill_pending = false;
  bool m_properties_loaded = false;
  Variant m_grid_text_cache, m_selected_text_cache;
  LONG m_status_code = 0;
  // The current cell and the selection as last known (Col, Row, ColSel, RowSel), and the font values that are
  // only loaded and saved.
  LONG m_kept[4] = {1, 1, 1, 1};
  bool m_font_bold = false, m_font_italic = false, m_font_strikethru = false, m_font_transparent = false,
       m_font_underline = false;
  std::string m_font_name;
  float m_font_size = 0;
};

}  // namespace flgrid
