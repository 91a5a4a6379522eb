// Binding a driver library by name and the open sequence, against the simulated driver installed into the
// test's drivers folder under the names the control loads.
#include "recorder/verixsdk/SdkDriver.h"

#include "platform/services/Libraries.h"
#include "platform/vdsim/VdSim.h"
#include "testing/Drivers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fm::sdk;

// Gives each test a freshly reset simulated driver, installed under four library names plus
// vdbad.dll, a variant built without one entry. The SdkDriver under test writes to log_ and
// reports codes into errors_, so a test can compare both with the simulator's own call log.
// TearDown also checks that the number of loaded libraries is back where SetUp found it, which
// makes every test here a leak check.
class SdkDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vdsim::reset();
    for (const char* name : {"vd2s32.dll", "vd7sim.dll", "vd9sim.dll", "vd60net.dll"}) {
      ASSERT_TRUE(fm::testing::install_driver(name));
    }
    ASSERT_TRUE(fm::testing::install_driver("vdbad.dll", "libvdsim_nocopyarray.so"));
    // Taken after the installs and before any Bind, so later counts are compared with this
    // baseline and not with zero.
    base_loads_ = fm::loaded_library_count();
  }
  void TearDown() override {
    // driver_ is still alive at this point, so its library has to be let go here or the count
    // below would be one too high.
    driver_.Disconnect();
    EXPECT_EQ(fm::loaded_library_count(), base_loads_);
  }

  // The log lines that name missing entries or the verdict, in order.
  std::vector<std::string> binding_lines() const {
    // Keeps the order of the log but drops progress lines such as "Link2DLL", so a test can
    // compare the complaints alone.
    std::vector<std::string> out;
    for (const auto& l : log_.lines()) {
      if (l.find("not found") != std::string::npos || l == kInvalidDriver) out.push_back(l);
    }
    return out;
  }

  SdkLogRecorder log_;
  std::vector<long> errors_;
  // Declared after log_ and errors_ because it uses both: members are built in this order and
  // destroyed in reverse, so the driver goes first.
  SdkDriver driver_{log_, [this](long code) { errors_.push_back(code); }};
  RateState rates_;
  int base_loads_ = 0;
};

TEST_F(SdkDriverTest, ALibraryWithoutOneRequiredEntryIsAnInvalidDriverAndFreed) {
  std::string name = "vdbad.dll";
  // Bind takes the name by reference and overwrites it on failure, hence the named variable. The
  // second argument asks for simulation.
  EXPECT_FALSE(driver_.Bind(name, false));
  EXPECT_EQ(name, "Invalid Driver");
  EXPECT_EQ(errors_, std::vector<long>{-1});
  EXPECT_EQ(binding_lines(), (std::vector<std::string>{"vd_copy_array not found in the DLL", "Invalid Driver"}));
  EXPECT_FALSE(driver_.loaded());
  EXPECT_EQ(fm::loaded_library_count(), base_loads_);
  // A failed Bind leaves no stale pointers into the freed library.
  EXPECT_EQ(driver_.entries().info, nullptr);
}

TEST_F(SdkDriverTest, MissingEntriesAreNamedAsTheControlKnowsThem) {
  // Hiding the one export vd_open costs three entries, since the two other open forms are reported
  // missing with it. An empty list means the entry is optional.
  struct Case {
    const char* hidden;
    std::vector<std::string> lines;
  } cases[] = {
      {"vd_open",
       {"vd_open not found in the DLL", "vd_open_id not found in the DLL", "vd_open_url not found in the DLL",
        "Invalid Driver"}},
      {"vd_strerr", {"X_vd_strerr not found in the DLL", "Invalid Driver"}},
      {"vd_set_data_mode", {}},  // optional
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hidden);
    // Brings back the entry hidden by the round before; otherwise vd_strerr would still be missing
    // in the last case, which expects no complaint.
    fm::library_seams_reset_for_test();
    fm::hide_library_entry_for_test("vd2s32.dll", c.hidden);
    log_.clear();
    std::string name = "vd2s32.dll";
    // The expected lines decide the result too: no complaints means that Bind must succeed.
    EXPECT_EQ(driver_.Bind(name, false), c.lines.empty());
    EXPECT_EQ(binding_lines(), c.lines);
  }
  // State left by the last case: the optional entry is null while its neighbour is bound, so a
  // caller has to test this pointer before using it.
  EXPECT_EQ(driver_.entries().set_data_mode, nullptr);
  EXPECT_NE(driver_.entries().get_data_mode, nullptr);
}

TEST_F(SdkDriverTest, OnlyBareNamesInTheDriversFolderLoad) {
  // The first two name a library that SetUp did install, so it is the path in the name that gets
  // them refused; the third is a bare name with no file behind it.
  for (const char* given : {"C:\\Windows\\System32\\vd2s32.dll", "..\\vd2s32.dll", "missing.dll"}) {
    SCOPED_TRACE(given);
    std::string name = given;
    EXPECT_FALSE(driver_.Bind(name, false));
    EXPECT_EQ(name, "Invalid Driver");
  }
  EXPECT_EQ(errors_.size(), 3u);
  fm::fail_library_load_for_test("vd2s32.dll");
  std::string name = "vd2s32.dll";
  EXPECT_FALSE(driver_.Bind(name, false));
  EXPECT_EQ(name, "Invalid Driver");
}

TEST_F(SdkDriverTest, SimulationBindsNothing) {
  std::string name = "vd2s32.dll";
  // False is no error here: the name stays as given and no code is reported, unlike a failed bind.
  EXPECT_FALSE(driver_.Bind(name, true));
  EXPECT_EQ(name, "vd2s32.dll");
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(log_.text(), "Link2DLL\n***** SIMULATING *****");
  EXPECT_EQ(driver_.ChangeBoard(DeviceTarget{}, name, 1, true, rates_), 0);
  EXPECT_TRUE(vdsim::call_log().empty());
}

TEST_F(SdkDriverTest, TheOpenFormFollowsTheLibraryAndTheDeviceName) {
  // The same device "5" gives the same open call on both libraries but connection kind 1 on
  // vd7sim.dll and 0 on vd9sim.dll, so the kind depends on the library as well as the target.
  struct Case {
    const char* library;
    DeviceTarget target;
    const char* open_call;
    int kind;
  } cases[] = {
      {"vd2s32.dll", {}, "vd_open(0)", 0},
      {"vd7sim.dll", {false, false, 5, "5", 0}, "vd_open(1, 5)", 1},
      {"vd9sim.dll", {false, false, 5, "5", 0}, "vd_open(1, 5)", 0},
      {"vd2s32.dll", {false, true, 0, "myhost", 0}, "vd_open(2, \"myhost\")", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    std::string name = c.library;
    ASSERT_TRUE(driver_.Bind(name, false));
    // Binding over an earlier library closes it first, so the log is cleared after Bind to make
    // entry 0 belong to ChangeBoard.
    vdsim::clear_call_log();
    // A value no case expects, so a match proves that this round's ChangeBoard set the kind.
    rates_.connection_kind = -1;
    EXPECT_EQ(driver_.ChangeBoard(c.target, name, 1, false, rates_), 0);
    const auto calls = vdsim::call_log();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "vd_close()");
    // Index 3 because closing, reading the data mode and writing it back come before the open.
    EXPECT_EQ(calls[3], c.open_call);
    EXPECT_EQ(rates_.connection_kind, c.kind);
    EXPECT_EQ(rates_.model_code, 230);
    EXPECT_TRUE(rates_.board_info_valid);
  }
}

TEST_F(SdkDriverTest, DefaultOpenTraceAndTheRulesAfterOpen) {
  std::string name = "vd2s32.dll";
  ASSERT_TRUE(driver_.Bind(name, false));
  log_.clear();
  // Differs from the 16 MHz the open sets, so the saved clock and the new one can be told apart
  // below.
  rates_.clock = 14745600;
  EXPECT_EQ(driver_.ChangeBoard(DeviceTarget{}, name, 1, false, rates_), 0);
  // 74565 is 0x12345 in decimal, the serial number checked at the end.
  EXPECT_EQ(log_.text(),
            "ChangeBoard\nVD_CLOSE\niWSASTARTUP= 1\nVD_OPEN\nVD_OPEN returns 0\nVD_OPEN ok, entering VD_INFO\n"
            "VD_INFO\nDeviceName 230\nInfoBoardID 74565");
  EXPECT_EQ(vdsim::call_log_text(),
            "vd_close()\nvd_get_data_mode()\nvd_set_data_mode(0)\nvd_open(0)\nvd_info(214)");
  // Model 230: 250 kHz and 64 when no burst rate was put; the clock was set to 16 MHz by the open.
  EXPECT_EQ(rates_.saved_clock, 14745600);
  EXPECT_EQ(rates_.clock, 16000000);
  EXPECT_EQ(rates_.max_burst_rate, 250000);
  EXPECT_EQ(rates_.min_burst_count, 64);
  EXPECT_EQ(driver_.info().model_code(), 230);
  EXPECT_EQ(driver_.info().serial(), 0x00012345u);
}

TEST_F(SdkDriverTest, AFailedOpenIsReturnedAndStopsBeforeTheBlock) {
  vdsim::Settings s = vdsim::settings();
  s.open_result = 21;
  vdsim::set_settings(s);
  std::string name = "vd7sim.dll";
  ASSERT_TRUE(driver_.Bind(name, false));
  log_.clear();
  // Set beforehand so that finding it false shows the failed open cleared it.
  rates_.board_info_valid = true;
  EXPECT_EQ(driver_.ChangeBoard(DeviceTarget{false, false, 5, "5", 0}, name, 1, false, rates_), 21);
  EXPECT_EQ(log_.lines().back(), "VD_OPEN failed");
  EXPECT_FALSE(rates_.board_info_valid);
  EXPECT_EQ(rates_.model_code, 0) << "no rules after a failed open";
  // The open is the last call, so vd_info was not asked.
  EXPECT_EQ(vdsim::call_log().back(), "vd_open(1, 5)");
}

TEST_F(SdkDriverTest, ASerialOpenOnlyLogsItsResultAndTakesTheSerialModel) {
  vdsim::Settings s = vdsim::settings();
  // The same kind of non-zero result that ends the open in the test above is only logged for a
  // serial target.
  s.open_result = 1;
  vdsim::set_settings(s);
  std::string name = "vd2s32.dll";
  ASSERT_TRUE(driver_.Bind(name, false));
  log_.clear();
  // 0x3103 is the 12547 in the log line. The model comes from the last field, 101, not from the
  // 230 the simulator would report.
  const DeviceTarget serial{true, false, 0x3103, "COM3 101", 101};
  EXPECT_EQ(driver_.ChangeBoard(serial, name, 1, false, rates_), 0);
  EXPECT_NE(log_.text().find("VD_OPEN_SERIAL 12547\nVD_OPEN_SERIAL Returns 1"), std::string::npos);
  EXPECT_EQ(rates_.connection_kind, 2);
  EXPECT_EQ(rates_.model_code, 101);
  EXPECT_TRUE(rates_.board_info_valid);
}

TEST_F(SdkDriverTest, WsaStartupSetsOrClearsDataModeBitsFourAndFive) {
  // Bits 4 and 5 together are 0x30: with 0 they are added, 0x01 to 0x31, with 1 they are removed,
  // 0x31 to 0x01. Bit 0 survives both ways.
  struct Case {
    int before;
    int wsastartup;
    int after;
  } cases[] = {{0x0001, 0, 0x0031}, {0x0031, 1, 0x0001}};
  std::string name = "vd2s32.dll";
  ASSERT_TRUE(driver_.Bind(name, false));
  for (const Case& c : cases) {
    // Plants the mode straight in the simulator, where ChangeBoard reads it back before changing
    // it.
    vd_set_data_mode(c.before);
    EXPECT_EQ(driver_.ChangeBoard(DeviceTarget{}, name, c.wsastartup, false, rates_), 0);
    EXPECT_EQ(vdsim::stored().data_mode, c.after);
  }
}

TEST_F(SdkDriverTest, BindingAgainClosesAndFreesTheFirstLibrary) {
  std::string name = "vd2s32.dll";
  ASSERT_TRUE(driver_.Bind(name, false));
  // The device has to be open first, or the closing done by the second Bind could not be seen.
  ASSERT_EQ(driver_.ChangeBoard(DeviceTarget{}, name, 1, false, rates_), 0);
  EXPECT_TRUE(vdsim::stored().open);
  name = "vd7sim.dll";
  ASSERT_TRUE(driver_.Bind(name, false));
  // One library above the baseline, not two: the first was freed when the second was bound.
  EXPECT_EQ(fm::loaded_library_count(), base_loads_ + 1);
  EXPECT_FALSE(vdsim::stored().open);
}

}  // namespace
