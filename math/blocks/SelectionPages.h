// The "General" pages of the Mux, Demux and Alarm blocks.
#pragma once

#include "platform/ole/PropertyFrame.h"

namespace fmmath {

class CFMMuxPropPage final : public fm::ole::PropertyPage {
 public:
  // IDC_INPUT0 + n for Input n.
  enum Control : int { IDC_INPUT0 = 1, IDC_INDEX = 9, IDC_SPIN };
  CFMMuxPropPage();
};

class CFMDemuxPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_VALUE = 1, IDC_INDEX, IDC_SPIN };
  CFMDemuxPropPage();
};

class CFMAlarmPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_VERYHIGH = 1, IDC_HIGH, IDC_VERYLOW, IDC_LOW, IDC_VALUE, IDC_OPTIONS };
  CFMAlarmPropPage();

 protected:
  // The High check also runs when the page fills its fields from the block.
  void OnInitPage() override { high_below_very_high(); }
  // High must not exceed Very High; Low lies between Very Low and High.
  bool OnValidate() override;

 private:
  bool high_below_very_high();
};

}  // namespace fmmath
