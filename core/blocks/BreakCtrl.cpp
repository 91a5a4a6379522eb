// The Break block.
#include "core/blocks/BreakCtrl.h"

namespace fmcore {

// Built on the first call and then shared by all Break blocks. The empty list means that Break
// adds no members of its own.
const fm::DispatchTable& BreakCtrl::dispatch_table() {
  static const fm::DispatchTable table = block_dispatch_table<BreakCtrl>("Break", {});
  return table;
}

const fm::EventTable& BreakCtrl::event_table() {
  static const fm::EventTable table = block_event_table("Break");
  return table;
}

const fm::ctl::ControlClass& BreakCtrl::control_class() {
  static const fm::ctl::ControlClass c = block_control_class("Break");
  return c;
}

}  // namespace fmcore
