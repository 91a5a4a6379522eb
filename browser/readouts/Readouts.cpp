/*
 * Turns the cursor position, the channel scaling and the display options into fixed-width text,
 * and draws it in the status line, beside the strips and into the grid. The text functions only
 * build strings from the Browser state; WriteStatus and DrawText put them on screen. Cursor moves
 * go through UpdateReadouts, which rewrites just the cells that follow the cursor, while
 * DrawStatusLine and DrawAllLabels paint from scratch. A slot is mapped to a strip by PlaceOf and
 * to a channel by SlotChannel, and the label code relies on both. ReadoutCommand flips the view
 * flags and then picks the redraw that the change needs.
 */
#include "browser/readouts/Readouts.h"

#include "browser/cursor/Cursor.h"
#include "browser/draw/CursorLines.h"
#include "browser/draw/Grid.h"
#include "browser/files/MarkCache.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/text/NumberText.h"
#include "browser/view/ColumnRings.h"
#include "browser/view/Layout.h"
#include "browser/view/ScreenFormats.h"
#include "browser/view/ViewUpdates.h"
#include "platform/com/Bstr.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Menu.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace kestraex {

namespace {

// Marks a live value that cannot be computed, such as a rate over zero time. LiveValueText tests
// for it before formatting and shows a text instead.
constexpr double kOverflow = std::numeric_limits<double>::infinity();
// The last readout starts at cell 54 and is 20 cells wide, so the line ends at 74.
constexpr int kStatusCells = 74;

// At least 1, because MarkerValueText divides by it.
int Channels(const Browser& b) { return std::max(b.File.ChannelCount, 1); }
bool Milliseconds(const Browser& b) { return b.Params.optionBit(option::Milliseconds); }
bool MinutesSeconds(const Browser& b) { return b.Params.optionBit(option::MinutesSeconds); }
bool Hexadecimal(const Browser& b) { return (b.Params.byte(param::DisplayOptionBits) & 0x02) != 0; }

// Only widens: a text already longer than the width comes back uncut, so callers that need an
// exact width also cut it.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The sample sits in the upper 14 bits of the word. The arithmetic shift drops the low two bits
// and keeps the sign, so 0xFFFC gives -1 and the range is -8192 to 8191.
int SignedValue(std::uint16_t word) { return static_cast<std::int16_t>(word) >> 2; }

// An index outside the table is clamped, so -1 quietly reads entry 0. Callers that must tell an
// empty strip apart have to test for a negative channel first.
const kestra::ChannelEntry& EntryOf(const Browser& b, int channel) {
  return b.Header.Channels[static_cast<std::size_t>(std::clamp(channel, 0, kMaxEntries))];
}

int Decimals(const Browser& b, int channel) {
  return b.File.ChannelDecimals[static_cast<std::size_t>(std::clamp(channel, 0, kMaxEntries))];
}

// A slot's place: its strip and whether it is the second waveform of an overlapped strip.
struct SlotPlace {
  int strip = 0;
  bool second = false;
};
// With two waveforms per strip, slots pair up: slot 5 is strip 2, second waveform. Otherwise slot
// and strip are the same number.
SlotPlace PlaceOf(const Browser& b, int slot) {
  const bool overlapped = b.Header.WaveformsPerStrip == 2;
  return {overlapped ? slot / 2 : slot, overlapped && slot % 2 == 1};
}

// The cap of 32 matches the slot & 31 index in SlotChannel, so loops bounded by this never wrap
// round to an earlier slot.
int SlotsShown(const Browser& b) {
  const int perStrip = b.Header.WaveformsPerStrip == 2 ? 2 : 1;
  return std::min({b.Screen.WaveformSlots, perStrip * static_cast<int>(b.Header.StripCount), 32});
}

// The channel a slot shows: a real one, the result channel (index n) in slot 1, or -1 for an empty strip.
int SlotChannel(const Browser& b, int slot) {
  const int n = b.File.ChannelCount;
  const int ch = b.Header.StripChannels[static_cast<std::size_t>(slot & 31)];
  if (ch < n) return ch;
  if (slot == 1 && b.View.ResultShown) return n;
  return -1;
}

// Left edge of a slot's label column: the left margin, or the right one for the second waveform of a strip.
int LabelX(const Browser& b, int slot) {
  return PlaceOf(b, slot).second ? b.View.PlotWidth - b.Screen.RightMargin + b.Start.LabelMargin : 0;
}

// CursorColumn counts from the middle of the plot, so HalfWidth turns it into a plot column before
// the ring lookup.
int CursorRing(const Browser& b) { return RingOfPlotColumn(b, b.Screen.HalfWidth + b.View.CursorColumn); }

// The cursor's word, or in split mode the active element's, for the status readouts.
std::int64_t ReadoutWord(const Browser& b) {
  // The second pane's element lies some columns away from the cursor, and that distance is
  // converted to words. With 8 words per column, an element 3 columns to the right adds 24.
  std::int64_t t = b.View.CursorWord;
  if (b.Screen.BottomPaneHeight > 0)
    t += static_cast<std::int64_t>(ActiveElementColumn(b) - b.View.CursorColumn) * std::max(b.Screen.WordsPerColumn, 1);
  return t;
}

// Kinds 1 to 3 compare the cursor with the time marker on the selected channel. If the marker, the
// data cursor or the channel is absent, the readout falls back to kind 0, the plain time. Label
// and value both ask here, so they cannot disagree.
int LiveKindShown(Browser& b) {
  const int kind = b.View.LiveKind;
  if (kind < 1 || kind > 3) return kind;
  const bool ready = b.View.TimeMarkerOn && b.View.DataCursorOn && ChannelOfSelectedStrip(b) >= 0;
  return ready ? kind : 0;
}

// "OVERFLOWED" in the 10 cells and its blank; "        on " fills all 11.
std::string OverflowText(Browser& b, int id) {
  const std::string text = LoadText(b, id);
  return id == 308 ? text : Padded(text, 10).substr(0, 10) + ' ';
}

// Draws one piece of text with the status font and colours.
void DrawText(Browser& b, int x, int y, const std::string& text, int background, int foreground, int clipBottom) {
  // A negative clipBottom means no clipping. Strip labels pass PlotHeight so that they cannot
  // spill into the status row, which begins at that y.
  if (!b.MainWindow || text.empty()) return;
  HDC dc = GetDC(b.MainWindow);
  if (!dc) return;
  // The window's DC is shared: the clip and the colours set here must not outlive this text.
  const int saved = SaveDC(dc);
  if (b.Start.ScreenFont) SelectObject(dc, b.Start.ScreenFont);
  // Opaque background lets new text replace the old without an erase, provided it covers at least
  // the same cells. That is why the readouts are padded to fixed widths.
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, PALETTEINDEX(static_cast<WORD>(background & 15)));
  SetTextColor(dc, PALETTEINDEX(static_cast<WORD>(foreground & 15)));
  if (clipBottom >= 0) IntersectClipRect(dc, 0, 0, 32767, clipBottom);
  TextOutA(dc, x, y, text.data(), static_cast<int>(text.size()));
  RestoreDC(dc, saved);
  ReleaseDC(b.MainWindow, dc);
}

void FillBackground(Browser& b, RECT r) {
  if (!b.MainWindow || !b.Colours.BackgroundBrush || r.right <= r.left || r.bottom <= r.top) return;
  HDC dc = GetDC(b.MainWindow);
  FillRect(dc, &r, b.Colours.BackgroundBrush);
  ReleaseDC(b.MainWindow, dc);
}

// Each input byte gives exactly one output byte, so widths counted before the conversion still
// hold after it. Characters beyond the first 256 code points become '?'.
std::string Oem(std::string_view text) {
  std::string out;
  for (unsigned char ch : text) {
    const char32_t u = fm::cp437_to_unicode(ch);
    out += u < 0x100 ? static_cast<char>(u) : '?';
  }
  return out;
}

// UpdateReadouts uses this to do no work on a cursor move when no displayed readout depends on the
// cursor.
bool AnyCursorReadout(const Browser& b) {
  const ViewState& v = b.View;
  return v.LiveDisplayOn || v.TimeMarkerOn || v.EofDisplayOn || v.TimeReadoutKind == 0 || v.DataDisplayOn;
}

// The label is rewritten only when the kind differs from the one last drawn. Its text also depends
// on the milliseconds option, which this test does not see, so a change of that option needs
// DrawStatusLine, which resets the remembered kind.
void WriteLive(Browser& b) {
  const int kind = LiveKindShown(b);
  if (kind != b.Screen.LiveLabelShown) {
    WriteStatus(b, 16, LiveLabelText(b));
    b.Screen.LiveLabelShown = kind;
  }
  WriteStatus(b, 5, LiveValueText(b));
}

// Same scheme as WriteLive: the label at cell 35 is drawn only on a change of kind, the value at
// cell 24 on every call.
void WriteMarker(Browser& b) {
  const int kind = b.View.MarkerKind;
  if (kind != b.Screen.MarkerLabelShown) {
    WriteStatus(b, 35, MarkerLabelText(b));
    b.Screen.MarkerLabelShown = kind;
  }
  WriteStatus(b, 24, MarkerValueText(b));
}

// Sits one text line above the strip's middle, the same place DrawLimitLabels uses for the centre
// value; the strip label starts at the middle and goes downward.
void DrawCursorValue(Browser& b, int slot) {
  const SlotPlace p = PlaceOf(b, slot);
  const int mid = b.Screen.StripMid[static_cast<std::size_t>(p.strip & (kMaxStrips - 1))];
  const DrawingColours& c = b.Colours;
  DrawText(b, LabelX(b, slot), mid - b.Start.TextHeight, CursorValueText(b, slot), c.Background,
           p.second ? c.Second : c.First, b.View.PlotHeight);
}

}  // namespace

// Linear scaling of a sample count. A channel outside the entry table gives 0 instead of the
// clamped entry's scaling that EntryOf would supply.
double EngineeringValue(const Browser& b, double count, int channel) {
  if (channel < 0 || channel >= b.File.EntryCount) return 0;
  const kestra::ChannelEntry& e = EntryOf(b, channel);
  return count * e.Slope + e.Intercept;
}

// ---- the status line ----

std::string DataKindText(Browser& b) {
  int id = 274;
  if (!b.View.DataCursorOn) id = 275;
  else if (b.View.SamplesPerColumn > 1) id = 276 + std::clamp(b.View.CompressedDisplay, 0, 3);
  return Padded(LoadText(b, id), 5);
}

std::string LiveLabelText(Browser& b) {
  const int kind = LiveKindShown(b);
  // Only kind 0 has two labels: 281 with milliseconds on, 282 with it off. The later kinds follow
  // from 283, so kind 3 uses 285.
  const int k = kind == 0 && Milliseconds(b) ? 0 : 1;
  return LoadText(b, 281 + std::clamp(kind, 0, 8) + k);
}

std::string LiveValueText(Browser& b) {
  if (!b.View.LiveDisplayOn) return LoadText(b, 280);
  const int kind = LiveKindShown(b);
  const double spb = b.File.SecondsPerByte;
  const std::int64_t t = ReadoutWord(b);
  if (kind == 0) {
    // Positions count 16-bit words while the time scale is per byte, hence the factor 2 here and
    // in the marker readouts.
    double seconds = static_cast<double>(t) * 2 * spb;
    if (Milliseconds(b) && !MinutesSeconds(b)) seconds *= 1000;
    return FormatTime(seconds, {MinutesSeconds(b), b.View.TimeDecimals});
  }
  if (kind > 3) return LoadText(b, 280);
  const int ch = ChannelOfSelectedStrip(b);
  const std::uint16_t* tm = TimeMarkerValues(b);
  // ChannelOfSelectedStrip was already found non-negative by LiveKindShown for kinds 1 to 3. The
  // marker's raw word goes through SignedValue so that it is on the same count scale as
  // ColumnValue.
  const int tmCount = SignedValue(tm[static_cast<std::size_t>(std::clamp(ch, 0, kMaxEntries))]);
  // The intercept cancels in a difference, so only the slope applies. With slope 0.01, cursor
  // count 300 and marker count 100, the difference is 2.0; with intercept 0 that is 200 percent of
  // the marker's 1.0, and over 0.5 s a rate of 4.
  const double diff = (ColumnValue(b, ch, CursorRing(b)) - tmCount) * EntryOf(b, ch).Slope;
  double value = diff;
  if (kind == 2) {
    const double at = EngineeringValue(b, tmCount, ch);
    // A marker value of zero has no percentage: an equal cursor value shows 0, anything else the
    // overflow text.
    value = (at == 0 || std::isnan(at)) ? (diff != 0 ? kOverflow : 0.0) : diff / at * 100;
  } else if (kind == 3) {
    // Signed, so the rate keeps its sense when the cursor is to the left of the marker: both the
    // difference and the time change sign.
    const double dt = 2.0 * static_cast<double>(t - b.View.TimeMarkerWord) * spb;
    value = dt == 0 ? kOverflow : diff / dt;
  }
  if (value >= kOverflow) return OverflowText(b, kind == 3 ? 308 : 307);
  if (kind == 3) return FormatE(value, 10);
  return FormatFixed10(kind == 2 ? 2 : Decimals(b, ch), value);
}

std::string MarkerLabelText(Browser& b) {
  const int kind = b.View.MarkerKind;
  if (kind == 1) return LoadText(b, 293);
  const int k = kind == 0 && Milliseconds(b) ? 0 : 1;
  return LoadText(b, 291 + std::clamp(kind, 0, 10) + k);
}

std::string MarkerValueText(Browser& b) {
  const int kind = b.View.MarkerKind;
  if (!b.View.TimeMarkerOn || kind > 3) return LoadText(b, 280);
  const double spb = b.File.SecondsPerByte;
  const std::int64_t d = ReadoutWord(b) - b.View.TimeMarkerWord;
  const double seconds = static_cast<double>(std::llabs(d)) * 2 * spb;
  switch (kind) {
    case 0:
      return FormatFixed10(b.View.TimeDecimals, static_cast<double>(d) * 2 * spb * (Milliseconds(b) ? 1000 : 1));
    case 1: {
      char buf[32];
      // Words divided by the channel count give samples per channel. The number is right-aligned
      // in 11 cells and the sign is then put directly before its first digit.
      std::snprintf(buf, sizeof buf, "%11llu", static_cast<unsigned long long>(std::llabs(d) / Channels(b)));
      std::string text = buf;
      if (d < 0) {
        const std::size_t digit = text.find_first_not_of(' ');
        if (digit > 0 && digit != std::string::npos) text[digit - 1] = '-';
        else text.insert(0, 1, '-');
      }
      // Moves the number one cell left to leave a blank before the label, keeping 11 cells. For d
      // = -12 and 4 channels the result is eight blanks, "-3" and a blank.
      if (text[0] == ' ') text = text.substr(1) + ' ';
      return text;
    }
    default: {
      // No distance means no rate, so this returns before the division by seconds below.
      if (d == 0) return LoadText(b, 308);
      // Kind 2 is events per second and kind 3 per minute: a distance of 0.5 s gives 2 and 120.
      return FormatE((kind == 2 ? 1.0 : 60.0) / seconds, 10);
    }
  }
}

std::string EofText(const Browser& b) {
  if (!b.View.EofDisplayOn) return "  off ";
  const double bytes = static_cast<double>(DataBytes(b));
  // The factor 200 is percent times two bytes per word: word 500 in 4000 bytes is 25.0. An empty
  // file shows 0 and avoids the division.
  const double percent = bytes > 0 ? 200.0 * static_cast<double>(b.View.CursorWord) / bytes : 0.0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5.1f ", percent);
  return buf;
}

std::string TimeReadoutText(Browser& b) {
  const kestra::TavisHeader& h = b.Header;
  switch (b.View.TimeReadoutKind) {
    case 1: return "S: " + FormatDateTime(h.StartTime);
    case 2: return "E: " + FormatDateTime(h.EndTime);
    case 3: {
      // Time covered by 20 plot columns. Four samples per column at an interval of 0.001 s give
      // 0.08 s, or 80 with milliseconds on. Only one of the two column ratios normally exceeds 1;
      // the floor of 1 keeps the divisor from being zero.
      const double division = std::max(b.View.SamplesPerColumn, 1) * (Milliseconds(b) ? 20000.0 : 20.0) *
                              h.SampleInterval / std::max(b.View.ColumnsPerSample, 1);
      const std::string number = FormatFixed10(b.View.TimeDecimals, division);
      // The number's leading blanks are moved behind the unit, so it follows "T: " directly and
      // the total width stays the same. The min covers a number made of blanks only, where the
      // search finds nothing.
      const std::size_t lead = std::min(number.find_first_not_of(' '), number.size());
      const std::string text =
          "T: " + number.substr(lead) + LoadText(b, Milliseconds(b) ? 304 : 303) + std::string(lead, ' ');
      return text.substr(0, 20);
    }
    default:
      return "C: " + FormatDateTime(TimeOfPosition(b, b.View.CursorWord));
  }
}

// Keeps StatusText and the screen in step: the text is stored in the line, which grows if needed,
// then drawn at its cell. Writing to the status row by another route would leave StatusText stale.
void WriteStatus(Browser& b, int cell, const std::string& text) {
  std::string& line = b.Screen.StatusText;
  const std::size_t end = static_cast<std::size_t>(cell) + text.size();
  if (line.size() < end) line.resize(end, ' ');
  line.replace(static_cast<std::size_t>(cell), text.size(), text);
  DrawText(b, cell * b.Start.CharWidth, b.View.PlotHeight, text, b.Colours.Background, b.Colours.StatusText, -1);
}

const std::string& StatusText(const Browser& b) { return b.Screen.StatusText; }

void DrawStatusLine(Browser& b) {
  if (!b.File.FileOpen) return;
  RECT row{0, b.View.PlotHeight, b.Start.LabelMargin + b.View.PlotWidth, b.View.PlotHeight + b.Start.TextHeight};
  FillBackground(b, row);
  b.Screen.StatusText.assign(kStatusCells, ' ');
  // No kind shown is expected to equal -1, so WriteLive and WriteMarker draw their labels again on
  // the row just erased.
  b.Screen.LiveLabelShown = b.Screen.MarkerLabelShown = -1;
  WriteStatus(b, 0, DataKindText(b));
  WriteLive(b);
  WriteMarker(b);
  WriteStatus(b, 43, EofText(b));
  WriteStatus(b, 49, "%EOF ");
  WriteStatus(b, 54, Padded(TimeReadoutText(b), 20));
}

void UpdateReadouts(Browser& b) {
  if (!b.File.FileOpen || b.Screen.Rings.empty() || !AnyCursorReadout(b)) return;
  // Must precede the readouts, which take their position from View.CursorWord.
  CursorWordFromColumn(b);
  if (b.View.DataDisplayOn)
    for (int slot = 0; slot < SlotsShown(b); ++slot) DrawCursorValue(b, slot);
  WriteStatus(b, 0, DataKindText(b));
  WriteLive(b);
  WriteMarker(b);
  WriteStatus(b, 43, EofText(b));
  // Start time, end time and time per division do not move with the cursor, so only the cursor's
  // own time is rewritten.
  if (b.View.TimeReadoutKind == 0) WriteStatus(b, 54, Padded(TimeReadoutText(b), 20));
}

// ---- the strip labels ----

std::string StripLabelText(const Browser& b, int slot) {
  const int k = slot + 1;
  // One character numbers the slot: 1 to 9, then A for the tenth, up to W for the 32nd.
  std::string text(1, k <= 9 ? static_cast<char>('0' + k) : static_cast<char>('A' + k - 10));
  text += '=';
  const bool wide = b.File.ChannelCount >= 100;
  const int ch = SlotChannel(b, slot);
  std::string number = ch < 0 ? "0" : std::to_string(ch + 1);
  // A channel number being typed at the label shows its digits so far.
  if (const int stage = b.Input.TypedStage; stage != 0 && slot == b.View.SelectedStrip) {
    number.clear();
    for (int k = 0; k + 1 < stage && k < 2; ++k) number += static_cast<char>('0' + b.Input.TypedDigits[k]);
  }
  return text + Padded(number, wide ? 3 : 2);
}

std::string CursorValueText(Browser& b, int slot) {
  const int ch = SlotChannel(b, slot);
  const int n = b.File.ChannelCount;
  const int decimals = Decimals(b, ch < 0 ? 0 : std::min(ch, n));
  if (ch < 0) return FormatFixed10(decimals, 0.0);
  const int at = CursorRing(b);
  // Each column holds a maximum and a minimum in this mode, so both are shown as two 5-cell parts
  // around a slash, 11 cells in total. Two decimals are given up to make room, and a part that is
  // still too long is replaced by text 310.
  if (b.View.CompressedDisplay == 3 && b.View.SamplesPerColumn > 1 && b.View.DataCursorOn &&
      static_cast<std::size_t>(ch) < b.Screen.Rings.size()) {
    auto& ring = const_cast<ColumnRing&>(b.Screen.Rings[static_cast<std::size_t>(ch)]);
    auto part = [&](int count) {
      std::string t = FormatFixed(std::max(decimals - 2, 0), EngineeringValue(b, count, ch), 5);
      if (t.size() > 6) return LoadText(b, 310);
      return t.substr(0, 5);
    };
    return Padded(part(SignedValue(ring.max()[at])) + "/" + part(SignedValue(ring.min()[at])), 11);
  }
  const int value = ColumnValue(b, ch, at);
  if (Hexadecimal(b)) {
    // Undoes the shift of SignedValue to show the value as it lies in the upper 14 bits: -1
    // becomes 0x3FFF * 4, printed as FFFC.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%11X", static_cast<unsigned>((value & 0x3FFF) * 4));
    return buf;
  }
  return FormatFixed10(decimals, EngineeringValue(b, value, ch));
}

std::string AcquisitionLabel(const Browser& b, int channel) {
  const kestra::ChannelEntry& e = EntryOf(b, channel);
  // Zero-based number. Files numbered from zero use groups of 16, others groups of 32 that start
  // at 1.
  const int a = (e.AcquisitionChannel & b.File.ChannelMask) - 1;
  const bool fromZero = (b.Header.FileFlags & 0x200) != 0;
  const int group = fromZero ? 16 : 32;
  const int base = fromZero ? 0 : 1;
  std::string text;
  if (b.Header.FlatChannelNumbers == 0 && a >= group) {
    const int g = a / group;
    char letter = g <= 8 ? static_cast<char>('A' + g - 1) : g <= 13 ? static_cast<char>('J' + g - 9)
                                                                     : static_cast<char>('P' + g - 14);
    text = std::string(1, letter) + std::to_string(a % group + base);
  } else {
    text = std::to_string(a + base);
  }
  if (b.Header.slotCount() < 30) {
    if (e.AcquisitionChannel & 0xC0) text += (e.AcquisitionChannel & 0x40) ? 'D' : 'C';
  } else if (e.InputMode & 0x4000) {
    text += (b.Header.FlatChannelNumbers != 0 && !(e.GainCode & 0x80)) ? 'C' : 'D';
  }
  // An exact comparison, not a bit test, so a mode with 0x4000 set never gets this suffix.
  if (e.InputMode == 0x2000) text += 'I';
  return text;
}

// The result is 5 cells wide in every branch, filling cells 6 to 10 after the strip label. An
// acquisition channel of 0 has no label to show, so the units are used instead.
std::string UnitsText(const Browser& b, int slot) {
  const int ch = SlotChannel(b, slot);
  if (ch < 0) return "Volt ";
  const int n = b.File.ChannelCount;
  if (b.View.LabelKind == 2 && ch < n && EntryOf(b, ch).AcquisitionChannel != 0)
    return Padded("=" + AcquisitionLabel(b, ch), 5).substr(0, 5);
  const std::string units = kestra::UnitsTagText(EntryOf(b, std::min(ch, n)));
  return Padded(Oem(units.substr(0, std::min<std::size_t>(units.size(), 4))), 4) + ' ';
}

LimitTexts LimitLabelTexts(const Browser& b, int channel) {
  if (channel < 0) return {std::string(11, ' '), std::string(11, ' '), std::string(11, ' ')};
  const kestra::ChannelEntry& e = EntryOf(b, channel);
  const int decimals = Decimals(b, channel);
  // A zero display scale counts as 1, which also avoids dividing by it below.
  const double scale = e.DisplayScale == 0 ? 1.0 : e.DisplayScale;
  // The strip spans 16384 counts divided by the display scale, shifted by the offset. With offset
  // and intercept 0 and slope 0.001, scale 1 gives 8.192 at the top and -8.192 at the bottom;
  // scale 2 halves both.
  const double top = (0.5 / scale - e.DisplayOffset) * 16384 * e.Slope + e.Intercept;
  const double bottom = (-0.5 / scale - e.DisplayOffset) * 16384 * e.Slope + e.Intercept;
  const double centre = -e.DisplayOffset * 16384.0 * e.Slope + e.Intercept;
  LimitTexts t{FormatFixed10(decimals, top), FormatFixed10(decimals, centre), FormatFixed10(decimals, bottom)};
  // A limit that is only rounding noise beside the other one prints as zero.
  auto noise = [](double v, double other, const std::string& text) {
    // Applies only to values that were printed with an exponent: beside a limit of 10, anything
    // below 0.0001 in size qualifies.
    return std::fabs(v) < std::fabs(other) / 100000 && text.find('E') != std::string::npos;
  };
  if (noise(top, bottom, t.Top)) t.Top = FormatE(0, 10);
  if (noise(bottom, top, t.Bottom)) t.Bottom = FormatE(0, 10);
  if (noise(centre, std::max(std::fabs(top), std::fabs(bottom)), t.Centre)) t.Centre = FormatE(0, 10);
  return t;
}

void DrawStripLabel(Browser& b, int slot) {
  const SlotPlace p = PlaceOf(b, slot);
  const DrawingColours& c = b.Colours;
  const int mid = b.Screen.StripMid[static_cast<std::size_t>(p.strip & (kMaxStrips - 1))];
  int back = c.Background, fore = p.second ? c.Second : c.First;
  // The selected strip's label is shown inverted. The units and the cursor value next to it take
  // their colours from the table again and stay normal.
  if (p.strip == b.View.SelectedStrip) std::swap(back, fore);
  const int x = LabelX(b, slot);
  DrawText(b, x, mid, StripLabelText(b, slot), back, fore, b.View.PlotHeight);
  if (b.View.DataDisplayOn || b.View.LabelKind != 0)
    DrawText(b, x + 6 * b.Start.CharWidth, mid, UnitsText(b, slot), c.Background, p.second ? c.Second : c.First,
             b.View.PlotHeight);
  if (b.View.DataDisplayOn) DrawCursorValue(b, slot);
}

void DrawLimitLabels(Browser& b, int channel) {
  // Below four text lines the limits would run into the lines around the strip's middle.
  if (b.View.LabelKind == 0 || b.View.StripHeight < 4 * b.Start.TextHeight) return;
  const DrawingColours& c = b.Colours;
  for (int slot = 0; slot < SlotsShown(b); ++slot) {
    // The loop goes on after a match, since one channel may be shown in several slots.
    if (SlotChannel(b, slot) != channel) continue;
    const SlotPlace p = PlaceOf(b, slot);
    const auto i = static_cast<std::size_t>(p.strip & (kMaxStrips - 1));
    const LimitTexts t = LimitLabelTexts(b, channel);
    const int x = LabelX(b, slot);
    const int colour = p.second ? c.Second : c.First;
    DrawText(b, x, b.Screen.StripTop[i], t.Top, c.Background, colour, b.View.PlotHeight);
    DrawText(b, x, b.Screen.StripBottom[i] + 1 - b.Start.TextHeight, t.Bottom, c.Background, colour,
             b.View.PlotHeight);
    // The centre's place holds the value under the cursor while that is shown.
    if (!b.View.DataDisplayOn)
      DrawText(b, x, b.Screen.StripMid[i] - b.Start.TextHeight, t.Centre, c.Background, colour, b.View.PlotHeight);
  }
}

void ClearLabelAreas(Browser& b) {
  const int cw = b.Start.CharWidth, th = b.Start.TextHeight;
  const int right = b.View.PlotWidth - b.Screen.RightMargin + b.Start.LabelMargin;
  for (int k = 0; k < b.Header.StripCount && k < kMaxStrips; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const int top = b.Screen.StripTop[i], bottom = b.Screen.StripBottom[i] + 1, mid = b.Screen.StripMid[i];
    for (int x : {0, right}) {
      if (x == right && b.Screen.RightMargin <= 0) continue;
      // The limits are 11 cells wide. The min and max keep the erased lines within the strip, so a
      // thin strip does not wipe its neighbour.
      FillBackground(b, {x, top, x + 11 * cw, std::min(top + th, bottom)});
      FillBackground(b, {x, std::max(bottom - th, top), x + 11 * cw, bottom});
      // Only the units' cells 6 to 10 are erased on this line; the strip label to their left is
      // drawn on each repaint and overwrites itself.
      FillBackground(b, {x + 6 * cw, mid, x + 11 * cw, std::min(mid + th, bottom)});
    }
  }
}

void DrawAllLabels(Browser& b) {
  if (!b.File.FileOpen || !b.MainWindow) return;
  const int slots = SlotsShown(b);
  std::bitset<kMaxEntries + 2> done;
  for (int slot = 0; slot < slots; ++slot) {
    DrawStripLabel(b, slot);
    const int ch = SlotChannel(b, slot);
    // DrawLimitLabels already covers every slot showing the channel, so one call per channel is
    // enough.
    if (ch >= 0 && !done.test(static_cast<std::size_t>(ch))) {
      done.set(static_cast<std::size_t>(ch));
      DrawLimitLabels(b, ch);
    }
  }
  b.Screen.LabelsValid = true;
}

void RedrawChannelReadouts(Browser& b, int channel) {
  DrawLimitLabels(b, channel);
  if (b.View.DataDisplayOn) UpdateReadouts(b);
}

// ---- the annotation in the grid ----

std::string AnnotationText(const Browser& b, int channel) {
  const MemoryBlock& block = b.File.Annotations;
  const char* p = reinterpret_cast<const char*>(block.data());
  const std::size_t size = block.size();
  std::size_t at = 0;
  for (int k = 0; k < channel && at < size; ++k) {
    while (at < size && p[at] != '\0') ++at;
    ++at;
  }
  std::string text;
  while (at < size && p[at] != '\0' && text.size() < 40) text += p[at++];
  return Padded(Oem(text), 40);
}

void DrawAnnotationsIntoGrid(Browser& b) {
  HDC dc = b.Colours.GridDc;
  if (!b.View.UserAnnotationOn || !dc || !b.File.FileOpen) return;
  HGDIOBJ font = b.Start.ScreenFont ? SelectObject(dc, b.Start.ScreenFont) : nullptr;
  // Transparent mode leaves the grid pattern between the letter strokes intact.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));  // a pattern pixel is 0
  const bool overlapped = b.Header.WaveformsPerStrip == 2;
  for (int k = 0; k < b.Header.StripCount && k < kMaxStrips; ++k) {
    const int mid = b.Screen.StripMid[static_cast<std::size_t>(k)];
    for (int second = 0; second < (overlapped ? 2 : 1); ++second) {
      const int ch = SlotChannel(b, overlapped ? 2 * k + second : k);
      // The result channel, index n, has no annotation and is skipped along with empty strips.
      if (ch < 0 || ch >= b.File.ChannelCount) continue;
      const std::string text = AnnotationText(b, ch);
      const int y = second ? mid + 1 : mid + 1 - b.Start.TextHeight;
      for (std::size_t i = 0; i < text.size(); ++i) {
        // Characters are placed singly, 10 pixels apart, whatever the font's own width.
        const int x = 1 + 10 * static_cast<int>(i);
        if (text[i] == ' ') continue;
        TextOutA(dc, x, y, &text[i], 1);
        // A second copy goes one grid period to the right, as long as it starts inside the bitmap.
        if (x < kGridWidth - kGridPeriod) TextOutA(dc, x + kGridPeriod, y, &text[i], 1);
      }
    }
  }
  if (font) SelectObject(dc, font);
}

// ---- the Options commands ----

namespace {

void Tick(Browser& b, unsigned id, bool on) {
  CheckMenuItem(b.Win.Menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

// Erasing comes first, since a label that has just been switched off is not drawn again and would
// otherwise stay visible.
void RedrawLabels(Browser& b) {
  ClearLabelAreas(b);
  DrawAllLabels(b);
}

}  // namespace

bool ReadoutCommand(Browser& b, int id) {
  ViewState& v = b.View;
  switch (id) {
    case 901:
      // The cursors are hidden while the flag still has its old value and shown again after it
      // changes, so each call sees the state that belongs to it.
      HideCursors(b, 1);
      v.DataCursorOn = !v.DataCursorOn;
      Tick(b, 901, v.DataCursorOn);
      ShowCursors(b, 1);
      RedrawLabels(b);
      DrawStatusLine(b);
      return true;
    case 902:
      v.DataDisplayOn = !v.DataDisplayOn;
      Tick(b, 902, v.DataDisplayOn);
      RedrawLabels(b);
      return true;
    case 903:
    case 904: {
      // 903 selects kind 1 and 904 kind 2; choosing the active kind again turns the labels off.
      // Kind 2 ticks both menu items, kind 1 only 903.
      const int kind = id - 902;
      v.LabelKind = v.LabelKind == kind ? 0 : kind;
      Tick(b, 903, v.LabelKind == 1 || v.LabelKind == 2);
      Tick(b, 904, (v.LabelKind & 2) != 0);
      RedrawLabels(b);
      return true;
    }
    case 905:
      v.LiveDisplayOn = !v.LiveDisplayOn;
      Tick(b, 905, v.LiveDisplayOn);
      DrawStatusLine(b);
      return true;
    case 909:
      v.EofDisplayOn = !v.EofDisplayOn;
      Tick(b, 909, v.EofDisplayOn);
      DrawStatusLine(b);
      return true;
    case 915:
      v.UserAnnotationOn = !v.UserAnnotationOn;
      Tick(b, 915, v.UserAnnotationOn);
      // The annotations are part of the grid's bitmaps, so switching them requires rebuilding
      // those and repainting the view. Without column data there is nothing to repaint yet.
      if (b.File.FileOpen && !b.Screen.Rings.empty()) {
        BuildGridBitmaps(b);
        RepaintView(b);
      }
      return true;
    case 910:
    case 911:
    case 912:
    case 916:
    case 921:
    case 922:
    case 923:
    case 924:
    case 931:
    case 932:
    case 933:
    case 934:
      // These ids change no state here; the full redraw also renews the two labels that WriteLive
      // and WriteMarker would otherwise leave as they were.
      DrawStatusLine(b);
      return true;
    default:
      return false;
  }
}

}  // namespace kestraex
