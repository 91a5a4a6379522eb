// Where the parts of a Kestra file lie, from its header and its length. Every stored count is checked
// against the length before anything is read from the part it describes.
#pragma once

#include "recorder/kestra/KestraError.h"
#include "recorder/kestra/TavisHeader.h"

#include <cstdint>

namespace kestra {

struct FileSections {
  std::uint64_t fileSize = 0;
  std::uint16_t channels = 0;   // the header's channel count
  bool growing = false;         // DataByteCount 0: still being recorded, no trailer yet
  std::uint64_t dataStart = 0;  // HeaderSize
  std::uint64_t dataBytes = 0;  // DataByteCount, or the whole scans present in a growing file
  std::uint64_t scans = 0;      // whole scans only
  std::uint64_t trailerStart = 0;  // end of the sample data
  std::uint64_t trailerBytes = 0;
  std::uint64_t annotationsStart = 0;  // end of the trailer; comment offsets count from here
  std::uint64_t annotationBytes = 0;
  std::uint64_t commentsStart = 0;  // end of the annotations
  std::uint64_t commentsEnd = 0;    // end of the file (of a growing file: the end of its whole scans)
};

// Channel count 0 (offset 0), HeaderSize beyond the file (6), and for a finished file the section-size
// test: data (8), trailer (12, also when not a multiple of 4) and annotations (16) must end in the file.
Result<FileSections> LocateSections(const TavisHeader& header, std::uint64_t fileSize);

}  // namespace kestra
