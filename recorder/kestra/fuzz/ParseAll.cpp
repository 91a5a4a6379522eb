/*
 * Drives the parsers with arbitrary bytes in two passes. The first calls single parsers directly,
 * so that they also see images that DecodeFile would refuse; the second decodes the image as a
 * whole and, on success, uses the resulting sections. Only DecodeFile decides the return value,
 * and the other results are dropped.
 */
#include "recorder/kestra/fuzz/ParseAll.h"

#include "recorder/kestra/Cp437.h"
#include "recorder/kestra/KestraFile.h"
#include "recorder/kestra/MarkComments.h"
#include "recorder/kestra/SampleWord.h"
#include "recorder/kestra/UserAnnotations.h"

#include <span>

namespace kestra {

bool ParseAll(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);

  // The reader-block path: fixed part and slots without identification.
  if (Result<TavisHeader> fixed = DecodeFixedPart(image)) {
    // Indexes 28 and 253 are the last slots of the standard and the largest table, and 254 lies
    // one past the largest.
    for (std::size_t i : {std::size_t{0}, std::size_t{28}, std::size_t{253}, std::size_t{254}}) {
      (void)DecodeChannelEntryAt(image, i);
    }
    (void)LocateSections(fixed.value(), size);
    (void)CheckHeader(fixed.value());
  }

  // Raw trailer, annotation and comment parsing over any part of the image.
  const std::size_t quarter = size / 4 * 4;
  (void)DecodeTrailer(image.first(quarter), size / 2, 0);
  (void)DecodeUserAnnotations(image, 32);
  (void)ReadMarkComment(image, static_cast<std::uint32_t>(size / 2), 0);
  (void)Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)Utf8ToCp437(std::string_view(reinterpret_cast<const char*>(data), size));

  Result<KestraFile> file = DecodeFile(image);
  if (!file) {
    (void)file.error().message();
    return false;
  }
  const FileSections& s = file->sections;
  (void)CheckHeader(file->header, s.scans);
  if (s.scans > 0) {
    // The last channel of the last scan is the furthest word that the sections promise.
    Result<std::uint16_t> last = ReadSampleWord(image, s, s.scans - 1, static_cast<std::uint16_t>(s.channels - 1));
    if (last) (void)EngineeringValue(last.value(), file->header.Channels.empty() ? ChannelEntry{} : file->header.Channels[0]);
  }
  return true;
}

}  // namespace kestra
