// The chart's one page (dialog 200): how the mouse works on an unlocked and on a locked chart, no fields.
#pragma once

#include "platform/ole/PropertyFrame.h"

namespace vxchart {

class CVxChartPropPage final : public fm::ole::PropertyPage {
 public:
  static constexpr int kDialog = 200;
  CVxChartPropPage();
};

}  // namespace vxchart
