// The pages of the output, digital, port-direction and SetTrigger blocks, and FmDaq's page classes.
#include "daq/blocks/DaqPages.h"

#include <cfloat>
#include <cstdio>
#include <tuple>

#include "daq/blocks/CounterPages.h"
#include "daq/blocks/DaqLists.h"
#include "daq/blocks/InputPages.h"
#include "platform/com/Convert.h"
#include "platform/com/Dispatch.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

namespace {

using fm::ole::PageControl;

// Describes property pages as lists of controls, each bound to a block property by name, and
// leaves the ordinary exchange to PropertyPage. Two classes step in where properties depend on
// each other: ChannelPairPage checks and orders the low and high channel, and CSetTriggerPropPage
// keeps thresholds in both volts and counts. Both validate the edited text before OnApply writes
// to the selected blocks. At the end, daq_pages lists how each page class is created and
// daq_block_pages says which pages a block shows.
constexpr const char* kCrossedChannelsMessage = "LowChannel must be less than or equal to HighChannel.";

PageControl list(int id, std::string label, std::string property, const DaqList& l, int count = -1) {
  return list_control(id, std::move(label), std::move(property), l, count);
}

}  // namespace

// Shared by the pages so that the board edit has one id; CSetTriggerPropPage::board() reads its
// text through IDC_BOARD.
PageControl board_edit() { return fm::ole::integer_edit(IDC_BOARD, "Board Number:", "Board"); }

// Texts and values are cut by the same count, because they are matched by position.
PageControl list_control(int id, std::string label, std::string property, const DaqList& l, int count) {
  return fm::ole::drop_down(id, std::move(label), std::move(property), l.items(count), l.values(count));
}

PageControl range_list_control() { return list(IDC_RANGE, "Range:", "Range", range_list()); }
PageControl data_format_control() { return list(IDC_DATAFORMAT, "Data Format:", "DataFormat", data_format_list()); }

// ---- AnalogOut, AnalogOutScan ----------------------------------------------------------------------------------

CAnalogOutPropPage::CAnalogOutPropPage()
    : PropertyPage("General", {board_edit(), fm::ole::integer_edit(IDC_CHANNEL, "Channel:", "Channel"),
                               range_list_control(), data_format_control()}) {}

// ChannelPairPage finds the two channel edits by IDC_LOWCHANNEL and IDC_HIGHCHANNEL, so both have
// to stay in this list under those ids.
CAnalogOutScanPropPage::CAnalogOutScanPropPage()
    : ChannelPairPage("General", {
                                     board_edit(),
                                     fm::ole::integer_edit(IDC_RATE, "Rate (Hz):", "RateIn"),
                                     range_list_control(),
                                     data_format_control(),
                                     fm::ole::integer_edit(IDC_COUNTPERCHANNEL, "Count Per Channel:",
                                                           "CountPerChannel"),
                                     fm::ole::integer_edit(IDC_LOWCHANNEL, "From Channel:", "LowChannel"),
                                     fm::ole::integer_edit(IDC_HIGHCHANNEL, "To Channel:", "HighChannel"),
                                 }) {}

// ---- The channel pair ------------------------------------------------------------------------------------------

namespace {

// Gives no value for a null block or a failed read, so callers can tell that apart from a channel
// that is really 0.
std::optional<LONG> block_long(IDispatch* block, const char* name) {
  LONG v = 0;
  if (!block || FAILED(fm::DispatchDriver(fm::ComPtr<IDispatch>(block)).get_as<VT_I4>(name, &v))) return {};
  return v;
}

}  // namespace

// Works out the pair one block would have after the apply: the typed text for an edited channel,
// the block's own value for the other. With 5 typed as LowChannel, a block whose HighChannel is 7
// gives (5, 7), and one with 3 gives (5, 3), which is crossed. That is why the check runs per
// block.
std::optional<std::pair<LONG, LONG>> ChannelPairPage::new_pair(IDispatch* block) const {
  auto channel = [&](int id, const char* name) -> std::optional<LONG> {
    // Text that is not a number gives no value, and so no pair to compare.
    if (changed(id)) return fm::Variant(text(id)).to_i4();
    return block_long(block, name);
  };
  const auto low = channel(IDC_LOWCHANNEL, "LowChannel");
  const auto high = channel(IDC_HIGHCHANNEL, "HighChannel");
  if (!low || !high) return std::nullopt;
  return std::pair{*low, *high};
}

bool ChannelPairPage::OnValidate() {
  // An untouched pair is not checked, so edits to other controls can be applied whatever channels
  // the block holds.
  if (!changed(IDC_LOWCHANNEL) && !changed(IDC_HIGHCHANNEL)) return true;
  for (const auto& block : objects()) {
    const auto pair = new_pair(block.get());
    // Equal channels pass, as a scan of one channel. A pair that could not be worked out is
    // skipped here; OnApply still returns a failure if an edited channel has no value.
    if (pair && pair->first > pair->second) {
      message_box(kCrossedChannelsMessage);
      return false;
    }
  }
  return true;
}

// Writes the other changed controls first and the channel pair last, since the order within the
// pair depends on each block. It stops at the first failure and does not undo what was already
// written.
HRESULT ChannelPairPage::OnApply() {
  for (const PageControl& c : controls())
    if (c.id != IDC_LOWCHANNEL && c.id != IDC_HIGHCHANNEL && changed(c.id) && !write_control(c)) return E_FAIL;
  if (!changed(IDC_LOWCHANNEL) && !changed(IDC_HIGHCHANNEL)) return S_OK;
  std::optional<fm::Variant> low, high;
  // Both edits are converted before either channel is written, so a bad HighChannel does not leave
  // a block with just the new LowChannel.
  if (changed(IDC_LOWCHANNEL) && !(low = value_of(*find(IDC_LOWCHANNEL)))) return E_FAIL;
  if (changed(IDC_HIGHCHANNEL) && !(high = value_of(*find(IDC_HIGHCHANNEL)))) return E_FAIL;
  // The block refuses a crossed pair at design time: where the new LowChannel is above the block's HighChannel,
  // HighChannel goes first.
  for (const auto& block : objects()) {
    const auto current_high = block_long(block.get(), "HighChannel");
    // Moving 0..3 to 5..7 finds 3 < 5, so HighChannel goes first and the block passes through (0,
    // 7). Moving 5..7 to 0..3 keeps LowChannel first and also passes through (0, 7). Either fixed
    // order would cross the pair in one of the two directions.
    const bool high_first = low && current_high && *current_high < low->to_i4().value_or(0);
    // Holds pointers to the optionals, so an empty one still marks a channel that was not edited
    // and is skipped below.
    std::pair<const char*, const std::optional<fm::Variant>*> order[2] = {{"LowChannel", &low}, {"HighChannel", &high}};
    if (high_first) std::swap(order[0], order[1]);
    fm::DispatchDriver drv(block);
    for (const auto& [name, value] : order) {
      if (!*value || SUCCEEDED(drv.put(name, **value))) continue;
      // Shows the block's own explanation when it gives one; the apply fails either way.
      if (!drv.fault().description.empty()) message_box(drv.fault().description);
      return E_FAIL;
    }
  }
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

// Offers the full port list, while the bit page above passes a count of 2 and so shows just "Aux
// Port" and "FirstPortA".
CDigitalInPropPage::CDigitalInPropPage()
    : PropertyPage("General", {board_edit(), list(IDC_PORT, "Port:", "Port", port_list())}) {}

// The port list has its own control id here, but it is bound to the same "Port" property name as
// on the digital pages.
CDConfigPortPropPage::CDConfigPortPropPage()
    : PropertyPage("General", {board_edit(), list(IDC_PORTNUMBER, "Port Number:", "Port", port_list()),
                               list(IDC_DIRECTION, "Port Direction:", "Direction", port_direction_list())}) {}

// ---- SetTrigger -----------------------------------------------------------------------------------------------

namespace {
// Both conversions in take() use this fixed range, as the page has no range control. In range_list
// the same value is "Bipolar 10 Volts".
constexpr INT kThresholdRange = 1;  // fmBip10Volts
}  // namespace

std::string counts_text(LONG counts) { return std::to_string(counts); }
// The format must consume exactly one double. Even the largest float printed with "%f" needs 47
// characters with its sign, so the buffer holds it.
std::string volts_text(float volts, const char* format) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, static_cast<double>(volts));
  return buf;
}

CSetTriggerPropPage::CSetTriggerPropPage()
    : PropertyPage("General", {
                                  board_edit(),
                                  data_format_control(),
                                  list(IDC_TRIGGERTYPE, "TriggerType:", "TriggerType", trigger_type_list()),
                                  // Exchanged by the page itself: volts or counts as the data format says.
                                  fm::ole::edit(IDC_LOWTHRESHOLD, "Low Threshold:", ""),
                                  fm::ole::edit(IDC_HIGHTHRESHOLD, "High Threshold:", ""),
                              }) {}

// Reads the number shown on the page, not the block's property, so conversions follow a board
// number that is typed but not yet applied. Text that is not a number counts as board 0.
LONG CSetTriggerPropPage::board() const { return fm::Variant(text(IDC_BOARD)).to_i4().value_or(0); }

// Picks the field of the level that matches the format. Volts appear with six decimals here,
// whereas OnInitPage uses nine significant digits.
void CSetTriggerPropPage::show(int id, const Level& level, bool volts) {
  show_text(id, volts ? volts_text(level.volts, "%f") : counts_text(level.counts));
}

// Reads an edit in the given format and fills both fields of the level, so a later change of
// format has the other unit ready. If the text does not parse, it returns false before touching
// the level. With report off it does so silently, which suits calls that do not come from the user
// pressing apply.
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
    // Just the low 16 bits go to the conversion: -1 is passed as 65535, while level.counts keeps
    // -1.
    fmToEngUnits(board(), kThresholdRange, static_cast<WORD>(*c & 0xFFFF), &level.volts);
  }
  return true;
}

// Loads the thresholds from the first selected block, or zeros if there is none or the read fails.
// Each is read in the unit of the current data format, and take() then derives the other one.
void CSetTriggerPropPage::OnInitPage() {
  // Remembers the format the edits are filled in. OnControlChanged needs it later, when the list
  // already shows the new format.
  m_shown_volts = eng_units();
  m_typed_low = m_typed_high = false;
  fm::DispatchDriver drv(objects().empty() ? nullptr : objects().front());
  for (auto [id, level, name] : {std::tuple{IDC_LOWTHRESHOLD, &m_low, "LowThreshold"},
                                 std::tuple{IDC_HIGHTHRESHOLD, &m_high, "HighThreshold"}}) {
    *level = {};
    if (m_shown_volts) {
      float volts = 0;
      if (drv.object() && SUCCEEDED(drv.get_as<VT_R4>(name, &volts))) level->volts = volts;
      // Nine significant digits are enough for any float to survive the trip to text and back, so
      // the take() below recovers the same value.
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
  // Types 8 and up name a fixed level or an edge, so the thresholds do not apply. "Gate outside
  // window", 7, is the last type that enables the edits.
  const bool variable = selection(IDC_TRIGGERTYPE) < 8;
  enable(IDC_LOWTHRESHOLD, variable);
  enable(IDC_HIGHTHRESHOLD, variable);
}

void CSetTriggerPropPage::OnControlChanged(int id) {
  if (id == IDC_TRIGGERTYPE) apply_trigger_rule();
  if (id == IDC_LOWTHRESHOLD) m_typed_low = true;
  if (id == IDC_HIGHTHRESHOLD) m_typed_high = true;
  // Other controls need no more than the flags above; what follows converts the thresholds after a
  // change of data format.
  if (id != IDC_DATAFORMAT) return;
  // What was typed in the old format is kept (a text that does not parse leaves the copy as it was); an
  // untouched copy is shown again as it was, not rounded through the other format.
  Level low = m_low, high = m_high;
  // Parsing uses the old format, so it has to come before m_shown_volts is updated. If 2.5 was
  // typed as volts, take() also works out its counts, and show() can then display those.
  if (m_typed_low && take(IDC_LOWTHRESHOLD, low, m_shown_volts, false)) m_low = low;
  if (m_typed_high && take(IDC_HIGHTHRESHOLD, high, m_shown_volts, false)) m_high = high;
  m_typed_low = m_typed_high = false;
  m_shown_volts = eng_units();
  show(IDC_LOWTHRESHOLD, m_low, m_shown_volts);
  show(IDC_HIGHTHRESHOLD, m_high, m_shown_volts);
  // The same threshold now has a different number, so it has to be written even if the user never
  // edited it. OnApply skips controls that are not marked.
  mark_changed(IDC_LOWTHRESHOLD);
  mark_changed(IDC_HIGHTHRESHOLD);
}

// Moves edited text into m_low and m_high. OnApply writes those copies and not the text, so it
// relies on this having run first.
bool CSetTriggerPropPage::OnValidate() {
  for (auto [id, level] : {std::pair{IDC_LOWTHRESHOLD, &m_low}, std::pair{IDC_HIGHTHRESHOLD, &m_high}}) {
    if (!changed(id)) continue;
    // Parses into a copy, and the stored level is replaced after the text is accepted.
    Level parsed = *level;
    if (!take(id, parsed, m_shown_volts)) return false;
    *level = parsed;
  }
  return true;
}

HRESULT CSetTriggerPropPage::OnApply() {
  // The base call comes first so that a changed DataFormat reaches the block before the
  // thresholds, which are sent in that format's unit.
  HRESULT hr = PropertyPage::OnApply();
  if (FAILED(hr)) return hr;
  for (auto [id, level, name] : {std::tuple{IDC_LOWTHRESHOLD, &m_low, "LowThreshold"},
                                 std::tuple{IDC_HIGHTHRESHOLD, &m_high, "HighThreshold"}}) {
    if (!changed(id)) continue;
    // Sends a float for volts and a 32-bit integer for counts, the same types OnInitPage reads
    // back.
    const fm::Variant value = m_shown_volts ? fm::Variant(level->volts)
                                            : fm::Variant(static_cast<std::int32_t>(level->counts));
    for (const auto& obj : objects()) {
      fm::DispatchDriver drv(obj);
      // The first block to refuse a value ends the apply; blocks and thresholds already written
      // keep their new values.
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

// QueryInterface takes the caller's reference, and the local one is dropped on return. If the
// interface is not supported, the new page goes away with it and the error is passed back.
template <class P>
HRESULT create_page(const IID& riid, void** ppv) {
  auto page = fm::make_object<P>();
  return page->QueryInterface(riid, ppv);
}

// Each page class gets its own create_page instance, so the table can hold a plain function
// pointer per entry.
template <class P>
fmclasses::PageEntry page(const CLSID& clsid, const char* prog_id, const char* type_name, bool registered = true) {
  return {.clsid = clsid,
          .prog_id = prog_id,
          .user_type_name = type_name,
          .registered = registered,
          .create = &create_page<P>};
}

}  // namespace

// Each CLSID that daq_block_pages hands out has its entry here, so a new page needs a line in both
// tables. CDConfigPortPropPage is the one entry marked as not registered, and its type name is
// left blank.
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
      page<CAnalogInScanPropPage>(CLSID_CAnalogInScanPropPage, "FMDAQ.AnalogInScanPropPage.1",
                                  "AnalogInScan Property Page"),
      page<CAnalogInScanPropPage2>(CLSID_CAnalogInScanPropPage2, "fmdaq.CAnalogInScanPropPage2",
                                   "AnalogInScan Property Page"),
      page<CAnalogInScanPropPage3>(CLSID_CAnalogInScanPropPage3, "fmdaq.CAnalogInScanPropPage3",
                                   "AnalogInScan Property Page 3"),
      page<CAnalogInPropPage>(CLSID_CAnalogInPropPage, "FMDAQ.AnalogInPropPage.1", "AnalogIn Property Page"),
      page<CAnalogInPreTrigPropPage>(CLSID_CAnalogInPreTrigPropPage, "FMDAQ.AnalogInPreTrigPropPage.1",
                                     "AnalogInPreTrig Property Page"),
      page<CAnalogInPreTrigPropPage2>(CLSID_CAnalogInPreTrigPropPage2, "fmdaq.CAnalogInPreTrigPropPage2",
                                      "AnalogInPreTrig Property Page"),
      page<CAnalogInTrigPropPage>(CLSID_CAnalogInTrigPropPage, "FMDAQ.AnalogInTrigPropPage.1",
                                  "AnalogInTrig Property Page"),
      page<CTemperatureInPropPage>(CLSID_CTemperatureInPropPage, "FMDAQ.TemperatureInPropPage.1",
                                   "TemperatureIn Property Page"),
      page<CTemperatureInScanPropPage>(CLSID_CTemperatureInScanPropPage, "FMDAQ.TemperatureInScanPropPage.1",
                                       "TemperatureInScan Property Page"),
      page<CCounterReadPropPage>(CLSID_CCounterReadPropPage, "FMDAQ.CounterReadPropPage.1",
                                 "CounterRead Property Page"),
      page<CCounterFreqInPropPage>(CLSID_CCounterFreqInPropPage, "FMDAQ.CounterFreqInPropPage.1",
                                   "CounterFreqIn Property Page"),
      page<CCounterLoadPropPage>(CLSID_CCounterLoadPropPage, "FMDAQ.CounterLoadPropPage.1",
                                 "CounterLoad Property Page"),
      page<CCtr8254ConfigPropPage>(CLSID_CCtr8254ConfigPropPage, "FMDAQ.Ctr8254ConfigPropPage.1",
                                   "Ctr8254Config Property Page"),
      page<CCtr9513ConfigPropPage>(CLSID_CCtr9513ConfigPropPage, "FMDAQ.Ctr9513ConfigPropPage.1",
                                   "Ctr9513Config Property Page"),
      page<CCtr9513ConfigPropPage2>(CLSID_CCtr9513ConfigPropPage2, "fmdaq.CCtr9513ConfigPropPage2",
                                    "Ctr9513 Config Property Page 2"),
      page<CCtr9513InitPropPage>(CLSID_CCtr9513InitPropPage, "FMDAQ.Ctr9513InitPropPage.1",
                                 "Ctr9513Init Property Page"),
      page<CFmDaq42PropPage>(CLSID_CFmDaq42PropPage, "FMDAQ.FmDaq42PropPage.1", "FmDaq42 Property Page"),
      page<CDVErrorMapPropPage>(CLSID_CDVErrorMapPropPage, "FMDAQ.DVErrorMapPropPage.1",
                                "DV Error Map Property Page"),
  };
}

// Looks up the pages by the exact, case-sensitive block name and returns a copy in table order,
// such as three pages for "AnalogInScan". The key need not resemble the page class: "CBIDCounter"
// leads to CFmDaq42PropPage.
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
      {"AnalogInScan", {CLSID_CAnalogInScanPropPage, CLSID_CAnalogInScanPropPage2, CLSID_CAnalogInScanPropPage3}},
      {"AnalogIn", {CLSID_CAnalogInPropPage}},
      {"AnalogInPreTrig", {CLSID_CAnalogInPreTrigPropPage, CLSID_CAnalogInPreTrigPropPage2}},
      {"AnalogInTrig", {CLSID_CAnalogInTrigPropPage}},
      {"TemperatureIn", {CLSID_CTemperatureInPropPage}},
      {"TemperatureInScan", {CLSID_CTemperatureInScanPropPage}},
      {"CounterRead", {CLSID_CCounterReadPropPage}},
      {"CounterFreqIn", {CLSID_CCounterFreqInPropPage}},
      {"CounterLoad", {CLSID_CCounterLoadPropPage}},
      {"Ctr8254Config", {CLSID_CCtr8254ConfigPropPage}},
      {"Ctr9513Config", {CLSID_CCtr9513ConfigPropPage, CLSID_CCtr9513ConfigPropPage2}},
      {"Ctr9513Init", {CLSID_CCtr9513InitPropPage}},
      {"CBIDCounter", {CLSID_CFmDaq42PropPage}},
      {"DVErrorMap", {CLSID_CDVErrorMapPropPage}},
  };
  for (const Pages& p : kPages)
    if (p.block == block) return p.pages;
  // An unknown block name is not an error; it simply has no pages.
  return {};
}

}  // namespace fmdaq
