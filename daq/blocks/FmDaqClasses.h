// The FmDaq deliverable's classes as data: the type library, each block's identifiers, names and registration
// facts, the placeholders and the port-direction block. Blocks take their CLSID, IIDs and user type name from here.
#pragma once

#include <string_view>

#include "core/client/ClassTable.h"

namespace fmdaq {

inline constexpr GUID LIBID_FMDAQLib = fm::guid("{991ADFC3-2A4D-11D3-B3A1-005004986706}");
inline constexpr WORD kLibraryMajor = 1;
inline constexpr WORD kLibraryMinor = 0;

// Set client site first, invisible at run time, activate when visible, inside-out, can't link inside,
// recompose on resize.
inline constexpr DWORD kMiscStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INVISIBLEATRUNTIME |
                                     OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
                                     OLEMISC_RECOMPOSEONRESIZE;  // 0x20591

// The table: the blocks in the type library's order ("AnalogInScan": ProgID "FMDAQ.AnalogInScanCtrl.1",
// interfaces _DAnalogInScan(Events)), the placeholders, the port-direction block; the placeholders' pages.
const fmclasses::ClassTable& fmdaq_classes();
const fm::Deliverable& fmdaq_deliverable();

// A block's coclass description (CLSID, coclass name, tables, library); null for a name the table lacks.
const fm::CoclassDesc* block_coclass(std::string_view name);

}  // namespace fmdaq
