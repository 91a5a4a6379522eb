/*
 * Shows an open or save dialog when a block runs, copies the chosen name, path and extension into
 * the block and fires events that tell OK, Cancel and failure apart. Both dialog kinds share
 * templates on DialogKind, and the differences are settled at compile time. The property pages
 * work on the same settings through the block's dispatch interface: loading splits Flags into
 * check boxes, and applying builds Flags anew from them. ExecuteBlock depends on its order: status
 * cleared first, outputs stored before any event, report() last.
 */
#include "system/dialogs/FileDialogBlocks.h"

#include "system/dialogs/FmCommonDialogsClasses.h"

#include "platform/win/MessageBox.h"

namespace fmsystem {

// The static table exists once per DialogKind, since each instantiation has its own function. The
// "template" keyword is needed because M depends on K.
template <DialogKind K>
const fm::DispatchTable& CFmFileDlgCtrl<K>::dispatch_table() {
  using M = fm::Members<CFmFileDlgCtrl>;
  using C = CFmFileDlgCtrl;
  // TrueProperty has a getter only, so a put on it fails. InitialFileName is the default member,
  // so a put to DISPID_VALUE reaches put_InitialFileName.
  static const fm::DispatchTable table = fmdialogs_classes().dispatch_table(
      kName,
      fm::join({{
                   M::template prop<&C::get_DefaultExtension, &C::put_DefaultExtension, VT_BSTR>(
                       "DefaultExtension", DISPID_DefaultExtension),
                   M::template prop<&C::get_FileName, &C::put_FileName, VT_BSTR>("FileName", DISPID_FileName),
                   M::template prop<&C::get_Flags, &C::put_Flags, VT_I4>("Flags", DISPID_Flags),
                   M::template prop<&C::get_Filter, &C::put_Filter, VT_BSTR>("Filter", DISPID_Filter),
                   M::template prop<&C::get_PathName, &C::put_PathName, VT_BSTR>("PathName", DISPID_PathName),
                   M::template prop<&C::get_Extension, &C::put_Extension, VT_BSTR>("Extension", DISPID_Extension),
                   M::template prop<&C::get_InitialFileName, &C::put_InitialFileName, VT_BSTR>(
                       "InitialFileName", DISPID_InitialFileName),
                   M::template prop<&C::get_Value, &C::put_Value, VT_I4>("Value", DISPID_Value),
                   M::template get<&C::get_TrueProperty, VT_BOOL>("TrueProperty", DISPID_TrueProperty),
                   M::template method<&C::Operate, VT_I4>("Operate", DISPID_Operate),
               },
               fmmath::protocol_members<C>(dialog_profile().numbering)}),
      DISPID_InitialFileName);
  return table;
}

template <DialogKind K>
const fm::EventTable& CFmFileDlgCtrl<K>::event_table() {
  // The own events are added to the protocol's list, so their ids must not collide with numbers
  // that dialog_profile() gives the protocol's events.
  std::vector<fm::EventDecl> events = fmmath::protocol_events(dialog_profile().numbering);
  events.push_back({"OKChosen", DISPID_OKChosen, {}});
  events.push_back({"CancelChosen", DISPID_CancelChosen, {}});
  static const fm::EventTable table = fmdialogs_classes().event_table(kName, std::move(events));
  return table;
}

template <DialogKind K>
const fm::ctl::ControlClass& CFmFileDlgCtrl<K>::control_class() {
  static const fm::ctl::ControlClass c = fmdialogs_classes().control_class(kName);
  return c;
}

template <DialogKind K>
CFmFileDlgCtrl<K>::CFmFileDlgCtrl() : SystemBlock<CFmFileDlgCtrl>(2, dialog_profile()) {
  // The same function serves OnResetState, so a new block and a reset one start from equal values.
  initial_values();
}

// Settings are cleared as well as outputs: a reset also loses the filter, the initial name and
// changed flags. A new field needs a line here, or it would survive a reset.
template <DialogKind K>
void CFmFileDlgCtrl<K>::initial_values() {
  m_default_extension.clear();
  m_initial_file_name.clear();
  m_filter.clear();
  m_file_name.clear();
  m_path_name.clear();
  m_extension.clear();
  m_flags = kDefaultFlags;
  m_value = 0;
  // The numbers repeat help_context in the block's ControlEntry and have to be changed together
  // with it.
  this->m_help_context_id = K == DialogKind::Open ? 903 : 904;
}

template <DialogKind K>
void CFmFileDlgCtrl<K>::ExecuteBlock() {
  // The code below writes m_status_code only on failure, so a code left by an earlier run has to
  // go before this one starts.
  this->ClearStatus();
  // Without a "||" the list would have no end.
  std::string filter = m_filter;
  // The local copy is changed, so get_Filter and the saved property keep the text as it was put.
  // An empty filter becomes "||", while "A|*.a||B|*.b||" already contains the mark and passes
  // unchanged.
  if (filter.find("||") == std::string::npos) filter += "||";
  fm::forms::FileDialog dialog(K == DialogKind::Open ? fm::forms::FileDialog::Kind::Open
                                                     : fm::forms::FileDialog::Kind::Save,
                               m_default_extension, m_initial_file_name, static_cast<DWORD>(m_flags), filter);
  // The outputs are stored before OKChosen fires, so its handler can read the new path. Nothing is
  // stored after the events, so if the handler starts a nested run, that run's path is what
  // remains.
  if (dialog.DoModal() == IDOK) {
    m_file_name = dialog.GetFileName();
    m_path_name = dialog.GetPathName();
    m_extension = dialog.GetFileExt();
    m_value = 1;
    this->fire_own(DISPID_OKChosen);
    this->FireBlockEvent(Event::ValidateGroup, LONG{4});
  } else {
    // CommDlgExtendedError gives 0 when the user cancelled and a nonzero code when the dialog
    // failed. It is read at once, because a later common dialog call, for instance from an event
    // handler, would replace the code.
    m_value = static_cast<LONG>(CommDlgExtendedError());
    if (m_value != 0) {
      // As a signed LONG this is -2147417855, the number that ErrorOut and ErrorOccurred carry. It
      // is set before the events so that their handlers and report() see the failure.
      this->m_status_code = static_cast<LONG>(0x80010101);
      this->FireBlockEvent(Event::ValidateGroup, LONG{3});
      this->FireBlockEvent(Event::ValidateGroup, LONG{4});
    } else {
      // File name, path and extension are left alone, so after Cancel they still hold the last
      // OK's choice.
      m_value = 2;
      this->fire_own(DISPID_CancelChosen);
      this->FireBlockEvent(Event::ValidateGroup, LONG{3});
    }
  }
  // All three outcomes end here, after their own events have fired.
  this->report();
}

// The order of the calls is the order of the names in the property bag. FileName, PathName,
// Extension and Value are results of a run and are not saved. A bag without "Flags" gives
// kDefaultFlags.
template <DialogKind K>
void CFmFileDlgCtrl<K>::DoPropExchange(fm::ctl::PropExchange& px) {
  this->exchange_base(px);
  fm::ctl::PX_String(px, "DefaultExtension", m_default_extension, "");
  fm::ctl::PX_String(px, "InitialFileName", m_initial_file_name, "");
  fm::ctl::PX_String(px, "Filter", m_filter, "");
  fm::ctl::PX_Long(px, "Flags", m_flags, kDefaultFlags);
}

// The member definitions are in this source file, so other files can link only to the kinds
// instantiated here.
template class CFmFileDlgCtrl<DialogKind::Open>;
template class CFmFileDlgCtrl<DialogKind::Save>;

// ---- Pages -----------------------------------------------------------------------------------------------------

using namespace fm::ole;

namespace {

struct FlagBox {
  int id;
  const char* text;
  LONG bit;
  bool on_open, on_save;  // which page has the box (shown or hidden)
};
// The same rows build the page, load it and apply it. A hidden box still matters: it carries its
// bit from the loaded Flags back to the applied value. The ids must agree with
// CFmFileDlgPropPage::Control.
constexpr FlagBox kFlagBoxes[] = {
    {207, "File must exist", OFN_FILEMUSTEXIST, true, true},
    {208, "Path must exist", OFN_PATHMUSTEXIST, true, true},
    {206, "Prompt user to create file", OFN_CREATEPROMPT, true, false},
    {211, "Prompt on file overwrite", OFN_OVERWRITEPROMPT, false, true},
    {212, "Don't change the current directory", OFN_NOCHANGEDIR, true, true},
    {205, "Allow multiple selections", OFN_ALLOWMULTISELECT, true, true},   // hidden
    {209, "Hide the read only check box", OFN_HIDEREADONLY, true, true},    // hidden
    {210, "Check read only check box initially", OFN_READONLY, true, true}, // hidden
};

template <DialogKind K>
bool on_page(const FlagBox& b) {
  return K == DialogKind::Open ? b.on_open : b.on_save;
}

// The edits name the block property they belong to. The flag boxes all share the one property
// Flags, so OnInitPage and OnApply handle them bit by bit. Browse, control 204, puts the chosen
// path into edit 201.
template <DialogKind K>
std::vector<PageControl> dialog_page_controls() {
  std::vector<PageControl> controls{
      edit(201, "Initial File Name", "InitialFileName"),
      edit(202, "Default Extension", "DefaultExtension"),
      edit(203, "Filter", "Filter"),
      browse(204, 201, "All files (*.*)|*.*||", fm::ole::FileDialogKind::Open, {}, OFN_HIDEREADONLY | OFN_CREATEPROMPT),
  };
  for (const FlagBox& b : kFlagBoxes)
    if (on_page<K>(b)) controls.push_back(check_box(b.id, b.text, ""));
  return controls;
}

}  // namespace

template <DialogKind K>
CFmFileDlgPropPage<K>::CFmFileDlgPropPage() : PropertyPage("General", dialog_page_controls<K>()) {}

template <DialogKind K>
void CFmFileDlgPropPage<K>::OnInitPage() {
  // With several objects the boxes show the first one's flags. No object, a failed get or a value
  // that isn't a number leaves 0, so the boxes start unchecked.
  LONG flags = 0;
  if (!objects().empty()) {
    fm::Variant v;
    if (SUCCEEDED(fm::DispatchDriver(objects().front()).get("Flags", &v))) flags = v.to_i4().value_or(0);
  }
  for (const FlagBox& b : kFlagBoxes)
    if (on_page<K>(b)) show_checked(b.id, (flags & b.bit) != 0);
  // The enabled states follow from the loaded checks, so this has to come last. With the default 6
  // on the open page, "Hide" is checked and "Check read only" becomes disabled.
  follow_rules();
}

// "Hide the read only check box" disables "Check read only ... initially"; on the open page "Prompt user to
// create file" checks and disables "Path must exist" and "File must exist".
template <DialogKind K>
void CFmFileDlgPropPage<K>::follow_rules() {
  // Disabling leaves the check mark in place, and OnApply looks at the mark alone, so a disabled
  // but checked box still contributes its bit.
  enable(IDC_READONLY, !checked(IDC_HIDEREADONLY));
  if constexpr (K == DialogKind::Open) {
    const bool create = checked(IDC_CREATEPROMPT);
    // Clearing the create prompt later only enables the two boxes again; they stay checked.
    if (create) {
      show_checked(IDC_PATHMUSTEXIST, true);
      show_checked(IDC_FILEMUSTEXIST, true);
    }
    enable(IDC_PATHMUSTEXIST, !create);
    enable(IDC_FILEMUSTEXIST, !create);
  }
}

template <DialogKind K>
HRESULT CFmFileDlgPropPage<K>::OnApply() {
  // The base applies the other controls first. If that fails, Flags is not written to any object.
  if (const HRESULT hr = PropertyPage::OnApply(); FAILED(hr)) return hr;
  // Starting from 0 drops the bits that have no box on this page: on the open page the default 6
  // is written back as 4.
  LONG flags = 0;
  for (const FlagBox& b : kFlagBoxes)
    if (on_page<K>(b) && checked(b.id)) flags |= b.bit;
  // The first failed put ends the loop, and objects before it keep the new flags.
  for (const auto& object : objects())
    if (FAILED(fm::DispatchDriver(object).put("Flags", fm::Variant(flags)))) return E_FAIL;
  return S_OK;
}

template class CFmFileDlgPropPage<DialogKind::Open>;
template class CFmFileDlgPropPage<DialogKind::Save>;

CFmBaseDialogPropPage::CFmBaseDialogPropPage() : PropertyPage("General", {}) {}

}  // namespace fmsystem
