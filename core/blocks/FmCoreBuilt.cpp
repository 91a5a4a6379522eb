// The blocks this deliverable creates, and the base class's own factory. A block joins with one line:
//   {"User", &UserCtrl::dispatch_table, &UserCtrl::event_table, &fm::create_instance<UserCtrl>,
//    &fm::create_instance<CUserPropPage>},
#include "core/blocks/FmCoreBuilt.h"

#include "core/blocks/BreakCtrl.h"
#include "core/blocks/ConstantCtrl.h"
#include "core/blocks/CountCtrl.h"
#include "core/blocks/DoLoopCtrl.h"
#include "core/blocks/FMBaseCtrl.h"
#include "core/blocks/FmCorePages.h"
#include "core/blocks/ForLoopCtrl.h"
#include "core/blocks/InhibitCtrl.h"
#include "core/blocks/StopCtrl.h"
#include "core/blocks/TimerCtrl.h"
#include "core/blocks/UserCtrl.h"
#include "core/blocks/VariableCtrl.h"
#include "core/blocks/WaitCtrl.h"
#include "core/blocks/YieldCtrl.h"
#include "platform/ole/PropertyFrame.h"

#include <vector>

namespace fmcore {

namespace {

// Pairs each block's name with the functions that make its tables, its object and its property
// page, and supplies the same for the plain base control. The rows hold function addresses, so
// listing a block here builds none of its tables and creates no object. find_built_block searches
// the rows by name, while base_control_create and base_page_create hand out creation functions for
// the two classes that are private to this namespace.
const std::vector<BuiltBlock>& built() {
  // Filled on the first call and kept until the program ends, which lets find_built_block return
  // pointers into it. The Inhibit row stops one value short, so its create_page takes the member's
  // default, nullptr.
  static const std::vector<BuiltBlock> blocks = {
      {"ForLoop", &ForLoopCtrl::dispatch_table, &ForLoopCtrl::event_table, &fm::create_instance<ForLoopCtrl>,
       &fm::create_instance<CForLoopPropPage>},
      {"DoLoop", &DoLoopCtrl::dispatch_table, &DoLoopCtrl::event_table, &fm::create_instance<DoLoopCtrl>,
       &fm::create_instance<CDoLoopPropPage>},
      {"Timer", &TimerCtrl::dispatch_table, &TimerCtrl::event_table, &fm::create_instance<TimerCtrl>,
       &fm::create_instance<CTimerPropPage>},
      {"Yield", &YieldCtrl::dispatch_table, &YieldCtrl::event_table, &fm::create_instance<YieldCtrl>,
       &fm::create_instance<CNoPropertiesPage>},
      {"Break", &BreakCtrl::dispatch_table, &BreakCtrl::event_table, &fm::create_instance<BreakCtrl>,
       &fm::create_instance<CNoPropertiesPage>},
      {"Stop", &StopCtrl::dispatch_table, &StopCtrl::event_table, &fm::create_instance<StopCtrl>,
       &fm::create_instance<CNoPropertiesPage>},
      {"Variable", &VariableCtrl::dispatch_table, &VariableCtrl::event_table, &fm::create_instance<VariableCtrl>,
       &fm::create_instance<CVariablePropPage>},
      {"User", &UserCtrl::dispatch_table, &UserCtrl::event_table, &fm::create_instance<UserCtrl>,
       &fm::create_instance<CUserPropPage>},
      {"Count", &CountCtrl::dispatch_table, &CountCtrl::event_table, &fm::create_instance<CountCtrl>,
       &fm::create_instance<CCountPropPage>},
      {"Wait", &WaitCtrl::dispatch_table, &WaitCtrl::event_table, &fm::create_instance<WaitCtrl>,
       &fm::create_instance<CWaitPropPage>},
      {"Constant", &ConstantCtrl::dispatch_table, &ConstantCtrl::event_table, &fm::create_instance<ConstantCtrl>,
       &fm::create_instance<CConstantPropPage>},
      {"Inhibit", &InhibitCtrl::dispatch_table, &InhibitCtrl::event_table, &fm::create_instance<InhibitCtrl>},
  };
  return blocks;
}

// The base on its own: one input group, a run that does nothing.
class BaseControl final : public Block<BaseControl> {
 public:
  BaseControl() : Block(1) {}

  static const fm::DispatchTable& dispatch_table() {
    static const fm::DispatchTable table(IID_DFMBase, "_DCFMBaseCtrl", protocol_members<BaseControl>());
    return table;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable table(IID_DFMBaseEvents, "_DCFMBaseCtrlEvents", protocol_events());
    return table;
  }
  static const fm::ctl::ControlClass& control_class() {
    // The coclass is static and comes first because the control class below is given its address.
    static const fm::CoclassDesc coclass{CLSID_CFMBaseCtrl, "CFMBaseCtrl", &dispatch_table(), &event_table(),
                                         nullptr};
    static const fm::ctl::ControlClass c{&coclass, "Base Control", kMiscStatus, 0, {}};
    return c;
  }
};

// The base's page: a placeholder with no controls.
class BasePropPage final : public fm::ole::PropertyPage {
 public:
  BasePropPage() : PropertyPage("General", {}) {}
};

}  // namespace

// Takes no arguments and returns a pointer to a creation function, so calling it creates nothing.
// The caller runs the returned function with an interface id and an out pointer to get a page.
HRESULT (*base_page_create())(const IID& riid, void** ppv) { return &fm::create_instance<BasePropPage>; }

const BuiltBlock* find_built_block(std::string_view name) {
  // Bound by reference so that the address returned is the stored row's and not that of a loop
  // copy. Both names pass through fold_name before they are compared; the first match wins, and a
  // name with no match gives nullptr.
  for (const BuiltBlock& b : built())
    if (fm::fold_name(name) == fm::fold_name(std::string_view(b.name))) return &b;
  return nullptr;
}

HRESULT (*base_control_create())(const IID& riid, void** ppv) { return &fm::create_instance<BaseControl>; }

}  // namespace fmcore
