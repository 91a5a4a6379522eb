// The event-mark list. In trailer mode the trailer is read once per opening and every line is made from it;
// otherwise the marks are the positions of the in-memory mark table.
#include "browser/dialogs/EventListDialog.h"

#include "browser/cursor/Cursor.h"
#include "browser/files/DataFileAccess.h"
#include "browser/files/HeaderWriteBack.h"
#include "browser/files/MarkCache.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/startup/ParameterFile.h"
#include "browser/state/Browser.h"
#include "browser/text/NumberText.h"
#include "browser/view/Layout.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Cursor.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/Cp437.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace kestraex {

namespace {

// Turns a recording's event marks into fixed-column text lines and lets the user pick one as the
// scan to jump to. Build fills a context with one number per mark, a trailer entry index or a byte
// position depending on the mode, and the drawing, clipboard and selection code resolve that
// number through LineOf or ScanOfItem. Build must therefore run before a line is formatted, and
// the context must outlive the modal dialog that points to it. The chosen scan leaves through
// Results.TargetScan, which EventMarkersCommand converts to a word position. The helpers acquire
// the data handle and leave its release to the public functions.
constexpr std::size_t kPiece = 32768;
constexpr int kCommentShown = 39;
constexpr std::size_t kCommentRead = 80;

// One mark of the trailer.
struct TrailerMark {
  // A scan of -1 says the entry does not start a mark; the time and comment then stay -1 too.
  std::int64_t Scan = -1;
  std::int64_t Time = -1;     // seconds since 1970, -1 without a stamp
  std::int64_t Comment = -1;  // offset from the end of the trailer
};

// What one opening of the dialog knows: the list, the trailer's values and the time-stamped marks in scan order.
struct EventContext {
  Browser* b = nullptr;
  EventList list;
  std::vector<std::int32_t> trailer;
  // TimeFromStamps does a binary search here, so the ascending scan order must hold before a line
  // or the cursor time is formatted.
  std::vector<std::pair<std::int64_t, std::int64_t>> stamps;  // (scan, time)
  bool handleTaken = false;
};

std::int64_t ScanCount(const Browser& b) { return ScansInFile(b); }

// The mark whose first entry is trailer value `i`.
TrailerMark MarkAt(const Browser& b, const std::vector<std::int32_t>& t, std::size_t i) {
  // The sign and size of a value tell its kind. With 1000 scans in the file, -500 is scan 500
  // without a stamp, while 500 followed by 60 is scan 500 stamped 60 seconds after the start time.
  // A value of -1000 or below cannot be a scan, so it is read as a comment reference: the bits
  // 0x80000014 give offset 20.
  TrailerMark m;
  const std::int64_t s = ScanCount(b);
  if (i >= t.size()) return m;
  std::size_t j = i + 1;
  const std::int32_t v = t[i];
  if (v < 0 && v > -s) {
    m.Scan = -std::int64_t{v};
  } else if (v >= 0) {
    m.Scan = v;
    if (j < t.size() && t[j] >= 0) m.Time = std::int64_t{b.Header.StartTime} + t[j++];
  } else {
    // A comment reference where a mark should begin yields an empty mark, which Build skips.
    return m;
  }
  if (j < t.size() && t[j] < 0 && t[j] <= -s) m.Comment = static_cast<std::uint32_t>(t[j]) & 0x7FFFFFFFu;
  return m;
}

// The entries of the mark starting at `i`: a scan, its time, its comment reference.
std::size_t MarkLength(const Browser& b, const std::vector<std::int32_t>& t, std::size_t i) {
  // The result is never below 1, even for an entry that is no mark, so the walk in Build always
  // moves forward and ends.
  const TrailerMark m = MarkAt(b, t, i);
  if (m.Scan < 0) return 1;
  return 1 + (m.Time >= 0) + (m.Comment >= 0);
}

bool ReadTrailer(Browser& b, std::vector<std::int32_t>& out) {
  // Only whole 4-byte values count; up to three odd bytes at the end of the trailer are ignored.
  const std::size_t count = b.Header.TrailerByteCount / 4;
  out.assign(count, 0);
  HANDLE h = AcquireDataHandle(b);
  std::vector<std::uint8_t> piece;
  for (std::size_t done = 0; done < count * 4;) {
    // Both the piece size and the total are multiples of 4, so a value never straddles two pieces
    // and the decoding loop stays inside the buffer.
    const std::size_t n = std::min(kPiece, count * 4 - done);
    piece.resize(n);
    if (!ReadAt(h, b.File.DataFileEnd + done, piece.data(), n)) {
      ReportDiskError(b);
      return false;
    }
    for (std::size_t k = 0; k < n; k += 4) out[(done + k) / 4] = kestra::le::i32(&piece[k]);
    done += n;
  }
  return true;
}

// The time of a scan from the last time-stamped mark at or before it, or from the start of the file.
std::int64_t TimeFromStamps(const EventContext& c, std::int64_t scan) {
  const Browser& b = *c.b;
  // Pairing the scan with the largest time makes the search stop at the first stamp of a later
  // scan; one step back is then the last stamp at or before it. With a stamp at scan 1000, time T,
  // and 0.01 s per scan, scan 1250 gives T + floor(2.5) = T + 2.
  auto it = std::upper_bound(c.stamps.begin(), c.stamps.end(), std::pair{scan, INT64_MAX});
  std::int64_t baseScan = 0, baseTime = b.Header.StartTime;
  if (it != c.stamps.begin()) {
    --it;
    baseScan = it->first;
    baseTime = it->second;
  }
  return baseTime + static_cast<std::int64_t>(std::floor(static_cast<double>(scan - baseScan) * b.Header.SampleInterval));
}

std::uint32_t Clamped(std::int64_t seconds) {
  // The date formatter is given an unsigned 32-bit time, so a time before 1970 becomes 0 and one
  // too large becomes the maximum instead of wrapping round.
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(seconds, 0, 0xFFFFFFFFLL));
}

bool Milliseconds(const Browser& b) { return b.Params.optionBit(option::Milliseconds); }
bool MinutesSeconds(const Browser& b) { return b.Params.optionBit(option::MinutesSeconds); }

std::string Comment(Browser& b, std::int64_t offset) {
  std::string text(kCommentRead, '\0');
  const std::uint64_t at = b.File.DataFileEnd + b.Header.TrailerByteCount + static_cast<std::uint64_t>(offset);
  const std::uint64_t length = b.File.FileLength;
  // The read is shortened near the end of the file. An offset at or past the end gives 0 bytes and
  // so an empty comment, which also keeps the unsigned subtraction from wrapping.
  const std::size_t n = at < length ? static_cast<std::size_t>(std::min<std::uint64_t>(kCommentRead, length - at)) : 0;
  if (n == 0 || !ReadAt(AcquireDataHandle(b), at, text.data(), n)) return {};
  // The comment ends at its first NUL, or at the last byte read when there is none.
  text.resize(std::min(text.find('\0'), n));
  return text.substr(0, kCommentShown);
}

// LineOf, DrawItem and EventHeading must agree on this condition, or the columns shift against the
// heading. Without a time marker the mark-table mode still has the column, filled with asterisks.
bool TimeMarkerColumn(const Browser& b, bool trailerMode) { return b.View.TimeMarkerOn || !trailerMode; }

std::string LineOf(EventContext& c, int index) {
  Browser& b = *c.b;
  const EventList& list = c.list;
  // The mark stays empty for an index out of range or a position before the data, and each column
  // below then prints a filler, so the line keeps its layout.
  TrailerMark m;
  if (index >= 0 && static_cast<std::size_t>(index) < list.Items.size()) {
    const std::int64_t item = list.Items[static_cast<std::size_t>(index)];
    if (list.TrailerMode) {
      m = MarkAt(b, c.trailer, static_cast<std::size_t>(item));
    } else if (b.File.BytesPerScan > 0 && item >= b.Header.HeaderSize) {
      // With a 512-byte header and 4 bytes per scan, position 912 is scan (912 - 512) / 4 = 100.
      m.Scan = (item - b.Header.HeaderSize) / b.File.BytesPerScan;
    }
  }
  // Minutes-and-seconds display overrides the milliseconds option, so values are multiplied by
  // 1000 only when it is off.
  const bool ms = Milliseconds(b) && !MinutesSeconds(b);
  std::string line;
  char text[64];
  if (m.Scan >= 0) {
    std::snprintf(text, sizeof text, "%5u", static_cast<unsigned>(index + 1));
    line = text;
    const double tbf = static_cast<double>(m.Scan) * b.Header.SampleInterval * (ms ? 1000 : 1);
    // The asterisk tells marks with a recorded time stamp from those whose time is only calculated
    // from the scan number.
    line += (m.Time >= 0 ? '*' : ' ') + FormatTime(tbf, {MinutesSeconds(b), b.View.TimeDecimals});
  } else {
    line = "  ***     ***    ";
  }
  if (TimeMarkerColumn(b, list.TrailerMode)) {
    if (m.Scan >= 0 && b.View.TimeMarkerOn) {
      // The marker is kept as a word position across all channels; dividing by the channel count
      // gives its scan, and the lower bound of 1 avoids a division by zero. Marks before the
      // marker get a negative distance.
      const std::int64_t tm = b.View.TimeMarkerWord / std::max(b.File.ChannelCount, 1);
      line += FormatFixed10(b.View.TimeDecimals,
                            static_cast<double>(m.Scan - tm) * b.Header.SampleInterval * (ms ? 1000 : 1));
    } else {
      line += "    **     ";
    }
  }
  const std::uint64_t dataBytes = DataBytes(b);
  if (m.Scan >= 0 && dataBytes > 0) {
    std::snprintf(text, sizeof text, "%5.1f",
                  static_cast<double>(m.Scan) * b.File.BytesPerScan * 100.0 / static_cast<double>(dataBytes));
    line += text;
  } else {
    line += " ****";
  }
  if (list.TrailerMode) {
    if (m.Scan >= 0)
      line += " " + FormatDateTime(Clamped(m.Time >= 0 ? m.Time : TimeFromStamps(c, m.Scan)));
    else
      line += "   ****     ****  ";
    if (m.Comment >= 0) line += " " + Comment(b, m.Comment);
  }
  return line;
}

std::string ListText(EventContext& c) {
  std::string text;
  for (std::size_t i = 0; i < c.list.Items.size(); ++i) text += LineOf(c, static_cast<int>(i)) + "\r\n";
  // The terminating NUL is part of the string, so its size is exactly what the clipboard block
  // needs.
  text.push_back('\0');
  return text;
}

// Builds the list and the stamps of one opening; false after message 64 (or a failed read).
bool Build(EventContext& c) {
  Browser& b = *c.b;
  EventList& list = c.list;
  list = EventList{};
  c.trailer.clear();
  c.stamps.clear();
  // This call has to come before FromTrailer is read, because it is what settles that flag.
  MarkSlotAt(b, 0);  // the mark cache decides, from the header, where the marks live
  list.TrailerMode = b.File.MarkCache.FromTrailer;
  const std::int64_t cursorScan = b.View.CursorWord / std::max(b.File.ChannelCount, 1);
  try {
    if (list.TrailerMode) {
      if (!ReadTrailer(b, c.trailer)) return false;
      for (std::size_t i = 0; i < c.trailer.size(); i += MarkLength(b, c.trailer, i)) {
        const TrailerMark m = MarkAt(b, c.trailer, i);
        if (m.Scan < 0) continue;
        if (m.Time >= 0) c.stamps.emplace_back(m.Scan, m.Time);
        // Each mark at or before the cursor overwrites the previous choice, so the last such mark
        // in list order is the one preselected.
        if (m.Scan <= cursorScan) list.CursorMark = static_cast<int>(list.Items.size());
        // The item is the index of the mark's first entry, not its scan, so that the time and
        // comment can be decoded again later.
        list.Items.push_back(static_cast<std::int64_t>(i));
      }
      // Stamps on the same scan keep their trailer order, which makes TimeFromStamps use the later
      // of them.
      std::stable_sort(c.stamps.begin(), c.stamps.end(),
                       [](const auto& x, const auto& y) { return x.first < y.first; });
    } else if (b.File.MarksExist) {
      // Taking the smaller of the two counts keeps the loop inside the table when the stated count
      // is larger.
      const int count = std::min(b.File.MarkCount, static_cast<int>(b.File.MarkIndex.size()));
      const std::uint64_t cursor = b.Header.HeaderSize + static_cast<std::uint64_t>(std::max<std::int64_t>(cursorScan, 0)) *
                                                           static_cast<std::uint64_t>(b.File.BytesPerScan);
      for (int k = 0; k < count; ++k) {
        const std::uint64_t position = b.File.MarkIndex[static_cast<std::size_t>(k)];
        if (position <= cursor) list.CursorMark = static_cast<int>(list.Items.size());
        list.Items.push_back(static_cast<std::int64_t>(position));
      }
    }
  } catch (const std::bad_alloc&) {
    ShowMessageId(b, b.MainWindow, 64);
    return false;
  }
  return true;
}

std::int64_t ScanOfItem(const EventContext& c, int index) {
  const Browser& b = *c.b;
  // The list box reports -1 when nothing is selected; that comes back as scan -1, and the dialog
  // then closes without a result.
  if (index < 0 || static_cast<std::size_t>(index) >= c.list.Items.size()) return -1;
  const std::int64_t item = c.list.Items[static_cast<std::size_t>(index)];
  if (c.list.TrailerMode) return MarkAt(b, c.trailer, static_cast<std::size_t>(item)).Scan;
  if (b.File.BytesPerScan <= 0 || item < b.Header.HeaderSize) return -1;
  return (item - b.Header.HeaderSize) / b.File.BytesPerScan;
}

void ToClipboard(HWND d, EventContext& c) {
  Browser& b = *c.b;
  if (!OpenClipboard(d)) {
    ShowMessageId(b, d, 95);
    return;
  }
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // The text is as long as its lines: marks sharing a comment or numbers past 99999 need no guessed size.
  const std::string text = ListText(c);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size());
  if (!block) {
    SetCursor(old);
    CloseClipboard();
    ShowMessageId(b, d, 108);
    return;
  }
  std::copy(text.begin(), text.end(), static_cast<char*>(GlobalLock(block)));
  GlobalUnlock(block);
  EmptyClipboard();
  // Once the clipboard accepts the block the system owns it, so it is not freed here. The text
  // goes out in an OEM format because its comments are still in the file's code page, unlike those
  // DrawItem converts.
  SetClipboardData(CF_OEMTEXT, block);
  CloseClipboard();
  SetCursor(old);
}

void DrawItem(const DRAWITEMSTRUCT& dis, EventContext& c) {
  // An item number of -1 comes from an empty list box, which has no line to draw.
  if (dis.itemID == static_cast<UINT>(-1)) return;
  const bool selected = (dis.itemState & ODS_SELECTED) != 0;
  if (dis.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    FillRect(dis.hDC, &dis.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(dis.hDC, TRANSPARENT);
    SetTextColor(dis.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // The fixed columns are plain characters; the comment behind them is the file's code page.
    const std::string line = LineOf(c, static_cast<int>(dis.itemID));
    // The first part is 5 characters of number, 1 for the asterisk, 11 of time and 5 of
    // percentage, 22 in all; the marker column adds 11 and the date 18. In trailer mode with the
    // marker column the comment therefore begins after 51 characters. A change to a column width
    // in LineOf must be made here too.
    const std::size_t width = (TimeMarkerColumn(*c.b, c.list.TrailerMode) ? 33 : 22) + (c.list.TrailerMode ? 18 : 0);
    const std::size_t fixed = std::min(line.size(), width);
    const std::string shown = line.substr(0, fixed) + kestra::Cp437ToUtf8(line.substr(fixed));
    TextOutA(dis.hDC, dis.rcItem.left + 2, dis.rcItem.top + 1, shown.c_str(), static_cast<int>(shown.size()));
  }
  if (dis.itemState & ODS_FOCUS) DrawFocusRect(dis.hDC, &dis.rcItem);
}

std::string CursorTimeText(EventContext& c) {
  Browser& b = *c.b;
  // The in-memory mark table carries no stamps, so its cursor time comes from the position alone;
  // in trailer mode it follows the same stamps as the lines.
  if (!c.list.TrailerMode) return FormatDateTime(TimeOfPosition(b, b.View.CursorWord));
  const std::int64_t scan = b.View.CursorWord / std::max(b.File.ChannelCount, 1);
  return FormatDateTime(Clamped(TimeFromStamps(c, scan)));
}

INT_PTR EventProc(HWND d, UINT msg, WPARAM w, LPARAM l) {
  auto* c = reinterpret_cast<EventContext*>(GetWindowLongPtr(d, GWLP_USERDATA));
  switch (msg) {
    case WM_INITDIALOG: {
      // The context is stored for later messages. Until this has run the pointer is null, which is
      // why the drawing case tests it.
      SetWindowLongPtr(d, GWLP_USERDATA, l);
      c = reinterpret_cast<EventContext*>(l);
      Browser& b = *c->b;
      HWND list = GetDlgItem(d, kEventList);
      for (std::size_t i = 0; i < c->list.Items.size(); ++i) {
        // The rows hold no text; each line is made when it is drawn. The list is unsorted, so a
        // row number is also the index into Items, which drawing and selection rely on.
        const LRESULT at = SendMessage(list, LB_ADDSTRING, 0, 0);
        SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(c->list.Items[i]));
      }
      if (!c->list.Items.empty()) {
        // Up to five marks stay visible above the selected one: mark 12 puts row 7 at the top,
        // mark 3 puts row 0 there.
        SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(std::max(c->list.CursorMark - 5, 0)), 0);
        SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(c->list.CursorMark), 0);
      }
      SetDlgItemText(d, kEventHeading, EventHeading(b, c->list.TrailerMode).c_str());
      SetDlgItemText(d, kEventCursorTime, CursorTimeText(*c).c_str());
      SendMessage(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>((80 + (b.View.TimeMarkerOn ? 11 : 0)) * 8), 0);
      SetFocus(list);
      // FALSE tells the dialog manager to leave the focus on the list, where it has just been set.
      return FALSE;
    }
    case WM_MEASUREITEM:
      // The list box can ask for this height before the context is stored, so the answer must not
      // depend on it.
      reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 16 + 2;
      return TRUE;
    case WM_DRAWITEM:
      if (c) DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(l), *c);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(w);
      if (id == kEventToClipboard) {
        ToClipboard(d, *c);
        return TRUE;
      }
      if (id == IDOK || (id == kEventList && HIWORD(w) == LBN_DBLCLK)) {
        const int selected = static_cast<int>(SendDlgItemMessage(d, kEventList, LB_GETCURSEL, 0, 0));
        const std::int64_t scan = ScanOfItem(*c, selected);
        if (scan < 0) return EndDialog(d, 0);
        c->list.CursorMark = selected;
        // The target is written only for a valid mark and before the dialog ends with 1, so a
        // caller may read it only after that result.
        c->b->Results.TargetScan = scan;
        return EndDialog(d, 1);
      }
      if (id == IDCANCEL) return EndDialog(d, 0);
      break;
    }
  }
  return FALSE;
}

}  // namespace

std::string EventHeading(Browser& b, bool trailerMode) {
  std::string text = LoadText(b, 198);
  if (b.View.TimeMarkerOn || !trailerMode) text += LoadText(b, 199);
  text += FillPlaceholders(LoadText(b, 200), {});
  if (trailerMode) text += LoadText(b, 202);
  return text;
}

bool BuildEventList(Browser& b, EventList& list) {
  EventContext c;
  c.b = &b;
  const bool ok = Build(c);
  // The list is replaced even when building fails and may then be partial; it is meaningful only
  // when the result is true.
  list = c.list;
  ReleaseDataHandle(b);
  return ok;
}

std::string FormatEventLine(Browser& b, const EventList& list, int index) {
  EventContext c;
  c.b = &b;
  if (!Build(c)) return {};
  // The rebuild supplies the mode, trailer and stamps, while the caller's items replace the new
  // ones. They must come from a list built in the same mode, since an entry index and a byte
  // position are read differently.
  c.list.Items = list.Items;
  const std::string line = LineOf(c, index);
  ReleaseDataHandle(b);
  return line;
}

std::string EventListText(Browser& b, const EventList& list) {
  EventContext c;
  c.b = &b;
  if (!Build(c)) return {};
  c.list.Items = list.Items;
  const std::string text = ListText(c);
  ReleaseDataHandle(b);
  return text;
}

// Returns 1 only after a mark was chosen, with its scan in Results.TargetScan; no open file, a
// failed reopening, a failed build and Cancel all give 0.
int EventListDialog(Browser& b, HWND owner) {
  if (!b.File.FileOpen) return 0;
  // A file open for writing is read through a read handle while the list is up.
  if (b.File.AccessMode != static_cast<int>(AccessMode::Read) && b.Header.TrailerByteCount > 3 && ReopenForReading(b))
    return 0;
  EventContext c;
  c.b = &b;
  int result = 0;
  if (Build(c)) {
    const INT_PTR r = DialogBoxParam(b.Win.Instance, kEventBox, owner, EventProc, reinterpret_cast<LPARAM>(&c));
    result = r == 1 ? 1 : 0;
  }
  ReleaseDataHandle(b);  // every way out gives the trailer access back
  return result;
}

void EventMarkersCommand(Browser& b) {
  // Multiplying by the channel count turns the scan into a word position: scan 250 with 4 channels
  // is word 1000.
  if (EventListDialog(b, b.MainWindow)) GoToFoundPoint(b, b.Results.TargetScan * b.File.ChannelCount);
}

void RegisterEventListDialog(HINSTANCE instance) {
  fm::win::DialogTemplate t{"Event Markers", 330, 200, DS_MODALFRAME | DS_CENTER, "MS Sans Serif", 8, {}};
  // The list needs its notify style for the double-click that acts like OK, and its fixed
  // owner-draw style for the measure and draw messages EventProc answers.
  t.items = {{"Static", "", kEventCursorTime, 8, 6, 200, 10, 0},
             {"Static", "", kEventHeading, 8, 20, 316, 10, 0},
             {"ListBox", "", kEventList, 8, 32, 316, 140, LBS_NOTIFY | LBS_OWNERDRAWFIXED | WS_TABSTOP | WS_BORDER},
             {"Button", "OK", IDOK, 60, 178, 60, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
             {"Button", "To Clipboard", kEventToClipboard, 135, 178, 60, 14, WS_TABSTOP},
             {"Button", "Cancel", IDCANCEL, 210, 178, 60, 14, WS_TABSTOP}};
  fm::win::register_dialog_resource(instance, kEventBox, t);
}

}  // namespace kestraex
