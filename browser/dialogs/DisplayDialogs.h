// The small dialogs that set display state: Display Limits, Compression, User Palette, Screen Format, Digital
// Input Inversions and Grid Spacing, their rules, and the commands that run them and apply what they return.
#pragma once

#include "platform/com/WinTypes.h"

#include <cstdint>
#include <string>

namespace kestraex {

class Browser;

inline constexpr const char* kLimitsBox = "SCLLIMBOX";
inline constexpr const char* kCompressBox = "COMPRESSBOX";
inline constexpr const char* kPaletteBox = "PALETTEBOX";
inline constexpr const char* kFormatBox = "FORMATBOX";
inline constexpr const char* kDigitalBox = "DIGINVBOX";
inline constexpr const char* kGridSpacingBox = "GRIDSPACINGBOX";

inline constexpr int kTopLimit = 1600, kBottomLimit = 1601;
inline constexpr int kCompressionEdit = 1700, kModeMid = 1701, kCompressOne = 1705, kCompressMaximum = 1706;
inline constexpr int kPaletteButtons = 2001, kPaletteNumber = 2070, kPaletteIncrement = 2071,
                     kPaletteDecrement = 2072, kPaletteApply = 2077;
inline constexpr int kChannelsEdit = 1900, kOverlapped = 1901;
inline constexpr int kFirstInversion = 3800;
inline constexpr int kGridSpacingEdit = 4701;

// The id of colour `colour` of palette group `group` (0 Background, 1 Grid Lines, 2 2nd, 3 1st Waveform).
constexpr int PaletteButton(int group, int colour) { return kPaletteButtons + 17 * group + colour; }

// Display Limits: the scale and offset that put `top` and `bottom` at the strip's edges, or the message that
// refuses them (32, 33 or 34).
struct LimitsOutcome {
  int Message = 0;
  double Scale = 0, Offset = 0;
};
LimitsOutcome DisplayLimitsFrom(double top, double bottom, double slope, double intercept, double maxScale);

// The most negative compression (expansion) a file of `scans` allows in `plotColumns`: -10 .. -1.
int ExpansionLimit(std::int64_t scans, int plotColumns);
// 0 when the compression is taken; else message 35 or 338, with the limit it names in `limit`.
int CompressionRefusal(std::int64_t n, std::int32_t maxCompression, int expansionLimit, std::int64_t& limit);

// Screen Format: 0 with the code (channels x 2 + 1 when not overlapped); else message 38 or 39.
int ScreenFormatRefusal(int channels, bool overlapped, int& code);

// The palette row's four colours as the parameter file's word: one nibble each, Background lowest.
std::uint16_t PaletteWord(int background, int grid, int second, int first);

// The dialogs; 1 when the command applies the result.
int DisplayLimitsDialog(Browser& b, HWND owner);
int CompressionDialog(Browser& b, HWND owner);
int UserPaletteDialog(Browser& b, HWND owner);
int ScreenFormatDialog(Browser& b, HWND owner);
int DigitalInversionDialog(Browser& b, HWND owner);
int GridSpacingDialog(Browser& b, HWND owner);

// Commands 207, 307, 331, 501, 512 and 917; false for any other id.
bool DisplayDialogCommand(Browser& b, int id);

void RegisterDisplayDialogs(HINSTANCE instance);

}  // namespace kestraex
