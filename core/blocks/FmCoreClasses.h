// The FmCore deliverable's classes as data: the type library, each block's identifiers, names, registration facts
// and page, and the base class's own factory. Blocks take their CLSID, IIDs and user type name from here.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/client/ClassTable.h"

namespace fmcore {

inline constexpr GUID LIBID_FMCORELib = fm::guid("{180DF0C5-45AA-11D3-B38F-005004787180}");
inline constexpr WORD kLibraryMajor = 1;
inline constexpr WORD kLibraryMinor = 1;

// Registration bits of the blocks: invisible at run time; Count, which has a display, activates when visible.
inline constexpr DWORD kMiscStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INVISIBLEATRUNTIME | OLEMISC_INSIDEOUT |
                                     OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;  // 0x20491
inline constexpr DWORD kMiscStatusVisible = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE |
                                            OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
                                            OLEMISC_RECOMPOSEONRESIZE;  // 0x20191

// The base class's own factory and its placeholder page: created by CLSID, never registered.
inline constexpr CLSID CLSID_CFMBaseCtrl = fm::guid("{991AE08A-2A4D-11D3-B3A1-005004986706}");
inline constexpr CLSID CLSID_BasePropPage = fm::guid("{991AE08B-2A4D-11D3-B3A1-005004986706}");
// The base's own interfaces (it is not in the type library).
inline constexpr IID IID_DFMBase = fm::guid("{925C37B7-DC56-41CE-996F-EBF46D416AEF}");
inline constexpr IID IID_DFMBaseEvents = fm::guid("{D9AD81E9-5161-4C3F-BC0C-F52104B44ED4}");

// The table: each block ("ForLoop": ProgID "FmCore.ForLoop.1", interfaces _DForLoop and _DForLoopEvents, page
// "FmCore.ForLoopPropPage.1") in the type library's order, then the base; the blocks' pages, then the base's.
const fmclasses::ClassTable& fmcore_classes();
// The deliverable's declaration made from it.
const fm::Deliverable& fmcore_deliverable();

// A block's identities as the table gives them; the base is not a block.
struct BlockClass {
  const char* name;
  CLSID clsid;
  IID dispatch;
  IID events;
  std::optional<CLSID> page;  // Inhibit has none
};
std::span<const BlockClass> block_classes();
const BlockClass* find_block_class(std::string_view name);

}  // namespace fmcore
