// The base class's own factory and page.
#include "core/blocks/BaseFactory.h"

#include "core/blocks/FMBaseCtrl.h"
#include "platform/ole/PropertyFrame.h"

namespace fmcore {

namespace {

// The base on its own: one input group, a run that does nothing.
class BaseControl final : public Block<BaseControl> {
 public:
  BaseControl() : Block(1) {}

  static const fm::DispatchTable& dispatch_table() {
    static const fm::DispatchTable table =
        fmcore_classes().dispatch_table("CFMBaseCtrl", protocol_members<BaseControl>());
    return table;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable table = fmcore_classes().event_table("CFMBaseCtrl", protocol_events());
    return table;
  }
  static const fm::ctl::ControlClass& control_class() {
    static const fm::ctl::ControlClass c = fmcore_classes().control_class("CFMBaseCtrl");
    return c;
  }
};

// The base's page: a placeholder with no controls.
class BasePropPage final : public fm::ole::PropertyPage {
 public:
  BasePropPage() : PropertyPage("General", {}) {}
};

}  // namespace

HRESULT (*base_control_create())(const IID& riid, void** ppv) { return &fm::create_instance<BaseControl>; }
const fm::DispatchTable& (*base_dispatch_table())() { return &BaseControl::dispatch_table; }
const fm::EventTable& (*base_event_table())() { return &BaseControl::event_table; }
HRESULT (*base_page_create())(const IID& riid, void** ppv) { return &fm::create_instance<BasePropPage>; }

}  // namespace fmcore
