// The AnalogInTrig block.
#include "daq/blocks/AnalogInTrigCtrl.h"
#include "daq/blocks/BlockClassMacros.h"

#include "platform/com/Convert.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

namespace {
// Takes one sample when an input meets a trigger level. The level is held in m_level as volts when
// DataFormat is 1 and as a count otherwise, and the put methods keep its type in step with that
// format. m_limits depends on the board and range and is what a new level is checked against.
// ExecuteBlock turns the level into the count that fmATrig takes, and sample_value turns the
// result into Value.
constexpr LONG kHelpContext = 304;
constexpr INT kBoardType12Bit = 0xE03;
}  // namespace

const fm::DispatchTable& AnalogInTrigCtrl::dispatch_table() {
  using T = AnalogInTrigCtrl;
  using M = fm::Members<T>;
#define FM_LONG(name, id) M::prop<&T::get_L<id>, &T::put_L<id>, VT_I4>(name, id)
  // The method that callers see as Trigger is bound to Read.
  static const fm::DispatchTable table = block_dispatch_table<T>(
      "AnalogInTrig",
      {
          FM_LONG("Channel", DISPID_Channel),
          FM_LONG("TriggerType", DISPID_TriggerType),
          M::prop<&T::get_TriggerValue, &T::put_TriggerValue, VT_VARIANT>("TriggerValue", DISPID_TriggerValue),
          FM_LONG("Range", DISPID_Range),
          FM_LONG("DataFormat", DISPID_DataFormat),
          M::prop<&T::get_Value, &T::put_Value, VT_VARIANT>("Value", DISPID_Value),
          M::method<&T::Read, VT_VARIANT>("Trigger", DISPID_Trigger),
      },
      DISPID_Value);
#undef FM_LONG
  return table;
}

FM_DAQ_CLASS(AnalogInTrigCtrl, "AnalogInTrig", {{"DataReady", EVENT_DataReady, {}}})

AnalogInTrigCtrl::AnalogInTrigCtrl() : SampleBlock(7, kHelpContext) {
  set_defaults();
  fmErrHandling(0, 0);
}

void AnalogInTrigCtrl::set_defaults() {
  m_board = 0;
  m_channel = m_trigger_type = m_range = 0;
  m_data_format = 1;
  // The limits must be known before the level is set to three quarters of the maximum: a top of 10
  // V gives 7.5 V.
  m_limits.compute(m_board, m_range);
  m_level = fm::Variant(0.75f * m_limits.MaxVolts);
  m_value = fm::Variant(0.0f);
}

void AnalogInTrigCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  CDVBaseCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "Channel", m_channel, 0);
  fm::ctl::PX_Long(px, "DataFormat", m_data_format, 1);
  fm::ctl::PX_Long(px, "TriggerType", m_trigger_type, 0);
  // DataFormat is exchanged before this test because it decides whether TriggerValue is stored as
  // a float or a whole number.
  if (m_data_format == 1) {
    float level = as_volts(m_level);
    fm::ctl::PX_Float(px, "TriggerValue", level, 0.75f * m_limits.MaxVolts);
    m_level = fm::Variant(level);
  } else {
    fm::Variant i4;
    // A level that cannot be converted is exchanged as 0.
    LONG level = SUCCEEDED(VariantChangeType(&i4, &m_level, 0, VT_I4)) ? i4.lVal : 0;
    fm::ctl::PX_Long(px, "TriggerValue", level, static_cast<LONG>(0.75 * m_limits.MaxCounts));
    m_level = fm::Variant(static_cast<std::int32_t>(level));
  }
  fm::ctl::PX_Long(px, "Range", m_range, 0);
}

LONG* AnalogInTrigCtrl::field(DISPID dispid) {
  switch (dispid) {
    case DISPID_Channel: return &m_channel;
    case DISPID_TriggerType: return &m_trigger_type;
    case DISPID_Range: return &m_range;
    default: return &m_data_format;
  }
}

HRESULT AnalogInTrigCtrl::put_Long(DISPID dispid, LONG value) {
  *field(dispid) = value;
  changed(dispid);
  // Done before InputPut, so that whatever follows the put works with the new limits.
  if (dispid == DISPID_Range) m_limits.compute(m_board, m_range);
  if (dispid == DISPID_DataFormat) {
    convert_level();
    // Only refreshes its group: a DataFormat put alone never starts a run.
    SetGroupValid(dispid, TRUE);
  } else {
    InputPut(dispid);
  }
  return S_OK;
}

// The variant type tells which unit the level is in, so a change between two count formats does
// nothing. m_data_format must already hold the new format, since put_TriggerValue checks against
// it.
void AnalogInTrigCtrl::convert_level() {
  const fm::Variant level = m_level;
  if (m_data_format == 1 && level.vt != VT_R4) {
    float volts = 0.0f;
    fmToEngUnits(m_board, m_range, low_word(level), &volts);
    put_TriggerValue(fm::Variant(volts));
  } else if (m_data_format != 1 && level.vt != VT_I4) {
    WORD count = 0;
    fmFromEngUnits(m_board, m_range, as_volts(level), &count);
    put_TriggerValue(fm::Variant(static_cast<std::int32_t>(count)));
  }
}

HRESULT AnalogInTrigCtrl::get_TriggerValue(VARIANT* out) { return VariantCopy(out, &m_level); }

HRESULT AnalogInTrigCtrl::put_TriggerValue(const VARIANT& value) {
  fm::Variant level;
  // A level that does not convert is refused in run mode too: it would be stored with no defined value.
  const std::string refusal = check_level(m_limits, m_data_format == 1, AmbientUserMode(), value, level);
  // A refused value leaves the old level in place and does not reach InputPut.
  if (!refusal.empty()) return PutError(kInvalidPropertyValue, refusal);
  m_level = std::move(level);
  changed(DISPID_TriggerValue);
  InputPut(DISPID_TriggerValue);
  return S_OK;
}

LONG AnalogInTrigCtrl::GroupOfDispid(DISPID dispid) {
  // Dispids 1 to 5 map to groups 3 to 7, so TriggerValue (3) is in group 5.
  if (dispid >= DISPID_Channel && dispid <= DISPID_DataFormat) return dispid + 2;
  return CDVBaseCtrl::GroupOfDispid(dispid);
}

void AnalogInTrigCtrl::OnPropertyChanged(DISPID dispid) {
  if (dispid == DISPID_Board) m_limits.compute(m_board, m_range);
}

void AnalogInTrigCtrl::ExecuteBlock() {
  // Keeps the block alive if a handler of the events below releases it.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  WORD level = 0;
  if (m_data_format == 1) {
    fmFromEngUnits(m_board, m_range, as_volts(m_level), &level);
    INT type = 0;
    fmGetConfig(fm::devlib::kBoardInfo, m_board, 0, 1, &type);
    // This board type gets the level in the upper 12 bits of the word, so 0x800 becomes 0x8000. A
    // level given as a count is passed on unshifted.
    if (type == kBoardType12Bit) level = static_cast<WORD>(level << 4);
  } else {
    level = low_word(m_level);
  }
  WORD sample = 0;
  m_status_code = fmATrig(m_board, m_channel, m_trigger_type, level, m_range, &sample);
  // The trigger's code goes in and the result replaces it, so deliver has to come after this line
  // to report the final status and Value.
  m_status_code = sample_value(m_status_code, m_board, m_range, m_data_format, sample, m_value);
  deliver(EVENT_DataReady);
}

}  // namespace fmdaq
