// Byte layout of the TavisHeader, field by field at its stored offset.
#include "recorder/kestra/TavisHeader.h"

#include "recorder/kestra/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestra {

namespace {

KestraError Bad(std::string field, std::uint64_t offset, std::string detail) {
  return KestraError{std::move(field), offset, std::move(detail)};
}

}  // namespace

// ---- ChannelEntry ------------------------------------------------------------------------------------------

ChannelEntry ChannelEntry::WriterDefault() {
  ChannelEntry e;
  e.DisplayScale = 1.0f;
  e.Slope = 10.0 / 8192.0;
  SetUnitsTag(e, "Volt");
  return e;
}

void EncodeChannelEntry(const ChannelEntry& e, std::span<std::uint8_t, kChannelEntrySize> out) {
  std::uint8_t* p = out.data();
  le::putF32(p + 0, e.DisplayScale);
  le::putF32(p + 4, e.DisplayOffset);
  le::putF64(p + 8, e.Slope);
  le::putF64(p + 16, e.Intercept);
  std::copy(e.UnitsTag.begin(), e.UnitsTag.end(), p + 24);
  le::put8(p + 30, e.Reserved30);
  le::put8(p + 31, e.SampleRateDivisor);
  le::put8(p + 32, e.AcquisitionChannel);
  le::put8(p + 33, e.GainCode);
  le::put16(p + 34, e.InputMode);
}

ChannelEntry DecodeChannelEntry(std::span<const std::uint8_t, kChannelEntrySize> in) {
  const std::uint8_t* p = in.data();
  ChannelEntry e;
  e.DisplayScale = le::f32(p + 0);
  e.DisplayOffset = le::f32(p + 4);
  e.Slope = le::f64(p + 8);
  e.Intercept = le::f64(p + 16);
  std::copy(p + 24, p + 30, e.UnitsTag.begin());
  e.Reserved30 = le::u8(p + 30);
  e.SampleRateDivisor = le::u8(p + 31);
  e.AcquisitionChannel = le::u8(p + 32);
  e.GainCode = le::u8(p + 33);
  e.InputMode = le::u16(p + 34);
  return e;
}

std::string UnitsTagText(const ChannelEntry& entry) {
  const auto end = std::find(entry.UnitsTag.begin(), entry.UnitsTag.end(), 0);
  return std::string(entry.UnitsTag.begin(), end);
}

void SetUnitsTag(ChannelEntry& entry, std::string_view cp437) {
  entry.UnitsTag.fill(0);
  const std::size_t n = std::min(cp437.size(), entry.UnitsTag.size());
  for (std::size_t i = 0; i < n; ++i) entry.UnitsTag[i] = static_cast<std::uint8_t>(cp437[i]);
}

// ---- TavisHeader -------------------------------------------------------------------------------------------

TavisHeader TavisHeader::WriterDefault() { return Current(kMaxSlots, 1); }

TavisHeader TavisHeader::Current(std::size_t slots, std::uint16_t channelCountWord) {
  TavisHeader h;
  h.ChannelCountWord = channelCountWord;
  h.ChannelTableOffset = kFixedPartSize;
  h.ChannelEntrySize = kChannelEntrySize;
  h.HeaderSize = static_cast<std::uint16_t>(HeaderSizeFor(slots));
  h.PlotHeight = 400;
  h.PlotWidth = 640;
  h.WaveformsPerStrip = 1;
  h.FormatFactor = 1;
  h.StripCount = 1;
  h.SampleInterval = 0.001;
  h.Compression = 1;
  h.DisplayFlags = 0x57;
  h.DisplayFlags2 = 5;
  h.SelectedStrip = 0xFF;
  h.DisplayFlags3 = 0xB0;
  for (std::size_t i = 0; i < h.StripChannels.size(); ++i) h.StripChannels[i] = static_cast<std::uint8_t>(i);
  h.Channels.assign(slots, ChannelEntry::WriterDefault());
  return h;
}

void EncodeFixedPart(const TavisHeader& h, std::span<std::uint8_t, kFixedPartSize> out) {
  std::uint8_t* p = out.data();
  le::put16(p + 0, h.ChannelCountWord);
  le::put16(p + 2, h.SampleTimeDenominator);
  le::put8(p + 4, h.ChannelTableOffset);
  le::put8(p + 5, h.ChannelEntrySize);
  le::put16(p + 6, h.HeaderSize);
  le::put32(p + 8, h.DataByteCount);
  le::put32(p + 12, h.TrailerByteCount);
  le::put16(p + 16, h.AnnotationByteCount);
  le::put16(p + 18, h.PlotHeight);
  le::put16(p + 20, h.PlotWidth);
  le::putI16(p + 22, h.CursorColumn);
  le::put8(p + 24, h.WaveformsPerStrip);
  le::put8(p + 25, h.FormatFactor);
  le::put8(p + 26, h.StripCount);
  le::put8(p + 27, h.FlatChannelNumbers);
  le::putF64(p + 28, h.SampleInterval);
  le::put32(p + 36, h.StartTime);
  le::put32(p + 40, h.EndTime);
  le::putI32(p + 44, h.Compression);
  le::put32(p + 48, h.CursorScan);
  le::put32(p + 52, h.TimeMarkerScan);
  std::copy(h.Reserved56.begin(), h.Reserved56.end(), p + 56);
  le::putI16(p + 60, h.LeftLimitColumn);
  le::putI16(p + 62, h.RightLimitColumn);
  le::put8(p + 64, h.DisplayFlags);
  le::put8(p + 65, h.DisplayFlags2);
  le::put8(p + 66, h.SelectedStrip);
  le::put8(p + 67, h.DisplayFlags3);
  std::copy(h.StripChannels.begin(), h.StripChannels.end(), p + 68);
  le::put16(p + 100, h.FileFlags);
  le::put16(p + 102, h.TransformSettings);
  le::put16(p + 104, h.TransformDisplay);
  std::copy(h.Reserved106.begin(), h.Reserved106.end(), p + 106);
  le::put16(p + 108, h.SplitSettings);
}

Result<TavisHeader> DecodeFixedPart(std::span<const std::uint8_t> head) {
  if (head.size() < kFixedPartSize)
    return Bad("TavisHeader", head.size(), "the header ends before its 110-byte fixed part");
  const std::uint8_t* p = head.data();
  TavisHeader h;
  h.ChannelCountWord = le::u16(p + 0);
  h.SampleTimeDenominator = le::u16(p + 2);
  h.ChannelTableOffset = le::u8(p + 4);
  h.ChannelEntrySize = le::u8(p + 5);
  h.HeaderSize = le::u16(p + 6);
  h.DataByteCount = le::u32(p + 8);
  h.TrailerByteCount = le::u32(p + 12);
  h.AnnotationByteCount = le::u16(p + 16);
  h.PlotHeight = le::u16(p + 18);
  h.PlotWidth = le::u16(p + 20);
  h.CursorColumn = le::i16(p + 22);
  h.WaveformsPerStrip = le::u8(p + 24);
  h.FormatFactor = le::u8(p + 25);
  h.StripCount = le::u8(p + 26);
  h.FlatChannelNumbers = le::u8(p + 27);
  h.SampleInterval = le::f64(p + 28);
  h.StartTime = le::u32(p + 36);
  h.EndTime = le::u32(p + 40);
  h.Compression = le::i32(p + 44);
  h.CursorScan = le::u32(p + 48);
  h.TimeMarkerScan = le::u32(p + 52);
  std::copy(p + 56, p + 60, h.Reserved56.begin());
  h.LeftLimitColumn = le::i16(p + 60);
  h.RightLimitColumn = le::i16(p + 62);
  h.DisplayFlags = le::u8(p + 64);
  h.DisplayFlags2 = le::u8(p + 65);
  h.SelectedStrip = le::u8(p + 66);
  h.DisplayFlags3 = le::u8(p + 67);
  std::copy(p + 68, p + 100, h.StripChannels.begin());
  h.FileFlags = le::u16(p + 100);
  h.TransformSettings = le::u16(p + 102);
  h.TransformDisplay = le::u16(p + 104);
  std::copy(p + 106, p + 108, h.Reserved106.begin());
  h.SplitSettings = le::u16(p + 108);
  h.EndMarker = 0;  // not read yet: the fixed part does not say where it is
  return h;
}

std::vector<std::uint8_t> EncodeHeader(const TavisHeader& h) {
  std::vector<std::uint8_t> out(HeaderSizeFor(h.Channels.size()));
  EncodeFixedPart(h, std::span<std::uint8_t, kFixedPartSize>(out.data(), kFixedPartSize));
  for (std::size_t i = 0; i < h.Channels.size(); ++i) {
    EncodeChannelEntry(h.Channels[i], std::span<std::uint8_t, kChannelEntrySize>(
                                          out.data() + kFixedPartSize + kChannelEntrySize * i, kChannelEntrySize));
  }
  le::put16(out.data() + out.size() - 2, h.EndMarker);
  return out;
}

Result<ChannelEntry> DecodeChannelEntryAt(std::span<const std::uint8_t> head, std::size_t index) {
  const std::size_t start = kFixedPartSize + kChannelEntrySize * index;
  if (index >= kMaxSlots || head.size() < start + kChannelEntrySize)
    return Bad("ChannelEntry", start, "slot " + std::to_string(index) + " lies beyond the header");
  return DecodeChannelEntry(std::span<const std::uint8_t, kChannelEntrySize>(head.data() + start, kChannelEntrySize));
}

// ---- Identification ----------------------------------------------------------------------------------------

Result<std::size_t> IdentifyHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  if (fileSize < kStandardHeaderSize) {
    return Bad("file length", 0, "the file holds " + std::to_string(fileSize) +
                                     " bytes, fewer than the 1156 of the smallest Kestra header");
  }
  const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), fileSize));
  if (available < kStandardHeaderSize)
    return Bad("TavisHeader", available, "only " + std::to_string(available) + " header bytes were read");
  const std::uint8_t* p = head.data();
  if (p[4] != kFixedPartSize)
    return Bad("ChannelTableOffset", 4, "is " + std::to_string(p[4]) + ", not 110");
  if (p[5] != kChannelEntrySize)
    return Bad("ChannelEntrySize", 5, "is " + std::to_string(p[5]) + ", not 36");
  // Taken as an unsigned 16-bit difference, so that a HeaderSize below 112 cannot give a negative slot count.
  const std::uint16_t headerSize = le::u16(p + 6);
  const std::uint16_t tableBytes = static_cast<std::uint16_t>(headerSize - 112);
  if (tableBytes > kChannelEntrySize * kMaxSlots || tableBytes % kChannelEntrySize != 0) {
    return Bad("HeaderSize", 6,
               "is " + std::to_string(headerSize) + ", not 112 + 36 n for n from 0 to 254");
  }
  const std::size_t slots = tableBytes / kChannelEntrySize;
  const std::size_t endAt = kFixedPartSize + kChannelEntrySize * slots;
  if (endAt + 2 > available) return Bad("EndMarker", endAt, "lies beyond the end of the file");
  const std::uint16_t end = le::u16(p + endAt);
  if (end != kEndMarker) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", end);
    return Bad("EndMarker", endAt, std::string("is 0x") + hex + ", not 0x8001");
  }
  return slots;
}

Result<TavisHeader> DecodeHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  Result<std::size_t> slots = IdentifyHeader(head, fileSize);
  if (!slots) return slots.error();
  Result<TavisHeader> header = DecodeFixedPart(head);
  if (!header) return header.error();
  TavisHeader& h = header.value();
  h.Channels.reserve(slots.value());
  for (std::size_t i = 0; i < slots.value(); ++i) {
    h.Channels.push_back(DecodeChannelEntry(std::span<const std::uint8_t, kChannelEntrySize>(
        head.data() + kFixedPartSize + kChannelEntrySize * i, kChannelEntrySize)));
  }
  h.EndMarker = le::u16(head.data() + kFixedPartSize + kChannelEntrySize * slots.value());
  if (h.channelCount() == 0) return Bad("ChannelCount", 0, "no channels");
  return header;
}

// ---- Strict checks -----------------------------------------------------------------------------------------

std::int32_t ExpansionLimit(std::uint16_t plotWidth, std::uint64_t scans) {
  constexpr std::int64_t kFloor = -10;
  if (scans == 0) return kFloor;
  const std::int64_t bound = -((2147483645LL - 3LL * plotWidth) / static_cast<std::int64_t>(scans));
  return static_cast<std::int32_t>(std::max(bound, kFloor));
}

std::optional<KestraError> CheckHeader(const TavisHeader& h, std::uint64_t scans) {
  if (h.ChannelTableOffset < 100 || h.ChannelTableOffset > 110)
    return Bad("ChannelTableOffset", 4, "is " + std::to_string(h.ChannelTableOffset) + ", not 100 to 110");
  if (h.ChannelEntrySize < 30 || h.ChannelEntrySize > 36)
    return Bad("ChannelEntrySize", 5, "is " + std::to_string(h.ChannelEntrySize) + ", not 30 to 36");
  const std::uint16_t channels = h.channelCount();
  const std::uint64_t tableEnd = h.ChannelTableOffset + std::uint64_t{h.ChannelEntrySize} * channels;
  if (tableEnd > h.HeaderSize || channels > h.slotCount()) {
    return Bad("HeaderSize", 6, "the entries of " + std::to_string(channels) + " channels do not fit in " +
                                    std::to_string(h.HeaderSize) + " bytes");
  }
  for (std::uint16_t c = 0; c < channels; ++c) {
    if (h.Channels[c].Slope == 0.0) {
      return Bad("Slope", h.ChannelTableOffset + std::uint64_t{h.ChannelEntrySize} * c + 8,
                 "channel " + std::to_string(c) + " has slope 0");
    }
  }
  if (h.WaveformsPerStrip < 1 || h.WaveformsPerStrip > 2)
    return Bad("WaveformsPerStrip", 24, "is " + std::to_string(h.WaveformsPerStrip) + ", not 1 or 2");
  // Bits 2-7 of FormatFactor are other programs' (the browser keeps its grid spacing there).
  const unsigned factor = h.FormatFactor & 3u;
  if (factor < 1 || factor > 2)
    return Bad("FormatFactor", 25, "bits 0-1 are " + std::to_string(factor) + ", not 1 or 2");
  if (h.StripCount < 1 || h.StripCount > 16)
    return Bad("StripCount", 26, "is " + std::to_string(h.StripCount) + ", not 1 to 16");
  if (factor * h.WaveformsPerStrip * h.StripCount > 32)
    return Bad("StripCount", 26, "more than 32 waveforms on screen");
  if (!(h.SampleInterval > 0.0)) return Bad("SampleInterval", 28, "is not greater than 0");
  const std::int32_t limit = ExpansionLimit(h.PlotWidth, scans);
  if (h.Compression == 0 || h.Compression == -1 || h.Compression < limit) {
    return Bad("Compression", 44,
               "is " + std::to_string(h.Compression) + "; valid are 1 and up, or -2 down to " +
                   std::to_string(limit));
  }
  return std::nullopt;
}

}  // namespace kestra
