// Every text the browser writes around the waveforms: the status line under the plot (data kind, live, marker
// and %EOF readouts, the time readout), the labels in the strips' margin (slot and channel, the value under the
// cursor, units or acquisition input, the limits) and the user annotation laid into the grid.
#pragma once

#include <string>

namespace kestraex {

class Browser;

// count x Slope + Intercept for a real channel; 0 for an index at or above the entry count.
double EngineeringValue(const Browser& b, double count, int channel);

// The texts of the status line's cells, as they are drawn.
std::string DataKindText(Browser& b);         // cell 0, 5 characters
std::string LiveValueText(Browser& b);        // cell 5, 11 characters
std::string LiveLabelText(Browser& b);        // cell 16, 8 characters
std::string MarkerValueText(Browser& b);      // cell 24, 11 characters
std::string MarkerLabelText(Browser& b);      // cell 35, 8 characters
std::string EofText(const Browser& b);        // cell 43, 6 characters
std::string TimeReadoutText(Browser& b);      // cell 54, up to 20 characters

// Draws the text at the cell of the status row and keeps it in the status-line text at the same cell.
void WriteStatus(Browser& b, int cell, const std::string& text);
// The status line as text, as far as it was written.
const std::string& StatusText(const Browser& b);
// The row cleared, the fixed labels and every readout written.
void DrawStatusLine(Browser& b);
// After a cursor or TM move: the cursor's word, the values under the cursor and the status readouts. Nothing
// is drawn when no readout depends on the cursor.
void UpdateReadouts(Browser& b);

// The label texts of a waveform slot (0-based): slot and channel ("A=5 "), the value under the cursor, the units
// or acquisition input, and a channel's top, centre and bottom limits.
std::string StripLabelText(const Browser& b, int slot);
std::string CursorValueText(Browser& b, int slot);
std::string UnitsText(const Browser& b, int slot);
std::string AcquisitionLabel(const Browser& b, int channel);
struct LimitTexts {
  std::string Top, Centre, Bottom;
};
LimitTexts LimitLabelTexts(const Browser& b, int channel);

void DrawStripLabel(Browser& b, int slot);
void DrawAllLabels(Browser& b);
// The limit labels of every slot showing the channel.
void DrawLimitLabels(Browser& b, int channel);
// The top and bottom label rows and the units area of every strip in the background colour.
void ClearLabelAreas(Browser& b);
// After a channel's scaling changed: its labels, and the readouts when the values are shown.
void RedrawChannelReadouts(Browser& b, int channel);

// The channel's user annotation: at most 40 characters, blank-padded.
std::string AnnotationText(const Browser& b, int channel);
// With User Annotation on, each strip's annotation drawn into the grid pattern on its centre row.
void DrawAnnotationsIntoGrid(Browser& b);

// Commands 901-905, 909 and 915, and the redraw after a readout kind was chosen (910-912, 916, 921-924,
// 931-934); false for any other id.
bool ReadoutCommand(Browser& b, int id);

}  // namespace kestraex
