// The SetTrigger block.
#include "daq/blocks/SetTriggerCtrl.h"
#include "daq/blocks/BlockClassMacros.h"

#include "platform/com/Convert.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

namespace {
constexpr LONG kHelpContext = 342;
constexpr INT kBoardType82 = 82;
constexpr LONG kBip5Volts = 0, kBip10Volts = 1;
}  // namespace

const fm::DispatchTable& SetTriggerCtrl::dispatch_table() {
  using T = SetTriggerCtrl;
  using M = fm::Members<T>;
  // Built on the first call and shared by all instances. The thresholds are VT_VARIANT because
  // their type follows DataFormat: a float in volts, a long in counts.
  static const fm::DispatchTable table = block_dispatch_table<T>(
      "SetTrigger",
      {
          M::prop<&T::get_TriggerType, &T::put_TriggerType, VT_I4>("TriggerType", DISPID_TriggerType),
          M::prop<&T::get_Threshold<DISPID_LowThreshold>, &T::put_Threshold<DISPID_LowThreshold>, VT_VARIANT>(
              "LowThreshold", DISPID_LowThreshold),
          M::prop<&T::get_Threshold<DISPID_HighThreshold>, &T::put_Threshold<DISPID_HighThreshold>, VT_VARIANT>(
              "HighThreshold", DISPID_HighThreshold),
          M::prop<&T::get_DataFormat, &T::put_DataFormat, VT_I4>("DataFormat", DISPID_DataFormat),
          M::method<&T::Operate, VT_I4>("Operate", DISPID_Operate),
      });
  return table;
}

// The empty list: this block adds no event of its own, where the temperature blocks pass
// DataReady.
FM_DAQ_CLASS(SetTriggerCtrl, "SetTrigger", {})

SetTriggerCtrl::SetTriggerCtrl() : PointBlock(5, kHelpContext) {
  set_defaults();
  fmErrHandling(0, 0);
}

void SetTriggerCtrl::set_defaults() {
  m_board = 0;
  m_trigger_type = 0;
  m_data_format = 1;
  m_threshold_range = kBip10Volts;
  m_limits.compute(0, m_threshold_range);
  m_low = fm::Variant(0.5f);
  m_high = fm::Variant(1.0f);
}

// DataFormat is exchanged before the thresholds because it decides whether they are stored as
// floats or longs under the same two names. Each threshold passes through a local, then goes back
// as VT_R4 or VT_I4, so the member's type agrees with the format just loaded.
void SetTriggerCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  CDVBaseCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "TriggerType", m_trigger_type, 0);
  fm::ctl::PX_Long(px, "DataFormat", m_data_format, 1);
  if (m_data_format == 1) {
    float low = as_volts(m_low), high = as_volts(m_high);
    fm::ctl::PX_Float(px, "LowThreshold", low, m_limits.MinVolts * 1.25f);
    fm::ctl::PX_Float(px, "HighThreshold", high, m_limits.MaxVolts * 0.75f);
    m_low = fm::Variant(low);
    m_high = fm::Variant(high);
  } else {
    fm::Variant li, hi;
    LONG low = SUCCEEDED(VariantChangeType(&li, &m_low, 0, VT_I4)) ? li.lVal : 0;
    LONG high = SUCCEEDED(VariantChangeType(&hi, &m_high, 0, VT_I4)) ? hi.lVal : 0;
    fm::ctl::PX_Long(px, "LowThreshold", low, static_cast<LONG>(m_limits.MinCounts * 1.25));
    fm::ctl::PX_Long(px, "HighThreshold", high, static_cast<LONG>(m_limits.MaxCounts * 0.75));
    m_low = fm::Variant(static_cast<std::int32_t>(low));
    m_high = fm::Variant(static_cast<std::int32_t>(high));
  }
}

HRESULT SetTriggerCtrl::get_TriggerType(LONG* out) {
  *out = m_trigger_type;
  return S_OK;
}

HRESULT SetTriggerCtrl::put_TriggerType(LONG value) {
  m_trigger_type = value;
  changed(DISPID_TriggerType);
  InputPut(DISPID_TriggerType);
  return S_OK;
}

// check_level judges the value by the limits and the unit and hands back text on refusal; then the
// old threshold stays and nothing is announced. Otherwise the level is stored first, so that
// whatever changed() and InputPut() set off reads the new one.
HRESULT SetTriggerCtrl::put_threshold(DISPID dispid, const VARIANT& value) {
  fm::Variant level;
  const std::string refusal = check_level(m_limits, m_data_format == 1, AmbientUserMode(), value, level);
  if (!refusal.empty()) return PutError(kInvalidPropertyValue, refusal);
  *threshold(dispid) = std::move(level);
  changed(dispid);
  InputPut(dispid);
  return S_OK;
}

HRESULT SetTriggerCtrl::get_DataFormat(LONG* out) {
  *out = m_data_format;
  return S_OK;
}

// Converts both thresholds to the new unit. The format is stored first because put_threshold
// judges the converted level by it. Formats other than 1 all mean counts, so going from 0 to 2
// converts no long, while 1 to 0 turns a float 0.5 into the board's count for 0.5 volts.
HRESULT SetTriggerCtrl::put_DataFormat(LONG value) {
  m_data_format = value;
  changed(DISPID_DataFormat);
  for (DISPID d : {DISPID_LowThreshold, DISPID_HighThreshold}) {
    // A copy, since put_threshold replaces the member it came from.
    const fm::Variant level = *threshold(d);
    if (m_data_format == 1 && level.vt != VT_R4) {
      float volts = 0.0f;
      fmToEngUnits(m_board, m_threshold_range, low_word(level), &volts);
      put_threshold(d, fm::Variant(volts));
    } else if (m_data_format != 1 && level.vt != VT_I4) {
      WORD count = 0;
      fmFromEngUnits(m_board, m_threshold_range, as_volts(level), &count);
      put_threshold(d, fm::Variant(static_cast<std::int32_t>(count)));
    }
  }
  return S_OK;
}

HRESULT SetTriggerCtrl::Operate(LONG* out) {
  ExecuteBlock();
  *out = m_status_code;
  return S_OK;
}

LONG SetTriggerCtrl::GroupOfDispid(DISPID dispid) {
  // TriggerType 1, LowThreshold 2 and HighThreshold 3 become groups 3, 4 and 5, the last of the
  // five given to the constructor.
  if (dispid >= DISPID_TriggerType && dispid <= DISPID_HighThreshold) return dispid + 2;
  return CDVBaseCtrl::GroupOfDispid(dispid);
}

// A new board may work in another range, so range and limits are worked out again. If the query
// leaves type at 0, the 10 volt range is used.
void SetTriggerCtrl::OnPropertyChanged(DISPID dispid) {
  if (dispid != DISPID_Board) return;
  INT type = 0;
  fmGetConfig(fm::devlib::kBoardInfo, m_board, 0, 1, &type);
  m_threshold_range = type == kBoardType82 ? kBip5Volts : kBip10Volts;
  m_limits.compute(m_board, m_threshold_range);
}

WORD SetTriggerCtrl::count_of(const fm::Variant& level) {
  if (m_data_format != 1) return low_word(level);
  WORD count = 0;
  fmFromEngUnits(m_board, m_threshold_range, as_volts(level), &count);
  return count;
}

void SetTriggerCtrl::ExecuteBlock() {
  // Keeps a reference for the whole run: a handler of a fired event may drop the last one held
  // outside.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  m_status_code = 0;
  if (!fire_run_block()) return;
  // Read after RunBlock, so thresholds put by its handler take part in this run.
  const WORD low = count_of(m_low), high = count_of(m_high);
  m_status_code = fmSetTrigger(m_board, m_trigger_type, low, high);
  finish_run();
}

}  // namespace fmdaq
