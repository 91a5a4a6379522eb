// fmVI's class table.
#include "instruments/base/ViClasses.h"

#include "instruments/knob/KnobCtrl.h"
#include "instruments/scope/AxisObjects.h"
#include "instruments/scope/ScopeCtrl.h"
#include "instruments/slider/SliderCtrl.h"
#include "instruments/stripchart/StripChartCtrl.h"
#include "instruments/switches/BarMeterCtrl.h"
#include "instruments/switches/LedCtrl.h"
#include "instruments/switches/ToggleSwitchCtrl.h"

namespace fmvi {

namespace {

// Recompose on resize, can't link inside, inside-out, activate when visible, set client site first: visible
// at run time, unlike the math blocks.
constexpr DWORD kMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                              OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;  // 0x20191

// Handed to the table's constructor as a function address, because the library is reached through
// the very table being built. A call goes back through vi_classes(), so it is only valid once that
// constructor has returned: entering the initialisation of a function-local static again from
// inside itself is undefined behaviour.
const fm::TypeLibDesc& library_of() { return vi_classes().library(); }

}  // namespace

// In the order of the type library: the scope with its axis and scale, the strip chart, slider, knob, toggle
// switch, LED and bar meter. The axis and scale objects have no class object: a scope makes them.
const fmclasses::ClassTable& vi_classes() {
  using fmclasses::ControlEntry;
  // Built on the first call of vi_classes(), which C++ makes thread-safe, so there is no
  // dependence on the start-up order of other files. The entries hold the addresses of create,
  // dispatch_table and event_table and call none of them here; vi_dispatch_table and
  // vi_event_table come back to vi_classes() and must not run during this initialisation. The
  // designated initialisers have to keep the order in which ControlEntry declares its fields.
  // CAxis and CLinearScale set registered to false and give no create, events or prog_id.
  // IdentitiesTest compares this list by position, so a new class needs its row at the same place
  // there.
  static const fmclasses::ClassTable table(
      "fmVI", LIBID_fmVI, 1, 0, "fmVI", &library_of,
      std::vector<ControlEntry>{
      ControlEntry{.name = "CScope",
                   .interface_name = "Scope",
                   .clsid = CLSID_CScope,
                   .dispatch = DIID__DScope,
                   .events = DIID__DScopeEvents,
                   .prog_id = "fmVI.CScope.1",
                   .user_type_name = "Scope Control",
                   .misc_status = kMiscStatus,
                   .insertable = true,
                   .toolbox_bitmap = 4001,
                   .help_context = 4001,
                   .about_text = "Scope Control\nVersion 1.0",
                   .create = &fm::create_instance<CScopeCtrl>,
                   .dispatch_table = &CScopeCtrl::dispatch_table,
                   .event_table = &CScopeCtrl::event_table},
      ControlEntry{.name = "CAxis",
                   .interface_name = "Axis",
                   .clsid = CLSID_CAxis,
                   .dispatch = DIID__DAxis,
                   .registered = false,
                   .help_context = 4002,
                   .dispatch_table = &CAxis::dispatch_table},
      ControlEntry{.name = "CLinearScale",
                   .interface_name = "LinearScale",
                   .clsid = CLSID_CLinearScale,
                   .dispatch = DIID__DLinearScale,
                   .registered = false,
                   .help_context = 4003,
                   .dispatch_table = &CLinearScale::dispatch_table},
      ControlEntry{.name = "CStripChart",
                   .interface_name = "StripChart",
                   .clsid = CLSID_CStripChart,
                   .dispatch = DIID__DStripChart,
                   .events = DIID__DStripChartEvents,
                   .prog_id = "fmVI.CStripChart.1",
                   .user_type_name = "StripChart Control",
                   .misc_status = kMiscStatus,
                   .insertable = true,
                   .toolbox_bitmap = 4004,
                   .help_context = 4004,
                   .about_text = "StripChart Control\nVersion 1.0",
                   .create = &fm::create_instance<CStripChartCtrl>,
                   .dispatch_table = &CStripChartCtrl::dispatch_table,
                   .event_table = &CStripChartCtrl::event_table},
      ControlEntry{.name = "CSlider",
                   .interface_name = "Slider",
                   .clsid = CLSID_CSlider,
                   .dispatch = DIID__DSlider,
                   .events = DIID__DSliderEvents,
                   .prog_id = "fmVI.CSlider.1",
                   .user_type_name = "Slider Control",
                   .misc_status = kMiscStatus,
                   .insertable = true,
                   .toolbox_bitmap = 4005,
                   .help_context = 4005,
                   .about_text = "Slider Control\nVersion 1.0",
                   .create = &fm::create_instance<CSliderCtrl>,
                   .dispatch_table = &CSliderCtrl::dispatch_table,
                   .event_table = &CSliderCtrl::event_table},
      ControlEntry{.name = "CKnob",
                   .interface_name = "Knob",
                   .clsid = CLSID_CKnob,
                   .dispatch = DIID__DKnob,
                   .events = DIID__DKnobEvents,
                   .prog_id = "fmVI.CKnob.1",
                   .user_type_name = "Knob Control",
                   .misc_status = kMiscStatus,
                   .insertable = true,
                   .toolbox_bitmap = 4006,
                   .help_context = 4006,
                   .about_text = "Knob Control\nVersion 1.0",
                   .create = &fm::create_instance<CKnobCtrl>,
                   .dispatch_table = &CKnobCtrl::dispatch_table,
                   .event_table = &CKnobCtrl::event_table},
      ControlEntry{.name = "CToggleSwitch",
                   .interface_name = "ToggleSwitch",
                   .clsid = CLSID_CToggleSwitch,
                   .dispatch = DIID__DToggleSwitch,
                   .events = DIID__DToggleSwitchEvents,
                   .prog_id = "fmVI.CToggleSwitch.1",
                   .user_type_name = "ToggleSwitch Control",
                   .misc_status = kMiscStatus,
                   .insertable = true,
                   .toolbox_bitmap = 4007,
                   .help_context = 4007,
                   .about_text = "ToggleSwitch Control\nVersion 1.0",
                   .create = &fm::create_instance<CToggleSwitchCtrl>,
                   .dispatch_table = &CToggleSwitchCtrl::dispatch_table,
                   .event_table = &CToggleSwitchCtrl::event_table},
      ControlEntry{.name = "CLed",
                   .interface_name = "Led",
                   .clsid = CLSID_CLed,
                   .dispatch = DIID__DLed,
                   .events = DIID__DLedEvents,
                   .prog_id = "fmVI.CLed.1",
                   .user_type_name = "Led Control",
                   .misc_status = kMiscStatus,
                   .insertable = true,
                   .toolbox_bitmap = 4008,
                   .help_context = 4008,
                   .about_text = "Led Control\nVersion 1.0",
                   .create = &fm::create_instance<CLedCtrl>,
                   .dispatch_table = &CLedCtrl::dispatch_table,
                   .event_table = &CLedCtrl::event_table},
      ControlEntry{.name = "CBarMeter",
                   .interface_name = "BarMeter",
                   .clsid = CLSID_CBarMeter,
                   .dispatch = DIID__DBarMeter,
                   .events = DIID__DBarMeterEvents,
                   .prog_id = "fmVI.CBarMeter.1",
                   .user_type_name = "BarMeter Control",
                   .misc_status = kMiscStatus,
                   .insertable = true,
                   .toolbox_bitmap = 4009,
                   .help_context = 4009,
                   .about_text = "BarMeter Control\nVersion 1.0",
                   .create = &fm::create_instance<CBarMeterCtrl>,
                   .dispatch_table = &CBarMeterCtrl::dispatch_table,
                   .event_table = &CBarMeterCtrl::event_table},
      },
      {});
  // The same object on every call, alive until the program's static destruction, so callers may
  // hold the reference instead of copying the table.
  return table;
}

// The first use of the deliverable also builds the class table, as it is obtained through
// vi_classes(); no separate initialisation call is needed before it.
const fm::Deliverable& vi_deliverable() { return vi_classes().deliverable(); }

// Looks to the class's entry for the interface's identity and name, so an instrument passes only
// its own members: the entry with interface_name "Knob" has a dispatch table named "_DKnob", as
// IdentitiesTest checks. The result is returned by value, so a caller that hands out a reference,
// as the dispatch_table function of an instrument does, must first put it in storage that lasts,
// such as a function-local static.
fm::DispatchTable vi_dispatch_table(const char* coclass, fm::MemberList members) {
  // The list was taken by value and is moved on, so a caller that passes a temporary pays for no
  // copy of the members.
  return vi_classes().dispatch_table(coclass, std::move(members));
}

// The counterpart of vi_dispatch_table for the outgoing interface, also returned by value. The
// axis and scale entries name no event interface, so this is meant for the classes whose entry
// sets events, such as CScope with DIID__DScopeEvents.
fm::EventTable vi_event_table(const char* coclass, std::vector<fm::EventDecl> events) {
  // Goes through vi_classes() like the other helpers, so it too must stay out of the table's own
  // initialisation; the events are moved, not copied.
  return vi_classes().event_table(coclass, std::move(events));
}

// Takes the registration facts from the entry instead of having the instrument repeat them, so a
// change of misc_status or user_type_name is made in the table alone. Returned by value: a class
// that gives out a reference to it has to store it first.
fm::ctl::ControlClass vi_control_class(const char* coclass) { return vi_classes().control_class(coclass); }

}  // namespace fmvi
