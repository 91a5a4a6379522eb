// FlString's classes as data: the type library, each block's identities and registration facts, the pages.
#pragma once

#include "core/client/ClassTable.h"

namespace flstring {

// These identifiers are the public contract: containers and saved documents find a class by them,
// so a value that has shipped must not change. As inline constexpr they are one object across all
// source files and can be used in constant expressions.
inline constexpr GUID LIBID_FLSTRINGLib = fm::guid("{F0F84551-C5C2-4519-97CC-A5579E97A4D4}");
inline constexpr CLSID CLSID_FlSubString = fm::guid("{8B6F5C9A-FE16-4257-9951-499D44CDD1B9}");
inline constexpr CLSID CLSID_FlInStr = fm::guid("{39807B39-9642-45AF-A3A9-338088FAC326}");
inline constexpr CLSID CLSID_FlTrim = fm::guid("{662C6C56-E2D8-4B56-9416-8474D6C4CB53}");
// Each page identifier is used twice in the table, in its control's page list and in the page
// entry that creates it. Both must use the same constant.
inline constexpr CLSID CLSID_CFlSubStringPropPage = fm::guid("{DCFEBF4D-4A32-4B2C-A8E2-2DE129C4F70C}");
inline constexpr CLSID CLSID_CFlInStrPropPage = fm::guid("{ADE3CC55-934A-4C0E-A53D-4DFC27C18DD0}");
inline constexpr CLSID CLSID_CFlTrimPropPage = fm::guid("{C73110C9-FEA8-4063-978D-6E41796E0260}");
// The placeholders number their identifiers in a row: for FlFormat the first group ends in 4130
// for the class, 4131 for dispatch, 4132 for events and 4133 for the page. FlMatch does the same
// from 4140 to 4143. The middle two are written directly in the table.
inline constexpr CLSID CLSID_FlFormat = fm::guid("{EF5C4130-1533-4D5B-BCE1-C574CBCE46EB}");
inline constexpr CLSID CLSID_FlMatch = fm::guid("{EF5C4140-1533-4D5B-BCE1-C574CBCE46EB}");
inline constexpr CLSID CLSID_CFlFormatPropPage = fm::guid("{EF5C4133-1533-4D5B-BCE1-C574CBCE46EB}");
inline constexpr CLSID CLSID_CFlMatchPropPage = fm::guid("{EF5C4143-1533-4D5B-BCE1-C574CBCE46EB}");
// The base's own class and page were never published with identifiers; these are ours.
inline constexpr CLSID CLSID_FlStringBase = fm::guid("{6A1F3C20-58D4-4B7E-9C21-3F0B7D4E8A10}");
// The same row as the class above: 3C20 is the class, 3C21 dispatch, 3C22 events and 3C23 this
// page.
inline constexpr CLSID CLSID_CFlStringBasePropPage = fm::guid("{6A1F3C23-58D4-4B7E-9C21-3F0B7D4E8A10}");

// FL_STRING_TABLES asks this table for a class's dispatch, event and class facts by the Name it is
// given, so that Name has to match the name in the block's control entry.
const fmclasses::ClassTable& flstring_classes();
// Returns a part of the table above, not a separate object.
const fm::Deliverable& flstring_deliverable();

// The three tables of a block class, made once: its own members (a braced list of fm::Members<Class>
// declarations) followed by the protocol's; the protocol events, then the block's own_events(); its class facts.
#define FL_STRING_TABLES(Class, Name, ...)                                                                   \
  const fm::DispatchTable& Class::dispatch_table() {                                                       \
    using M = fm::Members<Class>;                                                                          \
    using C = Class;                                                                                       \
    static const fm::DispatchTable table =                                                                 \
        flstring_classes().dispatch_table(Name, fm::join({__VA_ARGS__, C::protocol_members()}));          \
    return table;                                                                                          \
  }                                                                                                        \
  const fm::EventTable& Class::event_table() {                                                             \
    std::vector<fm::EventDecl> events = fmmath::protocol_events(string_profile().numbering);               \
    for (const fm::EventDecl& e : Class::own_events()) events.push_back(e);                               \
    static const fm::EventTable table = flstring_classes().event_table(Name, std::move(events));          \
    return table;                                                                                          \
  }                                                                                                        \
  const fm::ctl::ControlClass& Class::control_class() {                                                    \
    static const fm::ctl::ControlClass c = flstring_classes().control_class(Name);                         \
    return c;                                                                                              \
  }

}  // namespace flstring
