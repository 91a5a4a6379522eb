// The Formula block's page.
#include "math/blocks/FormulaPage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"

namespace fmmath {

using namespace fm::ole;

namespace {

std::vector<PageControl> formula_controls() {
  std::vector<PageControl> c;
  c.push_back(edit(CFormulaPropPage::IDC_FORMULA, "Output =", "Formula", 1024));
  c.push_back(edit(CFormulaPropPage::IDC_STATUS, "", ""));  // the status line; bound to nothing
  // The rows are found by adding the row number to the first id: names use 10 to 17 and values 20
  // to 27. The two ranges must not meet, which leaves room for ten rows at most.
  for (int i = 0; i < 8; ++i)
    c.push_back(edit(CFormulaPropPage::IDC_NAME1 + i, "", "Input" + std::to_string(i + 1) + "Name", 64));
  for (int i = 0; i < 8; ++i)
    c.push_back(number_edit(CFormulaPropPage::IDC_VALUE1 + i, "", "Input" + std::to_string(i + 1)));
  return c;
}

}  // namespace

CFormulaPropPage::CFormulaPropPage() : PropertyPage("General", formula_controls()) {}

void CFormulaPropPage::OnInitPage() {
  for (int i = 0; i < 8; ++i) {
    m_names[static_cast<std::size_t>(i)] = text(IDC_NAME1 + i);
    m_values[static_cast<std::size_t>(i)] = std::strtod(text(IDC_VALUE1 + i).c_str(), nullptr);
  }
  set_status("Enter a mathematical formula to be evaluated.");
  live_check();
}

void CFormulaPropPage::OnControlChanged(int id) {
  // Text written to the status line or to the grid's controls has another id and so starts no
  // check.
  if (id == IDC_FORMULA) live_check();
}

void CFormulaPropPage::set_status(const std::string& line) {
  m_syncing = true;
  type(IDC_STATUS, line);
  m_syncing = false;
}

// A separate parser compiles the text; on a syntax error the message shows and, unless the box has the focus,
// the error range is selected.
void CFormulaPropPage::live_check() {
  // The parser is local, so checking half-typed text leaves the block's own compiled formula
  // alone.
  fm::math::FormulaParser check;
  check.Compile(text(IDC_FORMULA));
  if (check.SyntaxErrorCode() == 0) {
    set_status("");
    return;
  }
  set_status(check.Message());
  if (!m_formula_focus) m_selection = {check.ErrorStart(), check.ErrorEnd()};
}

std::string CFormulaPropPage::row_value_text(int row) const {
  // Large enough for the longest double: about 309 digits before the point, then the sign, the
  // point and six decimals.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%lf", row_value(row));
  return buffer;
}

void CFormulaPropPage::open_editor() {
  if (m_editing) return;
  m_editing = true;
  m_editor = m_column == NameColumn ? row_name(m_row) : row_value_text(m_row);
}

void CFormulaPropPage::close_editor(bool keep) {
  if (!m_editing) return;
  m_editing = false;
  if (!keep) return;
  const std::size_t r = static_cast<std::size_t>(m_row);
  if (m_column == ValueColumn) {
    m_values[r] = std::strtod(m_editor.c_str(), nullptr);  // no number gives 0
  } else {
    // Characters other than letters, digits and underscores are dropped before the digit test: "a
    // b-1" becomes "ab1", and "-2x" becomes "2x" and is refused. An empty result is accepted; the
    // block then sets no variable for that name.
    std::string name;
    for (char ch : m_editor)
      if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') name += ch;
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name.front()))) {
      MessageBeep(MB_ICONEXCLAMATION);
      MessageBox(nullptr, "Variable names cannot begin with a number!", "Formula Properties", MB_OK | MB_ICONEXCLAMATION);
      return;  // the name stays as it was
    }
    m_names[r] = name;
  }
  sync_rows();
}

void CFormulaPropPage::click(int row, int column) {
  // The editor writes to the cell in m_row and m_column, so it must close before they change. A
  // click outside the eight rows still closes it but leaves the selection where it was.
  close_editor(true);
  if (row < 0 || row > 7) return;
  m_row = row;
  m_column = column == ValueColumn ? ValueColumn : NameColumn;
}

void CFormulaPropPage::key(UINT vk) {
  switch (vk) {
    case VK_LEFT: if (!m_editing) m_column = NameColumn; return;
    case VK_RIGHT: if (!m_editing) m_column = ValueColumn; return;
    case VK_UP:
    case VK_DOWN:
      close_editor(true);
      // The selection stops at the ends instead of wrapping: Up on row 0 stays on row 0.
      m_row = std::clamp(m_row + (vk == VK_UP ? -1 : 1), 0, 7);
      return;
    case VK_RETURN:
      if (m_editing) close_editor(true);
      else open_editor();
      return;
    case VK_ESCAPE: close_editor(false); return;
    default: return;
  }
}

// The editor opens with its text all selected, so the keys replace it.
void CFormulaPropPage::type_keys(std::string_view keys) {
  // The first keys on a closed cell replace its text, while later ones are added at the end. After
  // a double click the editor is already open, so keys add to the old text.
  if (!m_editing) {
    open_editor();
    m_editor.clear();
  }
  m_editor += keys;
  if (m_editor.size() > 1024) m_editor.resize(1024);
}

// Values go with round-trip precision: an Apply rewrites all sixteen, edited or not.
void CFormulaPropPage::sync_rows() {
  m_syncing = true;
  for (int i = 0; i < 8; ++i) {
    type(IDC_NAME1 + i, m_names[static_cast<std::size_t>(i)]);
    char buffer[64];
    // Seventeen significant digits bring back the same double; with sign, point and exponent the
    // text takes about 24 characters.
    std::snprintf(buffer, sizeof buffer, "%.17g", m_values[static_cast<std::size_t>(i)]);
    type(IDC_VALUE1 + i, buffer);
  }
  m_syncing = false;
}

HRESULT CFormulaPropPage::Apply() {
  // An open edit is taken into the rows first, then the rows go into the bound controls, which the
  // base class works from. In another order the last edit would miss this Apply.
  close_editor(true);
  sync_rows();
  return PropertyPage::Apply();
}

}  // namespace fmmath
