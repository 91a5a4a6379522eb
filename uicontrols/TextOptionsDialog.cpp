// The options dialog: its load from the members, the edits that mark it changed, OK and Cancel.
#include "uicontrols/TextOptionsDialog.h"

#include "platform/win/MessageBox.h"

namespace fmui {

NumericTextPpgDlg& NumericTextPpgDlg::instance() {
  static NumericTextPpgDlg dialog;
  return dialog;
}

namespace {
void show_box(fm::forms::CheckBox& box, bool value) { box.put_Value(value ? 1 : 0); }
bool checked(fm::forms::CheckBox& box) { return box.value() == 1; }
}  // namespace

void NumericTextPpgDlg::load() {
  unload();
  // The fields as designed: enabled, visible, unchecked; an edit of any marks the dialog changed.
  m_fields.txtInputText = fm::make_object<fm::forms::TextBox>();
  m_fields.chkBeepOnError = fm::make_object<fm::forms::CheckBox>();
  m_fields.chkTabOnEnter = fm::make_object<fm::forms::CheckBox>();
  m_fields.chkOutputOnEnter = fm::make_object<fm::forms::CheckBox>();
  m_fields.chkSelectAllOnFocus = fm::make_object<fm::forms::CheckBox>();
  auto edited = [this](DISPID, DISPPARAMS*) { Changed = true; };
  m_edits.push_back(fm::connect_events(m_fields.txtInputText->unknown(), edited));
  for (auto* box : {&m_fields.chkBeepOnError, &m_fields.chkTabOnEnter, &m_fields.chkOutputOnEnter,
                    &m_fields.chkSelectAllOnFocus})
    m_edits.push_back(fm::connect_events((*box)->unknown(), [this](DISPID d, DISPPARAMS*) {
      if (d == DISPID_CLICK) Changed = true;
    }));
  m_loaded = true;

  fm::Variant text(m_strInputText);
  m_fields.txtInputText->put_Text(text.bstrVal);
  if (m_bShowBeepOption) show_box(*m_fields.chkBeepOnError, m_bBeepOnError);
  else m_fields.chkBeepOnError->looks().visible = false;
  if (m_bMultiLine) {
    show_box(*m_fields.chkSelectAllOnFocus, m_bSelectAllOnFocus);
    m_fields.chkTabOnEnter->SetEnabled(false);
    m_fields.chkOutputOnEnter->SetEnabled(false);
  } else {
    show_box(*m_fields.chkTabOnEnter, m_bTabOnEnter);
    show_box(*m_fields.chkOutputOnEnter, m_bOutputOnLostFocus);
    show_box(*m_fields.chkSelectAllOnFocus, m_bSelectAllOnFocus);
  }
  Changed = false;  // the filling itself is no edit
}

// OK takes the fields over; Changed stays as the edits left it.
void NumericTextPpgDlg::ok() {
  m_strInputText = m_fields.txtInputText->text();
  m_bBeepOnError = checked(*m_fields.chkBeepOnError);
  m_bTabOnEnter = checked(*m_fields.chkTabOnEnter);
  m_bOutputOnLostFocus = checked(*m_fields.chkOutputOnEnter);
  m_bSelectAllOnFocus = checked(*m_fields.chkSelectAllOnFocus);
}

void NumericTextPpgDlg::show_modal() {
  load();
  fm::DialogRequest request;
  request.kind = "Form";
  request.caption = "Property Pages";
  request.text = "NumericTextPpgDlg";
  request.buttons = {IDOK, IDCANCEL};
  request.default_answer = IDOK;
  const fm::DialogAnswer answer = fm::dialog_respond(request);
  if (answer.button == IDOK) ok();
}

void NumericTextPpgDlg::unload() {
  m_edits.clear();
  m_fields = {};
  m_loaded = false;
}

}  // namespace fmui
