// The options dialog: its layout, the load from the members, the edits that mark it changed, OK and Cancel.
#include "uicontrols/TextOptionsDialog.h"

#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"

namespace fmui {

namespace {

// Shows the options of a text control in a modal form and hands the edited values back through the
// dialog's own members. A caller sets the members first, because Form_Load copies them into the
// fields; it then shows the dialog, and OK copies the fields back while Cancel does not. Both
// buttons only hide the form, so unloading is a separate step. The control pointers in m_fields
// are valid from load to unload. This name must be the same as the one on the layout's Form line.
constexpr const char* kName = "NumericTextPpgDlg";

// The dialog as designed (twips); the notes' texts hold line breaks, so the load writes them.
constexpr const char* kLayout = R"(Form NumericTextPpgDlg
  Caption = "Property Pages"
  Dialog = True
  BorderStyle = 3
  Width = 6000
  Height = 4590
  Begin ComctlLib.TabStrip TabStrip1
    Left = 45
    Top = 45
    Width = 5925
    Height = 3975
    TabStop = False
    Tabs = 1
    Tab1.Caption = "General"
  End
  Begin Forms.TextBox InputTextLabel
    Left = 1650
    Top = 510
    Width = 1215
    Height = 240
    TabStop = False
    Text = "Input Text:"
    Locked = True
    BackColor = &H8000000F&
  End
  Begin Forms.TextBox txtInputText
    Left = 1650
    Top = 765
    Width = 2700
    Height = 330
  End
  Begin Forms.CheckBox chkTabOnEnter
    Left = 1665
    Top = 1215
    Width = 3525
    Height = 465
    Caption = "Tab to next control when Enter is pressed*"
  End
  Begin Forms.TextBox Text1
    Left = 1935
    Top = 1620
    Width = 3210
    Height = 420
    TabStop = False
    MultiLine = True
    Locked = True
    BackColor = &H8000000F&
    ForeColor = &H404040&
  End
  Begin Forms.CheckBox chkOutputOnEnter
    Left = 1665
    Top = 2025
    Width = 3525
    Height = 465
    Caption = "Suppress output until control loses focus*"
  End
  Begin Forms.CheckBox chkSelectAllOnFocus
    Left = 1665
    Top = 2430
    Width = 3525
    Height = 465
    Caption = "Select all text when control receives focus*"
  End
  Begin Forms.CheckBox chkBeepOnError
    Left = 1665
    Top = 2925
    Width = 2700
    Height = 285
    Caption = "Beep On Error"
  End
  Begin Forms.TextBox Text2
    Left = 383
    Top = 3330
    Width = 5235
    Height = 465
    TabStop = False
    MultiLine = True
    Locked = True
    BackColor = &H8000000F&
    ForeColor = &H404040&
  End
  Begin Forms.CommandButton OKButton
    Left = 1680
    Top = 4080
    Width = 1215
    Height = 375
    Caption = "OK"
    Default = True
  End
  Begin Forms.CommandButton CancelButton
    Left = 3120
    Top = 4080
    Width = 1215
    Height = 375
    Caption = "Cancel"
    Cancel = True
  End
End
)";

// Goes into Text2, the lower note, which explains the asterisks in the check box captions.
constexpr const char* kFirstNote =
    "* Refer to the Help section, \"Setting Up Data Entry Forms\", to see how \r\n"
    "   these options may be used.\r\n";
// Goes into Text1, the note beneath the Tab option.
constexpr const char* kSecondNote = "(Note: The tab order of a control is set by its \r\nTabIndex property.)\r\n";

// A check box holds a number and not a flag: 1 is checked and 0 is unchecked.
void show_box(fm::forms::CheckBox& box, bool value) { box.put_Value(value ? 1 : 0); }
// Only 1 counts as checked, so the greyed state, 2, reads as false.
bool checked(fm::forms::CheckBox& box) { return box.value() == 1; }

}  // namespace

// Handlers are bound by strings made of control and event name, so renaming a control in the
// layout means renaming it here and in Form_Load too.
NumericTextPpgDlg::NumericTextPpgDlg() : FormClass(kName, fm::forms::LayoutText{kLayout}) {
  on("Form_Load", &NumericTextPpgDlg::Form_Load);
  on("Form_Unload", &NumericTextPpgDlg::Form_Unload);
  on("OKButton_Click", &NumericTextPpgDlg::OKButton_Click);
  on("CancelButton_Click", &NumericTextPpgDlg::CancelButton_Click);
  // An edit of any field marks the dialog changed.
  on("txtInputText_Change", &NumericTextPpgDlg::edited);
  // A check box reports an edit as a Click, while the text field reports a Change.
  for (const char* box : {"chkBeepOnError", "chkTabOnEnter", "chkOutputOnEnter", "chkSelectAllOnFocus"})
    on(box, "Click", &NumericTextPpgDlg::edited);
}

// Callers share one form under this name; it is registered only when the lookup finds none, so a
// repeated call does not register it again.
NumericTextPpgDlg& NumericTextPpgDlg::instance() {
  if (!fm::forms::form(kName)) fm::forms::register_form<NumericTextPpgDlg>(kName);
  return *fm::forms::form_as<NumericTextPpgDlg>(kName);
}

// Reads the members once, as the form loads, so they must be set before that. The fields are
// filled through the same controls whose events mark an edit, which is why Changed is cleared at
// the very end.
void NumericTextPpgDlg::Form_Load() {
  // The typed pointers are fetched first, because the filling below and OKButton_Click dereference
  // them without a test.
  m_fields.txtInputText = control_as<fm::forms::TextBox>("txtInputText");
  m_fields.chkBeepOnError = control_as<fm::forms::CheckBox>("chkBeepOnError");
  m_fields.chkTabOnEnter = control_as<fm::forms::CheckBox>("chkTabOnEnter");
  m_fields.chkOutputOnEnter = control_as<fm::forms::CheckBox>("chkOutputOnEnter");
  m_fields.chkSelectAllOnFocus = control_as<fm::forms::CheckBox>("chkSelectAllOnFocus");
  fm::forms::put(control("Text1"), "Text", kSecondNote);
  fm::forms::put(control("Text2"), "Text", kFirstNote);

  fm::forms::put(control("txtInputText"), "Text", m_strInputText);
  // When the owner has no beep option, its box is hidden and not filled.
  if (m_bShowBeepOption) show_box(*m_fields.chkBeepOnError, m_bBeepOnError);
  else fm::forms::put(control("chkBeepOnError"), "Visible", false);
  // For a multi-line box the Tab and output options are greyed and not filled, so only the
  // select-all option is loaded.
  if (m_bMultiLine) {
    show_box(*m_fields.chkSelectAllOnFocus, m_bSelectAllOnFocus);
    fm::forms::put(control("chkTabOnEnter"), "Enabled", false);
    fm::forms::put(control("chkOutputOnEnter"), "Enabled", false);
  } else {
    show_box(*m_fields.chkTabOnEnter, m_bTabOnEnter);
    show_box(*m_fields.chkOutputOnEnter, m_bOutputOnLostFocus);
    show_box(*m_fields.chkSelectAllOnFocus, m_bSelectAllOnFocus);
  }
  Changed = false;  // the filling itself is no edit
}

// Lets go of the controls along with the form; the next load fetches them anew.
void NumericTextPpgDlg::Form_Unload() { m_fields = {}; }

// OK takes the fields over; Changed stays as the edits left it.
void NumericTextPpgDlg::OKButton_Click() {
  // Needs the form still loaded, since m_fields is empty after Form_Unload.
  m_strInputText = m_fields.txtInputText->text();
  m_bBeepOnError = checked(*m_fields.chkBeepOnError);
  m_bTabOnEnter = checked(*m_fields.chkTabOnEnter);
  m_bOutputOnLostFocus = checked(*m_fields.chkOutputOnEnter);
  m_bSelectAllOnFocus = checked(*m_fields.chkSelectAllOnFocus);
  // Hiding ends the modal show but keeps the form loaded, and the caller can then read the
  // members.
  Hide();
}

// The members are not written, so they still hold what the caller put in.
void NumericTextPpgDlg::CancelButton_Click() { Hide(); }

// Returns only when the form has been hidden or unloaded, so the results can be read straight
// after the call.
void NumericTextPpgDlg::show_modal() { Show(fm::forms::kModal); }

// To be called once the results have been read, as neither button unloads the form; a later show
// then loads it again from the members.
void NumericTextPpgDlg::unload() { Unload(); }

}  // namespace fmui
