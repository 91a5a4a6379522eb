// VxChart's classes as data: the type library, the chart control's identity and registration facts, its page,
// and the enumeration the library declares for DigitalMask.
#pragma once

#include "core/client/ClassTable.h"

namespace vxchart {

inline constexpr GUID LIBID_VXCHARTLib = fm::guid("{FB29BD8A-D53D-4E9E-9D2C-447EAB82B4C5}");
inline constexpr CLSID CLSID_VxChart = fm::guid("{BF31CC51-14FF-4480-9B0D-118DDF2F22A5}");
inline constexpr IID DIID__DVxChart = fm::guid("{12A5F31A-E496-4A78-831B-B093FD34F81B}");
inline constexpr IID DIID__DVxChartEvents = fm::guid("{A41C7F23-AC07-42C8-8A69-251DDF28DDE4}");
inline constexpr CLSID CLSID_CVxChartPropPage = fm::guid("{CFF8EA33-B8ED-465A-8E87-FB26C95A62CE}");

// Set client site first, activate when visible, inside-out, can't link inside, recompose on resize: a visible
// control.
inline constexpr DWORD kMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                                     OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
static_assert(kMiscStatus == 0x20191);

enum enumDigitalMask : LONG {
  Disabled = 0,
  PlotBit0 = 1 << 0,
  PlotBit1 = 1 << 1,
  PlotBit2 = 1 << 2,
  PlotBit3 = 1 << 3,
  PlotBit4 = 1 << 4,
  PlotBit5 = 1 << 5,
  PlotBit6 = 1 << 6,
  PlotBit7 = 1 << 7,
  PlotBit8 = 1 << 8,
  PlotBit9 = 1 << 9,
  PlotBit10 = 1 << 10,
  PlotBit11 = 1 << 11,
  PlotBit12 = 1 << 12,
  PlotBit13 = 1 << 13,
  PlotBit14 = 1 << 14,
  PlotBit15 = 1 << 15,
};

const fmclasses::ClassTable& vxchart_classes();
const fm::Deliverable& vxchart_deliverable();

}  // namespace vxchart
