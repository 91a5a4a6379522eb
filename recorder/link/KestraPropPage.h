// The recorder link's one page: a line that says what the control is for, no fields.
#pragma once

#include "platform/ole/PropertyFrame.h"

namespace kestralink {

class CKestraPropPage final : public fm::ole::PropertyPage {
 public:
  CKestraPropPage();
};

}  // namespace kestralink
