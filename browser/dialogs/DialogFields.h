// What the browser's small dialogs share: reading an item's text, numbers read the way the dialogs read them,
// and engineering values shown in fields.
#pragma once

#include "platform/com/WinTypes.h"

#include <string>

namespace kestraex {

class Browser;

std::string ItemText(HWND dialog, int id);
// The leading number of the text in the C locale, as atof reads it; 0 when none. A text that reads as infinity
// or NaN counts as no number: NaN would pass every range test.
double ReadNumber(const std::string& text);
// The 10-character number text of the channel's decimals without its blanks.
std::string FieldValueText(const Browser& b, int channel, double value);
// Leading and trailing blanks removed.
std::string Trimmed(const std::string& text);

}  // namespace kestraex
