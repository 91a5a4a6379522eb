// The division of the client area: plot width and margins, the plot and pane heights, the widths derived from
// the compression, the horizontal scroll range and the thumb; and the two questions many parts ask of them.
#pragma once

#include <cstdint>

namespace kestraex {

class Browser;

// Block count, W, OverlapMargin and RightMargin from the client width.
void ApplyWidth(Browser& b);
// H, the scroll bar's row and the bottom pane's rows from the client height.
void ApplyHeights(Browser& b);
// The header's PlotWidth, WordsPerColumn, HalfWidth, LastCursorScan and the scroll range with its shift.
void UpdateDerivedWidths(Browser& b);
// The top bar's thumb at the scan of the plot's left edge, shifted like the range.
void PlaceScrollThumb(Browser& b);

// Bytes of sample data and whole scans in the file.
std::uint64_t DataBytes(const Browser& b);
std::int64_t ScansInFile(const Browser& b);
// The compression at which the whole file fits (the overlapped margin taken off in every format); at least 1.
std::int32_t MaxCompression(const Browser& b);
bool WholeFileOnScreen(const Browser& b);
// Visible width V = W - RightMargin.
int VisibleWidth(const Browser& b);
// The cursor and limit columns into -HalfWidth .. HalfWidth - 1.
void ClampElementColumns(Browser& b);
// The expansion factor a file of this many scans allows in a plot of this many columns (the 32-bit column count).
int ExpansionBound(std::int64_t scans, int plotColumns);

}  // namespace kestraex
