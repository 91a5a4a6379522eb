// A deliverable's factory for its base class itself: the protocol members only, one input group, nothing to do
// when it runs. Traits give the class table, the class's name there and the profile.
#pragma once

#include "core/client/ClassTable.h"
#include "system/base/SystemBlock.h"

namespace fmsystem {

template <class Traits>
class BaseClassCtrl final : public SystemBlock<BaseClassCtrl<Traits>> {
 public:
  static const fm::DispatchTable& dispatch_table() {
    static const fm::DispatchTable table = Traits::classes().dispatch_table(
        Traits::kName, fmmath::protocol_members<BaseClassCtrl>(Traits::profile().numbering));
    return table;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable table =
        Traits::classes().event_table(Traits::kName, fmmath::protocol_events(Traits::profile().numbering));
    return table;
  }
  static const fm::ctl::ControlClass& control_class() {
    static const fm::ctl::ControlClass c = Traits::classes().control_class(Traits::kName);
    return c;
  }
  BaseClassCtrl() : SystemBlock<BaseClassCtrl>(1, Traits::profile()) {}

 protected:
  void DoPropExchange(fm::ctl::PropExchange& px) override { this->exchange_base(px); }
};

}  // namespace fmsystem
