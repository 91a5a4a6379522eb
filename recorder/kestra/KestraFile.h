// A whole Kestra file image decoded at once: header, sections, marks with their comments, annotations.
// For files small enough to hold in memory (tests, tools, the trailer part of a large file is read the same way
// through the part functions).
#pragma once

#include "recorder/kestra/EventMarkTrailer.h"
#include "recorder/kestra/FileSections.h"
#include "recorder/kestra/KestraError.h"
#include "recorder/kestra/TavisHeader.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestra {

struct KestraFile {
  TavisHeader header;
  FileSections sections;
  std::vector<EventMark> marks;          // comments resolved
  std::vector<std::string> annotations;  // one per channel, code page 437
};

// Identifies, decodes and locates everything; the first damaged field is the error. The strict reader's
// CheckHeader is not applied: callers that want it call it with sections.scans.
Result<KestraFile> DecodeFile(std::span<const std::uint8_t> image);

// The word of `channel` in `scan`, checked against the whole scans of the file.
Result<std::uint16_t> ReadSampleWord(std::span<const std::uint8_t> image, const FileSections& sections,
                                     std::uint64_t scan, std::uint16_t channel);

}  // namespace kestra
