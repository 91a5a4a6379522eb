/*
 * Creates the statistics file and adds rows to it, keeping its name, layout, separator and write
 * position in b.Statistics between calls. OpenStatisticsFile has to succeed first, since it sets
 * the path and puts the position just after the heading. WriteStatisticsRow then reopens the file
 * for each row, formats it with StatisticsRow and moves the position on. A failed write or close
 * clears StatsFileOpen, which callers test before they offer or write another row.
 */
#include "browser/statistics/StatisticsFile.h"

#include "browser/dialogs/FileDialogRunner.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "platform/services/FileHandles.h"
#include "recorder/kestra/Cp437.h"

#include <algorithm>
#include <cstdio>

namespace kestraex {

namespace {

// Matches StatisticsRow: channel, points and 17 more fields make 19 columns with 18 separators
// between them. A column added there needs a place in the heading strings and a higher count here.
constexpr int kSeparators = 18;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A number or time field as the layout writes it: a leading "*" (no histogram) as a blank, then in the
// spreadsheet layout without leading blanks.
std::string Field(std::string text, bool spreadsheet) {
  if (!text.empty() && text[0] == '*') text[0] = ' ';
  return spreadsheet ? TrimStatField(text) : text;
}

// The colon counts as a cut too, so "C:RUN.DAT" gives "RUN.DAT"; a path with neither character
// comes back whole.
std::string NameAfterFolder(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::string StatisticsHeading(Browser& b, bool spreadsheet, char separator) {
  std::string text = LoadText(b, spreadsheet ? 196 : 197);
  if (!spreadsheet) std::replace(text.begin(), text.end(), '\'', '"');
  const std::string sep(1, separator);
  std::string out;
  int filled = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The separator is put in by hand for each "%c"; any other percent sign, and any "%c" after
    // the 18th, is copied as it stands.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'c' && filled < kSeparators) {
      out += sep;
      ++filled;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string StatisticsRow(const StatRow& r, bool spreadsheet, char separator) {
  char head[48];
  // The text layout pads channel and points to fixed widths of 3 and 10 so that the rows line up;
  // the spreadsheet layout writes them bare.
  if (spreadsheet)
    std::snprintf(head, sizeof head, "%d%c%llu", r.Channel + 1, separator, static_cast<unsigned long long>(r.Points));
  else
    std::snprintf(head, sizeof head, "%3d%c%10llu", r.Channel + 1, separator, static_cast<unsigned long long>(r.Points));
  const StatFields& f = r.Fields;
  // r.Units was converted to UTF-8 for the list and has to go back to code page 437, whereas
  // StoredUnits still holds the header's own bytes and keeps its padding.
  const std::string units = spreadsheet ? kestra::Utf8ToCp437(r.Units) : r.StoredUnits;
  const std::string fields[] = {Field(f.Mean, spreadsheet),         Quoted(units),
                                Field(f.StdDeviation, spreadsheet), Field(f.Minimum, spreadsheet),
                                Field(f.Median, spreadsheet),       Field(f.Maximum, spreadsheet),
                                Field(f.Rms, spreadsheet),          Field(f.Sum, spreadsheet),
                                Field(f.SumOfSquares, spreadsheet), Field(f.Variance, spreadsheet),
                                Field(f.Skewness, spreadsheet),     Field(f.Slope, spreadsheet),
                                Field(f.Area, spreadsheet),         Field(r.StartTbf, spreadsheet),
                                Field(r.EndTbf, spreadsheet),       Quoted(kestra::Utf8ToCp437(r.File)),
                                Quoted(r.Comment)};
  std::string row = head;
  for (const std::string& field : fields) row += separator + field;
  return row + "\r\n";
}

int OpenStatisticsFile(Browser& b, HWND owner) {
  StatisticsState& s = b.Statistics;
  int spreadsheet = 1;
  s.StatsSpreadsheet = 1;
  FileDialogOutcome out = RunFileDialog(b, owner, LoadText(b, 237),
                                        dialogflag::SaveDialog | dialogflag::Create | dialogflag::Write,
                                        kStatisticsFiles, "", &spreadsheet);
  if (out.Result != 0 || !out.Output) return 1;
  s.StatsSpreadsheet = spreadsheet;
  const std::string heading = StatisticsHeading(b, spreadsheet != 0, s.StatsSeparator);
  // Stored before the write, because the failure messages below name the new file.
  s.StatsFileName = NameAfterFolder(out.Name);
  s.StatsFilePath = out.Name;
  if (!out.Output->Write(heading)) {
    out.Output->Discard();
    s.StatsFileOpen = false;
    ShowMessageIdText(b, owner, 3, s.StatsFileName);
    return 2;
  }
  if (!out.Output->Commit()) {
    s.StatsFileOpen = false;
    ShowMessageIdText(b, owner, 4, s.StatsFileName);
    return 2;
  }
  // The first row starts right behind the heading.
  s.StatsFilePosition = static_cast<std::uint32_t>(heading.size());
  s.StatsFileOpen = true;
  return 0;
}

bool WriteStatisticsRow(Browser& b, const StatRow& row) {
  StatisticsState& s = b.Statistics;
  // OPEN_EXISTING makes a file that was removed since the last row fail with message 2, where
  // creating it anew would give a file without a heading.
  HANDLE file = CreateFileA(s.StatsFilePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    s.StatsFileOpen = false;
    ShowMessageIdText(b, b.MainWindow, 2, s.StatsFileName);
    return false;
  }
  const std::string text = StatisticsRow(row, s.StatsSpreadsheet != 0, s.StatsSeparator);
  DWORD written = 0;
  // A short write counts as a failure as well, hence the comparison of written with the text's
  // size.
  const bool ok = SetFilePointer(file, static_cast<LONG>(s.StatsFilePosition), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size();
  // Closed before either result is looked at, so that the handle is not held while a message box
  // waits.
  const bool closed = CloseHandle(file) != 0;
  if (!ok) {
    s.StatsFileOpen = false;
    ShowMessageIdText(b, b.MainWindow, 3, s.StatsFileName);
    return false;
  }
  if (!closed) {
    s.StatsFileOpen = false;
    ShowMessageIdText(b, b.MainWindow, 4, s.StatsFileName);
    return false;
  }
  // Moves only after both write and close succeeded, so the position marks the end of the last
  // complete row.
  s.StatsFilePosition += static_cast<std::uint32_t>(text.size());
  return true;
}

}  // namespace kestraex
