/*
 * Supplies the tables this control class needs; each is built by outside_classes() on the first
 * call, with no extra members or events, and then kept for the life of the process.
 */
#include "outside/ActiveResize.h"

#include "outside/OutsideClasses.h"

namespace fm::outside {

const fm::DispatchTable& ActiveResize::dispatch_table() {
  static const fm::DispatchTable table = outside_classes().dispatch_table("ActiveResize", {});
  return table;
}

const fm::EventTable& ActiveResize::event_table() {
  static const fm::EventTable table = outside_classes().event_table("ActiveResize", {});
  return table;
}

const fm::ctl::ControlClass& ActiveResize::control_class() {
  static const fm::ctl::ControlClass k = outside_classes().control_class("ActiveResize");
  return k;
}

}  // namespace fm::outside
