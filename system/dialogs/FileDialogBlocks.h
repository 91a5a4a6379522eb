// FmFileOpenDlg and FmFileSaveDlg: a run shows the file dialog and hands the chosen name, path and extension on.
// One class for both; they differ only in the dialog kind and their class facts.
#pragma once

#include "platform/forms/FileDialog.h"
#include "platform/ole/PropertyFrame.h"
#include "system/base/SystemBlock.h"

namespace fmsystem {

// The code compares with Open and treats anything else as Save, so a third kind would need every
// such comparison looked at.
enum class DialogKind { Open, Save };

// The class passes itself to its base template. That base depends on K, which is why inherited
// members are reached through "this->".
template <DialogKind K>
class CFmFileDlgCtrl final : public SystemBlock<CFmFileDlgCtrl<K>> {
 public:
  // The key under which fmdialogs_classes() looks up this block's entry; it must equal the
  // ControlEntry's name.
  static constexpr const char* kName = K == DialogKind::Open ? "FmFileOpenDlg" : "FmFileSaveDlg";
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  // The numbers run from DefaultExtension = 1 to Operate = 10. Clients may have them compiled in,
  // so a new member belongs at the end; one inserted earlier would shift those after it.
  enum Dispid : DISPID {
    DISPID_DefaultExtension = 1, DISPID_FileName, DISPID_Flags, DISPID_Filter, DISPID_PathName, DISPID_Extension,
    DISPID_InitialFileName, DISPID_Value, DISPID_TrueProperty, DISPID_Operate,
  };
  // Own events beside the protocol's.
  static constexpr DISPID DISPID_OKChosen = 7;
  static constexpr DISPID DISPID_CancelChosen = 8;
  // 0x2 | 0x4, so 6. The save and open blocks start with the same value, although the overwrite
  // bit has a box only on the save page.
  static constexpr LONG kDefaultFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;

  CFmFileDlgCtrl();

  HRESULT get_DefaultExtension(BSTR* out) { return text_out(m_default_extension, out); }
  HRESULT put_DefaultExtension(BSTR v) { return store(m_default_extension, v, DISPID_DefaultExtension); }
  HRESULT get_FileName(BSTR* out) { return text_out(m_file_name, out); }
  // A client can write this output, but the next OK replaces it and it isn't saved.
  HRESULT put_FileName(BSTR v) { return store(m_file_name, v, DISPID_FileName); }
  HRESULT get_Flags(LONG* out) { *out = m_flags; return S_OK; }
  HRESULT put_Flags(LONG v) { m_flags = v; return this->setting(DISPID_Flags); }
  HRESULT get_Filter(BSTR* out) { return text_out(m_filter, out); }
  HRESULT put_Filter(BSTR v) { return store(m_filter, v, DISPID_Filter); }
  HRESULT get_PathName(BSTR* out) { return text_out(m_path_name, out); }
  HRESULT put_PathName(BSTR v) { return store(m_path_name, v, DISPID_PathName); }
  HRESULT get_Extension(BSTR* out) { return text_out(m_extension, out); }
  HRESULT put_Extension(BSTR v) { return store(m_extension, v, DISPID_Extension); }
  HRESULT get_InitialFileName(BSTR* out) { return text_out(m_initial_file_name, out); }
  HRESULT put_InitialFileName(BSTR v) {
    m_initial_file_name = fm::bstr_to_utf8(v);
    // input() instead of setting(): a new initial name can start a run by itself, while the other
    // properties are only recorded as settings.
    return this->input(DISPID_InitialFileName);
  }
  HRESULT get_Value(LONG* out) { *out = m_value; return S_OK; }
  HRESULT put_Value(LONG v) { m_value = v; return this->setting(DISPID_Value); }
  HRESULT get_TrueProperty(VARIANT_BOOL* out) { *out = VARIANT_TRUE; return S_OK; }
  // Answers with the run's result: 1 after OK, 2 after Cancel, or the dialog's extended error
  // code. It shows the dialog even while an input is waiting for ControlIn.
  HRESULT Operate(LONG* out) {
    *out = this->run_now(m_value);
    return S_OK;
  }

 protected:
  // The qualified base call handles the other ids without coming back to this override.
  LONG GroupOfDispid(DISPID dispid) override {
    return dispid == DISPID_InitialFileName ? 2 : fmmath::CFMBaseMathCtrl::GroupOfDispid(dispid);
  }
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  // The base resets first, because initial_values() also sets m_help_context_id, which is the
  // base's member.
  void OnResetState() override {
    fmmath::CFMBaseMathCtrl::OnResetState();
    initial_values();
  }

 private:
  static HRESULT text_out(const std::string& text, BSTR* out) {
    *out = fm::alloc_bstr_utf8(text);
    // A null BSTR is a valid empty string in COM, so null means lack of memory only when there was
    // text to copy.
    return *out || text.empty() ? S_OK : E_OUTOFMEMORY;
  }
  // The field is changed before setting() is told, so whatever reacts to the notice reads the new
  // value.
  HRESULT store(std::string& field, BSTR v, DISPID dispid) {
    field = fm::bstr_to_utf8(v);
    return this->setting(dispid);
  }
  void initial_values();

  std::string m_default_extension;
  std::string m_initial_file_name;
  std::string m_filter;
  std::string m_file_name;
  std::string m_path_name;
  std::string m_extension;
  LONG m_flags = kDefaultFlags;
  LONG m_value = 0;
};

using CFmFileOpenDlgCtrl = CFmFileDlgCtrl<DialogKind::Open>;
using CFmFileSaveDlgCtrl = CFmFileDlgCtrl<DialogKind::Save>;

// "General": the initial name, default extension and filter, with "Browse...", and the Flags boxes of the
// kind's dialog (bit by bit; applying the page writes only the bits it has boxes for).
template <DialogKind K>
class CFmFileDlgPropPage final : public fm::ole::PropertyPage {
 public:
  // Consecutive from 201 to 212. FileDialogBlocks.cpp writes the same ids as plain numbers, so
  // reordering these names would separate them from their boxes.
  enum Control : int {
    IDC_INITIALFILENAME = 201, IDC_DEFAULTEXTENSION, IDC_FILTER, IDC_BROWSE, IDC_MULTISELECT, IDC_CREATEPROMPT,
    IDC_FILEMUSTEXIST, IDC_PATHMUSTEXIST, IDC_HIDEREADONLY, IDC_READONLY, IDC_OVERWRITEPROMPT, IDC_NOCHANGEDIR,
  };
  CFmFileDlgPropPage();

 protected:
  void OnInitPage() override;
  // The rules are worked out from the current checks whichever control changed, so the id isn't
  // needed.
  void OnControlChanged(int) override { follow_rules(); }
  HRESULT OnApply() override;

 private:
  void follow_rules();
};

using CFmFileOpenDlgPropPage = CFmFileDlgPropPage<DialogKind::Open>;
using CFmFileSaveDlgPropPage = CFmFileDlgPropPage<DialogKind::Save>;

// The base's empty page.
class CFmBaseDialogPropPage final : public fm::ole::PropertyPage {
 public:
  CFmBaseDialogPropPage();
};

}  // namespace fmsystem
