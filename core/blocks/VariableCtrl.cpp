// The Variable block.
#include "core/blocks/VariableCtrl.h"

#include "core/blocks/DecimalText.h"

namespace fmcore {

namespace {
enum : DISPID { DISPID_NewValue = 1, DISPID_Value = 2, DISPID_InitialValue = 3, DISPID_PropagateInitialValue = 4 };
constexpr LONG kHelpContext = 158;
}  // namespace

const fm::DispatchTable& VariableCtrl::dispatch_table() {
  using M = fm::Members<VariableCtrl>;
  static const fm::DispatchTable table = block_dispatch_table<VariableCtrl>(
      "Variable",
      {
          M::prop<&VariableCtrl::get_NewValue, &VariableCtrl::put_NewValue, VT_VARIANT>("NewValue", DISPID_NewValue),
          M::prop<&VariableCtrl::get_Value, &VariableCtrl::put_Value, VT_VARIANT>("Value", DISPID_Value),
          M::prop<&VariableCtrl::get_InitialValue, &VariableCtrl::put_InitialValue, VT_BSTR>("InitialValue",
                                                                                          DISPID_InitialValue),
          M::method<&VariableCtrl::PropagateInitialValue, VT_EMPTY>("PropagateInitialValue",
                                                                    DISPID_PropagateInitialValue),
      },
      DISPID_NewValue);
  return table;
}

const fm::EventTable& VariableCtrl::event_table() {
  static const fm::EventTable table = block_event_table("Variable");
  return table;
}

const fm::ctl::ControlClass& VariableCtrl::control_class() {
  static const fm::ctl::ControlClass c = block_control_class("Variable");
  return c;
}

// Two validity groups; GroupOfDispid puts NewValue in the second.
VariableCtrl::VariableCtrl() : Block(2) {
  m_help_context_id = kHelpContext;
  m_has_initial_value = TRUE;
}

// ---- Members ---------------------------------------------------------------------------------------------------

HRESULT VariableCtrl::get_NewValue(VARIANT* out) { return VariantCopy(out, &m_new_value); }

HRESULT VariableCtrl::put_NewValue(const VARIANT& value) {
  // The value is stored first, so a run started through InputPut already reads it. A failed copy
  // returns before the block is marked modified or the input announced.
  if (HRESULT hr = m_new_value.copy_from(value); FAILED(hr)) return hr;
  SetModifiedFlag();
  InputPut(DISPID_NewValue);
  return S_OK;
}

HRESULT VariableCtrl::get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }

// The output set from outside: no run, and not a setting.
HRESULT VariableCtrl::put_Value(const VARIANT& value) { return m_value.copy_from(value); }

HRESULT VariableCtrl::get_InitialValue(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_initial_value);
  return S_OK;
}

// Sets both values from the text and does not call InputPut, so a new start text starts no run;
// PropagateInitialValue sends it on.
HRESULT VariableCtrl::put_InitialValue(BSTR text) {
  m_initial_value = fm::bstr_to_utf8(text);
  m_new_value = ParseVariableText(m_initial_value);
  m_value = m_new_value;
  SetModifiedFlag();
  return S_OK;
}

// Announces the Value already held: unlike ExecuteBlock it does not copy NewValue and reports no
// status. With ControlIn wired, ControlOut is held back here.
HRESULT VariableCtrl::PropagateInitialValue() {
  RunGuard run(*this);
  if (!run) return S_OK;
  m_cancel_block = FALSE;
  FireBlockEvent(EVENT_RunBlock);
  if (m_cancel_block) return S_OK;
  FireBlockEvent(EVENT_StatusReady);
  if (!m_control_in_wired) FireBlockEvent(EVENT_ControlOut);
  return S_OK;
}

// ---- Validity and the run --------------------------------------------------------------------------------------

void VariableCtrl::SetGroupValid(DISPID dispid, BOOL valid) {
  const LONG g = GroupOfDispid(dispid);
  // Groups count from 1 but m_groups from 0: NewValue is group 2 and lands in m_groups[1]. A
  // member outside the range changes nothing and starts nothing.
  if (g < 1 || g > group_count()) return;
  m_groups[static_cast<std::size_t>(g - 1)] = valid ? 1 : 0;
  if (!AmbientUserMode() || !valid) return;
  // Turning a group valid can start a run, in run mode only. An input must have arrived and, when
  // ControlIn is wired, ControlIn as well.
  if (m_input_arrived && (!m_control_in_wired || m_control_in_arrived)) TryRunBlock();
}

LONG VariableCtrl::GroupOfDispid(DISPID dispid) {
  return dispid == DISPID_NewValue ? 2 : CFMBaseCtrl::GroupOfDispid(dispid);
}

void VariableCtrl::ExecuteBlock() {
  RunGuard run(*this);
  if (!run) return;
  m_status_code = 0;
  m_status_text = kNoErrors;
  m_cancel_block = FALSE;
  FireBlockEvent(EVENT_RunBlock);
  if (m_cancel_block) return;  // nothing more, not even ValidateGroup
  // Copied after RunBlock, so a NewValue put by its handler counts in this run, while a Value put
  // there is overwritten. StatusReady comes later because its handlers read the new output.
  m_value = m_new_value;
  FireBlockEvent(EVENT_StatusReady);
  ReportStatus(self_dispatch());
  FireBlockEvent(EVENT_ControlOut);
}

// ---- Persistence -----------------------------------------------------------------------------------------------

void VariableCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseCtrl::DoPropExchange(px);
  // A copy is exchanged, so loading leaves the member alone until put_InitialValue takes the text
  // and sets both values with it.
  std::string text = m_initial_value;
  fm::ctl::PX_String(px, "InitialValue", text, "");
  if (px.is_loading()) {
    fm::Bstr b(text);
    put_InitialValue(b.get());
  }
}

void VariableCtrl::OnResetState() {
  CFMBaseCtrl::OnResetState();
  // The text returns to its start value, but both variants become empty rather than a parsed 0.
  m_initial_value = "0";
  m_new_value.clear();
  m_value.clear();
  m_help_context_id = kHelpContext;
}

}  // namespace fmcore
