// The dialog: on opening it computes every channel it covers (one, or all with their rows written at once),
// then its buttons write the row, choose a new file or copy the list.
#include "browser/statistics/StatsDialog.h"

#include "browser/commands/MenuRules.h"
#include "browser/cursor/Cursor.h"
#include "browser/dialogs/CommentDialog.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/state/MemoryBlock.h"
#include "browser/statistics/StatisticsFile.h"
#include "browser/text/NumberText.h"
#include "browser/view/Layout.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Cursor.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "recorder/kestra/Cp437.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kestraex {

namespace {

constexpr std::size_t kSeparatorByte = 773;
constexpr int kFirstNumberLine = 3, kLastNumberLine = 14;  // MEAN .. AREA

// Lives on the stack of StatsDialog; the dialog keeps a pointer to it in its user data for as long
// as it runs.
struct StatsContext {
  Browser* b = nullptr;
  bool single = false;
  StatRow row;  // of the last channel computed
  std::vector<std::string> lines;
};

std::string BaseName(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The time of a scan from the start of the file, as the 10-character number text.
std::string TbfText(const Browser& b, std::int64_t scan) {
  double t = static_cast<double>(scan) * b.Header.SampleInterval;
  // Scan 250 at an interval of 0.002 gives 0.5, or 500 with the milliseconds option.
  if (b.Params.optionBit(option::Milliseconds)) t *= 1000;
  std::string text = FormatFixed10(b.View.TimeDecimals, t);
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void AddLine(StatsContext& c, HWND d, std::string line) {
  // Has to come before the move below, after which line no longer holds its text for certain.
  SendDlgItemMessage(d, kStatsList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  c.lines.push_back(std::move(line));
}

void AddFilled(StatsContext& c, HWND d, int id, std::string_view text) {
  AddLine(c, d, FillPlaceholders(LoadText(*c.b, id), {text}));
}

// One channel: its sums, its list lines and its row.
void ComputeChannel(StatsContext& c, HWND d, int channel, const StatSpan& span, StatHistogram* histogram,
                    const std::string& comment) {
  Browser& b = *c.b;
  // One histogram serves all channels in turn, so the counts of the previous channel must go
  // first.
  if (histogram) histogram->fill(0);
  const SpanSums sums = ChannelSums(b, channel, span, histogram);
  const kestra::ChannelEntry& e = b.Header.Channels[static_cast<std::size_t>(channel)];

  StatRow& r = c.row;
  r = StatRow{};
  r.Channel = channel;
  r.Points = sums.N;
  r.StoredUnits.assign(e.UnitsTag.begin(), e.UnitsTag.begin() + 4);
  // Units end at the first blank or NUL. The explicit length 2 keeps the NUL in the search set,
  // which a plain literal would lose.
  std::string units = kestra::Cp437ToUtf8(r.StoredUnits.substr(0, r.StoredUnits.find_first_of(std::string(" \0", 2))));
  r.Units = units;
  r.Fields = ComputeStatFields(sums, histogram, {e.Slope, e.Intercept, b.Header.SampleInterval});
  const std::int64_t n = std::max(b.File.ChannelCount, 1);
  const std::int64_t words = static_cast<std::int64_t>(DataBytes(b) / 2);
  // The last scan that still holds a word of this channel. With 4 channels and 10 words, channel
  // index 1 gets (10 - 1 - 1) / 4 = 2, but index 2 gets only 1, because the last scan is cut
  // short.
  const std::int64_t lastWithData = (words - 1 - channel) / n;
  r.StartTbf = TbfText(b, span.FirstScan);
  // The span is rounded up to a whole column and may run past the data, so the end time is cut
  // back, though never to before the start.
  r.EndTbf = TbfText(b, std::max(span.FirstScan, std::min(span.LastScan, lastWithData)));
  r.File = BaseName(b.File.DataFileName);
  r.Comment = comment;

  AddFilled(c, d, 176, units);
  AddFilled(c, d, 177, std::to_string(channel + 1));
  AddFilled(c, d, 178, std::to_string(sums.N));
  const StatFields& f = r.Fields;
  const std::string* numbers[] = {&f.Mean, &f.StdDeviation, &f.Minimum, &f.Median, &f.Maximum, &f.Rms,
                                  &f.Sum, &f.SumOfSquares, &f.Variance, &f.Skewness, &f.Slope, &f.Area};
  // Strings 179 to 190 are taken in sequence, so the order of the array above must follow theirs.
  for (int i = 0; i < 12; ++i) AddFilled(c, d, 179 + i, ShowStatNumber(*numbers[i]));
  AddFilled(c, d, 191, TrimStatField(r.StartTbf));
  AddFilled(c, d, 192, TrimStatField(r.EndTbf));
  AddFilled(c, d, 193, r.File);
  if (b.Statistics.StatsFileOpen) AddFilled(c, d, 194, b.Statistics.StatsFileName);
  // Added last, so that the line numbers of the fields above are the same with and without a
  // histogram.
  if (!histogram) AddLine(c, d, LoadText(b, 195));
}

int CommentLimit(int room) { return std::max(room, 0); }

// Write to File...: the comment, then the row; the dialog ends either way.
void WriteToFile(StatsContext& c, HWND d) {
  Browser& b = *c.b;
  if (b.Statistics.StatsFileOpen) {
    StatRow bare = c.row;
    bare.Comment.clear();
    // Formats the row with an empty comment to measure it; quotes and CR LF are then already
    // counted. A bare row of 200 bytes leaves 53 characters for the comment.
    const int room = 253 - static_cast<int>(StatisticsRow(bare, b.Statistics.StatsSpreadsheet != 0, b.Statistics.StatsSeparator).size());
    std::string comment;
    if (AskComment(b, d, comment, CommentLimit(room), LoadText(b, 339), LoadText(b, 340)) == 1) {
      c.row.Comment = comment;
      WriteStatisticsRow(b, c.row);
    }
  }
  EndDialog(d, -1);
}

void ToClipboard(StatsContext& c, HWND d) {
  Browser& b = *c.b;
  if (!OpenClipboard(d)) {
    ShowMessageId(b, d, 95);
    return;
  }
  EmptyClipboard();
  std::size_t total = 0;
  for (const std::string& line : c.lines) total += line.size() + 2;
  // The total counts the lines before conversion, two bytes for each line end and one for the
  // final NUL. The number rewriting below keeps lengths, and any further change to a line must not
  // make it longer.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, total + 1);
  if (!block) {
    // The clipboard is given back before the message box, since other programs cannot open it
    // meanwhile.
    CloseClipboard();
    ShowMessageId(b, d, 110);
    return;
  }
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  auto* at = static_cast<char*>(GlobalLock(block));
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    std::string line = c.lines[i];
    if (static_cast<int>(i) >= kFirstNumberLine && static_cast<int>(i) <= kLastNumberLine) {
      const std::size_t tab = line.find('\t');
      // The list's number after the tab gets its signs back: " 1.2500E 01" becomes "+1.2500E+01".
      // A line without a tab is copied unchanged.
      if (tab != std::string::npos) line = line.substr(0, tab + 1) + ClipboardStatNumber(ShowStatNumber(line.substr(tab + 1)));
    }
    // CF_OEMTEXT calls for OEM characters, while the list lines are held as UTF-8.
    line = kestra::Utf8ToCp437(line);
    std::memcpy(at, line.data(), line.size());
    at += line.size();
    *at++ = '\r';
    *at++ = '\n';
  }
  *at = '\0';
  GlobalUnlock(block);
  // Once the clipboard has accepted the block the system owns it, so it is neither freed nor
  // written to after this.
  SetClipboardData(CF_OEMTEXT, block);
  CloseClipboard();
  SetCursor(previous);
}

// With a real channel's strip selected, computes that channel and leaves the dialog open for the
// buttons. Otherwise it makes sure of a file, asks for one comment, writes a row for each channel
// and ends the dialog before it is ever used.
BOOL InitDialog(StatsContext& c, HWND d) {
  Browser& b = *c.b;
  StatisticsState& s = b.Statistics;
  // Must be set before OpenStatisticsFile, which already writes the heading with this separator.
  s.StatsSeparator = b.Params.byte(kSeparatorByte) ? ' ' : ',';
  std::string comment;
  const DWORD tabs[1] = {75};
  SendDlgItemMessage(d, kStatsList, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(tabs));

  const StripSelection selected = SelectedChannel(b);
  c.single = selected.stripValid && selected.real;
  if (!c.single) {
    if (!s.StatsFileOpen && OpenStatisticsFile(b, d) != 0) {
      EndDialog(d, -1);
      return TRUE;
    }
    // One comment serves the rows of all channels, so its limit depends only on the file name: 8
    // characters leave 76.
    const int room = 84 - static_cast<int>(BaseName(b.File.DataFileName).size());
    if (AskComment(b, d, comment, CommentLimit(room), LoadText(b, 339), LoadText(b, 340)) != 1) {
      EndDialog(d, -1);
      return TRUE;
    }
  }

  MemoryBlock block;
  StatHistogram* histogram = nullptr;
  // Without this memory the dialog still works: histogram stays null, and median and skewness show
  // as missing.
  if (block.allocate(sizeof(StatHistogram))) histogram = reinterpret_cast<StatHistogram*>(block.data());
  const StatSpan span = StatisticsSpan(b);
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  if (c.single) {
    ComputeChannel(c, d, selected.channel, span, histogram, comment);
  } else {
    for (int ch = 0; ch < b.File.ChannelCount; ++ch) {
      ComputeChannel(c, d, ch, span, histogram, comment);
      // The failure has already been reported and the file marked as not open, so the remaining
      // channels are skipped.
      if (!WriteStatisticsRow(b, c.row)) break;
    }
  }
  SetCursor(previous);
  block.reset();

  if (!c.single) {
    EndDialog(d, -1);
    return TRUE;
  }
  if (s.StatsFileOpen) {
    SetFocus(GetDlgItem(d, kStatsWriteToFile));
  } else {
    // With no file the write button is off and Enter means Cancel. The button need not be enabled
    // later, because opening a new file goes straight on to writing the row.
    EnableWindow(GetDlgItem(d, kStatsWriteToFile), FALSE);
    SendMessage(d, DM_SETDEFID, IDCANCEL, 0);
    SetFocus(GetDlgItem(d, IDCANCEL));
  }
  // FALSE tells the dialog manager to leave the focus where it was set above.
  return FALSE;
}

INT_PTR StatsDlgProc(HWND d, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(d, GWLP_USERDATA, l);
    return InitDialog(*reinterpret_cast<StatsContext*>(l), d);
  }
  // Messages that arrive ahead of WM_INITDIALOG find no context yet and are left to the default
  // handling.
  auto* c = reinterpret_cast<StatsContext*>(GetWindowLongPtr(d, GWLP_USERDATA));
  if (!c || msg != WM_COMMAND) return FALSE;
  switch (LOWORD(w)) {
    case kStatsWriteToFile:
      WriteToFile(*c, d);
      return TRUE;
    case kStatsOpenNewFile: {
      // 0 goes on to the comment and the row, 1 (cancelled) keeps the dialog open, and 2 ends it
      // after the message already shown.
      const int opened = OpenStatisticsFile(*c->b, d);
      if (opened == 0) WriteToFile(*c, d);
      if (opened == 2) EndDialog(d, -1);
      return TRUE;
    }
    case kStatsToClipboard:
      ToClipboard(*c, d);
      return TRUE;
    case IDCANCEL:
      EndDialog(d, -1);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// Widens the stretch between cursor and time marker to whole screen columns, in either order. With
// 4 channels and 10 samples per column, words 340 and 92 are scans 85 and 23, giving 20 to 89.
// Cursor and marker in the same column give that one column. LastScan may lie beyond the data.
StatSpan StatisticsSpan(const Browser& b) {
  const std::int64_t n = std::max(b.File.ChannelCount, 1);
  const std::int64_t c = std::max(b.View.SamplesPerColumn, 1);
  const std::int64_t cursor = b.View.CursorWord / n, marker = b.View.TimeMarkerWord / n;
  StatSpan span;
  span.FirstScan = std::min(cursor, marker) / c * c;
  span.LastScan = std::max(cursor, marker) / c * c + c - 1;
  return span;
}

SpanSums ChannelSums(Browser& b, int channel, const StatSpan& span, StatHistogram* histogram) {
  SpanSums sums;
  const std::int64_t n = std::max(b.File.ChannelCount, 1);
  const std::int64_t words = static_cast<std::int64_t>(DataBytes(b) / 2);
  for (std::int64_t scan = span.FirstScan; scan <= span.LastScan; ++scan) {
    const std::int64_t word = scan * n + channel;
    // Words grow with the scan, so the first one past the end finishes the loop.
    if (word >= words) break;
    // The cast comes first so that the shift keeps the sign: word 0xFFF4 is -12 and gives -3.
    // Dropping the two low bits yields the -8192..8191 range the histogram is indexed by.
    sums.Add(static_cast<std::int16_t>(ReadDataWord(b, word)) >> 2, histogram);
  }
  return sums;
}

// The call blocks until the dialog ends, which keeps c valid for the dialog procedure. The result
// is -1 however the dialog was left.
int StatsDialog(Browser& b, HWND owner) {
  StatsContext c;
  c.b = &b;
  DialogBoxParam(b.Win.Instance, kStatsBox, owner, StatsDlgProc, reinterpret_cast<LPARAM>(&c));
  return -1;
}

// Has to run before StatsDialog, whose DialogBoxParam call looks the template up under kStatsBox.
void RegisterStatisticsDialog(HINSTANCE instance) {
  fm::win::DialogTemplate t{"Statistics", 230, 200, DS_MODALFRAME | DS_CENTER, "MS Sans Serif", 8, {}};
  t.items = {{"ListBox", "", kStatsList, 6, 6, 218, 150, LBS_USETABSTOPS | WS_BORDER | WS_VSCROLL | WS_TABSTOP},
             {"Button", "Write to File...", kStatsWriteToFile, 6, 162, 70, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
             {"Button", "Open New File...", kStatsOpenNewFile, 80, 162, 70, 14, WS_TABSTOP},
             {"Button", "To Clipboard", kStatsToClipboard, 154, 162, 70, 14, WS_TABSTOP},
             {"Button", "Cancel", IDCANCEL, 80, 180, 70, 14, WS_TABSTOP}};
  fm::win::register_dialog_resource(instance, kStatsBox, t);
}

}  // namespace kestraex
