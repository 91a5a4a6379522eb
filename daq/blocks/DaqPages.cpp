// The pages of the output, digital, port-direction and SetTrigger blocks, and FmDaq's page classes.
#include "daq/blocks/DaqPages.h"

#include <cfloat>
#include <cstdio>
#include <tuple>

#include "daq/blocks/DaqLists.h"
#include "platform/com/Convert.h"
#include "platform/com/Dispatch.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

namespace {

using fm::ole::PageControl;

constexpr const char* kCrossedChannelsMessage = "LowChannel must be less than or equal to HighChannel.";

PageControl board_edit() { return fm::ole::integer_edit(IDC_BOARD, "Board Number:", "Board"); }

PageControl list(int id, std::string label, std::string property, const DaqList& l, int count = -1) {
  return fm::ole::drop_down(id, std::move(label), std::move(property), l.items(count), l.values(count));
}

PageControl range_list_control() { return list(IDC_RANGE, "Range:", "Range", range_list()); }
PageControl data_format_control() { return list(IDC_DATAFORMAT, "Data Format:", "DataFormat", data_format_list()); }

}  // namespace

// ---- AnalogOut, AnalogOutScan ----------------------------------------------------------------------------------

CAnalogOutPropPage::CAnalogOutPropPage()
    : PropertyPage("General", {board_edit(), fm::ole::integer_edit(IDC_CHANNEL, "Channel:", "Channel"),
                               range_list_control(), data_format_control()}) {}

CAnalogOutScanPropPage::CAnalogOutScanPropPage()
    : PropertyPage("General", {
                                  board_edit(),
                                  fm::ole::integer_edit(IDC_RATE, "Rate (Hz):", "RateIn"),
                                  range_list_control(),
                                  data_format_control(),
                                  fm::ole::integer_edit(IDC_COUNTPERCHANNEL, "Count Per Channel:", "CountPerChannel"),
                                  fm::ole::integer_edit(IDC_LOWCHANNEL, "From Channel:", "LowChannel"),
                                  fm::ole::integer_edit(IDC_HIGHCHANNEL, "To Channel:", "HighChannel"),
                              }) {}

std::optional<std::pair<LONG, LONG>> CAnalogOutScanPropPage::new_pair() const {
  auto channel = [this](int id, const char* name) -> std::optional<LONG> {
    if (changed(id)) return fm::Variant(text(id)).to_i4();
    LONG v = 0;
    if (objects().empty() || FAILED(fm::DispatchDriver(objects().front()).get_as<VT_I4>(name, &v))) return {};
    return v;
  };
  const auto low = channel(IDC_LOWCHANNEL, "LowChannel");
  const auto high = channel(IDC_HIGHCHANNEL, "HighChannel");
  if (!low || !high) return std::nullopt;
  return std::pair{*low, *high};
}

bool CAnalogOutScanPropPage::OnValidate() {
  if (!changed(IDC_LOWCHANNEL) && !changed(IDC_HIGHCHANNEL)) return true;
  const auto pair = new_pair();
  if (pair && pair->first > pair->second) {
    message_box(kCrossedChannelsMessage);
    return false;
  }
  return true;
}

HRESULT CAnalogOutScanPropPage::OnApply() {
  auto write = [this](int id) { return !changed(id) || write_control(*find(id)); };
  for (const PageControl& c : controls())
    if (c.id != IDC_LOWCHANNEL && c.id != IDC_HIGHCHANNEL && !write(c.id)) return E_FAIL;
  // The block refuses a crossed pair at design time: when the new LowChannel is above the block's HighChannel,
  // HighChannel goes first.
  bool high_first = false;
  if (changed(IDC_LOWCHANNEL) && !objects().empty()) {
    LONG current_high = 0;
    const auto new_low = fm::Variant(text(IDC_LOWCHANNEL)).to_i4();
    if (SUCCEEDED(fm::DispatchDriver(objects().front()).get_as<VT_I4>("HighChannel", &current_high)) && new_low)
      high_first = current_high < *new_low;
  }
  const int order[2] = {high_first ? IDC_HIGHCHANNEL : IDC_LOWCHANNEL, high_first ? IDC_LOWCHANNEL : IDC_HIGHCHANNEL};
  for (int id : order)
    if (!write(id)) return E_FAIL;
  return S_OK;
}

CAnalogOutScanPropPage2::CAnalogOutScanPropPage2()
    : PropertyPage("Scan Options",
                   {
                       fm::ole::check_box(IDC_BACKGROUND, "Background", "BackgroundMode"),
                       fm::ole::check_box(IDC_CONTINUOUS, "Continuous", "ContinuousMode"),
                       fm::ole::check_box(IDC_SIMULTANEOUS, "Simultaneous", "SimultaneousMode"),
                       fm::ole::check_box(IDC_EXTCLOCK, "Ext Clock", "ExternalClock"),
                       fm::ole::integer_edit(IDC_YIELD, "Yield Interval:", "YieldInterval"),
                       fm::ole::static_text(IDC_NOTE, "Note: Yield interval is the number of output operations to "
                                                      "execute before determining whether to yield to other "
                                                      "controls, messages or inputs."),
                   }) {}

// ---- Digital and port direction ------------------------------------------------------------------------------

CDigitalBitInPropPage::CDigitalBitInPropPage()
    : PropertyPage("General", {board_edit(), list(IDC_PORT, "Port:", "Port", port_list(), 2),
                               fm::ole::integer_edit(IDC_BITNUMBER, "Bit Number:", "BitNumber")}) {}

CDigitalInPropPage::CDigitalInPropPage()
    : PropertyPage("General", {board_edit(), list(IDC_PORT, "Port:", "Port", port_list())}) {}

CDConfigPortPropPage::CDConfigPortPropPage()
    : PropertyPage("General", {board_edit(), list(IDC_PORTNUMBER, "Port Number:", "Port", port_list()),
                               list(IDC_DIRECTION, "Port Direction:", "Direction", port_direction_list())}) {}

// ---- SetTrigger -----------------------------------------------------------------------------------------------

namespace {
constexpr INT kThresholdRange = 1;  // fmBip10Volts

std::string counts_text(LONG counts) { return std::to_string(counts); }
std::string volts_text(float volts, const char* format) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, static_cast<double>(volts));
  return buf;
}
}  // namespace

CSetTriggerPropPage::CSetTriggerPropPage()
    : PropertyPage("General", {
                                  board_edit(),
                                  data_format_control(),
                                  list(IDC_TRIGGERTYPE, "TriggerType:", "TriggerType", trigger_type_list()),
                                  // Exchanged by the page itself: volts or counts as the data format says.
                                  fm::ole::edit(IDC_LOWTHRESHOLD, "Low Threshold:", ""),
                                  fm::ole::edit(IDC_HIGHTHRESHOLD, "High Threshold:", ""),
                              }) {}

LONG CSetTriggerPropPage::board() const { return fm::Variant(text(IDC_BOARD)).to_i4().value_or(0); }

void CSetTriggerPropPage::show(int id, const Level& level, bool volts) {
  show_text(id, volts ? volts_text(level.volts, "%f") : counts_text(level.counts));
}

bool CSetTriggerPropPage::take(int id, Level& level, bool volts, bool report) {
  const fm::Variant shown(text(id));
  if (volts) {
    const auto v = shown.to_r8();
    if (!v) {
      if (report) message_box("Please enter a number.");
      return false;
    }
    level.volts = static_cast<float>(*v);
    WORD counts = 0;
    fmFromEngUnits(board(), kThresholdRange, level.volts, &counts);
    level.counts = counts;
  } else {
    const auto c = shown.to_i4();
    if (!c) {
      if (report) message_box("Please enter an integer.");
      return false;
    }
    level.counts = *c;
    fmToEngUnits(board(), kThresholdRange, static_cast<WORD>(*c & 0xFFFF), &level.volts);
  }
  return true;
}

void CSetTriggerPropPage::OnInitPage() {
  m_shown_volts = eng_units();
  m_typed_low = m_typed_high = false;
  fm::DispatchDriver drv(objects().empty() ? nullptr : objects().front());
  for (auto [id, level, name] : {std::tuple{IDC_LOWTHRESHOLD, &m_low, "LowThreshold"},
                                 std::tuple{IDC_HIGHTHRESHOLD, &m_high, "HighThreshold"}}) {
    *level = {};
    if (m_shown_volts) {
      float volts = 0;
      if (drv.object() && SUCCEEDED(drv.get_as<VT_R4>(name, &volts))) level->volts = volts;
      show_text(id, volts_text(level->volts, "%.9g"));
      take(id, *level, true, false);
    } else {
      LONG counts = 0;
      if (drv.object() && SUCCEEDED(drv.get_as<VT_I4>(name, &counts))) level->counts = counts;
      show_text(id, counts_text(level->counts));
      take(id, *level, false, false);
    }
  }
  apply_trigger_rule();
}

void CSetTriggerPropPage::apply_trigger_rule() {
  const bool variable = selection(IDC_TRIGGERTYPE) < 8;
  enable(IDC_LOWTHRESHOLD, variable);
  enable(IDC_HIGHTHRESHOLD, variable);
}

void CSetTriggerPropPage::OnControlChanged(int id) {
  if (id == IDC_TRIGGERTYPE) apply_trigger_rule();
  if (id == IDC_LOWTHRESHOLD) m_typed_low = true;
  if (id == IDC_HIGHTHRESHOLD) m_typed_high = true;
  if (id != IDC_DATAFORMAT) return;
  // What was typed in the old format is kept (a text that does not parse leaves the copy as it was); an
  // untouched copy is shown again as it was, not rounded through the other format.
  Level low = m_low, high = m_high;
  if (m_typed_low && take(IDC_LOWTHRESHOLD, low, m_shown_volts, false)) m_low = low;
  if (m_typed_high && take(IDC_HIGHTHRESHOLD, high, m_shown_volts, false)) m_high = high;
  m_typed_low = m_typed_high = false;
  m_shown_volts = eng_units();
  show(IDC_LOWTHRESHOLD, m_low, m_shown_volts);
  show(IDC_HIGHTHRESHOLD, m_high, m_shown_volts);
  mark_changed(IDC_LOWTHRESHOLD);
  mark_changed(IDC_HIGHTHRESHOLD);
}

bool CSetTriggerPropPage::OnValidate() {
  for (auto [id, level] : {std::pair{IDC_LOWTHRESHOLD, &m_low}, std::pair{IDC_HIGHTHRESHOLD, &m_high}}) {
    if (!changed(id)) continue;
    Level parsed = *level;
    if (!take(id, parsed, m_shown_volts)) return false;
    *level = parsed;
  }
  return true;
}

HRESULT CSetTriggerPropPage::OnApply() {
  HRESULT hr = PropertyPage::OnApply();
  if (FAILED(hr)) return hr;
  for (auto [id, level, name] : {std::tuple{IDC_LOWTHRESHOLD, &m_low, "LowThreshold"},
                                 std::tuple{IDC_HIGHTHRESHOLD, &m_high, "HighThreshold"}}) {
    if (!changed(id)) continue;
    const fm::Variant value = m_shown_volts ? fm::Variant(level->volts)
                                            : fm::Variant(static_cast<std::int32_t>(level->counts));
    for (const auto& obj : objects()) {
      fm::DispatchDriver drv(obj);
      if (FAILED(drv.put(name, value))) {
        if (!drv.fault().description.empty()) message_box(drv.fault().description);
        return E_FAIL;
      }
    }
  }
  return S_OK;
}

// ---- Page classes -----------------------------------------------------------------------------------------------

namespace {

template <class P>
HRESULT create_page(const IID& riid, void** ppv) {
  auto page = fm::make_object<P>();
  return page->QueryInterface(riid, ppv);
}

template <class P>
fmclasses::PageEntry page(const CLSID& clsid, const char* prog_id, const char* type_name, bool registered = true) {
  return {.clsid = clsid,
          .prog_id = prog_id,
          .user_type_name = type_name,
          .registered = registered,
          .create = &create_page<P>};
}

}  // namespace

std::vector<fmclasses::PageEntry> daq_pages() {
  return {
      page<CAnalogOutPropPage>(CLSID_CAnalogOutPropPage, "FMDAQ.AnalogOutPropPage.1", "AnalogOut Property Page"),
      page<CAnalogOutScanPropPage>(CLSID_CAnalogOutScanPropPage, "FMDAQ.AnalogOutScanPropPage.1",
                                   "AnalogOutScan Property Page"),
      page<CAnalogOutScanPropPage2>(CLSID_CAnalogOutScanPropPage2, "fmdaq.CAnalogOutScanPropPage2",
                                    "AnalogOutScan Property Page 2"),
      page<CDigitalBitInPropPage>(CLSID_CDigitalBitInPropPage, "FMDAQ.DigitalBitInPropPage.1",
                                  "DigitalBitIn Property Page"),
      page<CDigitalBitOutPropPage>(CLSID_CDigitalBitOutPropPage, "FMDAQ.DigitalBitOutPropPage.1",
                                   "DigitalBitOut Property Page"),
      page<CDigitalInPropPage>(CLSID_CDigitalInPropPage, "FMDAQ.DigitalInPropPage.1", "DigitalIn Property Page"),
      page<CDigitalOutPropPage>(CLSID_CDigitalOutPropPage, "FMDAQ.DigitalOutPropPage.1", "DigitalOut Property Page"),
      page<CDConfigPortPropPage>(CLSID_CDConfigPortPropPage, "FMDAQ.CDCOnfigPortPropPage.1", "", false),
      page<CSetTriggerPropPage>(CLSID_CSetTriggerPropPage, "FMDAQ.SetTriggerPropPage.1", "SetTrigger Property Page"),
  };
}

std::vector<CLSID> daq_block_pages(std::string_view block) {
  struct Pages {
    std::string_view block;
    std::vector<CLSID> pages;
  };
  static const Pages kPages[] = {
      {"AnalogOut", {CLSID_CAnalogOutPropPage}},
      {"AnalogOutScan", {CLSID_CAnalogOutScanPropPage, CLSID_CAnalogOutScanPropPage2}},
      {"DigitalBitIn", {CLSID_CDigitalBitInPropPage}},
      {"DigitalBitOut", {CLSID_CDigitalBitOutPropPage}},
      {"DigitalIn", {CLSID_CDigitalInPropPage}},
      {"DigitalOut", {CLSID_CDigitalOutPropPage}},
      {"DConfigPort", {CLSID_CDConfigPortPropPage}},
      {"SetTrigger", {CLSID_CSetTriggerPropPage}},
  };
  for (const Pages& p : kPages)
    if (p.block == block) return p.pages;
  return {};
}

}  // namespace fmdaq
