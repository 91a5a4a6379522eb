/*
 * Hands out the data file's one read handle and does positioned reads on it. AcquireDataHandle and
 * ReleaseDataHandle bracket an access: the handle lives in b.File.DataHandle, so a second acquire
 * gets the same one, and a release closes it for files opened per access. Failed seeks and reads
 * return -1 or false, and ReportDiskError must follow at once, while the last error is still
 * theirs.
 */
#include "browser/files/DataFileAccess.h"

#include "browser/readouts/Readouts.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/state/FatalError.h"
#include "platform/services/FileHandles.h"
#include "platform/services/Volumes.h"
#include "platform/win/LastError.h"
#include "platform/win/MessageBox.h"

#include <string>

namespace kestraex {

bool IsKeptOpenPath(std::string_view path) {
  if (!path.empty() && path[0] == '\\') return true;
  if (path.size() < 2 || path[1] != ':') return false;
  // GetDriveTypeA wants the root with its backslash, so a path on drive C is looked up as "C:\".
  const std::string root = std::string(path.substr(0, 2)) + "\\";
  return GetDriveTypeA(root.c_str()) == DRIVE_FIXED;
}

namespace {

HANDLE OpenForReading(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

HANDLE AcquireDataHandle(Browser& b) {
  if (b.File.DataHandle) return b.File.DataHandle;
  const std::string& path = b.File.DataFilePath;
  for (;;) {
    HANDLE h = OpenForReading(path);
    if (h != INVALID_HANDLE_VALUE) {
      b.File.DataHandle = h;
      return h;
    }
    // Only a missing file or path leads to the disk prompt. Other errors go straight to message 2
    // and the throw, so a caller never receives an invalid handle.
    if (!IsMissing(GetLastError())) break;
    const std::string drive = path.size() > 1 && path[1] == ':' ? path.substr(0, 1) : std::string("\\");
    if (AskMessageIdTexts(b, b.MainWindow, 13, MB_OKCANCEL, path, drive) != IDOK) break;
  }
  ShowErrorIdText(b, b.MainWindow, 2, path);
  b.File.FileOpen = false;
  throw FatalError{2};
}

void ReleaseDataHandle(Browser& b) {
  if (!b.File.KeptOpen) CloseDataHandle(b);
}

void CloseDataHandle(Browser& b) {
  if (b.File.DataHandle) CloseHandle(b.File.DataHandle);
  b.File.DataHandle = nullptr;
}

std::int64_t SeekFile(HANDLE file, std::int64_t offset, DWORD method) {
  LONG high = static_cast<LONG>(offset >> 32);
  // A low half of 0xFFFFFFFF can be a valid position; the cleared last error tells it from a
  // failure.
  SetLastError(0);
  const DWORD low = SetFilePointer(file, static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0) return -1;
  return (static_cast<std::int64_t>(high) << 32) | low;
}

bool ReadAt(HANDLE file, std::uint64_t offset, void* buffer, std::size_t count) {
  if (SeekFile(file, static_cast<std::int64_t>(offset), FILE_BEGIN) < 0) return false;
  DWORD read = 0;
  // ReadFile counts a short read as success, so an older error number must not linger for the
  // report.
  SetLastError(0);
  if (!ReadFile(file, buffer, static_cast<DWORD>(count), &read, nullptr)) return false;
  return read == count;
}

std::int64_t FileLengthOf(HANDLE file) {
  DWORD high = 0;
  SetLastError(0);
  const DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != 0) return -1;
  return (static_cast<std::int64_t>(high) << 32) | low;
}

void ReportDiskError(Browser& b) {
  // Taken first, because SeekFile resets the last error.
  const DWORD error = GetLastError();
  std::int64_t position = b.File.DataHandle ? SeekFile(b.File.DataHandle, 0, FILE_CURRENT) : 0;
  if (position < 0) position = 0;
  ShowMessageIdTexts(b, b.MainWindow, 12, std::to_string(position / 512), std::to_string(error));
  // The box was over the status line.
  DrawStatusLine(b);
}

}  // namespace kestraex
