/*
 * Runs the modal dialogs that turn typed calibration points into one channel's slope and
 * intercept, where value = raw * slope + intercept. A menu command checks the selected strip and
 * the password gate, sets CalChannel and, for a low or high point, CursorRawValue; the dialog then
 * works from that shared state. The texts first shown are kept and compared on OK to tell what the
 * user changed. Once a low and a high point both exist the line runs through both, while the fixed
 * dialog sets both ends at once and forgets stored points.
 */
#include "browser/calibration/CalibrationDialogs.h"

#include "browser/calibration/CalibrationTransfer.h"
#include "browser/calibration/ChannelSettings.h"
#include "browser/calibration/InputRange.h"
#include "browser/calibration/PasswordGate.h"
#include "browser/commands/MenuRules.h"
#include "browser/cursor/Cursor.h"
#include "browser/files/OpenDataFile.h"
#include "browser/interaction/RefreshAfterCalibration.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/view/ColumnRings.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "recorder/kestra/Cp437.h"

#include <cmath>
#include <cstdlib>

namespace kestraex {

namespace {

constexpr std::size_t kUnitsOffsetInTag = 4;  // the zero byte after the 4 characters (entry offset 28)

struct Fields {
  int level, inputUnits, value, units;
};
constexpr Fields kLowFields{kLowLevel, kLowInputUnits, kLowValue, kLowUnits};
constexpr Fields kHighFields{kHighLevel, kHighInputUnits, kHighValue, kHighUnits};

// Lives on the stack of RunCalibrationDialog for as long as the modal dialog is up. The shown
// texts are what the OK handlers compare the fields with, so they must be exactly what was put
// into the fields.
struct DialogContext {
  Browser* b;
  CalibrationKind kind;
  std::string shownLevel, shownValue, shownUnits;
  // Fixed: the texts of codes +8192, 0 and -8192, and each calibrator's code.
  std::string textFull, textZero, textMinusFull;
  int highCode = 8192, lowCode = -8192;
};

// The helpers below work on CalChannel, so it has to be set before any of them runs.
kestra::ChannelEntry& Entry(Browser& b) { return b.Header.Channels[b.Cal.CalChannel]; }
int Channel(const Browser& b) { return static_cast<int>(b.Cal.CalChannel); }

std::string ItemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  const int n = GetWindowTextLength(item);
  // The length leaves out the closing zero that GetWindowText writes, so the buffer is one longer
  // and is cut back afterwards.
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  GetWindowText(item, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

void Focus(HWND dialog, int id, bool select = true) {
  HWND item = GetDlgItem(dialog, id);
  SetFocus(item);
  if (select) SendMessage(item, EM_SETSEL, 0, -1);
}

// The message, and the dialog stays up with the focus on `id`.
INT_PTR Refuse(DialogContext& c, HWND dialog, int message, int id) {
  ShowMessageId(*c.b, dialog, message);
  // Cancel is a button and has no text to select; an edit field gets its whole text selected,
  // ready to be typed over.
  Focus(dialog, id, id != IDCANCEL);
  return TRUE;
}

std::string ValueText(Browser& b, double raw) {
  const kestra::ChannelEntry& e = Entry(b);
  return FixedText(b.File.ChannelDecimals[b.Cal.CalChannel], raw * e.Slope + e.Intercept);
}

std::string UnitsFieldText(Browser& b) {
  std::string units = kestra::Cp437ToUtf8(kestra::UnitsTagText(Entry(b)).substr(0, 4));
  while (!units.empty() && units.back() == ' ') units.pop_back();
  return units;
}

// A changed units text into UnitsTag: code page 437, blank-padded to 4, then a zero byte.
bool TakeUnits(DialogContext& c, HWND dialog, int id) {
  const std::string typed = ItemText(dialog, id);
  if (typed == c.shownUnits) return false;
  // The cut to 4 comes after the conversion because the tag counts code page bytes: a micro sign
  // takes two bytes in UTF-8 but one in code page 437.
  std::string oem = kestra::Utf8ToCp437(typed).substr(0, 4);
  oem.resize(4, ' ');
  kestra::ChannelEntry& e = Entry(*c.b);
  std::copy(oem.begin(), oem.end(), e.UnitsTag.begin());
  e.UnitsTag[kUnitsOffsetInTag] = 0;
  return true;
}

void StoreCalibration(Browser& b, double slope, double intercept) {
  kestra::ChannelEntry& e = Entry(b);
  e.Slope = slope;
  e.Intercept = intercept;
  // The decimals come after the new numbers, since they are worked out for the entry as it then
  // stands and ValueText formats with them.
  ComputeChannelDecimals(b, Channel(b));
}

// A zero slope would give every raw code the same value. Infinities come from extreme input: 1e308
// at one point and -1e308 at the other overflow the difference.
bool Usable(double slope, double intercept) { return slope != 0 && std::isfinite(slope) && std::isfinite(intercept); }

void InitPointDialog(DialogContext& c, HWND dialog, const Fields& f, int caption) {
  Browser& b = *c.b;
  SetWindowText(dialog, FillPlaceholders(LoadText(b, caption), {std::to_string(Channel(b) + 1)}).c_str());
  // Has to come before the lines below, which show the level text and the units of this range;
  // TakeLevel later checks a typed level against the same range.
  SetUpInputRange(b);
  c.shownLevel = b.Cal.Range.InputLevelText;
  c.shownValue = ValueText(b, b.Cal.CursorRawValue);
  c.shownUnits = UnitsFieldText(b);
  SendDlgItemMessage(dialog, f.level, EM_LIMITTEXT, 15, 0);
  SetDlgItemText(dialog, f.level, c.shownLevel.c_str());
  SetDlgItemText(dialog, f.inputUnits, b.Cal.Range.InputUnits.c_str());
  SendDlgItemMessage(dialog, f.value, EM_LIMITTEXT, 15, 0);
  SetDlgItemText(dialog, f.value, c.shownValue.c_str());
  SendDlgItemMessage(dialog, f.units, EM_LIMITTEXT, 4, 0);
  SetDlgItemText(dialog, f.units, c.shownUnits.c_str());
  SendDlgItemMessage(dialog, f.units, EM_SETSEL, 0, -1);
  Focus(dialog, f.value);
}

// Step 1 of both point dialogs: a changed input level becomes CursorRawValue. 0 when it was taken or unchanged,
// else the message that refuses it.
int TakeLevel(DialogContext& c, HWND dialog, const Fields& f, bool& changed) {
  Browser& b = *c.b;
  const std::string typed = ItemText(dialog, f.level);
  // Comparing texts and not numbers keeps an untouched level at the exact raw code from the
  // cursor, without a round trip through the shown decimals.
  changed = typed != c.shownLevel;
  if (!changed) return 0;
  const InputRange& r = b.Cal.Range;
  const double level = ParseCalibrationNumber(typed);
  if (level < r.InputBottom || level > r.InputTop) return 109;
  const std::int32_t code = InputLevelToCode(r, level);
  const int c0 = Channel(b);
  // Two points on one raw code would make the slope a division by zero, so a level that lands on
  // the other point's code is refused here.
  if (c.kind == CalibrationKind::Low) {
    if (code == b.Cal.HighCalCode[c0]) return 20;
  } else {
    if (code == b.Cal.LowCalCode[c0]) return 21;
    // Without a low point HighOk draws the line through input zero, so the high point must not lie
    // there itself. That is raw 0, or raw -8192 when UnipolarInput is 1.
    if (b.Cal.LowCalCode[c0] == kNoCalPoint && code + 8192 * static_cast<std::int32_t>(r.UnipolarInput) == 0) return 22;
  }
  b.Cal.CursorRawValue = code;
  return 0;
}

// Steps 1-3 of both point dialogs: the level, the units, and the end when no point was given. True with the
// typed value when the point goes on to be computed; false when the dialog already answered the OK.
bool TakePointInput(DialogContext& c, HWND dialog, const Fields& f, double& value) {
  bool levelChanged = false;
  if (const int refused = TakeLevel(c, dialog, f, levelChanged)) {
    Refuse(c, dialog, refused, f.level);
    return false;
  }
  const bool unitsChanged = TakeUnits(c, dialog, f.units);
  const std::string valueText = ItemText(dialog, f.value);
  // A changed level makes a point even when the value text was left alone. With both untouched
  // there is no point to compute, and only a change of units makes the dialog report 1.
  if (!levelChanged && valueText == c.shownValue) {
    EndDialog(dialog, unitsChanged ? 1 : 0);
    return false;
  }
  value = ParseCalibrationNumber(valueText);
  return true;
}

INT_PTR LowOk(DialogContext& c, HWND dialog) {
  Browser& b = *c.b;
  CalibrationState& cal = b.Cal;
  const int ch = Channel(b);
  double v = 0;
  if (!TakePointInput(c, dialog, kLowFields, v)) return TRUE;
  const std::int32_t raw = cal.CursorRawValue;
  const kestra::ChannelEntry& e = Entry(b);
  double slope = e.Slope, intercept = 0;
  if (cal.HighCalCode[ch] != kNoCalPoint) {
    // TakeLevel skips its own test when the level text is unchanged, so the code read under the
    // cursor still has to be tested before the division.
    if (raw == cal.HighCalCode[ch]) return Refuse(c, dialog, 20, kLowLevel);
    slope = (cal.HighCalValue[ch] - v) / (cal.HighCalCode[ch] - static_cast<double>(raw));
    // Either point gives the same intercept apart from rounding. The one with the smaller absolute
    // value is used, which keeps the rounding error near zero small.
    intercept = std::fabs(cal.HighCalValue[ch]) <= std::fabs(v) ? cal.HighCalValue[ch] - cal.HighCalCode[ch] * slope
                                                                 : v - raw * slope;
  } else {
    intercept = v - raw * slope;
  }
  if (!Usable(slope, intercept)) return Refuse(c, dialog, 25, kLowValue);
  StoreCalibration(b, slope, intercept);
  // The point is kept only after the line proved usable, so a refused one never becomes a partner
  // for a later high point.
  cal.LowCalCode[ch] = raw;
  cal.LowCalValue[ch] = v;
  EndDialog(dialog, 1);
  return TRUE;
}

// With a low point the line runs through both, as in LowOk. Without one, input zero is taken as
// value 0: with UnipolarInput 1 and raw 0 = 5, zeroBased is 8192, the slope 5 / 8192 and the
// intercept 5, so raw -8192 reads 0.
INT_PTR HighOk(DialogContext& c, HWND dialog) {
  Browser& b = *c.b;
  CalibrationState& cal = b.Cal;
  const int ch = Channel(b);
  double v = 0;
  if (!TakePointInput(c, dialog, kHighFields, v)) return TRUE;
  const std::int32_t raw = cal.CursorRawValue;
  double slope = 0, intercept = 0;
  if (cal.LowCalCode[ch] == kNoCalPoint) {
    const std::int32_t zeroBased = raw + 8192 * static_cast<std::int32_t>(cal.Range.UnipolarInput);
    if (zeroBased == 0) return Refuse(c, dialog, 22, kHighLevel);
    slope = v / zeroBased;
    // A value of 0, or a text that reads as 0, would flatten the line through input zero. The
    // focus goes to Cancel here and not back to a field.
    if (slope == 0) return Refuse(c, dialog, 27, IDCANCEL);
    intercept = 8192.0 * cal.Range.UnipolarInput * slope;
  } else {
    // The same test as in LowOk, needed for a level that was not retyped.
    if (raw == cal.LowCalCode[ch]) return Refuse(c, dialog, 21, kHighLevel);
    slope = (v - cal.LowCalValue[ch]) / (static_cast<double>(raw) - cal.LowCalCode[ch]);
    intercept = std::fabs(v) <= std::fabs(cal.LowCalValue[ch]) ? v - raw * slope
                                                                : cal.LowCalValue[ch] - cal.LowCalCode[ch] * slope;
  }
  if (!Usable(slope, intercept)) return Refuse(c, dialog, 26, kHighValue);
  StoreCalibration(b, slope, intercept);
  cal.HighCalCode[ch] = raw;
  cal.HighCalValue[ch] = v;
  EndDialog(dialog, 1);
  return TRUE;
}

// The text a calibrator's field holds until the user types in it, chosen by the sign of its code:
// 8192, 0 or -8192.
const std::string& KeptText(const DialogContext& c, int code) {
  return code > 0 ? c.textFull : code < 0 ? c.textMinusFull : c.textZero;
}

void InitFixedDialog(DialogContext& c, HWND dialog) {
  Browser& b = *c.b;
  SetWindowText(dialog, FillPlaceholders(LoadText(b, 394), {std::to_string(Channel(b) + 1)}).c_str());
  // These texts follow the calibration as it was when the dialog opened; FixedOk uses them to see
  // whether a field was edited.
  c.textFull = ValueText(b, 8192);
  c.textZero = ValueText(b, 0);
  c.textMinusFull = ValueText(b, -8192);
  c.shownUnits = UnitsFieldText(b);
  // Both groups start at full scale, which has to agree with the initial highCode and lowCode.
  CheckRadioButton(dialog, kFixedHighBaseline, kFixedHighFull, kFixedHighFull);
  CheckRadioButton(dialog, kFixedLowBaseline, kFixedLowFull, kFixedLowFull);
  for (const int id : {kFixedHighValue, kFixedLowValue}) SendDlgItemMessage(dialog, id, EM_LIMITTEXT, 15, 0);
  SetDlgItemText(dialog, kFixedHighValue, c.textFull.c_str());
  SetDlgItemText(dialog, kFixedLowValue, c.textMinusFull.c_str());
  SendDlgItemMessage(dialog, kFixedLowValue, EM_SETSEL, 0, -1);
  SendDlgItemMessage(dialog, kFixedUnits, EM_LIMITTEXT, 4, 0);
  SetDlgItemText(dialog, kFixedUnits, c.shownUnits.c_str());
  Focus(dialog, kFixedHighValue);
}

// A calibrator's radio button: its code, its kept text, and the other group's baseline greyed while this one
// is at the baseline, so that both are never there.
void ChooseFixedCode(DialogContext& c, HWND dialog, int id) {
  const bool high = id == kFixedHighBaseline || id == kFixedHighFull;
  const bool baseline = id == kFixedHighBaseline || id == kFixedLowBaseline;
  const int code = baseline ? 0 : high ? 8192 : -8192;
  (high ? c.highCode : c.lowCode) = code;
  CheckRadioButton(dialog, high ? kFixedHighBaseline : kFixedLowBaseline, high ? kFixedHighFull : kFixedLowFull, id);
  const int field = high ? kFixedHighValue : kFixedLowValue;
  // A new code brings its own text and drops what was typed for the former one, so an unedited
  // field again equals KeptText in FixedOk.
  SetDlgItemText(dialog, field, KeptText(c, code).c_str());
  Focus(dialog, field);
  // FixedOk divides by highCode - lowCode, which would be zero if both calibrators stood at the
  // baseline.
  EnableWindow(GetDlgItem(dialog, high ? kFixedLowBaseline : kFixedHighBaseline), baseline ? FALSE : TRUE);
}

// Replaces the whole line from its two ends: 10 at 8192 and -10 at -8192 give slope 20 / 16384 and
// intercept 0.
INT_PTR FixedOk(DialogContext& c, HWND dialog) {
  Browser& b = *c.b;
  const bool unitsChanged = TakeUnits(c, dialog, kFixedUnits);
  const kestra::ChannelEntry& e = Entry(b);
  const std::string highText = ItemText(dialog, kFixedHighValue);
  const std::string lowText = ItemText(dialog, kFixedLowValue);
  const bool highChanged = highText != KeptText(c, c.highCode);
  const bool lowChanged = lowText != KeptText(c, c.lowCode);
  if (!highChanged && !lowChanged) {
    EndDialog(dialog, unitsChanged ? 1 : 0);
    return TRUE;
  }
  // An end that was not edited takes its value from the present line at full precision and not
  // from the rounded text in the field.
  const double hv = highChanged ? ParseCalibrationNumber(highText) : c.highCode * e.Slope + e.Intercept;
  const double lv = lowChanged ? ParseCalibrationNumber(lowText) : c.lowCode * e.Slope + e.Intercept;
  const double slope = (hv - lv) / (c.highCode - c.lowCode);
  const double intercept = std::fabs(hv) <= std::fabs(lv) ? hv - c.highCode * slope : lv - c.lowCode * slope;
  if (!Usable(slope, intercept)) return Refuse(c, dialog, 28, kFixedHighValue);
  StoreCalibration(b, slope, intercept);
  // The stored points belong to the replaced line. If they stayed, the next low or high
  // calibration would pair its point with one that no longer fits.
  b.Cal.LowCalCode[b.Cal.CalChannel] = kNoCalPoint;
  b.Cal.HighCalCode[b.Cal.CalChannel] = kNoCalPoint;
  EndDialog(dialog, 1);
  return TRUE;
}

INT_PTR CalibrationDlgProc(HWND dialog, UINT msg, WPARAM w, LPARAM l) {
  auto* c = reinterpret_cast<DialogContext*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
  if (msg == WM_INITDIALOG) {
    c = reinterpret_cast<DialogContext*>(l);
    SetWindowLongPtr(dialog, GWLP_USERDATA, l);
    switch (c->kind) {
      case CalibrationKind::Low: InitPointDialog(*c, dialog, kLowFields, 395); break;
      case CalibrationKind::High: InitPointDialog(*c, dialog, kHighFields, 396); break;
      case CalibrationKind::Fixed: InitFixedDialog(*c, dialog); break;
    }
    // FALSE tells the dialog manager to leave the focus where the init function put it; TRUE would
    // move it to the first control.
    return FALSE;
  }
  // Messages can arrive before WM_INITDIALOG has stored the context, and then c is still null.
  if (msg != WM_COMMAND || !c) return FALSE;
  const int id = LOWORD(w);
  if (id == IDCANCEL) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  if (id == IDOK) {
    switch (c->kind) {
      case CalibrationKind::Low: return LowOk(*c, dialog);
      case CalibrationKind::High: return HighOk(*c, dialog);
      case CalibrationKind::Fixed: return FixedOk(*c, dialog);
    }
  }
  if (c->kind == CalibrationKind::Fixed &&
      (id == kFixedHighBaseline || id == kFixedHighFull || id == kFixedLowBaseline || id == kFixedLowFull)) {
    ChooseFixedCode(*c, dialog, id);
    return TRUE;
  }
  return FALSE;
}

const char* BoxOf(CalibrationKind kind) {
  return kind == CalibrationKind::Low ? kLowCalBox : kind == CalibrationKind::High ? kHighCalBox : kFixedCalBox;
}

// After a dialog changed the channel: the screen's refresh, then the device link.
void AfterCalibration(Browser& b) {
  RefreshAfterCalibration(b);
  if (b.Cal.HeaderToDevice) b.Cal.HeaderToDevice(b);
}

int PointCommand(Browser& b, CalibrationKind kind) {
  const StripSelection s = SelectedChannel(b);
  // A strip without a channel of the file runs nothing, not even the gate.
  if (!s.stripValid || !s.real) return 0;
  // A non-zero answer from the gate stops the command before any calibration state is touched.
  if (CalPasswordGate(b)) return 0;
  b.Cal.CalChannel = static_cast<std::uint32_t>(s.channel);
  // A low or high point starts from the raw value under the cursor. The fixed dialog works with
  // its own codes and leaves CursorRawValue alone.
  if (kind != CalibrationKind::Fixed)
    b.Cal.CursorRawValue = ColumnValue(b, s.channel, RingOfPlotColumn(b, b.Screen.HalfWidth + b.View.CursorColumn));
  if (RunCalibrationDialog(b, kind) != 1) return 0;
  AfterCalibration(b);
  return 1;
}

// Both point dialogs share this layout; only the control ids differ, and they come from the same
// Fields that the handlers read.
fm::win::DialogTemplate PointTemplate(const Fields& f) {
  fm::win::DialogTemplate t;
  t.cx = 220;
  t.cy = 84;
  t.style = DS_MODALFRAME | DS_CENTER;
  t.items = {
      {"Static", "Input level:", -1, 6, 8, 70, 10, 0},
      {"Edit", "", f.level, 80, 6, 80, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER},
      {"Static", "", f.inputUnits, 166, 8, 40, 10, 0},
      {"Static", "Engineering value:", -1, 6, 26, 70, 10, 0},
      {"Edit", "", f.value, 80, 24, 80, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER},
      {"Edit", "", f.units, 166, 24, 40, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER},
      {"Button", "OK", IDOK, 50, 60, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"Button", "Cancel", IDCANCEL, 120, 60, 50, 14, WS_TABSTOP},
  };
  return t;
}

// WS_GROUP on each Baseline button opens a radio group and on the edit field after it closes the
// group. Without it the automatic radio buttons of the two calibrators would clear each other.
fm::win::DialogTemplate FixedTemplate() {
  fm::win::DialogTemplate t;
  t.cx = 230;
  t.cy = 110;
  t.style = DS_MODALFRAME | DS_CENTER;
  t.items = {
      {"Button", "High Calibrator", -1, 4, 4, 108, 64, BS_GROUPBOX},
      {"Button", "Baseline", kFixedHighBaseline, 10, 16, 90, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
      {"Button", "+ Full Scale", kFixedHighFull, 10, 28, 90, 10, BS_AUTORADIOBUTTON},
      {"Edit", "", kFixedHighValue, 10, 46, 90, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER | WS_GROUP},
      {"Button", "Low Calibrator", -1, 118, 4, 108, 64, BS_GROUPBOX},
      {"Button", "Baseline", kFixedLowBaseline, 124, 16, 90, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
      {"Button", "- Full Scale", kFixedLowFull, 124, 28, 90, 10, BS_AUTORADIOBUTTON},
      {"Edit", "", kFixedLowValue, 124, 46, 90, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER | WS_GROUP},
      {"Static", "Units:", -1, 10, 74, 30, 10, 0},
      {"Edit", "", kFixedUnits, 44, 72, 40, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER},
      {"Button", "OK", IDOK, 60, 90, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"Button", "Cancel", IDCANCEL, 120, 90, 50, 14, WS_TABSTOP},
  };
  return t;
}

}  // namespace

double ParseCalibrationNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  // Text after the number is ignored, so "12.5 mV" reads as 12.5. "1e999" overflows to infinity
  // and reads as 0.
  if (end == begin || !std::isfinite(v)) return 0;
  return v;
}

int RunCalibrationDialog(Browser& b, CalibrationKind kind) {
  // The two codes are left out on purpose so that they keep their defaults of 8192 and -8192; an
  // added {} would make one of them 0.
  DialogContext c{&b, kind, {}, {}, {}, {}, {}, {}};
  const INT_PTR r = DialogBoxParam(b.Win.Instance, BoxOf(kind), b.MainWindow, CalibrationDlgProc,
                                   reinterpret_cast<LPARAM>(&c));
  // DialogBoxParam gives -1 when the dialog cannot be created, which counts as no change, like
  // Cancel.
  return r == 1 ? 1 : 0;
}

// True means that the id belongs here, even if the gate, a missing strip or Cancel ended the
// command without a change.
bool CalibrationCommand(Browser& b, int id) {
  switch (id) {
    case 202: PointCommand(b, CalibrationKind::Low); return true;
    case 203: PointCommand(b, CalibrationKind::High); return true;
    case 204: PointCommand(b, CalibrationKind::Fixed); return true;
    case 211:
      if (!CalPasswordGate(b)) TransferCalibration(b);
      return true;
    case 212:
      if (!CalPasswordGate(b)) SwitchInputUnits(b);
      return true;
    default: return false;
  }
}

// Registers the templates under the names that BoxOf returns, so it has to run before the first
// RunCalibrationDialog.
void RegisterCalibrationDialogs(HINSTANCE instance) {
  fm::win::register_dialog_resource(instance, kLowCalBox, PointTemplate(kLowFields));
  fm::win::register_dialog_resource(instance, kHighCalBox, PointTemplate(kHighFields));
  fm::win::register_dialog_resource(instance, kFixedCalBox, FixedTemplate());
  RegisterPasswordDialog(instance);
  RegisterChannelSettingsDialog(instance);
}

}  // namespace kestraex
