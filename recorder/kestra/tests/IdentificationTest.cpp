/*
 * Pins how header bytes are identified and decoded, and how a decoded header is judged. The layout
 * table builds an image with Image(), damages it, then expects IdentifyHeader and DecodeHeader to
 * agree: either both give the counts, or both refuse and the identification error names the field
 * and its byte offset. The CheckHeader tests work on a TavisHeader in memory and compare the
 * offset of the refused field. Damage is a lambda applied to a fresh image or header for each row,
 * so no row affects the next.
 */
#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/TavisHeader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace kestra;

namespace {

// A file image of `fileSize` bytes starting with a current header of `slots` slots.
std::vector<std::uint8_t> Image(std::size_t slots, std::uint16_t word0, std::size_t fileSize) {
  std::vector<std::uint8_t> image = EncodeHeader(TavisHeader::Current(slots, word0));
  // resize cuts as well as pads. A header of 254 slots takes 112 + 36 * 254 = 9256 bytes, so a
  // fileSize of 2000 drops its end marker, while 9400 puts 144 zero bytes after it.
  image.resize(fileSize, 0);
  return image;
}

}  // namespace

TEST(Identification, TableOfLayouts) {
  struct Case {
    const char* name;
    std::size_t slots;
    std::uint16_t word0;
    std::size_t fileSize;
    // Runs on the finished image, so it can store values that the encoder would not produce from a
    // sound header.
    std::function<void(std::vector<std::uint8_t>&)> damage;
    // expected: slot count and channel count, or the failing field and offset
    std::size_t wantSlots;
    std::uint16_t wantChannels;
    // Null marks a row that must pass; otherwise wantSlots and wantChannels are not looked at.
    const char* wantField;
    std::size_t wantOffset;
  };
  auto none = [](std::vector<std::uint8_t>&) {};
  // 0x0124 is 1 0010 0100 in binary: five bits leave 4, eight bits leave 0x24. The size 1157 fails
  // because 1157 - 112 = 1045 is not a multiple of 36. The size 9292 is a proper 112 + 36 * 255
  // and fits in its 9400 bytes, so that row fails on the slot count and not on the file length.
  const Case cases[] = {
      {"fewer than 1156 bytes", 29, 4, 1155, none, 0, 0, "file length", 0},
      {"standard header, end marker at 1154", 29, 4, 1156, none, 29, 4, nullptr, 0},
      {"29 slots mask word 0 with 0x1F", 29, 0x0124, 1156, none, 29, 4, nullptr, 0},
      {"30 slots use the whole low byte", 30, 0x0124, 1192, none, 30, 0x24, nullptr, 0},
      {"writer header, 254 slots, 7 channels", 254, 7, 9256, none, 254, 7, nullptr, 0},
      {"no slots at all", 0, 3, 1156, none, 0, 3, nullptr, 0},
      {"ChannelTableOffset not 110", 254, 7, 9256, [](auto& b) { b[4] = 100; }, 0, 0, "ChannelTableOffset", 4},
      {"ChannelEntrySize not 36", 254, 7, 9256, [](auto& b) { b[5] = 30; }, 0, 0, "ChannelEntrySize", 5},
      {"HeaderSize not 112 + 36 n", 29, 4, 2000, [](auto& b) { le::put16(&b[6], 1157); }, 0, 0, "HeaderSize", 6},
      {"HeaderSize of 255 slots", 254, 7, 9400, [](auto& b) { le::put16(&b[6], 9292); }, 0, 0, "HeaderSize", 6},
      // 76 - 112 is -36, a multiple of 36 when taken as a signed number.
      {"HeaderSize below 112", 29, 4, 1156, [](auto& b) { le::put16(&b[6], 76); }, 0, 0, "HeaderSize", 6},
      {"end marker missing", 29, 4, 1156, [](auto& b) { le::put16(&b[1154], 0x8000); }, 0, 0, "EndMarker", 1154},
      {"end marker beyond the file", 254, 7, 2000, none, 0, 0, "EndMarker", 9254},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> image = Image(c.slots, c.word0, c.fileSize);
    c.damage(image);
    Result<std::size_t> slots = IdentifyHeader(image, image.size());
    if (c.wantField) {
      // ASSERT leaves the whole test at the first failure, which keeps error() from being read on
      // a result that holds a value.
      ASSERT_FALSE(slots.ok());
      EXPECT_EQ(slots.error().field, c.wantField);
      EXPECT_EQ(slots.error().offset, c.wantOffset);
      // Decoding must refuse whatever identification refuses.
      EXPECT_FALSE(DecodeHeader(image, image.size()).ok());
      continue;
    }
    ASSERT_TRUE(slots.ok()) << slots.error().message();
    EXPECT_EQ(slots.value(), c.wantSlots);
    Result<TavisHeader> header = DecodeHeader(image, image.size());
    ASSERT_TRUE(header.ok()) << header.error().message();
    EXPECT_EQ(header->slotCount(), c.wantSlots);
    EXPECT_EQ(header->channelCount(), c.wantChannels);
    // The marker is the last word of the header, at 110 + 36 * slots: 1154 for 29 slots, 9254 for
    // 254 and 110 for none.
    EXPECT_EQ(header->EndMarker, kEndMarker);
  }
}

// Identification looks at the layout and lets this header through. The count is judged in
// DecodeHeader, which reports offset 0, the place of the word that holds it.
TEST(Identification, ChannelCountZeroIsInvalid) {
  // 0x0120 has count bits 0 under the 5-bit mask; the rest is SampleTimeNumerator.
  const std::vector<std::uint8_t> image = Image(29, 0x0120, 1156);
  EXPECT_TRUE(IdentifyHeader(image, image.size()).ok());
  Result<TavisHeader> header = DecodeHeader(image, image.size());
  ASSERT_FALSE(header.ok());
  EXPECT_EQ(header.error().field, "ChannelCount");
  EXPECT_EQ(header.error().offset, 0u);
  // The message joins the field, the offset and the reason, so a change of wording shows up here.
  EXPECT_EQ(header.error().message(), "Kestra file: bad ChannelCount at offset 0: no channels");
}

// The claimed file size of 1,000,000 would leave room for the marker at 9254, but the span ends at
// 1200. The span has to bound the read.
TEST(Identification, FewerHeaderBytesGivenThanTheFileHoldsIsNoReadPastThem) {
  const std::vector<std::uint8_t> image = Image(254, 7, 9256);
  Result<std::size_t> slots = IdentifyHeader(std::span(image).first(1200), 1'000'000);
  ASSERT_FALSE(slots.ok());
  EXPECT_EQ(slots.error().field, "EndMarker");
}

// 0x0124 is 292. With 29 slots the count takes five bits and 292 >> 5 = 9 remains; with 30 slots
// it takes eight and 292 >> 8 = 1 remains.
TEST(Identification, SampleTimeNumeratorIsTheBitsAboveTheMask) {
  TavisHeader small = TavisHeader::Current(29, 0x0124);
  EXPECT_EQ(small.sampleTimeNumerator(), 0x0124 >> 5);
  TavisHeader large = TavisHeader::Current(30, 0x0124);
  EXPECT_EQ(large.sampleTimeNumerator(), 1);
  // A reader that does not identify the header masks by HeaderSize: 1156 and below use 5 bits.
  EXPECT_EQ(0x0124 & ChannelMaskForHeaderSize(1156), 4);
  EXPECT_EQ(0x0124 & ChannelMaskForHeaderSize(1192), 0x24);
}

TEST(CheckHeader, ReportsTheOffsetOfTheFirstBadField) {
  struct Case {
    const char* name;
    std::function<void(TavisHeader&)> damage;
    std::optional<std::uint64_t> wantOffset;  // nullopt: passes
  };
  // NaN compares false with any number, so a plain test for an interval of zero or less would let
  // it pass.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The base header has 7 channels and its table at 110. A HeaderSize of 300 fails since 110 + 36
  // * 7 = 362 lies beyond it. A bad Slope is reported at table offset + 36 * channel + 8, which is
  // 226 for channel 3; slot 200 is not in use, so its Slope does not matter. Nine strips pass
  // alone, but 2 * 2 * 9 = 36 is refused.
  const Case cases[] = {
      {"writer header", [](TavisHeader&) {}, std::nullopt},
      {"ChannelTableOffset 99", [](TavisHeader& h) { h.ChannelTableOffset = 99; }, 4},
      {"ChannelTableOffset 111", [](TavisHeader& h) { h.ChannelTableOffset = 111; }, 4},
      {"ChannelTableOffset 100", [](TavisHeader& h) { h.ChannelTableOffset = 100; }, std::nullopt},
      {"ChannelEntrySize 29", [](TavisHeader& h) { h.ChannelEntrySize = 29; }, 5},
      {"ChannelEntrySize 37", [](TavisHeader& h) { h.ChannelEntrySize = 37; }, 5},
      {"entries beyond HeaderSize", [](TavisHeader& h) { h.HeaderSize = 300; }, 6},
      {"more channels than slots", [](TavisHeader& h) { h.Channels.resize(6); }, 6},
      {"Slope of channel 3", [](TavisHeader& h) { h.Channels[3].Slope = 0; }, 110 + 36 * 3 + 8},
      {"Slope at the stored table offset",
       [](TavisHeader& h) { h.ChannelTableOffset = 104; h.Channels[2].Slope = 0; }, 104 + 36 * 2 + 8},
      {"Slope of an unused slot", [](TavisHeader& h) { h.Channels[200].Slope = 0; }, std::nullopt},
      {"WaveformsPerStrip 0", [](TavisHeader& h) { h.WaveformsPerStrip = 0; }, 24},
      {"WaveformsPerStrip 3", [](TavisHeader& h) { h.WaveformsPerStrip = 3; }, 24},
      {"FormatFactor 0", [](TavisHeader& h) { h.FormatFactor = 0; }, 25},
      {"FormatFactor 3", [](TavisHeader& h) { h.FormatFactor = 3; }, 25},
      {"FormatFactor with grid spacing", [](TavisHeader& h) { h.FormatFactor = 0xFD; }, std::nullopt},
      {"StripCount 0", [](TavisHeader& h) { h.StripCount = 0; }, 26},
      {"StripCount 17", [](TavisHeader& h) { h.StripCount = 17; }, 26},
      {"product 36", [](TavisHeader& h) { h.FormatFactor = 2; h.WaveformsPerStrip = 2; h.StripCount = 9; }, 26},
      // The product takes FormatFactor AND 3: 2 x 2 x 8 = 32 passes whatever bits 2-7 hold.
      {"product 32 with grid bits",
       [](TavisHeader& h) { h.FormatFactor = 0xFE; h.WaveformsPerStrip = 2; h.StripCount = 8; }, std::nullopt},
      {"SampleInterval 0", [](TavisHeader& h) { h.SampleInterval = 0; }, 28},
      {"SampleInterval negative", [](TavisHeader& h) { h.SampleInterval = -0.001; }, 28},
      {"SampleInterval NaN", [nan](TavisHeader& h) { h.SampleInterval = nan; }, 28},
      {"Compression 0", [](TavisHeader& h) { h.Compression = 0; }, 44},
      {"Compression -1", [](TavisHeader& h) { h.Compression = -1; }, 44},
      {"Compression -11", [](TavisHeader& h) { h.Compression = -11; }, 44},
      {"Compression -10", [](TavisHeader& h) { h.Compression = -10; }, std::nullopt},
      {"Compression -2", [](TavisHeader& h) { h.Compression = -2; }, std::nullopt},
      {"Compression 1000", [](TavisHeader& h) { h.Compression = 1000; }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TavisHeader h = TavisHeader::Current(254, 7);
    c.damage(h);
    // With 100 as the second argument the expansion limit is at its widest, -10, so the rows -10
    // and -11 lie on either side of it.
    std::optional<KestraError> bad = CheckHeader(h, 100);
    if (!c.wantOffset) {
      EXPECT_FALSE(bad) << bad->message();
    } else {
      // Must hold before bad is dereferenced below.
      ASSERT_TRUE(bad);
      EXPECT_EQ(bad->offset, *c.wantOffset) << bad->message();
    }
  }
}

TEST(CheckHeader, ExpansionLimitTightensOnlyForHugeFiles) {
  EXPECT_EQ(ExpansionLimit(640, 0), -10);
  EXPECT_EQ(ExpansionLimit(640, 100), -10);
  EXPECT_EQ(ExpansionLimit(640, 1'000'000'000), -2);
  TavisHeader h = TavisHeader::Current(254, 7);
  // -3 lies between the two limits: inside -10 for the small file, outside -2 for the huge one.
  h.Compression = -3;
  EXPECT_FALSE(CheckHeader(h, 100));
  ASSERT_TRUE(CheckHeader(h, 1'000'000'000));
  EXPECT_EQ(CheckHeader(h, 1'000'000'000)->offset, 44u);
}
