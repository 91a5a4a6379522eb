/*
 * Turns a list of texts into one run of NUL-ended strings and back, where a text's place in the
 * list alone ties it to its channel.
 */
#include "recorder/kestra/UserAnnotations.h"

#include <algorithm>

namespace kestra {

std::vector<std::string> DecodeUserAnnotations(std::span<const std::uint8_t> bytes, std::uint16_t channels) {
  std::vector<std::string> texts;
  texts.reserve(channels);
  auto at = bytes.begin();
  while (texts.size() < channels && at != bytes.end()) {
    const auto nul = std::find(at, bytes.end(), 0);
    texts.emplace_back(at, nul);
    // Without a NUL the text took everything left, and stepping past the end would be undefined.
    at = nul == bytes.end() ? nul : nul + 1;
  }
  texts.resize(channels);
  return texts;
}

Result<std::vector<std::uint8_t>> EncodeUserAnnotations(const std::vector<std::string>& texts) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // A NUL inside a text would split it on decoding and move later texts to the wrong channel.
    if (texts[i].find('\0') != std::string::npos)
      return KestraError{"UserAnnotations", out.size(), "the text of channel " + std::to_string(i) + " holds a NUL"};
    out.insert(out.end(), texts[i].begin(), texts[i].end());
    out.push_back(0);
  }
  if (out.size() > 0xFFFF) {
    return KestraError{"AnnotationByteCount", 16,
                       std::to_string(out.size()) + " annotation bytes do not fit in 16 bits"};
  }
  return out;
}

}  // namespace kestra
