// MarkComments: NUL-terminated texts from the end of the UserAnnotations to the end of the file, addressed
// by the comment references of the trailer as offsets from the start of the UserAnnotations.
#pragma once

#include "recorder/kestra/EventMarkTrailer.h"
#include "recorder/kestra/KestraError.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestra {

inline constexpr std::size_t kMaxCommentLength = 80;

// The text at `offset` in `afterTrailer` (the file's bytes from the end of the trailer to its end): up to
// its NUL, at most 80 bytes, cut at the end of the file. An offset at or beyond the end is an error that
// names the comment reference at `referenceOffset` in the file.
Result<std::string> ReadMarkComment(std::span<const std::uint8_t> afterTrailer, std::uint32_t offset,
                                    std::uint64_t referenceOffset);

// Fills Comment of every mark that has a comment reference.
std::optional<KestraError> ResolveMarkComments(std::vector<EventMark>& marks,
                                               std::span<const std::uint8_t> afterTrailer);

struct EncodedComments {
  std::vector<std::uint8_t> bytes;     // the MarkComments part
  std::vector<std::uint32_t> offsets;  // each text's comment offset (from the start of the UserAnnotations)
};
// Texts one after another, each with its NUL, placed behind `annotationBytes` of UserAnnotations.
EncodedComments EncodeMarkComments(const std::vector<std::string>& texts, std::uint32_t annotationBytes);

// After the UserAnnotations change from `oldBytes` to `newBytes`, every comment offset moves by the same amount.
void ShiftCommentOffsets(std::vector<EventMark>& marks, std::uint32_t oldBytes, std::uint32_t newBytes);

}  // namespace kestra
