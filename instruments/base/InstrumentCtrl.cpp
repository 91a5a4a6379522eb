// The instruments' protocol core.
#include "instruments/base/InstrumentCtrl.h"

#include "instruments/base/ViClasses.h"
#include "platform/win/Window.h"

namespace fmvi {

namespace {

// Carries an instrument through its run: a value input's put counts as group 2, and once the base
// lets the block run, ExecuteBlock fires RunBlock, gives handlers the chance to cancel, then
// reports status, data and completion in that order. Refuse turns a bad value into an exception
// or, on a wired block, into a status report. The derived class supplies the data event, the
// stored settings and the picture through hooks. Runs and refusals share the status code and text,
// so each run clears them first.
constexpr LONG kTwipsPerPixel = 15;

fmmath::BaseProfile make_profile() {
  fmmath::BaseProfile p;
  p.numbering.ControlOut = 0x10001;
  p.numbering.StatusReady = 0x10002;
  p.numbering.RunBlock = 0x10003;
  p.numbering.InvalidateGroup = 0x10004;
  p.numbering.ErrorOut = 0x10005;
  p.numbering.ValidateGroup = 0x10006;
  p.numbering.ErrorOccurred = 0x10007;
  p.cancel_groups = {0};
  return p;
}

}  // namespace

// The profile is built on the first call and then shared, so callers may keep the reference.
const fmmath::BaseProfile& instrument_profile() {
  static const fmmath::BaseProfile profile = make_profile();
  return profile;
}

std::vector<fm::EventDecl> instrument_events() { return fmmath::protocol_events(instrument_profile().numbering); }

LONG class_help_context(const char* coclass) {
  const fmclasses::ControlEntry* e = vi_classes().find(coclass);
  return e ? e->help_context : fmmath::kDefaultHelpContext;
}

std::string class_about_text(const char* coclass) {
  const fmclasses::ControlEntry* e = vi_classes().find(coclass);
  return e ? e->about_text : std::string(coclass) + "\nVersion 1.0";
}

CInstrumentCtrl::CInstrumentCtrl(std::vector<DISPID> value_inputs, LONG width_px, LONG height_px)
    : CFMBaseMathCtrl(2, instrument_profile()),
      m_value_inputs(std::move(value_inputs)),
      m_width_px(width_px),
      m_height_px(height_px) {
  SetInitialSize(width_px, height_px);
}

HRESULT CInstrumentCtrl::get_FlowmeshInfo(const VARIANT& varIndex, VARIANT* out) {
  fm::Variant index;
  // The index may come as another type, so the text "2" is read as 2; one that does not convert
  // goes to the base.
  if (SUCCEEDED(VariantChangeType(&index, &varIndex, 0, VT_I4))) {
    switch (index.lVal) {
      case 1:
      case 2:
        out->vt = VT_I4;
        // The constructor's size is what counts here: 24 pixels answer 24 * 15 = 360 twips.
        out->lVal = (index.lVal == 1 ? m_width_px : m_height_px) * kTwipsPerPixel;
        return S_OK;
      case 7:
        out->vt = VT_BOOL;
        out->boolVal = VARIANT_TRUE;
        return S_OK;
      default:
        break;
    }
  }
  return CFMBaseMathCtrl::get_FlowmeshInfo(varIndex, out);
}

LONG CInstrumentCtrl::GroupOfDispid(DISPID dispid) {
  for (DISPID d : m_value_inputs)
    if (d == dispid) return 2;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

void CInstrumentCtrl::ExecuteBlock() {
  ClearStatus();
  // Cleared before RunBlock fires, so that only a cancel made during that event counts; a leftover
  // TRUE would stop this run.
  m_cancel_block = FALSE;
  FireBlockEvent(fmmath::Event::RunBlock);
  if (m_cancel_block) {
    FireBlockEvent(fmmath::Event::ValidateGroup, LONG{0});
    return;
  }
  FireBlockEvent(fmmath::Event::ErrorOut, self_dispatch(), m_status_code, m_status_text);
  FireDataReady();
  // Outputs that carry no data on this run are valid again all the same.
  if (!DataReadyFeedsOutputs()) FireBlockEvent(fmmath::Event::ValidateGroup, OutputGroup());
  FireBlockEvent(fmmath::Event::ControlOut);
}

HRESULT CInstrumentCtrl::Refuse(HRESULT code, std::string_view text) {
  if (!m_wired) return ThrowError(code, text);
  // A wire delivered it: no caller would see an exception, so the refusal travels as status.
  m_status_code = code;
  m_status_text = std::string(text);
  ReportToErrorService();
  // The paths below were made invalid for this value, which never comes: release them as they stand.
  FireBlockEvent(fmmath::Event::ValidateGroup, OutputGroup());
  FireBlockEvent(fmmath::Event::ErrorOut, self_dispatch(), m_status_code, m_status_text);
  FireBlockEvent(fmmath::Event::ErrorOccurred, m_status_code, m_status_text);
  FireBlockEvent(fmmath::Event::ControlOut);
  return S_OK;
}

void CInstrumentCtrl::Redraw() {
  const HWND hwnd = GetHwnd();
  if (!hwnd) {
    InvalidateControl();
    return;
  }
  // FALSE leaves the old background unerased, since Paint draws the whole picture over it.
  InvalidateRect(hwnd, nullptr, FALSE);
  if (IsWindowVisible(hwnd)) UpdateWindow(hwnd);
}

void CInstrumentCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, kStreamMajor, kStreamMinor);
  // Version, base items, then the class's own: stored settings are read back in this order, so
  // moving a call would misread them.
  CFMBaseMathCtrl::DoPropExchange(px);
  ExchangeSettings(px);
}

void CInstrumentCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  ++m_paints;
  Paint(dc, bounds);
}

}  // namespace fmvi
