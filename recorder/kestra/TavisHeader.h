// The TavisHeader of a Kestra file: the 110-byte fixed part, the ChannelEntry table and the end marker,
// with the rules by which a reader recognises the current layout and the checks a strict reader applies.
// Fields keep their raw stored values; what they mean is up to the caller.
#pragma once

#include "recorder/kestra/KestraError.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestra {

inline constexpr std::size_t kFixedPartSize = 110;
inline constexpr std::size_t kChannelEntrySize = 36;
inline constexpr std::uint16_t kEndMarker = 0x8001;
inline constexpr std::uint16_t kStandardSlots = 29;       // the standard 1156-byte header
inline constexpr std::uint16_t kMaxSlots = 254;           // the largest header a reader accepts
inline constexpr std::size_t kStandardHeaderSize = 1156;  // also the smallest file that can be a Kestra file
inline constexpr std::size_t kMaxHeaderSize = 9256;       // every file the writer block creates

// Header bytes for n channel-entry slots.
constexpr std::size_t HeaderSizeFor(std::size_t slots) { return kFixedPartSize + kChannelEntrySize * slots + 2; }
// Mask of the channel-count bits in word 0: 5 bits up to the standard header, the whole low byte above it.
constexpr std::uint16_t ChannelMaskFor(std::size_t slots) { return slots <= kStandardSlots ? 0x1F : 0xFF; }
// The same mask for a header that was not identified, from its stored HeaderSize (the reader block's rule).
constexpr std::uint16_t ChannelMaskForHeaderSize(std::uint16_t headerSize) {
  return headerSize <= kStandardHeaderSize ? 0x1F : 0xFF;
}

struct ChannelEntry {
  float DisplayScale = 0;
  float DisplayOffset = 0;
  double Slope = 0;
  double Intercept = 0;
  std::array<std::uint8_t, 6> UnitsTag{};  // single-byte (code page 437) text, raw
  std::uint8_t Reserved30 = 0;
  std::uint8_t SampleRateDivisor = 0;
  std::uint8_t AcquisitionChannel = 0;
  std::uint8_t GainCode = 0;
  std::uint16_t InputMode = 0;

  // What the writer block puts in every slot: scale 1, slope 10/8192, "Volt".
  static ChannelEntry WriterDefault();

  bool operator==(const ChannelEntry&) const = default;
};

void EncodeChannelEntry(const ChannelEntry& entry, std::span<std::uint8_t, kChannelEntrySize> out);
ChannelEntry DecodeChannelEntry(std::span<const std::uint8_t, kChannelEntrySize> in);

// The UnitsTag bytes up to the first NUL (at most six), still in code page 437.
std::string UnitsTagText(const ChannelEntry& entry);
// Copies the first six bytes of a code-page-437 text into UnitsTag; the rest is NUL.
void SetUnitsTag(ChannelEntry& entry, std::string_view cp437);

struct TavisHeader {
  std::uint16_t ChannelCountWord = 0;  // word 0: ChannelCount in its low bits, SampleTimeNumerator above
  std::uint16_t SampleTimeDenominator = 0;
  std::uint8_t ChannelTableOffset = 0;
  std::uint8_t ChannelEntrySize = 0;
  std::uint16_t HeaderSize = 0;
  std::uint32_t DataByteCount = 0;
  std::uint32_t TrailerByteCount = 0;
  std::uint16_t AnnotationByteCount = 0;
  std::uint16_t PlotHeight = 0;
  std::uint16_t PlotWidth = 0;
  std::int16_t CursorColumn = 0;
  std::uint8_t WaveformsPerStrip = 0;
  std::uint8_t FormatFactor = 0;
  std::uint8_t StripCount = 0;
  std::uint8_t FlatChannelNumbers = 0;
  double SampleInterval = 0;
  std::uint32_t StartTime = 0;
  std::uint32_t EndTime = 0;
  std::int32_t Compression = 0;
  std::uint32_t CursorScan = 0;
  std::uint32_t TimeMarkerScan = 0;
  std::array<std::uint8_t, 4> Reserved56{};
  std::int16_t LeftLimitColumn = 0;
  std::int16_t RightLimitColumn = 0;
  std::uint8_t DisplayFlags = 0;
  std::uint8_t DisplayFlags2 = 0;
  std::uint8_t SelectedStrip = 0;
  std::uint8_t DisplayFlags3 = 0;
  std::array<std::uint8_t, 32> StripChannels{};
  std::uint16_t FileFlags = 0;
  std::uint16_t TransformSettings = 0;
  std::uint16_t TransformDisplay = 0;
  std::array<std::uint8_t, 2> Reserved106{};
  std::uint16_t SplitSettings = 0;
  std::vector<ChannelEntry> Channels;  // every slot of the table, not only the first ChannelCount
  std::uint16_t EndMarker = kEndMarker;

  std::size_t slotCount() const { return Channels.size(); }
  std::uint16_t channelMask() const { return ChannelMaskFor(slotCount()); }
  // Word 0 masked for the slot count.
  std::uint16_t channelCount() const { return ChannelCountWord & channelMask(); }
  // The bits of word 0 above the channel count (the older timing encoding).
  std::uint16_t sampleTimeNumerator() const { return ChannelCountWord >> (slotCount() <= kStandardSlots ? 5 : 8); }

  // The image the writer block builds at construction: 254 slots, HeaderSize 9256, channel word 1,
  // SampleInterval 0.001, StartTime 0.
  static TavisHeader WriterDefault();
  // The same defaults with n slots (HeaderSize 112 + 36 n) and the given channel word.
  static TavisHeader Current(std::size_t slots, std::uint16_t channelCountWord);

  bool operator==(const TavisHeader&) const = default;
};

// The fixed part alone (no slots). Needs 110 bytes.
Result<TavisHeader> DecodeFixedPart(std::span<const std::uint8_t> head);
void EncodeFixedPart(const TavisHeader& header, std::span<std::uint8_t, kFixedPartSize> out);

// 110 + 36 n + 2 bytes: the fixed part, every slot and EndMarker. HeaderSize is written as stored.
std::vector<std::uint8_t> EncodeHeader(const TavisHeader& header);

// Slot `index` read from a header image that may be shorter than the table (reader block style).
Result<ChannelEntry> DecodeChannelEntryAt(std::span<const std::uint8_t> head, std::size_t index);

// Identification of the current layout. `head` holds the first min(fileSize, 9256) bytes of the file (or more).
// Gives the slot count n, or why the header is not a current one (the field and its offset).
Result<std::size_t> IdentifyHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// Identifies and decodes the whole header with its n slots. A channel count of 0 is refused.
Result<TavisHeader> DecodeHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// The most negative Compression a file allows: -10, or less negative for files with very many scans.
std::int32_t ExpansionLimit(std::uint16_t plotWidth, std::uint64_t scans);

// The strict reader's checks, first failure first: ChannelTableOffset (4), ChannelEntrySize (5), the channel
// entries inside HeaderSize (6), each channel's Slope (its offset), WaveformsPerStrip (24), FormatFactor (25),
// StripCount and the product rule (26), SampleInterval (28), Compression (44).
std::optional<KestraError> CheckHeader(const TavisHeader& header, std::uint64_t scans = 0);

}  // namespace kestra
