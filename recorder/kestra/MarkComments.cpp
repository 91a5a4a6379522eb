/*
 * Reads the comment texts that marks refer to, and lays out new ones. Offsets count from the start
 * of the annotations in both directions, so they include the annotation bytes and must be shifted
 * whenever that size changes.
 */
#include "recorder/kestra/MarkComments.h"

#include <algorithm>

namespace kestra {

Result<std::string> ReadMarkComment(std::span<const std::uint8_t> afterTrailer, std::uint32_t offset,
                                    std::uint64_t referenceOffset) {
  if (offset >= afterTrailer.size()) {
    return KestraError{"comment reference", referenceOffset,
                       "offset " + std::to_string(offset) + " lies beyond the end of the file"};
  }
  const auto begin = afterTrailer.begin() + offset;
  const auto limit = begin + static_cast<std::ptrdiff_t>(
                                 std::min<std::size_t>(kMaxCommentLength, afterTrailer.size() - offset));
  // Without a NUL before the limit, find returns the limit and the text ends there.
  return std::string(begin, std::find(begin, limit, 0));
}

std::optional<KestraError> ResolveMarkComments(std::vector<EventMark>& marks,
                                               std::span<const std::uint8_t> afterTrailer) {
  for (EventMark& m : marks) {
    if (!m.CommentOffset) continue;
    Result<std::string> text = ReadMarkComment(afterTrailer, *m.CommentOffset, m.referenceOffset);
    if (!text) return text.error();
    m.Comment = std::move(text.value());
  }
  return std::nullopt;
}

EncodedComments EncodeMarkComments(const std::vector<std::string>& texts, std::uint32_t annotationBytes) {
  EncodedComments out;
  for (const std::string& t : texts) {
    // Taken before the text is appended: with 64 annotation bytes, "ab" and "c" get offsets 64 and
    // 67.
    out.offsets.push_back(annotationBytes + static_cast<std::uint32_t>(out.bytes.size()));
    out.bytes.insert(out.bytes.end(), t.begin(), t.end());
    out.bytes.push_back(0);
  }
  return out;
}

void ShiftCommentOffsets(std::vector<EventMark>& marks, std::uint32_t oldBytes, std::uint32_t newBytes) {
  for (EventMark& m : marks) {
    // Unsigned arithmetic handles shrinking too: offset 70 becomes 38 when 64 bytes become 32.
    if (m.CommentOffset) *m.CommentOffset = *m.CommentOffset - oldBytes + newBytes;
  }
}

}  // namespace kestra
