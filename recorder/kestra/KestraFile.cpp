/*
 * Decodes an image in steps that each lean on the one before: the header gives the sections, the
 * sections give the trailer's span and scan count, and the marks then get their texts.
 * ReadSampleWord later uses the same sections to fetch single words.
 */
#include "recorder/kestra/KestraFile.h"

#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/MarkComments.h"
#include "recorder/kestra/UserAnnotations.h"

namespace kestra {

Result<KestraFile> DecodeFile(std::span<const std::uint8_t> image) {
  Result<TavisHeader> header = DecodeHeader(image, image.size());
  if (!header) return header.error();
  Result<FileSections> sections = LocateSections(header.value(), image.size());
  if (!sections) return sections.error();
  KestraFile file{std::move(header.value()), sections.value(), {}, {}};
  const FileSections& s = file.sections;
  // The subspans here and below rely on LocateSections having checked these bounds.
  Result<std::vector<EventMark>> marks =
      DecodeTrailer(image.subspan(s.trailerStart, s.trailerBytes), s.scans, s.trailerStart);
  if (!marks) return marks.error();
  file.marks = std::move(marks.value());
  if (auto bad = ResolveMarkComments(file.marks, image.subspan(s.annotationsStart))) return *bad;
  file.annotations = DecodeUserAnnotations(image.subspan(s.annotationsStart, s.annotationBytes), s.channels);
  return file;
}

Result<std::uint16_t> ReadSampleWord(std::span<const std::uint8_t> image, const FileSections& s,
                                     std::uint64_t scan, std::uint16_t channel) {
  const std::uint64_t at = s.dataStart + 2 * (scan * s.channels + channel);
  // The channel needs its own test: with 2 channels, channel 2 of scan 0 would land on channel 0
  // of scan 1.
  if (scan >= s.scans || channel >= s.channels || at + 2 > image.size()) {
    return KestraError{"SampleWord", at,
                       "scan " + std::to_string(scan) + ", channel " + std::to_string(channel) +
                           " is not in the file"};
  }
  return le::u16(image.data() + at);
}

}  // namespace kestra
