// The ten Save As kinds: text (ASCII, spreadsheet), DADiSP, ASYST and EASYEST, the Kestra file with or without its
// header, the deferred hard copy and one nSoft DAC file per channel.
#include "browser/export/SaveAsWriters.h"

#include "browser/calibration/CalFile.h"
#include "browser/dialogs/NameRules.h"
#include "browser/draw/ColumnProducer.h"
#include "browser/export/ExportNumbers.h"
#include "browser/files/DataFileAccess.h"
#include "browser/files/HeaderWriteBack.h"
#include "browser/readouts/Readouts.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/text/NumberText.h"
#include "platform/services/FileHandles.h"
#include "platform/win/Cursor.h"
#include "platform/win/Input.h"
#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/Cp437.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace kestraex {

namespace {

constexpr int kCannotOpen = 0, kCannotWrite = 3, kCannotClose = 4, kTooLowRate = 8, kDegradedTiming = 9,
              kTruncated = 10;

// ---- little helpers ----

void PutU16(std::string& s, std::uint16_t v) {
  // Low byte first by shifting, so the file's byte order does not depend on the machine.
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& s, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}
void PutF32(std::string& s, double v) { PutU32(s, std::bit_cast<std::uint32_t>(static_cast<float>(v))); }
// Overwrites four bytes in place; the string must already reach to at + 4.
void SetF32(std::string& s, std::size_t at, double v) {
  const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(v));
  for (int k = 0; k < 4; ++k) s[at + static_cast<std::size_t>(k)] = static_cast<char>((bits >> (8 * k)) & 0xFF);
}
void SetU16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
// Text into a field of `size` bytes, NUL-padded, its last byte always NUL.
void SetText(std::string& s, std::size_t at, std::string_view text, std::size_t size) {
  // Copies at most size - 1 bytes and writes no padding itself, so the field must already be zero,
  // as in DacHeader's fresh block. A 24-byte field takes 23 characters.
  const std::size_t n = std::min(text.size(), size - 1);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), s.begin() + static_cast<std::ptrdiff_t>(at));
}
// Also cuts: a text longer than size loses its end, so the result has exactly size bytes.
std::string Padded(std::string text, std::size_t size, char fill) {
  text.resize(size, fill);
  return text;
}
// Line feeds as the text mode writes them.
std::string TextLines(std::string_view text) {
  std::string out;
  for (char ch : text) {
    // Expects bare line feeds; a "\r\n" in the input would come out as "\r\r\n".
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

// Drops the two low bits, which WriteSampleWords treats separately, and keeps the sign: 0x7FFC
// gives 8191 and 0x8000 gives -8192.
int RawValue(std::uint16_t word) { return static_cast<std::int16_t>(word) >> 2; }

bool Milliseconds(const Browser& b) { return b.Params.optionBit(option::Milliseconds); }
double TimeUnit(const Browser& b) { return Milliseconds(b) ? 1000.0 : 1.0; }
bool BlankSeparator(const Browser& b) { return b.Params.byte(param::TextSeparator) != 0; }
char Separator(const Browser& b) { return BlankSeparator(b) ? ' ' : ','; }
bool EndOfFileByte(const Browser& b) { return (b.Params.OutputOptions & 1) != 0; }

// The channel's units as the browser keeps them: 4 characters, code page 437.
std::string Units(const Browser& b, int ch) {
  if (ch < 0 || static_cast<std::size_t>(ch) >= b.Header.Channels.size()) return "    ";
  std::string u = kestra::UnitsTagText(b.Header.Channels[static_cast<std::size_t>(ch)]);
  return Padded(u.substr(0, 4), 4, ' ');
}

// The channel's annotation as stored (code page 437), "" past the last one.
std::string StoredAnnotation(const Browser& b, int ch) {
  // The texts lie one behind the other, each ended by NUL, so channel ch is found by walking over
  // ch of them. In "A", NUL, "BC", NUL, channel 1 starts at byte 2. The bounds checks also cover a
  // block whose last text has no NUL.
  const MemoryBlock& a = b.File.Annotations;
  const char* p = reinterpret_cast<const char*>(a.data());
  const std::size_t size = a.size();
  std::size_t at = 0;
  for (int k = 0; k < ch && at < size; ++k) {
    while (at < size && p[at] != '\0') ++at;
    ++at;
  }
  std::string text;
  while (at < size && p[at] != '\0') text += p[at++];
  return text;
}

// ---- the points of the span ----

// The column producer in output mode from the span's first scan; the display's reader is put back afterwards.
class PointReader {
 public:
  PointReader(Browser& b, std::int64_t firstScan) : m_b(b), m_s(b.Screen) {
    // The reader works on the same screen state as the display, so the old values must be taken
    // before Seek overwrites five of them.
    m_saved = {m_s.ReaderWord, m_s.NextScan, m_s.ReaderChannel, m_s.ExpansionPhase, m_s.OutputMode,
               m_s.RightFilled, m_s.LeftFilled, b.View.Direction, m_s.TMSavedWord};
    m_n = std::max(b.File.ChannelCount, 1);
    m_words.resize(static_cast<std::size_t>(m_n));
    Seek(firstScan);
  }
  ~PointReader() {
    m_s.ReaderWord = m_saved.readerWord;
    m_s.NextScan = m_saved.nextScan;
    m_s.ReaderChannel = m_saved.readerChannel;
    m_s.ExpansionPhase = m_saved.phase;
    m_s.OutputMode = m_saved.outputMode;
    m_s.RightFilled = m_saved.rightFilled;
    m_s.LeftFilled = m_saved.leftFilled;
    m_b.View.Direction = m_saved.direction;
    m_s.TMSavedWord = m_saved.tmSaved;
  }
  PointReader(const PointReader&) = delete;
  PointReader& operator=(const PointReader&) = delete;

  void Seek(std::int64_t scan) {
    m_b.View.Direction = 1;
    m_s.OutputMode = 1;
    // The reader is set to the last channel and to the first word of the scan, and Next then
    // stores the first word it gets as channel 0. Scan 5 of a 4-channel file starts at word 20
    // with ReaderChannel 3.
    m_s.ReaderChannel = m_n - 1;
    m_s.ReaderWord = scan * m_n;
    m_s.NextScan = scan;
  }
  // Every channel's output word of the next point, in file order.
  const std::vector<std::uint16_t>& Next() {
    // One call per file channel, also for channels that are not exported; fewer calls would shift
    // the later words to wrong channels. The returned vector is reused, so its values last only
    // until the next call.
    for (int ch = 0; ch < m_n; ++ch) m_words[static_cast<std::size_t>(ch)] = static_cast<std::uint16_t>(CompressColumns(m_b));
    return m_words;
  }

 private:
  // The constructor fills this by position, so the member order must match its list. Two swapped
  // ints would still compile and restore the wrong fields.
  struct Saved {
    std::int64_t readerWord, nextScan;
    int readerChannel, phase, outputMode, rightFilled, leftFilled, direction;
    std::uint16_t tmSaved;
  };
  Browser& m_b;
  ScreenState& m_s;
  Saved m_saved{};
  int m_n = 1;
  std::vector<std::uint16_t> m_words;
};

double Engineering(const Browser& b, std::uint16_t word, int ch) { return EngineeringValue(b, RawValue(word), ch); }

// ---- text kinds ----

bool WriteAscii(Browser& b, OutputFile& o, const OutputSpan& s) {
  PointReader reader(b, s.FirstScan);
  std::string line;
  for (std::int64_t p = 0; p < s.Points; ++p) {
    const std::vector<std::uint16_t>& w = reader.Next();
    line.clear();
    for (int ch : s.Channels) {
      line += WriteValueE(Engineering(b, w[static_cast<std::size_t>(ch)], ch));
      // A comma follows the last value of a point too, and no line end is written: the whole span
      // is one run of values. The separator option has no effect here.
      line += ',';
    }
    if (!o.Write(line)) return false;
  }
  // Without the option the left side is already true and nothing more is written.
  return !EndOfFileByte(b) || o.Write("\x1A");
}

// Bits of the spreadsheet options.
constexpr int kSampleRateOption = 1, kCommentsOption = 2, kAnnotationOption = 4, kUnitsOption = 8, kTimeOption = 16;

bool WriteSpreadsheet(Browser& b, OutputFile& o, const OutputSpan& s) {
  const int options = b.Params.SpreadsheetOptions;
  const char sep = Separator(b);
  const bool blank = BlankSeparator(b);
  std::string text;
  // Both options need this block; with both set it still goes out once.
  if (options & (kSampleRateOption | kCommentsOption)) text += TextLines(b.Export.CommentBlock1);
  if (options & kCommentsOption) text += TextLines(b.Export.CommentLine2);
  // Without stored annotations the whole title row is left out, including its "Time" column.
  if ((options & kAnnotationOption) && !b.File.Annotations.empty()) {
    if (options & kTimeOption) text += std::string("\"Time\"") + sep;
    for (std::size_t k = 0; k < s.Channels.size(); ++k) {
      if (k) text += sep;
      // The cut to 40 comes before the conversion, while one byte is one character; cutting UTF-8
      // could split a character.
      text += "\"" + kestra::Cp437ToUtf8(StoredAnnotation(b, s.Channels[k]).substr(0, 40)) + "\"";
    }
    text += "\r\n";
  }
  if (options & kUnitsOption) {
    if (options & kTimeOption) text += std::string("\"") + (Milliseconds(b) ? "m" : "") + "sec\"" + sep;
    for (std::size_t k = 0; k < s.Channels.size(); ++k) {
      if (k) text += sep;
      text += "\"" + Units(b, s.Channels[k]) + "\"";
    }
    text += "\r\n";
  }
  if (!o.Write(text)) return false;
  PointReader reader(b, s.FirstScan);
  // Times count from 0 at the first point of the span. With 10 samples per column, a 0.001 s
  // interval and milliseconds the step is 10, so point 3 is labelled 30. Multiplying by p, not
  // adding up, keeps rounding errors from growing.
  const double step = s.SamplesPerColumn * b.Header.SampleInterval * TimeUnit(b);
  for (std::int64_t p = 0; p < s.Points; ++p) {
    const std::vector<std::uint16_t>& w = reader.Next();
    text.clear();
    if (options & kTimeOption) {
      const std::string t = FormatFixed10(b.View.TimeDecimals, static_cast<double>(p) * step);
      // Strips the blanks around the fixed-width number; a text of blanks alone becomes an empty
      // field.
      const std::size_t from = t.find_first_not_of(' ');
      const std::size_t to = t.find_last_not_of(' ');
      text += (from == std::string::npos ? std::string() : t.substr(from, to - from + 1)) + sep;
    }
    for (std::size_t k = 0; k < s.Channels.size(); ++k) {
      const int ch = s.Channels[k];
      text += k + 1 < s.Channels.size() ? WriteFieldE(Engineering(b, w[static_cast<std::size_t>(ch)], ch), blank)
                                        : WriteValueE(Engineering(b, w[static_cast<std::size_t>(ch)], ch));
    }
    text += "\r\n";
    if (!o.Write(text)) return false;
  }
  return !EndOfFileByte(b) || o.Write("\x1A");
}

bool WriteDadisp(Browser& b, OutputFile& o, const OutputSpan& s) {
  char number[64];
  std::string text = "NUM_SIGS " + std::to_string(s.Channels.size()) + "\n";
  std::snprintf(number, sizeof number, "%f", s.SamplesPerColumn * b.Header.SampleInterval);
  text += std::string("INTERVAL ") + number + "\nHORZ_UNITS SEC\nVERT_UNITS";
  for (int ch : s.Channels) text += " " + Units(b, ch);
  text += "\n" + b.Export.CommentBlock1 + "\nSTORAGE_MODE INTERLACED\nFILE_TYPE FLOAT\nDATA\n";
  // Only the header goes through TextLines. A data byte may happen to be 0x0A, and a '\r' put
  // before it would shift all later floats.
  if (!o.Write(TextLines(text))) return false;
  // The data part is binary.
  PointReader reader(b, s.FirstScan);
  std::string data;
  for (std::int64_t p = 0; p < s.Points; ++p) {
    const std::vector<std::uint16_t>& w = reader.Next();
    data.clear();
    for (int ch : s.Channels) PutF32(data, Engineering(b, w[static_cast<std::size_t>(ch)], ch));
    if (!o.Write(data)) return false;
  }
  return true;
}

// ---- ASYST and EASYEST ----

struct AsystLayout {
  bool easyest = false;
  bool real = false;
  int element = 2;  // bytes
  int blockSize = 128;
  std::int64_t points = 0, capacity = 1, blocks = 1;  // P, C, blocks per subfile
  std::int64_t full = 0, partialPoints = 0, partialBlocks = 0;
  int channels = 1, perSubfile = 1, multiplier = 1;  // K, K', 1 or 2K
};

// Rounds up for a >= 0 and b > 0: 300 bytes in blocks of 128 give 427 / 128 = 3.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// Works out how the points split into equally large subfiles and one shorter last one. It may
// lower the number of points, after a message, so WriteAsyst has to loop by this layout and not by
// the span.
AsystLayout LayOutAsyst(Browser& b, std::int64_t points, int channels, bool easyest) {
  AsystLayout l;
  l.easyest = easyest;
  l.real = b.Export.AsystDataType != kAsystIntegerType;
  l.element = l.real ? 4 : 2;
  l.blockSize = easyest ? 512 : 128;
  l.channels = std::max(channels, 1);
  l.perSubfile = easyest ? 1 : l.channels;
  l.multiplier = easyest ? 2 * l.channels : 1;
  l.points = points;
  if (easyest) {
    // Up to 2048 points form one subfile of just that size. Beyond that the capacity is 4096: 5000
    // points give one full subfile and 904 left over, while 3000 give no full one and a partial of
    // 3000.
    l.capacity = points > 2048 ? 4096 : points;
  } else {
    // All channels share a subfile of at most 65536 bytes, cut to whole points. Three channels of
    // 4-byte reals get 16384 / 3 = 5461 points.
    l.capacity = std::min<std::int64_t>(points * l.channels, 65536 / l.element) / l.channels;
    // One integer channel reaches 32768, one more than a signed 16-bit word can hold.
    if (l.capacity == 32768) l.capacity = 32767;
  }
  // With no points the capacity would be 0, and the divisions below would divide by zero.
  l.capacity = std::max<std::int64_t>(l.capacity, 1);
  l.blocks = CeilDiv(l.capacity * l.perSubfile * l.element, l.blockSize);
  // Bounds the subfile count so that the last one still starts at a block number within 16 bits.
  // One real channel at full capacity has 512 blocks, so 65534 / 512 + 1 = 128 subfiles or 2097152
  // points are allowed.
  const std::int64_t limit = ((65535 - 1) / l.blocks + 1) * l.capacity * l.perSubfile;
  // EASYEST writes a time subfile beside each channel's values, so each point counts twice per
  // channel.
  if (l.points * (easyest ? 2 * l.channels : l.channels) > limit) {
    l.points = limit / (easyest ? 2 * l.channels : l.channels);
    ShowMessageIdText(b, b.MainWindow, kTruncated, std::to_string(l.points * l.channels * l.element));
  }
  // Example: 40000 points of 2 integer channels have capacity 16384 and 512 blocks. That makes 2
  // full subfiles and a partial one of 7232 points, which fills 226 blocks.
  l.full = l.points / l.capacity;
  l.partialPoints = l.points % l.capacity;
  l.partialBlocks = l.partialPoints ? CeilDiv(l.partialPoints * l.perSubfile * l.element, l.blockSize) : 0;
  return l;
}

std::string AsystHeader(const AsystLayout& l, std::uint16_t typeWord) {
  const bool partial = l.partialPoints > 0;
  // For EASYEST a group of points is 2K subfiles, values and times of each channel, so 3 channels
  // with one full and one partial group make 12.
  const auto subfiles = static_cast<std::uint16_t>(l.full * l.multiplier + (partial ? l.multiplier : 0));
  std::uint16_t w[19] = {};
  w[0] = subfiles;
  w[2] = static_cast<std::uint16_t>(l.full * l.multiplier * l.blocks + (partial ? l.multiplier * l.partialBlocks : 0));
  w[3] = l.easyest ? 8 : 2;
  w[4] = w[5] = l.easyest ? 0x5959 : 0xA6A6;
  w[6] = static_cast<std::uint16_t>(l.easyest ? 38 : (19 + subfiles) * 2 + (partial ? 16 : 0));
  w[12] = l.easyest ? subfiles : static_cast<std::uint16_t>(l.full);
  w[13] = static_cast<std::uint16_t>(w[6] - 24);
  w[14] = static_cast<std::uint16_t>(l.blocks);
  w[15] = typeWord;
  w[16] = l.easyest ? 1 : 2;
  w[17] = static_cast<std::uint16_t>(l.capacity);
  w[18] = static_cast<std::uint16_t>(l.channels);
  std::string words;
  for (int k = 0; k < (l.easyest ? 18 : 19); ++k) PutU16(words, w[k]);
  // Integer division gives 1 for both formats: 9 / 8 for EASYEST and 3 / 2 for ASYST.
  const auto first = static_cast<std::uint16_t>((w[3] + 1) / (l.blockSize / 64));
  PutU16(words, first);
  if (!l.easyest) {
    std::uint16_t block = first;
    for (int k = 0; k < subfiles; ++k) {
      // A running total, so each entry is the block just behind subfile k. Two full subfiles of
      // 512 blocks and a partial one of 226 give 1, 513, 1025, 1251.
      block = static_cast<std::uint16_t>(block + (k < l.full ? l.blocks : l.partialBlocks));
      PutU16(words, block);
    }
    // These eight words describe the shorter last subfile; w[6] has already counted their 16
    // bytes.
    if (partial)
      for (std::uint16_t v : {std::uint16_t{1}, std::uint16_t{16}, static_cast<std::uint16_t>(l.partialBlocks), typeWord,
                              std::uint16_t{2}, static_cast<std::uint16_t>(l.partialPoints),
                              static_cast<std::uint16_t>(l.channels), std::uint16_t{1}})
        PutU16(words, v);
  }
  // The ASYST size is the larger of w[6] and the bytes really built, rounded up to 128. Two full
  // subfiles and a partial one give 60 and 62, hence 128.
  const std::size_t size = l.easyest ? 1024 : static_cast<std::size_t>(CeilDiv(std::max<std::int64_t>(w[6], static_cast<std::int64_t>(words.size())), 128) * 128);
  w[1] = static_cast<std::uint16_t>(size);
  // The size is known only after the word list is built, so word 1 went out as zero and is patched
  // here at byte 2.
  SetU16(words, 2, w[1]);
  words.resize(std::max(size, words.size()), '\0');
  return words;
}

void PutElement(std::string& s, const AsystLayout& l, double value) {
  if (l.real) {
    PutF32(s, value);
  } else {
    // The clamp must precede the cast, because converting a double outside the 16-bit range is
    // undefined.
    const double v = std::clamp(std::round(value), -32768.0, 32767.0);
    PutU16(s, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
  }
}

// Writes the header and comment fields, then one group of points after another. A group is held in
// memory because the reader delivers all channels of a point together, while the file wants all
// points of a channel together.
bool WriteAsyst(Browser& b, OutputFile& o, const OutputSpan& s, bool easyest) {
  const int k = static_cast<int>(s.Channels.size());
  const AsystLayout l = LayOutAsyst(b, s.Points, k, easyest);
  const auto typeWord = static_cast<std::uint16_t>(l.real ? 0x406 : 4);
  std::string out = AsystHeader(l, typeWord);
  out += Padded(b.Export.CommentBlock1, 64, ' ');
  out += Padded(b.Export.CommentLine2, 64, ' ');
  // Adds 384 bytes, which with the 1024 of the header and the two 64-byte comments make 1536, or
  // three blocks of 512.
  if (easyest) {
    out += std::string(128, ' ');
    out += std::string(64, ' ') + Padded("Subfile Offset = 0", 64, ' ');
    out += std::string(128, ' ');
  }
  if (!o.Write(out)) return false;

  PointReader reader(b, s.FirstScan);
  const double step = s.SamplesPerColumn * b.Header.SampleInterval * TimeUnit(b);
  const auto value = [&](std::uint16_t word, int ch) {
    return l.real ? Engineering(b, word, ch) : static_cast<double>(RawValue(word));
  };
  std::vector<double> values;  // one subfile's points, channel after channel
  std::int64_t point = 0;
  const std::int64_t groups = l.full + (l.partialPoints ? 1 : 0);
  for (std::int64_t g = 0; g < groups; ++g) {
    const std::int64_t m = g < l.full ? l.capacity : l.partialPoints;
    const std::int64_t blocks = g < l.full ? l.blocks : l.partialBlocks;
    // The data has to fill whole blocks. A partial EASYEST group of 904 reals is 3616 bytes, so 8
    // blocks with room for 1024 elements, 120 of them padding.
    const std::int64_t room = blocks * l.blockSize / l.element;  // elements of one subfile
    values.assign(static_cast<std::size_t>(m * k), 0.0);
    for (std::int64_t p = 0; p < m; ++p) {
      const std::vector<std::uint16_t>& w = reader.Next();
      // Turns rows into columns: with m = 100, point 5 of the second channel lands at index 105.
      for (int c = 0; c < k; ++c)
        values[static_cast<std::size_t>(c * m + p)] = value(w[static_cast<std::size_t>(s.Channels[static_cast<std::size_t>(c)])], s.Channels[static_cast<std::size_t>(c)]);
    }
    out.clear();
    if (!easyest) {
      for (double v : values) PutElement(out, l, v);
      // ASYST data is filled up with zeros; the EASYEST branch uses means instead.
      for (std::int64_t e = m * k; e < room; ++e) PutElement(out, l, 0);
    } else {
      for (int c = 0; c < k; ++c) {
        double sum = 0;
        for (std::int64_t p = 0; p < m; ++p) sum += values[static_cast<std::size_t>(c * m + p)];
        for (std::int64_t p = 0; p < m; ++p) PutElement(out, l, values[static_cast<std::size_t>(c * m + p)]);
        // Fills the block with the mean of the subfile's own points. The divisor m is at least 1,
        // since full groups have a capacity of 1 or more and a partial group exists only when
        // points remain.
        for (std::int64_t e = m; e < room; ++e) PutElement(out, l, sum / static_cast<double>(m));
        double timeSum = 0;
        for (std::int64_t p = 0; p < m; ++p) {
          // The variable point counts the points of earlier groups, so the time runs on from
          // subfile to subfile and does not restart at 0.
          const double t = static_cast<double>(point + p) * step;
          timeSum += t;
          PutElement(out, l, t);
        }
        for (std::int64_t e = m; e < room; ++e) PutElement(out, l, timeSum / static_cast<double>(m));
      }
    }
    // Advanced only after the group's time subfiles are built, because they use the old value as
    // their start.
    point += m;
    if (!o.Write(out)) return false;
  }
  return true;
}

// ---- the Kestra file with or without its header ----

// Header bytes 0..3 of an older-header output: the source's when nothing changes the timing, else refitted.
std::string OldTimingWords(Browser& b, const OutputSpan& s, bool visible) {
  const OpenFileState& f = b.File;
  const int k = static_cast<int>(s.Channels.size());
  // The fraction is the time per sample word. Writing one point per column makes that time longer
  // by SamplesPerColumn.
  std::uint32_t numerator = f.TimeNumerator * static_cast<std::uint32_t>(s.SamplesPerColumn);
  std::uint32_t denominator = f.TimeDenominator;
  // Fewer written channels must still take the same time per scan. With 2 of 8 channels, 1/1000
  // becomes 8/2000 = 1/250, and both 8 * 1/1000 and 2 * 1/250 are 0.008.
  if (visible) {
    numerator *= static_cast<std::uint32_t>(f.ChannelCount);
    denominator *= static_cast<std::uint32_t>(k);
  }
  std::int32_t fitted = FitTimingFraction(denominator, numerator, kOldChannels);
  // A negative result marks an inexact fit. The user is told which kind it was, then the sign is
  // removed, as the header field holds only the size.
  if (fitted < 0) {
    // The marker for a denominator that was fitted to 0. It must be replaced before the packing
    // below, and the header then says 1/1.
    if (denominator == 0x3FFFF) {
      ShowMessageId(b, b.MainWindow, kTooLowRate);
      denominator = 1;
    } else {
      ShowMessageId(b, b.MainWindow, kDegradedTiming);
    }
    fitted = -fitted;
  }
  // Packs the channel count into bits 0 to 4 and the numerator above it. Bit 15 is kept free for
  // the 17th bit of the denominator: numerator 3, 4 channels and denominator 70000 (0x11170) give
  // 0x8064 and 0x1170.
  auto word0 = static_cast<std::uint16_t>(((static_cast<std::uint32_t>(fitted) << 5) | static_cast<std::uint32_t>(k)) & 0x7FFF);
  if (denominator & 0x10000) word0 |= 0x8000;
  std::string out;
  PutU16(out, word0);
  PutU16(out, static_cast<std::uint16_t>(denominator & 0xFFFF));
  return out;
}

// The sample words of the span, point by point.
bool WriteSampleWords(Browser& b, OutputFile& o, const OutputSpan& s, bool visible) {
  PointReader reader(b, s.FirstScan);
  std::string out;
  out.reserve(32768);
  for (std::int64_t p = 0; p < s.Points; ++p) {
    const std::vector<std::uint16_t>& w = reader.Next();
    for (std::size_t k = 0; k < s.Channels.size(); ++k) {
      std::uint16_t word = w[static_cast<std::size_t>(s.Channels[k])];
      if (visible) {
        // The written channels have their own first channel.
        if ((word & 3) == 1) word = static_cast<std::uint16_t>(word & ~1);
        // Low bits 01 were cleared just above and come back only on the first written channel.
        // 0x1235 becomes 0x1234 on a later channel and stays 0x1235 on the first; 0x1236 is
        // untouched because bit 1 is set.
        if (k == 0 && !(word & 2)) word |= 1;
      }
      PutU16(out, word);
    }
    // Collects about 32 KiB before a Write; what remains goes out after the loop.
    if (out.size() >= 32768) {
      if (!o.Write(out)) return false;
      out.clear();
    }
  }
  return o.Write(out);
}

// Kinds '2' and '8' (with a header) and '3' (the words alone); true when the save failed.
bool WriteBinary(Browser& b, SaveAsJob& job, const OutputSpan& s) {
  OutputFile& o = *job.Output;
  // WriteSampleWords returns true on success, this function true on failure, hence the negation.
  if (job.Kind == kWordsKind) return !WriteSampleWords(b, o, s, job.VisibleOnly);
  const bool copying = b.Header.DataByteCount != 0;
  if (copying && ReopenForAccess(b, AccessMode::ReadForCopy)) return true;
  // From here on errors are collected and not returned at once, because the source file has to be
  // reopened for reading at the end whatever happened.
  bool failed = false;
  if (!b.File.CurrentHeader) {
    // With all samples and all channels kept the timing is unchanged, so the four source bytes can
    // be copied without refitting.
    const bool asIs = s.SamplesPerColumn == 1 && !job.VisibleOnly;
    std::string head;
    if (asIs) {
      std::uint8_t bytes[4] = {};
      HANDLE h = AcquireDataHandle(b);
      if (!ReadAt(h, 0, bytes, 4)) ReportDiskError(b);
      ReleaseDataHandle(b);
      head.assign(reinterpret_cast<const char*>(bytes), 4);
    } else {
      head = OldTimingWords(b, s, job.VisibleOnly);
    }
    head.append(1024, '\0');  // the mark index is not kept
    for (const auto& gain : b.File.OldGainText) head.append(reinterpret_cast<const char*>(gain.data()), gain.size());
    for (std::int16_t range : b.File.OldRangeMilliVolts) PutU16(head, static_cast<std::uint16_t>(range));
    failed = !o.Write(head) || !WriteSampleWords(b, o, s, job.VisibleOnly);
  } else {
    SaveAsOutput out;
    // Handle flushes the buffer before giving the handle out, so the header routine can write
    // directly without overtaking buffered bytes.
    out.File = o.Handle();
    out.StartScan = s.FirstScan;
    // The end is exclusive: first scan 100 with 50 points of 4 samples each ends at 300.
    out.EndScan = s.FirstScan + s.Points * s.SamplesPerColumn;
    out.SamplesPerColumn = s.SamplesPerColumn;
    out.Channels = s.Channels;
    out.VisibleOnly = job.VisibleOnly;
    // The order is the file's layout, and || stops at the first failure. The Flush is needed
    // because CopyTrailerAndTexts is given the raw handle: words still in the buffer would
    // otherwise land behind its output.
    failed = WriteOutputHeader(b, out) || !WriteSampleWords(b, o, s, job.VisibleOnly) || !o.Flush() ||
             CopyTrailerAndTexts(b, out);
  }
  if (copying) ReopenForReading(b);
  return failed;
}

// Kind '6' of an older-header file: its timing, the span's file offsets, the screen and every channel's
// calibration, then the comment and the name.
std::string OldHardCopy(Browser& b) {
  const OpenFileState& f = b.File;
  const OutputSpan s = SpanOf(b, false);
  std::string out;
  auto word0 = static_cast<std::uint16_t>(((f.TimeNumerator << 5) | static_cast<unsigned>(f.ChannelCount)) & 0xFFFF);
  if (f.TimeDenominator & 0x10000) word0 |= 0x8000;
  PutU16(out, word0);
  PutU16(out, static_cast<std::uint16_t>(f.TimeDenominator & 0xFFFF));
  PutU16(out, static_cast<std::uint16_t>(s.SamplesPerColumn));
  PutU32(out, b.Header.HeaderSize);
  PutU32(out, static_cast<std::uint32_t>(b.Header.HeaderSize + 2 * s.FirstWord));
  // Points just behind the last point, a whole column of all channels further on. Last word 40
  // with 4 channels and 10 samples per column gives 2 * 80 = 160 bytes past the header.
  PutU32(out, static_cast<std::uint32_t>(b.Header.HeaderSize + 2 * (s.LastWord + std::int64_t{s.SamplesPerColumn} * f.ChannelCount)));
  PutU16(out, static_cast<std::uint16_t>(b.View.ScreenFormat + 1));
  const int height = b.View.PlotHeight - 1;
  PutU16(out, static_cast<std::uint16_t>(height));
  // The table has a fixed number of entries whatever the file's channel count; missing channels
  // get scale 0, so later fields keep their place.
  for (int ch = 0; ch < kOldChannels; ++ch) {
    const double scale = static_cast<std::size_t>(ch) < b.Header.Channels.size() ? b.Header.Channels[static_cast<std::size_t>(ch)].DisplayScale : 0.0;
    // Turns the scale into a share of the plot height: 0.5 with a PlotHeight of 401 gives 200.
    PutU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(std::round(scale * height), -32768.0, 32767.0))));
  }
  for (int ch = 0; ch < kOldChannels; ++ch)
    PutU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(b.Screen.OffsetWord[static_cast<std::size_t>(ch)], -32768, 32767))));
  for (std::int16_t range : f.OldRangeMilliVolts) PutU16(out, static_cast<std::uint16_t>(range));
  // The channels' calibration as the .CAL file's tables hold it.
  std::string units, slopes, intercepts;
  for (int ch = 0; ch < kOldChannels; ++ch) {
    const bool real = static_cast<std::size_t>(ch) < b.Header.Channels.size() && ch < f.ChannelCount;
    const kestra::ChannelEntry e = real ? b.Header.Channels[static_cast<std::size_t>(ch)] : kestra::ChannelEntry{};
    // Five bytes per channel, four of units and a NUL. Entries past the file's channels are filled
    // with NULs where real ones get blanks.
    units += Padded(kestra::UnitsTagText(e).substr(0, 4), 4, real ? ' ' : '\0') + '\0';
    // Writes the double as two 32-bit halves, lower one first, which gives its eight bytes in
    // little-endian order.
    PutU32(slopes, static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(e.Slope)));
    PutU32(slopes, static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(e.Slope) >> 32));
    PutU32(intercepts, static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(e.Intercept)));
    PutU32(intercepts, static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(e.Intercept) >> 32));
  }
  // The loop filled three strings side by side because the file wants whole tables, one after the
  // other, and not one record per channel.
  out += units + slopes + intercepts;
  // One byte more than the longest text kept, so a NUL ends it even at 80 characters.
  out += Padded(b.Export.HardCopyComment.substr(0, 80), 81, '\0');
  out += Padded(b.File.DataFileName.substr(0, 79), 80, '\0');
  return out;
}

// Kind '6': what a later printout needs to find the span again.
bool WriteHardCopy(Browser& b, OutputFile& o) {
  if (!b.File.CurrentHeader) return o.Write(OldHardCopy(b));
  std::string head;
  head.append(Padded(b.Export.HardCopyComment.substr(0, 79), 80, '\0'));
  head.append(Padded(b.File.DataFileName.substr(0, 79), 80, '\0'));
  const bool copying = b.Header.DataByteCount != 0;
  if (copying && ReopenForAccess(b, AccessMode::ReadForCopy)) return false;
  // Has to come before the header words are read for output, so that they and the tail are taken
  // after this update.
  StoreViewStateInHeader(b);
  PutU16(head, b.Header.ChannelCountWord);
  PutU16(head, b.Header.SampleTimeDenominator);
  bool ok = o.Write(head);
  if (ok) {
    // Handle flushes the part written above, so the tail follows it. A failed flush is not seen in
    // the handle itself, but it sticks in the OutputFile and makes SaveAsFile's own Flush fail.
    HANDLE h = o.Handle();
    ok = h && !WriteHeaderTail(h, b.Header, std::max(b.File.ChannelCount, 1));
  }
  if (copying) ReopenForReading(b);
  return ok;
}

// ---- nSoft DAC ----

struct ChannelStats {
  std::int64_t sum = 0;
  // A raw value is at most 8192 in size and its square 2^26, so 2^38 points fit before this
  // overflows.
  std::uint64_t squares = 0;
  // The starting values are the wrong way round on purpose: the first value added replaces both.
  int min = std::numeric_limits<int>::max(), max = std::numeric_limits<int>::min();
  std::int64_t minAt = 0, maxAt = 0;
  void Add(int v, std::int64_t point) {
    sum += v;
    squares += static_cast<std::uint64_t>(static_cast<std::int64_t>(v) * v);
    // The strict comparison keeps the first position when the same extreme comes again; the
    // maximum works likewise.
    if (v < min) {
      min = v;
      minAt = point;
    }
    if (v > max) {
      max = v;
      maxAt = point;
    }
  }
};

std::string DacHeader(Browser& b, const OutputSpan& s, int ch) {
  // Starts as 512 zero bytes: SetText relies on that for its padding, and fields that are not set
  // stay zero.
  std::string h(512, '\0');
  const double u = TimeUnit(b);
  const double interval = s.SamplesPerColumn * b.Header.SampleInterval * u;
  SetF32(h, 0, static_cast<double>(s.Points));
  // An interval of 0 gives rate 0 and not a division by zero.
  SetF32(h, 4, interval > 0 ? 1.0 / interval : 0.0);
  SetF32(h, 8, static_cast<double>(s.FirstWord) * 2 * b.File.SecondsPerByte * u);
  SetF32(h, 12, interval);
  SetU16(h, 128, 1);
  SetU16(h, 130, 3);
  SetU16(h, 134, 0xFFFE);
  SetU16(h, 148, 0xFFFE);
  // The source name fits its 96 bytes, the annotation at 356 stays whole.
  SetText(h, 260, kestra::Utf8ToCp437(b.File.DataFileName), 96);
  SetText(h, 356, StoredAnnotation(b, ch), 24);
  if (static_cast<std::size_t>(ch) < b.Header.Channels.size())
    SetText(h, 432, kestra::UnitsTagText(b.Header.Channels[static_cast<std::size_t>(ch)]), 7);
  SetText(h, 448, Milliseconds(b) ? "ms" : "Secs", 8);
  return h;
}

// Derives the calibrated statistics from integer sums, so the samples need not be read twice. Raw
// values 1 and 3 with slope 2 and intercept 1 stand for 3 and 7: the mean is 2 * 2 + 1 = 5 and the
// mean square 29.
void PutStatistics(const Browser& b, std::string& h, const ChannelStats& st, std::int64_t points, int ch) {
  const kestra::ChannelEntry* e =
      static_cast<std::size_t>(ch) < b.Header.Channels.size() ? &b.Header.Channels[static_cast<std::size_t>(ch)] : nullptr;
  const double slope = e ? e->Slope : 0, intercept = e ? e->Intercept : 0;
  const auto n = static_cast<double>(points);
  const double sum = static_cast<double>(st.sum), squares = static_cast<double>(st.squares);
  SetF32(h, 16, sum / n * slope + intercept);
  // Rounding can take the sums a little below zero: no NaN in the header.
  const double variance = points > 1 ? std::max(0.0, (squares - sum * sum / n) / (n - 1)) : 0.0;
  // The intercept shifts all values alike and leaves the spread unchanged; the slope counts by its
  // size alone.
  SetF32(h, 20, std::sqrt(variance) * std::fabs(slope));
  const bool negative = slope < 0;
  // A negative slope turns the order round: the smallest raw value becomes the highest calibrated
  // one, and the positions must be swapped with it.
  const int high = negative ? st.min : st.max, low = negative ? st.max : st.min;
  const std::int64_t highAt = negative ? st.minAt : st.maxAt, lowAt = negative ? st.maxAt : st.minAt;
  const double highValue = high * slope + intercept, lowValue = low * slope + intercept;
  SetF32(h, 32, highValue);
  SetF32(h, 36, lowValue);
  // Expands the mean of (raw * slope + intercept) squared, so that the two sums are enough.
  const double meanSquare = ((squares * slope + 2 * sum * intercept) * slope + intercept * intercept * n) / n;
  SetF32(h, 68, std::sqrt(std::max(0.0, meanSquare)));
  SetU16(h, 180, 1);
  // Positions are counted back from the last point: of 100 points, index 0 gives 99 and index 99
  // gives 0.
  const auto back = [&](std::int64_t at) { return static_cast<double>(points - 1 - at); };
  SetF32(h, 500, back(highAt));
  SetF32(h, 504, back(lowAt));
  // The position of the extreme with the larger absolute value; on a tie the high one is taken.
  SetF32(h, 508, std::fabs(highValue) >= std::fabs(lowValue) ? back(highAt) : back(lowAt));
}

// One channel's file after NextChannelFile made it; false on a failed write.
bool WriteDacChannel(Browser& b, OutputFile& o, const OutputSpan& s, int ch) {
  std::string header = DacHeader(b, s, ch);
  // This first copy holds the place of the 512 bytes. The statistics are known only after all
  // points were read, and the header is then written again over it.
  if (!o.Write(header)) return false;
  PointReader reader(b, s.FirstScan);
  ChannelStats st;
  std::string data;
  for (std::int64_t p = 0; p < s.Points; ++p) {
    const std::uint16_t word = reader.Next()[static_cast<std::size_t>(ch)];
    st.Add(RawValue(word), p);
    PutF32(data, Engineering(b, word, ch));
    if (data.size() >= 32768) {
      if (!o.Write(data)) return false;
      data.clear();
    }
  }
  const std::int64_t bytes = 512 + 4 * s.Points;
  // Fills the file to a multiple of 512. Ten points make 552 bytes and need 472 more; the outer
  // remainder turns 512 into 0 when the length already fits.
  data.append(static_cast<std::size_t>((512 - bytes % 512) % 512), '\0');
  if (!o.Write(data)) return false;
  PutStatistics(b, header, st, s.Points, ch);
  // Handle must come before the seek, since it flushes the last samples. Flushed after the move to
  // the start, they would overwrite the header.
  HANDLE h = o.Handle();
  DWORD written = 0;
  return h && SetFilePointer(h, 0, nullptr, FILE_BEGIN) == 0 &&
         WriteFile(h, header.data(), static_cast<DWORD>(header.size()), &written, nullptr) && written == header.size();
}

// Kind ':'; false when the save ended early (after its message).
bool WriteChannelFiles(Browser& b, SaveAsJob& job, const OutputSpan& s) {
  ChannelFiles files;
  files.Pattern = job.Name;
  files.Channels = s.Channels;
  for (;;) {
    // Each call first commits the file of the previous round, so the last channel's file is
    // committed by the call that returns -1.
    const int next = NextChannelFile(b, files);
    if (next == -1) return true;
    if (next == -2) return false;
    if (!WriteDacChannel(b, *files.File, s, files.Channel)) {
      // Only the current file is dropped; files of earlier channels are already committed and
      // stay.
      files.File->Discard();
      ShowMessageIdText(b, b.MainWindow, kCannotClose, ChannelFileName(files.Pattern, files.Channel));
      return false;
    }
  }
}

// The wait cursor and the capture while a save runs.
class BusyWindow {
 public:
  explicit BusyWindow(HWND w) : m_w(w) {
    if (m_w) SetCapture(m_w);
    m_cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  }
  ~BusyWindow() {
    // SetCursor returned the earlier cursor, or null if there was none; the arrow then takes its
    // place.
    SetCursor(m_cursor ? m_cursor : LoadCursor(nullptr, IDC_ARROW));
    if (m_w) ReleaseCapture();
  }
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

 private:
  HWND m_w;
  HCURSOR m_cursor = nullptr;
};

}  // namespace

// Puts the one-based channel number over the end of the base name, which keeps its length if it is
// long enough. "RUN.DAC" with channel 4 becomes "R05.DAC".
std::string ChannelFileName(const std::string& name, int channel) {
  const std::size_t slash = name.find_last_of("\\/");
  const std::size_t base_start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a folder, so such a name counts as having no extension.
  if (dot == std::string::npos || dot < base_start) dot = name.size();
  const int number = channel + 1;
  std::string digits = {static_cast<char>('0' + number / 10 % 10), static_cast<char>('0' + number % 10)};
  std::string base = name.substr(base_start, dot - base_start);
  // Two digits were built above; from 100 on the third is put in front, so 105 goes from "05" to
  // "105".
  if (number >= 100) digits.insert(digits.begin(), static_cast<char>('0' + number / 100));
  // A base no longer than the digits is replaced by them: "AB" gives "05".
  const std::size_t keep = base.size() > digits.size() ? base.size() - digits.size() : 0;
  base = base.substr(0, keep) + digits;
  return name.substr(0, base_start) + base + name.substr(dot);
}

std::vector<int> OutputChannels(const Browser& b, bool visibleOnly) {
  std::vector<int> channels;
  const int n = b.File.ChannelCount;
  if (!visibleOnly) {
    for (int ch = 0; ch < n; ++ch) channels.push_back(ch);
    return channels;
  }
  // The limit of 32 bounds the index into StripChannels below.
  const int slots = std::clamp(b.Screen.WaveformSlots, 0, 32);
  for (int slot = 0; slot < slots; ++slot) {
    const int ch = b.Header.StripChannels[static_cast<std::size_t>(slot)];
    // Channels come in the order of their slots, not of the file, and one shown in two slots is
    // listed twice. Slots naming a channel the file does not have are skipped.
    if (ch < n) channels.push_back(ch);
  }
  return channels;
}

OutputSpan SpanOf(const Browser& b, bool visibleOnly) {
  OutputSpan s;
  s.FileChannels = std::max(b.File.ChannelCount, 1);
  s.SamplesPerColumn = std::max(b.View.SamplesPerColumn, 1);
  // Cursor and time marker may stand in either order; the smaller is the start, and negative
  // positions count as 0.
  s.FirstWord = std::max<std::int64_t>(std::min(b.View.CursorWord, b.View.TimeMarkerWord), 0);
  s.LastWord = std::max<std::int64_t>(std::max(b.View.CursorWord, b.View.TimeMarkerWord), 0);
  s.FirstScan = s.FirstWord / s.FileChannels;
  // Both ends count, hence the + 1. Words 0 to 80 with 4 channels and 10 samples per column give
  // 80 / 40 + 1 = 3 points; a remainder is dropped.
  s.Points = (s.LastWord - s.FirstWord) / (static_cast<std::int64_t>(s.SamplesPerColumn) * s.FileChannels) + 1;
  s.Channels = OutputChannels(b, visibleOnly);
  return s;
}

// Returns true on failure, the opposite of the writers it calls, so their results are negated. A
// missing output and an unknown kind count as failures too.
bool ExportText(Browser& b, SaveAsJob& job) {
  if (!job.Output) return true;
  const OutputSpan s = SpanOf(b, job.VisibleOnly);
  OutputFile& o = *job.Output;
  switch (job.Kind) {
    case kAsciiKind: return !WriteAscii(b, o, s);
    case kSpreadsheetKind: return !WriteSpreadsheet(b, o, s);
    case kDadispKind: return !WriteDadisp(b, o, s);
    case kAsystKind: return !WriteAsyst(b, o, s, false);
    case kEasyestKind: return !WriteAsyst(b, o, s, true);
    default: return true;
  }
}

// Commits the file in hand, then opens the next channel's. Returns 0 with a file open, -1 when all
// channels are done and -2 after a failure already shown to the user.
int NextChannelFile(Browser& b, ChannelFiles& files) {
  if (files.File) {
    const bool committed = files.File->Commit();
    files.File.reset();
    if (!committed) {
      ShowMessageIdText(b, b.MainWindow, kCannotClose, ChannelFileName(files.Pattern, files.Channel));
      return -2;
    }
  }
  if (files.Next >= files.Channels.size()) return -1;
  files.Channel = files.Channels[files.Next++];
  const std::string name = ChannelFileName(files.Pattern, files.Channel);
  files.File = std::make_unique<OutputFile>(name);
  if (!files.File->Open()) {
    files.File.reset();
    ShowMessageIdText(b, b.MainWindow, kCannotOpen, name);
    return -2;
  }
  return 0;
}

int SaveAsFile(Browser& b, SaveAsJob& job) {
  // Lives until the function returns, so cursor and capture are given back on each exit.
  BusyWindow busy(b.MainWindow);
  const OutputSpan s = SpanOf(b, job.VisibleOnly);
  // This kind makes its own file per channel and needs no job.Output, so it must branch off before
  // the null test.
  if (job.Kind == kDacKind) return WriteChannelFiles(b, job, s) ? 0 : 1;
  if (!job.Output) return 1;
  bool failed = false;
  switch (job.Kind) {
    case kAsciiKind:
    case kSpreadsheetKind:
    case kDadispKind:
    case kAsystKind:
    case kEasyestKind: failed = ExportText(b, job); break;
    case kBinaryKind:
    case kCalcKind:
    case kWordsKind: failed = WriteBinary(b, job, s); break;
    case kHardCopyKind: failed = !WriteHardCopy(b, *job.Output); break;
    default: failed = true;
  }
  // Flushing here, ahead of Commit, lets a failed write be told apart from a failed close or
  // rename in the message.
  if (failed || !job.Output->Flush()) {
    job.Output->Discard();
    ShowMessageIdText(b, b.MainWindow, kCannotWrite, job.Name);
    return 1;
  }
  if (!job.Output->Commit()) {
    ShowMessageIdText(b, b.MainWindow, kCannotClose, job.Name);
    return 1;
  }
  // The output of an older-header file takes its calibration along in a .CAL file of its own.
  if (job.Kind == kBinaryKind && !b.File.CurrentHeader && (b.File.CalibrationChanged || b.File.CalLoaded) &&
      WriteCalFile(b, WithExtension(job.Name, "CAL")) != 1)
    return 1;
  return 0;
}

}  // namespace kestraex
