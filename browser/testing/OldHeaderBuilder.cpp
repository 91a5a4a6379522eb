/*
 * Collects header values through chained setters and lays them out as a little-endian file image
 * only in build, which changes nothing and can be called again. The samples come from the shared
 * test generator, so a reader's result can be checked against the same function. A separate
 * function makes calibration images with fixed slots.
 */
#include "browser/testing/OldHeaderBuilder.h"

#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/SampleWord.h"
#include "recorder/kestra/testing/KestraFixture.h"

#include <algorithm>

namespace kestraex::testing {

// The count goes into word 0 itself, so a later withWord0 replaces it. The ranges have no initial
// value in the class and are filled here.
OldHeaderBuilder::OldHeaderBuilder(std::uint16_t channels) : m_word0(channels) { m_ranges.fill(5000); }

OldHeaderBuilder& OldHeaderBuilder::withWord0(std::uint16_t word0) { m_word0 = word0; return *this; }
OldHeaderBuilder& OldHeaderBuilder::withWord2(std::uint16_t word2) { m_word2 = word2; return *this; }
OldHeaderBuilder& OldHeaderBuilder::withRange(int channel, std::int16_t milliVolts) {
  m_ranges[static_cast<std::size_t>(channel)] = milliVolts;
  return *this;
}
// Longer text is cut at six bytes and shorter text is padded: "x10" becomes three characters and
// three zero bytes.
OldHeaderBuilder& OldHeaderBuilder::withGainText(int channel, const std::string& text) {
  std::array<std::uint8_t, 6> bytes{};
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 6), bytes.begin());
  return withRawGainText(channel, bytes);
}
OldHeaderBuilder& OldHeaderBuilder::withRawGainText(int channel, std::array<std::uint8_t, 6> bytes) {
  m_gains[static_cast<std::size_t>(channel)] = bytes;
  return *this;
}
OldHeaderBuilder& OldHeaderBuilder::withMarkWord(int index, std::uint32_t wordPosition) {
  m_marks[static_cast<std::size_t>(index)] = wordPosition;
  return *this;
}
OldHeaderBuilder& OldHeaderBuilder::withScans(std::uint32_t scans) { m_scans = scans; return *this; }
OldHeaderBuilder& OldHeaderBuilder::withExtraBytes(std::size_t count) { m_extra = count; return *this; }

std::vector<std::uint8_t> OldHeaderBuilder::build() const {
  // Only the low five bits are the channel count: 0x22 gives 2 channels.
  const std::uint16_t channels = m_word0 & 0x1F;
  // Ten scans of two channels give 1156 + 40 bytes. Extra bytes stay zero at the end.
  std::vector<std::uint8_t> out(1156 + 2u * m_scans * channels + m_extra);
  kestra::le::put16(&out[0], m_word0);
  kestra::le::put16(&out[2], m_word2);
  // The marks fill bytes 4 to 1027, the gain texts 1028 to 1123 and the ranges 1124 to 1155, right
  // up to the samples.
  for (int i = 0; i < 256; ++i) kestra::le::put32(&out[4 + 4 * i], m_marks[static_cast<std::size_t>(i)]);
  for (int i = 0; i < 16; ++i) {
    std::copy(m_gains[static_cast<std::size_t>(i)].begin(), m_gains[static_cast<std::size_t>(i)].end(),
              &out[1028 + 6 * i]);
    kestra::le::putI16(&out[1124 + 2 * i], m_ranges[static_cast<std::size_t>(i)]);
  }
  std::size_t at = 1156;
  for (std::uint32_t s = 0; s < m_scans; ++s)
    for (std::uint16_t c = 0; c < channels; ++c, at += 2)
      kestra::le::put16(&out[at], kestra::testing::GeneratedSample(s, c));
  return out;
}

std::vector<std::uint8_t> CalFileImage(const std::array<double, 16>& slopes, const std::array<double, 16>& intercepts,
                                       const std::string& units) {
  // 16 units of 5 bytes, then 16 slopes and 16 intercepts of 8 bytes: 80 + 128 + 128 = 336. Units
  // are cut at four characters, so the fifth byte stays zero.
  std::vector<std::uint8_t> out(336);
  for (int k = 0; k < 16; ++k) {
    std::copy_n(units.begin(), std::min<std::size_t>(units.size(), 4), &out[5u * k]);
    kestra::le::putF64(&out[80 + 8u * k], slopes[static_cast<std::size_t>(k)]);
    kestra::le::putF64(&out[208 + 8u * k], intercepts[static_cast<std::size_t>(k)]);
  }
  return out;
}

}  // namespace kestraex::testing
