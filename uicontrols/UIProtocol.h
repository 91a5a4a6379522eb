// The component protocol as every user control of FmUICtls carries it: its own inputs' valid flags, the run
// (RunBlock, then ErrorOut(self, 0, "No Errors"), DataReady, ControlOut, or ValidateGroup(0) when cancelled),
// the members a Wire binds by name, help and the stored designer tag. A control declares its constants in a
// ProtocolSpec; its own input handler sets InputArrived and calls SetInputValid(2, True).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/Events.h"
#include "platform/forms/ControlLooks.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/UserControl.h"

namespace fmui {

using fm::ComPtr;
using fm::Variant;

struct ProtocolSpec {
  int inputs;            // 1: ControlIn only; 2: ControlIn and the value input; up to 4
  DISPID control_in;     // input 1
  DISPID input2;         // input 2 (0 when there is none)
  DISPID cancel_block, property_valid, invalid_property, flowmesh_info, ui_active;
  DISPID quick_help, show_help, show_property_pages;
  DISPID own_events;     // the control's own events come first, 1..own_events
  SHORT width, height;   // FlowmeshInfo 1 and 2, twips
  DWORD help_context;
  const char* class_name;  // the title of the page-less message box
  DISPID input3 = 0, input4 = 0;
  LONG data_group = -1;         // ValidateGroup(data_group) after DataReady; -1 for none
  bool run_time_inputs = false;  // the protocol puts are refused in design mode, where no input counts as valid
};

// Protocol event numbers after the control's own ones.
enum ProtocolEvent : DISPID { kRunBlock = 1, kControlOut, kDataReady, kInvalidateGroup, kErrorOut, kValidateGroup,
                              kErrorOccurred };

// The six protocol events (and ErrorOccurred when asked) numbered after `own` events.
std::vector<fm::EventDecl> protocol_events(DISPID own, bool error_occurred = false);

// A control's KeyDown, KeyPress, KeyUp, MouseDown, MouseMove, MouseUp numbered from `first`, with by-reference
// arguments; and the constituent's stock events they are passed on from.
std::vector<fm::EventDecl> key_and_mouse_events(DISPID first);
std::vector<std::pair<DISPID, DISPID>> key_and_mouse_pass_on(DISPID first);

// The suite's install folder: "PATH" under HKEY_LOCAL_MACHINE "SOFTWARE\Brightwell\Flowmesh", empty when missing.
std::string GetInstallPath();
// HTML Help by context number; the provider stands in for the help viewer and is absent until installed.
using HelpProvider = void (*)(HWND owner, const std::string& path, UINT command, DWORD_PTR data);
inline constexpr UINT HH_HELP_CONTEXT = 15;
void set_help_provider(HelpProvider provider);
void open_help(DWORD context);

inline VARIANT_BOOL vbool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// The runtime's text of a scalar, as a string assignment makes it: Booleans as the locale's True and False,
// numbers with its decimal separator; nullopt for a value without a text (an object, Null, an array).
std::optional<std::string> runtime_text(const VARIANT& value);

template <class T>
class Protocol : public fm::forms::UserControl<T> {
 public:
  static const ProtocolSpec& spec() { return T::kSpec; }

  // ---- Members --------------------------------------------------------------------------------------------------
  HRESULT get_CancelBlock(VARIANT_BOOL* out) { *out = m_cancel_block; return S_OK; }
  HRESULT put_CancelBlock(VARIANT_BOOL v) {
    if (RefusedAtDesignTime()) return SetNotPermitted();
    m_cancel_block = v;
    return S_OK;
  }
  HRESULT get_ControlIn(VARIANT_BOOL* out) { *out = m_control_in; return S_OK; }
  // Any put is the trigger: the control runs now when it can, or as soon as its last input turns valid.
  HRESULT put_ControlIn(VARIANT_BOOL v) {
    if (RefusedAtDesignTime()) return SetNotPermitted();
    m_control_in = v;
    m_input_arrived = true;
    m_control_in_arrived = true;
    SetInputValid(1, VARIANT_TRUE);
    return S_OK;
  }
  HRESULT get_PropertyValid(LONG dispid, VARIANT_BOOL* out) {
    const int g = GroupOfDispid(dispid);
    *out = g >= 1 && g <= spec().inputs ? m_valid[g - 1] : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_PropertyValid(LONG dispid, VARIANT_BOOL v) {
    if (RefusedAtDesignTime()) return SetNotPermitted();
    m_wired = true;
    const int g = GroupOfDispid(dispid);
    if (g == 1) m_control_in_wired = true;
    if (dispid == 0) {
      if (v) ExecuteBlock();
      else if (!m_running) FireGroup(kInvalidateGroup);
      return S_OK;
    }
    SetInputValid(g, v);
    return S_OK;
  }
  HRESULT put_InvalidProperty(LONG dispid) {
    if (RefusedAtDesignTime()) return SetNotPermitted();
    m_wired = true;
    const int g = GroupOfDispid(dispid);
    if (g >= 1 && g <= spec().inputs) {
      m_valid[g - 1] = VARIANT_FALSE;
      if (g == 1) m_control_in_wired = true;
    }
    return S_OK;
  }
  HRESULT get_FlowmeshInfo(const VARIANT& index, VARIANT* out) {
    Variant r;
    switch (info_index(index)) {
      case 1: r = Variant(static_cast<std::int16_t>(spec().width)); break;
      case 2: r = Variant(static_cast<std::int16_t>(spec().height)); break;
      case 3:
      case 4: r = Variant(false); break;
      case 5: r = Variant(m_control_in_wired); break;
      case 6: r = Variant(m_wired); break;
      case 7: r = Variant(true); break;
      case 8: r = m_designer_tag; break;
      default: break;
    }
    *out = r.detach();
    return S_OK;
  }
  HRESULT put_FlowmeshInfo(const VARIANT& index, const VARIANT& value) {
    const int i = info_index(index);
    if (i == 5 || i == 6) {
      const auto b = Variant::copy_of(value).to_bool();
      if (!b) return fm::raise(hr_of(0x800A000D), "Type mismatch");
      (i == 5 ? m_control_in_wired : m_wired) = *b;
    } else if (i == 8) {
      m_designer_tag = Variant::copy_of(value);
    }
    return S_OK;
  }
  HRESULT get_UIActive(VARIANT_BOOL* out) { *out = VARIANT_TRUE; return S_OK; }
  HRESULT QuickHelp(VARIANT* out) { return ShowHelp(out); }
  HRESULT ShowHelp(VARIANT* out) {
    open_help(spec().help_context);
    VariantInit(out);
    return S_OK;
  }
  // Controls without a page of their own say so; the list and text controls open their dialogs instead.
  virtual HRESULT ShowPropertyPages(VARIANT_BOOL* out) {
    fm::forms::MsgBox("This control has no custom property page.", MB_OK, spec().class_name);
    *out = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT show_property_pages(VARIANT_BOOL* out) { return ShowPropertyPages(out); }

  // The members above for the class's table, with its DISPIDs.
  static fm::MemberList protocol_members() {
    using M = fm::Members<T>;
    const ProtocolSpec& s = spec();
    return {
        M::template prop<&Protocol::get_CancelBlock, &Protocol::put_CancelBlock, VT_BOOL>("CancelBlock", s.cancel_block),
        M::template prop<&Protocol::get_ControlIn, &Protocol::put_ControlIn, VT_BOOL>("ControlIn", s.control_in),
        M::template prop<&Protocol::get_PropertyValid, &Protocol::put_PropertyValid, VT_BOOL, VT_I4>("PropertyValid",
                                                                                                   s.property_valid),
        M::template put<&Protocol::put_InvalidProperty, VT_I4>("InvalidProperty", s.invalid_property),
        M::template prop<&Protocol::get_FlowmeshInfo, &Protocol::put_FlowmeshInfo, VT_VARIANT, VT_VARIANT>(
            "FlowmeshInfo", s.flowmesh_info),
        M::template get<&Protocol::get_UIActive, VT_BOOL>("UIActive", s.ui_active),
        M::template method<&Protocol::QuickHelp, VT_VARIANT>("QuickHelp", s.quick_help),
        M::template method<&Protocol::ShowHelp, VT_VARIANT>("ShowHelp", s.show_help),
        M::template method<&Protocol::show_property_pages, VT_BOOL>("ShowPropertyPages", s.show_property_pages),
    };
  }

  // ---- The mechanism ---------------------------------------------------------------------------------------------
  // Marks one input valid or not and decides whether to run.
  void SetInputValid(int index, VARIANT_BOOL valid) {
    if (index < 1 || index > spec().inputs) return;
    m_valid[index - 1] = valid;
    if (valid && (!spec().run_time_inputs || this->AmbientUserMode())) {
      if (m_input_arrived && (!m_control_in_wired || m_control_in_arrived)) {
        ExecuteBlock();
        return;
      }
      if (AllInputsValid() && !m_running) FireGroup(kValidateGroup);
      return;
    }
    if (index != 1 && m_control_in_wired) return;
    if (m_running) return;
    FireGroup(kInvalidateGroup);
  }
  int GroupOfDispid(LONG dispid) const {
    if (dispid == spec().control_in) return 1;
    if (spec().inputs >= 2 && dispid == spec().input2) return 2;
    if (spec().inputs >= 3 && dispid == spec().input3) return 3;
    if (spec().inputs >= 4 && dispid == spec().input4) return 4;
    return 0;
  }
  bool AllInputsValid() const {
    if (!CanRun()) return false;
    for (int i = 0; i < spec().inputs; ++i)
      if (!m_valid[i]) return false;
    return true;
  }
  void ExecuteBlock() {
    if (!AllInputsValid() || m_running) return;  // a nested request during a run is dropped
    m_running = true;
    m_cancel_block = VARIANT_FALSE;
    ComPtr<T> keep(static_cast<T*>(this));
    Fire(kRunBlock);
    if (m_cancel_block) {
      FireGroup(kValidateGroup);
    } else {
      RunWork();
      IDispatch* self = this->self_dispatch();
      this->FireEvent(event(kErrorOut), fm::forms::by_ref(&self), 0, "No Errors");
      Fire(kDataReady);
      if (spec().data_group >= 0) FireGroup(kValidateGroup, spec().data_group);
      Fire(kControlOut);
    }
    AfterRun();
    m_input_arrived = false;
    m_control_in_arrived = false;
    m_running = false;
  }
  void ResetInputs() {
    for (int i = 0; i < spec().inputs; ++i) m_valid[i] = VARIANT_TRUE;
    m_control_in_wired = false;
  }

 protected:
  // The user-control shell's Initialize: the protocol state of a new instance.
  void InitializeProtocol() {
    m_running = false;
    m_control_in = VARIANT_TRUE;
    m_control_in_wired = false;
    m_cancel_block = VARIANT_FALSE;
    m_wired = false;
    ResetInputs();
    m_input_arrived = false;
    m_control_in_arrived = false;
  }
  // Each run ends here, cancelled or not, before the arrived flags clear.
  virtual void AfterRun() {}
  // A run's own work, once it was not cancelled, before ErrorOut.
  virtual void RunWork() {}
  bool RefusedAtDesignTime() const { return spec().run_time_inputs && !this->AmbientUserMode(); }
  static HRESULT SetNotPermitted() { return fm::raise(CTL_E_SETNOTPERMITTED, "Set not permitted"); }
  // A condition of the control's own beside its inputs (the command button's click).
  virtual bool CanRun() const { return true; }

  // The index compared by value with 1 to 8 (a text counts as its number, 1.5 is none of them); 0 for no match.
  static int info_index(const VARIANT& index) {
    const std::optional<double> d = Variant::copy_of(index).to_r8();
    if (!d) return 0;
    for (int i = 1; i <= 8; ++i)
      if (*d == i) return i;
    return 0;
  }
  static DISPID event(ProtocolEvent e) { return spec().own_events + e; }
  void Fire(ProtocolEvent e) { this->FireEvent(event(e)); }
  // InvalidateGroup and ValidateGroup carry their group (0 but after the data) in a temporary a handler cannot
  // change usefully.
  void FireGroup(ProtocolEvent e, LONG group = 0) {
    this->FireEvent(event(e), fm::forms::by_ref(&group));
  }

  // The stored designer tag: read without a default (a missing key is skipped), written always.
  void ReadDesignerTag(fm::forms::UserPropertyBag& bag) {
    Variant v;
    if (SUCCEEDED(bag.ReadProperty("FlowmeshInfo8", &v))) put_FlowmeshInfo(Variant(8), v);
  }
  void WriteDesignerTag(fm::forms::UserPropertyBag& bag) {
    Variant v;
    get_FlowmeshInfo(Variant(8), &v);
    bag.WriteProperty("FlowmeshInfo8", v);
  }

  bool m_running = false;
  VARIANT_BOOL m_control_in = VARIANT_TRUE;
  bool m_control_in_wired = false;
  VARIANT_BOOL m_cancel_block = VARIANT_FALSE;
  bool m_wired = false;
  VARIANT_BOOL m_valid[4] = {VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE};
  bool m_input_arrived = false;
  bool m_control_in_arrived = false;
  Variant m_designer_tag;
};

}  // namespace fmui
