// What the display, search, event-list and print dialogs hand back to their commands, and what they keep
// from one opening to the next.
#pragma once

#include <cstdint>
#include <string>

namespace kestraex {

struct PrintSettings {
  int PrintWhat = 0;  // 0 Entire Window, 1 Excluding Title and Menu Bars, 2 Graphic Selection Rectangle, 3 Continuous
  int PrintFit = 0;   // 0 Best Fit, 1 Stretch to Page
  bool TbfOnLeft = true;
  bool TbrOnRight = true;
  int TimeZoom = 1;
  std::string HardCopyComment;
};

struct DialogResultsState {
  int LimitsChannel = 0;
  double NewDisplayScale = 1, NewDisplayOffset = 0;
  std::int32_t NewCompression = 1;
  int NewCompressedMode = 0;
  int ScreenFormatCode = 0;
  std::uint16_t DigitalInversions = 0;
  int GridSpacing = 0;

  // Go to Range: the texts typed for a channel, kept between searches.
  int SearchChannel = 0;
  int SearchTextsChannel = -1;
  std::string SearchLowText, SearchHighText;
  std::int32_t SearchLowCode = -8192, SearchHighCode = 8191;
  bool SearchOutside = false, SearchBackward = false;

  std::int64_t TargetScan = 0;

  PrintSettings Print;
  // The printer of Print Setup, kept for the run; the default printer until one is chosen.
  bool PrinterChosen = false;
  std::string PrinterDevice;
  int PrinterCopies = 1;
};

}  // namespace kestraex
