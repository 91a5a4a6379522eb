// The Break block: ends the innermost running loop (the last entry on the loop stack).
#pragma once

#include "core/blocks/LoopSupport.h"

namespace fmcore {

class BreakCtrl final : public LoopSignalBlock<BreakCtrl, &fm::LoopStackTerminateInnermostLoop, 151> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
};

}  // namespace fmcore
