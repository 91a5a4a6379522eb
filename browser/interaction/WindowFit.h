// The window sized to the plot the file was saved with.
#pragma once

namespace kestraex {

class Browser;

// The file's PlotWidth and PlotHeight become the plot's, within the screen (maximised when too large both
// ways); the first fit moves the window to the parameter file's origin. Ends with an erase and a WM_SIZE.
void FitWindowToPlot(Browser& b);

}  // namespace kestraex
