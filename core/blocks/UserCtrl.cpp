// The User block.
#include "core/blocks/UserCtrl.h"

namespace fmcore {

namespace {

enum : DISPID { DISPID_InputX = 1, DISPID_InputY = 2, DISPID_Value = 3 };
constexpr LONG kHelpContext = 157;

// A stored input is a double; what does not convert is kept as 0.0.
double stored_double(const VARIANT& v) {
  fm::Variant d;
  return SUCCEEDED(VariantChangeType(&d, &v, 0, VT_R8)) ? d.dblVal : 0.0;
}

}  // namespace

const fm::DispatchTable& UserCtrl::dispatch_table() {
  using M = fm::Members<UserCtrl>;
  static const fm::DispatchTable table = block_dispatch_table<UserCtrl>(
      "User",
      {
          M::prop<&UserCtrl::get_InputX, &UserCtrl::put_InputX, VT_VARIANT>("InputX", DISPID_InputX),
          M::prop<&UserCtrl::get_InputY, &UserCtrl::put_InputY, VT_VARIANT>("InputY", DISPID_InputY),
          M::prop<&UserCtrl::get_Value, &UserCtrl::put_Value, VT_VARIANT>("Value", DISPID_Value),
      },
      DISPID_Value);
  return table;
}

const fm::EventTable& UserCtrl::event_table() {
  static const fm::EventTable table = block_event_table("User");
  return table;
}

const fm::ctl::ControlClass& UserCtrl::control_class() {
  static const fm::ctl::ControlClass c = block_control_class("User");
  return c;
}

UserCtrl::UserCtrl() : Block(3) { m_help_context_id = kHelpContext; }

// ---- Members ---------------------------------------------------------------------------------------------------

HRESULT UserCtrl::get_InputX(VARIANT* out) { return VariantCopy(out, &m_input_x); }

HRESULT UserCtrl::put_InputX(const VARIANT& value) {
  // A failed copy returns before the block is marked modified or the input announced. The value
  // must be stored before InputPut, which can start a run whose handlers read it.
  if (HRESULT hr = m_input_x.copy_from(value); FAILED(hr)) return hr;
  SetModifiedFlag();
  InputPut(DISPID_InputX);
  return S_OK;
}

// VariantCopy clears its destination first, so out must already be an initialised VARIANT; this
// holds for all three getters.
HRESULT UserCtrl::get_InputY(VARIANT* out) { return VariantCopy(out, &m_input_y); }

HRESULT UserCtrl::put_InputY(const VARIANT& value) {
  if (HRESULT hr = m_input_y.copy_from(value); FAILED(hr)) return hr;
  SetModifiedFlag();
  InputPut(DISPID_InputY);
  return S_OK;
}

HRESULT UserCtrl::get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }

// The handler's result; it never starts a run.
HRESULT UserCtrl::put_Value(const VARIANT& value) {
  if (HRESULT hr = m_value.copy_from(value); FAILED(hr)) return hr;
  // Records that a result was put, not that it differs: putting the same value again counts as
  // well.
  m_value_set = TRUE;
  SetModifiedFlag();
  return S_OK;
}

// The inputs take groups 2 and 3 of the three passed to the constructor; any other member is left
// to the base.
LONG UserCtrl::GroupOfDispid(DISPID dispid) {
  if (dispid == DISPID_InputX) return 2;
  if (dispid == DISPID_InputY) return 3;
  return CFMBaseCtrl::GroupOfDispid(dispid);
}

// ---- The run ---------------------------------------------------------------------------------------------------

void UserCtrl::ExecuteBlock() {
  RunGuard run(*this);
  // A nested run (an input fed back from a handler) is absorbed; it leaves ValueSet to the outer run, whose
  // handler may already have put its result.
  if (!run) return;
  m_cancel_block = FALSE;
  m_status_code = 0;
  m_status_text = kNoErrors;
  FireBlockEvent(EVENT_RunBlock);
  // Tested here instead of returning early, so that a cancelled run also reaches the reset of
  // m_value_set at the end. It reports no status and fires no ControlOut.
  if (m_cancel_block) {
    FireBlockEvent(EVENT_ValidateGroup, LONG{0});
  } else {
    // Without a result from the handler StatusReady is left out, but the status report and
    // ControlOut still follow.
    if (m_value_set) FireBlockEvent(EVENT_StatusReady);
    else FireBlockEvent(EVENT_ValidateGroup, LONG{1});
    ReportStatus(self_dispatch());
    FireBlockEvent(EVENT_ControlOut);
  }
  // Cleared at the end and not at the start, so a Value put between runs counts as the result of
  // the next one.
  m_value_set = FALSE;
}

// ---- Persistence -----------------------------------------------------------------------------------------------

void UserCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseCtrl::DoPropExchange(px);
  // Saving converts copies and leaves the members' own types alone, so an integer 7 is stored as
  // 7.0 and is a double only after loading. Value is not stored at all.
  double x = px.is_loading() ? 0.0 : stored_double(m_input_x);
  double y = px.is_loading() ? 0.0 : stored_double(m_input_y);
  fm::ctl::PX_Double(px, "InputX", x, 0.0);
  fm::ctl::PX_Double(px, "InputY", y, 0.0);
  // Only a load writes back; doing so on a save would replace an input that does not convert with
  // 0.0.
  if (px.is_loading()) {
    m_input_x = fm::Variant(x);
    m_input_y = fm::Variant(y);
  }
}

void UserCtrl::OnResetState() {
  CFMBaseCtrl::OnResetState();
  // All three restart as doubles, the same type a load gives the inputs.
  m_input_x = fm::Variant(0.0);
  m_input_y = fm::Variant(0.0);
  m_value = fm::Variant(0.0);
  m_help_context_id = kHelpContext;
}

}  // namespace fmcore
