// FlExcel's classes as data: the type library, each block's identities and registration facts, the pages.
#pragma once

#include "core/client/ClassTable.h"
#include "office/flexcel/FlExcelBaseCtrl.h"

namespace fmexcel {

// Identifies the type library, which the class table registers as version 1.0. As an inline
// constant it is one object across all sources that include this header.
inline constexpr GUID LIBID_FLEXCELLib = fm::guid("{95BBA482-2269-11D4-ABF9-0050DA0D35AC}");
// Containers and saved documents find a control by its CLSID, so the value has to stay as it is
// once anything has been saved with it. The dispatch and event interface identifiers are separate
// and stand in the control's table entry.
inline constexpr CLSID CLSID_FlExcelRead = fm::guid("{C519C3E7-2199-11D4-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_FlExcelWrite = fm::guid("{C519C3EB-2199-11D4-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_FlExcelChart = fm::guid("{C519C3EF-2199-11D4-ABF9-0050DA0D35AC}");
// The base control was never published with identifiers; these are ours.
inline constexpr CLSID CLSID_FlExcelBase = fm::guid("{4F1D7A60-8B2E-4C39-A5D4-93E6C1B27F08}");

// The page identifiers do not form a block of their own. Those beginning 95BBA48 share one run
// with the library and the interfaces: 485 is the format page, between the read control's events
// at 484 and the write control's dispatch at 486. Check the whole run before taking a neighbouring
// number.
inline constexpr CLSID CLSID_CFlExcelReadPpg = fm::guid("{E6245523-483E-11D4-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFlExcelArrayPpg = fm::guid("{B9F13C85-5CCE-11D4-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFlExcelWritePropPage = fm::guid("{95BBA488-2269-11D4-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFlExcelFormatPropPage = fm::guid("{95BBA485-2269-11D4-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFlExcelChartPropPage = fm::guid("{95BBA48B-2269-11D4-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFlExcelChartFormatPropPage = fm::guid("{BBE83A21-2D71-11D4-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFlExcelBasePropPage = fm::guid("{95BBA48F-2269-11D4-ABF9-0050DA0D35AC}");

// The functions that FM_FLEXCEL_TABLES generates call this on their first use and look themselves
// up by the Name given to the macro, so that string must match a ControlEntry. The macro joins a
// class's own members ahead of the protocol's, which is why it needs at least one member argument.
const fmclasses::ClassTable& flexcel_classes();
const fm::Deliverable& flexcel_deliverable();

// The three tables of a block class, made once: its own members followed by the protocol's in the deliverable's
// numbering, the protocol events, its class facts.
#define FM_FLEXCEL_TABLES(Class, Name, DefaultMember, ...)                                                        \
  const fm::DispatchTable& Class::dispatch_table() {                                                            \
    using M = fm::Members<Class>;                                                                               \
    using C = Class;                                                                                            \
    static const fm::DispatchTable table = flexcel_classes().dispatch_table(                                    \
        Name, fm::join({__VA_ARGS__, fmmath::protocol_members<C>(flexcel_profile().numbering)}), DefaultMember); \
    return table;                                                                                               \
  }                                                                                                             \
  const fm::EventTable& Class::event_table() {                                                                  \
    static const fm::EventTable table =                                                                         \
        flexcel_classes().event_table(Name, fmmath::protocol_events(flexcel_profile().numbering));              \
    return table;                                                                                               \
  }                                                                                                             \
  const fm::ctl::ControlClass& Class::control_class() {                                                         \
    static const fm::ctl::ControlClass c = flexcel_classes().control_class(Name);                               \
    return c;                                                                                                   \
  }

}  // namespace fmexcel
