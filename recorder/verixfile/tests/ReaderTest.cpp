// ReadVerixFile reading Kestra files: a written file read back raw and scaled, a file that grows while the
// writer holds it, the end of the data, refused headers, moves and mark searches, short files and buffers, and
// the calls after Close.
#include "recorder/verixfile/ReadVerixFileCtrl.h"
#include "recorder/verixfile/WriteVerixFileCtrl.h"

#include "platform/ole/PropertyBag.h"
#include "platform/ole/Stream.h"
#include "platform/services/FileHandles.h"
#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/SampleWord.h"
#include "recorder/kestra/testing/KestraFixture.h"
#include "recorder/verixfile/tests/VerixScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

namespace {

using kestra::testing::KestraFixture;
using verixfile::CReadVerixFileCtrl;
using verixfile::CWriteVerixFileCtrl;
using namespace verixfile::testing;

// Drives the reading and writing blocks through late-bound calls and compares what they return and
// which events they fire. Reader wraps a reading block and flattens its arrays and events into
// strings, so one comparison covers type, shape, contents and order. The files come from the
// writing block, from KestraFixture, or from a fixture image whose bytes were changed before it
// reached the disk. The file tests share the one path kFile, so each puts its own content there
// before it calls Open. Reads and moves build on each other: a data call starts where the previous
// read, move or mark search left the block.
constexpr const char* kFile = "C:\\Kestra\\data.ktq";

// The constructor sets only the name; Open is left to each test, so that handlers can be attached
// and files damaged or replaced first.
struct Reader : BlockScene<CReadVerixFileCtrl> {
  explicit Reader(const char* name = kFile) { put("FileName", fm::Variant(name)); }
  LONG number(const char* name) { return *get(name).to_i4(); }
  // GetData as a flat list of numbers in memory order ("" for VT_EMPTY), with the array's type and shape.
  std::string data(LONG count, LONG format) {
    // A raw block of 7 channels and 100 scans becomes "8194 2D 7x100: ...", where 8194 is VT_ARRAY
    // | VT_I2 (0x2000 + 2). A scaled one starts with 8197, VT_ARRAY | VT_R8.
    const fm::Variant v = call("GetData", {fm::Variant(count), fm::Variant(format)});
    if (v.is_empty()) return "empty";
    std::string s = std::to_string(v.vt) + " " + std::to_string(v.parray->cDims) + "D";
    LONG ubound1 = 0, ubound2 = 0;
    // SafeArrayGetUBound counts dimensions from 1, and adding 1 to a bound gives the extent only
    // because the lower bounds are taken to be 0. Dimension 1 varies fastest in memory, so the
    // flat list runs through the channels of one scan before the next scan begins.
    SafeArrayGetUBound(v.parray, 1, &ubound1);
    SafeArrayGetUBound(v.parray, 2, &ubound2);
    s += " " + std::to_string(ubound1 + 1) + "x" + std::to_string(ubound2 + 1) + ":";
    const ULONG n = fm::safearray_count(v.parray);
    for (ULONG i = 0; i < n; ++i) {
      if (v.vt == (VT_ARRAY | VT_I2)) s += " " + std::to_string(static_cast<SHORT*>(v.parray->pvData)[i]);
      else s += " " + fm::Variant(static_cast<double*>(v.parray->pvData)[i]).to_text().value_or("?");
    }
    return s;
  }
  // A count of 0 is used as a plain recount: it refreshes TotalDataPoints and leaves the read
  // position alone.
  std::string words(LONG count) { return data(count, verixfile::FormatBinary); }
  // Origin 0 counts from the start of the data; the other origins used here, 1 and 7, count from
  // the current position.
  void move(LONG offset, SHORT origin) { call("MoveTo", {fm::Variant(offset), fm::Variant(origin)}); }
  // The size of `event` is the number of marks to pass and its sign the direction, so -3 means the
  // third mark back.
  void go(LONG event, SHORT channel) { call("GoToEventMarker", {fm::Variant(event), fm::Variant(channel)}); }
  // The events since the last look, then clears them.
  std::string events() {
    // The trace accumulates over calls, so clearing it here ties each comparison to the calls made
    // since the previous one.
    std::string t = trace();
    box.clear_trace();
    return t;
  }
};

// Each word brings its own leading space, so lists can be joined to each other and put straight
// behind the colon that data() writes.
std::string joined(const std::vector<std::int16_t>& words) {
  std::string s;
  for (std::int16_t w : words) s += " " + std::to_string(w);
  return s;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, before a
// block opens it. Opening it truncates, so a shorter image leaves no tail of a longer one.
void write_image(const char* name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(fm::map_path(name), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ReaderTest : public ::testing::Test {
 protected:
  // The folder has to exist before a fixture or the writer creates a file in it; one that is
  // already there is accepted.
  void SetUp() override { make_folder("C:\\Kestra"); }
};

// The writer's file of 7 channels and 100 scans: words as written, then engineering values per channel.
TEST_F(ReaderTest, AWrittenFileReadBackRawAndScaled) {
  std::vector<std::int16_t> all;
  {
    // The inner scope ends the writer's life before the reader opens the file, so what follows
    // depends on the bytes on disk alone.
    BlockScene<CWriteVerixFileCtrl> w;
    w.put("FileName", fm::Variant(kFile));
    w.put("SampleRate", fm::Variant(5.0));
    w.put("ChannelCount", fm::Variant(static_cast<SHORT>(7)));
    // Each channel gets its own range, channel 0 from 0 to 100 and channel 6 from -60 to 700, so
    // values scaled with another channel's entry would not match.
    for (SHORT c = 0; c < 7; ++c)
      w.call("EUCal", {fm::Variant(100.0 * (c + 1)), fm::Variant(-10.0 * c), fm::Variant(c)});
    w.call("EUTag", {fm::Variant(" %O2"), fm::Variant(static_cast<SHORT>(1))});
    w.call("EUTag", {fm::Variant("V"), fm::Variant(static_cast<SHORT>(2))});
    w.call("EUTag", {fm::Variant("Celsius"), fm::Variant(static_cast<SHORT>(3))});
    w.call("Open");
    for (int block = 0; block < 10; ++block) {
      std::vector<std::int16_t> words(70);
      // The words step by 331 and wrap at 16 bits, which gives both signs. As 331 leaves 3 when
      // divided by 4, the two lowest bits run through all four values; the raw read must keep them
      // and the scaled read must drop them.
      for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::int16_t>((block * 70 + static_cast<int>(i)) * 331 - 20000);
      all.insert(all.end(), words.begin(), words.end());
      // The total counts words over all channels: 70 words are 10 scans of 7. The reader's counts
      // are in scans.
      w.call("SaveDataEx", {first_element(words), fm::Variant(70)});
    }
    w.call("Close");
  }
  Reader r;
  r.call("Open");
  EXPECT_EQ(r.number("ChannelCount"), 7);
  EXPECT_EQ(r.number("TotalDataPoints"), 100);
  EXPECT_EQ(*r.get("SampleRate").to_r8(), 5.0);
  EXPECT_EQ(r.words(100), "8194 2D 7x100:" + joined(all));
  // CurrentLocation is the scan at which the last block read began, not the next one to read. The
  // read position is at 100 by now, hence the move back before the scaled read.
  EXPECT_EQ(r.number("CurrentLocation"), 0);
  r.move(0, 0);
  const fm::Variant scaled = r.call("GetData", {fm::Variant(100), fm::Variant(verixfile::FormatScaled)});
  ASSERT_EQ(scaled.vt, VT_ARRAY | VT_R8);
  const auto* values = static_cast<const double*>(scaled.parray->pvData);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::size_t c = i % 7;
    const double max = 100.0 * static_cast<double>(c + 1), min = -10.0 * static_cast<double>(c);
    // Dropping the two low bits leaves a 14-bit value, which slope and intercept turn into units.
    // Word 3 belongs to channel 3 (-30 to 400): 3 * 331 - 20000 = -19007, shifted -4752, times 215
    // / 8192 plus 185 gives 60.283203125. The doubles are compared exactly, so regrouping the
    // arithmetic on either side can fail this by a last bit.
    ASSERT_EQ(values[i], (all[i] >> 2) * ((max - min) * 0.5 / 8192) + (max + min) * 0.5) << i;
  }
  // Reading exactly up to the last scan, twice, fires no EndOfFile; only asking for more does.
  EXPECT_EQ(r.trace(), "");

  auto number_of = [&](const char* method, SHORT index) {
    return *r.call(method, {fm::Variant(index)}).to_r8();
  };
  EXPECT_EQ(number_of("GetSlope", 3), 215.0 / 8192);  // EUCal(400, -30, 3)
  EXPECT_EQ(number_of("GetSlope", 200), 10.0 / 8192);  // the writer's default slot
  // Indexes outside the slots, here 254 and below -1, answer 0.0 rather than an error.
  EXPECT_EQ(number_of("GetSlope", 254), 0.0);
  EXPECT_EQ(number_of("GetIntrcpt", 2), 140.0);  // EUCal(300, -20, 2)
  EXPECT_EQ(number_of("GetIntrcpt", -1), 0.0);
  // Called with an index alone, EUTag reads. A short tag comes back right-aligned in four
  // characters, a long one cut to five, and channel 0, which was given none, has the default.
  auto tag = [&](SHORT c) { return *r.call("EUTag", {fm::Variant(c)}).to_text(); };
  EXPECT_EQ(tag(0), "Volt");
  EXPECT_EQ(tag(1), " %O2");
  EXPECT_EQ(tag(2), "   V");
  EXPECT_EQ(tag(3), "Celsi");
  EXPECT_EQ(tag(254), "");
}

TEST_F(ReaderTest, AFileGrowsWhileTheWriterHoldsIt) {
  BlockScene<CWriteVerixFileCtrl> w;
  w.put("FileName", fm::Variant(kFile));
  w.put("ChannelCount", fm::Variant(static_cast<SHORT>(7)));
  w.call("Open");
  std::vector<std::int16_t> block = counting_words(14);
  // The writer puts out the header together with its first block, so one block has to be saved
  // before the reader can open the file. Its 14 words are two scans.
  w.call("SaveDataEx", {first_element(block), fm::Variant(14)});
  Reader r;
  r.call("Open");
  std::vector<LONG> totals{r.number("TotalDataPoints")};
  for (int i = 0; i < 2; ++i) {
    w.call("SaveDataEx", {first_element(block), fm::Variant(14)});
    EXPECT_EQ(r.number("TotalDataPoints"), totals.back());  // counted again by a data call only
    // Asking for 0 scans makes the reader count the file again without moving, which is why the
    // read of 6 further down still starts at scan 0.
    r.words(0);
    totals.push_back(r.number("TotalDataPoints"));
  }
  EXPECT_EQ(totals, (std::vector<LONG>{2, 4, 6}));
  // Three raw words behind the whole scans are no scan.
  HANDLE raw = CreateFileA(kFile, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
  // The writer still holds the file, so this second handle has to share writing. The six bytes are
  // the words 1, 2 and 3, less than half of a seven-word scan.
  SetFilePointer(raw, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(raw, "\1\0\2\0\3\0", 6, &written, nullptr);
  CloseHandle(raw);
  r.words(0);
  EXPECT_EQ(r.number("TotalDataPoints"), 6);
  EXPECT_EQ(r.words(6), "8194 2D 7x6:" + joined(block) + joined(block) + joined(block));
  EXPECT_EQ(r.trace(), "");
  w.call("Close");
}

// The end: the remaining scans in the requested shape, EndOfFile (its handler sees the code before), then -1.
TEST_F(ReaderTest, GetDataAtTheEndOfTheData) {
  KestraFixture(254, 7).withScans(10).writeTo(fm::map_path(kFile));
  Reader r;
  // The handler reads LastErrorCode from inside the event, which shows whether a call sets its
  // code before or after firing.
  r.on("EndOfFile", [&] { r.mark("code " + std::to_string(r.number("LastErrorCode"))); });
  r.call("Open");
  r.move(6, 0);
  std::vector<std::int16_t> last4;
  for (std::uint64_t s = 6; s < 10; ++s)
    for (std::uint16_t c = 0; c < 7; ++c)
      last4.push_back(static_cast<std::int16_t>(kestra::testing::GeneratedSample(s, c)));
  // Four scans are left from 6 on, so 28 of the 70 words are data and 42 are zeros; the array
  // keeps the ten scans asked for.
  EXPECT_EQ(r.words(10), "8194 2D 7x10:" + joined(last4) + joined(std::vector<std::int16_t>(42, 0)));
  EXPECT_EQ(r.events(), "EndOfFile, code 0");
  EXPECT_EQ(r.number("LastErrorCode"), -1);
  EXPECT_EQ(r.number("CurrentLocation"), 6);
  // Nothing is left now, so the result is VT_EMPTY instead of an array of zeros. EndOfFile fires
  // again, and its handler sees the -1 left by the call before.
  EXPECT_EQ(r.words(10), "empty");
  EXPECT_EQ(r.events(), "EndOfFile, code -1");
  EXPECT_EQ(r.number("CurrentLocation"), 6);
  // The raw buffer calls set -2001 before EndOfFile.
  r.move(8, 0);
  // The -1.0 filling shows which elements are touched. From scan 8 two scans are left, 14 values,
  // so element 13 is channel 6 of scan 9. Unlike GetData, this call does not pad with zeros.
  std::vector<double> values(70, -1.0);
  r.call("GetDataEx", {first_element(values), fm::Variant(10)});
  EXPECT_EQ(r.events(), "EndOfFile, code -2001");
  EXPECT_EQ(values[13], kestra::EngineeringValue(kestra::testing::GeneratedSample(9, 6),
                                                 kestra::ChannelEntry::WriterDefault()));
  EXPECT_EQ(values[14], -1.0);  // nothing written behind the scans read
}

TEST_F(ReaderTest, FilesThatDoNotOpen) {
  // Every change is applied to a freshly built image, so a case carries its own damage and none
  // from the case before.
  auto with = [](std::function<void(std::vector<std::uint8_t>&)> change) {
    auto image = KestraFixture(254, 7).withScans(3).build();
    change(image);
    write_image(kFile, image);
  };
  // The trace is all that Open may fire. An interval that gives no rate answers 99999, a header
  // that cannot be used 29, a missing file the system's code 2. NaN has its own case because it
  // compares false with everything, so a test for "zero or less" would let it through.
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* trace;
  } cases[] = {
      {"1000 bytes", [] { write_image(kFile, std::vector<std::uint8_t>(1000, 1)); }, "FileError(29)"},
      {"interval 0", [&] { with([](auto& b) { kestra::le::putF64(&b[28], 0.0); }); }, "FileError(99999)"},
      {"interval -1", [&] { with([](auto& b) { kestra::le::putF64(&b[28], -1.0); }); }, "FileError(99999)"},
      {"interval NaN", [&] { with([](auto& b) { kestra::le::putF64(&b[28], std::nan("")); }); }, "FileError(99999)"},
      {"no channels", [&] { with([](auto& b) { kestra::le::put16(&b[0], 0x0100); }); }, "FileError(29)"},
      {"255 channels", [&] { with([](auto& b) { kestra::le::put16(&b[0], 0x00FF); }); }, "FileError(29)"},
      {"HeaderSize 0x8000", [&] { with([](auto& b) { kestra::le::put16(&b[6], 0x8000); }); }, "FileError(29)"},
      {"missing", [] { fm::delete_file(fm::map_path(kFile)); }, "FileError(2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is made only now, in the case's own turn; building the table merely stores the
    // functions.
    c.make();
    Reader r;
    r.call("Open");
    EXPECT_EQ(r.trace(), c.trace);
    // The number carried by the event and the one left in LastErrorCode have to agree.
    EXPECT_EQ("FileError(" + std::to_string(r.number("LastErrorCode")) + ")", c.trace);
    EXPECT_EQ(*r.get("SampleRate").to_r8(), 0.0);
    // A refused file must not stay open: its handle is gone although Close was not called.
    EXPECT_EQ(fm::open_file_handles(), 0u);
    EXPECT_EQ(r.words(1), "empty");
  }
  // The name has 3 + 248 = 251 characters, and Open turns it down with 250.
  Reader too_long((std::string("C:\\") + std::string(248, 'n')).c_str());
  too_long.call("Open");
  EXPECT_EQ(too_long.trace(), "FileError(250)");
}

// The reader's lenient header: a standard header's channel count is the low five bits of word 0.
TEST_F(ReaderTest, AStandardHeaderCountsFiveBits) {
  auto image = KestraFixture(29, 4).withScans(5).build();
  // 0x0124 ends in the bits 0010 0100. The low five give 4 channels, while the whole low byte
  // would give 36, and the 40 sample bytes would then not make up a single scan.
  kestra::le::put16(&image[0], 0x0124);
  // Makes sure that the fixture really built the short header; with the long one the test would
  // prove nothing about this rule.
  ASSERT_EQ(kestra::le::u16(&image[6]), 1156);
  write_image(kFile, image);
  Reader r;
  r.call("Open");
  EXPECT_EQ(r.trace(), "");
  EXPECT_EQ(r.number("ChannelCount"), 4);
  EXPECT_EQ(r.number("TotalDataPoints"), 5);
  std::vector<std::int16_t> first(4);
  for (std::uint16_t c = 0; c < 4; ++c) first[c] = static_cast<std::int16_t>(kestra::testing::GeneratedSample(0, c));
  EXPECT_EQ(r.words(1), "8194 2D 4x1:" + joined(first));
}

TEST_F(ReaderTest, MovesAbsoluteAndRelative) {
  KestraFixture(254, 3).withScans(40).writeTo(fm::map_path(kFile));
  Reader r;
  r.call("Open");
  // The steps run in order on one reader, so a relative move starts where the step before ended.
  // From 3, -5 stops at 0 without an event, and a negative absolute offset is ignored. Scan 40,
  // just behind the last, is a valid place; going beyond it stops there and fires EndOfFile. The
  // last step adds the largest LONG to 1, which must not wrap to a negative position.
  struct Step {
    LONG offset;
    SHORT origin;
    LONG location;
    const char* events;
  } steps[] = {
      {3, 0, 3, ""},   {-5, 1, 0, ""},   {10, 0, 10, ""}, {5, 7, 15, ""}, {-1, 0, 15, ""},
      {40, 0, 40, ""}, {50, 0, 40, "EndOfFile"}, {-39, 1, 1, ""}, {std::numeric_limits<LONG>::max(), 1, 40, "EndOfFile"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.offset) + "," + std::to_string(s.origin));
    r.move(s.offset, s.origin);
    EXPECT_EQ(r.number("CurrentLocation"), s.location);
    EXPECT_EQ(r.events(), s.events);
  }
  // Left by the last step, which was stopped at the end of the data.
  EXPECT_EQ(r.number("LastErrorCode"), -9999);
  // The read position moved with it.
  r.move(38, 0);
  EXPECT_EQ(r.words(1), "8194 2D 3x1: " + std::to_string(static_cast<std::int16_t>(kestra::testing::GeneratedSample(38, 0))) +
                            " " + std::to_string(static_cast<std::int16_t>(kestra::testing::GeneratedSample(38, 1))) +
                            " " + std::to_string(static_cast<std::int16_t>(kestra::testing::GeneratedSample(38, 2))));
  // Makes one seek fail with code 25; the move has to pass that code on both as the event and as
  // LastErrorCode.
  fm::fail_next_file_seek_for_test(25);
  r.move(12, 0);
  EXPECT_EQ(r.events(), "FileError(25)");
  EXPECT_EQ(r.number("LastErrorCode"), 25);
}

TEST_F(ReaderTest, MarkSearchesForwardAndBackward) {
  // Unmarked samples lose their two low bits, because generated values may have them set and would
  // then be found as marks.
  auto marks = [](std::uint64_t scan, std::uint16_t channel) {
    const std::uint16_t w = kestra::testing::GeneratedSample(scan, channel);
    const bool marked = channel == 2 && (scan == 0 || scan == 10 || scan == 11 || scan == 30);
    const bool other = channel == 1 && scan == 20;  // another channel's mark is not this channel's
    return marked || other ? kestra::WithEventMark(w, channel) : static_cast<std::uint16_t>(w & ~3u);
  };
  KestraFixture(254, 7).withScans(40, marks).writeTo(fm::map_path(kFile));
  Reader r;
  r.call("Open");
  // Each step first moves to its own start, so the order does not matter. A forward search leaves
  // out the starting scan: from 0 the first mark is 10. One mark back from 11 gives 0, not the
  // neighbour 10, whereas three back from 40 count 30, 11 and 10. Too few marks end at 40 with
  // EndOfFile. A count of 0, or a channel outside 0 to 6, changes nothing and fires nothing.
  struct Step {
    LONG from, event;
    SHORT channel;
    LONG location;
    const char* events;
  } steps[] = {
      {0, 1, 2, 10, ""},   {10, 1, 2, 11, ""}, {11, 1, 2, 30, ""}, {30, 1, 2, 40, "EndOfFile"},
      {40, -1, 2, 30, ""}, {30, -1, 2, 11, ""}, {11, -1, 2, 0, ""},  {2, -1, 2, 0, ""},
      {0, 2, 2, 11, ""},   {40, -3, 2, 10, ""}, {0, 5, 2, 40, "EndOfFile"},
      {5, 0, 2, 5, ""},    {5, 1, 7, 5, ""},   {5, 1, -1, 5, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.from) + ": " + std::to_string(s.event) + "," + std::to_string(s.channel));
    r.move(s.from, 0);
    // Drops anything the move fired, so that the events compared below belong to the search alone.
    r.events();
    r.go(s.event, s.channel);
    EXPECT_EQ(r.number("CurrentLocation"), s.location);
    EXPECT_EQ(r.events(), s.events);
  }
  // The read position is the mark found.
  r.move(0, 0);
  r.go(1, 2);
  // Only type and shape are compared here; that the block came from the mark is shown by
  // CurrentLocation, the start of the last block read.
  EXPECT_EQ(r.words(1).substr(0, 13), "8194 2D 7x1: ");
  EXPECT_EQ(r.number("CurrentLocation"), 10);
}

// DataByteCount larger than the file: the scans that are not there read as 0, raw and scaled.
TEST_F(ReaderTest, AShortFileReadsZeros) {
  auto image = KestraFixture(254, 2).withScans(3).build();
  kestra::le::put32(&image[8], 2 * 2 * 5);  // five scans claimed, three there
  write_image(kFile, image);
  Reader r;
  r.call("Open");
  // The total follows the header, 20 bytes at 4 per scan, not the 12 bytes that are there.
  EXPECT_EQ(r.number("TotalDataPoints"), 5);
  r.move(2, 0);
  std::vector<std::int16_t> scan2{static_cast<std::int16_t>(kestra::testing::GeneratedSample(2, 0)),
                                  static_cast<std::int16_t>(kestra::testing::GeneratedSample(2, 1))};
  EXPECT_EQ(r.words(3), "8194 2D 2x3:" + joined(scan2) + " 0 0 0 0");
  r.move(3, 0);
  EXPECT_EQ(r.data(2, verixfile::FormatScaled), "8197 2D 2x2: 0 0 0 0");
  r.move(3, 0);
  // Filled with 9 so that the zeros are seen to be written. The call returns 0 because it counts
  // scans really read from the file, even though it cleared two scans' worth of the buffer.
  std::vector<std::int16_t> raw(4, 9);
  EXPECT_EQ(*r.call("GetDataExB", {first_element(raw), fm::Variant(2)}).to_i4(), 0);
  EXPECT_EQ(raw, (std::vector<std::int16_t>{0, 0, 0, 0}));
  r.move(4, 0);
  r.go(1, 0);  // an unreadable scan ends the search
  EXPECT_EQ(r.number("CurrentLocation"), 5);
}

TEST_F(ReaderTest, HugeCountsAndShortBuffers) {
  KestraFixture(254, 7).withScans(20).writeTo(fm::map_path(kFile));
  Reader r;
  r.call("Open");
  r.move(10, 0);
  r.events();
  // The requested shape cannot be made: nothing moves.
  EXPECT_EQ(r.data(std::numeric_limits<LONG>::max(), verixfile::FormatScaled), "empty");
  // Both events come from one call: the count goes past the end, and then the array cannot be
  // made.
  EXPECT_EQ(r.events(), "EndOfFile, ControlError(-9999)");
  EXPECT_EQ(r.number("LastErrorCode"), -9999);
  EXPECT_EQ(r.number("CurrentLocation"), 10);
  // Position plus count does not wrap; the caller's word is taken for the buffer.
  std::vector<std::int16_t> raw(70);
  // Ten scans are left from position 10, so 70 words are written and 10 is returned. The last of
  // them, raw[69], is channel 6 of scan 19.
  EXPECT_EQ(*r.call("GetDataExB", {first_element(raw), fm::Variant(std::numeric_limits<LONG>::max())}).to_i4(),
            10);
  EXPECT_EQ(r.events(), "EndOfFile");
  EXPECT_EQ(raw[69], static_cast<std::int16_t>(kestra::testing::GeneratedSample(19, 6)));

  r.move(0, 0);
  // Two scans of 7 channels need 14 elements and one scan needs 7, so 13 and 6 are one short. The
  // other cases have room enough but a count below 1 or the wrong element type. Each must be
  // refused before anything is read, with the position still at 0.
  struct Case {
    const char* what;
    std::function<fm::Variant()> call;
  } cases[] = {
      {"GetDataEx into a short array",
       [&] { return r.call("GetDataEx", {fm::Variant(fm::SafeArray::create_vector(VT_R8, 13)), fm::Variant(2)}); }},
      {"GetDataEx of 0",
       [&] { return r.call("GetDataEx", {fm::Variant(fm::SafeArray::create_vector(VT_R8, 14)), fm::Variant(0)}); }},
      {"GetDataEx into words",
       [&] { return r.call("GetDataEx", {fm::Variant(fm::SafeArray::create_vector(VT_I2, 14)), fm::Variant(2)}); }},
      {"GetDataExB into a short array",
       [&] { return r.call("GetDataExB", {fm::Variant(fm::SafeArray::create_vector(VT_I2, 6)), fm::Variant(1)}); }},
      {"GetDataExB of -1", [&] { return r.call("GetDataExB", {first_element(raw), fm::Variant(-1)}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fm::Variant result = c.call();
    EXPECT_EQ(r.events(), "ControlError(-2000)");
    EXPECT_EQ(r.number("LastErrorCode"), -2000);
    EXPECT_EQ(r.number("CurrentLocation"), 0);
    // GetDataExB returns a count, which must be 0 here; a call without a result leaves the variant
    // empty.
    if (!result.is_empty()) {
      EXPECT_EQ(*result.to_i4(), 0);
    }
  }
  // An array (passed by reference, as callers pass theirs) that holds the scans is filled.
  fm::Variant doubles(fm::SafeArray::create_vector(VT_R8, 14));
  // The reference holds only the address of the array pointer inside `doubles`, which goes on
  // owning the array and must outlive the call. The filled values are read back through `doubles`.
  fm::Variant by_ref;
  by_ref.vt = VT_BYREF | VT_ARRAY | VT_R8;
  by_ref.pparray = &doubles.parray;
  r.call("GetDataEx", {by_ref, fm::Variant(2)});
  EXPECT_EQ(r.events(), "");
  // Element 8 is scan 1, channel 1 (1 * 7 + 1).
  EXPECT_EQ(static_cast<double*>(doubles.parray->pvData)[8],
            kestra::EngineeringValue(kestra::testing::GeneratedSample(1, 1), kestra::ChannelEntry::WriterDefault()));
  // Still 0, the start of the block just read; the next read begins at scan 2, and only then does
  // CurrentLocation say 2.
  EXPECT_EQ(r.number("CurrentLocation"), 0);
  EXPECT_EQ(r.words(1).substr(0, 12), "8194 2D 7x1:");
  EXPECT_EQ(r.number("CurrentLocation"), 2);
}

TEST_F(ReaderTest, AfterCloseAndAfterANewName) {
  KestraFixture(254, 7).withScans(20).writeTo(fm::map_path(kFile));
  Reader r;
  r.call("Open");
  r.move(5, 0);
  r.call("Close");
  EXPECT_EQ(fm::open_file_handles(), 0u);
  EXPECT_EQ(*r.get("SampleRate").to_r8(), 0.0);
  EXPECT_EQ(r.number("ChannelCount"), 7);  // counts, positions and the header stay
  EXPECT_EQ(r.number("TotalDataPoints"), 20);
  EXPECT_EQ(r.number("CurrentLocation"), 5);
  EXPECT_EQ(*r.call("GetSlope", {fm::Variant(static_cast<SHORT>(1))}).to_r8(), 10.0 / 8192);
  std::vector<std::int16_t> raw(7);
  std::vector<double> values(7);
  // Five calls are made on the closed file, and together they may fire just the two events
  // compared below.
  EXPECT_EQ(r.words(1), "empty");
  EXPECT_EQ(*r.call("GetDataExB", {first_element(raw), fm::Variant(1)}).to_i4(), 0);
  r.call("GetDataEx", {first_element(values), fm::Variant(1)});
  r.go(1, 0);
  r.move(3, 1);
  EXPECT_EQ(r.events(), "ControlError(-2000), ControlError(-2000)");
  EXPECT_EQ(r.number("CurrentLocation"), 5);  // a relative move without a file takes the read position

  // A new name clears the counts; the file opened stays open until the next Open.
  r.call("Open");
  r.put("FileName", fm::Variant("C:\\Kestra\\other.ktq"));
  EXPECT_EQ(fm::open_file_handles(), 1u);
  EXPECT_EQ(r.number("ChannelCount"), 0);
  EXPECT_EQ(r.number("TotalDataPoints"), 0);
  EXPECT_EQ(r.number("LastErrorCode"), 0);
  EXPECT_EQ(*r.get("SampleRate").to_r8(), 0.0);
  EXPECT_EQ(r.words(1), "empty");
  // Clears the trace without comparing it; what the read after the new name fires is left open
  // here.
  r.events();
  EXPECT_EQ(r.put("TotalDataPoints", fm::Variant(3)), CTL_E_SETNOTSUPPORTED);  // read-only
}

TEST(ReaderSettings, LoadedAndSaved) {
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("ScaledData", fm::Variant(true));
  bag->WriteProperty("FileName", fm::Variant("C:\\Kestra\\y.ktq"));
  // The block is created from the bag, so the values compared below came in by loading and not by
  // a property call.
  BlockScene<CReadVerixFileCtrl> r(true, bag.get());
  EXPECT_EQ(*r.get("FileName").to_text(), "C:\\Kestra\\y.ktq");
  auto saved = fm::ole::PropertyBag::create();
  fm::ComPtr<IPersistPropertyBag> persist;
  ASSERT_EQ(r.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
  // The last argument asks for all properties, including those that still have their default.
  ASSERT_EQ(persist->Save(saved.get(), TRUE, TRUE), S_OK);
  EXPECT_EQ(saved->ReadProperty("ScaledData").to_bool(), true);
  EXPECT_EQ(*saved->ReadProperty("FileName").to_text(), "C:\\Kestra\\y.ktq");

  // The stream in exchange order: version 1.0, the extent, ScaledData, FileName.
  auto fresh = fm::make_object<CReadVerixFileCtrl>();
  fm::testing::TestContainer box;
  ASSERT_NE(box.add(fresh.get(), "ReadVerixFile1"), nullptr);
  auto stream = fm::ole::MemoryStream::create();
  ASSERT_EQ(fresh->Save(stream.get(), TRUE), S_OK);
  // Compares every byte, so a change in the order or form of the saved properties, which would
  // make older streams unreadable, fails here.
  EXPECT_EQ(stream->hex(), "00000100a7010000a7010000000000000d433a5c53616d706c652e6b7471");
  box.remove("ReadVerixFile1");
}

}  // namespace

namespace {

// Damaged headers and lengths: every call answers, and the positions stay inside the data.
TEST_F(ReaderTest, DamagedFilesNeverTakeItDown) {
  const auto good = KestraFixture(254, 5).withScans(30).build();
  // A fixed seed and unsigned wrap-around give the same 150 files on every run, so a failing round
  // can be repeated from its number alone.
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    auto image = good;
    // The value is taken from the upper bits because the lowest bits of such a generator repeat
    // after a few steps.
    for (int k = 0; k < 6; ++k) image[next() % 112] = static_cast<std::uint8_t>(next() >> 16);
    // The length lies between 1156 bytes and 199 bytes more than the whole image, so the file may
    // end inside the header or the samples, or have zero bytes added behind them.
    image.resize(1156 + next() % (image.size() - 1156 + 200));
    write_image(kFile, image);
    Reader r;
    r.call("Open");
    // GetDataExB gets a bare pointer and cannot check its size, and a damaged header may claim up
    // to 254 channels. Forty scans of that many need 10160 words.
    std::vector<std::int16_t> raw(254 * 40);  // the caller's buffer holds any channel count
    r.call("GetData", {fm::Variant(static_cast<LONG>(next() % 60)), fm::Variant(static_cast<LONG>(round % 2))});
    r.call("GetDataExB", {first_element(raw), fm::Variant(40)});
    // The offsets run from -10 to 39, so with only 30 scans written they fall on both sides of the
    // data.
    r.move(static_cast<LONG>(next() % 50) - 10, static_cast<SHORT>(round % 2));
    // Channel numbers go up to 5, one more than the undamaged header's five channels allow.
    r.go(round % 3 == 0 ? -1 : 2, static_cast<SHORT>(next() % 6));
    const LONG location = r.number("CurrentLocation"), total = r.number("TotalDataPoints");
    EXPECT_GE(location, 0);
    // A damaged byte count may give an odd total, so the bound is kept from falling below 0.
    EXPECT_LE(location, std::max<LONG>(total, 0));
    r.call("Close");
  }
  // Checked after all rounds, whether Open took the file or refused it.
  EXPECT_EQ(fm::open_file_handles(), 0u);
}

}  // namespace
