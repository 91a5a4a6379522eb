/*
 * Fills the header structure of the current format from a file with the older header, so that
 * later steps can work on one layout. LoadOldHeader takes channels, marks, gains and ranges from
 * the raw bytes, display settings from the parameter file and calibration from ReadCalFile, or
 * else from gain and range. AssignOldAcquisitionInput needs the gain texts and ranges stored by
 * that load and so comes after it. The sample interval and start time are not set here.
 */
#include "browser/files/OldHeader.h"

#include "browser/files/DataFileAccess.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "platform/services/FileHandles.h"
#include "recorder/kestra/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kestraex {

namespace {

// The order is part of the data: the index into this table becomes the high four bits of GainCode
// and the index into kGainTable the low four.
constexpr int kRangeTable[] = {5000, 10000, 2500, 2048, 1280, 500000, 1000000};
constexpr int kGainTable[] = {1, 2, 5, 10, 50, 100, 500, 1000, 4, 8, 20, 200, 10000, 100000, 40, 80};
constexpr std::uint8_t kFormatTable[10][3] = {{1, 1, 1}, {2, 1, 1}, {1, 1, 2}, {2, 1, 2}, {1, 1, 4},
                                              {2, 1, 4}, {1, 1, 8}, {2, 1, 8}, {1, 1, 16}, {2, 1, 16}};
// Values count from 1: code 5 gives 4, hence row 3 of kFormatTable, {2, 1, 2}.
constexpr int kLegacyFormatMap[8] = {1, 2, 2, 4, 3, 4, 4, 6};

int IndexIn(const int* table, std::size_t size, long value) {
  for (std::size_t i = 0; i < size; ++i)
    if (table[i] == value) return static_cast<int>(i);
  return -1;
}

// The gain text's number: at most its 6 bytes, whether or not a NUL ends them.
std::string GainText(const std::array<std::uint8_t, 6>& raw) {
  const auto end = std::find(raw.begin(), raw.end(), 0);
  return std::string(raw.begin(), end);
}

// A stored 0 stands for 5000 mV when a slope is computed; IsRangeInTable still refuses it.
int RangeOf(std::int16_t stored) { return stored == 0 ? 5000 : stored; }

}  // namespace

bool IsRangeInTable(std::int16_t milliVolts) {
  return IndexIn(kRangeTable, std::size(kRangeTable), milliVolts) >= 0;
}

std::array<std::uint8_t, 3> ScreenFormatRow(int index) {
  if (index < 0 || index >= 10) index = 0;
  return {kFormatTable[index][0], kFormatTable[index][1], kFormatTable[index][2]};
}

// The file holds 80 bytes of 5-byte unit texts, then slopes from 80 and intercepts from 208, both
// as doubles. A file that cannot be opened is no error and leaves CalLoaded unset; a short one
// also closes the data file.
int ReadCalFile(Browser& b) {
  OpenFileState& f = b.File;
  HANDLE cal = CreateFileA(f.CalFileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (cal == INVALID_HANDLE_VALUE) return 0;
  std::array<std::uint8_t, kCalFileSize> bytes{};
  DWORD read = 0;
  const bool ok = ReadFile(cal, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
  CloseHandle(cal);
  if (!ok) {
    ShowMessageIdText(b, b.MainWindow, 1, f.CalFileName);
    CloseDataHandle(b);
    return 2;
  }
  for (int k = 0; k < kOldChannels; ++k) {
    std::copy_n(&bytes[5u * k], 5, f.UnitsTable[k].begin());
    // The fifth byte is overwritten, so the text ends whatever the file holds.
    f.UnitsTable[k][4] = 0;
    f.SlopeTable[k] = kestra::le::f64(&bytes[80 + 8u * k]);
    f.InterceptTable[k] = kestra::le::f64(&bytes[208 + 8u * k]);
  }
  f.CalLoaded = true;
  return 0;
}

int LoadOldHeader(Browser& b, const std::array<std::uint8_t, kOldHeaderBytes>& head) {
  OpenFileState& f = b.File;
  kestra::TavisHeader& h = b.Header;
  f.CurrentHeader = false;
  f.EntryCount = 29;
  f.ChannelMask = 0x1F;
  f.ExpectedHeaderSize = kOldHeaderBytes;
  h.ChannelCountWord = kestra::le::u16(&head[0]);
  h.SampleTimeDenominator = kestra::le::u16(&head[2]);
  f.ChannelCount = h.ChannelCountWord & 0x1F;
  f.BytesPerScan = 2 * f.ChannelCount;
  if (f.ChannelCount < 1 || f.ChannelCount > kOldChannels) {
    ShowMessageIdText(b, b.MainWindow, 7, "0");
    CloseDataHandle(b);
    return 13;
  }
  for (int i = 0; i < 256; ++i) f.MarkIndex[i] = kestra::le::u32(&head[4 + 4 * i]);
  for (int i = 0; i < kOldChannels; ++i) {
    std::copy_n(&head[1028 + 6 * i], 6, f.OldGainText[i].begin());
    f.OldRangeMilliVolts[i] = kestra::le::i16(&head[1124 + 2 * i]);
  }
  // Samples are 16 bits wide, so an odd last byte is left out. The subtraction needs a file of at
  // least 1156 bytes.
  f.DataEnd = f.DataFileEnd = kOldHeaderBytes + ((f.FileLength - kOldHeaderBytes) & ~std::uint64_t{1});

  // Display defaults from the parameter file.
  const ParameterState& p = b.Params;
  const int formatCode = static_cast<std::int8_t>(p.byte(param::ScreenFormatPlusOne)) - 1;
  // A first scale word of 20 or more means that the words are the scales themselves; smaller ones
  // are exponents.
  const bool direct = p.word(param::ScaleWords) >= 20;
  const double divisor = static_cast<std::int8_t>(p.byte(param::BoardModelClass)) == 1 ? 200.0 : 350.0;
  for (int i = 0; i < kestra::kStandardSlots; ++i) {
    const int scaleWord = i < 8 ? p.word(param::ScaleWords + 2 * i) : 7;
    const int offsetWord = i < 8 ? p.word(param::OffsetWords + 2 * i) : 0;
    kestra::ChannelEntry& e = h.Channels[static_cast<std::size_t>(i)];
    if (direct) {
      e.DisplayScale = static_cast<float>(scaleWord);
    } else {
      // Format code 4 and scale word 7 give 1 - 7 + 15 = 9, so 512 / 200 = 2.56 with the divisor
      // 200.
      const int exponent = (formatCode / 4 - scaleWord + 15) & 31;
      e.DisplayScale = static_cast<float>(std::ldexp(1.0, exponent) / divisor);
    }
    e.DisplayOffset = static_cast<float>(offsetWord / 32768.0);
  }
  int format = 0;
  if (direct) {
    format = formatCode;
  } else if (formatCode >= 0 && formatCode < 8) {
    format = kLegacyFormatMap[formatCode] - 1;
  }
  const std::array<std::uint8_t, 3> row = ScreenFormatRow(format);
  h.WaveformsPerStrip = row[0];
  h.FormatFactor = row[1];
  h.StripCount = row[2];

  if (int r = ReadCalFile(b)) return r;
  if (!f.CalLoaded) {
    for (int k = 0; k < kOldChannels; ++k) {
      const double gain = std::strtod(GainText(f.OldGainText[k]).c_str(), nullptr);
      // Volts per count: 5000 mV at gain 1 gives 5 / 8192, about 0.00061. A gain of 0 or without a
      // number counts as 1.
      f.SlopeTable[k] = (RangeOf(f.OldRangeMilliVolts[k]) * 0.001) / ((gain == 0 ? 1.0 : gain) * 8192);
      f.InterceptTable[k] = 0;
    }
  }
  for (int k = 0; k < kOldChannels; ++k) {
    kestra::ChannelEntry& e = h.Channels[static_cast<std::size_t>(k)];
    e.Slope = f.SlopeTable[k];
    e.Intercept = f.InterceptTable[k];
    e.UnitsTag = {};
    std::copy_n(f.UnitsTable[k].begin(), 5, e.UnitsTag.begin());
  }

  h.ChannelTableOffset = 110;
  h.ChannelEntrySize = 36;
  h.HeaderSize = kOldHeaderBytes;
  h.DataByteCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(f.DataEnd - kOldHeaderBytes, 0xFFFFFFFF));
  h.TrailerByteCount = 0;
  h.SelectedStrip = 0xFF;
  h.TransformSettings = h.TransformDisplay = h.SplitSettings = 0;
  h.Compression = 1;
  // The older header has no end time here, so the file's modification time serves; SetTiming
  // counts back from it to StartTime.
  h.EndTime = f.FileModTime;
  h.EndMarker = kestra::kEndMarker;

  // The stored entries count 16-bit words and become byte offsets, as FillFromMarkIndex expects.
  for (auto& entry : f.MarkIndex) entry *= 2;
  f.MarkCount = 0;
  for (int k = 0; k < 256; ++k)
    if (f.MarkIndex[k] != 0) f.MarkCount = k + 1;
  // Without a first mark, ResetMarkIndex replaces the table with evenly spaced positions.
  f.MarksExist = f.MarkIndex[0] != 0;
  h.FileFlags &= static_cast<std::uint16_t>(~0x4000);
  return 0;
}

void AssignOldAcquisitionInput(Browser& b, int channel) {
  const OpenFileState& f = b.File;
  const int range = IndexIn(kRangeTable, std::size(kRangeTable), f.OldRangeMilliVolts[channel]);
  const long gainValue = std::strtol(GainText(f.OldGainText[channel]).c_str(), nullptr, 10);
  const int gain = IndexIn(kGainTable, std::size(kGainTable), gainValue);
  // An unknown range or gain leaves the entry as it was.
  if (range < 0 || gain < 0) return;
  kestra::ChannelEntry& e = b.Header.Channels[static_cast<std::size_t>(channel)];
  e.AcquisitionChannel = static_cast<std::uint8_t>(channel + 1);
  // Range 2500 (index 2) with gain 10 (index 3) gives 35.
  e.GainCode = static_cast<std::uint8_t>(range * 16 + gain);
}

}  // namespace kestraex
