// Paced scans filled from the clock: the continuous main road, foreground and background, rates, on-line
// conversion, pre-trigger rotation, external memory and paced output.
#include "platform/devlib/tests/Fixture.h"

#include <vector>

using namespace fm::devlib;

namespace {

// Starts paced scans on simulated boards, moves the virtual clock, and compares status, count,
// index and buffer contents with values worked out from the rate. The expected samples come from
// ramp, so a wrong channel order or a lost frame shows up as a wrong word. The state of a scan is
// read through status_of, which is also the call that lets the board catch up with the clock.
// Tests that need exact times set poll_advance to no first, because otherwise a poll may itself
// move the clock.
class ScanTest : public DevlibFixture {};

// The channel goes into the top four bits and the frame number, modulo 4096, into the low twelve:
// ramp(1, 3) is 0x1003.
WORD ramp(INT channel, std::int64_t frame) { return static_cast<WORD>((channel << 12) | (frame & 0xFFF)); }

struct Status {
  SHORT status;
  LONG count, index;
};

Status status_of(INT board) {
  // No test expects -7, so a field the call leaves unwritten is noticed.
  Status s{-7, -7, -7};
  EXPECT_EQ(fmGetStatus(board, &s.status, &s.count, &s.index), 0);
  return s;
}

TEST_F(ScanTest, MainRoadContinuousRingWrapsAndShowsLapping) {
  scenario("poll_advance = no\n");
  WORD* buf = fmWinBufAlloc(3472);
  LONG rate = 300;
  // Four channels at 300 per second make 1200 samples a second, and the ring of 3472 holds exactly
  // four chunks of 868.
  ASSERT_EQ(fmAInScan(0, 0, 3, 3472, &rate, 0, buf, kBackground | kContinuous | kConvertData | 0x1000), 0);
  EXPECT_EQ(rate, 300);
  EXPECT_EQ(call_log(), std::vector<std::string>{"fmAInScan(0, 0, 3, 3472, 300, 0, 0x100B)"});   // bits kept

  // 0.7233 s x 1200 is 867.96, so 867 samples are complete and the last one sits at index 866.
  advance_to(0.7233);   // one chunk (868 samples) completes at 0.72333 s
  Status s = status_of(0);
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.index, 866);
  advance_to(0.7234);
  s = status_of(0);
  EXPECT_EQ(s.count, 868);
  EXPECT_EQ(s.index, 867);
  for (int k = 0; k < 868; ++k) ASSERT_EQ(buf[k], ramp(k % 4, k / 4)) << k;

  advance_to(0.75);
  EXPECT_EQ(status_of(0).index, 899);
  advance_to(2.89);
  EXPECT_EQ(status_of(0).index, 3467);
  // 2.95 s x 1200 is 3540 samples; 68 of them lie beyond the ring's end, which puts the newest at
  // index 67.
  advance_to(2.95);   // the 3472-sample ring filled at 2.8933 s
  s = status_of(0);
  EXPECT_EQ(s.count, 3540);
  EXPECT_EQ(s.index, 67);
  // 3472 divides by four, so after the wrap each position still belongs to the same channel and
  // only the frame number moves on.
  for (int i = 0; i < 68; ++i) ASSERT_EQ(buf[i], ramp(i % 4, (3472 + i) / 4)) << i;
  EXPECT_EQ(buf[68], ramp(0, 17));   // not yet overwritten

  // 5.9 s x 1200 is 7080. The index alone would read 135 and hide the two full laps before it.
  advance_to(5.9);   // a consumer that stalled is lapped: the count tells it
  s = status_of(0);
  EXPECT_EQ(s.count, 7080);
  EXPECT_GT(s.count, 2 * 3472);
  EXPECT_EQ(s.index, 7079 % 3472);

  EXPECT_EQ(fmStopBackground(0), 0);
  EXPECT_EQ(status_of(0).status, 0);
  // Stopping a board that is already idle succeeds too.
  EXPECT_EQ(fmStopBackground(0), 0);
  fmWinBufFree(buf);
}

TEST_F(ScanTest, PollOnTheVirtualClockDeliversTheNextChunkAtOnce) {
  WORD* buf = fmWinBufAlloc(3472);
  LONG rate = 300;
  ASSERT_EQ(fmAInScan(0, 0, 3, 3472, &rate, 0, buf, kBackground | kContinuous), 0);
  std::string trace;
  for (int i = 0; i < 6; ++i) {
    const Status s = status_of(0);
    trace += std::to_string(s.index) + "@" + std::to_string(fm::clock_now_us()) + " ";
  }
  // Each poll jumps to the end of the next 868 samples, with the time rounded up to a whole
  // microsecond: 868 / 1200 s gives 723334. The fifth poll is at sample 4340, whose index 4339 %
  // 3472 is 867 again.
  EXPECT_EQ(trace, "867@723334 1735@1446667 2603@2170000 3471@2893334 867@3616667 1735@4340000 ");
  // Time moved by a timer in between: the poll reports what is there without moving the clock further.
  advance_to(4.5);
  const Status s = status_of(0);
  EXPECT_EQ(s.index, (5400 - 1) % 3472);
  EXPECT_EQ(fm::clock_now_us(), 4500000);
  fmStopBackground(0);
  fmWinBufFree(buf);
}

TEST_F(ScanTest, ForegroundFillsTheBufferAndAdvancesTheClock) {
  std::vector<WORD> buf(200, 0);
  LONG rate = 1000;
  ASSERT_EQ(fmAInScan(2, 3, 4, 200, &rate, 0, buf.data(), 0), 0);
  EXPECT_EQ(fm::clock_now_us(), 100000);   // 100 samples per channel at 1000 per second
  // The scan covers channels 3 and 4, so even positions hold channel 3 and odd ones channel 4.
  for (int k = 0; k < 200; ++k) ASSERT_EQ(buf[static_cast<std::size_t>(k)], ramp(3 + k % 2, k / 2)) << k;
  const Status s = status_of(2);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.count, 200);
  EXPECT_EQ(s.index, 199);
}

TEST_F(ScanTest, BackgroundSingleScanEndsAndStopsOnRequest) {
  scenario("poll_advance = no\n");
  Status idle = status_of(2);
  EXPECT_EQ(idle.status, 0);
  EXPECT_EQ(idle.count, 0);
  // Before the first scan there is no newest sample, which the index reports as -1.
  EXPECT_EQ(idle.index, -1);

  WORD* buf = fmWinBufAlloc(100);
  LONG rate = 1000;
  ASSERT_EQ(fmAInScan(2, 0, 0, 100, &rate, 0, buf, kBackground), 0);
  // A second scan is refused while the first is running, and the first goes on undisturbed, as the
  // count of 50 below shows.
  EXPECT_EQ(fmAInScan(2, 0, 0, 100, &rate, 0, buf, kBackground), kBoardBusy);
  advance_to(0.0505);
  Status s = status_of(2);
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.count, 50);
  EXPECT_EQ(s.index, 49);
  ASSERT_EQ(fmStopBackground(2), 0);
  // The time of the whole scan passes after the stop, yet the count must stay at 50.
  advance_to(1.0);
  s = status_of(2);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.count, 50);

  ASSERT_EQ(fmAInScan(2, 0, 0, 100, &rate, 0, buf, kBackground), 0);
  advance_to(1.2);
  s = status_of(2);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.count, 100);
  EXPECT_EQ(s.index, 99);
  fmWinBufFree(buf);
}

TEST_F(ScanTest, RatesAreQuantisedAndWrittenBack) {
  // The actual rate is compared only for accepted rows; in rows with an error code it is a filler.
  struct Case { LONG asked; INT channels; LONG actual; INT code; };
  const Case cases[] = {{300, 4, 300, 0},   {1000, 1, 1000, 0}, {7000, 1, 7001, 0},
                        {44100, 2, 44118, 0}, {0, 1, 0, kBadRate}, {200000, 4, 200000, kBadRate}};
  for (const auto& c : cases) {
    std::vector<WORD> buf(static_cast<std::size_t>(c.channels * 4));
    LONG rate = c.asked;
    EXPECT_EQ(fmAInScan(2, 0, c.channels - 1, c.channels * 4, &rate, 0, buf.data(), 0), c.code) << c.asked;
    if (c.code == 0) {
      EXPECT_EQ(rate, c.actual) << c.asked;
    }
  }
  // The rows cover a channel past the last, a reversed pair, a negative channel, an empty count
  // and an unknown range.
  struct Bad { INT lo, hi; LONG count; INT range; INT code; };
  const Bad bad[] = {{0, 8, 9, 0, kBadAdChannel}, {3, 2, 4, 0, kBadAdChannel}, {-1, 0, 4, 0, kBadAdChannel},
                     {0, 0, 0, 0, kBadCount},      {0, 0, 4, 113, kBadRange}};
  for (const auto& b : bad) {
    std::vector<WORD> buf(16);
    LONG rate = 100;
    EXPECT_EQ(fmAInScan(2, b.lo, b.hi, b.count, &rate, b.range, buf.data(), 0), b.code);
  }
}

TEST_F(ScanTest, NoOnlineConversionGives38AndTaggedSamples) {
  WORD* buf = fmWinBufAlloc(3472);
  LONG rate = 300;
  const INT opts = kBackground | kContinuous | kConvertData;
  ASSERT_EQ(fmAInScan(0, 0, 3, 3472, &rate, 0, buf, opts), 0);   // the default unit converts on line
  fmStopBackground(0);

  scenario("board.0.online_conversion = no\npoll_advance = no\n");
  // The refusal must leave the board idle, so that the same call without the conversion bit can
  // start right after it.
  EXPECT_EQ(fmAInScan(0, 0, 3, 3472, &rate, 0, buf, opts), kNoOnlineConversion);
  EXPECT_EQ(status_of(0).status, 0);
  ASSERT_EQ(fmAInScan(0, 0, 3, 3472, &rate, 0, buf, opts & ~kConvertData), 0);
  advance_to(0.7234);
  status_of(0);   // the board fills its buffer when it is called
  // Tags start at 99, which is no channel here, so an entry the conversion skips would fail the
  // check.
  std::vector<WORD> chunk(buf, buf + 868), tags(868, 99);
  // Unconverted samples carry their channel in the low four bits, which costs the ramp those bits.
  // Sample 5 is ramp(1, 1) = 0x1001; after conversion it reads 0x1000 with tag 1.
  for (int k = 0; k < 868; ++k) ASSERT_EQ(chunk[static_cast<std::size_t>(k)] & 0xF, k % 4);
  ASSERT_EQ(fmAConvertData(0, 868, chunk.data(), tags.data()), 0);
  for (int k = 0; k < 868; ++k) {
    ASSERT_EQ(chunk[static_cast<std::size_t>(k)], ramp(k % 4, k / 4) & 0xFFF0) << k;
    ASSERT_EQ(tags[static_cast<std::size_t>(k)], k % 4) << k;
  }
  fmStopBackground(0);

  // A foreground scan with 0x8 on the same board converts after the scan: plain counts.
  std::vector<WORD> fg(8);
  ASSERT_EQ(fmAInScan(0, 0, 3, 8, &rate, 0, fg.data(), kConvertData), 0);
  EXPECT_EQ(fg[5], ramp(1, 1));
  fmWinBufFree(buf);
}

TEST_F(ScanTest, PretriggerRotatesSoTheEarlySamplesComeFirst) {
  WORD* buf = fmWinBufAlloc(1512);
  LONG pre = 100, total = 1000, rate = 1000;
  ASSERT_EQ(fmAPretrig(2, 0, 0, &pre, &total, &rate, 0, buf, 0), 0);   // trigger at 0.2 s
  EXPECT_EQ(pre, 100);
  EXPECT_EQ(total, 1000);
  EXPECT_EQ(fm::clock_now_us(), 1100000);   // 200 before the trigger, 900 after
  ASSERT_EQ(fmAConvertPretrigData(2, pre, total, buf, nullptr), 0);
  // The trigger falls at frame 200 and 100 frames before it are kept, so the first sample in order
  // is frame 100.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(buf[i], ramp(0, 100 + i)) << i;

  scenario("board.2.pretrigger_time = 0.05\n");
  buf = fmWinBufAlloc(1512);
  // The call writes back what it really got, so both values are set anew before each request.
  pre = 200, total = 1000;
  const std::int64_t started = fm::clock_now_us();
  // This code is a warning rather than a refusal: the scan runs, as the busy answer below shows.
  // The 800 samples after the trigger stay, which makes the total 100 + 800 = 900.
  ASSERT_EQ(fmAPretrig(2, 0, 1, &pre, &total, &rate, 0, buf, kBackground), kTooFewPretrig);
  EXPECT_EQ(pre, 100);    // 50 per channel existed: 2 channels x 50
  EXPECT_EQ(total, 900);
  EXPECT_EQ(fm::clock_now_us(), started);   // the background returns at once
  EXPECT_EQ(fmAPretrig(2, 0, 1, &pre, &total, &rate, 0, buf, kBackground), kBoardBusy);
  advance_to(5);
  EXPECT_EQ(status_of(2).status, 0);

  scenario("board.2.pretrigger_time = 0.05\n");
  buf = fmWinBufAlloc(1512);
  pre = 200, total = 1000;
  ASSERT_EQ(fmAPretrig(2, 0, 1, &pre, &total, &rate, 0, buf, 0), kTooFewPretrig);
  EXPECT_EQ(pre, 100);
  EXPECT_EQ(total, 900);
  ASSERT_EQ(fmAConvertPretrigData(2, pre, total, buf, nullptr), 0);
  // With all 50 earlier frames kept, the result begins at frame 0.
  for (int i = 0; i < 900; ++i) ASSERT_EQ(buf[i], ramp(i % 2, i / 2)) << i;
}

TEST_F(ScanTest, ExternalMemoryHoldsTheSamples) {
  scenario("board.2.online_conversion = no\n");
  // The fill value shows whether the scan touched the caller's buffer.
  std::vector<WORD> buf(100, 0xBEEF), tags(100);
  LONG rate = 1000;
  ASSERT_EQ(fmAInScan(2, 0, 1, 100, &rate, 0, buf.data(), kExtMemory), 0);
  EXPECT_EQ(buf[0], 0xBEEF);   // the samples went to the board's memory
  ASSERT_EQ(fmMemReset(2), 0);
  ASSERT_EQ(fmMemRead(2, buf.data(), 0, 100), 0);
  ASSERT_EQ(fmAConvertData(2, 100, buf.data(), tags.data()), 0);
  for (int k = 0; k < 100; ++k) {
    ASSERT_EQ(buf[static_cast<std::size_t>(k)], ramp(k % 2, k / 2) & 0xFFF0);
    ASSERT_EQ(tags[static_cast<std::size_t>(k)], k % 2);
  }
  // 50 + 51 reaches one sample past the 100 that were stored.
  EXPECT_EQ(fmMemRead(2, buf.data(), 50, 51), kNoMemory);
  scenario("board.2.memory = 64\n");
  EXPECT_EQ(fmAInScan(2, 0, 1, 100, &rate, 0, buf.data(), kExtMemory), kNoMemory);
}

TEST_F(ScanTest, TotalNotAMultipleOfTheChannelCount) {
  scenario("poll_advance = no\n");
  std::vector<WORD> buf(10);
  LONG rate = 100;
  ASSERT_EQ(fmAInScan(2, 0, 2, 10, &rate, 0, buf.data(), kBackground | kContinuous), 0);
  advance_to(0.0434);   // 13 samples at 300 per second over all channels
  const Status s = status_of(2);
  EXPECT_EQ(s.count, 13);
  EXPECT_EQ(s.index, 2);
  // Ten does not divide by three, so positions change channel from lap to lap: position 0 held
  // channel 0 at first and holds channel 1 now.
  EXPECT_EQ(buf[0], ramp(1, 3));   // sample 10: channel 10 % 3, scan 10 / 3
  EXPECT_EQ(buf[2], ramp(0, 4));
  EXPECT_EQ(buf[3], ramp(0, 1));
  fmStopBackground(2);
}

TEST_F(ScanTest, PacedOutputKeepsAHistoryPerChannel) {
  std::vector<WORD> out = {1, 2, 3, 4, 5, 6};
  LONG rate = 100;
  ASSERT_EQ(fmAOutScan(1, 0, 1, 6, &rate, 100, out.data(), 0), 0);
  EXPECT_EQ(fm::clock_now_us(), 30000);
  EXPECT_EQ(output_history(1, 0), (std::vector<WORD>{1, 3, 5}));
  EXPECT_EQ(output_history(1, 1), (std::vector<WORD>{2, 4, 6}));

  ASSERT_EQ(fmAOutScan(1, 2, 2, 6, &rate, 100, out.data(), kBackground | kContinuous), 0);
  // The scan began at 0.03 s; 0.085 s at 100 per second gives 8 whole outputs, the last being
  // value 7 % 6 = 1 of the buffer.
  advance_to(0.03 + 0.085);
  const Status s = status_of(1);
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.count, 8);
  EXPECT_EQ(s.index, 1);
  EXPECT_EQ(output_history(1, 2), (std::vector<WORD>{1, 2, 3, 4, 5, 6, 1, 2}));
  fmStopBackground(1);
  EXPECT_EQ(fmAOutScan(1, 0, 8, 9, &rate, 100, out.data(), 0), kBadDaChannel);
}

TEST_F(ScanTest, FreeingABufferEndsTheScanWritingIntoIt) {
  WORD* buf = fmWinBufAlloc(3472);
  LONG rate = 300;
  ASSERT_EQ(fmAInScan(0, 0, 3, 3472, &rate, 0, buf, kBackground | kContinuous), 0);
  ASSERT_EQ(fmWinBufFree(buf), 0);
  // 3.0 s is past the time the ring would have wrapped, so a scan still running would have written
  // to the freed memory.
  advance_to(3.0);
  EXPECT_EQ(status_of(0).status, 0);
}

}  // namespace
