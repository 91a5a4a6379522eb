// FlError's classes as data: the type library, the catcher's and the base's identities, the pages; and the
// deliverable's one bitmap resource.
#pragma once

#include <cstdint>
#include <span>

#include "core/client/ClassTable.h"
#include "core/client/PaletteBitmap.h"

namespace flerror {

inline constexpr GUID LIBID_FLERRORLib = fm::guid("{4EFD3A9B-CB8E-11D4-B3A5-005004986706}");
inline constexpr CLSID CLSID_ErrorCatcher = fm::guid("{4EFD3A9E-CB8E-11D4-B3A5-005004986706}");
inline constexpr CLSID CLSID_CFlErrorPropPage = fm::guid("{4EFD3A9F-CB8E-11D4-B3A5-005004986706}");
inline constexpr CLSID CLSID_CColorPropPg = fm::guid("{A73C8001-D117-11D4-B3A5-005004986706}");
inline constexpr CLSID CLSID_StockFontPage = fm::guid("{0BE35200-8F91-11CE-9DE3-00AA004BB851}");
inline constexpr CLSID CLSID_ErrBase = fm::guid("{D3AF41A0-CB99-11D4-B3A5-005004986706}");
inline constexpr CLSID CLSID_CErrBasePropPage = fm::guid("{2594AD66-21CD-11D4-B3A5-D07E2B89500E}");

const fmclasses::ClassTable& flerror_classes();
const fm::Deliverable& flerror_deliverable();

// Bitmap resource 1: the catcher's picture (an 8-bit packed DIB with its palette).
std::span<const std::uint8_t> bitmap_resource(int id);
// The design-time picture made from it, once.
const fm::PaletteBitmap& design_picture();

}  // namespace flerror
