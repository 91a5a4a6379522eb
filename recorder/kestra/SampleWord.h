// SampleWord: one signed 16-bit word per channel and scan; bits 2-15 the 14-bit count, bits 0-1 the MarkBits.
#pragma once

#include "recorder/kestra/TavisHeader.h"

#include <cstdint>

namespace kestra {

// The signed 14-bit count, -8192 to 8191 (arithmetic shift of the whole word).
constexpr int SampleValue(std::uint16_t word) { return static_cast<std::int16_t>(word) >> 2; }
constexpr unsigned MarkBits(std::uint16_t word) { return word & 3u; }

// A word from a count and mark bits; the count is taken modulo 14 bits.
constexpr std::uint16_t MakeSampleWord(int value, unsigned markBits = 0) {
  return static_cast<std::uint16_t>((static_cast<unsigned>(value) << 2) | (markBits & 3u));
}

// The reader that only looks for marks counts either bit.
constexpr bool IsMarked(std::uint16_t word) { return MarkBits(word) != 0; }

// An event mark as the recorder writes it: bit 1 alone on the first channel, both bits on the others.
constexpr std::uint16_t WithEventMark(std::uint16_t word, std::size_t channel) {
  return channel == 0 ? static_cast<std::uint16_t>((word & ~3u) | 2u) : static_cast<std::uint16_t>(word | 3u);
}

// Bit 0 of a marked word on the other channels is a second state that toggles while bit 1 stays set.
constexpr std::uint16_t ToggleSecondMarkState(std::uint16_t word) {
  return (word & 2u) ? static_cast<std::uint16_t>(word ^ 1u) : word;
}

// Scan s, channel c of a file with C channels lies at HeaderSize + 2 (s C + c).
constexpr std::uint64_t SampleWordOffset(std::uint16_t headerSize, std::uint16_t channels, std::uint64_t scan,
                                         std::uint16_t channel) {
  return headerSize + 2 * (scan * channels + channel);
}

// Engineering units: count x Slope + Intercept.
inline double EngineeringValue(std::uint16_t word, const ChannelEntry& entry) {
  return SampleValue(word) * entry.Slope + entry.Intercept;
}

// Calibration of a channel for the span min to max: the counts -8192 and 8192 map to min and max.
inline double SlopeForSpan(double min, double max) { return (max - min) / 2.0 / 8192.0; }
inline double InterceptForSpan(double min, double max) { return (max + min) / 2.0; }

}  // namespace kestra
