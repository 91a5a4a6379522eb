// The temperature blocks on the simulated boards: options, array shapes, the Scale alias, the board's first
// temperature channel and the runs with crossed channels or a failing library.
#include <gtest/gtest.h>

#include "daq/blocks/TemperatureCtrls.h"
#include "daq/blocks/tests/DaqScene.h"
#include "platform/devlib/Simulator.h"

namespace fmdaq {
namespace {

using testing::board_report;
using testing::kOk;
using testing::Scene;
using testing::system_report;

// The trace of one successful read or scan. A failed one ends in an error report and ControlOut
// instead, so an exact match also proves that no failure event was raised.
const std::string kRun = "RunBlock, DataReady, " + kOk;

// Lists the bounds from the last rgsabound entry down to the first, because a SAFEARRAY stores its
// rightmost dimension first. "[4][1]" therefore means rgsabound[1] has 4 elements and rgsabound[0]
// has 1.
std::string dims(const fm::Variant& v) {
  if (!(v.vt & VT_ARRAY) || !v.parray) return "none";
  std::string s;
  for (UINT d = v.parray->cDims; d-- > 0;) s += "[" + std::to_string(v.parray->rgsabound[d].cElements) + "]";
  return s;
}

TEST(TemperatureIn, FilterOffReadsUnfiltered) {
  ASSERT_EQ(fm::devlib::use_scenario_text("board.0.temp.2 = 30\n"), "");
  Scene<TemperatureInCtrl> s;
  s.put("Channel", fm::Variant(2));
  s.box.clear_trace();
  EXPECT_EQ(s.call("Input").fltVal, 30.0f);
  EXPECT_EQ(s.trace(), kRun);
  s.put("Filter", fm::Variant(false));
  const float unfiltered = s.call("Input").fltVal;
  // Both checks are needed: the first shows that switching Filter off changes the reading, the
  // second that it still comes from the 30-degree channel.
  EXPECT_NE(unfiltered, 30.0f);
  EXPECT_NEAR(unfiltered, 30.0f, 0.05f);
}

TEST(TemperatureIn, ScaleAliasAndBoard) {
  ASSERT_EQ(fm::devlib::use_scenario_text("board.5.present = yes\nboard.5.item18 = 1\n"), "");
  Scene<TemperatureInCtrl> s;
  s.wire();
  s.put("TempScale", fm::Variant(2));
  EXPECT_EQ(s.get("Scale").lVal, 2);
  EXPECT_EQ(s.trace(), kRun);  // a Scale input
  EXPECT_NEAR(s.get("Value").fltVal, 298.15f, 1e-3);
  s.box.clear_trace();
  // No Channel is put here: changing Board alone moves it to 16, the first temperature channel of
  // board 5.
  s.put("Board", fm::Variant(5));
  EXPECT_EQ(s.get("Channel").lVal, 16);
  s.put("Channel", fm::Variant(9));
  s.put("Board", fm::Variant(0));  // 8 channels from 0: 9 is none of them
  EXPECT_EQ(s.get("Channel").lVal, 0);
}

TEST(TemperatureIn, FailureKeepsValue) {
  Scene<TemperatureInCtrl> s;
  // A nonzero seed, so that a kept value can be told from one reset to zero when channel 99 is
  // refused.
  s.put("Value", fm::Variant(12.5f));
  s.put("Channel", fm::Variant(99));
  s.box.clear_trace();
  EXPECT_EQ(s.call("Input").fltVal, 12.5f);
  EXPECT_EQ(s.trace(),
            "RunBlock, ValidateGroup(1), StatusReady, " + board_report(fm::devlib::kBadTempChannel) + ", ControlOut");
}

TEST(TemperatureInScan, Shapes) {
  Scene<TemperatureInScanCtrl> s;
  EXPECT_EQ(dims(s.get("Value")), "[10]");
  // Channels 3 to 3 give a flat array of one element; 0 to 3 give 3 - 0 + 1 = 4 rows of one
  // column.
  s.put("HighChannel", fm::Variant(3));
  s.put("LowChannel", fm::Variant(3));
  EXPECT_EQ(dims(s.call("Scan")), "[1]");
  s.put("LowChannel", fm::Variant(0));
  const fm::Variant v = s.call("Scan");
  EXPECT_EQ(dims(v), "[4][1]");
  EXPECT_EQ(v.vt, VT_ARRAY | VT_R4);
  EXPECT_EQ(s.trace(), kRun + ", " + kRun);
}

TEST(TemperatureInScan, CrossedChannelsAndFailures) {
  {
    Scene<TemperatureInScanCtrl> s;
    s.put("LowChannel", fm::Variant(5));
    s.put("HighChannel", fm::Variant(2));
    s.call("Scan");
    // There is no RunBlock at the front: crossed channels stop the scan before the block announces
    // a run or calls the library.
    EXPECT_EQ(s.trace(), "ValidateGroup(1), StatusReady, " + system_report(kInvalidData) + ", ControlOut");
    EXPECT_EQ(fm::devlib::call_count("fmTInScan"), 0);
  }
  {
    // The library fails without writing: the array holds zeros.
    Scene<TemperatureInScanCtrl> s;
    s.put("HighChannel", fm::Variant(1));
    fm::devlib::inject_fault("fmTInScan", 1, fm::devlib::kBadTempChannel);
    const fm::Variant v = s.call("Scan");
    EXPECT_EQ(dims(v), "[2][1]");
    EXPECT_EQ(static_cast<const float*>(v.parray->pvData)[0], 0.0f);
    EXPECT_EQ(s.trace(),
              "RunBlock, ValidateGroup(1), StatusReady, " + board_report(fm::devlib::kBadTempChannel) + ", ControlOut");
  }
}

// At design time each put is checked against the other channel's default and refused. The run-time
// scenes accept the same crossing, and Scan reports it.
TEST(TemperatureInScan, DesignTimeOrder) {
  Scene<TemperatureInScanCtrl> s(false);
  EXPECT_EQ(s.put("LowChannel", fm::Variant(1)), kInvalidPropertyValue);
  EXPECT_EQ(s.fault_text(), "LowChannel must be less than or equal to HighChannel.");
  EXPECT_EQ(s.put("HighChannel", fm::Variant(-1)), kInvalidPropertyValue);
  EXPECT_EQ(s.fault_text(), "HighChannel must be greater than or equal to LowChannel.");
}

}  // namespace
}  // namespace fmdaq
