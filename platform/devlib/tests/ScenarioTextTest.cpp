// Scenario text that is damaged or hostile: every such value is refused with its key's name, before it reaches
// the simulation's arithmetic.
#include "platform/devlib/Scenario.h"
#include "platform/devlib/Simulator.h"
#include "platform/services/MachineRoot.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using fm::devlib::parse_scenario;
using fm::devlib::Scenario;

// Feeds scenario text to parse_scenario and compares the returned message, where an empty string
// means success. One test holds values just outside what is accepted, the next holds the outermost
// accepted values, so together they pin the limits from both sides. The last test does the same
// for the size of a scenario file, through use_scenario_file. A change to a limit or to a
// message's wording has to be made here as well.
TEST(ScenarioText, OutOfRangeAndMalformedValuesAreRefused) {
  struct Case {
    // A std::string rather than a C string, because two cases contain a NUL byte; their lengths,
    // 23 and 19, are given explicitly so that the text after the NUL is kept.
    std::string text;
    std::string error;
  };
  // Some values are chosen for how they could slip through: 4294967296 is 2^32 and would become 0
  // in 32 bits, 1e-300 is not zero yet lies below the smallest RPM, and 9223372036854775808 is one
  // more than a signed 64-bit number holds.
  const Case cases[] = {
      {"phantom.chunk = 4294967296\n", "line 1: chunk must be 1..1000000 ('phantom.chunk')"},
      {"phantom.chunk = 0\n", "line 1: chunk must be 1..1000000 ('phantom.chunk')"},
      {"phantom.rate = 1e8\n", "line 1: must be above 0 and at most 1000000 ('phantom.rate')"},
      {"phantom.rate = 0\n", "line 1: must be above 0 and at most 1000000 ('phantom.rate')"},
      {"phantom.rate = 1e300\n", "line 1: must be above 0 and at most 1000000 ('phantom.rate')"},
      {"board.2.trigger_rate = 1e300\n", "line 1: must be above 0 and at most 1000000 ('board.2.trigger_rate')"},
      {"board.2.trigger_rate = 0\n", "line 1: must be above 0 and at most 1000000 ('board.2.trigger_rate')"},
      {"board.2.max_rate = 1e300\n", "line 1: must be above 0 and at most 1000000 ('board.2.max_rate')"},
      {"board.2.trigger_timeout_ms = 1e300\n", "line 1: must be 0..60000 ('board.2.trigger_timeout_ms')"},
      {"board.2.pretrigger_time = 1e300\n", "line 1: must be 0..86400 ('board.2.pretrigger_time')"},
      {"board.2.pretrigger_time = -1\n", "line 1: must be 0..86400 ('board.2.pretrigger_time')"},
      {"board.2.source.1 = 1e300\n", "line 1: must be -100000000..100000000 ('board.2.source.1')"},
      {"board.2.encoder = 1e300 100 3\n",
       "line 1: encoder: RPM 0 or 0.001..100000 either way, up to 1000000 pulses a turn, index bit 0..7 "
       "('board.2.encoder')"},
      {"board.2.encoder = 60 100 40\n",
       "line 1: encoder: RPM 0 or 0.001..100000 either way, up to 1000000 pulses a turn, index bit 0..7 "
       "('board.2.encoder')"},
      {"board.2.encoder = 1e-300 100 3\n",
       "line 1: encoder: RPM 0 or 0.001..100000 either way, up to 1000000 pulses a turn, index bit 0..7 "
       "('board.2.encoder')"},
      {"phantom.seed = --5\n", "line 1: bad number ('phantom.seed')"},
      {"phantom.seed = --9223372036854775808\n", "line 1: bad number ('phantom.seed')"},
      {"phantom.seed = 0x-5\n", "line 1: bad number ('phantom.seed')"},
      {"phantom.seed = -0x\n", "line 1: bad number ('phantom.seed')"},
      {"phantom.seed = 9223372036854775808\n", "line 1: bad number ('phantom.seed')"},
      {"board.2.memory = -1\n", "line 1: bad number ('board.2.memory')"},
      {std::string("phantom.hr = 5\0garbage\n", 23), "line 1: a NUL byte"},
      {std::string("board.2.name = a\0b\n", 19), "line 1: a NUL byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Parsing writes into the scenario, so every case gets a fresh one.
    Scenario sc = fm::devlib::builtin_scenario("ramp");
    EXPECT_EQ(parse_scenario(c.text, sc), c.error);
  }
}

TEST(ScenarioText, EdgesOfTheRangesStillRead) {
  Scenario sc = fm::devlib::builtin_scenario("ramp");
  // Here -9223372036854775808 is accepted, the lowest signed 64-bit value, though the same digits
  // without the minus are refused above.
  ASSERT_EQ(parse_scenario("phantom.rate = 1000000\nphantom.chunk = 1000000\nphantom.seed = -9223372036854775808\n"
                           "board.2.trigger_rate = 1e6\nboard.2.trigger_timeout_ms = 0\nboard.2.pretrigger_time = 0\n"
                           "board.2.encoder = -100000 1000000 7\nboard.2.source.1 = -1e8\nboard.2.memory = 0x10\n",
                           sc),
            "");
  EXPECT_EQ(sc.phantom.rate, 1e6);
  EXPECT_EQ(sc.phantom.chunk, 1000000);
  // The seed is kept unsigned, so the lowest signed value comes back as its bit pattern, 2^63.
  EXPECT_EQ(sc.phantom.seed, std::uint64_t{1} << 63);
  EXPECT_EQ(sc.boards[2].encoder.rpm, -100000);
  EXPECT_EQ(sc.boards[2].memory, 16);
}

TEST(ScenarioText, AFileAboveTheBoundIsNotRead) {
  const std::filesystem::path file = fm::map_path("C:\\big.scenario");
  {
    // The inner block closes the stream, so the file has its full size on disk before it is opened
    // for reading. Binary mode keeps that size exact.
    std::ofstream out(file, std::ios::binary);
    // One byte over the bound, 16777217 in all, is the smallest file that must be refused.
    out << std::string(fm::devlib::kMaxScenarioBytes + 1, '#');
  }
  EXPECT_EQ(fm::devlib::use_scenario_file(file), file.string() + " is larger than 16777216 bytes");
  // A missing file has a message of its own, distinct from the one for size.
  EXPECT_EQ(fm::devlib::use_scenario_file(fm::map_path("C:\\none.scenario")),
            "cannot read " + fm::map_path("C:\\none.scenario").string());
}

}  // namespace
