// OpenDataFile, CheckHeader, RefreshDataFile and the steps they share.
#include "browser/files/OpenDataFile.h"

#include "browser/dialogs/Launcher.h"
#include "browser/files/DataFileAccess.h"
#include "browser/files/MarkCache.h"
#include "browser/files/OldHeader.h"
#include "browser/packed/PackedReader.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/state/ChannelScaling.h"
#include "browser/xy/XyPane.h"
#include "browser/text/NumberText.h"
#include "platform/services/FileHandles.h"
#include "platform/services/Volumes.h"
#include "platform/win/Input.h"
#include "platform/win/LastError.h"
#include "recorder/kestra/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestraex {

namespace {

constexpr std::uint64_t kOldHeaderSize = kestra::kStandardHeaderSize;

// A failure that ends the open: the file is closed and the result goes back to the caller.
int Illegal(Browser& b, std::uint64_t offset) {
  ShowMessageIdText(b, b.MainWindow, 7, std::to_string(offset));
  CloseDataHandle(b);
  return 13;
}

int ReadFailure(Browser& b) {
  // Taken first, because showing the message can change the last error. A short read may leave no
  // error, and -1 then keeps the result from looking like success.
  const DWORD error = GetLastError();
  ShowMessageIdText(b, b.MainWindow, 1, b.File.DataFileName);
  CloseDataHandle(b);
  return error ? static_cast<int>(error) : -1;
}

// A dot counts as an extension only behind the last backslash: C:\runs.old\test becomes
// C:\runs.old\test.CAL.
std::string CalNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('\\');
  const std::size_t dot = path.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? path.substr(0, dot) : path) + ".CAL";
}

// Step 1: what opening resets, and the defaults of the parameter file that a header may not override.
void ResetForOpen(Browser& b) {
  // Only the name outlives the reset. The data handle is wiped along with the rest, so it must
  // have been closed before.
  const std::string name = b.File.DataFileName;
  b.File = OpenFileState{};
  b.File.DataFileName = name;
  b.PackedReader.Packed = false;  // the buffers stay for the next packed file
  for (auto& units : b.File.UnitsTable) units = {'V', 'o', 'l', 't', 0};
  b.File.ReadBlockSize = b.Params.byte(param::SmallReadBuffer) ? 512 : 32768;

  // The plot size belongs to the window, not to the file, and is carried over.
  ViewState view;
  view.PlotWidth = b.View.PlotWidth;
  view.PlotHeight = b.View.PlotHeight;
  b.View = view;

  b.Header = kestra::TavisHeader{};
  b.Header.Channels.assign(kMaxEntries + 1, kestra::ChannelEntry{});
  for (std::size_t s = 0; s < b.Header.StripChannels.size(); ++s)
    b.Header.StripChannels[s] = s < 8 ? b.Params.byte(param::StripChannels + s) : static_cast<std::uint8_t>(s);
  // Calibration points and the entries saved by a switch to input units belong to the file shown.
  b.Cal.ResetPoints();
  b.Cal.SavedEntries.clear();
  FreeXYMemory(b);
}

// The view state a current header saved.
void LoadViewState(Browser& b, std::uint64_t scans) {
  const kestra::TavisHeader& h = b.Header;
  ViewState& v = b.View;
  const int n = b.File.ChannelCount;
  // One signed number holds both directions: 4 means four samples per column, -4 four columns per
  // sample.
  v.SamplesPerColumn = h.Compression < 0 ? 1 : h.Compression;
  v.ColumnsPerSample = h.Compression < 0 ? -h.Compression : 1;
  const std::uint64_t lastScan = scans > 0 ? scans - 1 : 0;
  // Saved positions are scans and become word positions here: scan 500 of 4 channels is word 2000.
  // The limit keeps a cursor inside a file that has become shorter.
  v.CursorWord = static_cast<std::int64_t>(std::min<std::uint64_t>(h.CursorScan, lastScan) * n);
  v.TimeMarkerWord = static_cast<std::int64_t>(std::min<std::uint64_t>(h.TimeMarkerScan, lastScan) * n);
  v.CursorColumn = h.CursorColumn;
  v.DataCursorOn = h.DisplayFlags & 0x01;
  v.DataDisplayOn = h.DisplayFlags & 0x02;
  v.LiveDisplayOn = h.DisplayFlags & 0x04;
  v.TimeMarkerOn = h.DisplayFlags & 0x08;
  // A saved marker is drawn in strip 1's channel; its values are read when a readout first needs them.
  b.Screen.TimeMarkerChannel = h.StripChannels[0] < n ? h.StripChannels[0] : 0;
  b.Screen.TMValuesRead = false;
  v.EofDisplayOn = h.DisplayFlags & 0x10;
  v.LayoutOffset = h.DisplayFlags & 0x40;
  v.EventMarksOn = h.DisplayFlags & 0x80;
  v.GridsOn = h.DisplayFlags2 & 0x01;
  v.UserAnnotationOn = h.DisplayFlags2 & 0x02;
  v.LabelKind = (h.DisplayFlags2 >> 2) & 3;
  v.CompressedDisplay = (h.DisplayFlags2 >> 4) & 0xF;
  v.SelectedStrip = h.SelectedStrip == 0xFF ? -1 : static_cast<std::int8_t>(h.SelectedStrip);
  v.PaletteNumber = h.DisplayFlags3 & 0xF;
  v.TimeReadoutKind = (h.DisplayFlags3 >> 4) & 3;
  v.Direction = (h.DisplayFlags3 & 0x40) ? -1 : 1;
  v.DisplayOption = h.DisplayFlags3 & 0x80;
  v.LiveKind = (h.FileFlags >> 10) & 3;
  v.MarkerKind = (h.FileFlags >> 12) & 3;
}

// Uses the unpacked extent, so packed and plain files count alike; DataEnd must be set first.
std::uint64_t ScansOf(const Browser& b) {
  if (b.File.BytesPerScan <= 0 || b.File.DataEnd < b.Header.HeaderSize) return 0;
  return (b.File.DataEnd - b.Header.HeaderSize) / static_cast<std::uint64_t>(b.File.BytesPerScan);
}

// The stored sections must lie inside the file; 0, or the offset of the count at fault.
std::uint64_t SectionOutside(const kestra::TavisHeader& h, std::uint64_t stored, std::uint64_t length) {
  // Summed in 64 bits, so that large 32-bit counts cannot wrap and pass the test. The results 8,
  // 12 and 16 are the header offsets of the sample, trailer and annotation counts.
  std::uint64_t end = std::uint64_t{h.HeaderSize} + stored;
  if (end > length) return 8;
  end += h.TrailerByteCount;
  if (end > length) return 12;
  end += h.AnnotationByteCount;
  if (end > length) return 16;
  return 0;
}

// A finished file's extent: the packed set-up, the section-size test against the stored bytes, DataFileEnd and
// DataEnd; 0, or the offset of the count at fault.
int SetDataExtent(Browser& b) {
  const kestra::TavisHeader& h = b.Header;
  OpenFileState& f = b.File;
  // A packed file's count is of whole unpacked scans; anything else cannot be laid out.
  if ((h.FileFlags & 0x4000) && f.BytesPerScan > 0 && h.DataByteCount % static_cast<unsigned>(f.BytesPerScan) != 0)
    return 8;
  // Has to run before the stored size is chosen, which depends on Packed and StoredBytes.
  SetupPacked(b);
  const std::uint64_t stored = b.PackedReader.Packed ? b.PackedReader.StoredBytes : h.DataByteCount;
  if (std::uint64_t offset = SectionOutside(h, stored, f.FileLength)) return static_cast<int>(offset);
  // With a 1156-byte header, 8000 unpacked and 5000 stored bytes, DataFileEnd is 6156 and DataEnd
  // 9156. Trailer and annotations are found from the first, scans are counted to the second.
  f.DataFileEnd = std::uint64_t{h.HeaderSize} + stored;
  f.DataEnd = std::uint64_t{h.HeaderSize} + h.DataByteCount;
  return 0;
}

// Step 10's timing; 0, or the result of the failure report.
int SetTiming(Browser& b) {
  kestra::TavisHeader& h = b.Header;
  OpenFileState& f = b.File;
  const std::uint16_t word0 = h.ChannelCountWord;
  double interval = 0;
  // With no bits above the channel count, the second word is a rate code.
  if ((word0 & ~f.ChannelMask) == 0) {
    const int c = std::min<int>(h.SampleTimeDenominator, 34);
    // Code 12 gives (3 + 1) * 10 = 40 samples per second over all channels, so 4 channels have an
    // interval of 0.1 s.
    f.TotalRate = (c % 9 + 1) * std::pow(10.0, c / 9);
    f.SecondsPerByte = 1.0 / (2.0 * f.TotalRate);
    f.TimeNumerator = 1;
    f.TimeDenominator = static_cast<std::uint32_t>(f.TotalRate);
    interval = f.ChannelCount / f.TotalRate;
  } else {
    // Zero is refused unless the top bit of the first word is set, which adds 65536 to the
    // denominator.
    if (h.SampleTimeDenominator == 0 && !(word0 & 0x8000)) return Illegal(b, 2);
    interval = LegacySampleTime(b, word0, h.SampleTimeDenominator);
    f.SecondsPerByte = interval / f.BytesPerScan;
    f.TotalRate = interval > 0 ? f.ChannelCount / interval : 0;
  }
  // A current header stores its own interval, which overrides the one derived from the two words.
  if (f.CurrentHeader) {
    f.SecondsPerByte = h.SampleInterval / f.BytesPerScan;
  } else {
    h.SampleInterval = interval;
    const std::uint64_t scans = ScansOf(b);
    // The first and last scans are one interval less apart than the number of scans: 1001 scans at
    // 0.01 s span 10 s. The limit keeps the conversion to 32 bits in range.
    const double span = (scans > 0 ? static_cast<double>(scans - 1) : 0.0) * interval;
    h.StartTime = h.EndTime - static_cast<std::uint32_t>(std::min(span, 4294967295.0));
  }
  return 0;
}

// The saved split screen and transform view.
void RestoreSavedDisplay(Browser& b) {
  const kestra::TavisHeader& h = b.Header;
  ViewState& v = b.View;
  v.SplitState = std::min(h.SplitSettings & 0x3F, 16);
  v.PowerSmoothing = (h.TransformDisplay >> 4) & 0xF;
  // Smoothing 0 means that no transform view was saved, and its fields keep their reset values.
  if (v.PowerSmoothing != 0) {
    v.FirstFrequencyBin = h.TransformSettings & 0x1FFF;
    v.WindowType = ((h.TransformSettings >> 14) & 3) + 1;
    const int code = h.TransformDisplay & 0xF;
    // One code covers both directions: 0, 1 and 2 are zooms of 4, 3 and 2, while 3 and above are
    // compressions of 1 and up.
    v.FrequencyCompression = code > 2 ? code - 2 : 1;
    v.FrequencyZoom = code > 2 ? 1 : 4 - code;
    v.MagEngrUnits = h.FileFlags & 0x8000;
  }
  if (v.SplitState != 0) {
    v.TransformMode = h.TransformSettings & 0x2000;
    const int pane = (h.SplitSettings >> 6) & 3;
    v.PaneValue = pane > 2 ? 0 : pane;
    v.CursorColumn = h.CursorColumn;
    v.LeftLimit = h.LeftLimitColumn;
    v.RightLimit = h.RightLimitColumn;
  }
}

// Scroll Lock shows the layout option; the key is toggled when the two differ.
void MirrorScrollLock(bool on) {
  // The low bit of GetKeyState is the toggle state, not whether the key is held down.
  const bool lit = (GetKeyState(VK_SCROLL) & 1) != 0;
  if (lit == on) return;
  // The lock changes only through a simulated key stroke, a press followed by a release.
  keybd_event(static_cast<BYTE>(VK_SCROLL), 0x46, 0, 0);
  keybd_event(static_cast<BYTE>(VK_SCROLL), 0x46, KEYEVENTF_KEYUP, 0);
}

// Step 10, for every kind of file.
int FinishOpen(Browser& b) {
  kestra::TavisHeader& h = b.Header;
  OpenFileState& f = b.File;
  // Needs the data extent and MarksExist, which the header steps have set by now; it also empties
  // the mark window.
  ResetMarkIndex(b);

  // Folds the factor into the other two numbers without changing the total: factor 2 with 1
  // waveform in 4 strips becomes 2 waveforms in 4 strips, with 2 waveforms in 4 strips it becomes
  // 8 strips.
  const int factor = h.FormatFactor & 3;
  if (factor >= 2) {
    if (h.WaveformsPerStrip == 1)
      h.WaveformsPerStrip = static_cast<std::uint8_t>(factor);
    else
      h.StripCount = static_cast<std::uint8_t>(h.StripCount * factor);
    h.FormatFactor = static_cast<std::uint8_t>((h.FormatFactor & ~3) | 1);
  }

  for (int i = 0; i < f.ChannelCount; ++i) {
    kestra::ChannelEntry& e = h.Channels[static_cast<std::size_t>(i)];
    // Tested before clamping, since a clamp would let NaN through.
    const double scale = std::isfinite(e.DisplayScale) ? e.DisplayScale : 1.0;
    e.DisplayScale = static_cast<float>(ClampDisplayScale(scale, b.View.PlotHeight));
    const double offset = std::isfinite(e.DisplayOffset) ? e.DisplayOffset : 0.0;
    e.DisplayOffset = static_cast<float>(std::clamp(offset, -0.5, 0.5));
    // Older files get their input and gain code here, from the texts and ranges LoadOldHeader
    // stored.
    if (!f.CurrentHeader && i < kOldChannels) AssignOldAcquisitionInput(b, i);
    ComputeChannelDecimals(b, i);
  }

  MirrorScrollLock(f.CurrentHeader ? (h.DisplayFlags & 0x40) != 0 : true);
  // Strip 1 is left with a channel even if the header or the parameter file named a missing one.
  if (h.StripChannels[0] >= f.ChannelCount) h.StripChannels[0] = 0;

  // Comes before the time decimals, because an older file has no SampleInterval until this call.
  if (int r = SetTiming(b)) return r;
  b.View.TimeDecimals = TimeDecimalsFor(h.SampleInterval, b.Params.optionBit(option::Milliseconds));

  // Its result is ignored: unreadable annotations bring their own message but do not stop the
  // open.
  ReadAnnotations(b);
  ReleaseDataHandle(b);
  RestoreSavedDisplay(b);
  f.SavedPlotWidth = h.PlotWidth;
  f.SavedPlotHeight = h.PlotHeight;
  // Set last, so a failure on the way leaves the file marked as not open.
  f.FileOpen = true;
  return 0;
}

}  // namespace

// Finds the file, opens it, decides which kind of header it has and passes it to CheckHeader,
// LoadOldHeader or the converter; FinishOpen then does what all kinds share. The result is 0 when
// the file is open and nonzero otherwise, with the handle closed by the step that failed. The
// previous file's handle is closed first because ResetForOpen forgets it.
int OpenDataFile(Browser& b) {
  CloseDataHandle(b);
  ResetForOpen(b);
  OpenFileState& f = b.File;

  const std::optional<std::string> found = fm::search_path(std::nullopt, f.DataFileName);
  if (!found) return ERROR_FILE_NOT_FOUND;
  f.KeptOpen = IsKeptOpenPath(*found);
  // Write sharing lets a file be opened while another program is still writing to it.
  HANDLE h = CreateFileA(found->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    ShowMessageIdText(b, b.MainWindow, 0, f.DataFileName);
    return error ? static_cast<int>(error) : ERROR_FILE_NOT_FOUND;
  }
  f.DataHandle = h;
  f.DataFileName = f.DataFilePath = *found;
  f.CalFileName = CalNameOf(*found);
  f.FileModTime = static_cast<std::uint32_t>(fm::modification_time(*found).value_or(0));
  const std::int64_t length = FileLengthOf(h);
  if (length < 0) return ReadFailure(b);
  f.FileLength = static_cast<std::uint64_t>(length);

  // The first 1156 bytes are read as both kinds of header; the end marker decides.
  std::array<std::uint8_t, kOldHeaderSize> head{};
  bool current = false;
  bool old = false;
  if (f.FileLength >= kOldHeaderSize) {
    if (!ReadAt(h, 0, head.data(), 8) || !ReadAt(h, 4, head.data() + 4, kOldHeaderSize - 4)) return ReadFailure(b);
    const std::uint8_t tableOffset = head[4];
    const std::uint8_t entrySize = head[5];
    const std::uint16_t headerSize = kestra::le::u16(&head[6]);
    // The entry count follows from the header size: (1156 - 110 - 2) / 36 = 29.
    const int n = entrySize == 36 ? ((static_cast<unsigned>(headerSize - tableOffset - 2) & 0xFFFF) / 36) & 0xFF
                                  : 29;
    std::uint16_t endWord = kestra::le::u16(&head[1154]);
    // With more than 29 entries the end marker lies further back, at 110 + 36n; for n = 29 that
    // formula gives 1154, the place already read.
    if (n > 29) {
      std::uint8_t word[2];
      if (!ReadAt(h, 110 + 36u * static_cast<unsigned>(n), word, 2)) return ReadFailure(b);
      endWord = kestra::le::u16(word);
    }
    // 112 is the fixed part of 110 bytes plus the 2-byte marker. The rest must be whole entries of
    // 36 bytes, at most 254 of them.
    const int tableBytes = headerSize - 112;
    current = endWord == kestra::kEndMarker && tableOffset == 110 && entrySize == 36 && tableBytes >= 0 &&
              tableBytes <= 9144 && tableBytes % 36 == 0;
    if (current) {
      f.EntryCount = n;
    } else {
      // An older header has no marker to test, so it is recognised by its ranges: a single one
      // outside the table makes the file foreign.
      old = true;
      for (int i = 0; i < kOldChannels; ++i)
        old = old && IsRangeInTable(kestra::le::i16(&head[1124 + 2 * i]));
    }
  }

  if (current) {
    f.CurrentHeader = true;
    // Up to 29 entries the channel count has 5 bits of the first word, above that 8; the bits over
    // it hold the time numerator.
    f.ChannelMask = f.EntryCount <= 29 ? 0x1F : 0xFF;
    f.ExpectedHeaderSize = 112 + 36 * f.EntryCount;
    f.ChannelCount = kestra::le::u16(&head[0]) & f.ChannelMask;
    f.BytesPerScan = 2 * f.ChannelCount;
    if (f.ChannelCount < 1 || f.ChannelCount > f.EntryCount || f.EntryCount < 29) return Illegal(b, 0);
    if (int r = CheckHeader(b)) return r;
    const kestra::TavisHeader& hd = b.Header;
    // CheckHeader has already cleared both counts if samples follow the header of an unfinished
    // file, so what matches here holds no samples.
    if (hd.DataByteCount == 0 &&
        (hd.TrailerByteCount != 0 || f.FileLength - hd.HeaderSize == hd.AnnotationByteCount)) {
      if (!b.Start.AutoMode) ShowMessageId(b, b.MainWindow, 116);
      CloseDataHandle(b);
      return b.Start.AutoMode ? 14 : 13;
    }
    for (int i = 0; i < f.ChannelCount; ++i) {
      const kestra::ChannelEntry& e = hd.Channels[static_cast<std::size_t>(i)];
      const int mode = e.InputMode & 0x6000;
      // The gain code of such an input serves as its invert mask, placed in the high byte.
      if (mode == 0x6000 || mode == 0x2000) {
        f.DigitalPlot[static_cast<std::size_t>(i)] = mode == 0x6000 ? 0xFF : 1;
        f.DigitalInvert[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(e.GainCode << 8);
      }
    }
  } else if (old) {
    if (int r = LoadOldHeader(b, head)) return r;
  } else {
    // A foreign file goes to the converter; the converted file was opened in its place.
    bool as_old_header = false;
    const int converted = ConvertForeignFile(b, as_old_header);
    if (!as_old_header) return converted;
    if (int r = LoadOldHeader(b, head)) return r;
  }
  return FinishOpen(b);
}

// Reads and tests the header of the current format, sets the extent of the samples and loads the
// saved view. It needs an open handle and the entry and channel counts set by OpenDataFile. Every
// failure closes the file and returns a nonzero result, mostly with the offset of the field at
// fault in the message.
int CheckHeader(Browser& b) {
  OpenFileState& f = b.File;
  HANDLE file = f.DataHandle;
  kestra::TavisHeader& h = b.Header;

  std::uint8_t tableOffset = 0;
  // Read alone first, since this byte tells how long the fixed part is and so how much may be read
  // over the defaults.
  if (!ReadAt(file, 4, &tableOffset, 1)) return ReadFailure(b);
  if (tableOffset < 100 || tableOffset > 110) return Illegal(b, 4);
  // Fields beyond a short fixed part keep what opening reset them to.
  std::array<std::uint8_t, kestra::kFixedPartSize> fixed{};
  kestra::EncodeFixedPart(h, fixed);
  if (!ReadAt(file, 0, fixed.data(), tableOffset)) return ReadFailure(b);
  {
    kestra::Result<kestra::TavisHeader> decoded = kestra::DecodeFixedPart(fixed);
    // The decoded header replaces the whole structure, so the entries allocated by ResetForOpen
    // are moved out and back in.
    std::vector<kestra::ChannelEntry> channels = std::move(h.Channels);
    h = std::move(decoded.value());
    h.Channels = std::move(channels);
    h.EndMarker = kestra::kEndMarker;
  }

  if (h.ChannelEntrySize < 30 || h.ChannelEntrySize > 36) return Illegal(b, 5);
  // The signed comparison also refuses sizes above 32767, which turn negative.
  if (static_cast<std::int16_t>(h.HeaderSize) < h.ChannelEntrySize * f.ChannelCount + h.ChannelTableOffset)
    return Illegal(b, 6);
  for (int i = 0; i < f.ChannelCount; ++i) {
    // Starts as zeros, so the tail of an entry shorter than 36 bytes decodes as 0.
    std::array<std::uint8_t, kestra::kChannelEntrySize> raw{};
    const std::uint64_t at = h.ChannelTableOffset + std::uint64_t{h.ChannelEntrySize} * static_cast<unsigned>(i);
    if (!ReadAt(file, at, raw.data(), h.ChannelEntrySize)) return ReadFailure(b);
    kestra::ChannelEntry e = kestra::DecodeChannelEntry(raw);
    // A slope of 0 or one that is not finite cannot convert samples; 8 is its offset within the
    // entry.
    if (e.Slope == 0.0 || !std::isfinite(e.Slope)) return Illegal(b, at + 8);
    h.Channels[static_cast<std::size_t>(i)] = e;
  }

  if (h.FileFlags & 0x0002) {
    ShowMessageIdText(b, b.MainWindow, 375, f.DataFileName);
    CloseDataHandle(b);
    return 13;
  }
  // Every rate divisor of a packed file divides its layout.
  const bool packed = (h.FileFlags & 0x4000) != 0;
  for (int i = 0; packed && i < f.ChannelCount; ++i)
    if (h.Channels[static_cast<std::size_t>(i)].SampleRateDivisor == 0)
      return Illegal(b, h.ChannelTableOffset + std::uint64_t{h.ChannelEntrySize} * static_cast<unsigned>(i) + 31);
  f.PackedWeight = PackedWeightOf(b);

  const std::uint64_t start = h.HeaderSize;
  // A count of 0 is either an empty file or one whose header was not completed. If exactly the
  // annotations follow the header it is empty.
  if (h.DataByteCount == 0) {
    const std::uint64_t behind = f.FileLength > start ? f.FileLength - start : 0;
    if (behind == h.AnnotationByteCount) {
      f.DataEnd = f.DataFileEnd = start;
    } else {
      // Otherwise all bytes behind the header are taken as samples, rounded down to whole words,
      // so neither a trailer nor annotations may be looked for after them.
      h.TrailerByteCount = 0;
      h.AnnotationByteCount = 0;
      f.DataEnd = f.DataFileEnd = start + (behind & ~std::uint64_t{1});
      SetupPacked(b);
    }
  } else {
    if (int r = SetDataExtent(b)) return Illegal(b, static_cast<std::uint64_t>(r));
  }

  for (std::size_t s = 0; s < h.StripChannels.size(); ++s) {
    // Both replacements lie at or above the channel count, so the strip stays without a channel.
    // The entry count serves for strip numbers that would themselves name a channel.
    if (h.StripChannels[s] >= f.ChannelCount)
      h.StripChannels[s] = static_cast<int>(s) < f.ChannelCount ? static_cast<std::uint8_t>(f.EntryCount)
                                                                : static_cast<std::uint8_t>(s);
  }

  if (h.WaveformsPerStrip < 1 || h.WaveformsPerStrip > 2) return Illegal(b, 24);
  const int factor = h.FormatFactor & 3;
  if (factor < 1 || factor > 2) return Illegal(b, 25);
  if (h.StripCount < 1 || h.StripCount > 16 || factor * h.WaveformsPerStrip * h.StripCount > 32) return Illegal(b, 26);
  // The negated comparison catches NaN as well as zero and negative intervals.
  if (!(h.SampleInterval > 0) || !std::isfinite(h.SampleInterval)) return Illegal(b, 28);

  const std::uint64_t scans = ScansOf(b);
  // The limit on expansion depends on the number of scans, so the extent has to be known by now.
  // Compression 0 and -1 are refused in any case.
  const std::int32_t limit = kestra::ExpansionLimit(h.PlotWidth, scans);
  if (h.Compression < limit || h.Compression == 0 || h.Compression == -1) return Illegal(b, 44);

  LoadViewState(b, scans);
  return 0;
}

// Word 0 carries the numerator above the channel count. With 5 bits for the count, word 0 = 0x44
// and word 2 = 1000 give 2 * 4 / 1000 = 0.008 s. EntryCount and ChannelCount must be set; a
// denominator of 0 gives 0.
double LegacySampleTime(Browser& b, std::uint16_t word0, std::uint16_t word2) {
  const int shift = b.File.EntryCount > 29 ? 8 : 5;
  b.File.TimeNumerator = word0 >> shift;
  b.File.TimeDenominator = word2 + ((word0 & 0x8000) ? 65536u : 0u);
  if (b.File.TimeDenominator == 0) return 0;
  return static_cast<double>(b.File.TimeNumerator) * b.File.ChannelCount / b.File.TimeDenominator;
}

void ResetMarkIndex(Browser& b) {
  OpenFileState& f = b.File;
  // A file without marks of its own gets 256 positions spread evenly over the data. Each is
  // rounded down to a whole scan: with 10000 bytes and 8 per scan, entry 100 is 3906 rounded to
  // 3904 bytes after the header.
  if (!f.MarksExist) {
    const std::uint64_t start = b.Header.HeaderSize;
    const std::uint64_t span = f.DataEnd > start ? f.DataEnd - start : 0;
    const std::uint64_t scanBytes = f.BytesPerScan > 0 ? static_cast<std::uint64_t>(f.BytesPerScan) : 1;
    for (std::uint64_t k = 0; k < f.MarkIndex.size(); ++k)
      f.MarkIndex[k] = start + (k * span / 256 / scanBytes) * scanBytes;
    f.MarkCount = 256;
  }
  // The window was filled from the old index or extent, so it has to start again.
  ResetMarkCache(b);
}

// The texts lie behind the trailer. True means that the read failed; a file without annotations
// gives false and leaves the buffer empty.
bool ReadAnnotations(Browser& b) {
  OpenFileState& f = b.File;
  f.Annotations.reset();
  const std::uint16_t count = b.Header.AnnotationByteCount;
  if (count == 0) return false;
  if (!f.Annotations.allocate(std::size_t{count} + 1)) FatalMessageId(b, 68);
  HANDLE h = AcquireDataHandle(b);
  if (!ReadAt(h, f.DataFileEnd + b.Header.TrailerByteCount, f.Annotations.data(), count)) {
    ReportDiskError(b);
    return true;
  }
  return false;
}

void ComputeChannelDecimals(Browser& b, int channel) {
  const double slope = std::fabs(b.Header.Channels[static_cast<std::size_t>(channel)].Slope);
  int decimals = 0;
  // A slope of 0.00061 has the logarithm -3.2, floored to -4, hence 4 decimals; slopes of 1 and
  // more need none.
  if (slope > 0 && std::isfinite(slope)) decimals = std::max(0, static_cast<int>(-std::floor(std::log10(slope))));
  b.File.ChannelDecimals[static_cast<std::size_t>(channel)] = decimals;
}

// Takes in what was added to the file since it was opened, by reading the three section counts and
// the length again. Older headers have no such counts and are left alone. True means that the new
// counts do not fit the file.
bool RefreshDataFile(Browser& b) {
  OpenFileState& f = b.File;
  if (!f.CurrentHeader) return false;
  CloseDataHandle(b);
  HANDLE h = AcquireDataHandle(b);
  kestra::TavisHeader& hd = b.Header;

  std::uint8_t counts[10] = {};
  if (SeekFile(h, 8, FILE_BEGIN) < 0) {
    ShowMessageIdText(b, b.MainWindow, 5, f.DataFileName);
  } else {
    DWORD read = 0;
    if (!ReadFile(h, counts, sizeof counts, &read, nullptr) || read != sizeof counts) {
      ShowMessageIdText(b, b.MainWindow, 1, f.DataFileName);
      // Zeroed counts lead to the path of an unfinished file, where the extent comes from the
      // length or from PackedEnd.
      std::fill(std::begin(counts), std::end(counts), 0);
    }
  }
  hd.DataByteCount = kestra::le::u32(counts);
  hd.TrailerByteCount = kestra::le::u32(counts + 4);
  hd.AnnotationByteCount = kestra::le::u16(counts + 8);
  const std::int64_t length = FileLengthOf(h);
  if (length < 0)
    ShowMessageIdText(b, b.MainWindow, 5, f.DataFileName);
  else
    f.FileLength = static_cast<std::uint64_t>(length);

  // Kept to see below whether data was added, since the branches overwrite DataEnd.
  const std::uint64_t before = f.DataEnd;
  const std::uint64_t start = hd.HeaderSize;
  if (hd.DataByteCount != 0) {
    if (int offset = SetDataExtent(b)) {
      ShowMessageIdText(b, b.MainWindow, 7, std::to_string(offset));
      ReleaseDataHandle(b);
      return true;
    }
    ResetMarkIndex(b);
    ReadAnnotations(b);
  } else if (b.PackedReader.Packed) {
    PackedEnd(b);
  } else {
    const std::uint64_t behind = f.FileLength > start ? f.FileLength - start : 0;
    f.DataEnd = f.DataFileEnd = start + (behind & ~std::uint64_t{1});
  }
  if (f.DataEnd > before) {
    // With more scans the allowed expansion can change, so the present one is brought back within
    // it; the limit is negative where ColumnsPerSample is positive.
    const std::int32_t limit = kestra::ExpansionLimit(static_cast<std::uint16_t>(b.View.PlotWidth), ScansOf(b));
    if (b.View.ColumnsPerSample > -limit) b.View.ColumnsPerSample = -limit;
    // Evenly spaced positions have to be laid out again to reach the new end of the data.
    ResetMarkIndex(b);
  }
  ReleaseDataHandle(b);
  return false;
}

}  // namespace kestraex
