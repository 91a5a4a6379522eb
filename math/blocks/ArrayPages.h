// The "General" pages of the array and gathering blocks: whole-number edits bound to their properties, checked
// no further.
#pragma once

#include "platform/ole/PropertyFrame.h"

namespace fmmath {

class CFMGetElementPropPage final : public fm::ole::PropertyPage {
 public:
  // Ids are unique within one page only: IDC_ARRAYNUMBER is 2 here, 3 on the SubArray page and 1
  // on the Unpack and Pack pages. Always use the enum of the page at hand.
  enum Control : int { IDC_ARRAYINDEX = 1, IDC_ARRAYNUMBER };
  CFMGetElementPropPage();
};

class CFMSetElementPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_ARRAYINDEX = 1 };
  CFMSetElementPropPage();
};

class CFMSubArrayPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_STARTINDEX = 1, IDC_ENDINDEX, IDC_ARRAYNUMBER, IDC_NOTE };
  CFMSubArrayPropPage();
};

class CFMUnpackPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_ARRAYNUMBER = 1, IDC_NOTE };
  CFMUnpackPropPage();
};

// Has no Control enum, since its single control is a line of text that no code looks up.
class CFMConcatArrayPropPage final : public fm::ole::PropertyPage {
 public:
  CFMConcatArrayPropPage();
};

class CFMCollectorPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_ARRAYINDEX = 1, IDC_CLEARONOUTPUT };
  CFMCollectorPropPage();
};

class CFMPackPropPage final : public fm::ole::PropertyPage {
 public:
  // IDC_CLEARONOUTPUT is 2 as on the Collector page, but nothing depends on the two agreeing.
  enum Control : int { IDC_ARRAYNUMBER = 1, IDC_CLEARONOUTPUT, IDC_NOTE };
  CFMPackPropPage();
};

}  // namespace fmmath
