// Builds Kestra file images for tests: a current header with n slots and a channel count, generated or given
// samples, marks (with time stamps and comments) or a raw trailer list, annotations, and growing files.
#pragma once

#include "recorder/kestra/EventMarkTrailer.h"
#include "recorder/kestra/TavisHeader.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestra::testing {

// The default sample generator: a distinct count for every scan and channel, mark bits clear.
std::uint16_t GeneratedSample(std::uint64_t scan, std::uint16_t channel);

class KestraFixture {
 public:
  using Generator = std::function<std::uint16_t(std::uint64_t scan, std::uint16_t channel)>;

  // Writer defaults with `slots` slots (HeaderSize 112 + 36 n) and `channels` in word 0.
  explicit KestraFixture(std::size_t slots = kMaxSlots, std::uint16_t channels = 7);

  TavisHeader& header() { return m_header; }
  std::uint16_t channels() const { return m_channels; }

  KestraFixture& withScans(std::uint64_t scans, Generator generator = GeneratedSample);
  KestraFixture& withSampleWords(std::vector<std::uint16_t> words);  // interleaved, any length
  KestraFixture& withMark(std::uint32_t scan, std::optional<std::uint32_t> seconds = {},
                          std::optional<std::string> comment = {});
  KestraFixture& withTrailerValues(std::vector<std::int32_t> values);  // raw, replaces the marks
  KestraFixture& withAnnotations(std::vector<std::string> texts);  // padded to one per channel
  KestraFixture& withTail(std::vector<std::uint8_t> bytes);  // raw bytes appended at the very end
  // DataByteCount 0, nothing behind the samples (a file still being recorded).
  KestraFixture& growing();

  // The image; the header's counts are set from what was added (unless growing).
  std::vector<std::uint8_t> build() const;
  // Writes the image to a temporary name beside `path`, then renames it.
  void writeTo(const std::filesystem::path& path) const;

 private:
  TavisHeader m_header;
  std::uint16_t m_channels;
  std::vector<std::uint16_t> m_words;
  std::vector<EventMark> m_marks;
  std::vector<std::string> m_comments;  // per mark, "" when none
  std::optional<std::vector<std::int32_t>> m_rawTrailer;
  std::vector<std::string> m_annotations;
  std::vector<std::uint8_t> m_tail;
  bool m_growing = false;
};

}  // namespace kestra::testing
