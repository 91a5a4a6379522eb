// The continuous printout: the data between the cursor and the time marker as a chart-recorder strip, time
// running down the pages, one lane per shown channel, with a title block, a channel table and time labels.
#pragma once

#include "platform/com/WinTypes.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/gdi/Gdi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestraex {

class Browser;

// What one printout is laid out with, in printer dots.
struct PrintLayout {
  int CharWidth = 0, LineHeight = 0;
  int LabelCharWidth = 0, LabelLineHeight = 0, LabelAscent = 0, LabelDescent = 0;
  bool NarrowFont = false;
  LOGFONTA LabelFont{};
  int PageWidth = 0, PageHeight = 0, PhysicalHeight = 0;
  int XShift = 0, YShift = 0;
  int LeftMargin = 0, RightMarginText = 0;
  std::vector<int> Lanes;  // channels in slot order: the first takes the rightmost lane
  int LaneWidth = 0, ChartWidth = 0, RowStep = 1;
  std::int64_t LabelPeriod = 1;  // words
  int TitleHeight = 0;
  std::vector<int> PrintScale, PrintOffset;  // per lane
  int Decimals = 0;
  bool ContinuousForm() const { return PhysicalHeight == PageHeight; }
};

// The channels the strips show, in slot order (the result channel in slot 1 while it is shown).
std::vector<int> LaneChannels(const Browser& b);

// An 8-character time label: minutes:seconds, a fixed number with the decimals that fit, or the exponent form
// without the exponent's sign.
std::string TimeLabelText(double value, bool minutesSeconds, int decimals);

// The narrowest fixed-pitch device font below the reference width and at least 3/5 of the character width; false
// when none is.
bool FindNarrowPrinterFont(HDC printer, int charWidth, int referenceWidth, LOGFONTA& found);

// The printout; 0, or the message id of its failure (24, 97, 99, 100, 102, 103). `docName` names the document.
// The StartDoc failure's system code goes into `code`.
int PrintContinuous(Browser& b, const std::string& docName, DWORD& code);

// The printer DC of the current set-up: the one chosen in Print Setup, else the default printer; null when there
// is none.
HDC CreatePrinterDC(Browser& b);
// The copies and (for a printer chosen in Print Setup) the device of a print dialog's answer kept for the run;
// the dialog's memory freed.
void KeepPrinterSetup(Browser& b, PRINTDLGA& pd, bool chosen);

}  // namespace kestraex
