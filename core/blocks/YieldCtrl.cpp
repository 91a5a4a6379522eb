// The Yield block.
#include "core/blocks/YieldCtrl.h"

namespace fmcore {

const fm::DispatchTable& YieldCtrl::dispatch_table() {
  // The member list is empty because the block adds none of its own; its run comes from
  // LoopSignalBlock, which the header gives LoopStackYieldInnermostLoop.
  static const fm::DispatchTable table = block_dispatch_table<YieldCtrl>("Yield", {});
  return table;
}

const fm::EventTable& YieldCtrl::event_table() {
  static const fm::EventTable table = block_event_table("Yield");
  return table;
}

const fm::ctl::ControlClass& YieldCtrl::control_class() {
  static const fm::ctl::ControlClass c = block_control_class("Yield");
  return c;
}

}  // namespace fmcore
