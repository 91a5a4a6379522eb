// The OutsideCtls deliverable's classes as data: each outside control registered under the kind the layouts
// name ("MathLibX.FFTX" ...), with identifiers of our own.
#pragma once

#include "core/client/ClassTable.h"

namespace fm::outside {

inline constexpr GUID LIBID_OutsideCtls = fm::guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F00}");
inline constexpr CLSID CLSID_ActiveResize = fm::guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F01}");
inline constexpr CLSID CLSID_FFTX = fm::guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F04}");
inline constexpr CLSID CLSID_SortX = fm::guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F07}");
inline constexpr CLSID CLSID_CommonDialog = fm::guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F0A}");
inline constexpr CLSID CLSID_TabStrip = fm::guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F0D}");
inline constexpr CLSID CLSID_MSFlexGrid = fm::guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F10}");
inline constexpr CLSID CLSID_GridLoom = fm::guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F13}");
inline constexpr CLSID CLSID_KitShelf = fm::guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F16}");

const fmclasses::ClassTable& outside_classes();
const fm::Deliverable& outside_deliverable();

}  // namespace fm::outside
