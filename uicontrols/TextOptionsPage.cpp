// The text controls' page: its fields, what the selection shows and what Apply writes back.
#include "uicontrols/TextOptionsPage.h"

#include "platform/forms/LateBound.h"
#include "uicontrols/NumericText.h"

namespace fmui {

namespace {
// The footnote that the asterisk on three of the box captions points to. Despite its name it is
// placed last on the page, as Text2.
const char* const kFirstNote =
    "* Refer to the Help section, \"Setting Up Data Entry Forms\", to see how \r\n   these options may be used.\r\n";
// Belongs to the Tab box: it is placed as Text1, directly under that caption.
const char* const kSecondNote = "(Note: The tab order of a control is set by its \r\nTabIndex property.)\r\n";
}  // namespace

NumericTextPpg::NumericTextPpg()
    : PropertyPage("General",
                   {fm::ole::static_text(lblInputText, "Input Text:"), fm::ole::edit(txtInputText, "", ""),
                    fm::ole::check_box(chkTabOnEnter, "Tab to next control when Enter is pressed*", ""),
                    fm::ole::static_text(Text1, kSecondNote),
                    fm::ole::check_box(chkOutputOnEnter, "Suppress output until control loses focus*", ""),
                    fm::ole::check_box(chkSelectAllOnFocus, "Select all text when control receives focus*", ""),
                    fm::ole::check_box(chkBeepOnError, "Beep On Error", ""), fm::ole::static_text(Text2, kFirstNote)}) {}

// Asks the first object for the dispatch interface of NumericText and looks at the result code
// alone; the pointer is held just so that its reference is released on return. An empty selection
// answers false.
bool NumericTextPpg::numeric() const {
  if (objects().empty()) return false;
  ComPtr<IDispatch> numeric;
  return SUCCEEDED(objects()[0]->QueryInterface(NumericText::dispatch_table().iid(),
                                                reinterpret_cast<void**>(numeric.put())));
}

// Needs a non-empty selection, which OnInitPage and OnApply have tested before they call it. A
// MultiLine value that does not convert to a Boolean counts as False.
bool NumericTextPpg::multi_line() const {
  return fm::forms::get(objects()[0].get(), "MultiLine").to_bool().value_or(false);
}

void NumericTextPpg::OnInitPage() {
  if (objects().empty()) return;
  IDispatch* first = objects()[0].get();
  auto flag = [&](const char* member) { return fm::forms::get(first, member).to_bool().value_or(false); };
  // The two controls name their text differently: InputText in a NumericText, text in a TextBox.
  // OnApply makes the same split, so a member added to one of them has to be added to the other.
  if (numeric()) {
    type(txtInputText, fm::forms::get(first, "InputText").to_text().value_or(""));
    m_beep_visible = true;
    check(chkBeepOnError, flag("BeepOnError"));
    check(chkTabOnEnter, flag("TabOnEnter"));
    check(chkOutputOnEnter, flag("OutputOnLostFocus"));
  } else {
    if (!multi_line()) {
      check(chkTabOnEnter, flag("TabOnEnter"));
      check(chkOutputOnEnter, flag("OutputOnLostFocus"));
    } else {
      enable(chkTabOnEnter, false);
      enable(chkOutputOnEnter, false);
    }
    type(txtInputText, fm::forms::get(first, "text").to_text().value_or(""));
    m_beep_visible = false;
  }
  check(chkSelectAllOnFocus, flag("SelectAllOnFocus"));
}

// Each box goes as a 16-bit 0 or 1, which the control's Boolean takes as False or True.
HRESULT NumericTextPpg::OnApply() {
  // With nothing selected there is nothing to write, and that counts as a successful apply.
  if (objects().empty()) return S_OK;
  IDispatch* first = objects()[0].get();
  auto box = [&](int id) { return Variant(static_cast<std::int16_t>(checked(id) ? 1 : 0)); };
  // The puts run one after another and the first that throws ends the apply. Members put before it
  // keep their new values, as nothing is rolled back.
  try {
    if (numeric()) {
      fm::forms::put(first, "InputText", text(txtInputText));
      fm::forms::put(first, "BeepOnError", box(chkBeepOnError));
      fm::forms::put(first, "TabOnEnter", box(chkTabOnEnter));
      fm::forms::put(first, "OutputOnLostFocus", box(chkOutputOnEnter));
    } else {
      fm::forms::put(first, "text", text(txtInputText));
      // Asked of the control again at apply time. A multi-line box had these two fields disabled
      // by OnInitPage, so their state is not written to it.
      if (!multi_line()) {
        fm::forms::put(first, "TabOnEnter", box(chkTabOnEnter));
        fm::forms::put(first, "OutputOnLostFocus", box(chkOutputOnEnter));
      }
    }
    fm::forms::put(first, "SelectAllOnFocus", box(chkSelectAllOnFocus));
  } catch (const fm::DispatchException& e) {
    return e.scode();  // a control that lacks a member: the frame hears it
  }
  return S_OK;
}

}  // namespace fmui
