// The Yield block: asks the innermost running loop to pump messages at its next pass.
#pragma once

#include "core/blocks/LoopSupport.h"

namespace fmcore {

class YieldCtrl final : public LoopSignalBlock<YieldCtrl, &fm::LoopStackYieldInnermostLoop, 159> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
};

}  // namespace fmcore
