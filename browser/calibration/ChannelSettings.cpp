/*
 * Describes how one channel was recorded and calibrated as label-and-value lines, and shows them
 * in a modal dialog that steps from channel to channel. The command keeps a context on its stack
 * and hands its address to the dialog procedure, which passes it on to its helpers. A step changes
 * the channel number in the context, and Fill then rebuilds both the kept lines and the list box
 * from the header. The clipboard copy takes the kept lines, so it matches what the list shows.
 */
#include "browser/calibration/ChannelSettings.h"

#include "browser/calibration/InputRange.h"
#include "browser/commands/MenuRules.h"
#include "browser/readouts/Readouts.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "recorder/kestra/Cp437.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kestraex {

namespace {

// Indexed by the low four bits of GainCode, so the order is that of the codes and not of the
// gains: code 3 is 10, code 8 is 4. InputRange.cpp holds the same table, and the two must agree or
// the gain shown would not fit the input levels shown.
constexpr int kGainFactors[16] = {1, 2, 5, 10, 50, 100, 500, 1000, 4, 8, 20, 200, 10000, 100000, 40, 80};
constexpr std::uint16_t kPackedFlag = 0x4000;

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Bits 8-11 are compared as one field, not flag by flag, so 0x300 is a case of its own. Mode
// 0x8100 gives "Maximum"; a field with no case, such as 0, gives "Average".
const char* MethodText(std::uint16_t mode) {
  switch (mode & 0x0F00) {
    case 0x100: return "Maximum";
    case 0x200: return "Minimum";
    case 0x300: return "Max & Min";
    case 0x400: return "Frequency";
    case 0x800: return "Last Point";
    default: return "Average";
  }
}

// The type field alone (bits 12-15): the low byte says nothing of the input's kind.
const char* InputTypeText(std::uint16_t mode) {
  switch (mode & 0xF000) {
    case 0x8000: return "Thermocouple";
    case 0x1000: return "Nonlinear";
    default: return "Linear";
  }
}

// Lives on the stack of ChannelSettingsCommand, which is enough because DialogBoxParam returns
// only after the dialog has ended.
struct SettingsContext {
  Browser* b;
  int channel;
  std::vector<std::string> lines;
};

void Fill(SettingsContext& c, HWND dialog) {
  HWND list = GetDlgItem(dialog, kSettingsList);
  // Without the reset the new channel's lines would be added below those of the previous one.
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  c.lines = ChannelSettingsLines(*c.b, c.channel);
  for (const std::string& line : c.lines) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  SetFocus(GetDlgItem(dialog, kSettingsNext));
}

void CopyToClipboard(SettingsContext& c, HWND dialog) {
  if (!OpenClipboard(dialog)) {
    ShowMessageId(*c.b, dialog, 95);
    return;
  }
  // Must come between opening the clipboard and setting data: it drops the old contents and makes
  // the dialog the owner.
  EmptyClipboard();
  std::string text;
  for (const std::string& line : c.lines) text += line + "\r\n";
  // The lines are UTF-8 but the block is offered as CF_OEMTEXT. The degree sign of a
  // thermocouple's units, for one, shrinks from two bytes to one, so the size must be taken after
  // this step.
  text = kestra::Utf8ToCp437(text);
  // SetClipboardData wants a movable block; the extra byte holds the closing NUL.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  void* at = block ? GlobalLock(block) : nullptr;
  // Catches a failed allocation and a failed lock alike; only in the second case is there a block
  // to free. The clipboard is closed before the message so that it is not held while the box is
  // up.
  if (!at) {
    if (block) GlobalFree(block);
    CloseClipboard();
    ShowMessageId(*c.b, dialog, 110);
    return;
  }
  std::memcpy(at, text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  // Once this succeeds the system owns the block, so it must be neither freed nor written to here.
  SetClipboardData(CF_OEMTEXT, block);
  CloseClipboard();
}

INT_PTR SettingsDlgProc(HWND dialog, UINT msg, WPARAM w, LPARAM l) {
  auto* c = reinterpret_cast<SettingsContext*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
  if (msg == WM_INITDIALOG) {
    c = reinterpret_cast<SettingsContext*>(l);
    SetWindowLongPtr(dialog, GWLP_USERDATA, l);
    Fill(*c, dialog);
    // FALSE keeps the focus that Fill gave to Next; TRUE would let the dialog manager choose the
    // control.
    return FALSE;
  }
  // The stored pointer is null until WM_INITDIALOG has set it, so earlier messages stop here.
  if (msg != WM_COMMAND || !c) return FALSE;
  switch (LOWORD(w)) {
    case kSettingsNext:
      // No wrapping: with 4 channels, channel 3 is the last and Next only shows a message.
      if (c->channel >= c->b->File.ChannelCount - 1) {
        ShowMessageId(*c->b, dialog, 245);
      } else {
        ++c->channel;
        Fill(*c, dialog);
      }
      return TRUE;
    case kSettingsPrevious:
      if (c->channel <= 0) {
        ShowMessageId(*c->b, dialog, 244);
      } else {
        --c->channel;
        Fill(*c, dialog);
      }
      return TRUE;
    case kSettingsClipboard:
      CopyToClipboard(*c, dialog);
      return TRUE;
    case IDCANCEL:
    case IDOK:
      EndDialog(dialog, 0);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

std::string RateText(double value) {
  char buffer[64];
  // The negated test also catches NaN. Zero must not reach the loop, which would run to its limit
  // of 300 and write as many zeros.
  if (!(value > 0) || !std::isfinite(value)) {
    std::snprintf(buffer, sizeof buffer, "%.7g", value);
    return buffer;
  }
  int k = 0;
  // Counts the zeros after the point: 0.05 becomes 0.5 with k = 1, is printed as "0.5", and is put
  // together again as "." + "0" + "5".
  while (value < 0.1 && k < 300) {
    value *= 10;
    ++k;
  }
  // Each counted zero costs one digit, down to a single one: 0.0123456789 is printed from
  // 0.123456789 with six digits and ends as .0123457.
  std::snprintf(buffer, sizeof buffer, "%.*g", 7 - std::min(k, 6), value);
  std::string text = buffer;
  if (k > 0) {
    const std::size_t point = text.find('.');
    text = "." + std::string(static_cast<std::size_t>(k), '0') + (point == std::string::npos ? text : text.substr(point + 1));
  }
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (text.size() > 1 && text[0] == '0') text.erase(0, 1);
  return text;
}

int SampleRateDivisorOf(const Browser& b, int channel) {
  if (!b.PackedReader.Packed && !(b.Header.FileFlags & kPackedFlag)) return 1;
  // A stored divisor of 0 counts as 1, since the effective rate divides by it.
  return std::max<int>(1, b.Header.Channels[static_cast<std::size_t>(channel)].SampleRateDivisor);
}

std::vector<std::string> ChannelSettingsLines(Browser& b, int channel) {
  const kestra::ChannelEntry& e = b.Header.Channels[static_cast<std::size_t>(channel)];
  const double interval = b.Header.SampleInterval;
  const int divisor = SampleRateDivisorOf(b, channel);
  // Raw code 0 will do, as only the limits, units and decimals are used here.
  const InputRange r = InputRangeOf(b, channel, 0);
  const int decimals = b.File.ChannelDecimals[static_cast<std::size_t>(channel)];
  // The tag is cut while it is still one byte per character, so the cut cannot split a UTF-8
  // sequence.
  const std::string units = TrimRight(kestra::Cp437ToUtf8(kestra::UnitsTagText(e).substr(0, 4)));
  // The dynamic range is the calibration line at codes 8192 and -8192: slope 0.001 and intercept 0
  // give 8.192 and -8.192. An interval of 0.001 with divisor 4 gives rates of 1000 and 250.
  return {
      "Playback channel\t" + std::to_string(channel + 1),
      "Acquisition channel\t" + (e.AcquisitionChannel != 0 ? AcquisitionLabel(b, channel) : std::string("None")),
      "Sample rate (Hz)\t" + RateText(1 / interval),
      "Sample rate divisor\t" + std::to_string(divisor),
      "Effective sample rate (Hz)\t" + RateText(1 / (divisor * interval)),
      std::string("Acquisition method\t") + MethodText(e.InputMode),
      std::string("Input type\t") + InputTypeText(e.InputMode),
      "Gain\t" + std::to_string(kGainFactors[e.GainCode & 15]),
      "Input level top\t" + FixedText(r.Decimals, r.InputTop),
      "Input units\t" + r.InputUnits,
      "Input level bottom\t" + FixedText(r.Decimals, r.InputBottom),
      "Dynamic range top\t" + FixedText(decimals, e.Slope * 8192 + e.Intercept),
      "Engineering units\t" + units,
      "Dynamic range bottom\t" + FixedText(decimals, e.Intercept - e.Slope * 8192),
      "User annotation\t" + TrimRight(AnnotationText(b, channel)),
      "File\t" + b.File.DataFileName,
  };
}

void ChannelSettingsCommand(Browser& b) {
  const StripSelection s = SelectedChannel(b);
  SettingsContext c{&b, s.stripValid && s.real ? s.channel : 0, {}};
  DialogBoxParam(b.Win.Instance, kSettingsBox, b.MainWindow, SettingsDlgProc, reinterpret_cast<LPARAM>(&c));
}

void RegisterChannelSettingsDialog(HINSTANCE instance) {
  fm::win::DialogTemplate t;
  t.caption = "Channel Settings";
  t.cx = 240;
  t.cy = 170;
  t.style = DS_MODALFRAME | DS_CENTER;
  t.items = {
      {"ListBox", "", kSettingsList, 6, 6, 228, 136, LBS_USETABSTOPS | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP},
      {"Button", "&Next", kSettingsNext, 6, 150, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"Button", "&Previous", kSettingsPrevious, 62, 150, 50, 14, WS_TABSTOP},
      {"Button", "To &Clipboard", kSettingsClipboard, 118, 150, 60, 14, WS_TABSTOP},
      {"Button", "Cancel", IDCANCEL, 184, 150, 50, 14, WS_TABSTOP},
  };
  fm::win::register_dialog_resource(instance, kSettingsBox, t);
}

}  // namespace kestraex
