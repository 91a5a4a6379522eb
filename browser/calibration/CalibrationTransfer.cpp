/*
 * Replaces the calibration of the open file's channels, either with values read from another file
 * or with plain input units that a second call undoes. TransferCalibration tells a .CAL file from
 * a data file by its length and checks what it read before it changes an entry. SwitchInputUnits
 * uses the saved entries both as its backup and as the sign of which way to switch. Successful
 * changes set CalibrationChanged, the flag that lets a later save write the entries, and bring the
 * display values and drawing words up to date before the redraw.
 */
#include "browser/calibration/CalibrationTransfer.h"

#include "browser/calibration/InputRange.h"
#include "browser/files/OpenDataFile.h"
#include "browser/files/OpenFileDialog.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/state/ChannelScaling.h"
#include "browser/view/ScaleWords.h"
#include "browser/view/ViewUpdates.h"
#include "platform/services/FileHandles.h"
#include "platform/win/MessageBox.h"
#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/Cp437.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace kestraex {

namespace {

constexpr std::size_t kEntryBytes = kestra::kChannelEntrySize;
constexpr std::size_t kSavedBytes = kMaxEntries * kEntryBytes;  // 9144
constexpr std::size_t kCalibrationPart = 30;

bool UsableSlope(double s) { return s != 0 && std::isfinite(s); }

// A file handle closed when it goes out of scope.
struct Source {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Source() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  bool Read(void* into, std::size_t n) {
    DWORD got = 0;
    // A read that ends early counts as a failure, so callers never work on a partly filled buffer.
    return ReadFile(h, into, static_cast<DWORD>(n), &got, nullptr) && got == n;
  }
};

bool TakeAllocation(Browser& b) {
  if (!b.Cal.FailNextAllocation) return true;
  // The flag works once; the next try goes through again.
  b.Cal.FailNextAllocation = false;
  return false;
}

void ResetExtremes(Browser& b, int count) {
  for (int k = 0; k < std::min(count, kOldChannels); ++k) {
    b.Cal.MinCache[static_cast<std::size_t>(k)] = kNoCalPoint;
    b.Cal.MaxCache[static_cast<std::size_t>(k)] = kNoCalPoint;
  }
}

void FinishTransfer(Browser& b, int count) {
  RefreshCalibratedChannels(b, count);
  // WriteCalFile writes the entries of a current header only when this flag is set.
  b.File.CalibrationChanged = true;
  ResetExtremes(b, count);
}

// A .CAL file: its 16 slots into the tables and into the first 16 entries.
void TransferCalFile(Browser& b, Source& src, const std::string& name) {
  std::vector<std::uint8_t> bytes(336);
  if (!src.Read(bytes.data(), bytes.size())) {
    ShowMessageIdText(b, b.MainWindow, 1, name);
    return;
  }
  const int used = std::min(b.File.ChannelCount, kOldChannels);
  // The slopes of the channels in use are checked before anything is stored, so a refused file
  // leaves the tables and the entries as they were.
  for (int k = 0; k < used; ++k)
    if (!UsableSlope(kestra::le::f64(&bytes[80 + 8u * k]))) {
      ShowMessageId(b, b.MainWindow, 385);
      return;
    }
  OpenFileState& f = b.File;
  for (int k = 0; k < kOldChannels; ++k) {
    std::copy_n(&bytes[5u * k], 5, f.UnitsTable[k].begin());
    // The fifth byte is forced to zero so that the units text ends there whatever the file holds.
    f.UnitsTable[k][4] = 0;
    f.SlopeTable[k] = kestra::le::f64(&bytes[80 + 8u * k]);
    f.InterceptTable[k] = kestra::le::f64(&bytes[208 + 8u * k]);
    kestra::ChannelEntry& e = b.Header.Channels[static_cast<std::size_t>(k)];
    e.Slope = f.SlopeTable[k];
    e.Intercept = f.InterceptTable[k];
    std::copy_n(f.UnitsTable[k].begin(), 5, e.UnitsTag.begin());
  }
  FinishTransfer(b, kOldChannels);
}

// A data file with a current header: the calibration part of its entries.
void TransferDataFile(Browser& b, Source& src, const std::string& name) {
  if (!TakeAllocation(b)) {
    ShowMessageId(b, b.MainWindow, 387);
    return;
  }
  std::vector<std::uint8_t> entries(kSavedBytes);
  std::uint8_t head[8];
  if (!src.Read(head, sizeof head)) {
    ShowMessageIdText(b, b.MainWindow, 1, name);
    return;
  }
  // With 1192 in bytes 6-7 the length is 1080, which is 30 entries of 36 bytes.
  const int length = static_cast<int>(kestra::le::u16(&head[6])) - 112;
  // The buffer holds 9144 bytes, so a length outside 0 to 9144 must be refused before the read
  // below.
  if (length < 0 || length > static_cast<int>(kSavedBytes)) {
    ShowMessageId(b, b.MainWindow, 385);
    return;
  }
  std::uint8_t marker[2];
  // Byte 4 gives the place where the entries start. The marker is read straight after them, so
  // finding it there also confirms the length.
  if (SetFilePointer(src.h, head[4], nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !src.Read(entries.data(), static_cast<std::size_t>(length)) || !src.Read(marker, 2)) {
    ShowMessageIdText(b, b.MainWindow, 1, name);
    return;
  }
  if (kestra::le::u16(marker) != kestra::kEndMarker) {
    ShowMessageId(b, b.MainWindow, 385);
    return;
  }
  const int stored = length / static_cast<int>(kEntryBytes);
  // Up to 29 stored entries only the low five bits of the first word count, above that its whole
  // low byte. With 30 stored, a word of 32 and 40 open channels, count becomes 30.
  const int mask = stored > 29 ? 0xFF : 0x1F;
  // Never more entries than were read, so that no slot takes bytes the source does not have.
  const int count = std::min({kestra::le::u16(&head[0]) & mask, b.File.ChannelCount, stored});
  // The slope sits at byte 8 of an entry. As in TransferCalFile, the check comes before the first
  // change.
  for (int i = 0; i < count; ++i)
    if (!UsableSlope(kestra::le::f64(&entries[i * kEntryBytes + 8]))) {
      ShowMessageId(b, b.MainWindow, 385);
      return;
    }
  // The entry is encoded, its first 30 bytes are replaced and the result is decoded again, so the
  // last 6 bytes keep what the open file had.
  for (int i = 0; i < count; ++i) {
    kestra::ChannelEntry& e = b.Header.Channels[static_cast<std::size_t>(i)];
    std::array<std::uint8_t, kEntryBytes> raw{};
    kestra::EncodeChannelEntry(e, raw);
    std::copy_n(&entries[i * kEntryBytes], kCalibrationPart, raw.begin());
    e = kestra::DecodeChannelEntry(raw);
  }
  FinishTransfer(b, count);
}

std::vector<std::uint8_t> EncodeEntries(const Browser& b) {
  std::vector<std::uint8_t> bytes(kSavedBytes);
  for (int i = 0; i < kMaxEntries; ++i)
    kestra::EncodeChannelEntry(b.Header.Channels[static_cast<std::size_t>(i)],
                               std::span<std::uint8_t, kEntryBytes>(&bytes[i * kEntryBytes], kEntryBytes));
  return bytes;
}

// Volts per raw count: 10000 mV with gain "2" gives 10 / 2 / 8192. A range of 0 counts as 5 V and
// a gain that is 0 or unreadable as 1, which together give 5 / 8192.
double OldHeaderSlope(const Browser& b, int channel) {
  const OpenFileState& f = b.File;
  const int range = f.OldRangeMilliVolts[static_cast<std::size_t>(channel)];
  const auto& text = f.OldGainText[static_cast<std::size_t>(channel)];
  // The search stops at the end of the array when the text fills it without a closing zero.
  const std::string gainText(text.begin(), std::find(text.begin(), text.end(), 0));
  const double gain = std::strtod(gainText.c_str(), nullptr);
  return (range == 0 ? 5.0 : range * 0.001) / (gain == 0 ? 1.0 : gain) / 8192;
}

void SetUnits(kestra::ChannelEntry& e, const std::string& utf8) {
  std::string oem = kestra::Utf8ToCp437(utf8).substr(0, 4);
  oem.resize(4, ' ');
  std::copy(oem.begin(), oem.end(), e.UnitsTag.begin());
  e.UnitsTag[4] = 0;
}

void ToInputUnits(Browser& b) {
  for (int i = 0; i < std::min(b.File.ChannelCount, kMaxEntries); ++i) {
    kestra::ChannelEntry& e = b.Header.Channels[static_cast<std::size_t>(i)];
    if (b.File.CurrentHeader) {
      const InputRange r = InputRangeOf(b, i, 0);
      e.Slope = r.InputStep;
      e.Intercept = r.InputOffset;
      SetUnits(e, r.InputUnits);
    } else {
      e.Slope = i < kOldChannels ? OldHeaderSlope(b, i) : kestra::ChannelEntry::WriterDefault().Slope;
      e.Intercept = 0;
      SetUnits(e, "Volt");
    }
    // The display scale and offset return to neutral as well; the former ones can be had back
    // because SavedEntries holds whole entries.
    e.DisplayScale = 1.0f;
    e.DisplayOffset = 0.0f;
  }
}

}  // namespace

// The limits are applied first because the drawing words and decimals are then computed from the
// corrected entry.
void RefreshCalibratedChannels(Browser& b, int count) {
  const int n = std::min(count, b.File.ChannelCount);
  for (int i = 0; i < n; ++i) {
    kestra::ChannelEntry& e = b.Header.Channels[static_cast<std::size_t>(i)];
    e.DisplayScale = static_cast<float>(ClampDisplayScale(e.DisplayScale, b.View.PlotHeight));
    e.DisplayOffset = std::clamp(e.DisplayOffset, -0.5f, 0.5f);
    // The clamp has already brought infinities to 0.5 or -0.5, but a NaN passes through it and is
    // caught here.
    if (!std::isfinite(e.DisplayOffset)) e.DisplayOffset = 0;
    ComputeDrawingWords(b, i);
    ComputeChannelDecimals(b, i);
  }
}

void RedrawAfterCalibration(Browser& b) {
  if (b.Screen.Rings.empty()) return;
  RefreshView(b);
}

void TransferCalibration(Browser& b) {
  std::string name;
  if (!AskFileToOpen(b, LoadText(b, 384), "", name)) return;
  Source src;
  src.h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (src.h == INVALID_HANDLE_VALUE) {
    ShowMessageIdText(b, b.MainWindow, 0, name);
    return;
  }
  const DWORD length = GetFileSize(src.h, nullptr);
  if (length == 336) {
    TransferCalFile(b, src, name);
  } else if (length < 110 || length == INVALID_FILE_SIZE) {
    ShowMessageId(b, b.MainWindow, 386);
    return;
  } else {
    TransferDataFile(b, src, name);
  }
  RedrawAfterCalibration(b);
}

void SwitchInputUnits(Browser& b) {
  CalibrationState& cal = b.Cal;
  // Saved entries mean that the channels are in input units now, so this call goes back. Whole
  // entries are restored, and a calibration made since the switch is lost with them.
  if (!cal.SavedEntries.empty()) {
    if (AskMessageIdTexts(b, b.MainWindow, 382, MB_YESNO, "") != IDYES) return;
    for (int i = 0; i < kMaxEntries; ++i)
      b.Header.Channels[static_cast<std::size_t>(i)] = kestra::DecodeChannelEntry(
          std::span<const std::uint8_t, kEntryBytes>(&cal.SavedEntries[i * kEntryBytes], kEntryBytes));
    // The empty vector is what makes the next call switch to input units again.
    cal.SavedEntries.clear();
    cal.SavedEntries.shrink_to_fit();
  } else {
    if (AskMessageIdTexts(b, b.MainWindow, 383, MB_YESNO, "") != IDYES) return;
    if (!TakeAllocation(b)) {
      ShowMessageId(b, b.MainWindow, 388);
      return;
    }
    // The copy has to be taken before ToInputUnits overwrites the entries it is meant to keep.
    cal.SavedEntries = EncodeEntries(b);
    ToInputUnits(b);
  }
  b.File.CalibrationChanged = true;
  RefreshCalibratedChannels(b, b.File.ChannelCount);
  RedrawAfterCalibration(b);
}

}  // namespace kestraex
