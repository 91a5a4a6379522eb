// Go to Range and Go to Time: limits become raw codes by what the channel's values look like on screen, the
// search reads raw samples through the block cache, and a clock time becomes a scan through the mark times.
#include "browser/dialogs/SearchDialogs.h"

#include "browser/commands/MenuRules.h"
#include "browser/cursor/Cursor.h"
#include "browser/dialogs/DialogFields.h"
#include "browser/files/MarkCache.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/text/NumberText.h"
#include "browser/view/Layout.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "recorder/kestra/Cp437.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace kestraex {

namespace {

// Valid only for the range dialog, whose user data is the Browser itself. The time dialog stores a
// TimeContext there.
Browser& BrowserOf(HWND d) { return *reinterpret_cast<Browser*>(GetWindowLongPtr(d, GWLP_USERDATA)); }

// The value a code shows with the channel's decimals; in exponent form the value itself.
double ShownValue(std::int32_t code, double slope, double intercept, int decimals) {
  const double value = code * slope + intercept;
  const std::string text = FormatFixed10(decimals, value);
  if (text.find('E') != std::string::npos) return value;
  return ReadNumber(text);
}

// A typed limit: empty, or a number; a text that reads as 0 must look like one.
bool ReadLimit(const std::string& text, double& value) {
  const std::string t = Trimmed(text);
  value = ReadNumber(t);
  return value != 0 || t[0] == '0' || t[0] == '.';
}

// The dialog closes only on a hit. A refused limit or a search without result shows its message
// and leaves the dialog open for another try.
void Search(HWND d, int button) {
  Browser& b = BrowserOf(d);
  DialogResultsState& r = b.Results;
  const int ch = r.SearchChannel;
  // Kept before they are checked, so even refused texts return when the dialog is opened again for
  // this channel.
  r.SearchLowText = ItemText(d, kLowerLimit);
  r.SearchHighText = ItemText(d, kUpperLimit);
  r.SearchTextsChannel = ch;
  const kestra::ChannelEntry& e = b.Header.Channels[static_cast<std::size_t>(ch)];
  const SearchCodes codes = SearchCodesFor(r.SearchLowText, r.SearchHighText, e.Slope, e.Intercept,
                                           b.File.ChannelDecimals[static_cast<std::size_t>(ch)]);
  if (codes.Message) {
    ShowMessageId(b, d, codes.Message);
    SetFocus(GetDlgItem(d, codes.Focus));
    return;
  }
  r.SearchLowCode = codes.Low;
  r.SearchHighCode = codes.High;
  r.SearchOutside = button == kOutsideForward || button == kOutsideBackward;
  r.SearchBackward = button == kInsideBackward || button == kOutsideBackward;
  // CursorWord counts the words of all channels. Dividing by the channel count gives the scan:
  // word 14 with 4 channels lies in scan 3.
  const std::int64_t cursorScan = b.View.CursorWord / std::max(b.File.ChannelCount, 1);
  const std::int64_t found = SearchScans(b, ch, cursorScan, r.SearchBackward, r.SearchOutside, codes.Low, codes.High);
  if (found < 0) {
    // One message for each pair of direction and side; its text gets the channel number counted
    // from 1.
    const int message = r.SearchBackward ? (r.SearchOutside ? 139 : 138) : (r.SearchOutside ? 141 : 140);
    ShowMessageIdText(b, d, message, std::to_string(ch + 1));
    return;
  }
  // SearchDialogCommand reads this scan once the dialog has returned 1.
  r.TargetScan = found;
  EndDialog(d, 1);
}

// Stays in charge of the focus itself: WM_INITDIALOG returns FALSE, otherwise Windows would move
// it to the first control.
INT_PTR RangeProc(HWND d, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(d, GWLP_USERDATA, l);
    Browser& b = BrowserOf(d);
    DialogResultsState& r = b.Results;
    const kestra::ChannelEntry& e = b.Header.Channels[static_cast<std::size_t>(r.SearchChannel)];
    // The tag is a field of four bytes without a guaranteed end mark, so the length is given
    // explicitly.
    const std::string units(reinterpret_cast<const char*>(e.UnitsTag.data()), 4);
    SetDlgItemText(d, kRangeUnits, kestra::Cp437ToUtf8(units).c_str());
    SendDlgItemMessage(d, kLowerLimit, EM_LIMITTEXT, 15, 0);
    SendDlgItemMessage(d, kUpperLimit, EM_LIMITTEXT, 15, 0);
    // Limits are offered again only for the channel they were typed for. With them filled in, the
    // focus goes to the forward search, so Enter repeats the last range at once.
    if (r.SearchTextsChannel == r.SearchChannel) {
      SetDlgItemText(d, kLowerLimit, r.SearchLowText.c_str());
      SetDlgItemText(d, kUpperLimit, r.SearchHighText.c_str());
      SetFocus(GetDlgItem(d, kInsideForward));
    } else {
      SetFocus(GetDlgItem(d, kLowerLimit));
    }
    return FALSE;
  }
  if (msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(w);
  if (id == IDCANCEL) return EndDialog(d, 0);
  // Enter presses the default button, the forward inside search.
  if (id == IDOK) Search(d, kInsideForward);
  // Relies on the four search buttons having consecutive ids. Notifications from the edits also
  // arrive here and fall through without effect.
  if (id >= kInsideForward && id <= kOutsideBackward) Search(d, id);
  return TRUE;
}

// Lives on the stack of GoToTimeDialog. That is enough because the dialog is modal, and
// DialogBoxParam returns only after it has ended.
struct TimeContext {
  Browser* b;
  // Local midnight of the displayed date, in seconds; the date buttons move it and OK adds the
  // typed time of day.
  std::uint32_t dayBase;
};

void ShowDayBase(HWND d, std::uint32_t dayBase) {
  const std::time_t t = dayBase;
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100);
  SetDlgItemText(d, kTimeDate, text);
}

INT_PTR TimeProc(HWND d, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(d, GWLP_USERDATA, l);
    auto& c = *reinterpret_cast<TimeContext*>(l);
    const std::uint32_t t = TimeOfPosition(*c.b, c.b->View.CursorWord);
    const std::string text = FormatDateTime(t);  // "MM-DD-YY hh:mm:ss"
    // Cuts the text at its fixed columns: 8 characters of date, a blank, then the time from column
    // 9.
    SetDlgItemText(d, kTimeDate, text.substr(0, 8).c_str());
    SetDlgItemText(d, kTimeEdit, text.substr(9).c_str());
    SendDlgItemMessage(d, kTimeEdit, EM_LIMITTEXT, 8, 0);
    // Selects the whole time, so that typing replaces it.
    SendDlgItemMessage(d, kTimeEdit, EM_SETSEL, 0, -1);
    const std::time_t tt = t;
    std::tm tm{};
    localtime_r(&tt, &tm);
    // Takes the local time of day off the cursor's time: at 10:20:30 that is 36000 + 1200 + 30 =
    // 37230 seconds.
    c.dayBase = t - static_cast<std::uint32_t>(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
    SetFocus(GetDlgItem(d, kTimeEdit));
    return FALSE;
  }
  if (msg != WM_COMMAND) return FALSE;
  auto& c = *reinterpret_cast<TimeContext*>(GetWindowLongPtr(d, GWLP_USERDATA));
  Browser& b = *c.b;
  switch (LOWORD(w)) {
    case kNextDate:
    case kPreviousDate:
      // The base is unsigned, so going back a day adds -86400 converted to 32 bits; the sum wraps
      // around to the wanted difference.
      c.dayBase += LOWORD(w) == kNextDate ? 86400u : static_cast<std::uint32_t>(-86400);
      ShowDayBase(d, c.dayBase);
      return TRUE;
    case IDCANCEL:
      return EndDialog(d, 0);
    case IDOK: {
      int clock = 0;
      if (!ReadClockTime(ItemText(d, kTimeEdit), clock)) {
        ShowMessageId(b, d, 136);
        SetFocus(GetDlgItem(d, kTimeEdit));
        return TRUE;
      }
      // The day base's local date with the typed time of day.
      const std::time_t base = c.dayBase;
      std::tm tm{};
      localtime_r(&base, &tm);
      // Splits the seconds since midnight again: 37230 gives hour 10, minute 620 % 60 = 20 and
      // second 30.
      tm.tm_hour = clock / 3600;
      tm.tm_min = clock / 60 % 60;
      tm.tm_sec = clock % 60;
      // Lets mktime find out whether daylight saving time holds at the typed time; the flag from
      // localtime_r belongs to the day base.
      tm.tm_isdst = -1;
      const std::time_t seconds = mktime(&tm);
      const std::uint64_t position = PositionOfTime(b, static_cast<std::uint32_t>(seconds));
      const std::uint64_t header = b.Header.HeaderSize;
      // A byte position becomes a scan: with a header of 1000 bytes and 8 bytes per scan, position
      // 1400 is scan 50. A position not behind the header gives scan 0; testing this first keeps
      // the unsigned subtraction from wrapping.
      b.Results.TargetScan =
          position > header ? static_cast<std::int64_t>((position - header) / std::max(b.File.BytesPerScan, 1)) : 0;
      return EndDialog(d, 1);
    }
  }
  return FALSE;
}

}  // namespace

// The checks run in a fixed order and the first failure returns: no limit at all, an unreadable
// one, limits in reverse, a limit beyond the codes. A limit left blank keeps the default end of
// the code range.
SearchCodes SearchCodesFor(const std::string& lowerText, const std::string& upperText, double slope,
                           double intercept, int decimals) {
  SearchCodes r;
  const bool hasLower = !Trimmed(lowerText).empty(), hasUpper = !Trimmed(upperText).empty();
  if (!hasLower && !hasUpper) {
    r.Message = 272;
    r.Focus = kLowerLimit;
    return r;
  }
  // The extreme values stand in for a missing limit, so the comparison of the two passes when only
  // one was typed.
  double lower = -DBL_MAX, upper = DBL_MAX;
  for (auto [has, text, value, id] : {std::tuple{hasLower, &lowerText, &lower, kLowerLimit},
                                      std::tuple{hasUpper, &upperText, &upper, kUpperLimit}}) {
    if (has && !ReadLimit(*text, *value)) {
      r.Message = 107;
      r.Focus = id;
      return r;
    }
  }
  if (lower > upper) {
    r.Message = 137;
    r.Focus = kLowerLimit;
    return r;
  }
  // Each limit's code, and whether the code at an edge is shown inside that limit.
  struct Limit {
    bool given;
    double value;
    int id;
    bool isLower;
  };
  for (const Limit& limit : {Limit{hasLower, lower, kLowerLimit, true}, Limit{hasUpper, upper, kUpperLimit, false}}) {
    if (!limit.given) continue;
    // The inverse of code * slope + intercept, usually falling between two codes.
    const double c = (limit.value - intercept) / slope;
    // Written as a negated range test so that NaN is refused too, as 0 / 0 gives with a slope of
    // 0. The bounds are those of a signed 14-bit code.
    if (!(c >= -8192 && c <= 8191)) {
      r.Message = 273;
      r.Focus = limit.id;
      return r;
    }
    auto inside = [&](double code) {
      const double shown = ShownValue(static_cast<std::int32_t>(code), slope, intercept, decimals);
      return limit.isLower ? shown >= limit.value : shown <= limit.value;
    };
    // With a negative slope the lower limit bounds the codes from above.
    if (limit.isLower == (slope > 0)) {
      const double f = std::floor(c);
      r.Low = static_cast<std::int32_t>(inside(f) ? f : f + 1);
    } else {
      const double k = std::ceil(c);
      r.High = static_cast<std::int32_t>(inside(k) ? k : k - 1);
    }
  }
  // Limits in the right order can still enclose no code. With slope 1, intercept 0 and no
  // decimals, 1.2 to 1.4 gives Low 2 and High 1.
  if (r.Low > r.High) {
    r.Message = 137;
    r.Focus = kLowerLimit;
  }
  return r;
}

std::int64_t SearchScans(Browser& b, int channel, std::int64_t fromScan, bool backward, bool outside,
                         std::int32_t low, std::int32_t high) {
  const int n = std::max(b.File.ChannelCount, 1);
  const std::int64_t scans = ScansInFile(b);
  const std::int64_t step = backward ? -1 : 1;
  // Begins one scan past the start, so a repeated search leaves the hit the cursor stands on. It
  // ends at either end of the file without wrapping around.
  for (std::int64_t s = fromScan + step; s >= 0 && s < scans; s += step) {
    // The words of a scan lie side by side, one per channel. The sample is in the upper 14 bits:
    // the cast to 16 bits restores the sign and the shift drops the two lowest bits, so a word of
    // 0xFFFC is code -1.
    const std::int32_t raw = static_cast<std::int16_t>(ReadDataWord(b, s * n + channel)) >> 2;
    // Comparing the inside test with `outside` turns it round for the outside searches.
    if ((raw >= low && raw <= high) != outside) return s;
  }
  return -1;
}

bool ReadClockTime(const std::string& text, int& seconds) {
  unsigned h = 0, m = 0, s = 0;
  // Each number takes at most two digits. "9:05" reads two numbers and gives 32400 + 300 = 32700
  // seconds; text behind the last number read is ignored. `seconds` is set only on success.
  const int count = std::sscanf(text.c_str(), "%2u:%2u:%2u", &h, &m, &s);
  if (count < 2) return false;
  if (count == 2) s = 0;
  if (h > 23 || m > 59 || s > 59) return false;
  seconds = static_cast<int>(h * 3600 + m * 60 + s);
  return true;
}

int GoToRangeDialog(Browser& b, HWND owner) {
  return DialogBoxParam(b.Win.Instance, kRangeBox, owner, RangeProc, reinterpret_cast<LPARAM>(&b)) == 1 ? 1 : 0;
}

int GoToTimeDialog(Browser& b, HWND owner) {
  TimeContext c{&b, 0};
  return DialogBoxParam(b.Win.Instance, kTimeBox, owner, TimeProc, reinterpret_cast<LPARAM>(&c)) == 1 ? 1 : 0;
}

// The result says whether the id belongs here, not whether the cursor moved: with no file open, no
// real channel selected or a cancelled dialog it is still true.
bool SearchDialogCommand(Browser& b, int id) {
  if (id != 407 && id != 408) return false;
  if (!b.File.FileOpen) return true;
  if (id == 407) {
    const StripSelection s = SelectedChannel(b);
    if (!s.real) return true;
    // Has to be set before the dialog opens, since RangeProc takes the units and the old limits
    // from this channel.
    b.Results.SearchChannel = s.channel;
    if (!GoToRangeDialog(b, b.MainWindow)) return true;
  } else if (!GoToTimeDialog(b, b.MainWindow)) {
    return true;
  }
  // The scan becomes the index of its first word, the unit CursorWord is counted in.
  GoToFoundPoint(b, b.Results.TargetScan * b.File.ChannelCount);
  return true;
}

// Must run before either dialog is opened, because DialogBoxParam finds them by these names. The
// ids tie the controls to the procedures above.
void RegisterSearchDialogs(HINSTANCE instance) {
  using fm::win::DialogTemplate;
  constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER;
  DialogTemplate range{"Search for data range", 230, 80, DS_MODALFRAME | DS_CENTER, "MS Sans Serif", 8, {}};
  range.items = {{"Static", "from lower limit", -1, 8, 10, 70, 10, 0},
                 {"Edit", "", kLowerLimit, 80, 8, 80, 12, kEdit},
                 {"Static", "to upper limit", -1, 8, 28, 70, 10, 0},
                 {"Edit", "", kUpperLimit, 80, 26, 80, 12, kEdit},
                 {"Static", "", kRangeUnits, 166, 18, 40, 10, 0},
                 {"Button", "Inside Range >>", kInsideForward, 8, 46, 68, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
                 {"Button", "Outside &Range >>", kOutsideForward, 80, 46, 68, 14, WS_TABSTOP},
                 {"Button", "<< &Inside Range", kInsideBackward, 8, 62, 68, 14, WS_TABSTOP},
                 {"Button", "<< &Outside Range", kOutsideBackward, 80, 62, 68, 14, WS_TABSTOP},
                 {"Button", "Cancel", IDCANCEL, 170, 62, 50, 14, WS_TABSTOP}};
  fm::win::register_dialog_resource(instance, kRangeBox, range);

  DialogTemplate time{"Go to date and time", 200, 70, DS_MODALFRAME | DS_CENTER, "MS Sans Serif", 8, {}};
  time.items = {{"Static", "", kTimeDate, 8, 8, 60, 10, 0},
                {"Edit", "", kTimeEdit, 80, 6, 60, 12, kEdit},
                {"Button", "&Next Date", kNextDate, 8, 26, 60, 14, WS_TABSTOP},
                {"Button", "&Previous Date", kPreviousDate, 80, 26, 60, 14, WS_TABSTOP},
                {"Button", "OK", IDOK, 40, 48, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
                {"Button", "Cancel", IDCANCEL, 100, 48, 50, 14, WS_TABSTOP}};
  fm::win::register_dialog_resource(instance, kTimeBox, time);
}

}  // namespace kestraex
