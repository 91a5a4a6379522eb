// The display dialogs: each validates its fields and leaves its result in the browser's dialog results; the
// commands at the end apply them through the view, scaling and palette code.
#include "browser/dialogs/DisplayDialogs.h"

#include "browser/commands/MenuRules.h"
#include "browser/dialogs/DialogFields.h"
#include "browser/draw/CursorLines.h"
#include "browser/draw/Grid.h"
#include "browser/draw/Palettes.h"
#include "browser/readouts/Readouts.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/scaling/Scaling.h"
#include "browser/startup/ParameterFile.h"
#include "browser/state/Browser.h"
#include "browser/state/ChannelScaling.h"
#include "browser/view/Layout.h"
#include "browser/view/ScreenFormats.h"
#include "browser/view/ViewUpdates.h"
#include "platform/gdi/Display.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace kestraex {

namespace {

constexpr int kModes = 4;  // MID, MIN, MAX, MxMn

// Clamped to 0..kMaxEntries, both ends included, so a channel of -1 yields the first entry instead
// of reading outside the table.
kestra::ChannelEntry& EntryOf(Browser& b, int channel) {
  return b.Header.Channels[static_cast<std::size_t>(std::clamp(channel, 0, kMaxEntries))];
}

// Valid after TakeBrowser has run in WM_INITDIALOG. The limits, palette and format dialogs store a
// context of their own in the same place and must not use this.
Browser& BrowserOf(HWND dialog) { return *reinterpret_cast<Browser*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }

void TakeBrowser(HWND dialog, LPARAM l) { SetWindowLongPtr(dialog, GWLP_USERDATA, l); }

// Besides limiting the length this selects the whole text, so the first key typed replaces it.
void SelectAll(HWND dialog, int id, int limit) {
  SendDlgItemMessage(dialog, id, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
  SendDlgItemMessage(dialog, id, EM_SETSEL, 0, -1);
}

// The refusal shown over the dialog, the focus on the field it names.
void Refuse(Browser& b, HWND dialog, int message, int focus, std::string_view argument = {}) {
  if (argument.empty())
    ShowMessageId(b, dialog, message);
  else
    ShowMessageIdText(b, dialog, message, argument);
  SetFocus(GetDlgItem(dialog, focus));
}

// An integer read as atol reads it: the leading digits, 0 without any.
std::int64_t ReadInteger(const std::string& text) {
  // strtoll stops at the largest or smallest value instead of wrapping, so an absurdly long entry
  // stays out of range and is refused later.
  return std::strtoll(text.c_str(), nullptr, 10);
}

// ---- Display Limits

struct LimitsContext {
  // The exact limits and the texts made from them; OK compares the fields with these texts to see
  // what the user changed.
  Browser* b;
  double top, bottom;
  std::string topText, bottomText;
};

// OK leaves the new scale and offset in the dialog results for LimitsCommand to apply. A refusal
// keeps the dialog open with the results untouched.
INT_PTR LimitsProc(HWND d, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(d, GWLP_USERDATA, l);
    auto& c = *reinterpret_cast<LimitsContext*>(l);
    SetWindowText(d, FillPlaceholders(LoadText(*c.b, 393), {std::to_string(c.b->Results.LimitsChannel + 1)}).c_str());
    SetDlgItemText(d, kTopLimit, c.topText.c_str());
    SetDlgItemText(d, kBottomLimit, c.bottomText.c_str());
    SelectAll(d, kTopLimit, 15);
    SelectAll(d, kBottomLimit, 15);
    SetFocus(GetDlgItem(d, kTopLimit));
    return FALSE;
  }
  if (msg != WM_COMMAND) return FALSE;
  auto& c = *reinterpret_cast<LimitsContext*>(GetWindowLongPtr(d, GWLP_USERDATA));
  if (LOWORD(w) == IDCANCEL) return EndDialog(d, 0);
  if (LOWORD(w) != IDOK) return FALSE;
  const std::string topText = ItemText(d, kTopLimit), bottomText = ItemText(d, kBottomLimit);
  const bool topChanged = topText != c.topText, bottomChanged = bottomText != c.bottomText;
  // With both texts as they were the result is 0, so the rounding of the shown numbers can't alter
  // the scaling.
  if (!topChanged && !bottomChanged) return EndDialog(d, 0);
  // An unchanged field keeps the exact value its text was made from.
  const double top = topChanged ? ReadNumber(topText) : c.top;
  const double bottom = bottomChanged ? ReadNumber(bottomText) : c.bottom;
  Browser& b = *c.b;
  const kestra::ChannelEntry& e = EntryOf(b, b.Results.LimitsChannel);
  const LimitsOutcome r = DisplayLimitsFrom(top, bottom, e.Slope, e.Intercept, MaxDisplayScale(b.View.PlotHeight));
  if (r.Message) {
    Refuse(b, d, r.Message, kBottomLimit);
    return TRUE;
  }
  b.Results.NewDisplayScale = r.Scale;
  b.Results.NewDisplayOffset = r.Offset;
  return EndDialog(d, 1);
}

// ---- Compression

int ReadMode(HWND d) {
  // The mode is the button's distance from kModeMid, 0 when none is checked.
  for (int i = 0; i < kModes; ++i)
    if (IsDlgButtonChecked(d, kModeMid + i)) return i;
  return 0;
}

// One signed number stands for both directions: positive for samples per column, negative for
// columns per sample. The "1" and "Maximum" buttons close the dialog like OK but ignore what is in
// the field.
INT_PTR CompressionProc(HWND d, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    TakeBrowser(d, l);
    Browser& b = BrowserOf(d);
    // Four columns per sample are shown as -4; one column for ten samples is shown as 10.
    const int shown = b.View.ColumnsPerSample >= 2 ? -b.View.ColumnsPerSample : b.View.SamplesPerColumn;
    SetDlgItemText(d, kCompressionEdit, std::to_string(shown).c_str());
    SelectAll(d, kCompressionEdit, 15);
    CheckRadioButton(d, kModeMid, kModeMid + kModes - 1, kModeMid + std::clamp(b.View.CompressedDisplay, 0, 3));
    SetFocus(GetDlgItem(d, kCompressionEdit));
    return FALSE;
  }
  if (msg != WM_COMMAND) return FALSE;
  Browser& b = BrowserOf(d);
  DialogResultsState& r = b.Results;
  const int id = LOWORD(w);
  if (id == IDCANCEL) return EndDialog(d, 0);
  if (id >= kModeMid && id < kModeMid + kModes) {
    CheckRadioButton(d, kModeMid, kModeMid + kModes - 1, id);
    return TRUE;
  }
  const std::int32_t largest = MaxCompression(b);
  if (id == kCompressOne) {
    r.NewCompression = 1;
  } else if (id == kCompressMaximum) {
    // Below 1 the maximum would read as an expansion, so it is refused.
    if (largest < 1) {
      Refuse(b, d, 35, kCompressionEdit, std::to_string(largest));
      return TRUE;
    }
    r.NewCompression = largest;
  } else if (id == IDOK) {
    const std::int64_t n = ReadInteger(ItemText(d, kCompressionEdit));
    std::int64_t limit = 0;
    // Refused entries leave the bound they broke in `limit`, which goes into the message.
    const int message = CompressionRefusal(n, largest, ExpansionLimit(ScansInFile(b), b.View.PlotWidth), limit);
    if (message) {
      Refuse(b, d, message, kCompressionEdit, std::to_string(limit));
      return TRUE;
    }
    // The narrowing loses nothing: an accepted number lies between two bounds that fit 32 bits.
    r.NewCompression = static_cast<std::int32_t>(n);
  } else {
    return FALSE;
  }
  // OK and both buttons arrive here, so each of them takes the checked mode along.
  r.NewCompressedMode = ReadMode(d);
  return EndDialog(d, 1);
}

// ---- User Palette

struct PaletteContext {
  Browser* b;
  int remembered = 0;  // the palette number to go back to on Cancel
  int number = 0;
  // Set once Apply has changed the display, which tells Cancel that there is something to undo.
  bool applied = false;
  std::array<int, 4> selected{};  // Background, Grid Lines, 2nd, 1st: palette indices as the table keeps them
};

PaletteContext& PaletteOf(HWND d) { return *reinterpret_cast<PaletteContext*>(GetWindowLongPtr(d, GWLP_USERDATA)); }

// The table row's four colours in group order.
std::array<int, 4> RowColours(const PaletteRow& row) { return {row[0] & 15, row[1] & 15, row[4] & 15, row[5] & 15}; }

// A new palette can move the mark in all four groups, so the 64 buttons are redrawn together,
// without erasing.
void RepaintColourButtons(HWND d) {
  for (int g = 0; g < 4; ++g)
    for (int c = 0; c < 16; ++c) InvalidateRect(GetDlgItem(d, PaletteButton(g, c)), nullptr, FALSE);
}

void ShowPaletteNumber(HWND d, PaletteContext& p) {
  SetDlgItemText(d, kPaletteNumber, std::to_string(p.number).c_str());
}

// The palette's colours become the selections.
void LoadSelections(HWND d, PaletteContext& p) {
  p.selected = RowColours(p.b->PaletteTable[static_cast<std::size_t>(p.number & 15)]);
  RepaintColourButtons(d);
}

// Indices 0..7 are the first entries of the system palette and 8..15 the last eight. With 256
// entries, 8 is entry 248 and 15 is entry 255. An index outside the palette gives black.
COLORREF DeviceColour(int index) {
  const auto& system = fm::gdi::system_palette();
  const std::size_t at = index < 8 ? static_cast<std::size_t>(index) : system.size() - 16 + static_cast<std::size_t>(index);
  if (at >= system.size()) return RGB(0, 0, 0);
  return RGB(system[at].rgbRed, system[at].rgbGreen, system[at].rgbBlue);
}

// Each group takes 17 control numbers, of which the last belongs to no colour. Offset 39 is group
// 2, colour 5, since 39 = 2 * 17 + 5.
void DrawColourButton(const DRAWITEMSTRUCT& dis, const PaletteContext& p) {
  const int offset = static_cast<int>(dis.CtlID) - kPaletteButtons;
  const int group = offset / 17, colour = offset % 17;
  if (group < 0 || group > 3 || colour > 15) return;
  RECT r = dis.rcItem;
  const bool chosen = p.selected[static_cast<std::size_t>(group)] == colour;
  // The frame is drawn for unselected buttons too, in the window colour, which wipes out a mark
  // left from before.
  HBRUSH frame = CreateSolidBrush(GetSysColor(chosen ? COLOR_WINDOWFRAME : COLOR_WINDOW));
  FrameRect(dis.hDC, &r, frame);
  InflateRect(&r, -1, -1);
  FrameRect(dis.hDC, &r, frame);
  DeleteObject(frame);
  // The fill starts three pixels in. The two outer rings are the frame, and the third is left for
  // the focus rectangle.
  InflateRect(&r, -2, -2);
  HBRUSH fill = CreateSolidBrush(DeviceColour(colour));
  FillRect(dis.hDC, &r, fill);
  DeleteObject(fill);
  if (dis.itemState & ODS_FOCUS) {
    RECT f = dis.rcItem;
    InflateRect(&f, -2, -2);
    DrawFocusRect(dis.hDC, &f);
  }
}

// The display uses the selections now (Apply and OK).
void ApplySelections(Browser& b, const PaletteContext& p) {
  b.View.PaletteNumber = p.number;
  // The palette number sits in the low four bits and the upper four are kept: A3 hex with palette
  // 5 becomes A5 hex.
  b.Header.DisplayFlags3 = static_cast<std::uint8_t>((b.Header.DisplayFlags3 & 0xF0) | (p.number & 15));
  DrawingColours& c = b.Colours;
  // The selections are table indices, so each passes through the greys' exchange to become a
  // display colour.
  c.Background = SwapGreys(b, p.selected[0]);
  c.Grid = SwapGreys(b, p.selected[1]);
  c.Second = SwapGreys(b, p.selected[2]);
  c.First = SwapGreys(b, p.selected[3]);
  // The index opposite the background: 15 on 0, 8 on 7. It needs the new background, so it comes
  // after it.
  c.StatusText = 15 - c.Background;
  ChooseDrawingModes(b);
}

// Colour objects, grid and picture again from the colours in force.
void Recolour(Browser& b) {
  CreateColourObjects(b);
  // Without an open file or rings there is no picture to redraw; the colour objects above are
  // enough.
  if (!b.File.FileOpen || b.Screen.Rings.empty()) return;
  BuildGridBitmaps(b);
  RepaintView(b);
  DrawAllLabels(b);
  DrawStatusLine(b);
}

// The table row and the parameter file's word of the palette, when the file does not hold these colours yet
// (a word of 0 there stands for the built-in row).
void StorePalette(Browser& b, const PaletteContext& p) {
  PaletteRow& row = b.PaletteTable[static_cast<std::size_t>(p.number & 15)];
  const std::uint16_t word = PaletteWord(p.selected[0], p.selected[1], p.selected[2], p.selected[3]);
  const std::size_t offset = param::PaletteWords + 2 * static_cast<std::size_t>(p.number & 15);
  // The comparison is with the parameter file's word, not with the row; when they agree, nothing
  // is written and the row stays as it is.
  if (static_cast<std::uint16_t>(b.Params.word(offset)) == word) return;
  // Entries 0, 1, 4 and 5 are the ones RowColours reads; the others in the row are left alone.
  row[0] = static_cast<std::uint8_t>(p.selected[0]);
  row[1] = static_cast<std::uint8_t>(p.selected[1]);
  row[4] = static_cast<std::uint8_t>(p.selected[2]);
  row[5] = static_cast<std::uint8_t>(p.selected[3]);
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
  // A failed write names the file in its message and leaves the palette in use.
  WriteParameterField(b, offset, bytes);
}

// The field's number when it is one of 0..15.
bool FieldPalette(HWND d, int& number) {
  // An empty field or one with other characters fails the conversion; `number` is changed only on
  // success.
  BOOL ok = FALSE;
  const int n = static_cast<int>(GetDlgItemInt(d, kPaletteNumber, &ok, TRUE));
  if (!ok || n < 0 || n > 15) return false;
  number = n;
  return true;
}

// Selecting colours or changing the number alters just the context. Apply and OK put the
// selections on the display, and OK also stores them. The results are 1 for "nothing left to do"
// and 0 for "the old palette has to be shown again".
INT_PTR PaletteProc(HWND d, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(d, GWLP_USERDATA, l);
    PaletteContext& p = *reinterpret_cast<PaletteContext*>(l);
    Browser& b = *p.b;
    p.remembered = p.number = b.View.PaletteNumber & 15;
    SendDlgItemMessage(d, kPaletteNumber, EM_LIMITTEXT, 2, 0);
    // Setting the number sends EN_CHANGE, which loads the table's colours. The selections are
    // therefore taken from the display colours afterwards, so the dialog opens on what is in use.
    ShowPaletteNumber(d, p);
    const DrawingColours& c = b.Colours;
    // The greys' exchange is its own inverse: the display colours give back the table's indices.
    p.selected = {SwapGreys(b, c.Background & 15), SwapGreys(b, c.Grid & 15), SwapGreys(b, c.Second & 15),
                  SwapGreys(b, c.First & 15)};
    return TRUE;
  }
  if (msg == WM_DRAWITEM) {
    DrawColourButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(l), PaletteOf(d));
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  PaletteContext& p = PaletteOf(d);
  Browser& b = *p.b;
  const int id = LOWORD(w);
  const int offset = id - kPaletteButtons;
  if (offset >= 0 && offset < 4 * 17 && offset % 17 < 16) {
    // Giving a colour its focus (a click or a Tab) selects it for its group.
    p.selected[static_cast<std::size_t>(offset / 17)] = offset % 17;
    RepaintColourButtons(d);
    return TRUE;
  }
  switch (id) {
    case kPaletteIncrement:
    case kPaletteDecrement:
      // Adding 15 modulo 16 steps back by one, so Decrement goes from 0 to 15 and Increment from
      // 15 to 0.
      p.number = (p.number + (id == kPaletteIncrement ? 1 : 15)) % 16;
      ShowPaletteNumber(d, p);
      LoadSelections(d, p);
      return TRUE;
    case kPaletteNumber:
      if (HIWORD(w) == EN_CHANGE) {
        int n = 0;
        // While a number is being typed the field may be empty or out of range; the last usable
        // palette stays until it reads as 0..15.
        if (FieldPalette(d, n)) {
          p.number = n;
          LoadSelections(d, p);
        }
      }
      return TRUE;
    case IDOK:
    case kPaletteApply: {
      int n = 0;
      // Here an unusable number is refused aloud, unlike during typing.
      if (!FieldPalette(d, n)) {
        Refuse(b, d, 37, kPaletteNumber);
        return TRUE;
      }
      p.number = n;
      ApplySelections(b, p);
      Recolour(b);
      if (id == kPaletteApply) {
        p.applied = true;
        return TRUE;
      }
      StorePalette(b, p);
      return EndDialog(d, 1);
    }
    case IDCANCEL:
      // Nothing was applied, so the display is as it was, and 1 keeps PaletteCommand from
      // recolouring.
      if (!p.applied) return EndDialog(d, 1);
      // Just the number goes back here; PaletteCommand fetches the colours that belong to it when
      // it sees the 0.
      b.View.PaletteNumber = p.remembered;
      b.Header.DisplayFlags3 = static_cast<std::uint8_t>((b.Header.DisplayFlags3 & 0xF0) | p.remembered);
      return EndDialog(d, 0);
  }
  return FALSE;
}

// ---- Screen Format

struct FormatContext {
  // The values the dialog opened with; OK without a difference counts as Cancel.
  Browser* b;
  std::string text;
  bool overlapped;
};

INT_PTR FormatProc(HWND d, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(d, GWLP_USERDATA, l);
    auto& c = *reinterpret_cast<FormatContext*>(l);
    SetDlgItemText(d, kChannelsEdit, c.text.c_str());
    SelectAll(d, kChannelsEdit, 2);
    CheckDlgButton(d, kOverlapped, c.overlapped ? BST_CHECKED : BST_UNCHECKED);
    SetFocus(GetDlgItem(d, kChannelsEdit));
    return FALSE;
  }
  if (msg != WM_COMMAND) return FALSE;
  auto& c = *reinterpret_cast<FormatContext*>(GetWindowLongPtr(d, GWLP_USERDATA));
  if (LOWORD(w) == IDCANCEL) return EndDialog(d, 0);
  if (LOWORD(w) != IDOK) return FALSE;
  const std::string text = ItemText(d, kChannelsEdit);
  const bool overlapped = IsDlgButtonChecked(d, kOverlapped) == BST_CHECKED;
  if (text == c.text && overlapped == c.overlapped) return EndDialog(d, 0);
  const std::int64_t n = ReadInteger(text);
  int code = 0;
  // The clamp makes the cast to int harmless and keeps the verdict: a negative number stays
  // negative, and 99 is above both channel limits.
  const int message = ScreenFormatRefusal(static_cast<int>(std::clamp<std::int64_t>(n, -1, 99)), overlapped, code);
  if (message) {
    Refuse(*c.b, d, message, kChannelsEdit);
    return TRUE;
  }
  c.b->Results.ScreenFormatCode = code;
  return EndDialog(d, 1);
}

// ---- Digital Input Inversions

INT_PTR DigitalProc(HWND d, UINT msg, WPARAM w, LPARAM l) {
  // The title and the boxes come from the dialog results, so DigitalPlotCommand fills in the
  // channel and the bits before opening the dialog.
  if (msg == WM_INITDIALOG) {
    TakeBrowser(d, l);
    Browser& b = BrowserOf(d);
    SetWindowText(d, FillPlaceholders(LoadText(b, 213), {std::to_string(b.Results.LimitsChannel + 1)}).c_str());
    for (int i = 0; i < 8; ++i)
      CheckDlgButton(d, kFirstInversion + i, (b.Results.DigitalInversions >> (8 + i)) & 1 ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  if (LOWORD(w) == IDCANCEL) return EndDialog(d, 0);
  if (LOWORD(w) != IDOK) return FALSE;
  // Input i is bit 8 + i and the low byte stays 0: DI3 and DI7 checked give 8800 hex.
  std::uint16_t bits = 0;
  for (int i = 0; i < 8; ++i)
    if (IsDlgButtonChecked(d, kFirstInversion + i) == BST_CHECKED) bits = static_cast<std::uint16_t>(bits | (1u << (8 + i)));
  BrowserOf(d).Results.DigitalInversions = bits;
  return EndDialog(d, 1);
}

// ---- Grid Spacing

constexpr int kLowestSpacing = 0, kHighestSpacing = 63;

// The range of 0..63 is what fits the six bits GridSpacingCommand has for it in FormatFactor; a
// larger value would lose its upper bits there.
INT_PTR GridSpacingProc(HWND d, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    TakeBrowser(d, l);
    SetDlgItemInt(d, kGridSpacingEdit, static_cast<UINT>(BrowserOf(d).Results.GridSpacing), TRUE);
    SelectAll(d, kGridSpacingEdit, 5);
    SetFocus(GetDlgItem(d, kGridSpacingEdit));
    return FALSE;
  }
  if (msg != WM_COMMAND) return FALSE;
  if (LOWORD(w) == IDCANCEL) return EndDialog(d, 0);
  if (LOWORD(w) != IDOK) return FALSE;
  Browser& b = BrowserOf(d);
  BOOL ok = FALSE;
  const int v = static_cast<int>(GetDlgItemInt(d, kGridSpacingEdit, &ok, TRUE));
  // An empty field or text that is no number gets its own message; the two range messages carry
  // the bound.
  if (!ok) {
    Refuse(b, d, 391, kGridSpacingEdit);
  } else if (v < kLowestSpacing) {
    Refuse(b, d, 389, kGridSpacingEdit, std::to_string(kLowestSpacing));
  } else if (v > kHighestSpacing) {
    Refuse(b, d, 390, kGridSpacingEdit, std::to_string(kHighestSpacing));
  } else {
    b.Results.GridSpacing = v;
    return EndDialog(d, 1);
  }
  return TRUE;
}

// `context` is whatever the procedure expects in its user data: the browser itself or a context on
// the caller's stack. A dialog that can't be created returns -1, which counts as 0.
int RunDialog(Browser& b, HWND owner, const char* name, DLGPROC proc, void* context) {
  const INT_PTR r = DialogBoxParam(b.Win.Instance, name, owner, proc, reinterpret_cast<LPARAM>(context));
  return r == 1 ? 1 : 0;
}

// ---- The commands

void CompressionCommand(Browser& b) {
  if (!CompressionDialog(b, b.MainWindow)) return;
  ViewState& v = b.View;
  const std::int32_t n = b.Results.NewCompression;
  // Splits the signed number: 10 gives c = 10 and e = 1, while -4 gives c = 1 and e = 4.
  const int c = n >= 1 ? n : 1, e = n >= 1 ? 1 : -n;
  if (c != v.SamplesPerColumn || e != v.ColumnsPerSample) SetCompression(b, c, e);
  const int mode = b.Results.NewCompressedMode;
  // Mode 3 is not taken while LiveKind is nonzero. The compression set just above stays in force
  // even so.
  if (mode == 3 && v.LiveKind != 0) {
    ShowMessageId(b, b.MainWindow, 145);
  } else if (mode != v.CompressedDisplay) {
    v.CompressedDisplay = mode;
    UpdateReadouts(b);
  }
}

void PaletteCommand(Browser& b) {
  if (UserPaletteDialog(b, b.MainWindow)) return;
  // Cancel after Apply: the remembered palette's colours again.
  SelectPalette(b);
  Recolour(b);
}

void ScreenFormatCommand(Browser& b) {
  if (!b.File.FileOpen || !ScreenFormatDialog(b, b.MainWindow)) return;
  const int code = b.Results.ScreenFormatCode;
  // Undoes the code of ScreenFormatRefusal: 8 is four channels overlapped, 9 is four channels side
  // by side, as an odd code means not overlapped.
  SelectScreenFormat(b, FormatIndex(code / 2, (code & 1) == 0));
}

void DigitalPlotCommand(Browser& b) {
  const StripSelection s = SelectedChannel(b);
  // Leaves unless a real channel with a digital plot is selected.
  if (!s.real || b.File.DigitalPlot[static_cast<std::size_t>(s.channel)] == 0) return;
  kestra::ChannelEntry& e = EntryOf(b, s.channel);
  b.Results.LimitsChannel = s.channel;
  // The entry keeps the inversions in one byte, while the dialog works on the upper half of a
  // word: 88 hex becomes 8800 hex, and the shift by 8 after the dialog turns it back.
  b.Results.DigitalInversions = static_cast<std::uint16_t>(e.GainCode << 8);
  if ((e.InputMode & 0x6000) != 0x6000) ToggleAnalogPlot(b);  // the dialog's Cancel keeps the digital plot
  if (!DigitalInversionDialog(b, b.MainWindow)) return;
  // The header entry and the open file's table hold the same inversions and are changed together,
  // before the columns are made again.
  e.GainCode = static_cast<std::uint8_t>(b.Results.DigitalInversions >> 8);
  b.File.DigitalInvert[static_cast<std::size_t>(s.channel)] = b.Results.DigitalInversions;
  RemakeColumns(b);
}

void GridSpacingCommand(Browser& b) {
  b.Results.GridSpacing = b.Header.FormatFactor >> 2;
  if (!GridSpacingDialog(b, b.MainWindow)) return;
  // The spacing has the upper six bits and the lower two are kept. A FormatFactor of 82 holds
  // spacing 20 and low bits 2; a new spacing of 25 makes it 102.
  b.Header.FormatFactor = static_cast<std::uint8_t>((b.Header.FormatFactor & 3) | (b.Results.GridSpacing << 2));
  if (!b.File.FileOpen || b.Screen.Rings.empty()) return;
  BuildGridBitmaps(b);
  RepaintView(b);
}

void LimitsCommand(Browser& b) {
  const StripSelection s = SelectedChannel(b);
  if (!s.selected) return;
  // Set before the dialog opens, which takes its title, its entry and its number format from this
  // channel.
  b.Results.LimitsChannel = s.channel;
  if (!DisplayLimitsDialog(b, b.MainWindow)) return;
  SetChannelScaling(b, s.channel, b.Results.NewDisplayScale, b.Results.NewDisplayOffset);
}

}  // namespace

// Turns two limits into the scale and offset that show them at the plot's edges. With slope 0.001,
// intercept 0, top 8.192 and bottom 0 the scale is 16.384 / 8.192 = 2 and the offset -8.192 /
// 32.768 = -0.25. A top below the bottom is accepted and turns the scale's sign.
LimitsOutcome DisplayLimitsFrom(double top, double bottom, double slope, double intercept, double maxScale) {
  LimitsOutcome r;
  const double span = top - bottom;
  // The test for 0 comes first, so the division behind it never has a zero span. Limits too close
  // together get the same message.
  if (span == 0 || std::fabs(slope * 16384.0 / span) > maxScale) {
    r.Message = 32;
    return r;
  }
  r.Scale = slope * 16384.0 / span;
  r.Offset = ((intercept - bottom) + (intercept - top)) / (slope * 32768.0);
  // A negative slope turns the direction around, so the two messages change places with its sign.
  // Scale and offset are filled in even then; the caller has to look at the message first.
  if (r.Offset > 0.5) r.Message = slope < 0 ? 34 : 33;
  else if (r.Offset < -0.5) r.Message = slope >= 0 ? 34 : 33;
  return r;
}

// Expansions are entered as negative numbers, so the bound gets the same sign.
int ExpansionLimit(std::int64_t scans, int plotColumns) { return -ExpansionBound(scans, plotColumns); }

int CompressionRefusal(std::int64_t n, std::int32_t maxCompression, int expansionLimit, std::int64_t& limit) {
  if (n > maxCompression) {
    limit = maxCompression;
    return 35;
  }
  // Neither 0 nor -1 is taken. With a limit of -8, -2 to -8 pass, while -9, -1 and 0 get message
  // 338. `limit` is set only on a refusal.
  if (n >= 1 || (n < -1 && n >= expansionLimit)) return 0;
  limit = expansionLimit;
  return 338;
}

int ScreenFormatRefusal(int channels, bool overlapped, int& code) {
  if (channels < 0) return 38;
  if (channels > (overlapped ? 32 : 16)) return 39;
  // Overlapped channels come in pairs, so an odd number is rounded up: 5 becomes 6 and the code
  // 12. Without overlapping, 5 stays and the code is 11.
  if (overlapped && channels % 2) ++channels;
  code = channels * 2 + (overlapped ? 0 : 1);
  return 0;
}

// Four bits per colour with the background lowest: 1, 2, 3, 4 give 4321 hex.
std::uint16_t PaletteWord(int background, int grid, int second, int first) {
  return static_cast<std::uint16_t>((background & 15) | (grid & 15) << 4 | (second & 15) << 8 | (first & 15) << 12);
}

int DisplayLimitsDialog(Browser& b, HWND owner) {
  const kestra::ChannelEntry& e = EntryOf(b, b.Results.LimitsChannel);
  const double g = e.DisplayScale, o = e.DisplayOffset;
  // The inverse of DisplayLimitsFrom: +0.5 and -0.5 are the plot's upper and lower edge. Scale 2,
  // offset -0.25, slope 0.001 and intercept 0 give back 8.192 and 0.
  LimitsContext c{&b, ((0.5 / g) - o) * e.Slope * 16384.0 + e.Intercept, ((-0.5 / g) - o) * e.Slope * 16384.0 + e.Intercept,
                  {}, {}};
  c.topText = FieldValueText(b, b.Results.LimitsChannel, c.top);
  c.bottomText = FieldValueText(b, b.Results.LimitsChannel, c.bottom);
  return RunDialog(b, owner, kLimitsBox, LimitsProc, &c);
}

int CompressionDialog(Browser& b, HWND owner) { return RunDialog(b, owner, kCompressBox, CompressionProc, &b); }

int UserPaletteDialog(Browser& b, HWND owner) {
  PaletteContext p;
  p.b = &b;
  return RunDialog(b, owner, kPaletteBox, PaletteProc, &p);
}

int ScreenFormatDialog(Browser& b, HWND owner) {
  const kestra::TavisHeader& h = b.Header;
  // The channel count is the strips times the waveforms in each; more than one waveform per strip
  // means overlapped.
  FormatContext c{&b, std::to_string(h.WaveformsPerStrip * h.StripCount), h.WaveformsPerStrip > 1};
  return RunDialog(b, owner, kFormatBox, FormatProc, &c);
}

int DigitalInversionDialog(Browser& b, HWND owner) { return RunDialog(b, owner, kDigitalBox, DigitalProc, &b); }

int GridSpacingDialog(Browser& b, HWND owner) { return RunDialog(b, owner, kGridSpacingBox, GridSpacingProc, &b); }

// True says that the id belonged to one of these dialogs, even when the user cancelled; false
// leaves it to the caller.
bool DisplayDialogCommand(Browser& b, int id) {
  switch (id) {
    case 207: CompressionCommand(b); return true;
    case 307: PaletteCommand(b); return true;
    case 331: ScreenFormatCommand(b); return true;
    case 501: LimitsCommand(b); return true;
    case 512: DigitalPlotCommand(b); return true;
    case 917: GridSpacingCommand(b); return true;
    default: return false;
  }
}

void RegisterDisplayDialogs(HINSTANCE instance) {
  using fm::win::DialogItemTemplate;
  using fm::win::DialogTemplate;
  constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER;
  constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_TABSTOP;
  const DialogItemTemplate ok{"Button", "OK", IDOK, 0, 0, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP};
  const DialogItemTemplate cancel{"Button", "Cancel", IDCANCEL, 0, 0, 40, 14, WS_TABSTOP};
  // Works on a copy, so the one OK and the one Cancel template can be placed anew in each dialog.
  auto at = [](DialogItemTemplate item, int x, int y) {
    item.x = x;
    item.y = y;
    return item;
  };

  DialogTemplate limits{"Display Limits", 180, 70, DS_MODALFRAME | DS_CENTER, "MS Sans Serif", 8, {}};
  limits.items = {{"Static", "Top Limit =", -1, 8, 10, 60, 10, 0},
                  {"Edit", "", kTopLimit, 70, 8, 100, 12, kEdit},
                  {"Static", "Bottom Limit =", -1, 8, 28, 60, 10, 0},
                  {"Edit", "", kBottomLimit, 70, 26, 100, 12, kEdit},
                  at(ok, 40, 48), at(cancel, 100, 48)};
  fm::win::register_dialog_resource(instance, kLimitsBox, limits);

  // The four mode buttons must keep consecutive ids in this order, because the procedure uses the
  // distance from kModeMid as the mode.
  DialogTemplate compress{"Edit Compression", 200, 100, DS_MODALFRAME | DS_CENTER, "MS Sans Serif", 8, {}};
  compress.items = {{"Static", "Compression =", -1, 8, 10, 60, 10, 0},
                    {"Edit", "", kCompressionEdit, 70, 8, 60, 12, kEdit},
                    {"Button", "MID", kModeMid, 8, 30, 40, 10, kRadio},
                    {"Button", "MIN", kModeMid + 1, 52, 30, 40, 10, kRadio},
                    {"Button", "MAX", kModeMid + 2, 96, 30, 40, 10, kRadio},
                    {"Button", "MxMn", kModeMid + 3, 140, 30, 40, 10, kRadio},
                    {"Button", "1", kCompressOne, 140, 8, 20, 14, WS_TABSTOP},
                    {"Button", "Maximum", kCompressMaximum, 8, 50, 50, 14, WS_TABSTOP},
                    at(ok, 70, 78), at(cancel, 120, 78)};
  fm::win::register_dialog_resource(instance, kCompressBox, compress);

  DialogTemplate palette{"User Palette", 300, 140, DS_MODALFRAME | DS_CENTER, "MS Sans Serif", 8, {}};
  const char* groups[4] = {"Background", "Grid Lines and User Annotation", "2nd Waveform", "1st Waveform"};
  // The group order is that of PaletteContext::selected, since DrawColourButton derives the index
  // from the button's id.
  for (int g = 0; g < 4; ++g) {
    palette.items.push_back({"Static", groups[g], -1, 8, 6 + 22 * g, 200, 8, 0});
    for (int c = 0; c < 16; ++c)
      palette.items.push_back({"Button", "", PaletteButton(g, c), 8 + 12 * c, 14 + 22 * g, 12, 10, BS_OWNERDRAW | WS_TABSTOP});
  }
  palette.items.push_back({"Static", "Palette #", -1, 210, 14, 40, 10, 0});
  palette.items.push_back({"Edit", "", kPaletteNumber, 252, 12, 20, 12, kEdit});
  palette.items.push_back({"Button", "Increment", kPaletteIncrement, 210, 30, 60, 14, WS_TABSTOP});
  palette.items.push_back({"Button", "Decrement", kPaletteDecrement, 210, 48, 60, 14, WS_TABSTOP});
  palette.items.push_back({"Button", "Apply", kPaletteApply, 210, 66, 60, 14, WS_TABSTOP});
  palette.items.push_back(at(ok, 80, 118));
  palette.items.push_back(at(cancel, 140, 118));
  fm::win::register_dialog_resource(instance, kPaletteBox, palette);

  DialogTemplate format{"User-specified format", 170, 64, DS_MODALFRAME | DS_CENTER, "MS Sans Serif", 8, {}};
  format.items = {{"Static", "Number of Channels =", -1, 8, 10, 80, 10, 0},
                  {"Edit", "", kChannelsEdit, 92, 8, 24, 12, kEdit},
                  {"Button", "Overlapped", kOverlapped, 8, 26, 80, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
                  at(ok, 30, 44), at(cancel, 90, 44)};
  fm::win::register_dialog_resource(instance, kFormatBox, format);

  DialogTemplate digital{"Digital Input Inversions", 200, 70, DS_MODALFRAME | DS_CENTER, "MS Sans Serif", 8, {}};
  // Two rows of four: DI5 lands in column 1 of row 1, at x = 54 and y = 24. The consecutive ids
  // are what DigitalProc counts on.
  for (int i = 0; i < 8; ++i)
    digital.items.push_back({"Button", "DI" + std::to_string(i), kFirstInversion + i, 8 + 46 * (i % 4), 8 + 16 * (i / 4),
                             40, 10, BS_AUTOCHECKBOX | WS_TABSTOP});
  digital.items.push_back(at(ok, 50, 48));
  digital.items.push_back(at(cancel, 110, 48));
  fm::win::register_dialog_resource(instance, kDigitalBox, digital);

  DialogTemplate grid{"Grid Spacing", 200, 50, DS_MODALFRAME | DS_CENTER, "MS Sans Serif", 8, {}};
  grid.items = {{"Static", "Vertical Grid spacing in pixels =", -1, 8, 10, 120, 10, 0},
                {"Edit", "", kGridSpacingEdit, 130, 8, 40, 12, kEdit},
                at(ok, 50, 30), at(cancel, 110, 30)};
  fm::win::register_dialog_resource(instance, kGridSpacingBox, grid);
}

}  // namespace kestraex
