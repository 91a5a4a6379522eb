// The component protocol of the FmCore blocks.
#include "core/blocks/FMBaseCtrl.h"
#include "core/client/DesignerTag.h"

namespace fmcore {

namespace {

int g_failing_group_allocations = 0;
HelpProvider g_help_provider = nullptr;

using fm::block::kSystemOutOfMemory;
using fm::block::system_text;

}  // namespace

// ---- Construction ----------------------------------------------------------------------------------------------

CFMBaseCtrl::CFMBaseCtrl(LONG numberOfGroups) {
  // 1. the group flags
  const bool allocated = fm::block::allocate_groups(m_groups, numberOfGroups, g_failing_group_allocations);
  // 2. the protocol state (the members' initialisers), 3. the install path
  m_status_text = kNoErrors;
  m_install_path = fm::block::read_install_path();
  // 4. a block without group flags says so; no container has connected yet, so the log line is the record
  if (!allocated) {
    m_status_text = system_text(kSystemOutOfMemory).value_or(kUnknownError);
    m_status_code = kSystemOutOfMemory;
    FireBlockEvent(EVENT_ErrorOut, self_dispatch(), m_status_code, m_status_text);
    FireBlockEvent(EVENT_ErrorOccurred, m_status_code, m_status_text);
    if (!m_cancel_block) FireBlockEvent(EVENT_ControlOut);
    LogErrorToFile(AmbientDisplayName(), m_status_code, m_status_text);
  }
  // 5. the loop-stack client (the error-service client member took its reference already)
  fm::AcquireLoopStackClient();
  // 6.
  SetInitialSize(16, 16);
}

CFMBaseCtrl::~CFMBaseCtrl() {
  fm::ReleaseLoopStackClient();
  m_designer_tag.clear();
}

// ---- Protocol handlers -----------------------------------------------------------------------------------------

HRESULT CFMBaseCtrl::put_CancelBlock(LONG value) {
  m_cancel_block = value;
  SetModifiedFlag();
  return S_OK;
}

fm::block::HelpProvider CFMBaseCtrl::help_provider() const { return g_help_provider; }

HRESULT CFMBaseCtrl::put_PropertyValid(LONG dispidProperty, VARIANT_BOOL valid) {
  m_wired = TRUE;
  if (dispidProperty == 0) {
    // The whole block: valid runs it when every group is, arrived or not.
    if (valid) TryRunBlock();
    else if (!busy() && !m_control_in_wired) FireBlockEvent(EVENT_InvalidateGroup, LONG{0});
    return S_OK;
  }
  if (dispidProperty == DISPID_ControlIn) m_control_in_wired = TRUE;
  SetGroupValid(dispidProperty, valid);
  return S_OK;
}

HRESULT CFMBaseCtrl::get_FlowmeshInfo(const VARIANT& varIndex, VARIANT* out) {
  return answer_flowmesh_info(varIndex, out,
                              {m_is_loop, m_has_initial_value, m_control_in_wired, m_wired, this->HasRunTimeUi()});
}

// ---- Validity and the run --------------------------------------------------------------------------------------

void CFMBaseCtrl::SetGroupValid(DISPID dispid, BOOL valid) {
  const LONG g = GroupOfDispid(dispid);
  if (g < 1 || g > group_count()) return;
  m_groups[static_cast<std::size_t>(g - 1)] = valid ? 1 : 0;
  if (!AmbientUserMode()) return;  // design time: the flag only
  if (valid) {
    if (m_input_arrived && (!m_control_in_wired || m_control_in_arrived)) {
      TryRunBlock();
      return;
    }
    if (busy()) return;
    for (LONG flag : m_groups)
      if (flag == 0) return;
    if (!CanRun()) return;
    // Every input is valid again but no data came: the outputs are valid without a run.
    if (m_wired) FireBlockEvent(EVENT_ValidateGroup, LONG{0});
    return;
  }
  if (busy()) return;
  // A block whose ControlIn is wired passes on only the invalidation of ControlIn itself.
  if (m_control_in_wired && dispid != DISPID_ControlIn) return;
  FireBlockEvent(EVENT_InvalidateGroup, LONG{0});
}

LONG CFMBaseCtrl::GroupOfDispid(DISPID dispid) { return dispid == DISPID_ControlIn ? 1 : 0; }

BOOL CFMBaseCtrl::TryRunBlock() {
  for (LONG flag : m_groups)
    if (flag == 0) return FALSE;
  ExecuteBlock();
  m_input_arrived = FALSE;
  m_control_in_arrived = FALSE;
  return TRUE;
}

void CFMBaseCtrl::DrawBitmap(HDC, const RECT&, const RECT&, int) {}

void CFMBaseCtrl::ResetProtocolState() {
  m_control_in = 1;
  m_control_in_wired = FALSE;
  m_wired = FALSE;
  m_busy_count = 0;
  m_status_code = 0;
  m_cancel_block = FALSE;
}

// ---- Status, events, pumping -----------------------------------------------------------------------------------

void CFMBaseCtrl::ReportStatus(IDispatch* pObject) {
  if (m_status_code != 0) {
    // A positive code keeps the text the block set.
    if (m_status_code < 0) m_status_text = system_text(m_status_code).value_or(kUnknownError);
    m_error_service.Report(self_dispatch(), m_status_code, m_status_text);
  } else {
    m_status_text = kNoErrors;
  }
  FireBlockEvent(EVENT_ErrorOut, pObject, m_status_code, m_status_text);
  if (m_status_code != 0) FireBlockEvent(EVENT_ErrorOccurred, m_status_code, m_status_text);
}

bool CFMBaseCtrl::ContinueFiring() { return !fm::LoopStackApplicationQuit(); }

std::string CFMBaseCtrl::AboutText() const {
  const fm::ctl::ControlClass& c = control_class_info();
  return std::string(c.coclass ? c.coclass->name : "") + "\nVersion 3.0";
}

// ---- Persistence -----------------------------------------------------------------------------------------------

void CFMBaseCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  ControlBase::DoPropExchange(px);
  exchange_tag(px);
}

void CFMBaseCtrl::exchange_tag(fm::ctl::PropExchange& px) { fm::exchange_designer_tag(px, m_designer_tag); }

void CFMBaseCtrl::OnResetState() {
  ControlBase::OnResetState();
  ResetProtocolState();
}

// ---- Declaring blocks ------------------------------------------------------------------------------------------

std::vector<fm::EventDecl> protocol_events() {
  return fm::block::protocol_events({EVENT_ControlOut, EVENT_StatusReady, EVENT_RunBlock, EVENT_InvalidateGroup,
                                     EVENT_ErrorOut, EVENT_ValidateGroup, EVENT_ErrorOccurred});
}

fm::EventTable block_event_table(std::string_view name) {
  return fmcore_classes().event_table(name, protocol_events());
}

fm::ctl::ControlClass block_control_class(std::string_view name) { return fmcore_classes().control_class(name); }

void fail_group_allocations_for_test(int count) { g_failing_group_allocations = count; }

void set_help_provider(HelpProvider provider) { g_help_provider = provider; }

}  // namespace fmcore
