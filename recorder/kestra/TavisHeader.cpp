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

// One stored field, little-endian by its type; a byte array as it stands.
void store_field(std::uint8_t* at, std::uint8_t v) { le::put8(at, v); }
// The overload, and with it the number of bytes written, follows from the member's declared type.
// Changing a member's type therefore changes the file layout and can overwrite the next field.
void store_field(std::uint8_t* at, std::uint16_t v) { le::put16(at, v); }
void store_field(std::uint8_t* at, std::int16_t v) { le::putI16(at, v); }
void store_field(std::uint8_t* at, std::uint32_t v) { le::put32(at, v); }
void store_field(std::uint8_t* at, std::int32_t v) { le::putI32(at, v); }
void store_field(std::uint8_t* at, float v) { le::putF32(at, v); }
void store_field(std::uint8_t* at, double v) { le::putF64(at, v); }
template <std::size_t N>
void store_field(std::uint8_t* at, const std::array<std::uint8_t, N>& v) {
  std::copy(v.begin(), v.end(), at);
}

// The value is taken by non-const reference, so the member's exact type picks the overload; a type
// without one does not compile instead of being converted.
void load_field(const std::uint8_t* at, std::uint8_t& v) { v = le::u8(at); }
void load_field(const std::uint8_t* at, std::uint16_t& v) { v = le::u16(at); }
void load_field(const std::uint8_t* at, std::int16_t& v) { v = le::i16(at); }
void load_field(const std::uint8_t* at, std::uint32_t& v) { v = le::u32(at); }
void load_field(const std::uint8_t* at, std::int32_t& v) { v = le::i32(at); }
void load_field(const std::uint8_t* at, float& v) { v = le::f32(at); }
void load_field(const std::uint8_t* at, double& v) { v = le::f64(at); }
template <std::size_t N>
void load_field(const std::uint8_t* at, std::array<std::uint8_t, N>& v) {
  std::copy(at, at + N, v.begin());
}

// The layouts, each stated once for both directions: field(offset, member) for every stored field.
template <class Entry, class Field>
void ChannelEntryFields(Entry& e, Field&& field) {
  // Entry is deduced as const when encoding and non-const when decoding, which lets one list serve
  // both. The offsets must leave room for each member's width: UnitsTag has bytes 24 to 29, and
  // InputMode at 34 ends the 36-byte entry.
  field(0, e.DisplayScale);
  field(4, e.DisplayOffset);
  field(8, e.Slope);
  field(16, e.Intercept);
  field(24, e.UnitsTag);
  field(30, e.Reserved30);
  field(31, e.SampleRateDivisor);
  field(32, e.AcquisitionChannel);
  field(33, e.GainCode);
  field(34, e.InputMode);
}

// Covers the 110 bytes before the channel table. The channel entries and the EndMarker are absent
// because their number or position depends on the slot count, so EncodeHeader and DecodeHeader
// handle them. IdentifyHeader reads bytes 4 to 7 directly, so those offsets must stay in step with
// it.
template <class Header, class Field>
void FixedPartFields(Header& h, Field&& field) {
  field(0, h.ChannelCountWord);
  field(2, h.SampleTimeDenominator);
  field(4, h.ChannelTableOffset);
  field(5, h.ChannelEntrySize);
  field(6, h.HeaderSize);
  field(8, h.DataByteCount);
  field(12, h.TrailerByteCount);
  field(16, h.AnnotationByteCount);
  field(18, h.PlotHeight);
  field(20, h.PlotWidth);
  field(22, h.CursorColumn);
  field(24, h.WaveformsPerStrip);
  field(25, h.FormatFactor);
  field(26, h.StripCount);
  field(27, h.FlatChannelNumbers);
  field(28, h.SampleInterval);
  field(36, h.StartTime);
  field(40, h.EndTime);
  field(44, h.Compression);
  field(48, h.CursorScan);
  field(52, h.TimeMarkerScan);
  field(56, h.Reserved56);
  field(60, h.LeftLimitColumn);
  field(62, h.RightLimitColumn);
  field(64, h.DisplayFlags);
  field(65, h.DisplayFlags2);
  field(66, h.SelectedStrip);
  field(67, h.DisplayFlags3);
  field(68, h.StripChannels);
  field(100, h.FileFlags);
  field(102, h.TransformSettings);
  field(104, h.TransformDisplay);
  field(106, h.Reserved106);
  field(108, h.SplitSettings);
}

}  // namespace

// ---- ChannelEntry ------------------------------------------------------------------------------------------

ChannelEntry ChannelEntry::WriterDefault() {
  ChannelEntry e;
  e.DisplayScale = 1.0f;
  // The slope SlopeForSpan gives for -10 to 10: 20 / 2 / 8192.
  e.Slope = 10.0 / 8192.0;
  SetUnitsTag(e, "Volt");
  return e;
}

void EncodeChannelEntry(const ChannelEntry& e, std::span<std::uint8_t, kChannelEntrySize> out) {
  std::uint8_t* p = out.data();
  ChannelEntryFields(e, [p](std::size_t at, const auto& v) { store_field(p + at, v); });
}

ChannelEntry DecodeChannelEntry(std::span<const std::uint8_t, kChannelEntrySize> in) {
  const std::uint8_t* p = in.data();
  ChannelEntry e;
  ChannelEntryFields(e, [p](std::size_t at, auto& v) { load_field(p + at, v); });
  return e;
}

std::string UnitsTagText(const ChannelEntry& entry) {
  // A tag that fills the whole array has no NUL; find then returns the end and all its bytes are
  // used.
  const auto end = std::find(entry.UnitsTag.begin(), entry.UnitsTag.end(), 0);
  return std::string(entry.UnitsTag.begin(), end);
}

void SetUnitsTag(ChannelEntry& entry, std::string_view cp437) {
  // Cleared first so that a shorter tag leaves no tail of the old one for UnitsTagText to pick up.
  // Longer text is cut to the array's size.
  entry.UnitsTag.fill(0);
  const std::size_t n = std::min(cp437.size(), entry.UnitsTag.size());
  for (std::size_t i = 0; i < n; ++i) entry.UnitsTag[i] = static_cast<std::uint8_t>(cp437[i]);
}

// ---- TavisHeader -------------------------------------------------------------------------------------------

TavisHeader TavisHeader::WriterDefault() { return Current(kMaxSlots, 1); }

// The slot count sets both HeaderSize and the length of Channels, which must keep agreeing. The
// channel count word is stored as given and not compared with the slots.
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
  FixedPartFields(h, [p](std::size_t at, const auto& v) { store_field(p + at, v); });
}

Result<TavisHeader> DecodeFixedPart(std::span<const std::uint8_t> head) {
  // Only the fixed part is required here, so a caller can decode it before it has the channel
  // table.
  if (head.size() < kFixedPartSize)
    return Bad("TavisHeader", head.size(), "the header ends before its 110-byte fixed part");
  const std::uint8_t* p = head.data();
  TavisHeader h;
  FixedPartFields(h, [p](std::size_t at, auto& v) { load_field(p + at, v); });
  h.EndMarker = 0;  // not read yet: the fixed part does not say where it is
  return h;
}

std::vector<std::uint8_t> EncodeHeader(const TavisHeader& h) {
  // The buffer is sized from Channels, while the stored HeaderSize is written as it stands. If
  // they disagree, IdentifyHeader looks for the EndMarker in the wrong place. With 29 slots the
  // header has 1156 bytes and the marker sits at 1154.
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
  // Slot 2 starts at 110 + 72 = 182 and needs 218 bytes. The index is held only to kMaxSlots and
  // the bytes given, not to the slot count in the header, so a caller must know that the slot
  // exists.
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
  // The smaller of what was read and what the file holds; every read below is kept within it.
  const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), fileSize));
  if (available < kStandardHeaderSize)
    return Bad("TavisHeader", available, "only " + std::to_string(available) + " header bytes were read");
  const std::uint8_t* p = head.data();
  // Checked before HeaderSize, because the slot arithmetic below assumes entries of 36 bytes that
  // start at 110.
  if (p[4] != kFixedPartSize)
    return Bad("ChannelTableOffset", 4, "is " + std::to_string(p[4]) + ", not 110");
  if (p[5] != kChannelEntrySize)
    return Bad("ChannelEntrySize", 5, "is " + std::to_string(p[5]) + ", not 36");
  // Taken as an unsigned 16-bit difference, so that a HeaderSize below 112 cannot give a negative slot count.
  const std::uint16_t headerSize = le::u16(p + 6);
  // HeaderSize 1156 gives 1044 bytes, or 29 slots. HeaderSize 100 wraps to 65524 and fails the
  // upper limit.
  const std::uint16_t tableBytes = static_cast<std::uint16_t>(headerSize - 112);
  if (tableBytes > kChannelEntrySize * kMaxSlots || tableBytes % kChannelEntrySize != 0) {
    return Bad("HeaderSize", 6,
               "is " + std::to_string(headerSize) + ", not 112 + 36 n for n from 0 to 254");
  }
  const std::size_t slots = tableBytes / kChannelEntrySize;
  const std::size_t endAt = kFixedPartSize + kChannelEntrySize * slots;
  // With 254 slots the marker sits at 9254, so the standard 1156 bytes are not enough to identify
  // every header.
  if (endAt + 2 > available) return Bad("EndMarker", endAt, "lies beyond the end of the file");
  const std::uint16_t end = le::u16(p + endAt);
  if (end != kEndMarker) {
    // Four hex digits and the NUL always fit, as the value has 16 bits.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", end);
    return Bad("EndMarker", endAt, std::string("is 0x") + hex + ", not 0x8001");
  }
  return slots;
}

Result<TavisHeader> DecodeHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  // Has to succeed first: it proves that the slots and the EndMarker lie inside head, and the loop
  // below reads them without further checks.
  Result<std::size_t> slots = IdentifyHeader(head, fileSize);
  if (!slots) return slots.error();
  Result<TavisHeader> header = DecodeFixedPart(head);
  if (!header) return header.error();
  // Refers into the result, so the entries and marker added here are what gets returned.
  TavisHeader& h = header.value();
  h.Channels.reserve(slots.value());
  for (std::size_t i = 0; i < slots.value(); ++i) {
    h.Channels.push_back(DecodeChannelEntry(std::span<const std::uint8_t, kChannelEntrySize>(
        head.data() + kFixedPartSize + kChannelEntrySize * i, kChannelEntrySize)));
  }
  h.EndMarker = le::u16(head.data() + kFixedPartSize + kChannelEntrySize * slots.value());
  // Only a count of 0 is refused here; whether the channels fit in the slots is left to
  // CheckHeader.
  if (h.channelCount() == 0) return Bad("ChannelCount", 0, "no channels");
  return header;
}

// ---- Strict checks -----------------------------------------------------------------------------------------

std::int32_t ExpansionLimit(std::uint16_t plotWidth, std::uint64_t scans) {
  constexpr std::int64_t kFloor = -10;
  // Avoids dividing by zero; a file without scans gets the widest limit.
  if (scans == 0) return kFloor;
  // At width 640, 1,000,000 scans give -2147, which the floor raises to -10, while 500,000,000
  // scans give -4. The limit thus tightens only above roughly 214 million scans, and can reach 0
  // for still longer files.
  const std::int64_t bound = -((2147483645LL - 3LL * plotWidth) / static_cast<std::int64_t>(scans));
  return static_cast<std::int32_t>(std::max(bound, kFloor));
}

std::optional<KestraError> CheckHeader(const TavisHeader& h, std::uint64_t scans) {
  // This range and the next are wider than the exact 110 and 36 of IdentifyHeader, so a header
  // from DecodeHeader passes both.
  if (h.ChannelTableOffset < 100 || h.ChannelTableOffset > 110)
    return Bad("ChannelTableOffset", 4, "is " + std::to_string(h.ChannelTableOffset) + ", not 100 to 110");
  if (h.ChannelEntrySize < 30 || h.ChannelEntrySize > 36)
    return Bad("ChannelEntrySize", 5, "is " + std::to_string(h.ChannelEntrySize) + ", not 30 to 36");
  const std::uint16_t channels = h.channelCount();
  const std::uint64_t tableEnd = h.ChannelTableOffset + std::uint64_t{h.ChannelEntrySize} * channels;
  // Must precede the slope loop, which indexes Channels by channel number without a check of its
  // own.
  if (tableEnd > h.HeaderSize || channels > h.slotCount()) {
    return Bad("HeaderSize", 6, "the entries of " + std::to_string(channels) + " channels do not fit in " +
                                    std::to_string(h.HeaderSize) + " bytes");
  }
  for (std::uint16_t c = 0; c < channels; ++c) {
    // A slope of 0 would turn every count into the same value, the intercept.
    if (h.Channels[c].Slope == 0.0) {
      // Slope is 8 bytes into its entry: for channel 2 of a standard table, 110 + 72 + 8 = 190.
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
  // The separate limits would allow 2 x 2 x 16 = 64, so the product needs its own test: 2 x 1 x 16
  // passes, 2 x 2 x 9 does not.
  if (factor * h.WaveformsPerStrip * h.StripCount > 32)
    return Bad("StripCount", 26, "more than 32 waveforms on screen");
  // Written as a negated comparison so that NaN is refused as well.
  if (!(h.SampleInterval > 0.0)) return Bad("SampleInterval", 28, "is not greater than 0");
  const std::int32_t limit = ExpansionLimit(h.PlotWidth, scans);
  // With a limit of -10, -2 to -10 pass. Once the limit is -1 or 0, no negative value does.
  if (h.Compression == 0 || h.Compression == -1 || h.Compression < limit) {
    return Bad("Compression", 44,
               "is " + std::to_string(h.Compression) + "; valid are 1 and up, or -2 down to " +
                   std::to_string(limit));
  }
  return std::nullopt;
}

}  // namespace kestra
