// The digital model: groups of four ports, the shared C byte, the bit numbering and the auxiliary port.
#include "platform/devlib/tests/Fixture.h"

using namespace fm::devlib;

namespace {

class DigitalTest : public DevlibFixture {};

INT item7(INT board, INT device) {
  INT v = -1;
  EXPECT_EQ(fmGetConfig(3, board, device, 7, &v), 0);
  return v;
}

// Board 2 devices: 0 aux (not configurable), 1 A, 2 B, 3 CL, 4 CH. The auxiliary port has no configuration
// device, so items 5 and 7 number A 0, B 1, CL 2, CH 3.
TEST_F(DigitalTest, ADirectionChangeClearsTheOtherLatchesOfTheGroup) {
  scenario("board.2.input.11 = 0xA5\nboard.2.input.12 = 0x0C\n");
  WORD v;
  ASSERT_EQ(fmDConfigPort(2, 10, kDigitalOutput), 0);
  ASSERT_EQ(fmDConfigPort(2, 13, kDigitalOutput), 0);
  ASSERT_EQ(fmDOut(2, 10, 0x5A), 0);
  ASSERT_EQ(fmDOut(2, 13, 0x3), 0);
  EXPECT_EQ(item7(2, 0), 0x5A);
  EXPECT_EQ(item7(2, 3), 0x30);   // CH is the high half of the C byte

  ASSERT_EQ(fmDIn(2, 11, &v), 0);   // B is still an input
  EXPECT_EQ(v, 0xA5);
  ASSERT_EQ(fmDIn(2, 12, &v), 0);
  EXPECT_EQ(v, 0xC);
  EXPECT_EQ(fmDOut(2, 11, 1), kPortIsInput);
  EXPECT_EQ(fmDBitOut(2, 10, 9, 1), kPortIsInput);

  ASSERT_EQ(fmDConfigPort(2, 12, kDigitalOutput), 0);   // CL to output: A and CH lose their latches
  EXPECT_EQ(item7(2, 0), 0);
  EXPECT_EQ(item7(2, 3), 0);
  ASSERT_EQ(fmDOut(2, 10, 0x5A), 0);
  ASSERT_EQ(fmDOut(2, 12, 0x7), 0);
  ASSERT_EQ(fmDOut(2, 13, 0x3), 0);
  EXPECT_EQ(item7(2, 2), 0x37);   // CL and CH share one byte; item 7 gives all of it
  EXPECT_EQ(item7(2, 3), 0x37);
  ASSERT_EQ(fmDIn(2, 13, &v), 0);
  EXPECT_EQ(v, 0x3);

  ASSERT_EQ(fmDConfigPort(2, 11, kDigitalOutput), 0);   // B: A and the C byte are cleared, B starts at 0
  EXPECT_EQ(item7(2, 0), 0);
  EXPECT_EQ(item7(2, 2), 0);
  EXPECT_EQ(item7(2, 1), 0);
  INT dir;
  ASSERT_EQ(fmGetConfig(3, 2, 1, 5, &dir), 0);
  EXPECT_EQ(dir, kDigitalOutput);

  EXPECT_EQ(fmDConfigPort(2, 14, kDigitalOutput), kBadPortType);   // no second group on this board
  EXPECT_EQ(fmDConfigPort(2, 10, 3), kBadDirection);
  EXPECT_EQ(fmDConfigPort(2, kAuxPort, kDigitalOutput), kBadPortType);   // the auxiliary port is fixed
}

TEST_F(DigitalTest, BitNumbersMapTwentyFourBitsPerGroup) {
  for (INT p : {10, 11, 12, 13}) ASSERT_EQ(fmDConfigPort(2, p, kDigitalOutput), 0);
  struct Case { INT bit; INT device; INT value; };
  const Case cases[] = {{3, 0, 0x08}, {9, 1, 0x02}, {15, 1, 0x82}, {18, 2, 0x04}, {21, 3, 0x24}, {16, 2, 0x25}};
  for (const auto& c : cases) {
    ASSERT_EQ(fmDBitOut(2, 10, c.bit, 1), 0) << c.bit;
    EXPECT_EQ(item7(2, c.device), c.value) << c.bit;
    WORD v = 9;
    ASSERT_EQ(fmDBitIn(2, 10, c.bit, &v), 0);
    EXPECT_EQ(v, 1);
  }
  ASSERT_EQ(fmDBitOut(2, 10, 21, 0), 0);
  EXPECT_EQ(item7(2, 3), 0x05);
  EXPECT_EQ(fmDBitOut(2, 10, 26, 1), kBadBitNumber);   // second group A: not on this board
  EXPECT_EQ(fmDBitOut(2, 10, -1, 1), kBadBitNumber);
  EXPECT_EQ(fmDBitOut(2, 11, 1, 1), kBadPortType);
  EXPECT_EQ(fmDBitOut(5, 10, 1, 1), kBadBoard);
}

// Device types (item 2) count every port; configurations (items 5, 7) skip an auxiliary port on a board whose
// ports are not all configurable.
TEST_F(DigitalTest, ConfigurationDevicesSkipAFixedAuxiliaryPort) {
  struct Case {
    const char* ports;
    INT device;
    INT type;    // item 2
    INT config;  // item 5, -1: kBadDevice
  };
  const Case cases[] = {
      {"aux!,A,B", 0, 1, kDigitalInput},  {"aux!,A,B", 1, 10, kDigitalOutput}, {"aux!,A,B", 2, 11, -1},
      {"aux,A,B", 0, 1, kDigitalInput},   {"aux,A,B", 2, 11, kDigitalOutput},
      {"A,aux!,B", 0, 10, kDigitalInput}, {"A,aux!,B", 1, 1, kDigitalOutput},  {"A!,B", 0, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ports) + " device " + std::to_string(c.device));
    scenario(std::string("board.2.ports = ") + c.ports + "\n");
    ASSERT_EQ(fmDConfigPort(2, 11, kDigitalOutput), 0);  // B an output, the others inputs
    INT type = -1, config = -1;
    EXPECT_EQ(fmGetConfig(3, 2, c.device, 2, &type), 0);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(fmGetConfig(3, 2, c.device, 5, &config), c.config < 0 ? kBadDevice : 0);
    if (c.config >= 0) {
      EXPECT_EQ(config, c.config);
    }
  }
}

TEST_F(DigitalTest, AuxiliaryPortBitsHaveTheirOwnDirections) {
  scenario("board.2.input.1 = 0x01\n");
  ASSERT_EQ(fmDConfigBit(2, kAuxPort, 5, kDigitalOutput), 0);
  ASSERT_EQ(fmDBitOut(2, kAuxPort, 5, 1), 0);
  EXPECT_EQ(fmDBitOut(2, kAuxPort, 4, 1), kPortIsInput);
  WORD v;
  ASSERT_EQ(fmDIn(2, kAuxPort, &v), 0);
  EXPECT_EQ(v, 0x21);   // bit 5 as written, bit 0 from the input
  EXPECT_EQ(fmDConfigBit(2, kAuxPort, 8, kDigitalOutput), kBadBitNumber);
  EXPECT_EQ(fmDConfigBit(0, kAuxPort, 0, kDigitalOutput), kBadPortType);   // the unit has no auxiliary port
}

TEST_F(DigitalTest, EveryWriteIsLogged) {
  LONG rate = 300;
  WORD* buf = fmWinBufAlloc(3472);
  fmDConfigPort(0, 10, kDigitalOutput);
  fmAOut(0, 1, 114, 65535);
  ASSERT_EQ(fmAInScan(0, 0, 3, 3472, &rate, 0, buf, kBackground | kContinuous), 0);
  SHORT s;
  LONG c, i;
  fmGetStatus(0, &s, &c, &i);
  fmDBitOut(0, 10, 4, 1);
  fmDOut(0, 10, 0x1B);
  EXPECT_EQ(write_log_text(),
            "DConfigPort b0 port10 1 @-1\n"
            "AOut b0 ch1 65535 @-1\n"
            "DBitOut b0 port10 bit4 1 @217\n"
            "DOut b0 port10 27 @217\n");
  ASSERT_EQ(write_log().size(), 4u);
  EXPECT_EQ(write_log()[2].time_us, 723334);
  fmStopBackground(0);
  fmWinBufFree(buf);
}

}  // namespace
