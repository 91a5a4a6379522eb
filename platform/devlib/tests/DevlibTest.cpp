// Conversions, board names, messages, configuration items, buffers, faults, the configuration file,
// temperatures, counters and the analog trigger.
#include "platform/devlib/tests/Fixture.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace fm::devlib;

namespace {

// Checks the library through its own calls, pairing return codes with what lands in the output
// arguments. Every test starts from the "ramp" boards and a virtual clock at 0, both set up by the
// fixture, and lays its own keys over them with scenario(). Each scenario() call parses over
// "ramp" afresh, so keys from an earlier call in the same test no longer hold. Where time matters,
// a test steps the clock with advance_to() or lets a blocking call move it, which is why elapsed
// times can be compared exactly.
class DevlibTest : public DevlibFixture {};

TEST_F(DevlibTest, ConversionsFollowTheRangeTable) {
  struct Case { INT range; WORD count; double volts; };
  // Both ends are inclusive: volts = low + count * span / 65535. In range 114, 13107 is exactly a
  // fifth of full scale, hence 0.2. Range 0 has no count for exactly 0 V; 32768 lies about 0.00008
  // V above it.
  const Case cases[] = {
      {0, 0, -5.0},     {0, 65535, 5.0},   {0, 32768, -5.0 + 32768 * 10.0 / 65535}, {1, 0, -10.0}, {1, 65535, 10.0},
      {100, 0, 0.0},    {100, 65535, 10.0}, {101, 65535, 5.0}, {112, 65535, 0.2},     {114, 0, 0.0},
      {114, 65535, 1.0}, {114, 13107, 0.2}, {200, 0, 4.0},    {200, 65535, 20.0},
  };
  for (const auto& c : cases) {
    float v = -99;
    ASSERT_EQ(fmToEngUnits(0, c.range, c.count, &v), 0) << c.range;
    EXPECT_FLOAT_EQ(v, static_cast<float>(c.volts)) << "range " << c.range << " count " << c.count;
  }
  struct Back { INT range; float volts; WORD count; };
  // The way back rounds to the nearest count and clamps. 0 V in range 0 falls at 32767.5 and must
  // give 32768; 7 V and -7 V stop at 65535 and 0 instead of wrapping in the 16-bit count.
  const Back back[] = {{0, 5.0f, 65535}, {0, -5.0f, 0}, {0, 0.0f, 32768}, {0, 7.0f, 65535}, {0, -7.0f, 0},
                       {101, 1.0f, 13107}, {114, 1.0f, 65535}, {114, 0.5f, 32768}, {114, -0.1f, 0}};
  for (const auto& b : back) {
    WORD c = 1;
    ASSERT_EQ(fmFromEngUnits(0, b.range, b.volts, &c), 0);
    EXPECT_EQ(c, b.count) << "range " << b.range << " volts " << b.volts;
  }
  // A caller may take its volts per count from the two end points, so their difference must be the
  // whole 10 V span.
  float lo, hi;
  fmToEngUnits(0, 0, 0, &lo);
  fmToEngUnits(0, 0, 65535, &hi);
  EXPECT_FLOAT_EQ((hi - lo) / 65535, 10.0f / 65535);

  // A refused conversion must leave the output argument as it was; 42 would show a stray write.
  float untouched = 42;
  EXPECT_EQ(fmToEngUnits(0, 113, 0, &untouched), kBadRange);
  EXPECT_EQ(untouched, 42);
  WORD c = 7;
  EXPECT_EQ(fmFromEngUnits(0, 999, 1.0f, &c), kBadRange);
  EXPECT_EQ(fmToEngUnits(57, 0, 0, &untouched), kBadBoard);
}

TEST_F(DevlibTest, TwelveBitBoardAndRestrictedRanges) {
  // Boards 3 and 4 are not part of "ramp"; giving a key for them is enough to create them. Board 4
  // lists only ranges 0 and 1, so 101, which board 0 accepts, is refused there.
  scenario("board.3.type = 0xE03\nboard.3.bits = 12\nboard.4.ranges = 0,1\n");
  WORD c;
  ASSERT_EQ(fmFromEngUnits(3, 0, 5.0f, &c), 0);
  EXPECT_EQ(c, 4095);
  float v;
  ASSERT_EQ(fmToEngUnits(3, 0, 0xFFFF, &v), 0);
  EXPECT_FLOAT_EQ(v, 5.0f);   // counts above full scale read as full scale
  ASSERT_EQ(fmToEngUnits(3, 0, 0, &v), 0);
  EXPECT_FLOAT_EQ(v, -5.0f);
  EXPECT_EQ(fmToEngUnits(4, 101, 0, &v), kBadRange);
  EXPECT_EQ(fmToEngUnits(4, 1, 0, &v), 0);
}

TEST_F(DevlibTest, BoardNamesAreCutAndMissingBoardsLeaveTheBuffer) {
  char buf[26];
  // The buffer arrives padded with blanks, so the name has to bring its own terminator; otherwise
  // the comparison would see trailing spaces.
  std::memset(buf, ' ', 25);
  buf[25] = '\0';
  ASSERT_EQ(fmGetBoardName(0, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "Vantor-AI8P");
  ASSERT_EQ(fmGetBoardName(1, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "Vantor-AO8T");
  // A board without a name still answers 0 with an empty string, which sets it apart from a
  // missing board.
  ASSERT_EQ(fmGetBoardName(2, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");

  char small[5] = {'x', 'x', 'x', 'x', 'x'};
  // The size includes the terminator: 5 bytes hold four characters and the NUL.
  ASSERT_EQ(fmGetBoardName(0, small, 5), 0);
  EXPECT_STREQ(small, "Vant");

  char keep[8] = "keepme";
  // Board 7 is a valid number with no board behind it, while 100 and -1 lie outside 0..99. All
  // three give the same code and leave the text alone.
  EXPECT_EQ(fmGetBoardName(7, keep, sizeof keep), kBadBoard);
  EXPECT_EQ(fmGetBoardName(100, keep, sizeof keep), kBadBoard);
  EXPECT_EQ(fmGetBoardName(-1, keep, sizeof keep), kBadBoard);
  EXPECT_STREQ(keep, "keepme");
  EXPECT_EQ(fmGetBoardName(0, keep, 0), kBadBuffer);
}

TEST_F(DevlibTest, ErrorTextsMaskTheMarkAndConfigurationMissingGives126) {
  char msg[128];
  struct Case { INT code; const char* text; };
  const Case cases[] = {
      {0, "No error has occurred"},
      {kBadBoard, "Invalid board number"},
      {kTooFewPretrig, "Fewer pre-trigger samples than requested"},
      {kNoOnlineConversion, "On-line conversion is not supported in this mode"},
      {kNoOnlineConversion | kErrorMark, "On-line conversion is not supported in this mode"},
      {kTriggerTimeout | kErrorMark, "Timed out waiting for the trigger"},
      {4711, "Unknown error code 4711"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(fmGetErrMsg(c.code, msg, sizeof msg), 0) << c.code;
    EXPECT_STREQ(msg, c.text);
  }
  char tiny[6];
  ASSERT_EQ(fmGetErrMsg(kBadBoard, tiny, sizeof tiny), 0);
  EXPECT_STREQ(tiny, "Inval");

  scenario("config.missing = yes\n");
  // Here the return value is the call's own failure, not the code asked about, yet the buffer is
  // still filled with a message.
  EXPECT_EQ(fmGetErrMsg(kBadBoard | kErrorMark, msg, sizeof msg), kConfigMissing);
  EXPECT_STREQ(msg, "fm.cfg is missing");

  scenario("config.require_load = yes\n");
  // With require_load the library acts as if unconfigured until a load succeeds. The order below
  // matters: the first load finds no file, saving works even in this state, and only the load
  // after it clears the condition.
  EXPECT_EQ(fmGetErrMsg(kBadBoard, msg, sizeof msg), kConfigMissing);
  EXPECT_EQ(fmLoadConfig("c:\\bwl\\fm.cfg"), kConfigMissing);   // nothing saved yet
  ASSERT_EQ(fmSaveConfig("c:\\bwl\\fm.cfg"), 0);
  ASSERT_EQ(fmLoadConfig("c:\\bwl\\fm.cfg"), 0);
  EXPECT_EQ(fmGetErrMsg(kBadBoard, msg, sizeof msg), 0);
  EXPECT_STREQ(msg, "Invalid board number");
}

TEST_F(DevlibTest, ConfigurationItems) {
  struct Case { INT type, board, device, item, value; };
  const Case cases[] = {
      {2, 0, 0, 1, 130}, {2, 0, 0, 6, -1}, {2, 0, 0, 7, 4},  {2, 0, 0, 9, 2},   {2, 0, 0, 13, 2},
      {2, 0, 0, 18, 0},  {2, 1, 0, 1, 156}, {2, 1, 0, 13, 8}, {2, 2, 0, 1, 163}, {2, 2, 0, 9, 5},
      {3, 0, 0, 2, 10},  {3, 0, 1, 2, 11},  {3, 0, 0, 5, 2},  {3, 0, 0, 7, 0},   {3, 2, 0, 2, 1},
      {3, 2, 0, 5, 2},   {4, 2, 0, 2, 1},  // board 2: configuration device 0 is port A (its aux port has none)
  };
  for (const auto& c : cases) {
    INT v = -12345;
    ASSERT_EQ(fmGetConfig(c.type, c.board, c.device, c.item, &v), 0) << c.type << "/" << c.item;
    EXPECT_EQ(v, c.value) << "type " << c.type << " board " << c.board << " dev " << c.device << " item " << c.item;
  }
  // The unit number: one character per device, "00032030".
  std::string unit;
  INT v = 0;
  // Item 224 takes the device number as a character position, 0 to 7, and returns one character
  // code per call. Device 1 is therefore valid here, though the table below expects it to be
  // refused for item 1.
  for (INT d = 0; d < 8; ++d) {
    ASSERT_EQ(fmGetConfig(2, 0, d, 224, &v), 0);
    unit += static_cast<char>(v);
  }
  EXPECT_EQ(unit, "00032030");
  // Read as a number, the leading zeros drop out: "00032030" becomes 32030.
  EXPECT_EQ(std::stof(unit), 32030.0f);

  struct Bad { INT type, board, device, item, code; };
  const Bad bad[] = {{2, 0, -1, 1, kBadDevice}, {2, 0, 1, 1, kBadDevice}, {2, 0, 8, 224, kBadDevice},
                     {2, 0, -1, 224, kBadDevice}, {2, 0, 0, 99, kBadConfigItem}, {3, 0, 2, 2, kBadDevice},
                     {3, 0, -1, 5, kBadDevice}, {9, 0, 0, 1, kBadConfigItem}, {2, 42, 0, 1, kBadBoard}};
  for (const auto& b : bad) {
    INT keep = 777;
    EXPECT_EQ(fmGetConfig(b.type, b.board, b.device, b.item, &keep), b.code) << b.type << "/" << b.device << "/" << b.item;
    EXPECT_EQ(keep, 777);
  }

  // These items come from the scenario: item 6 read -1 above and item 18 read 0, and both now
  // follow their keys.
  scenario("board.0.ad_range = 301\nboard.0.item11 = 16\nboard.0.item12 = 3\nboard.0.item18 = 1\n");
  const Case configured[] = {{2, 0, 0, 6, 301}, {2, 0, 0, 11, 16}, {2, 0, 0, 12, 3}, {2, 0, 0, 18, 1}};
  for (const auto& c : configured) {
    ASSERT_EQ(fmGetConfig(c.type, c.board, c.device, c.item, &v), 0);
    EXPECT_EQ(v, c.value);
  }
}

TEST_F(DevlibTest, ErrHandlingIsStoredOnly) {
  EXPECT_EQ(fmErrHandling(0, 0), 0);
  EXPECT_EQ(err_handling_reporting(), 0);
  EXPECT_EQ(fmErrHandling(1, 2), 0);
  EXPECT_EQ(err_handling_reporting(), 1);
  EXPECT_EQ(err_handling_mode(), 2);
}

TEST_F(DevlibTest, BuffersAreTracked) {
  EXPECT_EQ(fmWinBufAlloc(0), nullptr);
  EXPECT_EQ(fmWinBufAlloc(-5), nullptr);
  WORD* a = fmWinBufAlloc(100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(live_buffers(), 1);
  LONG rate = 1000;
  // The scan knows the size of a tracked buffer: 101 samples do not fit in 100, so it is refused
  // before it starts.
  EXPECT_EQ(fmAInScan(0, 0, 0, 101, &rate, 0, a, 0), kBufferTooSmall);
  EXPECT_EQ(fmAInScan(0, 0, 0, 100, &rate, 0, nullptr, 0), kBadBuffer);
  EXPECT_EQ(fmWinBufFree(a), 0);
  // A freed address is remembered, so a second free gets a different code from a pointer that
  // fmWinBufAlloc never handed out.
  EXPECT_EQ(fmWinBufFree(a), kBufferFreedTwice);
  WORD own[4];
  EXPECT_EQ(fmWinBufFree(own), kBadBuffer);
  EXPECT_EQ(fmWinBufFree(nullptr), kBadBuffer);
  // Neither the failed allocations nor the refused frees may disturb the count.
  EXPECT_EQ(live_buffers(), 0);
}

TEST_F(DevlibTest, FaultInjectionHitsTheNthCallOnly) {
  // The fields are call, nth and code: the second fmAIn returns 38. The failed call is counted
  // too, hence the 3 below.
  scenario("fault = fmAIn 2 38\n");
  WORD v;
  EXPECT_EQ(fmAIn(0, 0, 0, &v), 0);
  EXPECT_EQ(fmAIn(0, 0, 0, &v), 38);
  EXPECT_EQ(fmAIn(0, 0, 0, &v), 0);
  EXPECT_EQ(call_count("fmAIn"), 3);

  inject_fault("fmWinBufAlloc", 2, 1);
  WORD* first = fmWinBufAlloc(10);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(fmWinBufAlloc(10), nullptr);
  fmWinBufFree(first);

  inject_fault("fmDBitOut", 1, kBadBoard);
  // The port must be an output first. On an input the write would be refused anyway, and the zero
  // latch below would not show that the fault suppressed it.
  fmDConfigPort(0, 10, kDigitalOutput);
  EXPECT_EQ(fmDBitOut(0, 10, 3, 1), kBadBoard);
  INT latch = -1;
  fmGetConfig(3, 0, 0, 7, &latch);
  EXPECT_EQ(latch, 0);   // the failed call did nothing

  // A malformed fault line is reported as a parse error, not ignored.
  EXPECT_NE(use_scenario_text("fault = fmAIn two 38\n"), "");
}

TEST_F(DevlibTest, StartUpRegistersSavesAndFindsTheUnits) {
  scenario("board.0.name = Custom-AI\nboard.2.present = no\n");
  LONG z[6] = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(fmAddBoard(0, 130, &z[0], &z[1], &z[2], &z[3], &z[4], &z[5]), 0);
  EXPECT_EQ(fmAddBoard(1, 156, &z[0], &z[1], &z[2], &z[3], &z[4], &z[5]), 0);
  // Board 2 was switched off by the scenario; adding it makes it present again, as the list of
  // names below shows.
  EXPECT_EQ(fmAddBoard(2, 163, &z[0], &z[1], &z[2], &z[3], &z[4], &z[5]), 0);
  // The LONG arguments may be null. Board 5 did not exist before and takes its name from its type,
  // 130.
  EXPECT_EQ(fmAddBoard(5, 130, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(fmAddBoard(100, 130, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), kBadBoard);
  ASSERT_EQ(fmSaveConfig("c:\\bwl\\fm.cfg"), 0);
  const auto file = m_root / "drive_c" / "bwl" / "fm.cfg";
  ASSERT_TRUE(std::filesystem::exists(file));
  // No temporary file may be left beside the saved one.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  EXPECT_EQ(config_host_path("c:\\bwl\\fm.cfg"), file);
  // Parent steps cannot climb out of the drive's directory: the two ".." are dropped and the rest
  // stays under drive_c.
  EXPECT_EQ(config_host_path("C:\\..\\..\\etc\\passwd"), m_root / "drive_c" / "etc" / "passwd");

  // Loading replaces the table with the file's: a board added after the save is gone again.
  fmAddBoard(7, 156, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(fmLoadConfig("c:\\bwl\\fm.cfg"), 0);
  std::string names;
  for (INT b = 0; b < 100; ++b) {
    char buf[26] = "                         ";
    if (fmGetBoardName(b, buf, sizeof buf) == 0) names += std::to_string(b) + "=" + buf + ";";
  }
  // Board 0 keeps the scenario's name although it was registered again, and board 2 is listed with
  // an empty one. Board 7 came after the save, so it is absent.
  EXPECT_EQ(names, "0=Custom-AI;1=Vantor-AO8T;2=;5=Vantor-AI8P;");
  INT v;
  ASSERT_EQ(fmGetConfig(2, 5, 0, 1, &v), 0);
  EXPECT_EQ(v, 130);

  // The temporary stream closes at the end of this statement, so the load sees the whole text. One
  // unknown key fails the load, with a different code from a missing file.
  std::ofstream(file) << "board.0.present = yes\nboard.0.bogus = 1\n";
  EXPECT_EQ(fmLoadConfig("c:\\bwl\\fm.cfg"), kConfigReadFailed);
  EXPECT_EQ(fmSaveConfig(""), kBadFileName);
  EXPECT_EQ(fmSaveConfig(nullptr), kBadFileName);
}

TEST_F(DevlibTest, ConfigRoundTripKeepsEveryField) {
  scenario("board.9.name = Odd\nboard.9.type = 82\nboard.9.ranges = 0,1,114\nboard.9.ports = aux!,A,B,CL,CH\n"
           "board.9.input.11 = 0x5A\nboard.9.unit = 12345678\nboard.9.temp.3 = 37.5\nboard.9.source.2 = 1000\n"
           "board.9.encoder = 60 360 2\nboard.9.online_conversion = no\nboard.9.pretrigger_time = 0.125\n");
  // Taken before the first save, as the reference for what the file must contain.
  const std::string before = format_boards(fm::devlib::scenario().boards);
  ASSERT_EQ(fmSaveConfig("c:\\bwl\\fm.cfg"), 0);
  // Going back to "ramp" removes board 9, so whatever the second file says about it can only have
  // come through the load.
  use_builtin("ramp");
  ASSERT_EQ(fmLoadConfig("c:\\bwl\\fm.cfg"), 0);
  ASSERT_EQ(fmSaveConfig("c:\\bwl\\again.cfg"), 0);
  std::ifstream a(m_root / "drive_c/bwl/fm.cfg"), b(m_root / "drive_c/bwl/again.cfg");
  std::stringstream sa, sb;
  sa << a.rdbuf();
  sb << b.rdbuf();
  EXPECT_EQ(sa.str(), sb.str());
  EXPECT_NE(sa.str().find("board.9.encoder = 60 360 2"), std::string::npos);
  // The file starts with one line that format_boards does not produce; past it, the text must
  // match exactly.
  EXPECT_EQ(sa.str().substr(sa.str().find('\n') + 1), before);
}

TEST_F(DevlibTest, TemperaturesInThreeScales) {
  scenario("board.2.temp.3 = 37.0\n");
  float v;
  ASSERT_EQ(fmTIn(2, 3, kCelsius, &v, 0), 0);
  EXPECT_FLOAT_EQ(v, 37.0f);
  ASSERT_EQ(fmTIn(2, 3, kFahrenheit, &v, 0), 0);
  EXPECT_FLOAT_EQ(v, 98.6f);
  ASSERT_EQ(fmTIn(2, 3, kKelvin, &v, 0), 0);
  EXPECT_FLOAT_EQ(v, 310.15f);
  // Without the filter the reading may stray slightly, so only a tolerance of 0.05 is checked.
  ASSERT_EQ(fmTIn(2, 3, kCelsius, &v, kNoFilter), 0);
  EXPECT_NEAR(v, 37.0f, 0.05f);
  float scan[3] = {0, 0, 0};
  // Both channel limits are inclusive: 2 to 4 fills three values. Channels without a temp key read
  // 25.
  ASSERT_EQ(fmTInScan(2, 2, 4, kCelsius, scan, 0), 0);
  EXPECT_FLOAT_EQ(scan[0], 25.0f);
  EXPECT_FLOAT_EQ(scan[1], 37.0f);
  EXPECT_FLOAT_EQ(scan[2], 25.0f);
  EXPECT_EQ(fmTIn(2, 3, 3, &v, 0), kBadTempScale);
  EXPECT_EQ(fmTIn(2, 8, kCelsius, &v, 0), kBadTempChannel);
  // Item 18 changes which channel numbers the board accepts: with it at 1, channel 0 is refused
  // and 16 is valid.
  scenario("board.2.item18 = 1\n");
  EXPECT_EQ(fmTIn(2, 0, kCelsius, &v, 0), kBadTempChannel);
  EXPECT_EQ(fmTIn(2, 16, kCelsius, &v, 0), 0);
}

TEST_F(DevlibTest, CountersCountDownAndFrequencyWaitsItsGate) {
  scenario("board.2.source.3 = 250\nboard.2.source.11 = 1234\n");
  ASSERT_EQ(fmC8254Config(2, 3, 0), 0);
  ASSERT_EQ(fmCLoad(2, 3, 1000), 0);
  // 250 pulses a second for 2 s is 500 pulses, so the counter loaded with 1000 is down to 500.
  advance_to(2.0);
  WORD c;
  ASSERT_EQ(fmCIn(2, 3, &c), 0);
  EXPECT_EQ(c, 500);
  ASSERT_EQ(fmCLoad(2, 3, 0), 0);
  // 4 ms at 250 Hz is a single pulse, just enough to take the counter from 0 to 65535.
  advance_to(2.004);
  ASSERT_EQ(fmCIn(2, 3, &c), 0);
  EXPECT_EQ(c, 65535);   // wraps below zero
  EXPECT_EQ(fmCIn(2, 4, &c), kBadCounter);
  EXPECT_EQ(fmCLoad(2, 105, 7), 0);     // hold register
  EXPECT_EQ(fmCLoad(2, 201, 7), 0);     // alarm register
  EXPECT_EQ(fmCLoad(2, 50, 7), kBadCounter);
  EXPECT_EQ(fmC9513Config(2, 1, 0, 0, 11, 0, 0, 0, 0, 0, 2), 0);
  EXPECT_EQ(fmC9513Init(2, 1, 0, 1, 0, 0, 0), 0);

  const std::int64_t t0 = fm::clock_now_us();
  LONG f = 0;
  // The call blocks for its 500 ms gate and moves the virtual clock by exactly that. The gate
  // catches 617 pulses, and 617 / 0.5 s gives 1234 Hz.
  ASSERT_EQ(fmCFreqIn(2, 11, 500, &c, &f), 0);
  EXPECT_EQ(fm::clock_now_us() - t0, 500000);
  EXPECT_EQ(c, 617);
  EXPECT_EQ(f, 1234);
}

TEST_F(DevlibTest, EncoderDrivesTwoCountersAndTheIndexBit) {
  scenario("board.2.encoder = 60 100 3\n");   // one turn a second, 100 pulses per turn, index on aux bit 3
  ASSERT_EQ(fmDConfigBit(2, 1, 3, kDigitalInput), 0);
  advance_to(0.5);
  WORD bit = 0;
  ASSERT_EQ(fmDBitIn(2, 1, 3, &bit), 0);   // the virtual clock moves on to the index pulse
  EXPECT_EQ(bit, 1);
  EXPECT_EQ(fm::clock_now_us(), 1000000);
  // Both counters are cleared at 1.0 s, on the index pulse. The quarter turn up to 1.25 s brings
  // 25 pulses, so counter 2 wraps to 65511, while counter 1 stays at 0.
  fmCLoad(2, 1, 0);
  fmCLoad(2, 2, 0);
  advance_to(1.25);
  WORD c1, c2;
  fmCIn(2, 1, &c1);
  fmCIn(2, 2, &c2);
  EXPECT_EQ(c1, 0);
  EXPECT_EQ(c2, 65536 - 25);
}

TEST_F(DevlibTest, AnalogTriggerFindsTheCrossingOrTimesOut) {
  scenario("board.2.channel.1.signal = sine 2.0 1.0\nboard.2.trigger_timeout_ms = 2000\n"
           "board.3.type = 0xE03\nboard.3.bits = 12\nboard.3.channel.0.signal = constant 2.0\n");
  WORD level;
  fmFromEngUnits(2, 0, 1.0f, &level);
  WORD v = 0;
  ASSERT_EQ(fmATrig(2, 1, 0, level, 0, &v), 0);
  // sin(2 pi t) * 2 first exceeds 1.0 just after t = 1/12 s, sampled at 1000 S/s
  EXPECT_NEAR(static_cast<double>(fm::clock_now_us()), 84000.0, 1000.0);
  EXPECT_GT(v, level);
  const std::int64_t t = fm::clock_now_us();
  // Count 65000 is about 4.92 V, beyond the sine's 2 V peak, so the call uses up the whole 2000 ms
  // timeout.
  ASSERT_EQ(fmATrig(2, 1, 0, 65000, 0, &v), kTriggerTimeout);
  EXPECT_EQ(fm::clock_now_us() - t, 2000000);
  EXPECT_EQ(fmATrig(2, 1, 5, level, 0, &v), kBadTriggerType);

  // 12-bit board: the level arrives shifted left by 4.
  WORD c12;
  fmFromEngUnits(3, 0, 1.0f, &c12);
  WORD c2v;
  fmFromEngUnits(3, 0, 2.0f, &c2v);
  // 1 V is count 2457 on 12 bits, passed as 39312. The level is shifted but the returned sample is
  // not: it equals the plain count for 2 V.
  ASSERT_EQ(fmATrig(3, 0, 0, static_cast<WORD>(c12 << 4), 0, &v), 0);
  EXPECT_EQ(v, c2v);
  // A constant signal exactly at the level never triggers; type 0 needs a sample strictly above
  // it.
  EXPECT_EQ(fmATrig(3, 0, 0, static_cast<WORD>(c2v << 4), 0, &v), kTriggerTimeout);

  EXPECT_EQ(fmSetTrigger(2, 6, 100, 200), 0);
  EXPECT_EQ(fmSetTrigger(2, 14, 100, 200), kBadTriggerType);
}

}  // namespace
