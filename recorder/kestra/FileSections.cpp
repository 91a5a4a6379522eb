/*
 * Adds up the header's counts in file order, each section starting where the one before it ends,
 * and stops at the first that runs past the file length. A data count of 0 takes a separate path
 * that works from the length alone.
 */
#include "recorder/kestra/FileSections.h"

namespace kestra {

Result<FileSections> LocateSections(const TavisHeader& header, std::uint64_t fileSize) {
  FileSections s;
  s.fileSize = fileSize;
  s.channels = header.channelCount();
  if (s.channels == 0) return KestraError{"ChannelCount", 0, "no channels"};
  const std::uint64_t scanBytes = 2ull * s.channels;
  s.dataStart = header.HeaderSize;
  // Must come before the subtraction below, which is unsigned and would wrap.
  if (s.dataStart > fileSize) {
    return KestraError{"HeaderSize", 6,
                       std::to_string(header.HeaderSize) + " is beyond the file length " + std::to_string(fileSize)};
  }
  if (header.DataByteCount == 0) {
    s.growing = true;
    // Two channels, HeaderSize 1156 and 1167 bytes give 11 / 4 = 2 scans; the 3 bytes of the
    // unfinished scan are left out.
    s.scans = (fileSize - s.dataStart) / scanBytes;
    s.dataBytes = s.scans * scanBytes;
    s.trailerStart = s.annotationsStart = s.commentsStart = s.commentsEnd = s.dataStart + s.dataBytes;
    return s;
  }
  s.dataBytes = header.DataByteCount;
  // Rounds down, but the trailer still starts after all of dataBytes, including a partial scan.
  s.scans = s.dataBytes / scanBytes;
  s.trailerStart = s.dataStart + s.dataBytes;
  if (s.trailerStart > fileSize) {
    return KestraError{"DataByteCount", 8,
                       std::to_string(header.DataByteCount) + " sample bytes run past the end of the file"};
  }
  s.trailerBytes = header.TrailerByteCount;
  if (s.trailerBytes % 4 != 0)
    return KestraError{"TrailerByteCount", 12, std::to_string(s.trailerBytes) + " is not a multiple of 4"};
  s.annotationsStart = s.trailerStart + s.trailerBytes;
  if (s.annotationsStart > fileSize) {
    return KestraError{"TrailerByteCount", 12,
                       std::to_string(header.TrailerByteCount) + " trailer bytes run past the end of the file"};
  }
  s.annotationBytes = header.AnnotationByteCount;
  s.commentsStart = s.annotationsStart + s.annotationBytes;
  if (s.commentsStart > fileSize) {
    return KestraError{"AnnotationByteCount", 16,
                       std::to_string(header.AnnotationByteCount) + " annotation bytes run past the end of the file"};
  }
  // The comments have no stored count, so they take whatever remains.
  s.commentsEnd = fileSize;
  return s;
}

}  // namespace kestra
