// The property pages of the analog input and temperature blocks.
#pragma once

#include "daq/blocks/BoardRange.h"
#include "daq/blocks/DaqPages.h"

namespace fmdaq {

inline constexpr GUID CLSID_CAnalogInScanPropPage = fm::guid("{991ADFCB-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CAnalogInScanPropPage2 = fm::guid("{D5F28F21-410D-11D3-B3A1-D87C8E24D522}");
inline constexpr GUID CLSID_CAnalogInScanPropPage3 = fm::guid("{35FB67A1-411A-11D3-B3A1-9960E00B412D}");
inline constexpr GUID CLSID_CAnalogInPropPage = fm::guid("{991ADFC7-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CAnalogInPreTrigPropPage = fm::guid("{991ADFD7-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CAnalogInPreTrigPropPage2 = fm::guid("{A81D6AC1-5175-11D3-B3A1-ADE0CCB8FED1}");
inline constexpr GUID CLSID_CTemperatureInPropPage = fm::guid("{991ADFF7-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CAnalogInTrigPropPage = fm::guid("{991ADFDB-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CTemperatureInScanPropPage = fm::guid("{991ADFFB-2A4D-11D3-B3A1-005004986706}");

// Controls of the input pages beyond the shared ones.
enum InputPageControl : int {
  IDC_IOMODE = 216,  // on the second AnalogInScan page, where the rate is not
  IDC_BACKGROUND = 217,
  IDC_BURST = 218,
  IDC_YIELD = 219,
  IDC_EXTMEMORY = 221,
  IDC_EXTTRIGGER = 222,
  IDC_DTCONNECT = 223,
  IDC_CONVERTDATA = 224,
  IDC_NOTOD = 225,
  IDC_NOCALIBRATE = 226,
  IDC_PRETRIGCOUNT = 227,
  IDC_TOTALCOUNT = 228,
  IDC_SCALE = 229,
  IDC_FILTER = 230,
  IDC_CONTINUOUS = 237,
  IDC_EXTCLOCK = 239,
  IDC_INPUTNOTE = 1,
};

// General: Board, rate, range, data format, count per channel and the channel pair.
class CAnalogInScanPropPage final : public ChannelPairPage {
 public:
  CAnalogInScanPropPage();
};

// Scan Options (dialog 250): the I/O mode and the mode flags.
class CAnalogInScanPropPage2 final : public fm::ole::PropertyPage {
 public:
  static constexpr int kDialog = 250;
  CAnalogInScanPropPage2();
};

// Other: the interrupt and calibration flags, the yield interval and its note.
class CAnalogInScanPropPage3 final : public fm::ole::PropertyPage {
 public:
  CAnalogInScanPropPage3();
};

class CAnalogInPropPage final : public fm::ole::PropertyPage {
 public:
  CAnalogInPropPage();
};

class CAnalogInPreTrigPropPage final : public ChannelPairPage {
 public:
  CAnalogInPreTrigPropPage();
};

class CAnalogInPreTrigPropPage2 final : public fm::ole::PropertyPage {
 public:
  CAnalogInPreTrigPropPage2();
};

// The level is kept in counts and in volts, converted by the board library for the page's board and range, and
// shown in the selected data format; a rewrite of the Trigger Value edit marks it changed.
class CAnalogInTrigPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_TRIGGERTYPE = 237, IDC_TRIGGERVALUE = 235 };
  CAnalogInTrigPropPage();

 protected:
  void OnInitPage() override;
  void OnControlChanged(int id) override;
  void OnControlLeft(int id) override;
  bool OnValidate() override;
  HRESULT OnApply() override;

 private:
  // The number in the Board Number edit when it was changed, else the board the page read.
  LONG board() const;
  // The selected range's value, else the range the page read.
  LONG range() const;
  // The edit's text taken in the shown unit, the other unit computed; false when it does not parse.
  bool take(bool report);
  // The level written into the edit in the shown unit ("%d" counts, "%f" volts), marked changed.
  void rewrite();
  float counts_to_volts(LONG counts) const;
  LONG volts_to_counts(float volts) const;

  BoardRange m_limits;
  float m_volts = 0;
  LONG m_counts = 0;
  LONG m_board = 0;
  LONG m_range = 0;
  bool m_shown_volts = true;
};

class CTemperatureInPropPage final : public fm::ole::PropertyPage {
 public:
  CTemperatureInPropPage();
};

class CTemperatureInScanPropPage final : public ChannelPairPage {
 public:
  CTemperatureInScanPropPage();
};

}  // namespace fmdaq
