// The SDK control's one page: a line that says what the control is for, no fields.
#pragma once

#include "platform/ole/PropertyFrame.h"

namespace verixsdk {

class CVerixSdkPropPage final : public fm::ole::PropertyPage {
 public:
  CVerixSdkPropPage();
};

}  // namespace verixsdk
