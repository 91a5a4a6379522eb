// The simulated driver: its information block, settings, the samples it makes on the clock, the ring and the
// stream with its overrun, and the call log.
#include "platform/vdsim/VdDriver.h"
#include "platform/vdsim/VdSim.h"

#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "recorder/kestra/TavisHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The tests call the driver's vd_ functions as a client program would, move time with
// fm::clock_advance_us and compare exact counts and values, so the expected numbers follow from
// the virtual time alone. The driver's state outlives a test; without the reset before each one,
// an open device, changed settings or a running recorder would carry over. Scan tests go through
// start(), then advance the clock and fetch samples with read() or vd_copy_buffer. Recorder tests
// skip start(), because the recorder brings its own ring and begins at once.
class VdSimTest : public ::testing::Test {
 protected:
  void SetUp() override { vdsim::reset(); }

  // A scan of the given inputs (entry fields 0 and 1, averaging counters), started on a ring of ring samples.
  void start(std::vector<std::uint16_t> inputs, int burst, int ring = 65500,
             std::vector<std::uint16_t> averaging = {}, std::vector<std::uint16_t> differential = {}) {
    // A failed ASSERT returns from this helper only; the calling test runs on. That return is also
    // why the helper must be void.
    ASSERT_EQ(vd_open(vd::kOpenDefault, 0, nullptr), 0);
    ASSERT_NE(vd_buffer_alloc(0, ring), 0);
    ASSERT_EQ(vd_list_length(static_cast<int>(inputs.size()), 0), 0);
    std::vector<std::uint16_t> list;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::uint16_t avg = i < averaging.size() ? averaging[i] : 0;
      const std::uint16_t diff = i < differential.size() ? differential[i] : 0;
      // Eight words make one entry: input, differential flag, four zeros, a one, then the
      // averaging counter. vd_inlist below is given the number of entries, not of words, so two
      // inputs pass 2 for 16 words.
      list.insert(list.end(), {inputs[i], diff, 0, 0, 0, 0, 1, avg});
    }
    ASSERT_EQ(vd_inlist(list.data(), static_cast<int>(inputs.size())), 0);
    // The rate is a number of clock ticks per sample: 8000 of the default 16,000,000 ticks a
    // second make 500 us.
    ASSERT_EQ(vd_burst_rate(burst), 0);
    ASSERT_EQ(vd_status_reset(), 0);
    ASSERT_EQ(vd_start_scan(), 0);
  }

  std::vector<std::int16_t> read(int count) {
    // The filler 0x7777 makes an element that was counted but not written stand out in a
    // comparison.
    std::vector<std::int16_t> out(static_cast<std::size_t>(count), 0x7777);
    // The vector shrinks to the number of samples delivered, so asking for more than is waiting
    // gives a shorter result, and an answer of 0 gives an empty one.
    out.resize(static_cast<std::size_t>(vd_status_read(out.data(), count)));
    return out;
  }
};

TEST_F(VdSimTest, InformationBlockFillsAtMostTheCapacity) {
  std::vector<unsigned char> block(vd::kInfoSize, 0xAA);
  ASSERT_EQ(vd_info(block.data(), 104), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(&block[vd::kInfoVersion]), "3.16");
  EXPECT_STREQ(reinterpret_cast<const char*>(&block[vd::kInfoModel]), "230");
  // Bytes from the given capacity on must keep the 0xAA filler, which shows that the call respects
  // the caller's buffer length.
  for (int i = 104; i < vd::kInfoSize; ++i) ASSERT_EQ(block[static_cast<std::size_t>(i)], 0xAA) << "byte " << i;

  ASSERT_EQ(vd_info(block.data(), vd::kInfoSize), 0);
  std::uint32_t serial = 0;
  // The serial number lies low byte first; putting it together by shifts works for any alignment
  // and host byte order.
  for (int i = 0; i < 4; ++i) serial |= static_cast<std::uint32_t>(block[vd::kInfoSerial + i]) << (8 * i);
  EXPECT_EQ(serial, 0x00012345u);
  EXPECT_EQ(block[vd::kInfoGainConfig], 0);
  EXPECT_EQ(block[vd::kInfoRevision], 3);
  EXPECT_EQ(block[vd::kInfoLetter], 'C');
}

TEST_F(VdSimTest, SettingsFileIsReadAtReset) {
  ASSERT_EQ(fm::replace_file_atomically(fm::map_path("C:\\Windows\\vdsim.ini"),
                                        "[VDSIM]\r\nModel=101\r\nSerial=0xBEEF\r\nLetter=B\r\nRevision=-2\r\n"
                                        "OpenResult=21\r\nBufferLimit=1000\r\nDigitalInput=5\r\n"),
            0u);
  vdsim::reset();
  std::vector<unsigned char> block(vd::kInfoSize, 0);
  ASSERT_EQ(vd_info(block.data(), vd::kInfoSize), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(&block[vd::kInfoModel]), "101");
  // 0xBEEF is stored low byte first, so 0xEF comes before 0xBE. This also shows that the file
  // accepts hexadecimal values.
  EXPECT_EQ(block[vd::kInfoSerial], 0xEF);
  EXPECT_EQ(block[vd::kInfoSerial + 1], 0xBE);
  EXPECT_EQ(block[vd::kInfoLetter], 'B');
  // The revision is one signed byte: -2 is stored as 0xFE and would read as 254 without the cast.
  EXPECT_EQ(static_cast<signed char>(block[vd::kInfoRevision]), -2);
  EXPECT_EQ(vd_digin(), 5);
  EXPECT_EQ(vd_buffer_alloc(0, 1001), 0) << "above the limit";
  EXPECT_NE(vd_buffer_alloc(0, 1000), 0);

  // The configured result comes back unchanged, and as it is non-zero the device stays closed,
  // which vd_start_scan then reports.
  EXPECT_EQ(vd_open(vd::kOpenById, 5, nullptr), 21);
  EXPECT_FALSE(vdsim::stored().open);
  EXPECT_EQ(vd_start_scan(), vd::kNotOpen);
}

TEST_F(VdSimTest, TwoInputsAtBurst8000GiveTwoThousandSamplesAVirtualSecond) {
  start({0, 1}, 8000);
  fm::clock_advance_us(1000000);
  EXPECT_EQ(vd_status_read(nullptr, 0), 2000);
  // Samples alternate between the inputs, scan by scan. Both start at -16000; by scan 1 input 0
  // has risen by 640 and input 1, with twice the period, by 320.
  EXPECT_EQ(read(4), (std::vector<std::int16_t>{-16000, -16000, -15360, -15680}));
  EXPECT_EQ(vd_status_read(nullptr, 0), 1996);
  // Reading takes samples from the stream's unread count only; the ring position still counts all
  // 2000.
  EXPECT_EQ(vd_buffer_status(0), 2000);
}

TEST_F(VdSimTest, TrianglesTurnAtHalfTheirPeriod) {
  start({0, 2}, 1000);
  fm::clock_advance_us(1000000);
  const std::vector<std::int16_t> s = read(2 * 300);
  ASSERT_EQ(s.size(), 600u);
  // Input 0 has a period of 100 scans, input 2 one of 300. The distance from the last turning
  // point is cut to a whole number: at scan 50 input 2 has risen 32000 * 50 / 150 = 10666, giving
  // -5334; at scan 299 it has fallen 31786 from 16000, giving -15786.
  struct Case {
    int scan;
    int input0;
    int input2;
  } cases[] = {{0, -16000, -16000}, {50, 16000, -5334}, {75, 0, 0}, {99, -15360, 5120}, {100, -16000, 5333},
               {150, 16000, 16000}, {299, -15360, -15786}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scan);
    EXPECT_EQ(s[static_cast<std::size_t>(2 * c.scan)], c.input0);
    EXPECT_EQ(s[static_cast<std::size_t>(2 * c.scan + 1)], c.input2);
  }
}

TEST_F(VdSimTest, AveragingLengthensItsSampleAndDigitalEntriesReadTheSetting) {
  vdsim::Settings s = vdsim::settings();
  s.digital_input = 0x1234;
  vdsim::set_settings(s);
  // Entry 1 averages 3 samples more: a scan takes 8000 + 32000 ticks, 2.5 ms.
  start({0, 8}, 8000, 65500, {0, 3}, {0, 1});
  // The plain sample is complete after 500 us, the averaged one 2000 us later, so one microsecond
  // before 2500 only the first counts.
  fm::clock_advance_us(2499);
  EXPECT_EQ(vd_status_read(nullptr, 0), 1);
  fm::clock_advance_us(1);
  EXPECT_EQ(vd_status_read(nullptr, 0), 2);
  // The digital entry returns the setting's bits as they are, with neither triangle nor averaging
  // applied.
  EXPECT_EQ(read(2), (std::vector<std::int16_t>{-16000, 0x1234}));
}

TEST_F(VdSimTest, MoreUnreadThanTheRingHoldsIsAnOverrunUntilTheReset) {
  start({0, 1}, 8000);  // a sample every 500 us
  fm::clock_advance_us(65500LL * 500);
  // 65500 unread samples fill the ring exactly, which is still allowed; the next one makes the
  // overrun.
  EXPECT_EQ(vd_status_read(nullptr, 0), 65500);
  fm::clock_advance_us(500);
  EXPECT_EQ(vd_status_read(nullptr, 0), vd::kOverrun);
  fm::clock_advance_us(100000);
  EXPECT_EQ(vd_status_read(nullptr, 0), vd::kOverrun);
  // With a buffer to fill, an overrun stream delivers 0 samples; the overrun code comes from the
  // query with a null buffer.
  EXPECT_TRUE(read(10).empty());
  // The ring keeps turning during the overrun: 65701 samples have been made, so its position is
  // 65701 - 65500 = 201.
  EXPECT_NE(vd_buffer_status(0), vd::kOverrun) << "the ring itself is fine";
  EXPECT_EQ(vd_status_reset(), 0);
  EXPECT_EQ(vd_status_read(nullptr, 0), 0);
  // Counting starts again from the reset, so 1000 us give two samples and none of the old backlog.
  fm::clock_advance_us(1000);
  EXPECT_EQ(vd_status_read(nullptr, 0), 2);
}

TEST_F(VdSimTest, RingIsWholeScansAndCopiesWrapTheirStart) {
  start({0, 1, 2}, 8000, 100);  // 99 samples: 33 scans
  EXPECT_EQ(vd_buffer_size(), 99);
  fm::clock_advance_us(500LL * 99 * 2 + 500 * 3);  // two laps and one scan
  EXPECT_EQ(vd_buffer_status(0), 3);
  std::int16_t a[6] = {}, b[6] = {};
  // Six samples from 96 run over the end of the 99: positions 96 to 98, then 0 to 2.
  EXPECT_EQ(vd_copy_buffer(96, a, 6), 6);
  // A start below zero is taken modulo the ring size: 96 - 297 = -201, which is position 96 again.
  EXPECT_EQ(vd_copy_buffer(96 - 99 * 3, b, 6), 6);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
  // Positions 96..98 hold scan 65 (second lap), 0..2 scan 66 (third lap).
  EXPECT_EQ(a[0], 16000 - 32000 * 15 / 50);
  EXPECT_EQ(a[3], 16000 - 32000 * 16 / 50);

  vdsim::inject_ring_fault();
  EXPECT_EQ(vd_buffer_status(0), vd::kOverrun);

  // Without a ring a copy answers 0 and leaves the target alone, and a scan can't start although
  // the device is still open.
  EXPECT_EQ(vd_buffer_free(0), 0);
  std::int16_t untouched = 0x5555;
  EXPECT_EQ(vd_copy_buffer(0, &untouched, 1), 0);
  EXPECT_EQ(untouched, 0x5555);
  EXPECT_EQ(vd_start_scan(), vd::kNoBuffer);
}

TEST_F(VdSimTest, CallLogNamesEachCallWithItsArguments) {
  const std::uint16_t trigger[5] = {0x0301, 100, 1, 0, 50};
  char text[8];
  // The log shows only the arguments that the open form uses: the id, the quoted name, or neither
  // for the default.
  vd_open(vd::kOpenById, 5, nullptr);
  vd_open(vd::kOpenByName, 0, "myhost");
  vd_open(vd::kOpenDefault, 0, nullptr);
  vd_mode(trigger);
  vd_status_read(nullptr, 0);
  vd_set_data_mode(0x31);
  // The text is cut to fit: seven characters and the terminator fill the eight bytes, and the
  // result counts the characters only.
  EXPECT_EQ(vd_strerr(vd::kBadList, text, sizeof text), 7);
  EXPECT_STREQ(text, "Bad sca");
  EXPECT_EQ(vdsim::call_log_text(),
            "vd_open(1, 5)\nvd_open(2, \"myhost\")\nvd_open(0)\nvd_mode(769, 100, 1, 0, 50)\n"
            "vd_status_read(NULL, 0)\nvd_set_data_mode(49)\nvd_strerr(3)");
  // This query comes after the log comparison, as it is a driver call itself and the expected text
  // doesn't contain it.
  EXPECT_EQ(vd_get_data_mode(), 0x31);
  EXPECT_EQ(vdsim::stored().trigger_block, (std::vector<std::uint16_t>{0x0301, 100, 1, 0, 50}));
}

// ---- The recorder ---------------------------------------------------------------------------------------------

TEST_F(VdSimTest, TheRecorderCopiesItsHeaderOnlyWhileItRecords) {
  std::vector<unsigned char> head(9000, 0xAA);
  EXPECT_EQ(vd_copy_header(0, head.data(), 1156, 0), 0);
  EXPECT_EQ(head[0], 0xAA);
  vdsim::Recorder r;
  r.channels = 3;
  r.rate = 250;
  // Three channels but only two setups: channel 2 takes the defaults, so its acquisition number is
  // its own index, 2.
  r.channel.resize(2);
  r.channel[1].slope = 0.5;
  r.channel[1].units = "mmHg";
  r.channel[1].acquisition = 7;
  vdsim::recorder_start(r);
  ASSERT_NE(vd_copy_header(0, head.data(), 1156, 0), 0);
  EXPECT_EQ(head[1156], 0xAA);  // no more than asked
  auto header = kestra::DecodeHeader(head, 100000);
  ASSERT_TRUE(header.ok());
  EXPECT_EQ(header->HeaderSize, 1156);
  EXPECT_EQ(header->channelCount(), 3);
  // The interval is the time between scans, 4 ms here, not divided by the number of channels.
  EXPECT_DOUBLE_EQ(header->SampleInterval, 1.0 / 250);
  EXPECT_DOUBLE_EQ(header->Channels[0].Slope, 10.0 / 8192);
  EXPECT_DOUBLE_EQ(header->Channels[1].Slope, 0.5);
  EXPECT_EQ(kestra::UnitsTagText(header->Channels[1]), "mmHg");
  EXPECT_EQ(header->Channels[1].AcquisitionChannel, 7);
  EXPECT_EQ(header->Channels[2].AcquisitionChannel, 2);
  EXPECT_NE(vdsim::recorder_window(), nullptr);
  EXPECT_EQ(gethWndApp(), vdsim::recorder_window());
  vdsim::recorder_stop();
  EXPECT_EQ(vd_copy_header(0, head.data(), 1156, 0), 0);
  EXPECT_EQ(gethWndApp(), nullptr);
}

TEST_F(VdSimTest, TheRecorderWritesTrianglesOnTheClockWithMarks) {
  vdsim::Recorder r;
  r.channels = 2;
  r.rate = 1000;
  r.ring = 1000;
  r.mark_every = 10;
  vdsim::recorder_start(r);
  fm::clock_advance_us(30500);  // (k + 1) / 2000 s: 61 samples
  EXPECT_EQ(vd_buffer_status(0), 61);
  EXPECT_EQ(vd_buffer_size(), 1000);
  std::vector<std::int16_t> ring(61);
  ASSERT_EQ(vd_copy_buffer(0, ring.data(), 61), 61);
  struct Case {
    int index;
    int value;
    unsigned marks;
  } cases[] = {
      {0, -8000, 2},             // scan 0, channel 0: marked
      {1, -8000, 0},             // channel 1
      {2, -8000 + 320, 0},       // scan 1, channel 0: period 100, 320 a scan
      {3, -8000 + 160, 0},       // channel 1: period 200, 160 a scan
      {20, -8000 + 3200, 2},     // scan 10: marked
      {60, -8000 + 9600, 2},     // scan 30
  };
  for (const Case& c : cases) {
    const auto word = static_cast<std::uint16_t>(ring[static_cast<std::size_t>(c.index)]);
    // The value sits above two mark bits. The cast to signed must come before the shift: -8000
    // with mark 2 is the word 33538, which would give 8384 if shifted unsigned.
    EXPECT_EQ(static_cast<std::int16_t>(word) >> 2, c.value) << c.index;
    EXPECT_EQ(word & 3u, c.marks) << c.index;
  }
}

// The stream overruns on its own; the ring position never answers the overrun.
TEST_F(VdSimTest, AnUnreadStreamLeavesTheRingPositionAlone) {
  vdsim::Recorder r;
  r.channels = 4;
  r.ring = 400;
  vdsim::recorder_start(r);
  EXPECT_EQ(vd_sopen(), 0);
  // Four channels at 1000 scans a second make a sample every 250 us; 401 are one more than the
  // ring holds, so the stream overruns while the position wraps to 1.
  fm::clock_advance_us(100250);  // 401 samples
  EXPECT_EQ(vd_status_read(nullptr, 0), vd::kOverrun);
  EXPECT_EQ(vd_buffer_status(0), 1);
  EXPECT_EQ(vd_status_reset(), 0);
  EXPECT_EQ(vd_status_read(nullptr, 0), 0);
  EXPECT_EQ(vd_sclose(), 0);
  EXPECT_EQ(vdsim::stream_opens(), 1);
  EXPECT_EQ(vdsim::stream_closes(), 1);
}

TEST_F(VdSimTest, TheRecorderPostsItsMessages) {
  WNDCLASS wc{};
  wc.lpfnWndProc = &DefWindowProc;
  wc.lpszClassName = "KestraVD";
  ASSERT_NE(RegisterClass(&wc), 0);
  // The window must exist before the recorder posts: no target is set, so messages go to the
  // top-level window of this class.
  HWND link = CreateWindowEx(0, "KestraVD", "VxKestra", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(link, nullptr);
  vdsim::recorder_start();
  // The handle is fetched while recording, to compare with the one that the exit message carries.
  HWND recorder = static_cast<HWND>(vdsim::recorder_window());
  vdsim::Recorder six;
  six.channels = 6;
  vdsim::recorder_configure(six);
  vdsim::recorder_alarm(7);
  vdsim::recorder_stop();
  std::vector<std::string> seen;
  MSG msg;
  while (PeekMessage(&msg, link, 0, 0, PM_REMOVE)) {
    if (msg.message == RegisterWindowMessage("KestraUpdate")) seen.push_back("KestraUpdate " + std::to_string(msg.lParam));
    if (msg.message == RegisterWindowMessage("KestraAlarm")) seen.push_back("KestraAlarm " + std::to_string(msg.lParam));
    if (msg.message == RegisterWindowMessage("KestraExit"))
      seen.push_back(std::string("KestraExit ") + (msg.lParam == reinterpret_cast<LPARAM>(recorder) ? "recorder" : "?"));
  }
  std::string text;
  for (const auto& line : seen) text += (text.empty() ? "" : ", ") + line;
  // Starting the recorder posts nothing; the messages arrive in the order of the calls.
  EXPECT_EQ(text, "KestraUpdate 0, KestraAlarm 7, KestraExit recorder");
  EXPECT_FALSE(vdsim::recording());
}

TEST_F(VdSimTest, TheSettingsFileStartsTheRecorder) {
  ASSERT_EQ(fm::replace_file_atomically(fm::map_path("C:\\Windows\\VDSIM.INI"),
                                        "[Recorder]\r\nRecording=1\r\nChannels=8\r\nRate=625\r\nSlots=240\r\n"),
            0u);
  vdsim::reset();
  ASSERT_TRUE(vdsim::recording());
  std::vector<unsigned char> head(8752);
  ASSERT_NE(vd_copy_header(0, head.data(), 8752, 0), 0);
  auto header = kestra::DecodeHeader(head, 100000);
  ASSERT_TRUE(header.ok());
  // The size follows the slots, not the eight channels in use: 29 slots take 1156 bytes, and 211
  // more at 36 bytes each make 8752.
  EXPECT_EQ(header->HeaderSize, 8752);
  EXPECT_EQ(header->channelCount(), 8);
  EXPECT_DOUBLE_EQ(header->SampleInterval, 1.0 / 625);
}

}  // namespace
