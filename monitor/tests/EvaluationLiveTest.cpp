// The evaluation on the loaded windows: every control and procedure it names is found and takes what it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/engine/AveragingFeed.h"
#include "monitor/engine/EngineWindow.h"
#include "monitor/engine/Extinction.h"
#include "monitor/engine/VitalSigns.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/win/MessageBox.h"

namespace pulsara {
namespace {

struct EvaluationLive : testing::ProgramTest {
  std::vector<std::string> boxes;
  void SetUp() override {
    ProgramTest::SetUp();
    start();
    testing::settle_diagram();
    fm::forms::clear_runtime_errors();
    fm::dialog_reset();
    fm::dialog_set_handler([this](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      if (r.kind != "MessageBox") return false;
      boxes.push_back(r.text);
      a.button = IDOK;
      return true;
    });
  }
  static std::string text(const char* form, const char* control, const char* member = "Text") {
    return fm::forms::get(fm::forms::form(form)->control(control), member).to_text().value_or("?");
  }
};

TEST_F(EvaluationLive, TheEngineWindowsProceduresAndTheEvaluationsControls) {
  EngineWindow& engine = *engine_window();
  Globals& g = globals();
  // The start-up's method and etas, late-bound as the other windows call it.
  fm::forms::call(fm::forms::form("Form1"), "CompCoeffForCurrent", 0.5f, 0.5f);
  EXPECT_EQ(text("Form1", "Text37") + " " + text("Form1", "Text38") + " " + text("Form1", "Text39") + " " +
                text("Form1", "Text40"),
            "0.81 0.09 0.24 0.3");
  EXPECT_EQ(text("Form1", "Text33"), "0");  // no sensor chosen yet

  spo2_from_extinction(engine, engine.controls(), 0.8903836f, 1);
  EXPECT_EQ(text("Form1", "Label12", "Caption"), "77.1");

  // A whole evaluation: without a signal the code is 6 on the three windows.
  g.TailSensor = g.LimbSensor = true;
  engine.IRPulse = 450;  // the infrared rate alone
  engine.firstcalcHR = true;
  evaluate_vitals(engine, g, engine.controls(), VitalsWindow{});
  EXPECT_EQ(engine.bad_pulse, 6);
  for (const char* form : {"Form4", "Form9", "Form10"}) EXPECT_EQ(text(form, "Text12"), "6-Lost Signal") << form;
  EXPECT_EQ(text("Form4", "CStripChart1", "PlotBackground"), std::to_string(0x004040));
  EXPECT_EQ(text("Form4", "CScope1", "Caption"), "Pulse and Breath Distention");
  // The smoothing ran on the monitor window.
  EXPECT_EQ(g.SmoothHeartRate, 450.0f);
  EXPECT_EQ(text("Form4", "Text7"), "450 bpm");

  // The feed ends an automatic run: the diagnostics window is told to write (no file chosen here).
  g.AveragingActive = g.AutoRunActive = true;
  g.AverageSeconds = 0.1f;
  g.LimbSensor = false;
  fm::forms::call(fm::forms::form("Form1"), "FeedAveragingDiagnostics", 0.12f, std::int32_t{0});
  EXPECT_FALSE(g.AveragingActive);
  EXPECT_EQ(text("Form11", "Command1", "Caption"), "Run New Diagnostics");
  EXPECT_EQ(text("Form11", "Text15"), "na");
  EXPECT_FALSE(g.AutoRunActive);
  EXPECT_EQ(boxes, std::vector<std::string>{"No diagnostic file has been chosen"});
  EXPECT_TRUE(fm::forms::runtime_errors().empty()) << fm::forms::runtime_errors().front();
}

}  // namespace
}  // namespace pulsara
