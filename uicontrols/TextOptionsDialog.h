// NumericTextPpgDlg: the modal options dialog of the text controls. It knows no control: the caller fills its
// public members, shows it, and reads them back when Changed is True. One shared instance; its members keep their
// values from one showing to the next while its fields start from their design at each load.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Events.h"
#include "platform/forms/Intrinsics.h"

namespace fmui {

class NumericTextPpgDlg {
 public:
  static NumericTextPpgDlg& instance();

  std::string m_strInputText;
  bool m_bBeepOnError = false;
  bool m_bTabOnEnter = false;
  bool m_bOutputOnLostFocus = false;
  bool m_bShowBeepOption = false;  // in: show the Beep On Error box
  bool m_bMultiLine = false;       // in: the Tab and output options do not apply
  bool m_bSelectAllOnFocus = false;
  bool Changed = false;            // out: a field was edited since the load

  // Loads the fields from the members and shows the form modally through the dialog responder (kind "Form",
  // caption "Property Pages"; the answer IDOK presses OK, IDCANCEL presses Cancel or closes it). While it is up
  // a script edits the fields (fields()), which marks it changed.
  void show_modal();
  void unload();

  struct Fields {
    fm::ComPtr<fm::forms::TextBox> txtInputText;
    fm::ComPtr<fm::forms::CheckBox> chkBeepOnError, chkTabOnEnter, chkOutputOnEnter, chkSelectAllOnFocus;
  };
  // The fields while the form is loaded; null otherwise.
  Fields* fields() { return m_loaded ? &m_fields : nullptr; }

 private:
  void load();
  void ok();
  Fields m_fields;
  std::vector<fm::EventConnection> m_edits;
  bool m_loaded = false;
};

}  // namespace fmui
