// What the screen shows of a channel after its calibration changed (low, high or fixed point set).
#pragma once

namespace kestraex {

class Browser;

// The selected channel's labels and the readouts drawn again. The result channel in strip 2 is only redrawn;
// a file channel's calibration is marked changed so that closing offers to save it.
void RefreshAfterCalibration(Browser& b);

}  // namespace kestraex
