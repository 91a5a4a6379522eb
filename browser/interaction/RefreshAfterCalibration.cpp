/*
 * Marks a real channel's calibration as changed before asking whether there is a screen to draw
 * on, so the mark is kept even when nothing is redrawn.
 */
#include "browser/interaction/RefreshAfterCalibration.h"

#include "browser/commands/MenuRules.h"
#include "browser/readouts/Readouts.h"
#include "browser/state/Browser.h"

namespace kestraex {

void RefreshAfterCalibration(Browser& b) {
  const StripSelection s = SelectedChannel(b);
  if (!s.selected) return;
  if (s.real) b.File.CalibrationChanged = true;
  if (!b.File.FileOpen || b.Screen.Rings.empty()) return;
  const int slots = b.Screen.WaveformSlots;
  // The same channel may stand in several strips, so the loop goes on after a match.
  for (int slot = 0; slot < slots && slot < 32; ++slot)
    if (b.Header.StripChannels[static_cast<std::size_t>(slot)] == s.channel) DrawStripLabel(b, slot);
  DrawLimitLabels(b, s.channel);
  UpdateReadouts(b);
}

}  // namespace kestraex
