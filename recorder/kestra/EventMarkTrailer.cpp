/*
 * Turns trailer bytes into event marks and marks back into bytes. Reading goes from bytes to i32
 * values, then walks them once, using the file's scan count to tell short marks from comment
 * references. A wrong scan count therefore changes what the same bytes mean. Writing runs the
 * other way, marks to values to bytes, without a scan count.
 */
#include "recorder/kestra/EventMarkTrailer.h"

#include "recorder/kestra/ByteOrder.h"

namespace kestra {

// With 1000 scans, -999 is a mark at scan 999 and -1000 is a comment reference. With 0 scans every
// negative value is a reference.
TrailerValueKind ClassifyTrailerValue(std::int32_t value, std::uint64_t scans) {
  if (value >= 0) return TrailerValueKind::StampedMark;
  // Compared in 64 bits: S may exceed the i32 range in a large file.
  if (static_cast<std::int64_t>(value) > -static_cast<std::int64_t>(scans)) return TrailerValueKind::Mark;
  return TrailerValueKind::CommentReference;
}

Result<std::vector<std::int32_t>> DecodeTrailerValues(std::span<const std::uint8_t> trailer) {
  if (trailer.size() % 4 != 0)
    return KestraError{"TrailerByteCount", 12, std::to_string(trailer.size()) + " is not a multiple of 4"};
  std::vector<std::int32_t> values(trailer.size() / 4);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = le::i32(trailer.data() + 4 * i);
  return values;
}

Result<std::vector<EventMark>> DecodeTrailer(std::span<const std::uint8_t> trailer, std::uint64_t scans,
                                             std::uint64_t trailerStart) {
  Result<std::vector<std::int32_t>> values = DecodeTrailerValues(trailer);
  if (!values) return values.error();
  const std::vector<std::int32_t>& v = values.value();
  std::vector<EventMark> marks;
  bool referenceAllowed = false;  // a reference must follow a mark, once
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::uint64_t at = trailerStart + 4 * i;
    switch (ClassifyTrailerValue(v[i], scans)) {
      case TrailerValueKind::Mark: {
        EventMark m;
        // Negated in 64 bits because the lowest i32 has no positive i32 counterpart.
        m.Scan = static_cast<std::uint32_t>(-static_cast<std::int64_t>(v[i]));
        m.entryOffset = at;
        marks.push_back(m);
        referenceAllowed = true;
        break;
      }
      case TrailerValueKind::StampedMark: {
        if (i + 1 >= v.size())
          return KestraError{"EventMarkTrailer", at, "the mark at scan " + std::to_string(v[i]) + " has no time stamp"};
        // The value after a stamped mark is checked raw and never classified, since a stamp of 3
        // would otherwise look like a mark at scan 3.
        if (v[i + 1] < 0) {
          return KestraError{"EventMarkTrailer", at + 4,
                             "the time stamp of the mark at scan " + std::to_string(v[i]) + " is negative"};
        }
        EventMark m;
        m.Scan = static_cast<std::uint32_t>(v[i]);
        m.Seconds = static_cast<std::uint32_t>(v[i + 1]);
        m.entryOffset = at;
        marks.push_back(m);
        // Steps over the time stamp just consumed.
        ++i;
        referenceAllowed = true;
        break;
      }
      case TrailerValueKind::CommentReference:
        // Also keeps marks.back() from being called on an empty list.
        if (!referenceAllowed)
          return KestraError{"EventMarkTrailer", at, "a comment reference follows no mark"};
        marks.back().CommentOffset = CommentReferenceOffset(v[i]);
        marks.back().referenceOffset = at;
        referenceAllowed = false;
        break;
    }
  }
  return marks;
}

std::vector<std::int32_t> TrailerValuesFor(std::span<const EventMark> marks) {
  std::vector<std::int32_t> values;
  for (const EventMark& m : marks) {
    // Read back, a scan 0 mark that had no time stamp has Seconds 0.
    if (m.Seconds || m.Scan == 0) {
      values.push_back(static_cast<std::int32_t>(m.Scan));
      values.push_back(static_cast<std::int32_t>(m.Seconds.value_or(0)));
    } else {
      values.push_back(-static_cast<std::int32_t>(m.Scan));
    }
    // Must follow its own mark's values, because the reader attaches a reference to the latest
    // mark.
    if (m.CommentOffset) values.push_back(MakeCommentReference(*m.CommentOffset));
  }
  return values;
}

std::vector<std::uint8_t> EncodeTrailerValues(std::span<const std::int32_t> values) {
  std::vector<std::uint8_t> out(4 * values.size());
  for (std::size_t i = 0; i < values.size(); ++i) le::putI32(out.data() + 4 * i, values[i]);
  return out;
}

}  // namespace kestra
