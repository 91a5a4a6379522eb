/*
 * Saves the calibration along one of two paths, chosen in WriteCalFile by the kind of header the
 * open file has. For an older header the slope, intercept and units tables are refilled from the
 * channel entries, packed into 336 bytes and put in place of the named file as a whole. For a
 * current header the data file itself is reopened for writing, the leading bytes of its channel
 * entries are overwritten in place, and the file goes back to read access.
 */
#include "browser/calibration/CalFile.h"

#include "browser/files/DataFileAccess.h"
#include "browser/files/HeaderWriteBack.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "platform/services/FileHandles.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/WinError.h"
#include "recorder/kestra/ByteOrder.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace kestraex {

namespace {

constexpr std::size_t kCalibrationPart = 30;  // DisplayScale, DisplayOffset, Slope, Intercept, UnitsTag

// With this slope raw code 8192 reads as 5 Volt and raw 0 as 0.
void DefaultSlot(OpenFileState& f, int slot) {
  f.SlopeTable[slot] = kDefaultCalSlope;
  f.InterceptTable[slot] = 0;
  f.UnitsTable[slot] = {'V', 'o', 'l', 't', 0};
}

// The channels of the strips' slots in strip order, as far as they are channels of the file.
int FillVisibleSlots(Browser& b) {
  const int slots = std::min<int>(b.Screen.WaveformSlots > 0 ? b.Screen.WaveformSlots : b.Header.StripCount,
                                  static_cast<int>(b.Header.StripChannels.size()));
  int next = 0;
  for (int s = 0; s < slots && next < kOldChannels; ++s) {
    const int channel = b.Header.StripChannels[static_cast<std::size_t>(s)];
    // The slot number moves on only for a channel of the file, so the slots fill without gaps:
    // strips showing channels 5 and 2 give slots 0 and 1.
    if (channel < b.File.ChannelCount) ChannelToCalSlot(b, next++, channel);
  }
  return next;
}

int WriteOldHeaderCal(Browser& b, const std::string& name) {
  OpenFileState& f = b.File;
  int filled = 0;
  if (b.Params.VisibleOnly) {
    filled = FillVisibleSlots(b);
  } else {
    for (; filled < std::min(f.ChannelCount, kOldChannels); ++filled) ChannelToCalSlot(b, filled, filled);
  }
  // Without this the unused slots would carry values left in the tables by an earlier save or
  // transfer into the new file.
  for (int k = filled; k < kOldChannels; ++k) DefaultSlot(f, k);
  const std::array<std::uint8_t, 336> bytes = CalFileBytes(b);
  // Written beside the old file and renamed over it: a failed write keeps the old calibration.
  const DWORD error = fm::replace_file_atomically(
      fm::map_path(name), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (error == 0) return 1;
  const bool writing = error == static_cast<DWORD>(ERROR_DISK_FULL) || error == static_cast<DWORD>(ERROR_HANDLE_DISK_FULL) ||
                       error == static_cast<DWORD>(ERROR_WRITE_FAULT);
  ShowMessageIdText(b, b.MainWindow, writing ? 3 : 0, name);
  return 0;
}

int WriteEntriesInPlace(Browser& b) {
  if (ReopenForAccess(b, AccessMode::ReadWrite)) return 0;
  HANDLE file = AcquireDataHandle(b);
  const kestra::TavisHeader& h = b.Header;
  bool failed = false;
  for (int i = 0; i < b.File.ChannelCount && !failed; ++i) {
    std::array<std::uint8_t, kestra::kChannelEntrySize> raw{};
    kestra::EncodeChannelEntry(h.Channels[static_cast<std::size_t>(i)], raw);
    // Entries are spaced by the size the header states: with a table at 110 and 36-byte entries,
    // entry 2 starts at 182.
    const std::int64_t at = h.ChannelTableOffset + static_cast<std::int64_t>(h.ChannelEntrySize) * i;
    DWORD written = 0;
    // A write of fewer than 30 bytes counts as a failure too, even when WriteFile itself reports
    // success.
    failed = SeekFile(file, at, FILE_BEGIN) < 0 ||
             !WriteFile(file, raw.data(), static_cast<DWORD>(kCalibrationPart), &written, nullptr) ||
             written != kCalibrationPart;
  }
  if (failed) {
    ReportDiskError(b);
    ReopenForReading(b);
    return 0;
  }
  return ReopenForReading(b) ? 0 : 1;
}

}  // namespace

void ChannelToCalSlot(Browser& b, int slot, int channel) {
  if (slot < 0 || slot >= kOldChannels || channel < 0 || channel > kMaxEntries) return;
  const kestra::ChannelEntry& e = b.Header.Channels[static_cast<std::size_t>(channel)];
  OpenFileState& f = b.File;
  f.SlopeTable[slot] = e.Slope;
  f.InterceptTable[slot] = e.Intercept;
  std::copy_n(e.UnitsTag.begin(), 5, f.UnitsTable[slot].begin());
}

std::array<std::uint8_t, 336> CalFileBytes(const Browser& b) {
  std::array<std::uint8_t, 336> bytes{};
  const OpenFileState& f = b.File;
  // Units fill bytes 0-79, slopes 80-207 and intercepts 208-335. Slot 3 has its units at 15, its
  // slope at 104 and its intercept at 232.
  for (int k = 0; k < kOldChannels; ++k) {
    std::copy_n(f.UnitsTable[k].begin(), 5, &bytes[5u * k]);
    kestra::le::putF64(&bytes[80 + 8u * k], f.SlopeTable[k]);
    kestra::le::putF64(&bytes[208 + 8u * k], f.InterceptTable[k]);
  }
  return bytes;
}

int WriteCalFile(Browser& b, const std::string& name) {
  if (!b.File.CurrentHeader) return WriteOldHeaderCal(b, name);
  if (!b.File.CalibrationChanged || b.Params.VisibleOnly) return 1;
  return WriteEntriesInPlace(b);
}

}  // namespace kestraex
