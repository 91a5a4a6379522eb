// The control loop's procedures on the program's windows: late-bound on the engine window, their puts reaching
// the switches, sliders and analog outputs, and the pump that notices the engine window going.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "monitor/engine/EngineWindow.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/devlib/Simulator.h"
#include "platform/forms/LateBound.h"

namespace pulsara {
namespace {

using fm::ComPtr;
using fm::Variant;

struct LiveLoop : testing::ProgramTest {
  void SetUp() override {
    ProgramTest::SetUp();
    start();
    testing::settle_diagram();
  }
  static ComPtr<fm::forms::Form> form1() { return fm::forms::form("Form1"); }
  static Variant member(const char* control, const char* name) {
    return fm::forms::get(form1()->control_object(control), name);
  }
};

TEST_F(LiveLoop, TransampPastTheTopRestartsTheUnitFromItsLowestStep) {
  Globals& g = globals();
  g.TailSensor = true;
  g.RedDCGoalPreset = g.IRDCGoalPreset = 4.0f;
  EngineWindow& e = *engine_window();
  e.currentgain = 5;
  e.RedDCGoal = e.IRDCGoal = 2.0f;
  e.pulse.RedDCMean = 0.2f;
  for (const char* bit : {"CToggleSwitch1", "CToggleSwitch2", "CToggleSwitch3", "CToggleSwitch4"})
    fm::forms::put(form1()->control_object(bit), "Value", true);
  fm::forms::put(form1()->control_object("CSlider2"), "ValueIn", 0.3f);
  fm::devlib::clear_write_log();

  fm::forms::call(form1(), "Transamp", true);

  EXPECT_TRUE(fm::forms::form("Form19")->visible());
  EXPECT_EQ(e.currentgain, 1.0f);
  EXPECT_EQ(e.RedDCGoal, 4.0f);
  EXPECT_EQ(e.IRDCGoal, 4.0f);
  EXPECT_EQ(member("Text3", "Text").to_text(), "1");
  EXPECT_EQ(member("CSlider1", "ValueOut").to_r8(), 1.0);
  EXPECT_EQ(member("CSlider2", "ValueOut").to_r8(), 1.0);
  std::string switches;
  for (int n = 1; n <= 8; ++n)
    switches += member(("CToggleSwitch" + std::to_string(n)).c_str(), "Value").to_bool().value() ? "1" : "0";
  EXPECT_EQ(switches, "00000001");
  // The amplifier bits off (switch 5 is bit 7), both drives by their sliders' wires and directly, the AC gain bits
  // to the tail's start setting, then step 1 (bit 4).
  EXPECT_EQ(fm::devlib::write_log_text(),
            "DBitOut b0 port10 bit7 0 @-1 eff0\nDBitOut b0 port10 bit6 0 @-1 eff0\n"
            "DBitOut b0 port10 bit5 0 @-1 eff0\nDBitOut b0 port10 bit4 0 @-1 eff0\n"
            "AOut b0 ch1 65535 @-1 eff0\nAOut b0 ch0 65535 @-1 eff0\n"
            "AOut b0 ch0 65535 @-1 eff0\nAOut b0 ch1 65535 @-1 eff0\n"
            "DBitOut b0 port10 bit0 0 @-1 eff0\nDBitOut b0 port10 bit1 0 @-1 eff0\n"
            "DBitOut b0 port10 bit2 0 @-1 eff0\nDBitOut b0 port10 bit3 0 @-1 eff0\n"
            "DBitOut b0 port10 bit7 0 @-1 eff0\nDBitOut b0 port10 bit6 0 @-1 eff0\n"
            "DBitOut b0 port10 bit5 0 @-1 eff0\nDBitOut b0 port10 bit4 1 @-1 eff0\n");
}

TEST_F(LiveLoop, GainCorectionFactorIsASingleOrTheRuntimesError) {
  const Variant factor = fm::forms::call(form1(), "GainCorectionFactor", 1.0f, 60.0f);
  EXPECT_EQ(factor.vt, VT_R4);
  EXPECT_EQ(factor.fltVal, 3.4628568f);
  // Where the correction's denominator rounds to 0.
  float pulse = 32.0f;
  while (static_cast<float>(1.4959 * std::exp(-0.7435 * (pulse / 60))) != 1.0f) pulse = std::nextafter(pulse, 40.0f);
  try {
    fm::forms::call(form1(), "GainCorectionFactor", 1.0f, pulse);
    ADD_FAILURE() << "no error";
  } catch (const fm::DispatchException& e) {
    EXPECT_EQ(static_cast<std::uint32_t>(e.scode()), 0x800A000Bu);
    EXPECT_NE(e.description().find("Division by zero"), std::string::npos) << e.description();
  }
}

// A message handled inside the pump unloads the engine window: the pump says so.
TEST_F(LiveLoop, ThePumpTellsWhenTheEngineWindowWentInsideIt) {
  WNDCLASS wc{};
  wc.lpszClassName = "ControlLoopTestUnloader";
  wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg == WM_USER) fm::forms::form("Form1")->Unload(fm::forms::kFormCode, /*forced*/ true);
    return DefWindowProc(h, msg, w, l);
  };
  RegisterClass(&wc);
  const HWND unloader = CreateWindow(wc.lpszClassName, "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  LiveControls live;
  EXPECT_TRUE(live.pump_messages());
  PostMessage(unloader, WM_USER, 0, 0);
  EXPECT_FALSE(live.pump_messages());
  DestroyWindow(unloader);
}

}  // namespace
}  // namespace pulsara
