// GridPpgDlg: the grid's settings dialog ("Property Pages"), a dialog form of the forms runtime with the General
// and Style tabs of a tab strip. It knows no grid: ShowPropertyPages fills its public values, shows it modally
// and reads them back when bChangedProperties is set.
#pragma once

#include <string>

#include "platform/forms/Form.h"

namespace flgrid {

class GridPpgDlg final : public fm::forms::FormClass<GridPpgDlg> {
 public:
  GridPpgDlg();
  // The shared instance (its form class declared on first use).
  static GridPpgDlg& instance();

  bool bAllowBigSelection = false, bAutosize = false, bAutoincrement = false, bAllowupdates = false,
       bWordWrap = false;
  LONG nRows = 0, nFixedRows = 0, nCols = 0, nFixedCols = 0, nStartRow = 0, nStartColumn = 0;
  SHORT nScrollBars = 0, nHighlight = 0, nFocusRect = 0, nMousePointer = 0, nAllowUserResizing = 0, nGridLines = 0,
        nGridLinesFixed = 0, nTextStyle = 0, nTextStyleFixed = 0, nGridLineWidth = 0;
  std::string strColumnHeader, strRowHeader;
  bool bChangedProperties = false;

  // Show vbModal: through the dialog responder (kind "Form", caption "Property Pages"); IDOK presses OK,
  // IDCANCEL presses Cancel (as Esc and the close box do).
  void show_modal();
  void unload();

  // While it is up, what the user does: a tab clicked by its caption ("General", "Style"); the OK and Cancel
  // buttons.
  void click_tab(const std::string& caption);
  void press_ok();
  void press_cancel();
  // The box the last refusal gave the focus to ("" for none).
  const std::string& focused() const { return m_focus; }

 private:
  void Form_Load();
  void Form_Activate();
  void OKButton_Click();
  void CancelButton_Click();
  void TabStrip1_BeforeClick(fm::forms::EventArgs& e);
  void TabStrip1_Click();
  void changed(const std::string& control);
  void SaveSettings();
  void show_tab(bool general);
  std::string text(const char* box) const;
  void set_text(const char* box, const std::string& value);
  bool checked(const char* box) const;
  void refuse(const char* message);
  void focus(const char* box);

  bool m_settings_dirty = false, m_settings_valid = true, m_controls_loaded = false;
  LONG m_start_row_offset = 0, m_start_column_offset = 0;
  std::string m_focus;
};

}  // namespace flgrid
