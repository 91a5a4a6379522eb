// The EventMarkTrailer: i32 values behind the samples. With S scans in the file, v in (-S, 0) is a mark at
// scan -v; v >= 0 is a mark at scan v followed by its time stamp (seconds after StartTime); v <= -S is a
// comment reference for the mark just read, its low 31 bits the offset of the text from the end of the trailer.
#pragma once

#include "recorder/kestra/KestraError.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestra {

enum class TrailerValueKind { Mark, StampedMark, CommentReference };

TrailerValueKind ClassifyTrailerValue(std::int32_t value, std::uint64_t scans);
// The low 31 bits of a comment reference.
constexpr std::uint32_t CommentReferenceOffset(std::int32_t value) {
  return static_cast<std::uint32_t>(value) & 0x7FFFFFFFu;
}
constexpr std::int32_t MakeCommentReference(std::uint32_t offset) {
  return static_cast<std::int32_t>(offset | 0x80000000u);
}

struct EventMark {
  std::uint32_t Scan = 0;
  std::optional<std::uint32_t> Seconds;        // time stamp after StartTime, for the (scan, seconds) form
  std::optional<std::uint32_t> CommentOffset;  // from the end of the trailer (start of UserAnnotations)
  std::optional<std::string> Comment;          // the text, once resolved (code page 437, at most 80 bytes)
  std::uint64_t entryOffset = 0;      // file offset of the mark's first value, for error reports
  std::uint64_t referenceOffset = 0;  // file offset of its comment reference

  bool operator==(const EventMark& o) const {
    return Scan == o.Scan && Seconds == o.Seconds && CommentOffset == o.CommentOffset && Comment == o.Comment;
  }
};

// The raw values, TrailerByteCount / 4 of them (the bytes must be a multiple of 4).
Result<std::vector<std::int32_t>> DecodeTrailerValues(std::span<const std::uint8_t> trailer);

// The marks in stored order. A stamped mark without its time stamp, a negative time stamp, and a comment
// reference with no mark before it (or a second one) are damaged trailers. `trailerStart` is the file offset
// of the trailer, used in error reports and stored in the marks.
Result<std::vector<EventMark>> DecodeTrailer(std::span<const std::uint8_t> trailer, std::uint64_t scans,
                                             std::uint64_t trailerStart = 0);

// Values for marks in order: (-scan) without a time stamp, (scan, seconds) with one, then the comment
// reference when there is a comment offset. A mark at scan 0 without a time stamp is written as (0, 0),
// since -0 would read as the start of a pair. Marks must lie before the file's scan count S, as a short
// form at scan S or later would read as a comment reference.
std::vector<std::int32_t> TrailerValuesFor(std::span<const EventMark> marks);
std::vector<std::uint8_t> EncodeTrailerValues(std::span<const std::int32_t> values);
inline std::vector<std::uint8_t> EncodeTrailer(std::span<const EventMark> marks) {
  const std::vector<std::int32_t> values = TrailerValuesFor(marks);
  return EncodeTrailerValues(values);
}

}  // namespace kestra
