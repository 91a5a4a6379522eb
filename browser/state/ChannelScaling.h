// The limits of a channel's display gain for a plot of a given height.
#pragma once

namespace kestraex {

// (32768 - H) / (H - 1) in integers; without a plot (H < 2) the largest float.
double MaxDisplayScale(int plotHeight);
// |s| into 0.2 .. MaxDisplayScale, sign kept (0 counts as positive).
double ClampDisplayScale(double scale, int plotHeight);

}  // namespace kestraex
