/*
 * Holds the encoded header and its channel entries to literal bytes and offsets, so that an
 * encoder and a decoder wrong in the same way cannot hide each other. One test compares a whole
 * writer header with hex text, two more set fields to telling values and look for them at their
 * places, and the last shortens the image to check the bounds. What is encoded is also decoded
 * again and compared with what went in.
 */
#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/TavisHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace kestra;

namespace {

// Turns pairs of hex digits into bytes. The digits must come in pairs, because p moves on by two
// and a single last digit would carry it beyond the terminator.
std::vector<std::uint8_t> Hex(const char* text) {
  std::vector<std::uint8_t> out;
  for (const char* p = text; *p;) {
    if (*p == ' ') { ++p; continue; }
    // Exactly two characters are cut out for stoul, which would read on through any digits that
    // follow. That matters where two literals join without a space, as at the end of each row of
    // the fixed part below.
    out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

}  // namespace

TEST(TavisHeader, WriterHeaderMatchesTheGoldenImage) {
  TavisHeader h = TavisHeader::WriterDefault();
  // These three fields are set by hand to give the image known contents: the word 7 at offset 0,
  // 0.2 as a double at 28, and 1600000000 = 0x5F5E1000 at 36, stored low byte first as 00 10 5E
  // 5F.
  h.ChannelCountWord = 7;
  h.SampleInterval = 1.0 / 5.0;
  h.StartTime = 1600000000;
  const std::vector<std::uint8_t> image = EncodeHeader(h);
  ASSERT_EQ(image.size(), 9256u);

  // Read low byte first: 6E is the table offset 110, 24 the entry size 36, 28 24 the header size
  // 0x2428 = 9256, 90 01 the plot height 400 and 80 02 the plot width 640.
  const std::vector<std::uint8_t> first = Hex(
      "07 00 00 00 6E 24 28 24 00 00 00 00 00 00 00 00"
      "00 00 90 01 80 02 00 00 01 01 01 00 9A 99 99 99"
      "99 99 C9 3F 00 10 5E 5F 00 00 00 00 01 00 00 00"
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
      "57 05 FF B0 00 01 02 03 04 05 06 07 08 09 0A 0B"
      "0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B"
      "1C 1D 1E 1F 00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.begin() + 110), first);

  // 00 00 80 3F is the float 1.0, and the double ending in 54 3F is 10 / 8192 = 0.001220703125. 56
  // 6F 6C 74 spells Volt, with two zero bytes to fill the six of the tag.
  const std::vector<std::uint8_t> entry = Hex(
      "00 00 80 3F 00 00 00 00 00 00 00 00 00 00 54 3F 00 00 00 00 00 00 00 00 56 6F 6C 74 00 00 00 00 00 00 00 00");
  for (std::size_t i = 0; i < 254; ++i) {
    const auto at = image.begin() + 110 + 36 * static_cast<std::ptrdiff_t>(i);
    // ASSERT stops at the first wrong slot instead of reporting up to 254 of them.
    ASSERT_EQ(std::vector<std::uint8_t>(at, at + 36), entry) << "slot " << i;
  }
  // The last four bytes of slot 253, which ends at 110 + 36 * 254 = 9254, followed by the end
  // marker 0x8001 with its low byte first.
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 9250, image.end()), Hex("00 00 00 00 01 80"));

  Result<TavisHeader> back = DecodeHeader(image, image.size());
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(back.value(), h);
  EXPECT_EQ(back->channelCount(), 7);
  EXPECT_EQ(back->slotCount(), 254u);
}

// Each field is given a value with distinct bytes; encoding must put exactly those bytes at its offset
// and nowhere else, and decoding must bring the value back.
TEST(TavisHeader, EveryFieldLandsAtItsOffset) {
  struct Case {
    const char* field;
    std::size_t offset;
    std::size_t width;
    std::function<void(TavisHeader&)> set;
    std::function<bool(const TavisHeader&)> check;
  };
  // The rows follow the layout from 0 to 110 with no gap. Signed fields get negative values to
  // show that the sign survives. StripChannels starts as 0 to 31, so its complement runs from 0xFF
  // to 0xE0.
  const Case cases[] = {
      {"ChannelCountWord", 0, 2, [](TavisHeader& h) { h.ChannelCountWord = 0xA1B2; },
       [](const TavisHeader& h) { return h.ChannelCountWord == 0xA1B2; }},
      {"SampleTimeDenominator", 2, 2, [](TavisHeader& h) { h.SampleTimeDenominator = 0xC3D4; },
       [](const TavisHeader& h) { return h.SampleTimeDenominator == 0xC3D4; }},
      {"ChannelTableOffset", 4, 1, [](TavisHeader& h) { h.ChannelTableOffset = 0x65; },
       [](const TavisHeader& h) { return h.ChannelTableOffset == 0x65; }},
      {"ChannelEntrySize", 5, 1, [](TavisHeader& h) { h.ChannelEntrySize = 0x1F; },
       [](const TavisHeader& h) { return h.ChannelEntrySize == 0x1F; }},
      {"HeaderSize", 6, 2, [](TavisHeader& h) { h.HeaderSize = 0x1357; },
       [](const TavisHeader& h) { return h.HeaderSize == 0x1357; }},
      {"DataByteCount", 8, 4, [](TavisHeader& h) { h.DataByteCount = 0x11223344; },
       [](const TavisHeader& h) { return h.DataByteCount == 0x11223344; }},
      {"TrailerByteCount", 12, 4, [](TavisHeader& h) { h.TrailerByteCount = 0x55667788; },
       [](const TavisHeader& h) { return h.TrailerByteCount == 0x55667788; }},
      {"AnnotationByteCount", 16, 2, [](TavisHeader& h) { h.AnnotationByteCount = 0x99AA; },
       [](const TavisHeader& h) { return h.AnnotationByteCount == 0x99AA; }},
      {"PlotHeight", 18, 2, [](TavisHeader& h) { h.PlotHeight = 0x0BCD; },
       [](const TavisHeader& h) { return h.PlotHeight == 0x0BCD; }},
      {"PlotWidth", 20, 2, [](TavisHeader& h) { h.PlotWidth = 0x0EF1; },
       [](const TavisHeader& h) { return h.PlotWidth == 0x0EF1; }},
      {"CursorColumn", 22, 2, [](TavisHeader& h) { h.CursorColumn = -0x1234; },
       [](const TavisHeader& h) { return h.CursorColumn == -0x1234; }},
      {"WaveformsPerStrip", 24, 1, [](TavisHeader& h) { h.WaveformsPerStrip = 0x42; },
       [](const TavisHeader& h) { return h.WaveformsPerStrip == 0x42; }},
      {"FormatFactor", 25, 1, [](TavisHeader& h) { h.FormatFactor = 0x43; },
       [](const TavisHeader& h) { return h.FormatFactor == 0x43; }},
      {"StripCount", 26, 1, [](TavisHeader& h) { h.StripCount = 0x44; },
       [](const TavisHeader& h) { return h.StripCount == 0x44; }},
      {"FlatChannelNumbers", 27, 1, [](TavisHeader& h) { h.FlatChannelNumbers = 0x45; },
       [](const TavisHeader& h) { return h.FlatChannelNumbers == 0x45; }},
      {"SampleInterval", 28, 8, [](TavisHeader& h) { h.SampleInterval = -1234.5678; },
       [](const TavisHeader& h) { return h.SampleInterval == -1234.5678; }},
      {"StartTime", 36, 4, [](TavisHeader& h) { h.StartTime = 0xDEADBEEF; },
       [](const TavisHeader& h) { return h.StartTime == 0xDEADBEEF; }},
      {"EndTime", 40, 4, [](TavisHeader& h) { h.EndTime = 0xCAFEF00D; },
       [](const TavisHeader& h) { return h.EndTime == 0xCAFEF00D; }},
      {"Compression", 44, 4, [](TavisHeader& h) { h.Compression = -0x2345678; },
       [](const TavisHeader& h) { return h.Compression == -0x2345678; }},
      {"CursorScan", 48, 4, [](TavisHeader& h) { h.CursorScan = 0x0A0B0C0D; },
       [](const TavisHeader& h) { return h.CursorScan == 0x0A0B0C0D; }},
      {"TimeMarkerScan", 52, 4, [](TavisHeader& h) { h.TimeMarkerScan = 0x1A1B1C1D; },
       [](const TavisHeader& h) { return h.TimeMarkerScan == 0x1A1B1C1D; }},
      {"Reserved56", 56, 4, [](TavisHeader& h) { h.Reserved56 = {0x21, 0x22, 0x23, 0x24}; },
       [](const TavisHeader& h) { return h.Reserved56 == std::array<std::uint8_t, 4>{0x21, 0x22, 0x23, 0x24}; }},
      {"LeftLimitColumn", 60, 2, [](TavisHeader& h) { h.LeftLimitColumn = -300; },
       [](const TavisHeader& h) { return h.LeftLimitColumn == -300; }},
      {"RightLimitColumn", 62, 2, [](TavisHeader& h) { h.RightLimitColumn = 0x2B2C; },
       [](const TavisHeader& h) { return h.RightLimitColumn == 0x2B2C; }},
      {"DisplayFlags", 64, 1, [](TavisHeader& h) { h.DisplayFlags = 0xA8; },
       [](const TavisHeader& h) { return h.DisplayFlags == 0xA8; }},
      {"DisplayFlags2", 65, 1, [](TavisHeader& h) { h.DisplayFlags2 = 0xFA; },
       [](const TavisHeader& h) { return h.DisplayFlags2 == 0xFA; }},
      {"SelectedStrip", 66, 1, [](TavisHeader& h) { h.SelectedStrip = 0x0C; },
       [](const TavisHeader& h) { return h.SelectedStrip == 0x0C; }},
      {"DisplayFlags3", 67, 1, [](TavisHeader& h) { h.DisplayFlags3 = 0x4F; },
       [](const TavisHeader& h) { return h.DisplayFlags3 == 0x4F; }},
      {"StripChannels", 68, 32, [](TavisHeader& h) { for (auto& c : h.StripChannels) c = static_cast<std::uint8_t>(~c); },
       [](const TavisHeader& h) { return h.StripChannels[0] == 0xFF && h.StripChannels[31] == 0xE0; }},
      {"FileFlags", 100, 2, [](TavisHeader& h) { h.FileFlags = 0xC202; },
       [](const TavisHeader& h) { return h.FileFlags == 0xC202; }},
      {"TransformSettings", 102, 2, [](TavisHeader& h) { h.TransformSettings = 0x7E7F; },
       [](const TavisHeader& h) { return h.TransformSettings == 0x7E7F; }},
      {"TransformDisplay", 104, 2, [](TavisHeader& h) { h.TransformDisplay = 0x3D3E; },
       [](const TavisHeader& h) { return h.TransformDisplay == 0x3D3E; }},
      {"Reserved106", 106, 2, [](TavisHeader& h) { h.Reserved106 = {0x5A, 0x5B}; },
       [](const TavisHeader& h) { return h.Reserved106 == std::array<std::uint8_t, 2>{0x5A, 0x5B}; }},
      {"SplitSettings", 108, 2, [](TavisHeader& h) { h.SplitSettings = 0x00C5; },
       [](const TavisHeader& h) { return h.SplitSettings == 0x00C5; }},
  };
  const TavisHeader base = TavisHeader::Current(29, 4);
  const std::vector<std::uint8_t> baseImage = EncodeHeader(base);
  std::size_t covered = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    TavisHeader h = base;
    c.set(h);
    // Positions in this image also index baseImage, so the encoded length must not depend on the
    // HeaderSize or ChannelTableOffset that a row stores.
    const std::vector<std::uint8_t> image = EncodeHeader(h);
    for (std::size_t i = 0; i < image.size(); ++i) {
      const bool inside = i >= c.offset && i < c.offset + c.width;
      if (!inside) {
        ASSERT_EQ(image[i], baseImage[i]) << "byte " << i << " changed";
      }
    }
    // At least one byte inside the field has to differ; without this an encoder that left the
    // field out would pass the loop above.
    EXPECT_NE(std::memcmp(image.data() + c.offset, baseImage.data() + c.offset, c.width), 0);
    // DecodeHeader would refuse rows such as a ChannelTableOffset of 101 where it wants 110.
    // DecodeFixedPart takes the values as they are.
    Result<TavisHeader> fixed = DecodeFixedPart(image);
    ASSERT_TRUE(fixed.ok());
    EXPECT_TRUE(c.check(fixed.value()));
    // Adds up the widths, so a field missing from the table leaves the sum short of the fixed
    // part.
    covered += c.width;
  }
  EXPECT_EQ(covered, kFixedPartSize);  // the table spans the whole fixed part
}

TEST(TavisHeader, ChannelEntryFieldsLandAtTheirOffsets) {
  ChannelEntry e;
  e.DisplayScale = -2.5f;                 // C0 20 00 00
  e.DisplayOffset = 0.25f;                // 3E 80 00 00
  e.Slope = 0.054931640625;               // 900 / 2 / 8192
  e.Intercept = -450.0;
  // The x after the NUL must survive encoding and decoding, yet must not show in UnitsTagText.
  e.UnitsTag = {'m', 'm', 'H', 'g', 0, 'x'};
  e.Reserved30 = 0x31;
  e.SampleRateDivisor = 4;
  e.AcquisitionChannel = 0xC5;
  e.GainCode = 0x87;
  // The low byte is zero and the high byte is not, so a swapped byte order shows at bytes 34 and
  // 35.
  e.InputMode = 0x6300;
  std::array<std::uint8_t, 36> bytes{};
  EncodeChannelEntry(e, bytes);
  EXPECT_EQ(le::f32(&bytes[0]), -2.5f);
  EXPECT_EQ(le::u32(&bytes[4]), 0x3E800000u);
  EXPECT_EQ(le::f64(&bytes[8]), 0.054931640625);
  EXPECT_EQ(le::f64(&bytes[16]), -450.0);
  // The length 6 is given because the literal holds a NUL, which would otherwise end the string at
  // mmHg.
  EXPECT_EQ(std::string(bytes.begin() + 24, bytes.begin() + 30), std::string("mmHg\0x", 6));
  EXPECT_EQ(bytes[30], 0x31);
  EXPECT_EQ(bytes[31], 4);
  EXPECT_EQ(bytes[32], 0xC5);
  EXPECT_EQ(bytes[33], 0x87);
  EXPECT_EQ(bytes[34], 0x00);
  EXPECT_EQ(bytes[35], 0x63);
  EXPECT_EQ(DecodeChannelEntry(bytes), e);
  EXPECT_EQ(UnitsTagText(e), "mmHg");

  SetUnitsTag(e, "Celsius");  // first six bytes only, no NUL room
  EXPECT_EQ(UnitsTagText(e), "Celsiu");
  SetUnitsTag(e, "V");
  // A shorter tag must clear what the longer one left behind, or the text would read Velsiu.
  EXPECT_EQ(e.UnitsTag, (std::array<std::uint8_t, 6>{'V', 0, 0, 0, 0, 0}));
}

TEST(TavisHeader, ChannelEntryAtIsBoundedByTheImage) {
  const std::vector<std::uint8_t> image = EncodeHeader(TavisHeader::Current(29, 3));
  EXPECT_TRUE(DecodeChannelEntryAt(image, 28).ok());
  Result<ChannelEntry> beyond = DecodeChannelEntryAt(image, 29);  // the end marker and nothing after
  ASSERT_FALSE(beyond.ok());
  // The error gives the start of the entry asked for, 1154, where two bytes remain instead of 36.
  EXPECT_EQ(beyond.error().offset, 110u + 36 * 29);
  // Entry 1 starts at 146, beyond the 140 bytes given.
  EXPECT_FALSE(DecodeChannelEntryAt(std::span(image).first(140), 1).ok());
  // One byte short of the 110 that the fixed part needs.
  EXPECT_FALSE(DecodeFixedPart(std::span(image).first(109)).ok());
}
