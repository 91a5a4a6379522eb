#include <gtest/gtest.h>

#include "daq/blocks/DigitalCtrls.h"
#include "daq/blocks/tests/SceneSupport.h"
#include "platform/devlib/Devlib.h"
#include "platform/devlib/Simulator.h"
#include "platform/ole/PropertyBag.h"

namespace {

using namespace fmdaq;
using namespace fmdaq::testing;

// The board's digital writes without their sample stamps.
std::string digital_writes() {
  std::string r;
  for (const auto& w : fm::devlib::write_log()) {
    if (w.kind == fm::devlib::WriteKind::AOut || w.kind == fm::devlib::WriteKind::AOutScan) continue;
    static const char* names[] = {"AOut", "AOutScan", "DOut", "DBitOut", "DConfigPort", "DConfigBit"};
    r += (r.empty() ? "" : ", ") + std::string(names[static_cast<int>(w.kind)]) + " " + std::to_string(w.channel);
    if (w.bit >= 0) r += "." + std::to_string(w.bit);
    r += "=" + std::to_string(w.value);
  }
  return r;
}

TEST(Digital, PortTypeOfBit) {
  const struct { LONG bit, type; } cases[] = {{0, 10}, {7, 10}, {8, 11}, {9, 11}, {15, 11}, {16, 12}, {18, 12},
                                              {19, 12}, {20, 13}, {21, 13}, {23, 13}, {24, 14}, {26, 14}, {47, 17}};
  for (const auto& c : cases) EXPECT_EQ(PortTypeOfBit(c.bit), c.type) << c.bit;
}

// Switching port B to output clears the group's other latches; A and C are written back (CL gets C's low nibble).
TEST(Digital, TheGroupIsRestoredAfterASwitch) {
  // every port configurable, so device indexes need no adjustment for the auxiliary port
  ASSERT_EQ(fm::devlib::use_scenario_text("board.2.ports = aux,A,B,CL,CH"), "");
  fmDConfigPort(2, 10, 1);
  fmDConfigPort(2, 12, 1);
  fmDConfigPort(2, 13, 1);
  fmDOut(2, 10, 0x5A);
  fmDOut(2, 12, 0x7);
  fmDOut(2, 13, 0x3);
  fm::devlib::clear_write_log();
  Scene<DigitalBitOutCtrl> s;
  s.put("Board", fm::Variant(2));
  s.put("BitNumber", fm::Variant(9));
  s.put("BitValue", fm::Variant(true));
  s.call("Output");
  EXPECT_EQ(digital_writes(), "DConfigPort 11=1, DOut 10=90, DOut 12=7, DOut 13=3, DBitOut 10.9=1");
  WORD a = 0;
  fmDIn(2, 10, &a);
  EXPECT_EQ(a, 0x5A);
  // the direction is right now: nothing is switched or written back
  fm::devlib::clear_write_log();
  s.call("Output");
  EXPECT_EQ(digital_writes(), "DBitOut 10.9=1");
}

TEST(Digital, TheAuxPortOfABoardWithFixedPortsIsNotConfigured) {
  Scene<DigitalBitOutCtrl> s;
  s.put("Board", fm::Variant(2));
  s.put("Port", fm::Variant(1));
  s.call("Output");
  EXPECT_EQ(digital_writes().find("DConfigPort"), std::string::npos) << digital_writes();
}

TEST(Digital, PortAndValueRefusals) {
  {
    Scene<DigitalBitOutCtrl> s(false);
    EXPECT_EQ(s.put("Port", fm::Variant(11)), kInvalidPropertyValue);
    EXPECT_EQ(s.driver.fault().description, "Invalid port type.");
    EXPECT_EQ(s.put("Port", fm::Variant(0)), kInvalidPropertyValue);
    Scene<DigitalOutCtrl> o(false);
    EXPECT_EQ(o.put("Value", fm::Variant(256)), kInvalidPropertyValue);
    EXPECT_EQ(o.driver.fault().description, "Value must be between 0 and 255.");
  }
  Scene<DigitalBitOutCtrl> s;
  EXPECT_EQ(s.put("Port", fm::Variant(11)), S_OK);
  EXPECT_EQ(s.get("Port").lVal, 11);
  s.put("Port", fm::Variant(0));
  EXPECT_EQ(s.get("Port").lVal, 11);
  EXPECT_EQ(s.get("StatusCode").lVal, kInvalidPropertyValue);

  Scene<DigitalOutCtrl> o;
  EXPECT_EQ(o.put("Value", fm::Variant(0x1FF)), S_OK);
  o.call("Output");
  EXPECT_EQ(digital_writes(), "DConfigPort 10=1, DOut 10=511");
}

TEST(Digital, AFatalReadValidatesGroupOne) {
  Scene<DigitalInCtrl> s;
  s.put("Board", fm::Variant(42));
  s.box.clear_trace();
  fm::Variant v;
  s.call("Input", &v);
  char text[128] = {};
  fmGetErrMsg(fm::devlib::kBadBoard, text, 128);
  EXPECT_EQ(s.trace(), std::string("RunBlock, ValidateGroup(1), StatusReady, ErrorOut(self,251658241,\"") + text +
                           "\"), ErrorOccurred(251658241,\"" + text + "\"), ControlOut");
}

TEST(Digital, ReadsComeBackAsValues) {
  ASSERT_EQ(fm::devlib::use_scenario_text("board.2.input.11 = 0x81"), "");
  Scene<DigitalInCtrl> s;
  s.put("Board", fm::Variant(2));
  s.put("Port", fm::Variant(11));
  s.box.clear_trace();
  fm::Variant v;
  s.call("Input", &v);
  EXPECT_EQ(v.lVal, 0x81);
  EXPECT_EQ(s.trace(), "RunBlock, DataReady, StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut");
  Scene<DigitalBitInCtrl> b;
  b.put("Board", fm::Variant(2));
  b.put("BitNumber", fm::Variant(15));
  b.call("Input", &v);
  EXPECT_EQ(v.boolVal, VARIANT_TRUE);
}

TEST(Digital, BitValueIsStoredAsValue) {
  auto bag = fm::ole::PropertyBag::create();
  {
    Scene<DigitalBitOutCtrl> s(false);
    s.put("BitNumber", fm::Variant(5));
    s.put("BitValue", fm::Variant(true));
    ASSERT_EQ(s.box.site("Block1")->save(bag.get()), S_OK);
  }
  fm::Variant v;
  ASSERT_EQ(bag->Read(u"Value", &v, nullptr), S_OK);
  fm::Variant b;
  ASSERT_EQ(VariantChangeType(&b, &v, 0, VT_BOOL), S_OK);
  EXPECT_EQ(b.boolVal, VARIANT_TRUE);
}

// The engine's nine wired bit blocks on port 10: bits 0-7 (A) and bit 8 (B), on the measurement unit (A and B
// only) and on a board whose auxiliary port is fixed, where the walk reads configurations one device lower.
TEST(Digital, TheEnginesBitsDriveTheMeasurementUnit) {
  for (const LONG board : {0, 2}) {
    SCOPED_TRACE(board);
    fm::devlib::reset_for_test();
    std::vector<std::unique_ptr<Scene<DigitalBitOutCtrl>>> blocks;
    for (LONG bit = 0; bit <= 8; ++bit) {
      auto s = std::make_unique<Scene<DigitalBitOutCtrl>>();
      s->put("BitNumber", fm::Variant(bit));
      s->put("Board", fm::Variant(board));
      s->put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant(true));
      blocks.push_back(std::move(s));
    }
    fm::devlib::clear_write_log();
    for (LONG bit = 0; bit <= 8; ++bit)
      blocks[static_cast<std::size_t>(bit)]->put("BitValue", fm::Variant(bit % 2 == 1));
    WORD a = 0, b = 0;
    fmDIn(board, 10, &a);
    fmDIn(board, 11, &b);
    EXPECT_EQ(a, 0xAA);
    EXPECT_EQ(b, 0x00);
    blocks[8]->put("BitValue", fm::Variant(true));
    fmDIn(board, 11, &b);
    EXPECT_EQ(b, 0x01);
    fmDIn(board, 10, &a);
    EXPECT_EQ(a, 0xAA);  // switching B kept A's bits
    for (const auto& s : blocks) EXPECT_EQ(s->get("StatusCode").lVal, 0);
  }
}

// A port listed before a fixed auxiliary port has no configuration device (its index would be -1): the run
// reports the library's "Invalid device number" and makes no board call.
TEST(Digital, APortWithoutAConfigurationDeviceIsRefused) {
  ASSERT_EQ(fm::devlib::use_scenario_text("board.2.ports = A,aux!,B"), "");
  const std::string report = "ErrorOut(self,251658253,\"Invalid device number\"), "
                             "ErrorOccurred(251658253,\"Invalid device number\")";
  Scene<DigitalOutCtrl> out;
  out.put("Board", fm::Variant(2));
  out.put("Value", fm::Variant(5));
  out.box.clear_trace();
  fm::devlib::clear_write_log();
  out.call("Output");
  EXPECT_EQ(out.trace(), "RunBlock, StatusReady, " + report + ", ControlOut");
  EXPECT_EQ(digital_writes(), "");
  Scene<DigitalBitInCtrl> in;
  in.put("Board", fm::Variant(2));
  in.box.clear_trace();
  fm::Variant v;
  in.call("Input", &v);
  EXPECT_EQ(in.trace(), "RunBlock, ValidateGroup(1), StatusReady, " + report + ", ControlOut");
  // B, past the auxiliary port, is configured and written.
  out.put("Port", fm::Variant(11));
  fm::devlib::clear_write_log();
  out.call("Output");
  EXPECT_EQ(digital_writes(), "DConfigPort 11=1, DOut 11=5");
}

// The capabilities follow the Board: the auxiliary port is configured only on a board whose ports all are.
TEST(Digital, ABoardChangeRefreshesTheCapabilities) {
  ASSERT_EQ(fm::devlib::use_scenario_text("board.3.present = yes\nboard.3.ports = aux,A,B"), "");
  Scene<DigitalBitOutCtrl> s;
  s.put("Port", fm::Variant(1));
  struct Step {
    LONG board;
    const char* writes;
  };
  const Step steps[] = {
      {2, ""},  // the fixed auxiliary port stays an input: the write fails
      {3, "DConfigPort 1=1, DBitOut 1.0=0"},
      {2, ""},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.board);
    s.put("Board", fm::Variant(st.board));
    fm::devlib::clear_write_log();
    s.call("Output");
    EXPECT_EQ(digital_writes(), st.writes);
  }
}

}  // namespace

#include "daq/blocks/DConfigPortCtrl.h"
#include "testing/Deliverables.h"

namespace {

using namespace fmdaq;

TEST(DConfigPort, OnlyByClsidAndItsDefaultsComeWithInitNew) {
  ASSERT_EQ(fm::testing::register_deliverables({"FmDaq"}), S_OK);
  CLSID clsid{};
  EXPECT_NE(CLSIDFromProgID(u"FMDAQ.DConfigPortCtrl.1", &clsid), S_OK);
  fm::ComPtr<IUnknown> other;  // loads the library
  ASSERT_EQ(CLSIDFromProgID(u"FMDAQ.AnalogOutCtrl.1", &clsid), S_OK);
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, other.put_void()), S_OK);
  fm::ComPtr<IUnknown> config;
  ASSERT_EQ(CoCreateInstance(CLSID_DConfigPort, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, config.put_void()), S_OK);

  fm::testing::TestContainer box;
  ASSERT_NE(box.add(config.get(), "Block1"), nullptr);
  fm::DispatchDriver d(config.query<IDispatch>());
  fm::Variant v;
  d.get("Port", &v);
  EXPECT_EQ(v.lVal, 10);
  d.get("Direction", &v);
  EXPECT_EQ(v.lVal, 2);
  d.put("Direction", fm::Variant(1));
  fm::devlib::clear_write_log();
  box.clear_trace();
  d.call("Configure");
  EXPECT_EQ(box.trace(), "");  // without an event interface identifier no container can listen
  ASSERT_EQ(fm::devlib::write_log().size(), 1u);
  EXPECT_EQ(fm::devlib::write_log()[0].kind, fm::devlib::WriteKind::DConfigPort);
  EXPECT_EQ(fm::devlib::write_log()[0].value, 1);
  box.remove("Block1");
}

}  // namespace
