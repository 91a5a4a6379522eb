// FmUICtls's type library and class list: ProgIDs are the library name and the class name, without a version.
#include "uicontrols/FmUICtlsLibrary.h"

#include "uicontrols/CheckBox.h"
#include "uicontrols/CommandButton.h"
#include "uicontrols/NumericText.h"
#include "uicontrols/OptionButton.h"
#include "uicontrols/ScrollBars.h"
#include "uicontrols/TextOptionsPage.h"

namespace fmui {

const fm::TypeLibDesc& fmuictls_library() {
  static const fm::TypeLibDesc lib{fm::guid("{DEC79612-807F-11D3-ABF9-0050DA0D35AC}"), 1, 0, "FmUICtls",
                                   {CheckBox::control_class().coclass, CommandButton::control_class().coclass,
                                    OptionButton::control_class().coclass,
                                    HScrollBar::control_class().coclass, VScrollBar::control_class().coclass,
                                    NumericText::control_class().coclass}};
  return lib;
}

const fm::Deliverable& fmuictls_deliverable() {
  static const fm::Deliverable d{"FmUICtls", &fmuictls_library(),
                                 {fm::ctl::control_decl<CheckBox>("FmUICtls.CheckBox"),
                                  fm::ctl::control_decl<CommandButton>("FmUICtls.CommandButton"),
                                  fm::ctl::control_decl<OptionButton>("FmUICtls.OptionButton"),
                                  fm::ctl::control_decl<HScrollBar>("FmUICtls.HScrollBar"),
                                  fm::ctl::control_decl<VScrollBar>("FmUICtls.VScrollBar"),
                                  fm::ctl::control_decl<NumericText>("FmUICtls.NumericText"),
                                  fm::ctl::page_decl<NumericTextPpg>(CLSID_NumericTextPpg, "FmUICtls.NumericTextPpg",
                                                                     "General")}};
  return d;
}

}  // namespace fmui
