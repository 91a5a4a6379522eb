// Model rules and GetBCInfo: the table of requested rates per model kind, the rules after open per group, the
// MaxBurstRate put, the searches' ends on bad start counts, saturation, and the clamp messages' numbers.
#include "recorder/verixsdk/ModelRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace fm::sdk;

// Writes the model as three ASCII digits, the form in which model_code() reads it back, so the
// model needs at least three digits.
DeviceInfo info_of(int model, char letter = 'C') {
  DeviceInfo info;
  const std::string digits = std::to_string(model);
  for (int i = 0; i < 3; ++i) info.bytes[static_cast<std::size_t>(vd::kInfoModel + i)] = static_cast<std::uint8_t>(digits[static_cast<std::size_t>(i)]);
  info.bytes[vd::kInfoLetter] = static_cast<std::uint8_t>(letter);
  return info;
}

// A board opened through the driver: the open sequence's clock reset, then the rules after open.
RateState opened(int model, RateState s = {}, char letter = 'C') {
  // The reset must come before the rules, since some rules set a clock of their own that a later
  // reset could overwrite. The state is taken by value, so a caller's prepared state can be opened
  // several times.
  SdkLogRecorder ignored;
  ResetClockForOpen(s);
  RulesAfterOpen(s, info_of(model, letter), ignored);
  return s;
}

struct Outcome {
  double rate;
  std::uint32_t burst;
  std::uint32_t averaging;
  std::string log;
};

// The state is taken by reference and keeps the new counters for the next run, while the channel
// table starts from its defaults each time.
Outcome run(RateState& s, int channels, double rate) {
  SdkLogRecorder log;
  ChannelTable table = DefaultChannelTable();
  const double r = GetBCInfo(s, table, channels, rate, log);
  return {r, s.burst_counter, s.ad_counter, log.text()};
}

// Newlines around both the log and the wanted line make this match whole lines only, the first and
// last included.
bool has_line(const Outcome& o, const std::string& line) {
  return ("\n" + o.log + "\n").find("\n" + line + "\n") != std::string::npos;
}

// 16000000 / (1 channel * 1000) is 16000 ticks, which is 64 * 250. The averaging counter holds its
// factor less one, hence 249, and it goes into every table entry.
TEST(GetBCInfo, BoardGeneralRuleFindsTheExactDivisor) {
  RateState s = opened(230);
  s.min_burst_count = 64;
  SdkLogRecorder log;
  ChannelTable table = DefaultChannelTable();
  EXPECT_EQ(GetBCInfo(s, table, 1, 1000, log), 1000);
  EXPECT_EQ(s.burst_counter, 64u);
  EXPECT_EQ(s.ad_counter, 249u);
  for (const auto& e : table) ASSERT_EQ(e.averaging, 249);
  EXPECT_EQ(log.text(),
            "dDspFrq= 16000000.000000\nStarting GetBCInfo\nNon BC Priority\nNumber of Channel: 1\nSamplerate: 1000\n"
            "MinBurstCount: 64\nLoop:  0\nIteration:  1\nLoop:  1\nIteration:  2\nGetBCInfo:  64 249\n"
            "Actual Rate= 1000.000000");
}

// Two channels at 500 ask for 1000 in total, above the 976.5625 clock, so burst counter 1 gives
// 976.5625 / 2 = 488.28125 each. On version 5.1 the counter becomes 2 and the rate halves to
// 244.140625.
TEST(GetBCInfo, FixedRateModelCapsTheTotalAndOnVersion51Halves) {
  RateState s = opened(220);
  Outcome o = run(s, 2, 500);
  EXPECT_EQ(o.burst, 1u);
  EXPECT_EQ(o.rate, 488.28125);
  EXPECT_FALSE(has_line(o, "Maximum sample for XP is 488.28"));

  RateState xp = opened(220);
  xp.os_major = 5;
  xp.os_minor = 1;
  o = run(xp, 2, 500);
  EXPECT_TRUE(has_line(o, "Maximum sample for XP is 488.28"));
  EXPECT_EQ(o.burst, 2u);
  EXPECT_EQ(o.rate, 244.140625);
  o = run(xp, 1, 1);  // logged on that version whatever the rate
  EXPECT_TRUE(has_line(o, "Maximum sample for XP is 488.28"));
}

// For model 110, 240 / (2 * 10) is 12, stored as 11, and 240 / (12 * 2) gives back 10. An
// unsupported model ends with a rate of 0 and a log line.
TEST(GetBCInfo, SerialRules) {
  RateState baud;
  baud.serial = true;
  baud.serial_model = 110;
  Outcome o = run(baud, 2, 10);
  EXPECT_EQ(o.averaging, 11u);
  EXPECT_EQ(o.burst, 1u);
  EXPECT_EQ(o.rate, 10);
  EXPECT_EQ(o.log, "SerialDevice: 110\nMaxThruputRate= 240\nCounter= 11\nActualSampleRate/chn= 10");

  RateState unsupported;
  unsupported.serial = true;
  unsupported.serial_model = 200;
  o = run(unsupported, 1, 1);
  EXPECT_EQ(o.rate, 0);
  EXPECT_EQ(o.log, "SerialDevice: 200\nUnsupported serial device 200");

  RateState bus;
  bus.serial = true;
  bus.serial_model = 140;
  o = run(bus, 1, 1);
  EXPECT_EQ(o.burst, 5u);
  EXPECT_EQ(o.rate, 5.0);
  // This rule replaces the clock in the caller's state, so it outlasts the call.
  EXPECT_EQ(bus.clock, 5);
}

TEST(GetBCInfo, NetworkDevicesAreClampedToTheirClockClass) {
  RateState fast;
  ASSERT_TRUE(NetworkSetup(fast, "vd60net.dll"));
  EXPECT_EQ(fast.minimum_burst, 1024u);
  fast = opened(101, fast);
  // 14745600 / 1024 is 14400, the highest rate the minimum burst allows. The request for 20000 is
  // cut to that, with an averaging counter of 0.
  Outcome o = run(fast, 1, 20000);
  EXPECT_TRUE(has_line(o, "Sample rate was reduced to 14400 (maximum sample rate).")) << o.log;
  EXPECT_EQ(o.burst, 1024u);
  EXPECT_EQ(o.averaging, 0u);
  EXPECT_EQ(o.rate, 14400);

  RateState slow;
  ASSERT_TRUE(NetworkSetup(slow, "vd64net.dll"));
  EXPECT_EQ(slow.minimum_burst, 3u);
  EXPECT_EQ(slow.minimum_burst_high, 128u);
  EXPECT_EQ(slow.baud, 4800u) << "the baud rate is set as a double only";
  slow = opened(120, slow);
  SdkLogRecorder log;
  ChannelTable table = DefaultChannelTable();
  // A marker in the second entry, to show later that the rule left it alone.
  table[1].averaging = 7;
  GetBCInfo(slow, table, 1, 0.01, log);
  EXPECT_NE(log.text().find("\nSample rate was raised to .087893 (minimum sample rate).\n"), std::string::npos)
      << log.text();
  // The lowest rate uses burst 5 and averaging factor 32767, stored as 32766: 14400 / (5 * 32767)
  // is about .087893.
  EXPECT_EQ(slow.burst_counter, 5u);
  EXPECT_EQ(slow.ad_counter, 32766u);
  EXPECT_EQ(table[0].averaging, 32766);
  EXPECT_EQ(table[1].averaging, 7) << "the clock-class rules write only the first entry";

  // A driver name without a network setup returns false.
  EXPECT_FALSE(NetworkSetup(slow, "vd2s32.dll"));
}

TEST(GetBCInfo, WhichRulesWriteEveryAveragingCounter) {
  struct Case {
    const char* rule;
    RateState state;
    int channels;
    double rate;
    std::uint16_t first;
    std::uint16_t other;  // entry 5, which starts at 7
  };
  RateState baud;
  baud.serial = true;
  baud.serial_model = 110;
  RateState bus = baud;
  bus.serial_model = 140;
  RateState fast;
  ASSERT_TRUE(NetworkSetup(fast, "vd60net.dll"));
  // The last row needs 14745600 / 7200 = 2048 ticks, or 1024 * 2, so its averaging counter is 1.
  Case cases[] = {{"general", opened(230), 1, 1000, 249, 249},
                  {"baud-limited", baud, 2, 10, 11, 11},
                  {"5 Hz", bus, 1, 1, 0, 0},
                  {"fixed rate", opened(220), 2, 500, 0, 0},
                  {"fast clock", opened(101, fast), 1, 7200, 1, 7}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.rule);
    c.state.min_burst_count = 64;
    SdkLogRecorder log;
    ChannelTable table = DefaultChannelTable();
    // Filling the table with 7 tells a written entry from an untouched one. Entries 5 and 254 lie
    // beyond the channel counts used, so a change there means the rule wrote past the scanned
    // channels.
    for (auto& e : table) e.averaging = 7;
    GetBCInfo(c.state, table, c.channels, c.rate, log);
    EXPECT_EQ(table[0].averaging, c.first);
    EXPECT_EQ(table[5].averaging, c.other);
    EXPECT_EQ(table[254].averaging, c.other);
  }
}

TEST(GetBCInfo, BurstCounterPriorityKeepsTheCounters) {
  RateState s = opened(230);
  // The open set the minimum count to 64, so 63 is refused. 32768 is refused as too large, and an
  // accepted value switches GetBCInfo to burst counter priority.
  EXPECT_FALSE(PutBurstCounter(s, 63));
  EXPECT_FALSE(PutBurstCounter(s, 32768));
  EXPECT_TRUE(PutBurstCounter(s, 100));
  s.ad_counter = 9;
  const Outcome o = run(s, 2, 1000);
  EXPECT_EQ(o.burst, 100u);
  EXPECT_EQ(o.averaging, 9u);
  // The requested 1000 does not steer the result: 16000000 / (2 * 100 * (9 + 1)) is 8000.
  EXPECT_EQ(o.rate, 8000);
  EXPECT_TRUE(has_line(o, "BC Priority"));
  EXPECT_EQ(run(s, 2, 0).rate, 0) << "a rate of 0 changes nothing";
  RateState fresh;  // before any open MinBurstCount is 1
  EXPECT_TRUE(PutBurstCounter(fresh, 1));
}

TEST(GetBCInfo, BadStartCountsAndTinyRatesEndAndSaturate) {
  // Zero could stall a search that multiplies or divides by it, and the two large counts sit at
  // the edges of the 16-bit signed and unsigned ranges. Each run must end with a usable counter
  // and a finite rate.
  for (std::uint16_t start : {std::uint16_t{0}, std::uint16_t{32768}, std::uint16_t{65535}}) {
    SCOPED_TRACE(start);
    RateState s = opened(230);
    s.min_burst_count = start;
    const Outcome o = run(s, 1, 1000);
    EXPECT_GE(o.burst, 1u);
    EXPECT_TRUE(std::isfinite(o.rate));
  }
  RateState tiny = opened(230);
  SdkLogRecorder log;
  ChannelTable table = DefaultChannelTable();
  const double r = GetBCInfo(tiny, table, 1, 1e-300, log);
  EXPECT_TRUE(std::isfinite(r));
  // The table entry is 16 bits wide, so a huge averaging value stops at 65535 instead of wrapping.
  EXPECT_EQ(table[0].averaging, 65535);

  RateState baud;
  baud.serial = true;
  baud.serial_model = 112;
  // The divisor saturates at 0xFFFFFFFF and the stored counter is one less. The burst counters
  // below hold the divisor itself and so reach the full value.
  EXPECT_EQ(run(baud, 1, 1e-300).averaging, 0xFFFFFFFEu);
  RateState bus;
  bus.serial = true;
  bus.serial_model = 140;
  EXPECT_EQ(run(bus, 1, 1e-300).burst, 0xFFFFFFFFu);
  RateState fixed = opened(220);
  EXPECT_EQ(run(fixed, 1, 1e-300).burst, 0xFFFFFFFFu);
}

TEST(RulesAfterOpen, ByGroup) {
  // Most counts are the clock over the maximum burst rate, such as 24000000 / 80000 = 300 and
  // 16000000 / 250000 = 64. Model 260 of kind 0 differs: its count is 128, not the quotient of
  // about 107. The second 210 row shows that a rate set before the open is kept.
  struct Case {
    int model;
    int kind;
    double max_burst_before;
    double max_burst;
    int min_burst_count;
    double clock;
    bool valid;
  } cases[] = {
      {101, 0, 0, 0, 1, 14745600, true},      // keeps the clock it had before the open
      {110, 0, 0, 0, 1, 16000000, false},     // no rule
      {210, 0, 0, 80000, 300, 24000000, true},
      {210, 0, 100000, 100000, 160, 16000000, true},
      {220, 0, 0, 0, 1, 976.5625, true},
      {230, 0, 0, 250000, 64, 16000000, true},
      {240, 0, 0, 100000, 160, 16000000, true},
      {250, 0, 0, 250000, 64, 16000000, true},
      {250, 1, 0, 200000, 80, 16000000, true},
      {260, 0, 0, 150000, 128, 16000000, true},
      {260, 2, 0, 200000, 80, 16000000, true},
      {999, 0, 0, 0, 1, 16000000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.model << " kind " << c.kind);
    RateState s;
    // Starting from a clock other than 16000000 shows which models take the reset value and which
    // keep the earlier one.
    s.clock = 14745600;
    s.connection_kind = c.kind;
    s.max_burst_rate = c.max_burst_before;
    s = opened(c.model, s);
    EXPECT_EQ(s.model_code, c.model);
    EXPECT_EQ(s.max_burst_rate, c.max_burst);
    EXPECT_EQ(s.min_burst_count, c.min_burst_count);
    EXPECT_EQ(s.clock, c.clock);
    EXPECT_EQ(s.board_info_valid, c.valid);
  }
}

TEST(RulesAfterOpen, RevisionRule) {
  SdkLogRecorder log;
  RateState s;
  PutMaxBurstRate(s, 100000, log);
  EXPECT_EQ(s.min_burst_count, 160);
  // Model 200 with letter C replaces the 100000 set earlier by 80000 and a 24000000 clock, while
  // 201 with letter B keeps it.
  RateState c = opened(200, s, 'C');
  EXPECT_EQ(c.max_burst_rate, 80000);
  EXPECT_EQ(c.clock, 24000000);
  EXPECT_EQ(c.min_burst_count, 300);
  RateState b = opened(201, s, 'B');
  EXPECT_EQ(b.max_burst_rate, 100000);
  EXPECT_EQ(b.min_burst_count, 160);
  // With no earlier rate, letter A gets 50000, and 16000000 / 50000 gives the count of 320.
  RateState unset = opened(201, RateState{}, 'A');
  EXPECT_EQ(unset.max_burst_rate, 50000);
  EXPECT_EQ(unset.min_burst_count, 320);
  EXPECT_EQ(BurstCounterReading(RateState{}), 0);
  EXPECT_EQ(BurstCounterReading(unset), 16000);
}

TEST(MaxBurstRate, BoardsAndClockClasses) {
  SdkLogRecorder log;
  RateState board;
  // 250000 is refused for a board and leaves both values alone, yet it is logged like the accepted
  // 100000.
  PutMaxBurstRate(board, 250000, log);
  EXPECT_EQ(board.min_burst_count, 1);
  EXPECT_EQ(board.max_burst_rate, 0);
  PutMaxBurstRate(board, 100000, log);
  EXPECT_EQ(board.min_burst_count, 160);
  EXPECT_EQ(board.max_burst_rate, 100000);
  EXPECT_EQ(log.text(), "SetMaxBurstRate=  250000.000000\nSetMaxBurstRate=  100000.000000");

  RateState fast;
  // The baud rate is filled in before SerialSetup, which works on the same state.
  fast.baud = SerialDefaultBaud(101);
  SerialSetup(fast, 101);
  EXPECT_EQ(fast.series_code, 1);
  EXPECT_EQ(fast.minimum_burst, 4096u);
  PutMaxBurstRate(fast, 10000, log);  // 1475 is below the lower bound
  EXPECT_EQ(fast.minimum_burst, 4096u);
  // 14745600 / 1000 rounds up to 14746, and the stored rate is recomputed from that whole count,
  // so it ends slightly under 1000.
  PutMaxBurstRate(fast, 1000, log);
  EXPECT_EQ(fast.minimum_burst, 14746u);
  EXPECT_DOUBLE_EQ(fast.max_burst_rate, 14745600.0 / 14746);
  // A rate of 0 is ignored and the earlier count stays.
  PutMaxBurstRate(fast, 0, log);
  EXPECT_EQ(fast.minimum_burst, 14746u);

  RateState slow;
  slow.baud = SerialDefaultBaud(121);
  SerialSetup(slow, 121);
  // The code here is the character '2', not the number 2, whereas model 101 above gives the number
  // 1.
  EXPECT_EQ(slow.series_code, '2');
  EXPECT_EQ(slow.minimum_burst, 8u);
  EXPECT_EQ(SerialDefaultBaud(140), 9600u);
  EXPECT_EQ(SeriesCode(140), 100);
  EXPECT_EQ(SeriesCode(233), 133);
}

TEST(ClampNumberText, SixSignificantDigitsWithoutLeadingZero) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{14400, "14400"},       {14400.0 / 163835, ".087893"}, {0.5, ".5"},     {488.28125, "488.281"},
               {1234567, "1234570"},   {0.1, ".1"},                  {0.0999999999, ".1"}, {0.001234567, ".001235"},
               {14745.6, "14745.6"},   {1, "1"},                     {0, "0"}};
  for (const Case& c : cases) EXPECT_EQ(ClampNumberText(c.value), c.text) << c.value;
}

}  // namespace
