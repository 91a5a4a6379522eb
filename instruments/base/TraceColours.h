// The colours of the traces and plots of the scope and the strip chart, one for each of the 32: red, blue,
// green, magenta, cyan, dark yellow, ... (COLORREF 0x00BBGGRR).
#pragma once

#include <array>
#include <cstddef>

#include "platform/gdi/Gdi.h"

namespace fmvi {

inline constexpr std::array<COLORREF, 32> kTraceColours = {
    0x0000FF, 0xFF0000, 0x00C000, 0xFF00FF, 0xFFFF00, 0x008080, 0x000080, 0x800000,
    0x008000, 0x800080, 0x808000, 0x0080FF, 0x808080, 0xFF8000, 0x80FF00, 0x0000C0,
    0xC00000, 0x404080, 0x804040, 0x408040, 0x8000FF, 0xFF0080, 0x00FF80, 0x404040,
    0x80C0FF, 0xFFC080, 0x80FFC0, 0xC080FF, 0x4080C0, 0xC08040, 0x40C080, 0x000040};

inline COLORREF trace_colour(std::size_t trace) { return kTraceColours[trace % kTraceColours.size()]; }

}  // namespace fmvi
