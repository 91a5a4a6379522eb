// Kestra's classes as data: the type library, the recorder-link control's identity and registration facts, its
// page, and the enumeration of the data formats.
#pragma once

#include "core/client/ClassTable.h"

namespace kestralink {

inline constexpr GUID LIBID_KESTRALib = fm::guid("{3B1E52A4-7C0D-4E61-9F2A-8D5C1B7E4A90}");
inline constexpr CLSID CLSID_Kestra = fm::guid("{9C7A2F15-3D48-4B6E-A1C9-5E0F8B2D7C36}");
inline constexpr IID DIID__DKestra = fm::guid("{E4D83B61-0A2F-4C95-8B7E-16F9C3A5D208}");
inline constexpr IID DIID__DKestraEvents = fm::guid("{5A0C9E27-B8D1-4F36-9E4A-C72B1D6F8053}");
inline constexpr CLSID CLSID_CKestraPropPage = fm::guid("{B61F4D08-2E97-4A3C-8D5B-0F7E9A1C6243}");

// Set client site first, invisible at run time, inside-out, can't link inside, recompose on resize.
inline constexpr DWORD kMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                                     OLEMISC_INVISIBLEATRUNTIME | OLEMISC_SETCLIENTSITEFIRST;
static_assert(kMiscStatus == 0x20491);

enum enumFormat : LONG { FormatBinary = 0, FormatScaled = 1 };

const fmclasses::ClassTable& kestra_classes();
const fm::Deliverable& kestra_deliverable();

}  // namespace kestralink
