// VerixFile's classes as data: the type library, the writer and reader blocks' identities and registration
// facts, and their pages.
#pragma once

#include "core/client/ClassTable.h"

namespace verixfile {

inline constexpr GUID LIBID_VERIXFILELib = fm::guid("{34B10737-8A5E-4543-8AB5-752C0E81F5DE}");
inline constexpr CLSID CLSID_WriteVerixFile = fm::guid("{798ADF17-2316-4169-AA6B-210CF5B6342D}");
inline constexpr IID DIID__DWriteVerixFile = fm::guid("{F731F303-4E1B-4A89-9441-3E8A86DA005B}");
inline constexpr IID DIID__DWriteVerixFileEvents = fm::guid("{079D77C8-624A-4649-9D2A-60C36A81BDD6}");
inline constexpr CLSID CLSID_CWriteVerixFilePropPage = fm::guid("{316A8737-04DA-49EA-B8DB-53E1121F9B76}");
inline constexpr CLSID CLSID_ReadVerixFile = fm::guid("{AE86DA15-99ED-4C33-AD8D-0613E7F4009E}");
inline constexpr IID DIID__DReadVerixFile = fm::guid("{B3D47C30-A9A3-4CED-94B5-973AF6C6E28B}");
inline constexpr IID DIID__DReadVerixFileEvents = fm::guid("{828E5F3A-329D-4A27-9164-85BE44835664}");
inline constexpr CLSID CLSID_CReadVerixFilePropPage = fm::guid("{AFD8E77F-CD88-488D-911D-16B1ED417A19}");

// Set client site first, invisible at run time, activate when visible, inside-out, can't link inside,
// recompose on resize.
inline constexpr DWORD kMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                                     OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INVISIBLEATRUNTIME |
                                     OLEMISC_SETCLIENTSITEFIRST;  // 0x20591
static_assert(kMiscStatus == 0x20591);

// The file names both blocks start with, and the longest name they open.
inline constexpr const char* kDefaultFileName = "C:\\Sample.ktq";
inline constexpr std::size_t kLongestFileName = 250;

const fmclasses::ClassTable& verixfile_classes();
const fm::Deliverable& verixfile_deliverable();

}  // namespace verixfile
