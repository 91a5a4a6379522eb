// FmSystem's classes as data: the type library, each block's identities and registration facts, the pages.
#pragma once

#include "core/client/ClassTable.h"

namespace fmsystem {

// An inline constexpr GUID has one definition however many files include it, and fm::guid turns
// the text into the binary form at compile time. COM clients find a class by this binary value
// alone, so an identifier that is already registered somewhere has to stay as it is.
inline constexpr GUID LIBID_FMSYSTEMLib = fm::guid("{90EFCFA7-6AB0-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMSystem = fm::guid("{90EFCFAA-6AB0-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMExecute = fm::guid("{90EFCFAE-6AB0-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMReadFile = fm::guid("{90EFCFB6-6AB0-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMWriteFile = fm::guid("{90EFCFB2-6AB0-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMTime = fm::guid("{90EFCFBA-6AB0-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_WhoAmI = fm::guid("{90EFCFC2-6AB0-11D3-ABF9-0050DA0D35AC}");
// This identifier comes from a different series than its neighbours, so it can't be derived from
// them.
inline constexpr CLSID CLSID_FMErrorMap = fm::guid("{3D02BD3A-F14C-4567-AEBD-CD9C10FC782A}");
// The class behind it is created by CLSID only: the registration test expects its ProgID
// FMSYSTEM.FMStringFormatCtrl.1 to be unknown, while its page's ProgID resolves.
inline constexpr CLSID CLSID_FMStringFormat = fm::guid("{90EFCFBE-6AB0-11D3-ABF9-0050DA0D35AC}");

// Each page is a COM class of its own. Several of these identifiers are a block's first group plus
// one: 90EFCFAE for CLSID_FMExecute gives 90EFCFAF here, and 90EFCFB6 for CLSID_FMReadFile gives
// 90EFCFB7. The header and error map pages don't follow this, so copy the values rather than
// compute them.
inline constexpr CLSID CLSID_CFMExecutePropPage = fm::guid("{90EFCFAF-6AB0-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMReadFilePropPage = fm::guid("{90EFCFB7-6AB0-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMWriteFilePropPage = fm::guid("{90EFCFB3-6AB0-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMHeaderPropPage = fm::guid("{5BF10281-5280-11D4-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMTimePropPage = fm::guid("{90EFCFBB-6AB0-11D3-ABF9-0050DA0D35AC}");
// Despite the different name, this is CLSID_WhoAmI plus one: 90EFCFC2 becomes 90EFCFC3.
inline constexpr CLSID CLSID_CReadRegistryPropPage = fm::guid("{90EFCFC3-6AB0-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMErrorMapPropPage = fm::guid("{A3B21B37-DEFB-4840-886C-D9306C23654E}");
inline constexpr CLSID CLSID_CFMStringFormatPropPage = fm::guid("{90EFCFBF-6AB0-11D3-ABF9-0050DA0D35AC}");
// The base's page and interfaces were never published with identifiers; these are ours.
inline constexpr CLSID CLSID_CFMSystemPropPage = fm::guid("{3B8E51D0-7C24-4F0A-9E6B-1A2D5C8F4E71}");

// FM_SYSTEM_TABLES calls this while it initialises a class's static tables. Building the class
// table must therefore not call those table functions in turn, because re-entering the
// initialisation of a function's static is undefined behaviour.
const fmclasses::ClassTable& fmsystem_classes();
// The registration test registers the whole set under the name "FmSystem".
const fm::Deliverable& fmsystem_deliverable();

// The three tables of a block class, made once: its own members (a braced list of fm::Members<Class>
// declarations) followed by the protocol's in the system numbering, the protocol events, its class facts.
#define FM_SYSTEM_TABLES(Class, Name, DefaultMember, ...)                                                      \
  const fm::DispatchTable& Class::dispatch_table() {                                                         \
    using M = fm::Members<Class>;                                                                            \
    using C = Class;                                                                                         \
    static const fm::DispatchTable table = fmsystem_classes().dispatch_table(                                \
        Name, fm::join({__VA_ARGS__, fmmath::protocol_members<C>(system_profile().numbering)}), DefaultMember); \
    return table;                                                                                            \
  }                                                                                                          \
  const fm::EventTable& Class::event_table() {                                                               \
    static const fm::EventTable table =                                                                      \
        fmsystem_classes().event_table(Name, fmmath::protocol_events(system_profile().numbering));          \
    return table;                                                                                            \
  }                                                                                                          \
  const fm::ctl::ControlClass& Class::control_class() {                                                      \
    static const fm::ctl::ControlClass c = fmsystem_classes().control_class(Name);                           \
    return c;                                                                                                \
  }

}  // namespace fmsystem
