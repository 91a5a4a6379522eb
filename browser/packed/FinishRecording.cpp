/*
 * Turns a packed recording into a finished file by rebuilding its last shown scan through the
 * packed reader, then writing that scan over the stored tail and cutting the file there. The
 * rebuild has to come first, because it can depend on stored words that the write and the cut
 * remove.
 */
#include "browser/packed/FinishRecording.h"

#include "browser/files/DataFileAccess.h"
#include "browser/files/HeaderWriteBack.h"
#include "browser/packed/PackedReader.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "platform/services/FileHandles.h"

#include <vector>

namespace kestraex {

bool FinishPackedRecording(Browser& b) {
  OpenFileState& f = b.File;
  kestra::TavisHeader& h = b.Header;
  const std::uint64_t start = h.HeaderSize;
  const auto scanBytes = static_cast<std::uint64_t>(f.BytesPerScan);
  const std::uint64_t scans = f.DataEnd > start && scanBytes > 0 ? (f.DataEnd - start) / scanBytes : 0;
  if (scans == 0) return false;

  std::vector<std::uint8_t> last(scanBytes);
  const auto at = static_cast<std::int64_t>(start + scanBytes * (scans - 1));
  HANDLE read = AcquireDataHandle(b);
  const bool got = PackedSeek(b, read, at, 0) == at &&
                   PackedRead(b, read, last.data(), static_cast<std::uint32_t>(scanBytes)) == static_cast<std::int64_t>(scanBytes);
  if (!got) {
    ReportDiskError(b);
    ReleaseDataHandle(b);
    return true;
  }
  ReleaseDataHandle(b);

  // The stored words of the scans before the last one stay; the complete scan follows them.
  const std::uint64_t end = start + 2 * (StoredWordsOf(b, scans) - static_cast<std::uint64_t>(f.ChannelCount));
  if (ReopenForAccess(b, AccessMode::ReadWrite)) return true;
  HANDLE file = f.DataHandle;
  DWORD written = 0;
  // With divisors 1 and 4 and 10 scans, 13 words are stored; less the 2 of the final scan, the
  // write starts 22 bytes after the header.
  const bool ok = SeekFile(file, static_cast<std::int64_t>(end), FILE_BEGIN) >= 0 &&
                  WriteFile(file, last.data(), static_cast<DWORD>(last.size()), &written, nullptr) &&
                  written == last.size() && SetEndOfFile(file);
  if (!ok) {
    ShowMessageIdText(b, b.MainWindow, 3, f.DataFileName);
    ReopenForReading(b);
    return true;
  }
  // These are set before SetupPacked, which derives the finished layout from DataByteCount and
  // FileLength and leaves f.DataEnd alone for a finished file.
  h.DataByteCount = static_cast<std::uint32_t>(scanBytes * scans);
  f.FileLength = f.DataFileEnd = end + scanBytes;
  f.DataEnd = start + scanBytes * scans;
  SetupPacked(b);
  return false;
}

}  // namespace kestraex
