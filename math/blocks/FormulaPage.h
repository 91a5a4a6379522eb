// The Formula block's page: the formula box with its live syntax check and the grid of the eight inputs (name
// and value per row, edited in place). Headless: the grid's clicks and keys are the methods below.
#pragma once

#include <array>
#include <string>

#include "math/formula/FormulaParser.h"
#include "platform/ole/PropertyFrame.h"

namespace fmmath {

class CFormulaPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_FORMULA = 1, IDC_STATUS = 2, IDC_NAME1 = 10, IDC_VALUE1 = 20 };
  enum Column : int { NameColumn = 0, ValueColumn = 1 };

  CFormulaPropPage();

  // ---- The grid, as the user works it --------------------------------------------------------------------------
  void click(int row, int column);  // selects a cell (and closes an open editor, keeping its text)
  void key(UINT vk);                 // arrows, Enter, Esc
  void type_keys(std::string_view text);  // any other keys on a selected row: the editor opens and takes them
  void double_click() { open_editor(); }
  bool editing() const { return m_editing; }
  const std::string& editor_text() const { return m_editor; }
  int selected_row() const { return m_row; }
  int selected_column() const { return m_column; }
  const std::string& row_name(int row) const { return m_names.at(static_cast<std::size_t>(row)); }
  double row_value(int row) const { return m_values.at(static_cast<std::size_t>(row)); }
  // The value cell as shown ("%lf").
  std::string row_value_text(int row) const;

  // ---- The formula box ----------------------------------------------------------------------------------------
  void set_formula_focus(bool focus) { m_formula_focus = focus; }
  // The selection the live check made in the formula box (start, end); (0, 0) when none.
  std::pair<int, int> formula_selection() const { return m_selection; }

  HRESULT Apply() override;

 protected:
  void OnInitPage() override;
  void OnControlChanged(int id) override;

 private:
  void live_check();
  void open_editor();
  void close_editor(bool keep);
  void sync_rows();  // the rows into the bound controls, all sixteen marked for writing
  void set_status(const std::string& text);

  std::array<std::string, 8> m_names;
  std::array<double, 8> m_values{};
  int m_row = 0;
  int m_column = NameColumn;
  bool m_editing = false;
  std::string m_editor;
  bool m_formula_focus = false;
  std::pair<int, int> m_selection{0, 0};
  bool m_syncing = false;
};

}  // namespace fmmath
