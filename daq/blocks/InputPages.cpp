// The pages of the analog input and temperature blocks.
#include "daq/blocks/InputPages.h"

#include <algorithm>
#include <cstdint>

#include "platform/com/Dispatch.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

namespace {

using fm::ole::check_box;
using fm::ole::integer_edit;

// The label can differ from page to page while the property stays LowChannel: the scan pages show
// "From Channel:", the temperature scan page "Low Channel:".
fm::ole::PageControl low_channel(const char* label = "From Channel:") {
  return integer_edit(IDC_LOWCHANNEL, label, "LowChannel");
}
fm::ole::PageControl high_channel(const char* label = "To Channel:") {
  return integer_edit(IDC_HIGHCHANNEL, label, "HighChannel");
}
fm::ole::PageControl rate() { return integer_edit(IDC_RATE, "Rate (Hz):", "RateIn"); }
fm::ole::PageControl scale() { return list_control(IDC_SCALE, "Scale:", "Scale", temp_scale_list()); }
fm::ole::PageControl filter() { return check_box(IDC_FILTER, "Filter", "Filter"); }

}  // namespace

// The channel pair goes to ChannelPairPage, not to the plain PropertyPage that serves the pages
// with a single channel or none.
CAnalogInScanPropPage::CAnalogInScanPropPage()
    : ChannelPairPage("General", {board_edit(), rate(), range_list_control(), data_format_control(),
                                  integer_edit(IDC_COUNTPERCHANNEL, "Count Per Channel:", "CountPerChannel"),
                                  low_channel(), high_channel()}) {}

CAnalogInScanPropPage2::CAnalogInScanPropPage2()
    : PropertyPage("Scan Options", {
                                       list_control(IDC_IOMODE, "I/O Mode:", "IOMode", io_mode_list()),
                                       check_box(IDC_BACKGROUND, "Background", "BackgroundMode"),
                                       check_box(IDC_CONTINUOUS, "Continuous", "ContinuousMode"),
                                       check_box(IDC_BURST, "BurstMode", "BurstMode"),
                                       check_box(IDC_EXTCLOCK, "Ext Clock", "ExternalClock"),
                                       check_box(IDC_EXTMEMORY, "Ext Memory", "ExternalMemory"),
                                       check_box(IDC_EXTTRIGGER, "Ext Trigger", "ExternalTrigger"),
                                       check_box(IDC_DTCONNECT, "DTConnect", "DTConnect"),
                                       check_box(IDC_CONVERTDATA, "Convert Data", "ConvertData"),
                                   }) {}

CAnalogInScanPropPage3::CAnalogInScanPropPage3()
    : PropertyPage("Other", {
                                check_box(IDC_NOTOD, "Disable Time-of-Day Interrupts", "NoTODInterrupts"),
                                check_box(IDC_NOCALIBRATE, "Disable Software Calibration", "NoCalibrateData"),
                                integer_edit(IDC_YIELD, "Yield Interval:", "YieldInterval"),
                                fm::ole::static_text(IDC_INPUTNOTE,
                                                     "Note: Yield interval is the number of input operations to "
                                                     "execute before determining whether to yield to other "
                                                     "controls, messages or inputs."),
                            }) {}

CAnalogInPropPage::CAnalogInPropPage()
    : PropertyPage("General", {board_edit(), integer_edit(IDC_CHANNEL, "Channel:", "Channel"), range_list_control(),
                               data_format_control()}) {}

CAnalogInPreTrigPropPage::CAnalogInPreTrigPropPage()
    : ChannelPairPage("General", {board_edit(), integer_edit(IDC_PRETRIGCOUNT, "PreTrig Count:", "PreTrigCount"),
                                  integer_edit(IDC_TOTALCOUNT, "Total Count:", "TotalCount"), rate(),
                                  range_list_control(), data_format_control(), low_channel(), high_channel()}) {}

CAnalogInPreTrigPropPage2::CAnalogInPreTrigPropPage2()
    : PropertyPage("Scan Options", {
                                       check_box(IDC_BACKGROUND, "Background", "BackgroundMode"),
                                       check_box(IDC_EXTCLOCK, "Ext Clock", "ExternalClock"),
                                       check_box(IDC_EXTMEMORY, "Ext Memory", "ExternalMemory"),
                                       check_box(IDC_DTCONNECT, "DTConnect", "DTConnect"),
                                   }) {}

// ---- AnalogInTrig -------------------------------------------------------------------------------------------------

CAnalogInTrigPropPage::CAnalogInTrigPropPage()
    : PropertyPage("General", {
                                  board_edit(),
                                  integer_edit(IDC_CHANNEL, "Channel:", "Channel"),
                                  range_list_control(),
                                  data_format_control(),
                                  list_control(IDC_TRIGGERTYPE, "Trigger Type:", "TriggerType", trigger_type_list(), 2),
                                  // Exchanged by the page itself: counts or volts as the data format says.
                                  fm::ole::edit(IDC_TRIGGERVALUE, "Trigger Value:", ""),
                              }) {}

// The edit counts only once it has been changed and only if it parses. With board 1 read at the
// start, typing "2" gives 2, and typing "x" gives 1 again. m_board itself is set only in
// OnInitPage.
LONG CAnalogInTrigPropPage::board() const {
  return changed(IDC_BOARD) ? fm::Variant(text(IDC_BOARD)).to_i4().value_or(m_board) : m_board;
}

// A negative index means that nothing is selected in the list, so the range read from the object
// stands in.
LONG CAnalogInTrigPropPage::range() const {
  const int index = selection(IDC_RANGE);
  return index < 0 ? m_range : range_list().value_at(index);
}

// Only the low 16 bits reach the library, so 65536 converts like 0 and -1 like 65535. The result
// is 0 volts if the call leaves its output untouched.
float CAnalogInTrigPropPage::counts_to_volts(LONG counts) const {
  float volts = 0;
  fmToEngUnits(board(), range(), static_cast<WORD>(counts & 0xFFFF), &volts);
  return volts;
}

// The WORD widens to LONG without a sign, so the counts lie between 0 and 65535.
LONG CAnalogInTrigPropPage::volts_to_counts(float volts) const {
  WORD counts = 0;
  fmFromEngUnits(board(), range(), volts, &counts);
  return counts;
}

// Either both members are replaced or neither: a text that does not parse returns before the first
// assignment, and the last good level stays in force. The unit comes from m_shown_volts and not
// from the data format list, because after a new selection the edit still holds the old unit until
// rewrite() runs.
bool CAnalogInTrigPropPage::take(bool report) {
  const fm::Variant shown(text(IDC_TRIGGERVALUE));
  if (m_shown_volts) {
    const auto v = shown.to_r8();
    if (!v) {
      if (report) message_box("Please enter a number.");
      return false;
    }
    m_volts = static_cast<float>(*v);
    m_counts = volts_to_counts(m_volts);
  } else {
    const auto c = shown.to_i4();
    if (!c) {
      if (report) message_box("Please enter an integer.");
      return false;
    }
    m_counts = *c;
    m_volts = counts_to_volts(m_counts);
  }
  return true;
}

void CAnalogInTrigPropPage::rewrite() {
  set_text(IDC_TRIGGERVALUE, m_shown_volts ? volts_text(m_volts, "%f") : counts_text(m_counts));
}

// The order matters. The board, the range and the shown unit must be known before take() at the
// end, since its conversions use all three. Only the first object is read, though OnApply writes
// to all of them; without an object the level and the range start at 0.
void CAnalogInTrigPropPage::OnInitPage() {
  m_board = fm::Variant(text(IDC_BOARD)).to_i4().value_or(0);
  // Entry 1 of the list means volts; another entry, or no selection, means counts.
  m_shown_volts = selection(IDC_DATAFORMAT) == 1;
  fm::DispatchDriver drv(objects().empty() ? nullptr : objects().front());
  LONG range = 0;
  if (drv.object()) drv.get_as<VT_I4>("Range", &range);
  m_range = range;
  m_limits.compute(m_board, m_range);
  if (m_shown_volts) {
    float volts = 0;
    if (drv.object()) drv.get_as<VT_R4>("TriggerValue", &volts);
    // Nine significant digits are enough to bring a float back exactly, so take() below recovers
    // the object's value: 0.1f is shown as "0.100000001". With "%f" small levels would lose
    // digits.
    show_text(IDC_TRIGGERVALUE, volts_text(volts, "%.9g"));
  } else {
    LONG counts = 0;
    if (drv.object()) drv.get_as<VT_I4>("TriggerValue", &counts);
    show_text(IDC_TRIGGERVALUE, counts_text(counts));
  }
  // Computes the other unit from the text just shown. It stays silent because the user has typed
  // nothing yet.
  take(false);
}

// Volts are the lasting form of the level here: both branches start from m_volts and derive the
// counts for the current board and range.
void CAnalogInTrigPropPage::OnControlChanged(int id) {
  if (id == IDC_DATAFORMAT) {
    m_limits.compute(board(), range());
    // The counts are renewed before the unit switches, because the range may have changed since
    // they were computed. The text in the edit is not read, so this relies on OnControlLeft having
    // taken it.
    m_counts = volts_to_counts(m_volts);
    m_shown_volts = selection(IDC_DATAFORMAT) == 1;
    rewrite();
  } else if (id == IDC_RANGE && m_shown_volts) {
    m_limits.compute(board(), range());
    // For example, 7.5 volts becomes 5 when the new range ends at 5, and the edit is rewritten. A
    // level already inside leaves the edit and m_counts alone; a later switch to counts recomputes
    // them first. std::clamp needs MinVolts to be no greater than MaxVolts.
    const float limited = std::clamp(m_volts, m_limits.MinVolts, m_limits.MaxVolts);
    if (limited != m_volts) {
      m_volts = limited;
      m_counts = volts_to_counts(m_volts);
      rewrite();
    }
  }
}

// A bad number is passed over silently here and reported by OnValidate. A new board waits until
// its edit is left, so a half-typed number converts nothing. While volts are shown there is
// nothing to rewrite, as the volts do not depend on the board.
void CAnalogInTrigPropPage::OnControlLeft(int id) {
  if (id == IDC_TRIGGERVALUE) {
    take(false);
  } else if (id == IDC_BOARD && !m_shown_volts) {
    m_limits.compute(board(), range());
    m_counts = volts_to_counts(m_volts);
    rewrite();
  }
}

// Besides checking, this brings m_volts and m_counts up to date with the edit; OnApply sends those
// members and does not parse the text again.
bool CAnalogInTrigPropPage::OnValidate() { return !changed(IDC_TRIGGERVALUE) || take(true); }

// The base class goes first, so a failure there leaves the trigger level unsent. The edit's
// changed mark is asked for afterwards and has to survive that call.
HRESULT CAnalogInTrigPropPage::OnApply() {
  HRESULT hr = PropertyPage::OnApply();
  if (FAILED(hr) || !changed(IDC_TRIGGERVALUE)) return hr;
  const fm::Variant value = m_shown_volts ? fm::Variant(m_volts) : fm::Variant(static_cast<std::int32_t>(m_counts));
  // The first object that refuses the value ends the loop; objects before it keep the new level.
  for (const auto& obj : objects()) {
    fm::DispatchDriver drv(obj);
    if (FAILED(drv.put("TriggerValue", value))) {
      if (!drv.fault().description.empty()) message_box(drv.fault().description);
      return E_FAIL;
    }
  }
  return S_OK;
}

// ---- Temperature ----------------------------------------------------------------------------------------------

CTemperatureInPropPage::CTemperatureInPropPage()
    : PropertyPage("General",
                   {board_edit(), integer_edit(IDC_CHANNEL, "Channel:", "Channel"), scale(), filter()}) {}

CTemperatureInScanPropPage::CTemperatureInScanPropPage()
    : ChannelPairPage("General", {board_edit(), scale(), filter(), low_channel("Low Channel:"),
                                  high_channel("High Channel:")}) {}

}  // namespace fmdaq
