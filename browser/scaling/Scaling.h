// Changing a channel's display gain and offset: the one entry point with its one level of undo, the moves by
// whole pixels, autoscale, the switch between analog and digital plotting, and the Scaling menu's commands.
#pragma once

namespace kestraex {

class Browser;

// StripHeight x DisplayScale.
double PixelsPerFullScale(const Browser& b, int channel);
// Clamps, records the undo, erases the old trace where only drawing it again removes it, and redraws the
// channel. A change that clamps to the present values does nothing.
void SetChannelScaling(Browser& b, int channel, double scale, double offset);
// The selected strip's channel up (positive) or down by whole pixels, stopping at the offset's limits.
void MoveWaveform(Browser& b, int pixels);
// The selected channel's extremes over the columns on screen fill its strip.
void Autoscale(Browser& b);
// A digital-capable channel switched between its analog and digital plot; the columns are made again.
void ToggleAnalogPlot(Browser& b);
// Every column made again from the samples (the saved full-file view dropped), cursors kept.
void RemakeColumns(Browser& b);

// Commands 201 and 502-511; false for any other id.
bool ScalingCommand(Browser& b, int id);

}  // namespace kestraex
