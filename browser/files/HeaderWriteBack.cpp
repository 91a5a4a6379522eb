/*
 * Saves the header with the current view settings into the open data file, and writes the header,
 * trailer and texts of an extracted file. For a save, SaveHeader switches b.File to write access,
 * converts an older header if needed, lets StoreViewStateInHeader pack b.View into b.Header,
 * writes from byte 4 on and goes back to reading. For an extract, WriteOutputHeader must run
 * before CopyTrailerAndTexts, which relies on the trailer range, start time and annotation size
 * left in SaveAsOutput. The functions declared outside the anonymous namespace that return bool
 * give true on failure, while the WriteAll helpers give true on success.
 */
#include "browser/files/HeaderWriteBack.h"

#include "browser/files/DataFileAccess.h"
#include "browser/files/MarkCache.h"
#include "browser/packed/FinishRecording.h"
#include "browser/files/OpenDataFile.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/view/ViewUpdates.h"
#include "platform/services/FileHandles.h"
#include "platform/win/Input.h"
#include "platform/win/LastError.h"
#include "platform/win/MessageBox.h"
#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/EventMarkTrailer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

namespace kestraex {

namespace {

// The most bytes taken for the last comment text of a copied block, its NUL included.
constexpr std::size_t kCommentPiece = 81;

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A file that is not kept open may sit on a medium that was taken out: its disk is asked for (message 13).
HANDLE OpenInMode(Browser& b, AccessMode mode) {
  const OpenFileState& f = b.File;
  const DWORD access = mode == AccessMode::ReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  // Plain reading lets other programs go on writing the file; every other mode shuts writers out
  // while the handle is open.
  const DWORD share = mode == AccessMode::Read ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  for (;;) {
    HANDLE h = CreateFileA(f.DataFilePath.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    // The caller gets INVALID_HANDLE_VALUE for a kept file or an error other than a missing file,
    // without a prompt.
    if (h != INVALID_HANDLE_VALUE || f.KeptOpen || !IsMissing(GetLastError())) return h;
    const std::string& path = f.DataFilePath;
    const std::string drive = path.size() > 1 && path[1] == ':' ? path.substr(0, 1) : std::string("\\");
    if (AskMessageIdTexts(b, b.MainWindow, 13, MB_OKCANCEL, path, drive) != IDOK) return h;
  }
}

// The handle back to what the normal mode keeps: a file opened per access is closed again.
void ReleaseUnlessWriting(Browser& b) {
  // In the other modes the handle must survive, because the caller is still working through it.
  if (b.File.AccessMode == static_cast<int>(AccessMode::Read)) ReleaseDataHandle(b);
}

bool WriteAll(HANDLE file, const void* bytes, std::size_t count) {
  DWORD written = 0;
  // A short write, as on a full disk, counts as a failure too.
  return WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr) && written == count;
}

bool WriteAllAt(HANDLE file, std::int64_t offset, const void* bytes, std::size_t count) {
  return SeekFile(file, offset, FILE_BEGIN) >= 0 && WriteAll(file, bytes, count);
}

// Encodes the header from byte 4 on: the rest of the fixed part, then up to entryCount channel
// entries, without the end marker. The first four bytes are left out, so a save never touches them
// except in ConvertOldHeader. Table offset and entry size are set on a copy; the caller's header
// stays as it is.
std::vector<std::uint8_t> HeaderTailBytes(const kestra::TavisHeader& header, int entryCount) {
  kestra::TavisHeader h = header;
  h.ChannelTableOffset = 110;
  h.ChannelEntrySize = 36;
  std::array<std::uint8_t, kestra::kFixedPartSize> fixed{};
  kestra::EncodeFixedPart(h, fixed);
  std::vector<std::uint8_t> bytes(fixed.begin() + 4, fixed.end());
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(entryCount, 0)), h.Channels.size());
  for (std::size_t i = 0; i < count; ++i) {
    std::array<std::uint8_t, kestra::kChannelEntrySize> raw{};
    kestra::EncodeChannelEntry(h.Channels[i], raw);
    bytes.insert(bytes.end(), raw.begin(), raw.end());
  }
  return bytes;
}

void AppendU16(std::vector<std::uint8_t>& bytes, std::uint16_t v) {
  bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low byte first whatever the machine's order: -2 becomes FE FF FF FF.
void AppendI32(std::vector<std::uint8_t>& bytes, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
}

// Counts whole scans between the header and DataEnd; a partial one at the end is dropped. With a
// 256-byte header, DataEnd 356 and 8 bytes per scan, 100 / 8 gives 12.
std::int64_t Scans(const Browser& b) {
  const std::uint64_t start = b.Header.HeaderSize;
  if (b.File.BytesPerScan <= 0 || b.File.DataEnd <= start) return 0;
  return static_cast<std::int64_t>((b.File.DataEnd - start) / static_cast<std::uint64_t>(b.File.BytesPerScan));
}

// An older header's marks as a new trailer: plain marks, the one at scan 0 as the pair (0, 0).
std::vector<std::uint8_t> OldMarksAsTrailer(const Browser& b) {
  const OpenFileState& f = b.File;
  std::vector<std::uint8_t> bytes;
  if (!f.MarksExist || f.BytesPerScan <= 0) return bytes;
  for (std::uint64_t entry : f.MarkIndex) {
    // The index holds file offsets, and a zero entry ends the list.
    if (entry == 0) break;
    const std::uint64_t from = entry > b.Header.HeaderSize ? entry - b.Header.HeaderSize : 0;
    // With a 1000-byte header and 8 bytes per scan, a mark at offset 1800 is scan 100 and is
    // stored as -100. The cap keeps the scan within 32 bits, so that it can be negated.
    const auto scan = static_cast<std::int32_t>(std::min<std::uint64_t>(from / static_cast<std::uint64_t>(f.BytesPerScan),
                                                                        0x7FFFFFFF));
    if (scan == 0) {
      AppendI32(bytes, 0);
      AppendI32(bytes, 0);
    } else {
      AppendI32(bytes, -scan);
    }
  }
  return bytes;
}

// An older-header file becomes a current one of 29 slots: the trailer, words 0 and 2, then bytes 4..1155.
bool ConvertOldHeader(Browser& b, HANDLE file) {
  OpenFileState& f = b.File;
  kestra::TavisHeader& h = b.Header;
  // The trailer goes out before the header words, so if writing it fails the old header is still
  // whole on disk. SaveHeader writes the remaining header bytes after this returns.
  const std::vector<std::uint8_t> trailer = OldMarksAsTrailer(b);
  if (!trailer.empty() && !WriteAllAt(file, static_cast<std::int64_t>(f.DataFileEnd), trailer.data(), trailer.size()))
    return true;
  // The low five bits take the channel count and the bits above them the time numerator: 1 and 4
  // channels give 36. The denominator has 17 bits; its top one goes to bit 15 here and the rest to
  // word 2, so 100000 (0x186A0) is stored as that bit plus 0x86A0.
  std::uint16_t word0 = static_cast<std::uint16_t>(((f.TimeNumerator << 5) | static_cast<unsigned>(f.ChannelCount)) & 0xFFFF);
  if (f.TimeDenominator & 0x10000) word0 |= 0x8000;
  const auto word2 = static_cast<std::uint16_t>(f.TimeDenominator & 0xFFFF);
  std::vector<std::uint8_t> head;
  AppendU16(head, word0);
  AppendU16(head, word2);
  if (!WriteAllAt(file, 0, head.data(), head.size())) return true;
  h.ChannelCountWord = word0;
  h.SampleTimeDenominator = word2;
  h.TrailerByteCount = static_cast<std::uint32_t>(trailer.size());
  h.DataByteCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(f.DataFileEnd - h.HeaderSize, 0xFFFFFFFF));
  // From here on the state in memory describes a current header. SaveHeader must therefore note
  // that the file was old before it calls this.
  f.CurrentHeader = true;
  f.EntryCount = kestra::kStandardSlots;
  f.ChannelMask = 0x1F;
  f.ExpectedHeaderSize = static_cast<int>(kestra::kStandardHeaderSize);
  return false;
}

// The k-th NUL-terminated annotation ("" past the last one).
std::string AnnotationOf(const Browser& b, int channel) {
  const MemoryBlock& a = b.File.Annotations;
  if (a.empty()) return {};
  const char* p = reinterpret_cast<const char*>(a.data());
  const char* end = p + a.size();
  // Each step skips one text and its NUL. strlen has no bound of its own, so the block has to end
  // with a NUL.
  for (int k = 0; k < channel && p < end; ++k) p += std::strlen(p) + 1;
  return p < end ? std::string(p) : std::string();
}

// One record of the trailer: its values as stored, its scan and where it lies.
struct TrailerRecord {
  std::vector<std::int32_t> Values;
  std::int64_t Scan = -1;
};

// Splits the trailer's values into records by sign and size. With 1000 scans, -50 is a plain mark
// at scan 50, and 200 followed by 5000 is a pair at scan 200. -1000 or lower cannot be a mark,
// since scans run from 0 to 999, so it is a comment reference and joins the record before it.
std::vector<TrailerRecord> ParseRecords(const std::vector<std::int32_t>& values, std::int64_t scans) {
  std::vector<TrailerRecord> records;
  bool pairOpen = false;
  for (std::int32_t v : values) {
    const bool reference = v < 0 && v <= -scans;
    if (reference) {
      if (!records.empty()) records.back().Values.push_back(v);
      pairOpen = false;
      continue;
    }
    // pairOpen is set only right after a record was pushed, so records.back() exists here.
    if (v >= 0 && pairOpen) {
      records.back().Values.push_back(v);
      pairOpen = false;
      continue;
    }
    records.push_back({{v}, v < 0 ? -std::int64_t{v} : std::int64_t{v}});
    pairOpen = v >= 0;
  }
  return records;
}

// The source trailer's values; empty (after message 12) when it could not be read.
std::vector<std::int32_t> ReadTrailer(Browser& b) {
  // Rounding down to a multiple of four drops an incomplete last value. The trailer starts at
  // DataFileEnd, right behind the samples. The handle acquired for the read is not released here.
  const std::size_t bytes = b.Header.TrailerByteCount & ~3u;
  std::vector<std::uint8_t> raw(bytes);
  std::vector<std::int32_t> values;
  if (bytes == 0) return values;
  if (!ReadAt(AcquireDataHandle(b), b.File.DataFileEnd, raw.data(), raw.size())) {
    ReportDiskError(b);
    return values;
  }
  for (std::size_t at = 0; at + 4 <= raw.size(); at += 4) values.push_back(kestra::le::i32(&raw[at]));
  return values;
}

}  // namespace

// Returns false when the file is in the wanted mode afterwards. For Read the mode alone is enough,
// as a file opened per access normally has no handle between accesses; the other modes need a live
// handle.
bool ReopenForAccess(Browser& b, AccessMode mode) {
  OpenFileState& f = b.File;
  if (f.AccessMode == static_cast<int>(mode) && (f.DataHandle || mode == AccessMode::Read)) return false;
  const bool wasOpen = f.DataHandle != nullptr;
  CloseDataHandle(b);
  // Set before the open, so that a failed open leaves the file marked as merely readable.
  f.AccessMode = static_cast<int>(AccessMode::Read);
  if (mode == AccessMode::Read && !f.KeptOpen) return false;
  HANDLE h = OpenInMode(b, mode);
  if (h == INVALID_HANDLE_VALUE) {
    ShowMessageIdText(b, b.MainWindow, mode == AccessMode::ReadWrite ? 6 : 378, f.DataFileName);
    // A kept file that had a handle gets its read handle back after the failure; if even that
    // cannot be opened, AcquireDataHandle throws FatalError.
    if (wasOpen && f.KeptOpen) AcquireDataHandle(b);
    return true;
  }
  f.DataHandle = h;
  f.AccessMode = static_cast<int>(mode);
  return false;
}

bool ReopenForReading(Browser& b) {
  OpenFileState& f = b.File;
  if (f.AccessMode == static_cast<int>(AccessMode::Read)) return false;
  // Closed directly instead of through CloseDataHandle because the result matters: a failed close
  // after writing is reported with message 4. The handle is given up either way.
  if (f.DataHandle && !CloseHandle(f.DataHandle)) {
    f.DataHandle = nullptr;
    f.AccessMode = static_cast<int>(AccessMode::Read);
    ShowMessageIdText(b, b.MainWindow, 4, f.DataFileName);
    return true;
  }
  f.DataHandle = nullptr;
  f.AccessMode = static_cast<int>(AccessMode::Read);
  if (f.KeptOpen) AcquireDataHandle(b);
  return false;
}

bool StoreViewStateInHeader(Browser& b) {
  kestra::TavisHeader& h = b.Header;
  ViewState& v = b.View;
  OpenFileState& f = b.File;
  bool failed = false;
  // The annotation size is read anew from bytes 16 and 17, because the header written later covers
  // them and would otherwise put back the value in memory. A failure here is reported and
  // returned, but the view fields below are stored all the same.
  if (h.DataByteCount != 0) {
    HANDLE file = AcquireDataHandle(b);
    std::uint8_t raw[2] = {};
    DWORD read = 0;
    if (SeekFile(file, 16, FILE_BEGIN) < 0) {
      ShowMessageIdText(b, b.MainWindow, 5, f.DataFileName);
      failed = true;
    } else if (!ReadFile(file, raw, 2, &read, nullptr) || read != 2) {
      ShowMessageIdText(b, b.MainWindow, 1, f.DataFileName);
      failed = true;
    } else {
      h.AnnotationByteCount = kestra::le::u16(raw);
      failed = ReadAnnotations(b);
    }
    ReleaseUnlessWriting(b);
  }

  if (!b.Screen.Rings.empty()) CursorWordFromColumn(b);
  // At least 1, since the count divides below.
  const int n = std::max(f.ChannelCount, 1);
  // One signed number holds both directions of scaling: 8 samples per column are stored as 8, and
  // 4 columns per sample as -4.
  h.Compression = v.ColumnsPerSample <= 1 ? std::max(v.SamplesPerColumn, 1) : -v.ColumnsPerSample;
  // Cursor and marker words count the samples of all channels, the header counts scans: word 403
  // with 4 channels is scan 100. Negative positions become 0.
  h.CursorScan = static_cast<std::uint32_t>(std::max<std::int64_t>(v.CursorWord, 0) / n);
  h.TimeMarkerScan = static_cast<std::uint32_t>(std::max<std::int64_t>(v.TimeMarkerWord, 0) / n);

  const int half = b.Screen.HalfWidth;
  // A half width of 320 allows -320 to 319. The inner max keeps the upper bound from falling below
  // the lower one when the half width is 0.
  auto clampColumn = [half](int c) { return static_cast<std::int16_t>(std::clamp(c, -half, std::max(-half, half - 1))); };
  h.SplitSettings = static_cast<std::uint16_t>((h.SplitSettings & ~0x3F) | (v.SplitState & 0x3F));
  h.LeftLimitColumn = clampColumn(v.LeftLimit);
  h.RightLimitColumn = clampColumn(v.RightLimit);
  h.CursorColumn = static_cast<std::int16_t>(v.CursorColumn);
  // The frequency display is not part of this view: its smoothing is not kept.
  h.TransformDisplay = static_cast<std::uint16_t>(h.TransformDisplay & ~0xF0);
  // Bits 6 and 7 hold the pane value and are cleared when the view is not split; bits 0 to 5 were
  // filled with the split state above.
  if (v.SplitState != 0)
    h.SplitSettings = static_cast<std::uint16_t>((h.SplitSettings & ~0xC0) | ((v.PaneValue & 3) << 6));
  else
    h.SplitSettings = static_cast<std::uint16_t>(h.SplitSettings & ~0xC0);

  // The low bit of GetKeyState is the toggle state, not whether the key is held down.
  const bool scrollLock = (GetKeyState(VK_SCROLL) & 1) != 0;
  // One bit per switch, except that the data cursor has two: bit 0 when it is on, bit 5 when it is
  // off.
  h.DisplayFlags = static_cast<std::uint8_t>(v.DataCursorOn | (v.DataDisplayOn << 1) | (v.LiveDisplayOn << 2) |
                                             (v.TimeMarkerOn << 3) | (v.EofDisplayOn << 4) | (!v.DataCursorOn << 5) |
                                             (scrollLock << 6) | (v.EventMarksOn << 7));
  h.DisplayFlags2 = static_cast<std::uint8_t>(v.GridsOn | (v.UserAnnotationOn << 1) | ((v.LabelKind & 3) << 2) |
                                              ((v.CompressedDisplay & 0xF) << 4));
  // 0xFF stands for no selected strip.
  h.SelectedStrip = v.SelectedStrip < 0 ? 0xFF : static_cast<std::uint8_t>(v.SelectedStrip);
  // Palette 3, readout kind 2, a negative direction and option 0 give 3 + 32 + 64 = 0x63.
  h.DisplayFlags3 = static_cast<std::uint8_t>((v.PaletteNumber & 0xF) | ((v.TimeReadoutKind & 3) << 4) |
                                              ((v.Direction < 0) << 6) | (v.DisplayOption << 7));
  h.FileFlags = static_cast<std::uint16_t>((h.FileFlags & ~0x3C00) | ((v.LiveKind & 3) << 10) | ((v.MarkerKind & 3) << 12));
  return failed;
}

// Writes at the current file position, so the caller has to seek to byte 4 first.
bool WriteHeaderTail(HANDLE file, const kestra::TavisHeader& header, int entryCount) {
  const std::vector<std::uint8_t> bytes = HeaderTailBytes(header, entryCount);
  return !WriteAll(file, bytes.data(), bytes.size());
}

// Returns true when the header was not saved, which includes the user cancelling. A recording
// whose question is answered with No is still saved, but its data size stays 0 and so it remains
// unfinished.
bool SaveHeader(Browser& b) {
  OpenFileState& f = b.File;
  kestra::TavisHeader& h = b.Header;
  const bool wasWriting = f.AccessMode == static_cast<int>(AccessMode::ReadWrite);

  // A recording is saved as finished only when the user says so.
  if (f.CurrentHeader && h.DataByteCount == 0) {
    if (RefreshDataFile(b)) return true;
    if (h.DataByteCount == 0) {
      const int answer = AskMessageIdTexts(b, b.MainWindow, 59, MB_YESNOCANCEL, "");
      if (answer == IDCANCEL) return true;
      // Refreshed again because the recording can change while the box is up; it is finished below
      // only if its data size is still 0.
      if (RefreshDataFile(b)) return true;
      if (answer == IDYES && h.DataByteCount == 0) {
        if (b.PackedReader.Packed) {
          if (FinishPackedRecording(b)) return true;
        } else {
          // The samples present now become the data, capped to the 32-bit field, and DataFileEnd
          // moves up to their end, where the trailer is expected.
          h.DataByteCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(f.DataEnd - h.HeaderSize, 0xFFFFFFFF));
          f.DataFileEnd = f.DataEnd;
        }
      }
    }
  }

  if (ReopenForAccess(b, AccessMode::ReadWrite)) return true;
  HANDLE file = f.DataHandle;
  const bool wasOld = !f.CurrentHeader;
  bool failed = wasOld && ConvertOldHeader(b, file);
  if (!failed) {
    StoreViewStateInHeader(b);
    // A converted header is written whole; a current one keeps its entries past the channel count.
    const int entries = wasOld ? f.EntryCount : f.ChannelCount;
    std::vector<std::uint8_t> tail = HeaderTailBytes(h, entries);
    // The end marker sits right behind the last slot: with 29 slots at 110 + 1044 = 1154, filling
    // bytes 1154 and 1155.
    const std::int64_t marker = 110 + 36 * static_cast<std::int64_t>(f.EntryCount);
    if (4 + static_cast<std::int64_t>(tail.size()) == marker) {
      AppendU16(tail, kestra::kEndMarker);
      failed = !WriteAllAt(file, 4, tail.data(), tail.size());
    } else {
      // With 4 channels in 29 slots the tail ends at byte 254, so the marker needs its own write
      // and bytes 254 to 1153 keep what the file holds.
      std::vector<std::uint8_t> end;
      AppendU16(end, kestra::kEndMarker);
      failed = !WriteAllAt(file, 4, tail.data(), tail.size()) || !WriteAllAt(file, marker, end.data(), end.size());
    }
    // The flush comes first in the expression so that it also runs after a failed write.
    failed = !FlushFileBuffers(file) || failed;
  }
  if (failed) ShowMessageIdText(b, b.MainWindow, 3, f.DataFileName);
  // The index was built from the old header's marks, so it is reset even when the conversion
  // failed.
  if (wasOld) ResetMarkIndex(b);
  // A caller that already had write access keeps it. A failed close shows its own message and does
  // not change the result.
  if (!wasWriting) ReopenForReading(b);
  return failed;
}

int FileSave(Browser& b) {
  if (!b.File.FileOpen) return 1;
  // Noted before the save, which may fill in the data size; the view then needs a refresh to show
  // the finished recording.
  const bool recording = b.File.CurrentHeader && b.Header.DataByteCount == 0;
  if (SaveHeader(b)) return 1;
  if (recording && !b.Screen.Rings.empty()) RefreshView(b);
  return 0;
}

bool WriteOutputHeader(Browser& b, SaveAsOutput& out) {
  StoreViewStateInHeader(b);
  const kestra::TavisHeader& src = b.Header;
  const OpenFileState& f = b.File;
  kestra::TavisHeader& o = out.Header;
  o = src;
  // The slot count stays, but the entries start out empty; only the chosen channels are filled in
  // further down.
  o.Channels.assign(src.Channels.size(), kestra::ChannelEntry{});
  const int spc = std::max(out.SamplesPerColumn, 1);
  const auto outChannels = static_cast<std::uint16_t>(out.Channels.size());
  // Only the count bits change: with mask 0x1F, word 0x24 and two output channels give 0x22, and
  // the time bits stay.
  o.ChannelCountWord = static_cast<std::uint16_t>((src.ChannelCountWord & ~f.ChannelMask) | (outChannels & f.ChannelMask));
  o.ChannelTableOffset = 110;
  o.ChannelEntrySize = 36;
  // An output scan stands for spc source scans, so the interval grows by that factor.
  o.SampleInterval = spc * src.SampleInterval;
  const std::int64_t scans = std::max<std::int64_t>(out.OutputScans(), 0);
  // Two bytes per sample: 1000 scans of 3 channels make 6000 bytes.
  o.DataByteCount = static_cast<std::uint32_t>(std::min<std::int64_t>(scans * outChannels * 2, 0xFFFFFFFF));
  o.Compression = 1;
  const auto last = static_cast<std::uint32_t>(std::max<std::int64_t>(scans - 1, 0));
  // Cursor and time marker move to the two ends of the extract but keep their order. Bit 0x40 is
  // the direction bit that StoreViewStateInHeader sets for a negative direction; here it follows
  // the order instead.
  if (b.View.CursorWord > b.View.TimeMarkerWord) {
    o.CursorScan = last;
    o.TimeMarkerScan = 0;
    o.DisplayFlags3 = static_cast<std::uint8_t>(o.DisplayFlags3 | 0x40);
  } else {
    o.CursorScan = 0;
    o.TimeMarkerScan = last;
    o.DisplayFlags3 = static_cast<std::uint8_t>(o.DisplayFlags3 & ~0x40);
  }
  const int n = std::max(f.ChannelCount, 1);
  o.StartTime = TimeOfPosition(b, out.StartScan * n);
  o.EndTime = TimeOfPosition(b, out.EndScan * n);

  // The bytes of the records whose marks lie in the range (records are stored in scan order).
  out.TrailerBegin = out.TrailerEnd = 0;
  bool found = false;
  std::uint64_t at = 0;
  // Finds the trailer bytes to copy, counted from the trailer's start; EndScan itself is outside.
  // For records of 8, 4 and 4 bytes at scans 10, 200 and 500, the range 100 to 400 gives begin 8
  // and end 12. If no mark lies inside, both stay 0.
  for (const TrailerRecord& r : ParseRecords(ReadTrailer(b), Scans(b))) {
    const std::uint64_t bytes = 4 * r.Values.size();
    if (r.Scan >= out.StartScan && r.Scan < out.EndScan) {
      if (!found) out.TrailerBegin = at;
      found = true;
      out.TrailerEnd = at + bytes;
    }
    at += bytes;
  }
  o.TrailerByteCount = static_cast<std::uint32_t>(out.TrailerEnd - out.TrailerBegin);
  o.TransformDisplay = static_cast<std::uint16_t>(o.TransformDisplay & ~0xF0);
  o.FileFlags = static_cast<std::uint16_t>(o.FileFlags & ~0xC000);
  if (b.View.SplitState != 0) o.SplitSettings = static_cast<std::uint16_t>(o.SplitSettings & ~0x3F);
  std::size_t annotations = 0;
  // Each text counts its NUL, so a channel without a text still takes one byte.
  for (int ch : out.Channels) annotations += AnnotationOf(b, ch).size() + 1;
  o.AnnotationByteCount = static_cast<std::uint16_t>(std::min<std::size_t>(annotations, 0xFFFF));

  if (out.VisibleOnly) {
    // The written channels are numbered anew from 0, so the old strip assignment would point at
    // the wrong ones.
    for (std::size_t s = 0; s < o.StripChannels.size(); ++s) o.StripChannels[s] = static_cast<std::uint8_t>(s);
    o.SelectedStrip = 0xFF;
  }
  for (std::size_t k = 0; k < out.Channels.size() && k < o.Channels.size(); ++k) {
    const int ch = out.Channels[k];
    if (ch >= 0 && static_cast<std::size_t>(ch) < src.Channels.size()) o.Channels[k] = src.Channels[static_cast<std::size_t>(ch)];
  }
  o.EndMarker = kestra::kEndMarker;
  // Slots past the written channels stay zero up to the source's slot count.
  const std::vector<std::uint8_t> image = kestra::EncodeHeader(o);
  // The output keeps the source's slot count, whatever number of channels it holds: 4 slots make
  // 110 + 144 + 2 = 256 bytes. The encoded image is cut or padded with zeros to that size before
  // the marker is added.
  const std::size_t size = 110 + 36 * static_cast<std::size_t>(std::max(f.EntryCount, 1)) + 2;
  std::vector<std::uint8_t> bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(std::min(size - 2, image.size())));
  bytes.resize(size - 2, 0);
  AppendU16(bytes, kestra::kEndMarker);
  kestra::le::put16(&bytes[6], static_cast<std::uint16_t>(size));
  o.HeaderSize = static_cast<std::uint16_t>(size);
  return !WriteAllAt(out.File, 0, bytes.data(), bytes.size());
}

bool CopyTrailerAndTexts(Browser& b, SaveAsOutput& out) {
  const OpenFileState& f = b.File;
  // Noted before ReadTrailer, which may open the handle; only a handle opened here is released at
  // the end.
  const bool opened = f.DataHandle == nullptr;
  const std::int64_t scans = Scans(b);
  const int spc = std::max(out.SamplesPerColumn, 1);
  const std::uint32_t annotationBytes = out.Header.AnnotationByteCount;

  std::vector<std::int32_t> values = ReadTrailer(b);
  const std::size_t first = static_cast<std::size_t>(out.TrailerBegin / 4);
  // If the trailer could not be read, values is empty and the clamped bounds give an empty range.
  const std::size_t last = std::min(values.size(), static_cast<std::size_t>(out.TrailerEnd / 4));
  std::vector<std::int32_t> range(values.begin() + static_cast<std::ptrdiff_t>(std::min(first, last)),
                                  values.begin() + static_cast<std::ptrdiff_t>(last));

  // The comments referenced from the range, as one block of the source's texts.
  std::int64_t firstComment = -1, lastComment = -1;
  for (std::int32_t v : range) {
    // Skips pair values and plain marks; the rest are references, by the same limit as in
    // ParseRecords.
    if (v >= 0 || v > -scans) continue;
    const std::int64_t offset = kestra::CommentReferenceOffset(v);
    if (firstComment < 0 || offset < firstComment) firstComment = offset;
    lastComment = std::max(lastComment, offset);
  }

  // Pair times count from the file's start time: with a source start of 1000 and an output start
  // of 1600, a stored 700 becomes 100.
  const std::int64_t shift = std::int64_t{b.Header.StartTime} - std::int64_t{out.Header.StartTime};
  std::vector<std::uint8_t> bytes;
  std::int32_t lastSeconds = 0;
  std::uint32_t extra = 0;
  bool pairOpen = false;
  for (std::int32_t v : range) {
    if (v < 0 && v > -scans) {
      // With StartScan 100 and spc 10, a mark stored as -250 becomes -15, while -105 falls on scan
      // 0.
      const auto scan = static_cast<std::int32_t>((-std::int64_t{v} - out.StartScan) / spc);
      if (scan == 0) {
        // -0 would start a pair: the mark becomes one.
        AppendI32(bytes, 0);
        // The added pair borrows the time of the last pair before it, or 0. It takes four bytes
        // more than the mark did, which extra collects for the header.
        AppendI32(bytes, lastSeconds);
        extra += 4;
      } else {
        AppendI32(bytes, -scan);
      }
      pairOpen = false;
    } else if (v < 0) {
      // Text offsets count from the end of the trailer, where the annotations come first. With the
      // first comment at 243 and 20 annotation bytes, offset 300 becomes 300 - 243 + 20 = 77.
      const std::int64_t offset = std::int64_t{kestra::CommentReferenceOffset(v)} - firstComment + annotationBytes;
      AppendI32(bytes, kestra::MakeCommentReference(static_cast<std::uint32_t>(std::max<std::int64_t>(offset, 0))));
      pairOpen = false;
    } else if (!pairOpen) {
      AppendI32(bytes, static_cast<std::int32_t>(std::max<std::int64_t>(v - out.StartScan, 0) / spc));
      pairOpen = true;
    } else {
      lastSeconds = static_cast<std::int32_t>(std::clamp<std::int64_t>(v + shift, 0, std::numeric_limits<std::int32_t>::max()));
      AppendI32(bytes, lastSeconds);
      pairOpen = false;
    }
  }

  std::size_t annotations = 0;
  for (int ch : out.Channels) {
    const std::string text = AnnotationOf(b, ch);
    // Never writes more annotation bytes than the header already announces.
    if (annotations + text.size() + 1 > annotationBytes) break;
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    annotations += text.size() + 1;
  }

  bool failed = false;
  if (firstComment >= 0) {
    const std::uint64_t from = f.DataFileEnd + b.Header.TrailerByteCount + static_cast<std::uint64_t>(firstComment);
    HANDLE source = AcquireDataHandle(b);
    const std::int64_t length = FileLengthOf(source);
    // The block runs from the first text to one piece past the start of the last: offsets 243 and
    // 405 ask for 162 + 81 = 243 bytes, less if the file ends sooner.
    const std::uint64_t wanted = static_cast<std::uint64_t>(lastComment - firstComment) + kCommentPiece;
    const std::uint64_t available = length > 0 && static_cast<std::uint64_t>(length) > from ? static_cast<std::uint64_t>(length) - from : 0;
    std::vector<std::uint8_t> texts(static_cast<std::size_t>(std::min(wanted, available)));
    if (!texts.empty() && !ReadAt(source, from, texts.data(), texts.size())) {
      ReportDiskError(b);
      failed = true;
    } else {
      // The last text up to and with its NUL, at most one piece long.
      const auto lastAt = static_cast<std::size_t>(lastComment - firstComment);
      std::size_t end = std::min(texts.size(), lastAt + kCommentPiece);
      for (std::size_t k = lastAt; k < end; ++k) {
        if (texts[k] == 0) {
          end = k + 1;
          break;
        }
      }
      bytes.insert(bytes.end(), texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(std::min(end, texts.size())));
    }
  }
  if (opened) ReleaseUnlessWriting(b);
  if (failed) return true;

  // Trailer, annotations and comments go out in one write at the current position, so the output
  // must stand at the end of its samples.
  if (!WriteAll(out.File, bytes.data(), bytes.size())) return true;
  const std::int64_t end = SeekFile(out.File, 0, FILE_CURRENT);
  out.Header.TrailerByteCount += extra;
  std::uint8_t count[4];
  kestra::le::put32(count, out.Header.TrailerByteCount);
  // WriteOutputHeader stored the trailer size before the added values were known, so bytes 12 to
  // 15 are rewritten and the position is put back to the end.
  if (extra && (end < 0 || !WriteAllAt(out.File, 12, count, 4) || SeekFile(out.File, end, FILE_BEGIN) < 0)) return true;
  return false;
}

}  // namespace kestraex
