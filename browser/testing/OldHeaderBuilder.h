// Builds files with the older 1156-byte header for tests: channel count and timing words, the mark index in
// 16-bit words, gain texts and ranges, then interleaved samples.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestraex::testing {

class OldHeaderBuilder {
 public:
  explicit OldHeaderBuilder(std::uint16_t channels = 2);

  OldHeaderBuilder& withWord0(std::uint16_t word0);
  OldHeaderBuilder& withWord2(std::uint16_t word2);
  OldHeaderBuilder& withRange(int channel, std::int16_t milliVolts);
  OldHeaderBuilder& withGainText(int channel, const std::string& text);  // up to 6 bytes, NUL-padded
  OldHeaderBuilder& withRawGainText(int channel, std::array<std::uint8_t, 6> bytes);
  OldHeaderBuilder& withMarkWord(int index, std::uint32_t wordPosition);
  OldHeaderBuilder& withScans(std::uint32_t scans);
  OldHeaderBuilder& withExtraBytes(std::size_t count);  // after the samples (an odd count makes a partial word)

  std::vector<std::uint8_t> build() const;

 private:
  std::uint16_t m_word0;
  std::uint16_t m_word2 = 13;
  std::array<std::int16_t, 16> m_ranges;
  std::array<std::array<std::uint8_t, 6>, 16> m_gains{};
  std::array<std::uint32_t, 256> m_marks{};
  std::uint32_t m_scans = 0;
  std::size_t m_extra = 0;
};

// A .CAL image: units, slopes and intercepts of 16 slots.
std::vector<std::uint8_t> CalFileImage(const std::array<double, 16>& slopes, const std::array<double, 16>& intercepts,
                                       const std::string& units = "mmHg");

}  // namespace kestraex::testing
