// The FmDaq deliverable's classes as data: the type library, each block's identifiers, names and registration
// facts. Blocks take their CLSID, IIDs and user type name from here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/com/ClassRegistry.h"

namespace fmdaq {

inline constexpr GUID LIBID_FMDAQLib = fm::guid("{991ADFC3-2A4D-11D3-B3A1-005004986706}");
inline constexpr WORD kLibraryMajor = 1;
inline constexpr WORD kLibraryMinor = 0;

// Set client site first, invisible at run time, activate when visible, inside-out, can't link inside,
// recompose on resize.
inline constexpr DWORD kMiscStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INVISIBLEATRUNTIME |
                                     OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
                                     OLEMISC_RECOMPOSEONRESIZE;  // 0x20591

struct BlockClass {
  const char* name;  // "AnalogInScan": ProgID "FMDAQ.AnalogInScanCtrl.1", interfaces _DAnalogInScan(Events)
  CLSID clsid;
  IID dispatch;
  IID events;
  const char* user_type_name;
  int toolbox_bitmap;
  const char* coclass = nullptr;  // the coclass's own name when it is not the block's ("CBIDCounter")
};

std::span<const BlockClass> block_classes();
const BlockClass* find_block_class(std::string_view name);

const fm::TypeLibDesc& fmdaq_library();
const fm::CoclassDesc* block_coclass(std::string_view name);

// The type library, then each block's class.
const fm::Deliverable& fmdaq_deliverable();

}  // namespace fmdaq
