// Access to the open data file. A file on a fixed disk or a network path keeps its handle while it is shown;
// any other file is opened for each access and closed after it, so the medium may change in between.
#pragma once

#include "platform/com/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestraex {

class Browser;

// True for "\..." paths and for drives of the fixed type.
bool IsKeptOpenPath(std::string_view path);

// The read handle of the data file: the kept one, or the file reopened. A missing file asks for its disk
// (message 13, OK tries again); a reopen that fails shows message 2, clears the file-open flag and ends the
// program through the fatal exception with code 2.
HANDLE AcquireDataHandle(Browser& b);
// Closes the handle again unless the file is kept open.
void ReleaseDataHandle(Browser& b);
// Closes the handle whatever the kind of file.
void CloseDataHandle(Browser& b);

// Sets the file position from a 64-bit offset; the new position, or -1.
std::int64_t SeekFile(HANDLE file, std::int64_t offset, DWORD method);
// Reads exactly `count` bytes at `offset`; false on a failed seek, read or a short read.
bool ReadAt(HANDLE file, std::uint64_t offset, void* buffer, std::size_t count);
// The file's length, or -1.
std::int64_t FileLengthOf(HANDLE file);

// After a failed seek, read or write on the data file: message 12 with the block (position / 512) and the
// file layer's last error number.
void ReportDiskError(Browser& b);

}  // namespace kestraex
