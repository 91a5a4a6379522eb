// Strip selection from the keyboard and the channels the strips show: typed channel numbers at a strip's label,
// ranges of channels over the strips, Forward and Backward Range.
#pragma once

namespace kestraex {

class Browser;

// The selected strip (-1: none); on a change the labels of both strips and the strip menus follow.
void SelectStrip(Browser& b, int strip);
// Strips s, s + 1 ... get channels c, c + 1 ... and the strips before s the channels before c, both wrapping;
// a c at or past the channel count empties every strip.
void AssignChannelRange(Browser& b, int firstStrip, int firstChannel);
// A typed character: a strip chosen by its digit or letter, or the next digit of a channel number.
void TypeChar(Browser& b, char c);
// The caret after the digits typed at the selected strip's label.
void ShowStripCaret(Browser& b);
// Commands 301, 316, 317 and 318; false for any other id.
bool AssignmentCommand(Browser& b, int id);

}  // namespace kestraex
