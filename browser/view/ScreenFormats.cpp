/*
 * Translates between format codes and strip arrangements, lays the strips out, and records which
 * channels they show. SelectScreenFormat writes the header fields, LayOutStrips turns them into
 * geometry and may reduce the strip count, and the drawing words, widths and repaint then follow
 * from that.
 */
#include "browser/view/ScreenFormats.h"

#include "browser/commands/MenuRules.h"
#include "browser/draw/CursorLines.h"
#include "browser/draw/Grid.h"
#include "browser/readouts/Readouts.h"
#include "browser/state/Browser.h"
#include "browser/view/Layout.h"
#include "browser/view/ScaleWords.h"
#include "browser/view/ViewUpdates.h"
#include "platform/win/Menu.h"

#include <algorithm>
#include <bit>

namespace kestraex {

int FormatIndex(int total, bool overlapped) {
  if (total <= 0) return 0;
  // Powers of two get the menu codes: 1 gives 0, 2 overlapped gives 1, 2 gives 2. Other totals get
  // user codes, so 3 gives 17 and 6 overlapped gives 22.
  if (std::has_single_bit(static_cast<unsigned>(total))) {
    const int k = std::countr_zero(static_cast<unsigned>(total));
    return 2 * k - 1 + (overlapped ? 0 : 1);
  }
  return 2 * total + 10 + (overlapped ? 0 : 1);
}

void LayOutStrips(Browser& b) {
  kestra::TavisHeader& h = b.Header;
  ScreenState& s = b.Screen;
  ViewState& v = b.View;
  // The old item is unticked while the old ScreenFormat is still stored; the new one is ticked at
  // the end.
  CheckMenuItem(b.Win.Menu, FormatItem(b), MF_BYCOMMAND | MF_UNCHECKED);

  int strips = std::clamp<int>(h.StripCount, 1, kMaxStrips);
  const int rows = v.PlotHeight - 1;
  int height = rows / strips;
  // With 399 rows and a text height of 16 a strip needs 34 rows, so 16 strips shrink to 11 of 36
  // rows. The reduced count is written back to the header.
  while (height < 2 * b.Start.TextHeight + 2 && strips >= 2) {
    --strips;
    height = rows / strips;
  }
  h.StripCount = static_cast<std::uint8_t>(strips);
  v.StripHeight = std::max(height, 0);
  for (int k = 0; k < strips; ++k) {
    // Multiplying before dividing spreads the leftover rows among the strips instead of leaving
    // them all at the bottom.
    const int top = (k * rows) / strips + 1;
    const auto i = static_cast<std::size_t>(k);
    s.StripTop[i] = static_cast<std::int16_t>(top);
    s.StripBottom[i] = static_cast<std::int16_t>(top + v.StripHeight - 1);
    s.StripMid[i] = static_cast<std::int16_t>((s.StripTop[i] + s.StripBottom[i]) / 2);
  }

  const int perStrip = h.WaveformsPerStrip == 2 ? 2 : 1;
  s.WaveformSlots = (h.FormatFactor & 3) * perStrip * strips;
  if (s.WaveformSlots <= 0) s.WaveformSlots = perStrip * strips;
  // Shifting a 32-bit value by 32 is undefined, so a full set of slots gets its mask directly.
  s.SlotMask = s.WaveformSlots >= 32 ? 0xFFFFFFFFu : (1u << s.WaveformSlots) - 1;
  if (perStrip == 2) {
    for (int k = 0; k < s.WaveformSlots / 2 && k < kMaxStrips; ++k) {
      s.FirstWaveforms[static_cast<std::size_t>(k)] = h.StripChannels[static_cast<std::size_t>(2 * k)];
      s.SecondWaveforms[static_cast<std::size_t>(k)] = h.StripChannels[static_cast<std::size_t>(2 * k + 1)];
    }
  }

  const int n = b.File.ChannelCount;
  s.ShownChannels.reset();
  s.FirstChannels.reset();
  s.SecondChannels.reset();
  for (int slot = 0; slot < s.WaveformSlots && slot < 32; ++slot) {
    int ch = h.StripChannels[static_cast<std::size_t>(slot)];
    // In slot 1, EntryCount + 1 stands for the result and is mapped to index n: with 4 channels
    // and 8 entries, 9 becomes 4. Other numbers from n upwards are skipped as empty.
    if (slot == 1 && v.ResultShown && ch == b.File.EntryCount + 1) ch = n;
    if (ch > n || (ch == n && !(slot == 1 && v.ResultShown))) continue;
    s.ShownChannels.set(static_cast<std::size_t>(ch));
    if (perStrip == 2 && slot % 2 == 1)
      s.SecondChannels.set(static_cast<std::size_t>(ch));
    else
      s.FirstChannels.set(static_cast<std::size_t>(ch));
  }

  // Computed from the strips that remain, so the format can differ from the one asked for.
  v.ScreenFormat = FormatIndex(perStrip * strips, perStrip == 2);
  CheckMenuItem(b.Win.Menu, FormatItem(b), MF_BYCOMMAND | MF_CHECKED);
}

int ChannelOfSelectedStrip(const Browser& b) {
  const int strip = b.View.SelectedStrip;
  if (strip < 0 || strip >= b.Header.StripCount) return -1;
  // An overlapped strip owns two slots, and the first of them supplies the channel.
  const int slot = b.Header.WaveformsPerStrip == 2 ? 2 * strip : strip;
  const int ch = b.Header.StripChannels[static_cast<std::size_t>(slot)];
  if (ch < b.File.ChannelCount) return ch;
  if (slot == 1 && b.View.ResultShown) return b.File.ChannelCount;
  return -1;
}

void SelectScreenFormat(Browser& b, int code) {
  kestra::TavisHeader& h = b.Header;
  const int before = h.WaveformsPerStrip;
  if (code < 10) {
    const int k = code + 1;  // formats 0..9: 1, 2 overlapped, 2, 4 overlapped ... 32 overlapped
    const bool overlapped = k % 2 == 0;
    h.WaveformsPerStrip = overlapped ? 2 : 1;
    const int total = 1 << (k / 2);
    h.StripCount = static_cast<std::uint8_t>(overlapped ? total / 2 : total);
  } else {
    const bool overlapped = code % 2 == 0;
    h.WaveformsPerStrip = overlapped ? 2 : 1;
    // Inverse of the user codes: 17 gives 3 strips, and 22 gives 6 waveforms, hence 3 overlapped
    // strips.
    int strips = (code - 10) / 2;
    if (overlapped) strips = (strips + 1) / 2;
    h.StripCount = static_cast<std::uint8_t>(std::clamp(strips, 1, kMaxStrips));
  }
  // Sets the low two bits to 1, so LayOutStrips counts one set of slots, and keeps the other bits.
  h.FormatFactor = static_cast<std::uint8_t>((h.FormatFactor & ~3) | 1);
  HideCursors(b, 7);
  LayOutStrips(b);
  // Needs the new StripHeight from LayOutStrips, both for the scale and for the odd-strip
  // correction.
  ComputeAllDrawingWords(b);
  if (b.View.SelectedStrip >= h.StripCount) b.View.SelectedStrip = -1;
  // The right margin depends on WaveformsPerStrip, so the widths are redone, and the cursor and
  // limits are clamped last against the new HalfWidth.
  ApplyWidth(b);
  UpdateDerivedWidths(b);
  ClampElementColumns(b);
  // Without an open file or rings there is nothing to draw, but the new layout is already stored.
  if (!b.File.FileOpen || b.Screen.Rings.empty()) return;
  BuildGridBitmaps(b);
  // The plot's width changed with the margin: the screen is filled again around the cursor, and the margins
  // (the second waveforms' labels) are cleared of what the wider plot left there.
  if (before != h.WaveformsPerStrip || !WholeFileOnScreen(b)) {
    RefreshView(b);
    ClearMargins(b);
    DrawStripSeparators(b);
    DrawPaneSeparator(b);
    DrawAllLabels(b);
    DrawStatusLine(b);
  } else {
    RepaintView(b);
  }
}

}  // namespace kestraex
