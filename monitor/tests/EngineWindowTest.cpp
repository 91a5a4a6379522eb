// The engine window: its public members late-bound, the stages' way to the controls (live and recorded), and
// the User blocks that run the stages.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "monitor/engine/EngineWindow.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "testing/WireDebugLines.h"

namespace pulsara {
namespace {

using fm::ComPtr;
using fm::Variant;

using Engine = testing::ProgramTest;

// Drives Form1 from two sides, late-bound through IDispatch as other windows do and directly
// through engine_window(), and checks that both see the same state. Stage code runs against
// recorded controls and against the loaded windows, so its writes can be compared as text. Tests
// that need a handler or a recorder in place before the diagram runs call prepare(), install it
// and then load(); others go straight to start(). settle_diagram() follows where the wires' start
// values must be delivered before the test acts. The last tests read the layout back: block
// settings, wire order, and whether each wire finds its ends.
ComPtr<fm::forms::Form> form1() { return fm::forms::form("Form1"); }

// A value without a text form comes back as "?", so a bad read fails the comparison with a visible
// mark instead of dereferencing an empty optional.
std::string text_of(IDispatch* control, const char* member) {
  return fm::forms::get(control, member).to_text().value_or("?");
}

// ---- Public members ----------------------------------------------------------------------------------------------

TEST_F(Engine, PublicMembersAreDeclaredInOrderWithTheirTypes) {
  struct Case {
    const char* name;
    DISPID dispid;
    VARTYPE type;
  };
  // The numbers run from 1 to 36 without a gap, in declaration order. Inserting, removing or
  // moving a member shifts the ones after it, so a caller that kept a dispid would reach a
  // different member.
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
  // The trace names the member in each failure, since the checks below report just numbers and
  // types.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fm::dispid_of(f.get(), c.name), c.dispid);
    const Variant fresh = fm::forms::get(f, c.name);
    EXPECT_EQ(fresh.vt, c.type);
    // The fallback is -1, so a value that can't be converted fails here rather than passing as
    // zero.
    EXPECT_EQ(fresh.to_r8().value_or(-1), 0);  // zero or False when made
  }
  // A put has no effect on any other member.
  fm::forms::put(f, "IRWave", 905.5f);
  // The second pass catches two names that share one storage: IRWave now holds 905.5, and the
  // other 35 must still read zero.
  for (const Case& c : cases) {
    if (std::string(c.name) == "IRWave") continue;
    EXPECT_EQ(fm::forms::get(f, c.name).to_r8().value_or(-1), 0) << c.name;
  }
  // The late-bound put must land in the C++ field itself, not in a copy kept for IDispatch. 905.5
  // is exact in a float, so plain equality holds.
  EXPECT_EQ(engine_window()->IRWave, 905.5f);
}

TEST_F(Engine, PutsAreConvertedToTheDeclaredTypeAndNamesIgnoreCase) {
  ComPtr<fm::forms::Form> f = form1();
  // The integer 90 goes in and a VT_R4 comes back: the member's declared type decides, not the
  // type of the value put.
  fm::forms::put(f, "FFTHR", 90);
  const Variant hr = fm::forms::get(f, "FFTHR");
  EXPECT_EQ(hr.vt, VT_R4);
  EXPECT_EQ(hr.fltVal, 90.0f);
  // VARIANT_TRUE is -1, so the integer 1 has to be converted; stored bit for bit it would fail the
  // comparison below.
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
  // try_get hands back the HRESULT where get would not let the test look at it, so the code for an
  // unknown name can be checked exactly.
  EXPECT_EQ(fm::forms::try_get(f.get(), "NoSuchMember", &none), DISP_E_UNKNOWNNAME);
  // The procedures are members too.
  EXPECT_EQ(fm::dispid_of(f.get(), "RestartClearBuffers"), 100);
  // Just the dispatch is checked: the name resolves and two Boolean arguments are accepted. What
  // the procedure does with them is not looked at.
  EXPECT_EQ(fm::forms::try_call(f.get(), "adjustDCGoal", std::vector<Variant>{Variant(true), Variant(true)}), S_OK);
}

// ---- The stages' controls --------------------------------------------------------------------------------------

// A stage as the engine's stages use the controls: an option read, a text and a scope put.
constexpr ControlName kText33{"Form1", "Text33"};
constexpr ControlName kScope2{"Form3", "CScope2"};

// Taking the base class lets the same code run on recorded and live controls. The option is read
// again after the scope put, and each answer is turned into a text, so both reads show up in the
// writes.
void sample_stage(EngineControls& c) {
  c.set_text(kText33, c.motion_rejection() ? "rejecting" : "open");
  // Each pair is an element count and a lower bound: {2, 0} and {3, 0} appear in the trace as (0
  // to 1)(0 to 2).
  fm::SafeArray data = fm::SafeArray::create(VT_R8, {{2, 0}, {3, 0}});
  c.put_scope_data(kScope2, Variant(std::move(data)));
  c.set_text(kText33, c.motion_rejection() ? "still rejecting" : "still open");
}

TEST_F(Engine, AStageLeavesTheSameWritesOnRecordedAndLiveControls) {
  RecordingControls recorded;
  // The recorder has no window to ask, so the option's answer is scripted. It must match the check
  // box set for the live run below, or the texts would differ.
  recorded.script(controls::MotionRejection, "Value", Variant(true));
  sample_stage(recorded);
  EXPECT_EQ(recorded.trace(),
            "Form1.Text33.Text = \"rejecting\", Form3.CScope2.Data = array(0 to 1)(0 to 2), "
            "Form1.Text33.Text = \"still rejecting\"");

  // The handler goes in between prepare() and load(), and the list is not cleared afterwards. The
  // final comparison therefore also requires that loading and the diagram's start change Text33
  // not once.
  prepare();
  std::vector<std::string> live;
  form1()->on("Text33_Change", [&live](fm::forms::EventArgs&) {
    // describe() words the change as the recorder words its writes, which is what makes the two
    // lists comparable as strings.
    live.push_back(EngineControls::describe(kText33, "Text", fm::forms::get(form1()->control("Text33"), "Text")));
  });
  load();
  testing::settle_diagram();
  // Form4's CheckBox2 is the control behind motion_rejection() on the live side, and is set to the
  // recorder's scripted answer.
  fm::forms::put(fm::forms::form("Form4")->control_object("CheckBox2"), "Value", true);
  // Errors left from loading are dropped, so the check after the stage speaks for the stage alone.
  fm::forms::clear_runtime_errors();
  LiveControls on_windows;
  sample_stage(on_windows);
  EXPECT_TRUE(fm::forms::runtime_errors().empty());
  // The scope takes its data without a word back; the texts are the windows' own.
  std::vector<std::string> expected = recorded.writes();
  // The recorder holds three writes; index 1 is the scope put, which raises no Text33 change.
  // Removing it leaves the two texts in order.
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(live, expected);
  // Unchecked, the live read follows.
  fm::forms::put(fm::forms::form("Form4")->control_object("CheckBox2"), "Value", false);
  // The same LiveControls object answered True during the stage, so the option is read from the
  // window at each call and not remembered.
  EXPECT_FALSE(on_windows.motion_rejection());
}

TEST_F(Engine, ALiveControlThatDoesNotExistIsARuntimeErrorOfTheCall) {
  start();
  testing::settle_diagram();
  LiveControls on_windows;
  // The two cases differ: the first control can't be found, while the second exists but is a text
  // box that must refuse the scope put. Both have to reach the caller as an exception, not be
  // dropped silently.
  EXPECT_THROW(on_windows.set_text({"Form1", "NoSuchBox"}, "x"), fm::DispatchException);
  EXPECT_THROW(on_windows.put_scope_data({"Form1", "Text33"}, Variant(1)), fm::DispatchException);
}

// A window unloaded and loaded again has new controls: the live controls find those, not the ones that went.
TEST_F(Engine, LiveControlsLookAgainAfterAWindowReloads) {
  start();
  testing::settle_diagram();
  const ControlName box{"Form3", "Text6"};
  const ComPtr<fm::forms::Form> form3 = fm::forms::form("Form3");
  // One object serves the whole test on purpose: a control pointer kept inside it from the first
  // put would show up after the reload.
  LiveControls on_windows;
  on_windows.set_text(box, "before");
  EXPECT_EQ(text_of(form3->control("Text6").get(), "Text"), "before");
  // Holding this reference keeps the old control alive, so its address can't be reused for the new
  // one. Without it the inequality check after the reload could fail by chance.
  const ComPtr<IDispatch> first = form3->control("Text6");
  ASSERT_EQ(form3->Unload(fm::forms::kFormCode, /*forced*/ true), S_OK);
  // While the window is unloaded the put must throw, even though the old Text6 still exists
  // through the reference above.
  EXPECT_THROW(on_windows.set_text(box, "unloaded"), fm::DispatchException);
  ASSERT_EQ(form3->Load(), S_OK);
  testing::settle_diagram();
  ASSERT_NE(form3->control("Text6").get(), first.get());
  on_windows.set_text(box, "after");
  EXPECT_EQ(text_of(form3->control("Text6").get(), "Text"), "after");
}

// ---- The User blocks' stages -----------------------------------------------------------------------------------

TEST_F(Engine, AStageThatThrowsIsReportedAndItsChunkGoesNoFurther) {
  // The block reports a chunk's outcome through its events, so both handlers and the stage write
  // into one list, which then shows their order.
  prepare();
  std::vector<std::string> trace;
  form1()->on("User5_StatusReady", [&trace](fm::forms::EventArgs&) { trace.push_back("StatusReady"); });
  form1()->on("User5_ValidateGroup", [&trace](fm::forms::EventArgs&) { trace.push_back("ValidateGroup"); });
  load();
  testing::settle_diagram();
  EngineStages stages;
  int runs = 0;
  // The lambda holds references to runs and trace, so both must outlive the last chunk put below.
  // The counter goes up before the throw, which means the refused chunk is counted too.
  stages.front_end = [&](EngineState&, EngineControls&, const Variant& input) -> std::optional<Variant> {
    ++runs;
    trace.push_back("front end " + input.to_text().value_or("?"));
    if (runs == 2) throw std::runtime_error("chunk refused");
    return Variant(runs);
  };
  // The stage is installed after the diagram has settled, so the start's own chunks can't advance
  // the counter.
  engine_window()->set_stages(stages);
  fm::forms::clear_runtime_errors();
  trace.clear();  // the diagram's start
  const ComPtr<IDispatch> user5 = form1()->control_object("User5");
  for (int chunk = 1; chunk <= 3; ++chunk) fm::forms::put(user5, "InputX", chunk);
  std::string joined;
  for (const std::string& t : trace) joined += (joined.empty() ? "" : ", ") + t;
  // Each put runs its chunk to the end before the next one starts. Chunk 2 gets no StatusReady,
  // just ValidateGroup, and chunk 3 runs normally: a throw stops its own chunk and leaves the
  // block working.
  EXPECT_EQ(joined, "front end 1, StatusReady, front end 2, ValidateGroup, front end 3, StatusReady");
  ASSERT_EQ(fm::forms::runtime_errors().size(), 1u);
  // A plain C++ exception is reported as E_FAIL, 0x80004005, followed by its what() text, with the
  // event and the stage named in front.
  EXPECT_EQ(fm::forms::runtime_errors()[0], "Form1.User5_RunBlock (front end): 0x80004005 chunk refused");
  // The stage returns its run count, so 3 is the third chunk's result; the refused second one was
  // counted but left no value.
  EXPECT_EQ(fm::forms::get(user5, "Value").to_i4(), 3);
}


// ---- The layout: blocks, plain controls, wires -----------------------------------------------------------------

// As loaded: the diagram's start has not run yet (it puts Constant1's range on both LED drives).
TEST_F(Engine, TheBlocksCarryTheirStoredSettings) {
  prepare();
  // The start-up's writes go to a recording, so the blocks keep what the layout stores.
  engine_window()->set_controls(std::make_unique<RecordingControls>());
  load();
  struct Setting {
    const char* control;
    const char* member;
    const char* value;
  };
  // Expected values are the properties' text forms, so numbers, flags and captions fit one table.
  // A changed format, such as 0.20 for 0.2, would fail as well as a changed value.
  const Setting settings[] = {
      {"AnalogInScan1", "LowChannel", "0"},       {"AnalogInScan1", "HighChannel", "3"},
      {"AnalogInScan1", "CountPerChannel", "217"}, {"AnalogInScan1", "RateIn", "300"},
      {"AnalogInScan1", "Range", "0"},            {"AnalogInScan1", "BackgroundMode", "-1"},
      {"AnalogInScan1", "ContinuousMode", "-1"}, {"AnalogInScan1", "ConvertData", "-1"},
      {"AnalogInScan1", "BurstMode", "0"},    {"AnalogInScan1", "ExternalTrigger", "0"},
      {"AnalogInScan1", "CaptureCount", "217"},   {"AnalogInScan1", "DataFormat", "1"},
      {"AnalogInScan1", "YieldInterval", "1"},
      {"AnalogOut1", "Board", "0"},   {"AnalogOut1", "Channel", "0"}, {"AnalogOut1", "Range", "101"},
      {"AnalogOut2", "Board", "0"},   {"AnalogOut2", "Channel", "1"}, {"AnalogOut2", "Range", "101"},
      {"AnalogOut3", "Board", "1"},   {"AnalogOut3", "Channel", "0"}, {"AnalogOut3", "Range", "100"},
      {"AnalogOut4", "Channel", "7"}, {"AnalogOut5", "Channel", "5"}, {"AnalogOut6", "Channel", "1"},
      {"AnalogOut7", "Channel", "3"}, {"AnalogOut8", "Channel", "2"}, {"AnalogOut8", "Board", "1"},
      {"AnalogOut9", "Channel", "4"}, {"AnalogOut9", "Board", "0"},   {"AnalogOut9", "Range", "100"},
      {"DigitalBitOut1", "Port", "10"}, {"DigitalBitOut1", "BitNumber", "0"}, {"DigitalBitOut4", "BitNumber", "3"},
      {"DigitalBitOut5", "BitNumber", "8"}, {"DigitalBitOut6", "BitNumber", "7"}, {"DigitalBitOut9", "BitNumber", "4"},
      {"CFIRFilter1", "LowFrequencyCutoff", "0.2"},   {"CFIRFilter2", "HighFrequencyCutoff", "0.032"},
      {"CFIRFilter3", "LowFrequencyCutoff", "0.004"}, {"CFIRFilter4", "HighFrequencyCutoff", "0.122"},
      {"CFIRFilter4", "NumOfCoeff", "64"}, {"CFIRFilter1", "FilterType", "0"}, {"CFIRFilter3", "WindowType", "3"},
      {"Count1", "InitialValue", "1"}, {"Count1", "IncrementValue", "1"}, {"Count1", "DisplayFormat", "0"},
      {"FMMultiply1", "InputY", "-1"}, {"FMAdd3", "InputX", "1"}, {"FMDivide2", "InputX", "1"},
      {"CSlider3", "Caption", "View Compression"}, {"CSlider3", "MinValue", "10"}, {"CSlider3", "MaxValue", "100"},
      {"CKnob1", "Caption", "Y Scale"}, {"CKnob1", "MinValue", "0.001"}, {"CKnob2", "MinValue", "-2.5"},
      {"CToggleSwitch3", "Caption", "Bit 2"}, {"CToggleSwitch5", "Caption", "p28"},
      {"CToggleSwitch1", "OnLabel", "Closed"}, {"CToggleSwitch4", "OffLabel", "Open"},
      // A lamp lit shows the first text, dark the second; the infrared rail lamp's one text serves both.
      {"CLed3", "OnLabel", "IR Against Rail"}, {"CLed3", "OffLabel", "IR Against Rail"},
      {"CLed4", "OnLabel", "Red Against Rail"}, {"CLed4", "OffLabel", "Red"},
      {"CLed5", "OnLabel", "Pulses<>XX%"}, {"CLed5", "OffLabel", "Pulses = XX%"},
      {"CommandButton3", "Caption", "File Marker"}, {"CommandButton4", "Caption", "(Re)Start Recording"},
      {"TextBox1", "Text", "RTstore.txt"}, {"Label2", "Caption", "Filename:"},
      {"Text35", "Text", "0.8"}, {"Text36", "Text", "0.8"}, {"Text27", "Text", "0"}, {"Text28", "Text", "0"},
      {"Text3", "Text", ""}, {"Text14", "Text", "Text14"}, {"Text1", "Text", "Text1"},
      {"Command3", "Caption", "TRENDS"}, {"Label13", "Caption", "Pulse Rate"},
      {"Label38", "Caption", "Cal Slope Method with G * (sqr(3)/sqr(2)):"},
  };
  // The assertion stops the test at a missing control, before its null pointer would be read from.
  for (const Setting& s : settings) {
    const ComPtr<IDispatch> control = form1()->control(s.control);
    ASSERT_TRUE(control) << s.control;
    EXPECT_EQ(text_of(control.get(), s.member), s.value) << s.control << "." << s.member;
  }
  const Variant constant = fm::forms::get(form1()->control("Constant1"), "Value");
  // The type is compared first because lVal is the union member that belongs to VT_I4.
  EXPECT_EQ(constant.vt, VT_I4);
  EXPECT_EQ(constant.lVal, 114);
  // The second argument is the index within a control array, whose elements share one name.
  EXPECT_EQ(text_of(form1()->control("Label3", 3).get(), "Caption"), "ir small");
  EXPECT_EQ(text_of(form1()->control("Label9", 2).get(), "Caption"), "R5 Cal");
  EXPECT_EQ(text_of(form1()->control("Label11", 7).get(), "Caption"), "-");
  for (const char* outside : {"FFTX1", "SortX1", "Label12", "NumericText10", "CLed5", "CBarMeter2", "CStripChart3"})
    EXPECT_TRUE(form1()->control(outside)) << outside;
}

// The working wires by element, in creation order.
std::vector<ComPtr<IDispatch>> working_wires() {
  // The wires are one control array, sharing the name "wire" and differing by Index. The order of
  // controls() is kept, because the next test compares it element by element.
  std::vector<ComPtr<IDispatch>> wires;
  for (const ComPtr<IDispatch>& c : form1()->controls())
    if (text_of(c.get(), "Name") == "wire") wires.push_back(c);
  return wires;
}

TEST_F(Engine, TheWorkingWiresAreTheTablesInItsOrder) {
  start();
  testing::settle_diagram();
  const std::vector<ComPtr<IDispatch>> wires = working_wires();
  // An assertion, since the order and the counts below mean little with another number of wires.
  ASSERT_EQ(wires.size(), 128u);
  std::string order;
  for (const ComPtr<IDispatch>& w : wires) order += text_of(w.get(), "Index") + " ";
  EXPECT_EQ(order,
            "127 126 125 124 123 122 121 120 119 118 85 117 116 28 27 115 2 114 113 112 111 68 109 92 89 110 57 "
            "56 55 54 108 107 106 105 104 103 102 101 84 60 100 99 98 97 88 77 65 76 96 95 94 93 91 90 87 80 79 "
            "83 73 69 67 66 86 82 81 78 75 74 72 71 70 64 63 62 61 59 58 53 52 51 50 49 1 0 48 47 46 45 44 43 30 "
            "42 41 40 17 16 15 14 13 12 11 3 39 38 37 36 35 34 33 32 31 29 26 25 24 23 22 21 20 19 18 10 9 8 7 6 "
            "5 4 ");
  const ComPtr<IDispatch> scan_to_front_end = form1()->control("wire", 2);
  // A source is written as event, colon, value member. The trigger is the same event without the
  // part from the colon on.
  EXPECT_EQ(text_of(scan_to_front_end.get(), "Source"), "Form1.AnalogInScan1.DataReady:Value");
  EXPECT_EQ(text_of(scan_to_front_end.get(), "Trigger"), "Form1.AnalogInScan1.DataReady");
  EXPECT_EQ(text_of(scan_to_front_end.get(), "Sink"), "Form1.User5.InputX");
  EXPECT_EQ(text_of(scan_to_front_end.get(), "SourceGroup"), "1");
  // The windows served: cursors to the monitor's User1, results to Form3, else the source's window.
  std::map<std::string, int> served;
  std::set<std::string> flags;
  for (const ComPtr<IDispatch>& w : wires) {
    const std::string source = text_of(w.get(), "Source"), sink = text_of(w.get(), "Sink");
    // The first match wins, so the sink is looked at before the source: a wire into
    // Form4.User1.InputX counts as a cursor whatever window it starts from. Wire 2, from
    // Form1.AnalogInScan1 to Form1.User5, matches none of the sink rules and falls to Form1.
    const std::string key = sink == "Form4.User1.InputX"                                   ? "cursors"
                            : sink.rfind("Form3.", 0) == 0                                  ? "Form3"
                            : sink.rfind("Form5.", 0) == 0 || source.rfind("Form5.", 0) == 0 ? "Form5"
                                                                                            : source.substr(0, source.find('.'));
    ++served[key];
    // The three flags are joined as text, "0" + "-1" + "0". A set with a single entry then proves
    // that the wires agree on them.
    flags.insert(text_of(w.get(), "Beep") + text_of(w.get(), "Enabled") + text_of(w.get(), "OneShotEnabled"));
    EXPECT_EQ(text_of(w.get(), "Trigger"), source.substr(0, source.find(':'))) << source;
  }
  std::string counts;
  // The map hands out its keys in byte order, which puts Form11 before Form3 and the lower-case
  // cursors last. The eight counts add up to the 128 wires.
  for (const auto& [window, n] : served) counts += window + " " + std::to_string(n) + ", ";
  EXPECT_EQ(counts, "Form1 40, Form11 3, Form3 7, Form4 2, Form5 3, Form6 65, Form8 3, cursors 5, ");
  EXPECT_EQ(flags, std::set<std::string>{"0-10"});  // Beep False, Enabled True, OneShotEnabled False
}

// Every window loaded, the first Initialize binds the whole program's wires: each finds its blocks. The start
// then delivers every value it sends; what it leaves waiting (for a click, a cursor, a file) is the stranded
// count alone.
TEST_F(Engine, InitializeBindsEveryWireToTheLoadedWindows) {
  // The listener has to exist before start(), since binding happens there and its complaints would
  // otherwise be missed.
  fm::testing::WireDebugLines lines;
  ASSERT_TRUE(lines.listening());
  start();
  EXPECT_EQ(lines.lines(), std::vector<std::string>()) << lines.joined();
  // Binding and running are judged separately: the first must be silent, while the second may
  // leave one line.
  lines.clear();
  EXPECT_EQ(testing::settle_diagram(), 1);
  // No line at all is accepted too. The pattern leaves the number open, so the test doesn't fix
  // how many wires are waiting.
  ASSERT_LE(lines.lines().size(), 1u) << lines.joined();
  for (const std::string& line : lines.lines())
    EXPECT_TRUE(std::regex_match(line, std::regex("There are [0-9]+ wires stranded in an invalid state!"))) << line;
}

}  // namespace
}  // namespace pulsara
