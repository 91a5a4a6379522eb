// The component protocol of the FmCore blocks.
#include "core/blocks/FMBaseCtrl.h"
#include "core/client/DesignerTag.h"

#include <cstdio>
#include <ctime>

#include "platform/com/SystemMessages.h"
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/TextFiles.h"
#include "platform/win/Clock.h"

namespace fmcore {

namespace {

int g_failing_group_allocations = 0;
HelpProvider g_help_provider = nullptr;

constexpr LONG kDefaultSizeTwips = 240;  // 16 pixels
constexpr LONG kSystemOutOfMemory = 14;  // ERROR_OUTOFMEMORY

// The system's text for a code without its trailing white space and line ends.
std::optional<std::string> system_text(LONG code) {
  auto text = fm::system_message(static_cast<DWORD>(code));
  if (!text) return std::nullopt;
  while (!text->empty() && (text->back() == ' ' || text->back() == '\t' || text->back() == '\r' ||
                            text->back() == '\n'))
    text->pop_back();
  return text;
}

// A VT_BOOL carrying the stored value as it is (1 for a flag the block set itself).
void store_raw_bool(VARIANT* out, LONG value) {
  out->vt = VT_BOOL;
  out->boolVal = static_cast<VARIANT_BOOL>(value);
}

}  // namespace

// ---- Construction ----------------------------------------------------------------------------------------------

CFMBaseCtrl::CFMBaseCtrl(LONG numberOfGroups) {
  // 1. the group flags
  bool allocated = true;
  if (g_failing_group_allocations > 0) {
    --g_failing_group_allocations;
    allocated = false;
  } else {
    try {
      m_groups.assign(static_cast<std::size_t>(numberOfGroups > 0 ? numberOfGroups : 0), 1);
    } catch (const std::bad_alloc&) {
      allocated = false;
    }
  }
  // 2. the protocol state (the members' initialisers), 3. the install path
  m_status_text = kNoErrors;
  m_install_path = fm::reg::read_string(HKEY_LOCAL_MACHINE, kInstallPathKey, "PATH").value_or(kDefaultInstallPath);
  // 4. a block without group flags says so; no container has connected yet, so the log line is the record
  if (!allocated) {
    m_groups.clear();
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

HRESULT CFMBaseCtrl::get_ControlIn(VARIANT* out) {
  store_raw_bool(out, m_control_in);
  return S_OK;
}

// An arrival counts whether or not the value converts; the put never marks the settings modified.
HRESULT CFMBaseCtrl::put_ControlIn(const VARIANT& value) {
  fm::Variant b;
  if (SUCCEEDED(VariantChangeType(&b, &value, 0, VT_BOOL))) m_control_in = b.boolVal;
  m_input_arrived = TRUE;
  m_control_in_arrived = TRUE;
  SetGroupValid(DISPID_ControlIn, TRUE);
  return S_OK;
}

HRESULT CFMBaseCtrl::get_StatusCode(LONG* out) {
  *out = m_status_code;
  return S_OK;
}

HRESULT CFMBaseCtrl::put_StatusCode(LONG value) {
  m_status_code = value;
  SetModifiedFlag();
  return S_OK;
}

HRESULT CFMBaseCtrl::get_CancelBlock(VARIANT_BOOL* out) {
  *out = m_cancel_block ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CFMBaseCtrl::put_CancelBlock(LONG value) {
  m_cancel_block = value;
  SetModifiedFlag();
  return S_OK;
}

HRESULT CFMBaseCtrl::put_InvalidProperty(LONG dispid) {
  if (dispid == DISPID_ControlIn) m_control_in_wired = TRUE;
  SetGroupValid(dispid, FALSE);
  m_wired = TRUE;
  return S_OK;
}

HRESULT CFMBaseCtrl::ShowHelp() {
  if (g_help_provider)
    g_help_provider(fm::ctl::main_window(), m_install_path + "\\Flowmesh.chm", HH_HELP_CONTEXT,
                    static_cast<DWORD_PTR>(m_help_context_id));
  return S_OK;
}

HRESULT CFMBaseCtrl::QuickHelp() { return ShowHelp(); }

HRESULT CFMBaseCtrl::ShowPropertyPages(VARIANT_BOOL* out) {
  *out = OpenPropertyFrame() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CFMBaseCtrl::get_PropertyValid(LONG dispidProperty, VARIANT_BOOL* out) {
  const LONG g = GroupOfDispid(dispidProperty);
  const bool valid = g < 1 || g > group_count() || m_groups[static_cast<std::size_t>(g - 1)] != 0;
  *out = valid ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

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
  fm::Variant index;
  if (FAILED(VariantChangeType(&index, &varIndex, 0, VT_I4))) return S_OK;  // VT_EMPTY
  switch (static_cast<FlowmeshInfoIndex>(index.lVal)) {
    using enum FlowmeshInfoIndex;
    case DefaultWidth:
    case DefaultHeight:
      out->vt = VT_I4;
      out->lVal = kDefaultSizeTwips;
      return S_OK;
    case IsLoop: store_raw_bool(out, m_is_loop); return S_OK;
    case HasInitialValue: store_raw_bool(out, m_has_initial_value); return S_OK;
    case ControlInWired: store_raw_bool(out, m_control_in_wired); return S_OK;
    case Wired: store_raw_bool(out, m_wired); return S_OK;
    case HasRunTimeUi: store_raw_bool(out, this->HasRunTimeUi()); return S_OK;
    case DesignerTag: return VariantCopy(out, &m_designer_tag);
    default: return S_OK;
  }
}

HRESULT CFMBaseCtrl::put_FlowmeshInfo(const VARIANT& varIndex, const VARIANT& value) {
  fm::Variant index;
  if (FAILED(VariantChangeType(&index, &varIndex, 0, VT_I4))) return S_OK;
  switch (static_cast<FlowmeshInfoIndex>(index.lVal)) {
    using enum FlowmeshInfoIndex;
    case ControlInWired:
    case Wired: {
      fm::Variant b;
      if (FAILED(VariantChangeType(&b, &value, 0, VT_BOOL))) return S_OK;
      (static_cast<FlowmeshInfoIndex>(index.lVal) == FlowmeshInfoIndex::ControlInWired ? m_control_in_wired : m_wired) = b.boolVal;
      return S_OK;
    }
    case DesignerTag: {
      fm::Variant copy;
      const HRESULT hr = copy.copy_from(value);
      if (SUCCEEDED(hr)) m_designer_tag = std::move(copy);
      return hr;
    }
    default:
      return S_OK;  // the others are read-only
  }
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

void CFMBaseCtrl::PumpMessages() { fm::LoopStackYieldBlock(); }

bool CFMBaseCtrl::ContinueFiring() { return !fm::LoopStackApplicationQuit(); }

std::string CFMBaseCtrl::AboutText() const {
  const fm::ctl::ControlClass& c = control_class_info();
  return std::string(c.coclass ? c.coclass->name : "") + "\nVersion 3.0";
}

void CFMBaseCtrl::LogErrorToFile(std::string_view displayName, LONG code, std::string_view text) {
  const std::string folder =
      fm::reg::read_string(HKEY_LOCAL_MACHINE, kErrorLogKey, "PATH").value_or(kDefaultInstallPath);
  char when[128] = {};
  const std::tm tm = fm::clock_local_tm(fm::clock_unix_seconds());
  std::strftime(when, sizeof when, "%c", &tm);
  std::string line = std::string(when) + ", " + std::string(displayName) + ", " + std::to_string(code) + ", " +
                     std::string(text) + "\n";
  fm::append_text(fm::map_path(folder + "\\Error.txt"), line);  // nothing is reported when it cannot be written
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

fm::DispatchTable make_block_dispatch_table(const IID& iid, std::string_view name, fm::MemberList own,
                                            fm::MemberList protocol, DISPID default_member) {
  return fm::DispatchTable(iid, "_D" + std::string(name), fm::join({std::move(own), std::move(protocol)}),
                           default_member);
}

std::vector<fm::EventDecl> protocol_events() {
  return {
      {"ControlOut", EVENT_ControlOut, {}},
      {"StatusReady", EVENT_StatusReady, {}},
      {"RunBlock", EVENT_RunBlock, {}},
      {"InvalidateGroup", EVENT_InvalidateGroup, {VT_I4}},
      {"ErrorOut", EVENT_ErrorOut, {VT_DISPATCH, VT_I4, VT_BSTR}},
      {"ValidateGroup", EVENT_ValidateGroup, {VT_I4}},
      {"ErrorOccurred", EVENT_ErrorOccurred, {VT_I4, VT_BSTR}},
  };
}

fm::EventTable block_event_table(std::string_view name) {
  return fmcore_classes().event_table(name, protocol_events());
}

fm::ctl::ControlClass block_control_class(std::string_view name) { return fmcore_classes().control_class(name); }

void fail_group_allocations_for_test(int count) { g_failing_group_allocations = count; }

void set_help_provider(HelpProvider provider) { g_help_provider = provider; }

}  // namespace fmcore
