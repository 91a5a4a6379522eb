// Which menu items are enabled, disabled and check-marked, from the state of the view and the open file.
#pragma once

#include "platform/com/WinTypes.h"

namespace kestraex {

class Browser;

// The selected strip's channel and what it is.
struct StripSelection {
  bool stripValid = false;  // 0 <= strip < strip count
  int channel = -1;
  bool selected = false;    // a channel of the file, or the result channel in strip 2
  bool real = false;        // a channel of the file
};
StripSelection SelectedChannel(const Browser& b);

// The item of the current screen format: 321 + format for formats 0-9, else 331.
UINT FormatItem(const Browser& b);

// The whole set of rules, as the refresh after start-up and after a file was opened applies them.
void ApplyMenuRules(Browser& b);
// The rules that follow the selected strip; the menu is touched only where a state changed since the last call.
void UpdateStripMenus(Browser& b);
// 709 by the strip count (MF_DISABLED below 2 strips or without a transform); 709 and 711 by the transform (grey
// without one).
void ApplyStripCountRule(Browser& b);
void ApplyTransformRule(Browser& b);

}  // namespace kestraex
