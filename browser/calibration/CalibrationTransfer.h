// Transfer Calibration (the calibration of another data file or .CAL file into the open one) and Restore
// Calibration (calibrated channels to acquisition input units and back), with the refresh both end with.
#pragma once

namespace kestraex {

class Browser;

// Display scale and offset into their limits, drawing words and decimals of channels 0..min(count, n) - 1.
void RefreshCalibratedChannels(Browser& b, int count);
// The screen refilled and redrawn with the new calibration.
void RedrawAfterCalibration(Browser& b);

// Command 211 (after the gate).
void TransferCalibration(Browser& b);
// Command 212 (after the gate).
void SwitchInputUnits(Browser& b);

}  // namespace kestraex
