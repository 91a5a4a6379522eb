// The second-generation component protocol.
#include "math/base/MathBaseCtrl.h"
#include "core/client/DesignerTag.h"

#include <cctype>
#include <limits>

#include "platform/win/Window.h"

namespace fmmath {

namespace {

int g_failing_group_allocations = 0;
HelpProvider g_help_provider = nullptr;

constexpr LONG kDivideByZero = static_cast<LONG>(0x80071F40);

using fm::block::kSystemOutOfMemory;
using fm::block::system_text;

}  // namespace

// Blocks keep a reference to their profile, not a copy, so a profile must outlive every block
// built on it. The function-local static does.
const BaseProfile& math_profile() {
  static const BaseProfile profile{};
  return profile;
}

std::vector<fm::EventDecl> protocol_events(const ProtocolNumbering& n) {
  // The list is positional and follows the order of the Event enumeration, not the order of the
  // numbers.
  return fm::block::protocol_events(
      {n.ControlOut, n.StatusReady, n.RunBlock, n.InvalidateGroup, n.ErrorOut, n.ValidateGroup, n.ErrorOccurred});
}

// ---- Construction ----------------------------------------------------------------------------------------------

CFMBaseMathCtrl::CFMBaseMathCtrl(LONG numberOfGroups, const BaseProfile& profile) : m_profile(profile) {
  const bool allocated = fm::block::allocate_groups(m_groups, numberOfGroups, g_failing_group_allocations);
  // The defaults are set before the failure branch, which then overwrites the text.
  m_status_text = kNoErrors;
  m_install_path = fm::block::read_install_path();
  // No container has connected yet, so the events reach nobody and the log line is the record.
  if (!allocated) {
    m_status_code = m_profile.no_memory_code;
    m_status_text = system_text(kSystemOutOfMemory).value_or(kUnknownError);
    FireBlockEvent(Event::ErrorOut, self_dispatch(), m_status_code, m_status_text);
    FireBlockEvent(Event::ErrorOccurred, m_status_code, m_status_text);
    if (!m_cancel_block) FireBlockEvent(Event::ControlOut);
    LogErrorToFile(AmbientDisplayName(), m_status_code, m_status_text);
  }
  // Done after a failed allocation too, because the destructor releases the client
  // unconditionally.
  fm::AcquireLoopStackClient();
  SetInitialSize(16, 16);
}

CFMBaseMathCtrl::~CFMBaseMathCtrl() {
  fm::ReleaseLoopStackClient();
  m_designer_tag.clear();
}

// ---- Protocol handlers -----------------------------------------------------------------------------------------

HRESULT CFMBaseMathCtrl::put_CancelBlock(LONG value) {
  // ReportStatus clears this flag just before it fires RunBlock, so for blocks that report that
  // way a cancel counts only when it is put from then on, typically by a RunBlock handler.
  m_cancel_block = value;
  SetModifiedFlag();
  return S_OK;
}

fm::block::HelpProvider CFMBaseMathCtrl::help_provider() const { return g_help_provider; }

HRESULT CFMBaseMathCtrl::put_PropertyValid(LONG dispidProperty, VARIANT_BOOL valid) {
  // Any put marks the block as wired, even one that says invalid. It comes first because
  // TryRunBlock refuses an unwired block.
  m_wired = TRUE;
  if (dispidProperty == 0) {
    // The whole block; unlike the first generation, a wired ControlIn does not hold the invalidation back.
    if (valid) TryRunBlock();
    else if (!busy()) FireBlockEvent(Event::InvalidateGroup, LONG{0});
    return S_OK;
  }
  // Must precede SetGroupValid, which reads this flag to decide whether arrived data still has to
  // wait for ControlIn.
  if (dispidProperty == m_profile.numbering.ControlIn) m_control_in_wired = TRUE;
  SetGroupValid(dispidProperty, valid);
  return S_OK;
}

// This generation is never a loop, has no initial value and no run-time window.
HRESULT CFMBaseMathCtrl::get_FlowmeshInfo(const VARIANT& varIndex, VARIANT* out) {
  return answer_flowmesh_info(varIndex, out, {FALSE, FALSE, m_control_in_wired, m_wired, FALSE});
}

HRESULT copy_value(fm::Variant& into, const VARIANT& value) {
  // Copying aside first also keeps the call correct when value is the very variant being replaced.
  fm::Variant copy;
  if (HRESULT hr = copy.copy_from(value); FAILED(hr)) return hr;
  into = std::move(copy);
  return S_OK;
}

HRESULT CFMBaseMathCtrl::PutInput(fm::Variant& input, const VARIANT& value, DISPID dispid) {
  // A failed copy returns before anything is marked or announced. The arrival comes last, so
  // whatever it sets off already finds the new value stored.
  if (HRESULT hr = copy_value(input, value); FAILED(hr)) return hr;
  SetModifiedFlag();
  ReportPropertyChange(dispid);
  InputPut(dispid);
  return S_OK;
}

HRESULT CFMBaseMathCtrl::PutValue(fm::Variant& into, const VARIANT& value) {
  if (HRESULT hr = copy_value(into, value); FAILED(hr)) return hr;
  SetModifiedFlag();
  return S_OK;
}

HRESULT CFMBaseMathCtrl::PutOption(bool& option, VARIANT_BOOL value, DISPID dispid) {
  // Any non-zero value counts as true, not just VARIANT_TRUE (-1).
  option = value != 0;
  SetModifiedFlag();
  ReportPropertyChange(dispid);
  return S_OK;
}

// ---- Validity and the run --------------------------------------------------------------------------------------

// No design-time test here: an unwired block never runs, and blocks answer CanRun with the user mode.
void CFMBaseMathCtrl::SetGroupValid(DISPID dispid, BOOL valid) {
  // Groups count from 1 and the flags from 0: with two groups, 1 and 2 reach elements 0 and 1,
  // while 0 (no input) and 3 are ignored.
  const LONG g = GroupOfDispid(dispid);
  if (g < 1 || g > group_count()) return;
  m_groups[static_cast<std::size_t>(g - 1)] = valid ? 1 : 0;
  if (valid) {
    // Data has arrived and, if ControlIn is wired, so has its signal. TryRunBlock still makes its
    // own tests, and when it refuses, for instance because another group is invalid, no
    // ValidateGroup is fired either.
    if (m_input_arrived && (!m_control_in_wired || m_control_in_arrived)) {
      TryRunBlock();
      return;
    }
    if (busy() || !all_groups_valid() || !CanRun() || !m_wired) return;
    // Every input is valid again but no data came: the outputs are valid without a run.
    FireBlockEvent(Event::ValidateGroup, LONG{0});
    return;
  }
  if (busy()) return;
  // With ControlIn wired, only ControlIn declares the outputs stale. The flag of the other input
  // is already cleared above, so it still holds back a run.
  if (m_control_in_wired && dispid != m_profile.numbering.ControlIn) return;
  FireBlockEvent(Event::InvalidateGroup, LONG{0});
}

// A block overrides this to map its own inputs; one left at 0 is ignored by SetGroupValid.
LONG CFMBaseMathCtrl::GroupOfDispid(DISPID dispid) { return dispid == m_profile.numbering.ControlIn ? 1 : 0; }

BOOL CFMBaseMathCtrl::TryRunBlock() {
  // FALSE means the conditions for a run were not met. A nested call that is dropped still returns
  // TRUE: a handler that calls back during ExecuteBlock raises the count to 2, skips the work and
  // lowers it to 1 again.
  if (!all_groups_valid() || !CanRun() || !m_wired) return FALSE;
  // A handler may drop the last reference of the block during its own run.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // Only the outermost run proceeds; a nested one keeps the arrival flags.
  if (++m_busy_count == 1) {
    ExecuteBlock();
    m_input_arrived = FALSE;
    m_control_in_arrived = FALSE;
  }
  // Touches a member, so it has to happen while hold still keeps the block alive; hold lets go
  // only when the function returns.
  --m_busy_count;
  return TRUE;
}

void CFMBaseMathCtrl::DrawBitmap(HDC, const RECT&, const RECT&, int) {}

// BusyCount and CancelBlock are left as they are.
void CFMBaseMathCtrl::ResetProtocolState() {
  // The group flags, the arrival flags and the status text stay too. With m_wired cleared, the
  // block cannot run until it is marked wired again.
  m_control_in = 1;
  m_control_in_wired = FALSE;
  m_wired = FALSE;
  m_status_code = 0;
}

// ---- Status ----------------------------------------------------------------------------------------------------

DISPID CFMBaseMathCtrl::event_dispid(Event event) const {
  // Code fires events by meaning and the profile supplies the number: ValidateGroup is 100 in the
  // default numbering, but another deliverable may use a different one.
  const ProtocolNumbering& n = m_profile.numbering;
  switch (event) {
    case Event::ControlOut: return n.ControlOut;
    case Event::StatusReady: return n.StatusReady;
    case Event::RunBlock: return n.RunBlock;
    case Event::InvalidateGroup: return n.InvalidateGroup;
    case Event::ErrorOut: return n.ErrorOut;
    case Event::ValidateGroup: return n.ValidateGroup;
    case Event::ErrorOccurred: return n.ErrorOccurred;
  }
  return DISPID_UNKNOWN;
}

void CFMBaseMathCtrl::ResolveStatusText() {
  if (m_status_code == 0) {
    m_status_text = kNoErrors;
    return;
  }
  // A positive code keeps the text the block set.
  if (m_status_code < 0) {
    // The system's text wins. The divide-by-zero text is used only if there is none, the profile
    // allows it and the code matches; any other code without a text reads as unknown. 0x80071F40
    // gets here because its top bit makes it negative as a LONG.
    m_status_text = system_text(static_cast<DWORD>(m_status_code))
                        .value_or(m_profile.divide_by_zero_text && m_status_code == kDivideByZero ? kDivideByZeroError
                                                                                      : kUnknownError);
  }
}

void CFMBaseMathCtrl::ReportToErrorService() { m_error_service.Report(self_dispatch(), m_status_code, m_status_text); }

void CFMBaseMathCtrl::fire_cancel_groups() {
  // The default profile lists just group 0, so a cancelled run fires a single ValidateGroup(0).
  for (LONG group : m_profile.cancel_groups) FireBlockEvent(Event::ValidateGroup, group);
}

void CFMBaseMathCtrl::ReportStatus(IDispatch* pObject) {
  // The text is resolved first because both the error service and the events pass it on.
  ResolveStatusText();
  if (m_status_code != 0) ReportToErrorService();
  // Cleared right before RunBlock, so a cancel left from an earlier run cannot suppress this
  // report, while a RunBlock handler can still set it for FireReportEvents to see.
  m_cancel_block = FALSE;
  if (m_status_code == 0) FireBlockEvent(Event::RunBlock);  // the outputs are computed and can be read
  FireReportEvents(pObject);
}

void CFMBaseMathCtrl::FireReportEvents(IDispatch* pObject) {
  // Tested once: a cancelled run sends neither ErrorOut nor ControlOut, and a cancel put by a
  // handler of the events below no longer stops them.
  if (m_cancel_block) {
    fire_cancel_groups();
    return;
  }
  // In the default numbering a failed run fires 100, 5, 101, 1 here and 5, 101, 100, 1 in the
  // other order. A successful one fires 2, 5, 1 or 5, 2, 1.
  if (m_profile.order == ReportOrder::ResultFirst) {
    if (m_status_code == 0) FireBlockEvent(Event::StatusReady);
    else FireBlockEvent(Event::ValidateGroup, LONG{1});
    FireBlockEvent(Event::ErrorOut, pObject, m_status_code, m_status_text);
    if (m_status_code != 0) FireBlockEvent(Event::ErrorOccurred, m_status_code, m_status_text);
  } else {
    FireBlockEvent(Event::ErrorOut, pObject, m_status_code, m_status_text);
    if (m_status_code == 0) {
      FireBlockEvent(Event::StatusReady);
    } else {
      FireBlockEvent(Event::ErrorOccurred, m_status_code, m_status_text);
      FireBlockEvent(Event::ValidateGroup, LONG{1});
    }
  }
  FireBlockEvent(Event::ControlOut);
}

// CancelBlock is not cleared here: the block cleared it before its own RunBlock.
void CFMBaseMathCtrl::ReportComparisonStatus(IDispatch* pObject) {
  ResolveStatusText();
  if (m_status_code != 0) ReportToErrorService();
  if (m_cancel_block) {
    fire_cancel_groups();
    return;
  }
  // Unlike FireReportEvents, StatusReady is fired whatever the status, no ValidateGroup(1) marks a
  // failure, and the profile's order plays no part.
  FireBlockEvent(Event::StatusReady);
  FireBlockEvent(Event::ErrorOut, pObject, m_status_code, m_status_text);
  if (m_status_code != 0) FireBlockEvent(Event::ErrorOccurred, m_status_code, m_status_text);
  FireBlockEvent(Event::ControlOut);
}

bool CFMBaseMathCtrl::ContinueFiring() { return !fm::LoopStackApplicationQuit(); }

std::string CFMBaseMathCtrl::AboutText() const { return control_class_info().user_type_name + ", Version 3.0"; }

// ---- Value helpers ---------------------------------------------------------------------------------------------

void CFMBaseMathCtrl::VariantToBool(VARIANT& value) {
  if (value.vt != VT_BSTR) return;
  constexpr long long kLongMax = std::numeric_limits<LONG>::max();
  constexpr long long kLongMin = std::numeric_limits<LONG>::min();
  // The text is copied out because VariantClear below frees the string.
  const std::string text = fm::bstr_to_utf8(value.bstrVal);
  // strtol's reading: white space, a sign, then digits up to the first other character.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t digits_from = i;
  long long number = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    // Digits are added only while the number is at most 2^31, so it stays below about 2.2e10 and
    // cannot overflow. Later digits are skipped, and the value is already large enough to
    // saturate.
    if (number <= kLongMax + 1) number = number * 10 + (text[i] - '0');
    ++i;
  }
  VariantClear(&value);
  // At least one digit was read: "-12abc" gives -12 and "1.5" gives 1. A lone "+" has none and
  // falls through to the word test, where it counts as TRUE.
  if (i > digits_from) {
    // Out of range saturates, as strtol does.
    long long n = negative ? -number : number;
    if (n > kLongMax) n = kLongMax;
    if (n < kLongMin) n = kLongMin;
    value.vt = VT_I4;
    value.lVal = static_cast<LONG>(n);
    return;
  }
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  std::string word = text.substr(b, e - b);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  value.vt = VT_BOOL;
  value.boolVal = (word.empty() || word == "false") ? VARIANT_FALSE : VARIANT_TRUE;
}

void CFMBaseMathCtrl::ApplyBorderStyle(HWND window, int style) {
  if (!window) return;
  LONG ex = GetWindowLong(window, GWL_EXSTYLE);
  // All three edge styles are removed first, so changing from one style to another does not pile
  // them up. Style 1 adds none back and ends with the plain WS_BORDER.
  ex &= ~static_cast<LONG>(WS_EX_STATICEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME);
  if (style == 2) ex |= WS_EX_CLIENTEDGE;
  else if (style == 3) ex |= WS_EX_DLGMODALFRAME;
  else if (style == 4) ex |= WS_EX_STATICEDGE | WS_EX_CLIENTEDGE;
  SetWindowLong(window, GWL_EXSTYLE, ex);
  LONG s = GetWindowLong(window, GWL_STYLE);
  if (style == 0) s &= ~static_cast<LONG>(WS_BORDER);
  else s |= static_cast<LONG>(WS_BORDER);
  SetWindowLong(window, GWL_STYLE, s);
  // Windows caches the frame, so the new style bits need SWP_FRAMECHANGED to take effect. The zero
  // position and size are ignored because of the NOMOVE and NOSIZE flags, but SWP_SHOWWINDOW also
  // makes a hidden window visible.
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

// ---- Persistence -----------------------------------------------------------------------------------------------

void CFMBaseMathCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  ControlBase::DoPropExchange(px);
  exchange_tag(px);
}

void CFMBaseMathCtrl::exchange_tag(fm::ctl::PropExchange& px) { fm::exchange_designer_tag(px, m_designer_tag); }

void CFMBaseMathCtrl::OnResetState() {
  ControlBase::OnResetState();
  // A virtual call, so a block that overrides ResetProtocolState has its own state reset here as
  // well.
  ResetProtocolState();
}

// ---- Seams -----------------------------------------------------------------------------------------------------

void fail_group_allocations_for_test(int count) { g_failing_group_allocations = count; }

// One provider serves all blocks, and help_provider() reads it at each call, so a change also
// reaches blocks that already exist.
void set_help_provider(HelpProvider provider) { g_help_provider = provider; }

}  // namespace fmmath
