// The property pages of the output, digital, port-direction and SetTrigger blocks, and FmDaq's page classes:
// each page's CLSID, ProgID and registered type name, and the pages each block lists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/client/ClassTable.h"
#include "daq/blocks/DaqLists.h"
#include "platform/ole/PropertyFrame.h"

namespace fmdaq {

inline constexpr GUID CLSID_CAnalogOutPropPage = fm::guid("{991ADFCF-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CAnalogOutScanPropPage = fm::guid("{991ADFD3-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CAnalogOutScanPropPage2 = fm::guid("{96888541-4E61-11D3-B3A1-80335F352111}");
inline constexpr GUID CLSID_CDigitalBitInPropPage = fm::guid("{991ADFE3-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CDigitalBitOutPropPage = fm::guid("{991ADFEF-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CDigitalInPropPage = fm::guid("{991ADFDF-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CDigitalOutPropPage = fm::guid("{991ADFEB-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CDConfigPortPropPage = fm::guid("{991AE067-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CSetTriggerPropPage = fm::guid("{991AE063-2A4D-11D3-B3A1-005004986706}");

// Control ids shared by the pages.
enum DaqPageControl : int {
  IDC_BOARD = 241,
  IDC_CHANNEL = 101,
  IDC_RANGE = 208,
  IDC_DATAFORMAT = 205,
  IDC_RATE = 216,
  IDC_COUNTPERCHANNEL = 215,
  IDC_LOWCHANNEL = 242,
  IDC_HIGHCHANNEL = 243,
  IDC_PORT = 211,
  IDC_BITNUMBER = 238,
};

class CAnalogOutPropPage final : public fm::ole::PropertyPage {
 public:
  CAnalogOutPropPage();
};

// A page with the From and To channel edits (IDC_LOWCHANNEL, IDC_HIGHCHANNEL): a new pair that would cross on
// any selected block is refused before anything is written (the block would take one half of it), and each
// block gets the pair in the order that never crosses it there, decided from that block's own HighChannel.
class ChannelPairPage : public fm::ole::PropertyPage {
 public:
  using PropertyPage::PropertyPage;

 protected:
  bool OnValidate() override;
  HRESULT OnApply() override;

 private:
  // The pair as the block will hold it: the typed channels, else its own; nullopt when one does not parse.
  std::optional<std::pair<LONG, LONG>> new_pair(IDispatch* block) const;
};

class CAnalogOutScanPropPage final : public ChannelPairPage {
 public:
  CAnalogOutScanPropPage();
};

class CAnalogOutScanPropPage2 final : public fm::ole::PropertyPage {
 public:
  enum Control : int {
    IDC_BACKGROUND = 217, IDC_CONTINUOUS = 237, IDC_SIMULTANEOUS = 220, IDC_EXTCLOCK = 239,
    IDC_YIELD = 219, IDC_NOTE = 1,
  };
  CAnalogOutScanPropPage2();
};

// Port (1 and 10 only) and BitNumber; the DigitalBitOut page is the same.
class CDigitalBitInPropPage final : public fm::ole::PropertyPage {
 public:
  CDigitalBitInPropPage();
};
using CDigitalBitOutPropPage = CDigitalBitInPropPage;

// Port of the 33; the DigitalOut page is the same.
class CDigitalInPropPage final : public fm::ole::PropertyPage {
 public:
  CDigitalInPropPage();
};
using CDigitalOutPropPage = CDigitalInPropPage;

class CDConfigPortPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_PORTNUMBER = 239, IDC_DIRECTION = 240 };
  CDConfigPortPropPage();
};

// The thresholds are kept as volts and as counts (board library, the page's Board, range 1) and shown in the
// selected data format; trigger types 8 to 13 use fixed levels, so their threshold edits are disabled.
class CSetTriggerPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_TRIGGERTYPE = 237, IDC_LOWTHRESHOLD = 235, IDC_HIGHTHRESHOLD = 234 };
  CSetTriggerPropPage();

 protected:
  void OnInitPage() override;
  void OnControlChanged(int id) override;
  bool OnValidate() override;
  HRESULT OnApply() override;

 private:
  struct Level {
    float volts = 0;
    LONG counts = 0;
  };
  bool eng_units() const { return selection(IDC_DATAFORMAT) == 1; }
  LONG board() const;
  // Takes an edit's text in the shown format into its copy; false with the refusal shown when it does not parse.
  bool take(int id, Level& level, bool volts, bool report = true);
  void show(int id, const Level& level, bool volts);
  void apply_trigger_rule();

  Level m_low, m_high;
  bool m_typed_low = false, m_typed_high = false;  // typed since the edits were last filled
  bool m_shown_volts = false;  // the format the threshold edits hold now
};

// The controls the pages share: "Board Number:" (241, `Board`), a list filled from a list table (the first
// `count` entries), and the Range and Data Format lists.
fm::ole::PageControl board_edit();
fm::ole::PageControl list_control(int id, std::string label, std::string property, const DaqList& l,
                                  int count = -1);
fm::ole::PageControl range_list_control();
fm::ole::PageControl data_format_control();
// A level as a threshold or trigger edit shows it: counts as "%d", volts in the format given.
std::string counts_text(LONG counts);
std::string volts_text(float volts, const char* format);

// FmDaq's page classes, and the pages a block lists (empty for a block without pages of its own here).
std::vector<fmclasses::PageEntry> daq_pages();
std::vector<CLSID> daq_block_pages(std::string_view block);

}  // namespace fmdaq
