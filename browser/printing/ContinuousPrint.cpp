// The continuous printout. The column producer hands out both extremes of every column (its MxMn output), the
// lanes are laid from right to left, and each page is drawn row by row on the printer's 1-bit page.
#include "browser/printing/ContinuousPrint.h"

#include "browser/draw/ColumnProducer.h"
#include "browser/printing/PrintDialog.h"
#include "browser/readouts/Readouts.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/startup/ParameterFile.h"
#include "browser/state/Browser.h"
#include "browser/text/NumberText.h"
#include "browser/view/Layout.h"
#include "browser/view/ScaleWords.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/gdi/Printer.h"
#include "platform/win/Clipboard.h"
#include "platform/win/LastError.h"
#include "platform/win/Window.h"
#include "recorder/kestra/Cp437.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kestraex {

namespace {

// Prints the stretch of the recording between cursor and time marker as a strip chart that runs
// down the pages. PrintContinuous opens the printer, works out fonts, lanes and scales once, then
// makes one Printout per copy and has it fill pages until its words are used up. A Printout keeps
// three neighbouring columns, so that a row can close the gaps to the column before and after it.
// The columns come from the reader the display uses; its position and mode are therefore saved
// first and restored on leaving.
bool Milliseconds(const Browser& b) { return b.Params.optionBit(option::Milliseconds); }
bool MinutesSeconds(const Browser& b) { return b.Params.optionBit(option::MinutesSeconds); }

// Text that is already wider is returned whole, not cut; TimeLabelText does its own shortening
// before it calls this.
std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The reader state of the display, put back after the printout whatever happened.
class ReaderState {
 public:
  explicit ReaderState(Browser& b)
      : m_b(b), m_screen{b.Screen.ReaderWord, b.Screen.ReaderChannel, b.Screen.NextScan, b.Screen.ExpansionPhase,
                         b.Screen.OutputMode},
        m_direction(b.View.Direction), m_timeMarker(b.View.TimeMarkerOn) {}
  // Runs on each way out of PrintContinuous after the object is made, early error returns
  // included, so the display goes on from where it was.
  ~ReaderState() {
    ScreenState& s = m_b.Screen;
    s.ReaderWord = m_screen.word;
    s.ReaderChannel = m_screen.channel;
    s.NextScan = m_screen.next;
    s.ExpansionPhase = m_screen.phase;
    s.OutputMode = m_screen.mode;
    m_b.View.Direction = m_direction;
    m_b.View.TimeMarkerOn = m_timeMarker;
  }
  // A copy would restore the same state a second time when it is destroyed.
  ReaderState(const ReaderState&) = delete;
  ReaderState& operator=(const ReaderState&) = delete;

 private:
  Browser& m_b;
  struct {
    std::int64_t word;
    int channel;
    std::int64_t next;
    int phase, mode;
  } m_screen;
  int m_direction;
  bool m_timeMarker;
};

// One column: the MxMn pair of every channel.
struct Column {
  // Indexed by channel number, with one slot more than the file has channels for the lane of the
  // shown result.
  std::vector<std::uint32_t> pair;  // max << 16 | min
};

// Calls the producer until NextScan moves, which marks the end of the column. Each call leaves in
// ReaderChannel the channel its pair belongs to. A channel that is not delivered keeps the pair 0,
// and a number outside the table is ignored.
Column ReadColumn(Browser& b, std::size_t channels) {
  Column c;
  c.pair.assign(channels, 0);
  ScreenState& s = b.Screen;
  const std::int64_t next = s.NextScan;
  // The bound ends the loop even if NextScan stays where it is.
  for (std::size_t k = 0; k <= kMaxEntries + 1; ++k) {
    const std::int32_t v = CompressColumns(b);
    const auto ch = static_cast<std::size_t>(s.ReaderChannel);
    if (ch < channels) c.pair[ch] = static_cast<std::uint32_t>(v);
    if (s.NextScan != next) break;  // the last channel ended the column
  }
  return c;
}

// Drops the two mark bits and keeps the sign; ExtentOf looks at the marks in the raw word.
int ValueOf(std::uint16_t word) { return static_cast<std::int16_t>(word) >> 2; }

// The handle is not freed here: whoever receives a Font has to delete it, as PrintContinuous does
// through DcOwner.
struct Font {
  HFONT handle = nullptr;
  TEXTMETRICA metrics{};
};

// The state of one copy. The caller sets the three fonts, calls Prime, then RenderPage until it
// returns false. Position and zoom row are kept between pages, so a magnified column may start on
// one page and end on the next.
class Printout {
 public:
  Printout(Browser& b, HDC dc, PrintLayout& layout, std::int64_t start, std::int64_t totalWords)
      : m_b(b), m_dc(dc), m_l(layout), m_start(start), m_total(totalWords) {}

  HFONT titleFont = nullptr, underlineFont = nullptr, labelFont = nullptr;
  bool firstPage = true;

  // Draws rows until the page is full or the words are done; true while words remain.
  bool RenderPage() {
    m_y = 0;
    if (firstPage) {
      Title();
      firstPage = false;
      ColumnHeader();
    } else if (!m_l.ContinuousForm()) {
      ColumnHeader();
    }
    while (m_written < m_total) {
      // LabelPeriod is a whole number of columns in words, so the test hits at a column's first
      // word. The first row of the printout is labelled too, as m_written is 0 there.
      const bool labelRow = m_written % m_l.LabelPeriod == 0;
      // A label near the bottom edge moves to the next page together with its row. Right after a
      // page's header this is not done, because the next page would offer no more room and the
      // printout would not advance. Continuous forms have no page edge to avoid.
      if (m_rowInColumn == 0 && labelRow && !m_l.ContinuousForm() && !m_atPageTop &&
          m_y + 2 * m_l.LabelLineHeight + m_l.LabelDescent >= m_l.PageHeight)
        return true;
      if (m_y + m_l.RowStep > m_l.PageHeight) {
        if (m_atPageTop) {
          // Not even one row fits: go on so the printout ends.
          ++m_written;
        }
        return true;
      }
      Row(labelRow && m_rowInColumn == 0);
      m_atPageTop = false;
      m_y += m_l.RowStep;
      // A column is drawn TimeZoom times, one row below the other. Only after the last of them do
      // the words count as printed and the next column move up.
      if (++m_rowInColumn >= m_b.Results.Print.TimeZoom) {
        m_rowInColumn = 0;
        m_written += m_n;
        Advance();
      }
    }
    return false;
  }

  // Has to run before the first RenderPage, with the reader set one column before the start: the
  // first column read becomes the left-hand neighbour in m_prev, the second is the first one
  // printed.
  void Prime() {
    m_n = std::max(m_b.File.ChannelCount, 1);
    const std::size_t channels = static_cast<std::size_t>(m_b.File.ChannelCount) + 1;
    m_prev = ReadColumn(m_b, channels);
    m_cur = ReadColumn(m_b, channels);
    m_next = ReadColumn(m_b, channels);
  }

 private:
  // Reads one column for each one printed, so m_next is filled before Row needs it. The reader
  // ends beyond the last printed column.
  void Advance() {
    m_prev = std::move(m_cur);
    m_cur = std::move(m_next);
    m_next = ReadColumn(m_b, static_cast<std::size_t>(m_b.File.ChannelCount) + 1);
  }

  void Text(int x, int y, const std::string& text, HFONT font, UINT align = TA_TOP | TA_LEFT) {
    // The font is put back so that none of ours stays selected in the DC. Alignment and background
    // mode are not restored; each call sets them afresh.
    HGDIOBJ old = SelectObject(m_dc, font);
    SetTextAlign(m_dc, align);
    SetBkMode(m_dc, TRANSPARENT);
    TextOutA(m_dc, x, y, text.c_str(), static_cast<int>(text.size()));
    SelectObject(m_dc, old);
  }

  void Line(const std::string& text) {
    Text(0, m_y, text, titleFont);
    m_y += m_l.LineHeight;
  }

  void Title() {
    Browser& b = m_b;
    const int cw = std::max(m_l.CharWidth, 1);
    // The extent is measured with the font selected in the DC, so the title font must be in place
    // first.
    HGDIOBJ old = SelectObject(m_dc, titleFont);
    SIZE size{};
    const std::string heading = "KESTRA HARD COPY";
    GetTextExtentPoint32A(m_dc, heading.c_str(), static_cast<int>(heading.size()), &size);
    SelectObject(m_dc, old);
    Text(m_l.PageWidth / 2 - size.cx / 2, m_y, heading, titleFont);
    m_y += 2 * m_l.LineHeight;
    // The file's end time ends at character 80, or where the screen's characters would end the line.
    const std::string name = "DATA FILE: " + b.File.DataFileName;
    const std::string when = FormatDateTime(b.Header.EndTime);
    const int screenChars = b.Start.CharWidth > 0 ? m_l.PageWidth / b.Start.CharWidth : 80;
    const std::size_t end = static_cast<std::size_t>(std::min(80, screenChars));
    std::string line = name;
    // A name of 30 characters and a time of 20 with end = 80 get 30 blanks, so the time ends at
    // 80. The test leaves room for at least one blank and keeps the unsigned subtraction from
    // wrapping; a longer name gets a single blank.
    if (line.size() + 1 + when.size() < end) line += std::string(end - when.size() - line.size(), ' ');
    else line += ' ';
    Line(line + when);
    Line("COMMENT:");
    Line(kestra::Cp437ToUtf8(b.Results.Print.HardCopyComment));
    Line("COMPRESSION: " + std::to_string(b.Header.Compression));
    m_y += m_l.LineHeight;
    // The table header: words underlined, the blanks between them not.
    const char* words[] = {"Channel", "-Full Scale", "Baseline", "+Full Scale", "Unit", "User Annotation"};
    // Characters to skip after each word. The second word starts at 7 + 1 = 8, the width of the
    // number field in the lines below, and the annotation starts 4 + 3 characters after the unit.
    const int blanks[] = {1, 5, 4, 1, 3, 0};
    int chars = 0;
    for (int k = 0; k < 6; ++k) {
      Text(cw * chars, m_y, words[k], underlineFont);
      chars += static_cast<int>(std::strlen(words[k])) + blanks[k];
    }
    m_y += m_l.LineHeight;
    for (const int ch : m_l.Lanes) {
      const LimitTexts limits = LimitLabelTexts(b, ch);
      const kestra::ChannelEntry& e = b.Header.Channels[static_cast<std::size_t>(ch)];
      std::string units(reinterpret_cast<const char*>(e.UnitsTag.data()), 4);
      // Cuts at the first zero byte, then fills up with blanks: "mV" followed by two zeros becomes
      // "mV" and two blanks, so the annotations stay aligned.
      units.resize(std::strlen(units.c_str()));
      units.resize(4, ' ');
      char number[32];
      // The lane of the shown result has no channel number and prints 0. With two digits the field
      // is 8 characters wide.
      std::snprintf(number, sizeof number, "  %2d    ", ch < b.File.ChannelCount ? ch + 1 : 0);
      std::string annotation = ch < b.File.ChannelCount ? AnnotationText(b, ch) : std::string();
      // Removes trailing blanks. For an empty or blank text find_last_not_of returns npos, and
      // npos + 1 wraps to 0, so the whole text is erased.
      annotation.erase(annotation.find_last_not_of(' ') + 1);
      Line(number + limits.Bottom + "   " + limits.Centre + "   " + limits.Top + " " + kestra::Cp437ToUtf8(units) +
           "   " + annotation);
    }
    m_atPageTop = false;
  }

  // The first lane is the rightmost one: with 3 lanes of 100 dots, lane 0 starts at 200 and lane 2
  // at 0. Positions count unscaled dots from the chart's left edge.
  int LaneLeft(std::size_t lane) const {
    return static_cast<int>(m_l.Lanes.size() - 1 - lane) * m_l.LaneWidth;
  }
  // Turns a lane position into a device one. The shift applies to the chart only, as the margin is
  // already in device dots: 200 with a shift of 1 and a margin of 64 gives 464.
  int Device(int x) const { return (x << m_l.XShift) + m_l.LeftMargin; }

  void ColumnHeader() {
    // With fewer than four label lines left the heading is skipped and m_y stays as it is.
    if (m_l.PageHeight - m_y < 4 * m_l.LabelLineHeight) return;
    const int top = m_y;
    if (m_b.Results.Print.TbfOnLeft) Text(0, top, "   TBF  ", labelFont);
    HGDIOBJ old = SelectObject(m_dc, labelFont);
    for (std::size_t k = 0; k < m_l.Lanes.size(); ++k) {
      const int ch = m_l.Lanes[k];
      const std::string number = std::to_string(ch < m_b.File.ChannelCount ? ch + 1 : 0);
      SIZE size{};
      GetTextExtentPoint32A(m_dc, number.c_str(), static_cast<int>(number.size()), &size);
      const int centre = Device(LaneLeft(k) + m_l.LaneWidth / 2);
      Text(centre - size.cx / 2, top, number, labelFont);
    }
    SelectObject(m_dc, old);
    if (m_b.Results.Print.TbrOnRight) Text(m_l.LeftMargin + m_l.ChartWidth, top, "   TBR  ", labelFont);
    // Leaves a line for the numbers and an ascent for the arrow. Marker measures upwards from m_y,
    // so m_y has to be moved first.
    m_y = top + m_l.LabelLineHeight + m_l.LabelAscent + 1;
    Marker();
    m_atPageTop = true;
  }

  void Marker() {
    const int y = m_y - (m_l.RowStep + m_l.LabelAscent / 2);
    // The line covers the middle eighth of the chart: on 1600 dots from 700 to 900.
    const int x0 = m_l.LeftMargin + m_l.ChartWidth * 7 / 16, x1 = m_l.LeftMargin + m_l.ChartWidth * 9 / 16;
    PatBlt(m_dc, x0, y, x1 - x0, 1, BLACKNESS);
    const int len = std::max(m_l.LabelCharWidth, 1), half = std::max(m_l.LabelAscent, 1) / 2;
    HGDIOBJ oldBrush = SelectObject(m_dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(m_dc, GetStockObject(BLACK_PEN));
    // Two heads pointing right, one ending where the line begins and one starting where it ends.
    for (const int tip : {x0, x1 + len}) {
      const POINT p[3] = {{tip - len, y - half}, {tip, y}, {tip - len, y + half}};
      Polygon(m_dc, p, 3);
    }
    SelectObject(m_dc, oldPen);
    SelectObject(m_dc, oldBrush);
  }

  // The dot position of a value in lane k, clamped into the lane.
  int Position(std::size_t k, int value) const {
    const int left = LaneLeft(k);
    const int scale = m_l.PrintScale[k];
    int x = left + m_l.LaneWidth / 2;
    // A scale of 0 would divide by it in the offset's correction: the lane's centre is drawn.
    if (scale != 0)
      x += static_cast<int>(std::floor((2.0 * value + m_l.PrintOffset[k]) * scale / 32768.0));
    return std::clamp(x, left, left + m_l.LaneWidth - 1);
  }

  // The first and last dot of a trace in one row, both included, in unscaled chart dots.
  struct Extent {
    int lo, hi;
  };

  Extent ExtentOf(std::size_t k, const Column& c) const {
    const int ch = m_l.Lanes[k];
    const std::uint32_t pair = c.pair[static_cast<std::size_t>(ch)];
    const auto min = static_cast<std::uint16_t>(pair & 0xFFFF), max = static_cast<std::uint16_t>(pair >> 16);
    int a = Position(k, ValueOf(min)), z = Position(k, ValueOf(max));
    // With a negative scale the maximum lies on the left, so the lane edges that the marks reach
    // for are exchanged as well.
    const bool inverted = m_b.Header.Channels[static_cast<std::size_t>(ch)].DisplayScale < 0;
    if (m_b.View.EventMarksOn) {
      const int left = LaneLeft(k), right = left + m_l.LaneWidth - 1;
      // Marks 11 on the maximum stretch the trace to the lane's upper edge, marks 10 on the
      // minimum to the lower one, so an event shows as a bar from the trace to the edge.
      if ((max & 3) == 3) z = inverted ? left : right;
      if ((min & 3) == 2) a = inverted ? right : left;
    }
    return {std::min(a, z), std::max(a, z)};
  }

  void Row(bool labelRow) {
    const int y = m_y;
    const int rowHeight = m_l.RowStep;
    for (std::size_t k = 0; k < m_l.Lanes.size(); ++k) {
      Extent e = ExtentOf(k, m_cur);
      // Gaps to the neighbouring columns filled, as on screen.
      for (const Column* n : {&m_prev, &m_next}) {
        // Both columns go half way towards each other. If one ends at 10 and the next starts at
        // 15, the gap is 5: the first grows by 5 / 2 = 2 to 12, the second by 2 + 1 = 3 back to
        // 12, and they meet.
        const Extent o = ExtentOf(k, *n);
        if (o.hi < e.lo - 1) e.lo -= (e.lo - o.hi) / 2 + (e.lo - o.hi) % 2;
        if (o.lo > e.hi + 1) e.hi += (o.lo - e.hi) / 2;
      }
      PatBlt(m_dc, Device(e.lo), y, ((e.hi - e.lo + 1) << m_l.XShift) + 1, rowHeight, BLACKNESS);
    }
    // Drawn in the first of a magnified column's rows only, so the dots do not run together into
    // lines.
    if (m_rowInColumn == 0 && m_b.View.GridsOn) Grid(y);
    if (labelRow) Labels(y);
  }

  void Dot(int x, int y) { SetPixel(m_dc, x, y, RGB(0, 0, 0)); }

  void Grid(int y) {
    // Counts words, not columns: with two channels it grows by 2 per column, so the lane borders
    // get a dot in each column, the centres in every second and the quarter lines in every fourth.
    const std::int64_t w = m_written;
    if (w % 2 == 0) {
      for (std::size_t k = 0; k < m_l.Lanes.size(); ++k) Dot(Device(LaneLeft(k)), y);
      Dot(m_l.LeftMargin + m_l.ChartWidth - 1, y);
    }
    if (w % 4 == 0)
      for (std::size_t k = 0; k < m_l.Lanes.size(); ++k) Dot(Device(LaneLeft(k) + m_l.LaneWidth / 2), y);
    // With nine lanes or more the quarter lines are left out.
    if (w % 8 == 0 && m_l.Lanes.size() < 9)
      for (std::size_t k = 0; k < m_l.Lanes.size(); ++k)
        for (const int q : {1, 3}) Dot(Device(LaneLeft(k) + m_l.LaneWidth * q / 4), y);
  }

  void Labels(int y) {
    if (m_b.View.GridsOn) {
      // One dot for each 8 unscaled dots, giving a dotted line across the chart at the labelled
      // row.
      const int step = 1 << (m_l.XShift + 3);
      for (int x = m_l.LeftMargin; x < m_l.LeftMargin + m_l.ChartWidth; x += step) Dot(x, y);
    }
    const double c = std::max(m_b.View.SamplesPerColumn, 1);
    const double spb = m_b.File.SecondsPerByte;
    // The minutes and seconds form takes seconds, so it overrides the milliseconds option.
    const double unit = Milliseconds(m_b) && !MinutesSeconds(m_b) ? 1000.0 : 1.0;
    const double w = static_cast<double>(m_written);
    // A printed word stands for c words of the file, each 2 bytes long. With c = 10, 200 words
    // printed and 0.001 s per byte, 10 * 200 * 2 * 0.001 = 4 s have passed since the start. TBF
    // adds the start's own distance from the file's beginning; TBR does not.
    const double tbf = (c * w + static_cast<double>(m_start)) * 2 * spb * unit;
    const double tbr = c * w * 2 * spb * unit;
    if (m_b.Results.Print.TbfOnLeft)
      Text(0, y, TimeLabelText(tbf, MinutesSeconds(m_b), m_l.Decimals), labelFont, TA_BASELINE | TA_LEFT);
    if (m_b.Results.Print.TbrOnRight)
      Text(m_l.LeftMargin + m_l.ChartWidth, y, TimeLabelText(tbr, MinutesSeconds(m_b), m_l.Decimals), labelFont,
           TA_BASELINE | TA_LEFT);
  }

  Browser& m_b;
  HDC m_dc;
  PrintLayout& m_l;
  std::int64_t m_start, m_total;
  std::int64_t m_written = 0;  // words printed
  int m_n = 1;
  int m_y = 0;
  int m_rowInColumn = 0;
  bool m_atPageTop = true;
  Column m_prev, m_cur, m_next;
};

int DecimalsFor(const Browser& b) { return std::min(b.View.TimeDecimals, 7); }

// The printer's own font: its first device font, which it prints with by default, or the DC's.
Font PrinterFont(HDC dc) {
  Font f;
  const auto& fonts = fm::gdi::printer_settings().device_fonts;
  if (!fonts.empty()) {
    LOGFONTA lf{};
    lf.lfHeight = fonts.front().height;
    lf.lfWidth = fonts.front().width;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    // The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so a long
    // name still ends in a zero.
    std::strncpy(lf.lfFaceName, fonts.front().face.c_str(), LF_FACESIZE - 1);
    f.handle = CreateFontIndirectA(&lf);
  } else {
    LOGFONTA lf{};
    lf.lfHeight = 50;
    std::strncpy(lf.lfFaceName, "Courier New", LF_FACESIZE - 1);
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    f.handle = CreateFontIndirectA(&lf);
  }
  HGDIOBJ old = SelectObject(dc, f.handle);
  GetTextMetricsA(dc, &f.metrics);
  SelectObject(dc, old);
  return f;
}

// Passed through the font enumeration. `reference` drops to the width of each font accepted, so
// after the last call `font` is the narrowest one not below `minimum`.
struct NarrowSearch {
  int minimum;
  int reference;
  bool found = false;
  LOGFONTA font{};
};

int CALLBACK_NarrowFont(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM data) {
  auto& s = *reinterpret_cast<NarrowSearch*>(data);
  // Only raster fonts built into the printer count, and of these only the ones with a fixed pitch,
  // since the margins are sized as 8 characters.
  const bool device = (type & DEVICE_FONTTYPE) && (type & RASTER_FONTTYPE);
  const bool fixed = (lf->lfPitchAndFamily & 3) == FIXED_PITCH;
  if (device && fixed && tm->tmMaxCharWidth < s.reference && tm->tmMaxCharWidth >= s.minimum) {
    s.reference = tm->tmMaxCharWidth;
    s.font = *lf;
    s.found = true;
  }
  // A non-zero result keeps the enumeration going, also after a match, as a narrower font may
  // follow.
  return 1;
}

int CALLBACK_Faces(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM data) {
  auto* faces = reinterpret_cast<std::vector<std::string>*>(data);
  // Skipping names already listed saves enumerating the same face twice in the second pass.
  if ((type & DEVICE_FONTTYPE) && std::find(faces->begin(), faces->end(), lf->lfFaceName) == faces->end())
    faces->push_back(lf->lfFaceName);
  return 1;
}

}  // namespace

// The lanes in strip order, at most 32. A slot naming a channel the file lacks gives no lane,
// except slot 1 while a result is shown: it gets the number ChannelCount, one past the last
// channel, which the rest of the printout treats as the result. The list may be empty.
std::vector<int> LaneChannels(const Browser& b) {
  std::vector<int> lanes;
  const kestra::TavisHeader& h = b.Header;
  const int slots = std::min(h.WaveformsPerStrip * h.StripCount, 32);
  for (int slot = 0; slot < slots; ++slot) {
    const int ch = h.StripChannels[static_cast<std::size_t>(slot)];
    if (ch < b.File.ChannelCount)
      lanes.push_back(ch);
    else if (slot == 1 && b.View.ResultShown)
      lanes.push_back(b.File.ChannelCount);
  }
  return lanes;
}

// Builds the text for a margin 8 characters wide. Minutes and seconds have one decimal; a plain
// number loses decimals, or changes to an exponent, when it would be too long.
std::string TimeLabelText(double value, bool minutesSeconds, int decimals) {
  char text[64];
  if (minutesSeconds) {
    const double magnitude = std::fabs(value);
    long minutes = static_cast<long>(magnitude / 60);
    double seconds = magnitude - 60.0 * static_cast<double>(minutes);
    // 119.97 splits into 1 minute and 59.97 seconds, which one decimal would round to 60.0;
    // carried over it prints as 2:00.0.
    if (seconds >= 59.95) {  // would print as 60.0
      ++minutes;
      seconds = 0;
    }
    std::snprintf(text, sizeof text, "%ld:%04.1f", minutes, seconds);
    std::string t = text;
    // A value such as -0.01 prints as 0:00.0, and no minus is put before a zero.
    if (value < 0 && t.find_first_not_of("0:.") != std::string::npos) t = "-" + t;
    return RightAligned(t, 8);
  }
  const bool negative = value < 0;
  const double magnitude = std::fabs(value);
  int integerDigits = 0;
  // Counts the digits before the point: 3 for 123.4 and none for 0.5, whose leading 0 is dropped
  // further down.
  for (double v = std::floor(magnitude); v >= 1; v = std::floor(v / 10)) ++integerDigits;
  if (integerDigits + (negative ? 1 : 0) > 8) {
    std::snprintf(text, sizeof text, "%.3E", value);  // "1.235E+08"
    std::string t = text;
    const auto e = t.find('E');
    const std::string exponent = t.substr(e + 2);
    // The exponent's sign is left out and two digits are kept: 123456789 becomes 1.235E08, just 8
    // characters.
    t = t.substr(0, e) + "E" + exponent.substr(exponent.size() - 2);
    return RightAligned(t.substr(0, 8), 8);
  }
  // Decimals are given up until digits and sign take 7 places, the eighth being the point:
  // 12345.678 with 4 decimals wanted comes down to 2 and prints as 12345.68.
  int d = std::clamp(decimals, 0, 7);
  while (d > 0 && integerDigits + d + (negative ? 1 : 0) > 7) --d;
  if (d == 0) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    std::snprintf(text, sizeof text, "%.*f", d, value);
  }
  std::string t = text;
  // No 0 before the point below 1.
  if (t.rfind("0.", 0) == 0) t.erase(0, 1);
  else if (t.rfind("-0.", 0) == 0) t.erase(1, 1);
  return RightAligned(t, 8);
}

// Collects the printer's faces first, then goes through the sizes of each. `found` is written only
// on success.
bool FindNarrowPrinterFont(HDC printer, int charWidth, int referenceWidth, LOGFONTA& found) {
  std::vector<std::string> faces;
  EnumFontsA(printer, nullptr, CALLBACK_Faces, reinterpret_cast<LPARAM>(&faces));
  // The lower limit is three fifths of the character width, rounded up: 12 gives (36 + 4) / 5 = 8.
  // Narrower fonts are passed over.
  NarrowSearch s{(3 * charWidth + 4) / 5, referenceWidth};
  for (const std::string& face : faces) EnumFontsA(printer, face.c_str(), CALLBACK_NarrowFont, reinterpret_cast<LPARAM>(&s));
  if (s.found) found = s.font;
  return s.found;
}

// The caller owns the DC and gets null on failure. Until a printer has been chosen, the default
// one is fetched without showing a dialog.
HDC CreatePrinterDC(Browser& b) {
  DialogResultsState& r = b.Results;
  if (r.PrinterChosen) return CreateDCA(nullptr, r.PrinterDevice.c_str(), nullptr, nullptr);
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = b.MainWindow;
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
  if (!PrintDlgA(&pd)) return nullptr;
  // `chosen` is false so that the default printer's name is not kept: a later printout asks for
  // the default again.
  KeepPrinterSetup(b, pd, false);
  return pd.hDC;
}

// Takes what is needed from the dialog's result and frees its two memory blocks. The handles are
// cleared, so the caller must not expect them afterwards.
void KeepPrinterSetup(Browser& b, PRINTDLGA& pd, bool chosen) {
  DialogResultsState& r = b.Results;
  r.PrinterCopies = std::max<int>(pd.nCopies, 1);
  if (auto* mode = static_cast<const DEVMODEA*>(pd.hDevMode ? GlobalLock(pd.hDevMode) : nullptr)) {
    // Where the driver's settings carry a copy count it replaces the dialog's own; either way at
    // least one copy is kept.
    if (mode->dmFields & DM_COPIES) r.PrinterCopies = std::max<int>(mode->dmCopies, 1);
    // strnlen stops at the field's size, as a name that fills it has no closing zero.
    if (chosen) r.PrinterDevice.assign(mode->dmDeviceName, strnlen(mode->dmDeviceName, sizeof mode->dmDeviceName));
    GlobalUnlock(pd.hDevMode);
  }
  if (chosen) r.PrinterChosen = true;
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
  pd.hDevMode = pd.hDevNames = nullptr;
}

// Returns 0 when printed and also when cancelled, otherwise the number of the failure. `code` is
// set only together with 99, when the document could not be started.
int PrintContinuous(Browser& b, const std::string& docName, DWORD& code) {
  HDC dc = CreatePrinterDC(b);
  if (!dc) return 97;
  struct DcOwner {
    HDC dc;
    std::vector<HFONT> fonts;
    ~DcOwner() {
      // The DC goes first: a font that is still selected in a DC cannot be deleted.
      DeleteDC(dc);
      for (HFONT f : fonts) DeleteObject(f);
    }
  } owner{dc, {}};

  PrintLayout l;
  const Font printer = PrinterFont(dc);
  owner.fonts.push_back(printer.handle);
  const TEXTMETRICA& tm = printer.metrics;
  // In GDI a set TMPF_FIXED_PITCH bit means the opposite of its name, a font of variable width.
  // The widest character then sets the spacing.
  const bool variable = (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0;
  l.CharWidth = variable ? tm.tmMaxCharWidth : tm.tmAveCharWidth;
  l.LineHeight = tm.tmHeight + tm.tmExternalLeading;
  LOGFONTA underline{};
  GetObject(printer.handle, sizeof underline, &underline);
  underline.lfUnderline = 1;
  HFONT underlined = CreateFontIndirectA(&underline);
  owner.fonts.push_back(underlined);

  // Without a narrow font the labels use the printer font, which is already in the owner's list
  // and must not be added twice.
  HFONT label = printer.handle;
  TEXTMETRICA labelMetrics = tm;
  if (b.Params.byte(param::PrintingOption) != 0 && FindNarrowPrinterFont(dc, l.CharWidth, tm.tmMaxCharWidth, l.LabelFont)) {
    l.NarrowFont = true;
    label = CreateFontIndirectA(&l.LabelFont);
    owner.fonts.push_back(label);
    HGDIOBJ old = SelectObject(dc, label);
    GetTextMetricsA(dc, &labelMetrics);
    SelectObject(dc, old);
  }
  l.LabelCharWidth = labelMetrics.tmMaxCharWidth;
  l.LabelLineHeight = labelMetrics.tmHeight + labelMetrics.tmExternalLeading;
  l.LabelAscent = labelMetrics.tmAscent;
  l.LabelDescent = labelMetrics.tmDescent;

  l.PageWidth = GetDeviceCaps(dc, HORZRES);
  l.PageHeight = GetDeviceCaps(dc, VERTRES);
  l.PhysicalHeight = GetDeviceCaps(dc, PHYSICALHEIGHT);
  // The driver reports the scaling as a power of two, so it is used as a shift; the limits keep
  // the shifts below within range.
  l.XShift = std::clamp(GetDeviceCaps(dc, SCALINGFACTORX), 0, 8);
  l.YShift = std::clamp(GetDeviceCaps(dc, SCALINGFACTORY), 0, 8);
  const PrintSettings& p = b.Results.Print;
  // Room for the 8 characters of a time label, in the label font's width.
  l.LeftMargin = p.TbfOnLeft ? 8 * l.LabelCharWidth : 0;
  l.RightMarginText = p.TbrOnRight ? 8 * l.LabelCharWidth : 0;
  l.Lanes = LaneChannels(b);
  if (l.Lanes.empty()) return 24;  // no lane to divide the page by
  const int lanes = static_cast<int>(l.Lanes.size());
  // One dot is kept back for the closing grid line. A page of 2400 with two margins of 160 and 3
  // lanes gives (2080 - 1) / 3 = 693 per lane, and a chart of 693 * 3 + 1 = 2080.
  l.LaneWidth = std::max(((l.PageWidth - l.LeftMargin - l.RightMarginText) / (1 << l.XShift) - 1) / lanes, 1);
  l.ChartWidth = (l.LaneWidth * lanes + 1) << l.XShift;
  l.RowStep = 1 << l.YShift;
  const int n = std::max(b.File.ChannelCount, 1);
  const int zoom = std::max(p.TimeZoom, 1);
  // At least one column between labels, however large the zoom.
  l.LabelPeriod = std::max<std::int64_t>(2 * l.LabelLineHeight / (zoom * l.RowStep), 1) * n;
  l.TitleHeight = (lanes + 8) * l.LineHeight;
  for (const int ch : l.Lanes) {
    const kestra::ChannelEntry& e = b.Header.Channels[static_cast<std::size_t>(ch)];
    const int scale = static_cast<int>(RoundHalfAway(l.LaneWidth * static_cast<double>(e.DisplayScale)));
    int offset = static_cast<int>(RoundHalfAway(static_cast<double>(e.DisplayOffset) * 32768.0));
    // Halving an odd lane width loses half a dot, and this puts it back. For width and scale 101
    // it adds 162 + 1 = 163, and 163 * 101 / 32768 is about 0.5.
    if (l.LaneWidth % 2 == 1 && scale != 0) offset += 16384 / scale + 1;
    l.PrintScale.push_back(scale);
    l.PrintOffset.push_back(offset);
  }
  l.Decimals = DecimalsFor(b);

  PrintProgress progress(b, dc);
  progress.SetLine(kPrintingLine1, "Printing");
  if (!progress.Install()) return 100;

  // Made before the reader is touched. The assignments below change the display's own state, which
  // this object puts back.
  ReaderState kept(b);
  ScreenState& s = b.Screen;
  s.OutputMode = -1;
  b.View.TimeMarkerOn = false;  // no TM flag in the printed columns
  b.View.Direction = 1;
  const std::int64_t c = std::max(b.View.SamplesPerColumn, 1);
  // Both ends are rounded down to the first word of their scan: words 1007 and 5003 with 4
  // channels become 1004 and 5000. At 10 scans per column that is 3996 / 40 + 1 = 100 columns, 400
  // words, the column holding the end included.
  const std::int64_t start = std::min(b.View.CursorWord, b.View.TimeMarkerWord) / n * n;
  const std::int64_t end = std::max(b.View.CursorWord, b.View.TimeMarkerWord) / n * n;
  const std::int64_t totalWords = ((end - start) / (c * n) + 1) * n;

  for (int copy = 0; copy < std::max(b.Results.PrinterCopies, 1); ++copy) {
    DOCINFOA info{static_cast<int>(sizeof(DOCINFOA)), docName.c_str(), nullptr, nullptr, 0};
    // Cleared first so that `code` does not report an older error if StartDoc sets none.
    SetLastError(0);
    if (StartDocA(dc, &info) <= 0) {
      code = GetLastError();
      return 99;
    }
    // Set again for each copy, one column before the start because Prime reads that column first.
    // Standing on the last channel makes the next call begin a new column.
    s.ReaderWord = start - c * n;
    s.ReaderChannel = n - 1;
    s.NextScan = start / n - c;
    Printout out(b, dc, l, start, totalWords);
    out.titleFont = printer.handle;
    out.underlineFont = underlined;
    out.labelFont = label;
    out.Prime();
    progress.SetLine(kPrintingLine3, "Sending bitmap to printer...");
    bool more = true;
    // `more` is set inside the condition, between StartPage and EndPage, so the page that holds
    // the last row is still closed before the loop ends.
    while (more) {
      // A cancelled job was aborted by the printer already and ends quietly; a real failure aborts it here.
      if (StartPage(dc) <= 0 || (more = out.RenderPage(), EndPage(dc) <= 0)) {
        if (progress.Cancelled()) return 0;
        AbortDoc(dc);
        return 102;
      }
    }
    // A cancel may come after the last page was closed; the document is then left without EndDoc
    // and not reported as failed.
    if (progress.Cancelled()) return 0;
    if (EndDoc(dc) <= 0) return 103;
  }
  return 0;
}

}  // namespace kestraex
