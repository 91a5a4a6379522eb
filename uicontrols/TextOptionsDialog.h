// NumericTextPpgDlg: the modal options dialog of the text controls, a dialog form of the forms runtime. It knows
// no control: the caller fills its public members, shows it, and reads them back when Changed is True. One shared
// instance; its members keep their values from one showing to the next while its controls start from their
// layout at each load.
#pragma once

#include <string>

#include "platform/forms/Form.h"
#include "platform/forms/Intrinsics.h"

namespace fmui {

class NumericTextPpgDlg final : public fm::forms::FormClass<NumericTextPpgDlg> {
 public:
  NumericTextPpgDlg();
  // The shared instance (its form class declared on first use).
  static NumericTextPpgDlg& instance();

  std::string m_strInputText;
  bool m_bBeepOnError = false;
  bool m_bTabOnEnter = false;
  bool m_bOutputOnLostFocus = false;
  bool m_bShowBeepOption = false;  // in: show the Beep On Error box
  bool m_bMultiLine = false;       // in: the Tab and output options do not apply
  bool m_bSelectAllOnFocus = false;
  bool Changed = false;            // out: a field was edited since the load

  // Show vbModal: the load fills the fields from the members; the form goes through the dialog responder (kind
  // "Form", caption "Property Pages"; IDOK presses OK, IDCANCEL presses Cancel, IDCLOSE closes it). While it is up
  // a script edits the fields (fields()), which marks it changed.
  void show_modal();
  void unload();

  struct Fields {
    fm::ComPtr<fm::forms::TextBox> txtInputText;
    fm::ComPtr<fm::forms::CheckBox> chkBeepOnError, chkTabOnEnter, chkOutputOnEnter, chkSelectAllOnFocus;
  };
  // The fields while the form is loaded; null otherwise.
  Fields* fields() { return loaded() ? &m_fields : nullptr; }

 private:
  void Form_Load();
  void Form_Unload();
  void OKButton_Click();
  void CancelButton_Click();
  void edited() { Changed = true; }
  Fields m_fields;
};

}  // namespace fmui
