// FmCommonDialogs' classes as data: the type library, the two dialog blocks, the base's own factory, the pages.
#pragma once

#include "core/client/ClassTable.h"

namespace fmsystem {

inline constexpr GUID LIBID_FMCOMMONDIALOGSLib = fm::guid("{EF6CAE43-0C6E-11D4-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_FmFileOpenDlg = fm::guid("{EF6CAE4E-0C6E-11D4-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_FmFileSaveDlg = fm::guid("{EF6CAE4A-0C6E-11D4-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFmFileOpenDlgPropPage = fm::guid("{EF6CAE4F-0C6E-11D4-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFmFileSaveDlgPropPage = fm::guid("{EF6CAE4B-0C6E-11D4-ABF9-0050DA0D35AC}");
// The base's factory and page were never published with identifiers; these are ours.
inline constexpr CLSID CLSID_FmBaseDialog = fm::guid("{6D1A7C52-3E0B-4C9F-8A51-2F7B9E04D3A1}");
inline constexpr CLSID CLSID_CFmBaseDialogPropPage = fm::guid("{6D1A7C53-3E0B-4C9F-8A51-2F7B9E04D3A1}");

const fmclasses::ClassTable& fmdialogs_classes();
const fm::Deliverable& fmdialogs_deliverable();

}  // namespace fmsystem
