// FlError's component base.
#include "system/flerror/ErrBaseCtrl.h"

#include "core/client/DesignerTag.h"
#include "core/client/LoopStackClient.h"
#include "platform/gdi/Dib.h"
#include "system/flerror/FlErrorClasses.h"

namespace flerror {

namespace {

fm::block::HelpProvider g_help_provider = nullptr;
int g_failing_group_allocations = 0;

}  // namespace

// Takes one reference on the loop stack client, which the destructor gives back.
CErrBaseCtrl::CErrBaseCtrl(LONG numberOfGroups) {
  // A block without its flags is still made; nothing is reported.
  fm::block::allocate_groups(m_groups, numberOfGroups, g_failing_group_allocations);
  m_install_path = fm::block::read_install_path();
  fm::AcquireLoopStackClient();
  SetInitialSize(16, 16);
}

CErrBaseCtrl::~CErrBaseCtrl() {
  fm::ReleaseLoopStackClient();
  m_designer_tag.clear();
}

void CErrBaseCtrl::set_help_provider(fm::block::HelpProvider provider) { g_help_provider = provider; }
fm::block::HelpProvider CErrBaseCtrl::help_provider() const { return g_help_provider; }

// ---- Protocol handlers -----------------------------------------------------------------------------------------

HRESULT CErrBaseCtrl::put_ControlIn(const VARIANT& value) {
  // A value that does not convert leaves the previous flag in place. Nothing runs from here: the
  // arrival flags set below only let a later valid PropertyValid start the run through
  // SetGroupValid.
  fm::Variant flag;
  if (SUCCEEDED(VariantChangeType(&flag, &value, 0, VT_BOOL))) m_control_in = flag.boolVal;
  m_input_arrived = TRUE;
  m_control_in_arrived = TRUE;
  ApplyInputs();
  return S_OK;
}

HRESULT CErrBaseCtrl::put_CancelBlock(LONG value) {
  m_cancel_block = value;
  SetModifiedFlag();
  return S_OK;
}

HRESULT CErrBaseCtrl::put_PropertyValid(LONG dispidProperty, VARIANT_BOOL valid) {
  // Set before anything else, since TryRunBlock refuses to run an unwired block. Dispid 0 stands
  // for the whole block here, while other ids address one input group.
  m_wired = TRUE;
  if (dispidProperty == 0) {
    if (valid) TryRunBlock();  // FALSE for the whole block does nothing
    return S_OK;
  }
  if (dispidProperty == DISPID_ControlIn) {
    // Must precede SetGroupValid, which asks for a delivered ControlIn value only once this flag
    // is set.
    m_control_in_wired = TRUE;
    SetGroupValid(DISPID_ControlIn, valid);
    return S_OK;
  }
  SetGroupValid(dispidProperty, valid);
  return S_OK;
}

HRESULT CErrBaseCtrl::get_FlowmeshInfo(const VARIANT& varIndex, VARIANT* out) {
  fm::Variant index;
  // An index that does not convert, or one that is not listed below, returns S_OK and leaves the
  // caller's out value untouched.
  if (FAILED(VariantChangeType(&index, &varIndex, 0, VT_I4))) return S_OK;
  switch (static_cast<fm::FlowmeshInfoIndex>(index.lVal)) {
    using enum fm::FlowmeshInfoIndex;
    case DefaultWidth:
    case DefaultHeight:
      out->vt = VT_I4;
      out->lVal = index.lVal == 1 ? kDefaultWidthTwips : kDefaultHeightTwips;
      return S_OK;
    case IsLoop:
    case HasInitialValue: fm::block::store_raw_bool(out, 0); return S_OK;
    case ControlInWired: fm::block::store_raw_bool(out, m_control_in_wired); return S_OK;
    case Wired: fm::block::store_raw_bool(out, m_wired); return S_OK;
    case HasRunTimeUi: fm::block::store_raw_bool(out, 1); return S_OK;
    case DesignerTag: return VariantCopy(out, &m_designer_tag);
    default: return S_OK;
  }
}

// ---- Validity and the run --------------------------------------------------------------------------------------

void CErrBaseCtrl::SetGroupValid(DISPID dispid, BOOL valid) {
  // Groups count from 1 while the vector counts from 0, so group 3 is stored at index 2. A dispid
  // without a group maps to 0 and is dropped here.
  const LONG g = GroupOfDispid(dispid);
  if (g < 1 || g > group_count()) return;
  m_groups[static_cast<std::size_t>(g - 1)] = valid ? 1 : 0;
  if (valid && m_input_arrived && (!m_control_in_wired || m_control_in_arrived)) TryRunBlock();
}

// A block with more inputs overrides this and passes unknown ids back here.
LONG CErrBaseCtrl::GroupOfDispid(DISPID dispid) { return dispid == DISPID_ControlIn ? 1 : 0; }

BOOL CErrBaseCtrl::TryRunBlock() {
  // Runs only when each group is valid, CanRun agrees and the block is wired. With a wired
  // ControlIn and flags 1, 1, 1 the run starts and leaves 0, 1, 1, so the next attempt returns
  // FALSE until ControlIn is marked valid again.
  if (!fm::block::all_groups_valid(m_groups) || !CanRun() || !m_wired) return FALSE;
  // A wired ControlIn must be delivered again before the next run.
  if (m_control_in_wired) {
    const LONG g = GroupOfDispid(DISPID_ControlIn);
    if (g >= 1 && g <= group_count()) m_groups[static_cast<std::size_t>(g - 1)] = 0;
  }
  // Keeps the block alive if its own run drops the last outside reference.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // A nested call raises the count to 2 and skips the run, yet still returns TRUE. The arrival
  // flags are cleared by the outer call alone.
  if (++m_busy_count == 1) {
    ExecuteBlock();
    m_input_arrived = FALSE;
    m_control_in_arrived = FALSE;
  }
  --m_busy_count;
  return TRUE;
}

void CErrBaseCtrl::DrawBitmap(HDC dc, const RECT& bounds, int bitmapId) {
  const std::span<const std::uint8_t> resource = bitmap_resource(bitmapId);
  // The bitmap is owned here and is deleted at the end even when no memory DC could be made.
  HBITMAP bitmap = fm::gdi::bitmap_from_packed_dib(resource.data(), resource.size());
  if (!bitmap) return;
  HDC memory = CreateCompatibleDC(dc);
  if (memory) {
    BITMAP info{};
    GetObject(bitmap, sizeof info, &info);
    HGDIOBJ old = SelectObject(memory, bitmap);
    StretchBlt(dc, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, memory, 0, 0,
               info.bmWidth, info.bmHeight, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  DeleteObject(bitmap);
}

// Event firing stops once the loop stack reports that the application is quitting.
bool CErrBaseCtrl::ContinueFiring() { return !fm::LoopStackApplicationQuit(); }

// ---- Persistence -----------------------------------------------------------------------------------------------

void CErrBaseCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  ControlBase::DoPropExchange(px);
  fm::exchange_designer_tag(px, m_designer_tag);
}

void CErrBaseCtrl::OnResetState() {
  ControlBase::OnResetState();
  m_control_in_wired = FALSE;
  // Back to the value that stands before the first put.
  m_control_in = 1;
  m_wired = FALSE;
  m_cancel_block = FALSE;
}

std::vector<fm::EventDecl> protocol_events(std::vector<fm::EventDecl> own) {
  std::vector<fm::EventDecl> events = {
      {"ControlOut", EVENT_ControlOut, {}},
      {"RunBlock", EVENT_RunBlock, {}},
      {"InvalidateGroup", EVENT_InvalidateGroup, {VT_I4}},
      {"ErrorOut", EVENT_ErrorOut, {VT_DISPATCH, VT_I4, VT_BSTR}},
      {"ValidateGroup", EVENT_ValidateGroup, {VT_I4}},
  };
  // The base's ids 1 to 5 stay in front; the list was passed by value, so its entries can be moved
  // out.
  for (fm::EventDecl& e : own) events.push_back(std::move(e));
  return events;
}

}  // namespace flerror
