// The property pages of the counter blocks, the bidirectional counter and the board error map.
#pragma once

#include "daq/blocks/DaqPages.h"

namespace fmdaq {

inline constexpr GUID CLSID_CCounterReadPropPage = fm::guid("{991AE043-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CCounterFreqInPropPage = fm::guid("{991AE047-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CCounterLoadPropPage = fm::guid("{991AE03F-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CCtr8254ConfigPropPage = fm::guid("{991AE027-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CCtr9513ConfigPropPage = fm::guid("{991AE02F-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CCtr9513ConfigPropPage2 = fm::guid("{E93CEAE1-596C-11D3-B3A1-C76F7DDE04B3}");
inline constexpr GUID CLSID_CCtr9513InitPropPage = fm::guid("{991AE03B-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CFmDaq42PropPage = fm::guid("{991AE06B-2A4D-11D3-B3A1-005004986706}");
inline constexpr GUID CLSID_CDVErrorMapPropPage = fm::guid("{991AE05F-2A4D-11D3-B3A1-005004986706}");

// Controls of the counter pages beyond the Board edit.
enum CounterPageControl : int {
  IDC_COUNTERNUMBER = 250,
  IDC_SIGNALSOURCE = 251,
  IDC_GATEINTERVAL = 252,
  IDC_REGISTER = 253,
  IDC_VALUE = 254,
  IDC_MODE = 255,
  IDC_GATECONTROL = 256,
  IDC_COUNTEDGE = 257,
  IDC_RELOAD = 258,
  IDC_COUNTSOURCE = 259,
  IDC_SPECIALGATE = 260,
  IDC_RECYCLEMODE = 261,
  IDC_BCDMODE = 262,
  IDC_COUNTDIRECTION = 263,
  IDC_OUTPUTCONTROL = 264,
  IDC_CHIPNUMBER = 265,
  IDC_FOUTDIVIDER = 266,
  IDC_FOUTSOURCE = 267,
  IDC_TIMEOFDAY = 268,
  IDC_COMPARE1 = 269,
  IDC_COMPARE2 = 270,
  IDC_BITNUMBER42 = 271,
  IDC_PULSES = 272,
  IDC_INTERVAL = 273,
  IDC_NOPAGE = 1,
};

class CCounterReadPropPage final : public fm::ole::PropertyPage {
 public:
  CCounterReadPropPage();
};

class CCounterFreqInPropPage final : public fm::ole::PropertyPage {
 public:
  CCounterFreqInPropPage();
};

class CCounterLoadPropPage final : public fm::ole::PropertyPage {
 public:
  CCounterLoadPropPage();
};

class CCtr8254ConfigPropPage final : public fm::ole::PropertyPage {
 public:
  CCtr8254ConfigPropPage();
};

class CCtr9513ConfigPropPage final : public fm::ole::PropertyPage {
 public:
  CCtr9513ConfigPropPage();
};

// Other: source, gate, recycle, BCD, direction and output of the 9513 counter.
class CCtr9513ConfigPropPage2 final : public fm::ole::PropertyPage {
 public:
  CCtr9513ConfigPropPage2();
};

// FOutSource offers 0 to 14 only: a 15 the host put stays unless another entry is picked.
class CCtr9513InitPropPage final : public fm::ole::PropertyPage {
 public:
  CCtr9513InitPropPage();
};

class CFmDaq42PropPage final : public fm::ole::PropertyPage {
 public:
  CFmDaq42PropPage();
};

// Text only: the error map has nothing to set.
class CDVErrorMapPropPage final : public fm::ole::PropertyPage {
 public:
  CDVErrorMapPropPage();
};

}  // namespace fmdaq
