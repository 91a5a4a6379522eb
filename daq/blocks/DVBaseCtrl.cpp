// The component protocol of the FmDaq blocks.
#include "daq/blocks/DVBaseCtrl.h"
#include "core/client/DesignerTag.h"

#include <algorithm>
#include <cmath>

#include "platform/com/Memory.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

namespace {

// Handed to the group allocation in each BlockRunState construction; 0 unless the test seam sets
// it.
int g_failing_group_allocations = 0;
// One provider for all blocks of the process, null until set_help_provider is called.
HelpProvider g_help_provider = nullptr;


constexpr LONG kNonFatalBoardErrors[] = {23, 26, 28,  29,  31,  33,  34,  37,  43,  73,  78,  80,  84, 91,
                                         94, 96, 98, 101, 103, 108, 111, 112, 116, 117, 118, 145, 325};

using fm::block::kSystemOutOfMemory;
using fm::block::system_text;

}  // namespace

// Expects the bare board code. Zero is not in the list, so callers test success separately, and a
// code already marked by ReportStatus no longer matches: 23 has become 0x0F000017.
bool IsNonFatal(LONG code) {
  return std::find(std::begin(kNonFatalBoardErrors), std::end(kNonFatalBoardErrors), code) !=
         std::end(kNonFatalBoardErrors);
}

// ---- BlockRunState -----------------------------------------------------------------------------------------------

BlockRunState::BlockRunState(LONG numberOfGroups)
    : m_groups_allocated(fm::block::allocate_groups(m_groups, numberOfGroups, g_failing_group_allocations)) {}

bool BlockRunState::all_groups_valid() const { return fm::block::all_groups_valid(m_groups); }

// ---- Construction ------------------------------------------------------------------------------------------------

CDVBaseCtrl::CDVBaseCtrl(LONG numberOfGroups) : BoardRunState(numberOfGroups) {
  m_install_path = fm::block::read_install_path();
  if (m_install_path.size() > 259) m_install_path.resize(259);  // the 260-byte buffer
  m_designer_tag.clear();
  fm::AcquireLoopStackClient();
  SetInitialSize(16, 16);
  // Construction still completes when the group flags cannot be allocated; the block reports the
  // failure through its status, events and log rather than by an exception.
  if (!m_groups_allocated) {
    m_status_code = kSystemOutOfMemory;
    m_status_text = system_text(kSystemOutOfMemory).value_or(kUnknownError);
    FireBlockEvent(EVENT_ErrorOut, self_dispatch(), m_status_code, m_status_text);
    if (!m_cancel_block) FireBlockEvent(EVENT_ControlOut);
    LogErrorToFile(AmbientDisplayName(), m_status_code, m_status_text);
  }
}

// The release pairs with the AcquireLoopStackClient call in the constructor, one for each block.
CDVBaseCtrl::~CDVBaseCtrl() {
  m_designer_tag.clear();
  fm::ReleaseLoopStackClient();
}

void CDVBaseCtrl::events_ready() { m_events_ready = true; }

// ---- Protocol handlers -------------------------------------------------------------------------------------------

HRESULT CDVBaseCtrl::get_Board(LONG* out) {
  *out = m_board;
  return S_OK;
}

// Putting the same number again still counts as an input arriving, since old and new are not
// compared. InputPut comes last so that a run it may start already sees the new board.
HRESULT CDVBaseCtrl::put_Board(LONG value) {
  m_board = value;
  SetModifiedFlag();
  BoundPropertyChanged(DISPID_Board);
  OnPropertyChanged(DISPID_Board);
  InputPut(DISPID_Board);
  return S_OK;
}

HRESULT CDVBaseCtrl::get_BoardName(BSTR* out) {
  char name[256] = {};  // the library leaves it untouched for a missing board
  fmGetBoardName(m_board, name, static_cast<INT>(sizeof name));
  *out = fm::alloc_bstr_utf8(name);
  return S_OK;
}

HRESULT CDVBaseCtrl::put_CancelBlock(VARIANT_BOOL value) {
  m_cancel_block = value ? TRUE : FALSE;
  SetModifiedFlag();
  return S_OK;
}

fm::block::HelpProvider CDVBaseCtrl::help_provider() const { return g_help_provider; }

// Any call here marks the block as wired, without which TryRunBlock refuses to run. DISPID 0
// stands for the whole block: valid tries a run, invalid fires InvalidateGroup with 0 unless a run
// is under way. Other DISPIDs go to their input group.
HRESULT CDVBaseCtrl::put_PropertyValid(LONG dispid, VARIANT_BOOL valid) {
  m_wired = TRUE;
  if (dispid == DISPID_ControlIn) m_control_in_wired = TRUE;
  if (dispid == 0) {
    if (valid) TryRunBlock();
    else if (!busy()) FireBlockEvent(EVENT_InvalidateGroup, LONG{0});
    return S_OK;
  }
  SetGroupValid(dispid, valid ? TRUE : FALSE);
  return S_OK;
}

// Every flag as VARIANT_TRUE or VARIANT_FALSE; no initial value and no run-time window.
HRESULT CDVBaseCtrl::get_FlowmeshInfo(const VARIANT& varIndex, VARIANT* out) {
  // A BOOL TRUE is 1 while VARIANT_TRUE is -1, so the flags are converted rather than passed on.
  auto flag = [](BOOL b) -> LONG { return b ? VARIANT_TRUE : VARIANT_FALSE; };
  return answer_flowmesh_info(varIndex, out,
                              {flag(m_is_loop), VARIANT_FALSE, flag(m_control_in_wired), flag(m_wired), VARIANT_FALSE});
}

// ---- Validity and the run ----------------------------------------------------------------------------------------

void CDVBaseCtrl::SetGroupValid(DISPID dispid, BOOL valid) {
  const LONG g = GroupOfDispid(dispid);
  // Outputs and unknown DISPIDs have group 0 and are ignored. Groups count from 1 and the flags
  // from 0: Board, group 2, is m_groups[1].
  if (g < 1 || g > group_count()) return;
  m_groups[static_cast<std::size_t>(g - 1)] = valid ? 1 : 0;
  // The flag is already cleared at this point, even during a run; only the event is held back.
  // Once ControlIn is wired, only its own invalidation is announced.
  if (!valid) {
    if (busy()) return;
    if (m_control_in_wired && dispid != DISPID_ControlIn) return;
    FireBlockEvent(EVENT_InvalidateGroup, LONG{0});
    return;
  }
  // A value that has arrived starts the run as soon as its group turns valid, but a wired
  // ControlIn must have arrived too. If another group is still invalid, TryRunBlock does nothing
  // and no event is fired.
  if (m_input_arrived && (!m_control_in_wired || m_control_in_arrived)) {
    TryRunBlock();
    return;
  }
  if (busy()) return;
  // With no arrival pending, the block merely announces that it could run.
  if (all_groups_valid() && CanRun() && m_wired) FireBlockEvent(EVENT_ValidateGroup, LONG{0});
}

// Blocks that override this must pass other DISPIDs on to it, or ControlIn and Board would lose
// their groups.
LONG CDVBaseCtrl::GroupOfDispid(DISPID dispid) {
  if (dispid == DISPID_ControlIn) return 1;
  if (dispid == DISPID_Board) return 2;
  return 0;
}

// TRUE means the conditions held and GuardedRun was called; it does not tell whether the board
// call succeeded, or whether a run already under way kept this one out.
BOOL CDVBaseCtrl::TryRunBlock() {
  if (!all_groups_valid() || !CanRun() || !m_wired) return FALSE;
  GuardedRun();
  return TRUE;
}

void CDVBaseCtrl::GuardedRun() {
  // The block stays alive through handlers that might drop the container's last reference.
  fm::ComPtr<IDispatch> self(self_dispatch());
  // A handler that triggers the block again raises the count to 2, so the nested call skips
  // ExecuteBlock and only counts back down.
  if (++m_busy_count == 1 && m_busy_count.load() == 1) {
    ExecuteBlock();
    // Clearing the arrival flags after the run makes the next run on validation wait for new
    // input.
    m_input_arrived = FALSE;
    m_control_in_arrived = FALSE;
  }
  --m_busy_count;
}

// ---- Status ------------------------------------------------------------------------------------------------------

void CDVBaseCtrl::ReportStatus(IDispatch* sender) {
  // Success still fires ErrorOut, with code 0, so that handlers can clear an earlier error, but it
  // skips the error service and ErrorOccurred.
  if (m_status_code == 0) {
    m_status_text = kNoErrors;
    if (!m_cancel_block) FireBlockEvent(EVENT_ErrorOut, sender, LONG{0}, m_status_text);
    return;
  }
  // The sign tells the source apart: negative codes are system HRESULTs, positive ones are board
  // codes whose text comes from the board library.
  if (m_status_code < 0) {
    m_status_text = system_text(m_status_code).value_or(kUnknownError);
  } else {
    char text[128] = {};
    if (fmGetErrMsg(m_status_code, text, static_cast<INT>(sizeof text)) == fm::devlib::kConfigMissing)
      m_status_text = kConfigMissingText;
    else
      m_status_text = text;
    // The mark is added after the text lookup, which needs the bare number: 23 (0x17) is reported
    // as 0x0F000017. The marked value stays in m_status_code.
    m_status_code |= kBoardCodeMark;
  }
  // CancelBlock silences only ErrorOut; the error service and ErrorOccurred still get the failure.
  if (!m_cancel_block) FireBlockEvent(EVENT_ErrorOut, sender, m_status_code, m_status_text);
  m_error_service.Report(self_dispatch(), m_status_code, m_status_text);
  FireBlockEvent(EVENT_ErrorOccurred, m_status_code, m_status_text);
}

// In run mode the message is not used: ReportStatus derives the text from the code, and the put
// itself returns S_OK.
HRESULT CDVBaseCtrl::PutError(LONG code, std::string_view message) {
  if (!AmbientUserMode()) return ThrowError(code, message);
  m_status_code = code;
  ReportStatus(self_dispatch());
  return S_OK;
}

// ---- Arrays ------------------------------------------------------------------------------------------------------

template <class Source>
HRESULT CDVBaseCtrl::build_array(VARTYPE vt, LONG channels, LONG n, bool two_d, const Source* buffer,
                                 SAFEARRAY** out, VARIANT* var) {
  if (out) *out = nullptr;
  // No samples, no channels or a null buffer give an array of length zero and S_OK, not an error.
  const bool empty = n < 1 || channels < 1 || !buffer;
  const ULONG count = empty ? 0 : static_cast<ULONG>(n);
  const ULONG rows = empty ? 0 : static_cast<ULONG>(channels);
  fm::SafeArray array = two_d ? fm::SafeArray::create(vt, {{rows}, {count}}) : fm::SafeArray::create_vector(vt, count);
  if (!array) return kOutOfMemory;
  const std::size_t total = static_cast<std::size_t>(rows) * (two_d ? count : 1);
  // Two channels of 3 samples copy 6 elements in the 2D case; a 1D array copies just the sample
  // count.
  const std::size_t elements = two_d ? total : count;
  // Memory order is [channel, sample] with the channel fastest: the interleaved order of the buffer.
  if (vt == VT_R4) {
    auto* dst = static_cast<float*>(array.get()->pvData);
    for (std::size_t k = 0; k < elements; ++k) {
      // CountToFloat is virtual, so a block can put its own scaling of raw counts into float
      // arrays.
      if constexpr (std::is_same_v<Source, WORD>) dst[k] = CountToFloat(buffer[k]);
      else dst[k] = buffer[k];
    }
  } else {
    auto* dst = static_cast<LONG*>(array.get()->pvData);
    for (std::size_t k = 0; k < elements; ++k) {
      // Converting a float outside the LONG range is undefined in C++, so NaN, infinities and
      // magnitudes from 2147483648 up become 0. Others lose their fraction: 2.9 gives 2.
      if constexpr (std::is_same_v<Source, WORD>) dst[k] = static_cast<LONG>(buffer[k]);
      else dst[k] = std::isfinite(buffer[k]) && std::fabs(buffer[k]) < 2147483648.0f ? static_cast<LONG>(buffer[k]) : 0;
    }
  }
  // The variant is touched only now, after the allocation has succeeded, and its old content is
  // freed first.
  if (var) {
    VariantClear(var);
    var->vt = static_cast<VARTYPE>(VT_ARRAY | vt);
    var->parray = array.get();
  }
  // Ownership leaves the wrapper here. When both out and var are given they hold the same array,
  // which must be destroyed only once; when neither is given it is destroyed at once.
  SAFEARRAY* psa = array.detach();
  if (out) *out = psa;
  else if (!var) SafeArrayDestroy(psa);
  return S_OK;
}

// One channel satisfies the emptiness test in build_array; the length comes from n alone.
HRESULT CDVBaseCtrl::SamplesToArray1D(VARTYPE vt, LONG n, const WORD* buffer, SAFEARRAY** out, VARIANT* var) {
  return build_array(vt, 1, n, false, buffer, out, var);
}
HRESULT CDVBaseCtrl::SamplesToArray2D(VARTYPE vt, LONG channels, LONG n, const WORD* buffer, SAFEARRAY** out,
                                      VARIANT* var) {
  return build_array(vt, channels, n, true, buffer, out, var);
}
HRESULT CDVBaseCtrl::FloatsToArray1D(VARTYPE vt, LONG n, const float* buffer, SAFEARRAY** out, VARIANT* var) {
  return build_array(vt, 1, n, false, buffer, out, var);
}
HRESULT CDVBaseCtrl::FloatsToArray2D(VARTYPE vt, LONG channels, LONG n, const float* buffer, SAFEARRAY** out,
                                     VARIANT* var) {
  return build_array(vt, channels, n, true, buffer, out, var);
}

float CDVBaseCtrl::BoardCountToVolts(LONG board, LONG range, WORD count) {
  INT configured = 0;
  fmGetConfig(fm::devlib::kBoardInfo, board, 0, 6, &configured);
  // The caller's range is used only for these three answers; any other configured value takes
  // precedence over it. The result starts at 0, which is what a conversion that writes nothing
  // returns.
  if (configured == -1 || configured == 300 || configured == 301) configured = range;
  float volts = 0.0f;
  fmToEngUnits(board, configured, count, &volts);
  return volts;
}

// ---- Pumping, firing, logging ------------------------------------------------------------------------------------

bool CDVBaseCtrl::ContinueFiring() { return !fm::LoopStackApplicationQuit(); }

std::string CDVBaseCtrl::AboutText() const {
  return control_class_info().user_type_name + ", Version 3.0";
}

// ---- Persistence -------------------------------------------------------------------------------------------------

void CDVBaseCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  // Loading and saving both follow this sequence, and the blocks call it before exchanging their
  // own properties, so the version comes ahead of everything else.
  fm::ctl::ExchangeVersion(px, 1, 0);
  ControlBase::DoPropExchange(px);
  fm::ctl::PX_Long(px, "Board", m_board, 0);
  exchange_tag(px);
}

void CDVBaseCtrl::exchange_tag(fm::ctl::PropExchange& px) { fm::exchange_designer_tag(px, m_designer_tag); }

void CDVBaseCtrl::OnResetState() {
  ControlBase::OnResetState();
  // BoardRunState's version zeroes the board, the status code and the cancel flag; the group
  // flags, the wiring and the status text are left as they were.
  ResetProtocolState();
}

// ---- Declaring blocks --------------------------------------------------------------------------------------------

std::vector<fm::EventDecl> protocol_events() {
  return fm::block::protocol_events({EVENT_ControlOut, EVENT_StatusReady, EVENT_RunBlock, EVENT_InvalidateGroup,
                                     EVENT_ErrorOut, EVENT_ValidateGroup, EVENT_ErrorOccurred});
}

fm::EventTable block_event_table(std::string_view name, std::vector<fm::EventDecl> own) {
  std::vector<fm::EventDecl> all = protocol_events();
  // A block's own events are appended after the shared ones, and their DISPIDs must not repeat
  // those: 1 to 5, 0x64 and 0x65 are taken.
  for (auto& e : own) all.push_back(std::move(e));
  return fmdaq_classes().event_table(name, std::move(all));
}

fm::ctl::ControlClass block_control_class(std::string_view name) { return fmdaq_classes().control_class(name); }

void fail_group_allocations_for_test(int count) { g_failing_group_allocations = count; }

void set_help_provider(HelpProvider provider) { g_help_provider = provider; }

}  // namespace fmdaq
