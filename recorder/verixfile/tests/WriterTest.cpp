// WriteVerixFile creating Kestra files: blocks appended and flushed as a reader sees them, the header written with
// the first block and completed at Close, refused data, failed and short writes, calibration and tags, settings.
#include "recorder/verixfile/WriteVerixFileCtrl.h"

#include "platform/ole/PropertyBag.h"
#include "platform/ole/Stream.h"
#include "platform/services/FileHandles.h"
#include "platform/win/Clock.h"
#include "recorder/verixfile/tests/VerixScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace {

using verixfile::CWriteVerixFileCtrl;
using namespace verixfile::testing;

// Drives the control through its automation names and judges it by the bytes on disk and by the
// trace of fired events, where an empty trace means that none came. The usual path is to put
// properties, Open, save blocks, Close, and then decode the file with header_of and samples_of.
// Expected sizes follow from a 9256-byte header plus two bytes per sample, so 14 words give 9284.
// Open refuses an existing file, so loops that reuse kFile delete it first. The settings tests
// load the control from a property bag or a stream instead.
constexpr const char* kFile = "C:\\Kestra\\trend.ktq";

// The constructor puts the file name, so a test can go straight to Open. The control's lifetime
// ends with the scene, which the destruction test relies on.
struct Writer : BlockScene<CWriteVerixFileCtrl> {
  explicit Writer(const char* name = kFile) { put("FileName", fm::Variant(name)); }
  void save_ex(std::vector<std::int16_t>& words) {
    // Total counts 16-bit words over all channels, not scans or bytes: 14 words with 7 channels
    // are two scans and 28 bytes. The control reads on from the first element, so the vector must
    // hold Total words.
    call("SaveDataEx", {first_element(words), fm::Variant(static_cast<LONG>(words.size()))});
  }
  void save(const fm::Variant& data) { call("SaveData", {data}); }
};

class WriterTest : public ::testing::Test {
 protected:
  // Open reports error 3 for a missing folder instead of creating it, so the folder has to exist
  // before any test body runs.
  void SetUp() override { make_folder("C:\\Kestra"); }
};

TEST_F(WriterTest, SevenChannelsInThreeFlushedBlocks) {
  Writer w;
  w.put("SampleRate", fm::Variant(5.0));
  w.put("ChannelCount", fm::Variant(static_cast<SHORT>(7)));
  // The half second tests truncation: the start time below is 946684805, five whole seconds after
  // the Unix second 946684800 of 2000-01-01.
  fm::clock_advance_us(5'500'000);
  w.call("Open");
  std::vector<std::int16_t> all;
  for (int block = 0; block < 3; ++block) {
    // The start values are -100, -86 and -72, so a lost, repeated or swapped block shows up in the
    // final comparison, and negative samples are covered too.
    std::vector<std::int16_t> words = counting_words(14, static_cast<std::int16_t>(-100 + 14 * block));
    all.insert(all.end(), words.begin(), words.end());
    w.save_ex(words);
    if (block == 0) {
      // A second handle sees the first block at once, behind the provisional header.
      HANDLE r = CreateFileA(kFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
      ASSERT_NE(r, INVALID_HANDLE_VALUE);
      // 9256 header bytes plus the 28 bytes of the first block. The size is read while the writer
      // still has the file open, so it shows that nothing waits in a buffer.
      EXPECT_EQ(GetFileSize(r, nullptr), 9284u);
      CloseHandle(r);
      const auto provisional = header_of(file_bytes(kFile));
      // While recording goes on the byte count stays 0 although 28 bytes of samples already
      // follow, and the strip count is still 1. The channel count is already the real one.
      EXPECT_EQ(provisional.DataByteCount, 0u);
      EXPECT_EQ(provisional.StripCount, 1);
      EXPECT_EQ(provisional.ChannelCountWord, 7);
    }
  }
  w.call("Close");
  EXPECT_EQ(w.trace(), "");

  const auto bytes = file_bytes(kFile);
  // Fatal on mismatch, because the reads below index into these bytes. Three blocks of 28 bytes
  // are 84, and 9256 + 84 = 9340.
  ASSERT_EQ(bytes.size(), 9340u);
  const auto h = header_of(bytes);
  EXPECT_EQ(u16_at(bytes, 0), 7);
  EXPECT_EQ(h.DataByteCount, 84u);
  EXPECT_EQ(h.StripCount, 7);
  EXPECT_EQ(h.SampleInterval, 0.2);
  EXPECT_EQ(h.StartTime, 946684805u);  // the calendar second at Open
  EXPECT_EQ(h.HeaderSize, 9256);
  EXPECT_EQ(h.slotCount(), 254u);
  // The last two bytes of the 9256-byte header hold an end mark, directly before the first sample.
  EXPECT_EQ(u16_at(bytes, 9254), 0x8001);
  EXPECT_EQ(samples_of(bytes), all);
  // Everything else is the writer's default image.
  kestra::TavisHeader expected = kestra::TavisHeader::WriterDefault();
  expected.ChannelCountWord = 7;
  expected.DataByteCount = 84;
  expected.StripCount = 7;
  expected.SampleInterval = 0.2;
  expected.StartTime = 946684805u;
  // Comparing whole headers catches a field that the writer changed without one of the checks
  // above naming it.
  EXPECT_EQ(h, expected);
}

TEST_F(WriterTest, OpenAndCloseWithoutData) {
  Writer w;
  w.call("Open");
  w.call("Close");
  const auto bytes = file_bytes(kFile);
  // With no block to trigger it, the header is written by Close, so an empty recording is still a
  // readable file.
  EXPECT_EQ(bytes.size(), 9256u);
  EXPECT_EQ(header_of(bytes).DataByteCount, 0u);
  EXPECT_EQ(w.trace(), "");
}

TEST_F(WriterTest, OpenOnAnExistingFileKeepsItAndNoHandle) {
  std::ofstream(fm::map_path(kFile), std::ios::binary) << "precious";
  Writer w;
  w.call("Open");
  // 80 is the Windows code ERROR_FILE_EXISTS. The old content must survive, and the failed Open
  // must not leave a handle behind.
  EXPECT_EQ(w.trace(), "FileError(80)");
  EXPECT_EQ(fm::read_whole_file(fm::map_path(kFile)), "precious");
  EXPECT_EQ(fm::open_file_handles(), 0u);
  // A block on the closed block fails twice, for the header and for the data.
  w.box.clear_trace();
  w.save(word_array(2, 1, {1, 2}));
  // 6 is ERROR_INVALID_HANDLE. The trace was cleared first, so both events belong to this one
  // save.
  EXPECT_EQ(w.trace(), "FileError(6), FileError(6)");
  EXPECT_EQ(fm::read_whole_file(fm::map_path(kFile)), "precious");
}

// Destruction completes the file as Close does.
TEST_F(WriterTest, DestructionCompletesTheFile) {
  {
    Writer w;
    w.put("ChannelCount", fm::Variant(static_cast<SHORT>(2)));
    w.call("Open");
    std::vector<std::int16_t> words = counting_words(6);
    w.save_ex(words);
  }
  const auto bytes = file_bytes(kFile);
  EXPECT_EQ(header_of(bytes).DataByteCount, 12u);
  EXPECT_EQ(header_of(bytes).StripCount, 2);
  EXPECT_EQ(fm::open_file_handles(), 0u);
}

TEST_F(WriterTest, NameTooLongAndMissingFolder) {
  // Three characters of drive prefix plus 248 make a name of 251 characters, which is reported as
  // code 250 before the path itself matters.
  Writer w((std::string("C:\\") + std::string(248, 'n')).c_str());  // 251 characters
  w.call("Open");
  EXPECT_EQ(w.trace(), "FileError(250)");
  w.box.clear_trace();
  w.put("FileName", fm::Variant("C:\\nowhere\\x.ktq"));
  w.call("Open");
  // 3 is ERROR_PATH_NOT_FOUND. The failed first Open leaves the control usable, so a new name can
  // be tried on the same object.
  EXPECT_EQ(w.trace(), "FileError(3)");
}

// The monitor's handler of code 80 deletes the file, closes the block and opens it again inside the event;
// the first Open then only sets the start time, and the block stays open on the new file.
TEST_F(WriterTest, TheHandlerMayOpenAgainInsideFileError) {
  std::ofstream(fm::map_path(kFile), std::ios::binary) << "old";
  Writer w;
  bool reopened = false;
  w.on("FileError", [&] {
    // The guard stops endless recursion in case the inner Open fails as well and fires the event
    // again.
    if (reopened) return;
    reopened = true;
    fm::delete_file(fm::map_path(kFile));
    w.call("Close");
    w.call("Open");
  });
  w.call("Open");
  EXPECT_EQ(w.trace(), "FileError(80)");
  std::vector<std::int16_t> words = counting_words(4);
  w.save_ex(words);
  w.call("Close");
  const auto bytes = file_bytes(kFile);
  // Four words reached the new file, so the outer Open, on returning from the event, did not drop
  // the handle that the inner Open had made.
  EXPECT_EQ(header_of(bytes).DataByteCount, 8u);
  EXPECT_EQ(samples_of(bytes), words);
}

TEST_F(WriterTest, AnArrayBlockSetsTheChannelCount) {
  Writer w;
  w.put("ChannelCount", fm::Variant(static_cast<SHORT>(7)));
  w.call("Open");
  const auto first = counting_words(60);
  // The first dimension is the channels and the second the scans: 20 x 3 = 60 words. The count of
  // 7 put earlier gives way to 20.
  w.save(word_array(20, 3, first));
  EXPECT_EQ(*w.get("ChannelCount").to_i4(), 20);
  // Another channel count is refused in words and written all the same.
  w.save(word_array(7, 1, counting_words(7, 500)));
  EXPECT_EQ(w.trace(), "DataError(-1)");
  w.call("Close");
  const auto bytes = file_bytes(kFile);
  EXPECT_EQ(u16_at(bytes, 0), 20);
  // The strip count follows the channel count only up to 16, so 20 channels give 16, while 7 and 2
  // channels give 7 and 2 in the other tests.
  EXPECT_EQ(header_of(bytes).StripCount, 16);
  // 60 + 7 = 67 words are 134 bytes. The mismatched block is counted too, but the channel word at
  // offset 0 stays 20.
  EXPECT_EQ(header_of(bytes).DataByteCount, 134u);
  auto expected = first;
  for (std::int16_t x : counting_words(7, 500)) expected.push_back(x);
  EXPECT_EQ(samples_of(bytes), expected);
}

// Counts are the element counts of each dimension, whatever its lower bound.
TEST_F(WriterTest, ArraysCountedFromAnyLowerBound) {
  for (LONG lbound : {-3, 1}) {
    SCOPED_TRACE(lbound);
    fm::delete_file(fm::map_path(kFile));
    Writer w;
    w.call("Open");
    w.save(word_array(2, 3, counting_words(6), lbound));
    w.call("Close");
    const auto bytes = file_bytes(kFile);
    EXPECT_EQ(u16_at(bytes, 0), 2);
    EXPECT_EQ(samples_of(bytes), counting_words(6));
    EXPECT_EQ(w.trace(), "");
  }
}

TEST_F(WriterTest, RefusedDataWritesNothing) {
  std::vector<std::int16_t> three = counting_words(3);
  auto by_ref_array = [] {
    // Static, because the returned variant holds the address of held.parray and does not own the
    // array. A local would be gone before the save.
    static fm::Variant held = word_array(1, 4, counting_words(4));
    fm::Variant v;
    v.vt = VT_BYREF | VT_ARRAY | VT_I2;
    v.pparray = &held.parray;
    return v;
  };
  // A wrong variant type is reported by its own type number: 8197 is 0x2005, VT_ARRAY with VT_R8,
  // and 24578 is 0x6002, VT_BYREF with VT_ARRAY and VT_I2. A right type with an unusable shape or
  // length gives -1.
  struct Case {
    const char* what;
    std::function<void(Writer&)> give;
    const char* trace;
  } cases[] = {
      {"doubles", [](Writer& w) { w.save(fm::Variant(fm::SafeArray::create_vector(VT_R8, 4))); }, "DataError(8197)"},
      {"array by reference", [&](Writer& w) { w.save(by_ref_array()); }, "DataError(24578)"},
      {"a number", [](Writer& w) { w.save(fm::Variant(static_cast<SHORT>(4))); }, "DataError(2)"},
      {"a null array",
       [](Writer& w) {
         fm::Variant v;
         v.vt = VT_ARRAY | VT_I2;
         v.parray = nullptr;
         w.save(v);
       },
       "DataError(-1)"},
      {"three dimensions",
       [](Writer& w) { w.save(fm::Variant(fm::SafeArray::create(VT_I2, {{2}, {2}, {2}}))); }, "DataError(-1)"},
      {"an empty dimension", [](Writer& w) { w.save(fm::Variant(fm::SafeArray::create(VT_I2, {{2}, {0}}))); },
       "DataError(-1)"},
      {"255 channels", [](Writer& w) { w.save(word_array(255, 1, {})); }, "DataError(-1)"},
      {"Total 0", [&](Writer& w) { w.call("SaveDataEx", {first_element(three), fm::Variant(0)}); }, "DataError(-1)"},
      {"an array shorter than Total",
       [](Writer& w) { w.call("SaveDataEx", {word_array(1, 3, {}), fm::Variant(4)}); }, "DataError(-1)"},
      {"no buffer", [](Writer& w) { w.call("SaveDataEx", {fm::Variant(), fm::Variant(4)}); }, "DataError(-1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fm::delete_file(fm::map_path(kFile));
    Writer w;
    w.call("Open");
    c.give(w);
    EXPECT_EQ(w.trace(), c.trace);
    // Read while the control is still open. Close would write the 9256-byte header and hide
    // whether the refused block had done so.
    EXPECT_EQ(file_bytes(kFile).size(), 0u);  // not even the header
  }
}

// A failed write fires first and then closes; a short one closes first and then fires. Each handler looks at
// the file: the header is completed only once Close has run, and Close cuts the bytes of the short block.
TEST_F(WriterTest, FailedAndShortBlocks) {
  struct Case {
    const char* what;
    std::function<void()> arm;
    const char* trace;
  } cases[] = {
      {"disk full", [] { fm::fail_next_file_write_for_test(); }, "FileError(112), DataByteCount 0 size 9284"},
      {"short", [] { fm::short_next_file_write_for_test(10); }, "FileError(112), DataByteCount 28 size 9284"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fm::delete_file(fm::map_path(kFile));
    Writer w;
    // Sees the file as it is when the event arrives (after the container's recorder).
    w.on("FileError", [&] {
      const auto bytes = file_bytes(kFile);
      w.mark("DataByteCount " + std::to_string(header_of(bytes).DataByteCount) + " size " +
             std::to_string(bytes.size()));
    });
    w.put("ChannelCount", fm::Variant(static_cast<SHORT>(7)));
    w.call("Open");
    // The second block starts at 50, so any of its words left in the file would differ from the
    // first block's.
    std::vector<std::int16_t> first = counting_words(14), second = counting_words(14, 50);
    w.save_ex(first);
    // Armed after the first block, so the failure hits the data of the second block and not the
    // header write that goes with the first.
    c.arm();
    w.save_ex(second);
    EXPECT_EQ(w.trace(), c.trace);
    const auto bytes = file_bytes(kFile);
    EXPECT_EQ(bytes.size(), 9284u);
    EXPECT_EQ(header_of(bytes).DataByteCount, 28u);
    EXPECT_EQ(header_of(bytes).StripCount, 7);
    EXPECT_EQ(samples_of(bytes), first);
    // The test makes no Close call, so a count of 0 proves that the control closed the file itself
    // after the failed write.
    EXPECT_EQ(fm::open_file_handles(), 0u);  // closed
  }
}

// The sample byte count is a 32-bit field: a block that would pass it is refused whole.
TEST_F(WriterTest, ABlockPastTheByteCountLimitIsRefused) {
  Writer w;
  w.call("Open");
  // Sets the running count directly instead of writing four gigabytes. 0xFFFFFFFF - 0xFFFFFFF0
  // leaves 15 bytes, so 8 words (16 bytes) do not fit and 7 words (14 bytes) do.
  w.block->set_bytes_written_for_test(0xFFFFFFF0u);
  std::vector<std::int16_t> too_many = counting_words(8), fitting = counting_words(7);  // 15 bytes are left
  w.save_ex(too_many);
  // 223 is ERROR_FILE_TOO_LARGE. The file stays open after it, unlike after a failed write, which
  // is why the next block can succeed.
  EXPECT_EQ(w.trace(), "FileError(223)");
  EXPECT_EQ(file_bytes(kFile).size(), 0u);
  w.save_ex(fitting);  // exactly up to the limit
  EXPECT_EQ(w.trace(), "FileError(223)");
  w.call("Close");
  const auto bytes = file_bytes(kFile);
  EXPECT_EQ(bytes.size(), 9256u + 14);
  // The count is a little-endian 32-bit value at offset 8, put together from its low and high
  // words. 0xFFFFFFF0 + 14 = 0xFFFFFFFE, although the file really holds 14 bytes of samples.
  EXPECT_EQ(u16_at(bytes, 8) | (std::uint32_t{u16_at(bytes, 10)} << 16), 0xFFFFFFFEu);
}

TEST_F(WriterTest, OpenWhileOpenLeavesTheFirstFileProvisional) {
  Writer w("C:\\Kestra\\one.ktq");
  w.call("Open");
  std::vector<std::int16_t> words = counting_words(6);
  w.save_ex(words);
  w.call("Close");  // one.ktq complete: 12 bytes
  // The first pass leaves a completed byte count of 12 in the control's header. The file is
  // removed so that the second Open of the same name is not refused with code 80.
  fm::delete_file(fm::map_path("C:\\Kestra\\one.ktq"));
  w.call("Open");
  w.save_ex(words);
  w.put("FileName", fm::Variant("C:\\Kestra\\two.ktq"));
  w.call("Open");
  // The second file's provisional header still says "being recorded", whatever the last Close stored.
  EXPECT_EQ(header_of(file_bytes("C:\\Kestra\\one.ktq")).DataByteCount, 0u);
  EXPECT_EQ(header_of(file_bytes("C:\\Kestra\\one.ktq")).StripCount, 1);
  // All 12 data bytes are there (9256 + 12), yet the header was not completed: a new Open lets go
  // of the old file without the work that Close does.
  EXPECT_EQ(file_bytes("C:\\Kestra\\one.ktq").size(), 9268u);
  w.save_ex(words);
  EXPECT_EQ(header_of(file_bytes("C:\\Kestra\\two.ktq")).DataByteCount, 0u);
  w.call("Close");
  EXPECT_EQ(header_of(file_bytes("C:\\Kestra\\two.ktq")).DataByteCount, 12u);
  EXPECT_EQ(w.trace(), "");
}

TEST_F(WriterTest, CalibrationAndUnitsTags) {
  Writer w;
  // The arguments are the upper value, the lower value and the channel. The slope is the span over
  // 16384 and the intercept the midpoint: 900 / 16384 = 0.054931640625 and 900 / 2 = 450.
  w.call("EUCal", {fm::Variant(900.0), fm::Variant(0.0), fm::Variant(static_cast<SHORT>(2))});
  w.call("EUCal", {fm::Variant(50.0), fm::Variant(0.0), fm::Variant(static_cast<SHORT>(0))});
  // Calibration stops before index 241, while a units tag is still accepted at 253, so the two
  // calls have different upper limits.
  for (SHORT index : {241, -1})
    w.call("EUCal", {fm::Variant(1.0), fm::Variant(-1.0), fm::Variant(index)});
  w.call("EUTag", {fm::Variant(" %O2"), fm::Variant(static_cast<SHORT>(1))});
  fm::Bstr by_ref(u"Puls");
  BSTR raw = by_ref.get();
  fm::Variant ref;
  ref.vt = VT_BYREF | VT_BSTR;
  // The variant points at raw and owns nothing, so by_ref and raw must both outlive the call.
  ref.pbstrVal = &raw;
  w.call("EUTag", {ref, fm::Variant(static_cast<SHORT>(2))});
  w.call("EUTag", {fm::Variant("\xC2\xB5V"), fm::Variant(static_cast<SHORT>(3))});  // micro sign in code page 437
  // Seven letters for a six-byte tag: the last one is cut and no terminating zero is stored, so a
  // reader must not expect one.
  w.call("EUTag", {fm::Variant("Celsius"), fm::Variant(static_cast<SHORT>(253))});
  for (SHORT index : {254, -1}) w.call("EUTag", {fm::Variant("Bad"), fm::Variant(index)});
  w.call("Open");
  w.call("Close");

  const auto h = header_of(file_bytes(kFile));
  EXPECT_EQ(h.Channels[2].Slope, 0.054931640625);
  EXPECT_EQ(h.Channels[2].Intercept, 450);
  EXPECT_EQ(h.Channels[0].Slope, 0.0030517578125);
  EXPECT_EQ(h.Channels[0].Intercept, 25);
  const kestra::ChannelEntry untouched = kestra::ChannelEntry::WriterDefault();
  EXPECT_EQ(h.Channels[240].Slope, untouched.Slope);  // 241 and -1 change nothing
  EXPECT_EQ(h.Channels[253].Slope, untouched.Slope);
  using Tag = std::array<std::uint8_t, 6>;
  EXPECT_EQ(h.Channels[1].UnitsTag, (Tag{' ', '%', 'O', '2', 0, 0}));
  EXPECT_EQ(h.Channels[2].UnitsTag, (Tag{'P', 'u', 'l', 's', 0, 0}));
  EXPECT_EQ(h.Channels[3].UnitsTag, (Tag{0xE6, 'V', 0, 0, 0, 0}));
  EXPECT_EQ(h.Channels[253].UnitsTag, (Tag{'C', 'e', 'l', 's', 'i', 'u'}));
  EXPECT_EQ(h.Channels[0].UnitsTag, untouched.UnitsTag);
}

TEST_F(WriterTest, RateAndChannelPutsThatAreIgnored) {
  Writer w;
  // The last rate is above 0 but so small that its reciprocal overflows to infinity, so a test for
  // a positive rate alone would let it through.
  for (double rate : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e-320})
    w.put("SampleRate", fm::Variant(rate));
  EXPECT_EQ(*w.get("SampleRate").to_r8(), 1000.0);
  w.put("SampleRate", fm::Variant(250.0));
  EXPECT_EQ(w.block->header().SampleInterval, 0.004);
  // 254 is the number of channel slots in the header. A put outside 1..254 is ignored and not
  // clamped, so the default of 1 remains.
  for (SHORT count : {0, -3, 255}) w.put("ChannelCount", fm::Variant(count));
  EXPECT_EQ(*w.get("ChannelCount").to_i4(), 1);
  w.put("ChannelCount", fm::Variant(static_cast<SHORT>(254)));
  EXPECT_EQ(*w.get("ChannelCount").to_i4(), 254);
}

TEST(WriterSettings, LoadedAndSaved) {
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("FileName", fm::Variant("C:\\Kestra\\x.ktq"));
  bag->WriteProperty("ChannelCount", fm::Variant(300));
  bag->WriteProperty("SampleRate", fm::Variant(0.0));
  BlockScene<CWriteVerixFileCtrl> w(true, bag.get());
  // Loading clamps 300 to 250, whereas a put accepts up to 254 and ignores larger values.
  EXPECT_EQ(*w.get("ChannelCount").to_i4(), 250);
  EXPECT_EQ(w.block->header().ChannelCountWord, 250);
  EXPECT_EQ(w.block->header().SampleInterval, 0.001);  // a rate of 0 keeps the interval
  EXPECT_EQ(*w.get("FileName").to_text(), "C:\\Kestra\\x.ktq");

  w.put("SampleRate", fm::Variant(15.0));
  auto saved = fm::ole::PropertyBag::create();
  fm::ComPtr<IPersistPropertyBag> persist;
  ASSERT_EQ(w.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
  ASSERT_EQ(persist->Save(saved.get(), TRUE, TRUE), S_OK);
  // The control keeps the interval and not the rate, so the saved rate has gone through two
  // reciprocals. The expected value repeats them, because rounding may keep the result from being
  // exactly 15.
  EXPECT_EQ(*saved->ReadProperty("SampleRate").to_r8(), 1.0 / (1.0 / 15.0));
  EXPECT_EQ(*saved->ReadProperty("ChannelCount").to_i4(), 250);
  EXPECT_EQ(*saved->ReadProperty("FileName").to_text(), "C:\\Kestra\\x.ktq");
}

// The stream in exchange order: version 1.0, the extent, FileName, ChannelCount, SampleRate.
TEST(WriterSettings, TheStreamOrder) {
  auto stream = fm::ole::MemoryStream::create();
  fm::ole::StreamWriter out(stream.get());
  out.write_ulong(0x00010000);
  out.write_long(423);
  out.write_long(423);
  out.write_string("C:\\Kestra\\s.ktq");
  out.write_long(300);
  out.write_double(0.0);
  // Writing left the position at the end, and the control loads from the current position.
  stream->Seek(0, 0, nullptr);
  fm::testing::TestContainer box;
  auto writer = fm::make_object<CWriteVerixFileCtrl>();
  ASSERT_NE(box.add_from_stream(writer.get(), "WriteVerixFile1", stream.get()), nullptr);
  EXPECT_EQ(box.load_result(), S_OK);
  EXPECT_EQ(writer->header().ChannelCountWord, 250);  // clamped
  EXPECT_EQ(writer->header().SampleInterval, 0.001);  // a rate of 0 keeps the interval
  BSTR name = nullptr;
  writer->get_FileName(&name);
  EXPECT_EQ(fm::bstr_to_utf8(name), "C:\\Kestra\\s.ktq");
  SysFreeString(name);

  writer->put_SampleRate(5.0);
  auto saved = fm::ole::MemoryStream::create();
  ASSERT_EQ(writer->Save(saved.get(), TRUE), S_OK);
  // Little-endian throughout: 423 is a7010000, 0f is the length of the 15-character name, fa000000
  // is the clamped 250, and the last eight bytes are the double 5.0.
  EXPECT_EQ(saved->hex(),
            "00000100a7010000a7010000"
            "0f433a5c4b65737472615c732e6b7471"
            "fa000000"
            "0000000000001440");
  box.remove("WriteVerixFile1");
}

}  // namespace
