// The engine window: its public members late-bound, the stages' way to the controls (live and recorded), and
// the User blocks that run the stages.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "monitor/engine/EngineWindow.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"

namespace pulsara {
namespace {

using fm::ComPtr;
using fm::Variant;

using Engine = testing::ProgramTest;

ComPtr<fm::forms::Form> form1() { return fm::forms::form("Form1"); }

// ---- Public members ----------------------------------------------------------------------------------------------

TEST_F(Engine, PublicMembersAreDeclaredInOrderWithTheirTypes) {
  struct Case {
    const char* name;
    DISPID dispid;
    VARTYPE type;
  };
  const Case cases[] = {
      {"NewSpO2", 1, VT_R4},       {"IRPulse", 2, VT_R4},        {"REDWave", 3, VT_R4},
      {"IRWave", 4, VT_R4},        {"RedEHb", 5, VT_R4},         {"RedEHbO2", 6, VT_R4},
      {"IREHb", 7, VT_R4},         {"IREHbO2", 8, VT_R4},        {"FFTNewSpO2", 9, VT_R4},
      {"pulse_amp", 10, VT_R4},    {"BreathRate", 11, VT_R4},    {"AveragedSpO2", 12, VT_R4},
      {"OLdCalAveragedSpO2", 13, VT_R4}, {"RedDCGoal", 14, VT_R4}, {"IRDCGoal", 15, VT_R4},
      {"currentgain", 16, VT_R4},  {"TASTATE", 17, VT_I4},       {"DCOFFSET", 18, VT_R4},
      {"blSpO2", 19, VT_R4},       {"redDCdeltaThres", 20, VT_R4}, {"IrDCdeltaThres", 21, VT_R4},
      {"averagePulse", 22, VT_R4}, {"bad_pulse", 23, VT_I4},     {"filespike", 24, VT_R4},
      {"FFTHR", 25, VT_R4},        {"firstcalcPD", 26, VT_BOOL}, {"firstcalcBD", 27, VT_BOOL},
      {"firstcalcHR", 28, VT_BOOL}, {"firstcalcSpO2", 29, VT_BOOL}, {"firstcalcRR", 30, VT_BOOL},
      {"Goldenbreath", 31, VT_R4}, {"WOB", 32, VT_R4},           {"GoldenWOB", 33, VT_R4},
      {"waitforcalc", 34, VT_I4},  {"redDCOK", 35, VT_BOOL},     {"irDCOK", 36, VT_BOOL},
  };
  ComPtr<fm::forms::Form> f = form1();
  ASSERT_TRUE(f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fm::dispid_of(f.get(), c.name), c.dispid);
    const Variant fresh = fm::forms::get(f, c.name);
    EXPECT_EQ(fresh.vt, c.type);
    EXPECT_EQ(fresh.to_r8().value_or(-1), 0);  // zero or False when made
  }
  // A put has no effect on any other member.
  fm::forms::put(f, "IRWave", 905.5f);
  for (const Case& c : cases) {
    if (std::string(c.name) == "IRWave") continue;
    EXPECT_EQ(fm::forms::get(f, c.name).to_r8().value_or(-1), 0) << c.name;
  }
  EXPECT_EQ(engine_window()->IRWave, 905.5f);
}

TEST_F(Engine, PutsAreConvertedToTheDeclaredTypeAndNamesIgnoreCase) {
  ComPtr<fm::forms::Form> f = form1();
  fm::forms::put(f, "FFTHR", 90);
  const Variant hr = fm::forms::get(f, "FFTHR");
  EXPECT_EQ(hr.vt, VT_R4);
  EXPECT_EQ(hr.fltVal, 90.0f);
  fm::forms::put(f, "firstcalcPD", std::int32_t{1});
  const Variant first = fm::forms::get(f, "firstcalcPD");
  EXPECT_EQ(first.vt, VT_BOOL);
  EXPECT_EQ(first.boolVal, VARIANT_TRUE);
  EXPECT_TRUE(engine_window()->firstcalcPD);
  fm::forms::put(f, "bad_pulse", 7.0);
  EXPECT_EQ(fm::forms::get(f, "bad_pulse").vt, VT_I4);
  EXPECT_EQ(engine_window()->bad_pulse, 7);
  EXPECT_EQ(fm::dispid_of(f.get(), "NEWSPO2"), 1);
  Variant none;
  EXPECT_EQ(fm::forms::try_get(f.get(), "NoSuchMember", &none), DISP_E_UNKNOWNNAME);
  // The procedures are members too.
  EXPECT_EQ(fm::dispid_of(f.get(), "RestartClearBuffers"), 100);
  EXPECT_EQ(fm::forms::try_call(f.get(), "Transamp", std::vector<Variant>{Variant(true)}), S_OK);
}

// ---- The stages' controls --------------------------------------------------------------------------------------

// A stage as the engine's stages use the controls: an option read, a text and a scope put.
constexpr ControlName kText33{"Form1", "Text33"};
constexpr ControlName kScope2{"Form3", "CScope2"};

void sample_stage(EngineControls& c) {
  c.set_text(kText33, c.motion_rejection() ? "rejecting" : "open");
  fm::SafeArray data = fm::SafeArray::create(VT_R8, {{2, 0}, {3, 0}});
  c.put_scope_data(kScope2, Variant(std::move(data)));
  c.set_text(kText33, c.motion_rejection() ? "still rejecting" : "still open");
}

TEST_F(Engine, AStageLeavesTheSameWritesOnRecordedAndLiveControls) {
  RecordingControls recorded;
  recorded.script(controls::MotionRejection, "Value", Variant(true));
  sample_stage(recorded);
  EXPECT_EQ(recorded.trace(),
            "Form1.Text33.Text = \"rejecting\", Form3.CScope2.Data = array(0 to 1)(0 to 2), "
            "Form1.Text33.Text = \"still rejecting\"");

  prepare();
  std::vector<std::string> live;
  form1()->on("Text33_Change", [&live](fm::forms::EventArgs&) {
    live.push_back(EngineControls::describe(kText33, "Text", fm::forms::get(form1()->control("Text33"), "Text")));
  });
  load();
  testing::settle_diagram();
  fm::forms::put(fm::forms::form("Form4")->control_object("CheckBox2"), "Value", true);
  fm::forms::clear_runtime_errors();
  LiveControls on_windows;
  sample_stage(on_windows);
  EXPECT_TRUE(fm::forms::runtime_errors().empty());
  // The scope takes its data without a word back; the texts are the windows' own.
  std::vector<std::string> expected = recorded.writes();
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(live, expected);
  // Unchecked, the live read follows.
  fm::forms::put(fm::forms::form("Form4")->control_object("CheckBox2"), "Value", false);
  EXPECT_FALSE(on_windows.motion_rejection());
}

TEST_F(Engine, ALiveControlThatDoesNotExistIsARuntimeErrorOfTheCall) {
  start();
  testing::settle_diagram();
  LiveControls on_windows;
  EXPECT_THROW(on_windows.set_text({"Form1", "NoSuchBox"}, "x"), fm::DispatchException);
  EXPECT_THROW(on_windows.put_scope_data({"Form1", "Text33"}, Variant(1)), fm::DispatchException);
}

// ---- The User blocks' stages -----------------------------------------------------------------------------------

TEST_F(Engine, TheFrontEndStandInPassesTheChunkOnAsTheFirstFourRows) {
  fm::SafeArray chunk = fm::SafeArray::create(VT_R4, {{4, 0}, {3, 0}});
  for (LONG ch = 0; ch < 4; ++ch)
    for (LONG s = 0; s < 3; ++s) *chunk.at<float>({ch, s}) = float(10 * ch + s) + 0.5f;
  const std::optional<Variant> out = pass_chunk_on(Variant(std::move(chunk)));
  ASSERT_TRUE(out);
  ASSERT_EQ(out->vt, VT_ARRAY | VT_R8);
  EXPECT_EQ(EngineControls::describe(controls::User5, "Value", *out), "Form1.User5.Value = array(0 to 13)(0 to 2)");
  fm::SafeArray rows = fm::SafeArray::copy_of(out->parray);
  std::string text;
  for (LONG r : {0, 3, 4, 13}) text += std::to_string(*rows.at<double>({r, 2})) + " ";
  EXPECT_EQ(text, "2.500000 32.500000 0.000000 0.000000 ");
  // Not a chunk: nothing goes on.
  EXPECT_FALSE(pass_chunk_on(Variant(1.0)));
  EXPECT_FALSE(pass_chunk_on(Variant(fm::SafeArray::create(VT_R4, {{3, 0}, {5, 0}}))));
  EXPECT_FALSE(pass_chunk_on(Variant(fm::SafeArray::create_vector(VT_R4, 8))));
}

TEST_F(Engine, AStageThatThrowsIsReportedAndItsChunkGoesNoFurther) {
  prepare();
  std::vector<std::string> trace;
  form1()->on("User5_StatusReady", [&trace](fm::forms::EventArgs&) { trace.push_back("StatusReady"); });
  form1()->on("User5_ValidateGroup", [&trace](fm::forms::EventArgs&) { trace.push_back("ValidateGroup"); });
  load();
  testing::settle_diagram();
  EngineStages stages;
  int runs = 0;
  stages.front_end = [&](EngineState&, EngineControls&, const Variant& input) -> std::optional<Variant> {
    ++runs;
    trace.push_back("front end " + input.to_text().value_or("?"));
    if (runs == 2) throw std::runtime_error("chunk refused");
    return Variant(runs);
  };
  engine_window()->set_stages(stages);
  fm::forms::clear_runtime_errors();
  const ComPtr<IDispatch> user5 = form1()->control_object("User5");
  for (int chunk = 1; chunk <= 3; ++chunk) fm::forms::put(user5, "InputX", chunk);
  std::string joined;
  for (const std::string& t : trace) joined += (joined.empty() ? "" : ", ") + t;
  EXPECT_EQ(joined, "front end 1, StatusReady, front end 2, ValidateGroup, front end 3, StatusReady");
  ASSERT_EQ(fm::forms::runtime_errors().size(), 1u);
  EXPECT_EQ(fm::forms::runtime_errors()[0], "Form1.User5_RunBlock (front end): 0x80004005 chunk refused");
  EXPECT_EQ(fm::forms::get(user5, "Value").to_i4(), 3);
}

}  // namespace
}  // namespace pulsara
