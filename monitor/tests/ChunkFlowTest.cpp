// The engine window's wiring at work: the chunks of the scan through the User blocks' stages to the diagnostic
// window's scopes, and the value chains outside the chunk (the knobs, sliders and switches, the constant, the
// file markers), on the phantom unit and the virtual clock. Test stages stand in for the engine's own.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "monitor/engine/EngineWindow.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/com/SafeArray.h"
#include "platform/devlib/Devlib.h"
#include "platform/devlib/Simulator.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/UserControl.h"

namespace pulsara {
namespace {

using fm::ComPtr;
using fm::Variant;

// What the front end hands the pulse stage: 14 rows of doubles, one column per sample of the chunk.
std::optional<Variant> fourteen_rows_like(const Variant& chunk) {
  LONG low = 0, high = -1;
  if (!chunk.is_array() || !chunk.parray || FAILED(SafeArrayGetLBound(chunk.parray, 2, &low)) ||
      FAILED(SafeArrayGetUBound(chunk.parray, 2, &high)))
    return std::nullopt;
  return Variant(fm::SafeArray::create(VT_R8, {{14, 0}, {ULONG(high - low + 1), 0}}));
}

struct ChunkFlow : testing::ProgramTest {
  std::vector<std::string> trace;
  bool watching_wires = false;

  void SetUp() override {
    ProgramTest::SetUp();
    fm::devlib::use_builtin("default");  // board 0 is the measurement unit, its inputs the phantom
  }
  void log(const std::string& what) { trace.push_back(what); }
  // The trace so far, one line each; then it starts again.
  std::string taken() {
    std::string out;
    for (const std::string& t : trace) out += t + "\n";
    trace.clear();
    return out;
  }
  // Before load: the events named ("Form1.User4_RunBlock") go to the trace as "User4.RunBlock" (Form1's) or
  // "Form3.CScope2.DataReady", with what `shown` adds.
  void listen(std::initializer_list<const char*> events, std::function<std::string()> shown = {}) {
    for (const char* e : events) {
      const std::string text(e);
      const std::string form = text.substr(0, text.find('.')), rest = text.substr(text.find('.') + 1);
      std::string line = (form == "Form1" ? "" : form + ".") + rest;
      line[line.rfind('_')] = '.';
      fm::forms::form(form)->on(rest, [this, line, shown](fm::forms::EventArgs&) {
        log(shown ? line + " " + shown() : line);
      });
    }
  }
  // Before load: while watching_wires, every delivery of the engine window's working wires, "to Sink = value".
  void listen_to_wires() {
    fm::forms::form("Form1")->on("wire", "Action", [this](fm::forms::EventArgs& a) {
      if (!watching_wires) return;
      const std::string sink = text(control("Form1", "wire", a.index), "Sink");
      log("to " + sink + " = " + a.arg(0).to_text().value_or("?"));
    });
  }
  static ComPtr<IDispatch> control(const char* form, const char* name, int index = -1) {
    return fm::forms::form(form)->control(name, index);
  }
  static std::string text(const ComPtr<IDispatch>& c, const char* member) {
    return fm::forms::get(c, member).to_text().value_or("?");
  }
  static void click(const char* form, const char* button) {
    fm::forms::constituent_as<fm::forms::CommandButton>(control(form, button).get(), "Command1")->click();
  }
  void start_program() {
    load();
    testing::settle_diagram();
    trace.clear();
    fm::devlib::clear_write_log();
    fm::forms::clear_runtime_errors();
  }
};

// The analog and bit writes on the boards since the log was cleared: "AOut b0 ch0 2048", "DBitOut b0 port10 bit4 1".
std::string board_writes() {
  std::string out;
  for (const fm::devlib::WriteRecord& w : fm::devlib::write_log()) {
    using K = fm::devlib::WriteKind;
    if (w.kind != K::AOut && w.kind != K::DBitOut) continue;  // the ports' set-up
    out += std::string(w.kind == K::AOut ? "AOut" : "DBitOut") + " b" + std::to_string(w.board) +
           (w.kind == K::AOut ? " ch" + std::to_string(w.channel) : " port" + std::to_string(w.channel)) +
           (w.bit >= 0 ? " bit" + std::to_string(w.bit) : "") + " " + std::to_string(w.value) + "\n";
  }
  return out;
}

// ---- The chunk -------------------------------------------------------------------------------------------------

// A one-dimensional array of 32-bit floats that says where it came from: {stage, chunk}.
Variant tagged(int stage, int chunk) {
  fm::SafeArray a = fm::SafeArray::create(VT_R4, {{2, 0}});
  *a.at<float>({0}) = float(stage);
  *a.at<float>({1}) = float(chunk);
  return Variant(std::move(a));
}

std::string tag_of(const Variant& v) {
  if (v.vt != (VT_ARRAY | VT_R4) || !v.parray) return "not tagged";
  fm::SafeArray a = fm::SafeArray::copy_of(v.parray);
  return std::to_string(int(*a.at<float>({0}))) + "/" + std::to_string(int(*a.at<float>({1})));
}

// Whether the block's InputX (DISPID 1) counts as valid now.
std::string input_of(const ControlName& user) {
  const Variant v = fm::forms::get(fm::forms::form(user.form)->control(user.name), "PropertyValid", 1);
  return std::string(user.name) + (v.boolVal ? " valid" : " invalid");
}

// The monitor window's Start/Reset starts the scan; from inside the fifth front end, its Pause stops it. The
// test's pulse stage puts User1's value in chunks 1, 2 and 5 and a breath signal into User4 in chunks 2 and 4:
// only those chunks go on to the pulse spectrum and to the breath stage, each with what was put in that chunk.
// The first wire of the scan's ring marks both inputs invalid before it delivers (the first chunk finds them
// invalid from the start); User4's is valid again once the second wire has delivered.
TEST_F(ChunkFlow, EveryChunkRunsTheStagesInTheWiresOrder) {
  prepare();
  listen({"Form1.User5_InvalidateGroup", "Form1.User4_InvalidateGroup", "Form1.User1_StatusReady",
          "Form1.User1_ValidateGroup", "Form1.User2_StatusReady", "Form1.User4_RunBlock",
          "Form1.User4_StatusReady", "Form1.User4_ValidateGroup", "Form1.User3_StatusReady",
          "Form3.CScope1_DataReady", "Form3.CScope2_DataReady", "Form3.CScope3_DataReady",
          "Form3.CScope4_DataReady"});
  start_program();
  int chunk = 0;
  EngineStages stages;
  stages.front_end = [&](EngineState&, EngineControls&, const Variant& in) -> std::optional<Variant> {
    ++chunk;
    log(std::to_string(chunk) + ": front end " + EngineControls::describe(controls::User5, "InputX", in) + ", " +
        input_of(controls::User5) + ", " + input_of(controls::User4) + ", rate shown " +
        text(control("Form1", "NumericText3"), "Text"));
    if (chunk == 5) click("Form4", "CommandButton2");
    return fourteen_rows_like(in);
  };
  stages.pulse = [&](EngineState&, EngineControls& c, const Variant& in) -> std::optional<Variant> {
    log("pulse stage " + EngineControls::describe(controls::User1, "InputX", in));
    if (chunk == 2 || chunk == 4) c.put_value(controls::User4, tagged(4, chunk));
    if (chunk == 1 || chunk == 2 || chunk == 5) return tagged(1, chunk);
    return std::nullopt;
  };
  stages.pulse_spectrum = [&](EngineState&, EngineControls&, const Variant& in) -> std::optional<Variant> {
    log("pulse spectrum " + tag_of(in));
    return std::nullopt;
  };
  stages.breath = [&](EngineState&, EngineControls&, const Variant& in) -> std::optional<Variant> {
    log("breath stage " + tag_of(in) + ", " + input_of(controls::User4));
    return tagged(3, chunk);
  };
  engine_window()->set_stages(stages);

  click("Form4", "CommandButton1");
  log("scan returned");
  const std::string front_end = ": front end Form1.User5.InputX = array(0 to 3)(0 to 216), User5 valid, User4 invalid, "
                                "rate shown 300\npulse stage Form1.User1.InputX = array(0 to 13)(0 to 216)\n";
  const std::string ring = "User5.InvalidateGroup\nUser4.InvalidateGroup\n";
  const std::string pulse_spectrum = "User1.StatusReady\npulse spectrum 1/%\nForm3.CScope2.DataReady\n";
  const std::string no_pulse_spectrum = "User1.ValidateGroup\n";
  const std::string breath = "User4.RunBlock\nUser4.StatusReady\nbreath stage 4/%, User4 valid\nUser3.StatusReady\n"
                             "Form3.CScope3.DataReady\nForm3.CScope4.DataReady\n";
  const std::string no_breath = "User4.RunBlock\nUser4.ValidateGroup\n";
  auto in_chunk = [](std::string s, int n) {
    for (std::size_t at; (at = s.find('%')) != std::string::npos;) s.replace(at, 1, std::to_string(n));
    return s;
  };
  EXPECT_EQ(taken(), "1" + front_end + in_chunk(pulse_spectrum, 1) + no_breath +          //
                         ring + "2" + front_end + in_chunk(pulse_spectrum, 2) + in_chunk(breath, 2) +  //
                         ring + "3" + front_end + no_pulse_spectrum + no_breath +          //
                         ring + "4" + front_end + no_pulse_spectrum + in_chunk(breath, 4) +  //
                         ring + "5" + front_end + in_chunk(pulse_spectrum, 5) + no_breath + "scan returned\n");
  EXPECT_TRUE(fm::forms::runtime_errors().empty());
}

// A stage that throws stops its own chunk only: the error is reported with the stage's name, User5 validates
// instead of going on to the pulse stage, the scan's second wire still runs User4, and the next chunk flows.
TEST_F(ChunkFlow, AFrontEndThatThrowsLosesOnlyItsChunk) {
  prepare();
  listen({"Form1.User5_ValidateGroup", "Form1.User4_RunBlock"});
  start_program();
  int chunk = 0;
  EngineStages stages;
  stages.front_end = [&](EngineState&, EngineControls&, const Variant& in) -> std::optional<Variant> {
    log(std::to_string(++chunk) + ": front end");
    if (chunk == 3) click("Form4", "CommandButton2");
    if (chunk == 2) throw std::runtime_error("no chunk today");
    return fourteen_rows_like(in);
  };
  stages.pulse = [&](EngineState&, EngineControls&, const Variant&) -> std::optional<Variant> {
    log("pulse stage");
    return std::nullopt;
  };
  engine_window()->set_stages(stages);
  click("Form4", "CommandButton1");
  EXPECT_EQ(taken(), "1: front end\npulse stage\nUser4.RunBlock\n2: front end\nUser5.ValidateGroup\nUser4.RunBlock\n"
                     "3: front end\npulse stage\nUser4.RunBlock\n");
  EXPECT_EQ(fm::forms::runtime_errors(),
            std::vector<std::string>{"Form1.User5_RunBlock (front end): 0x80004005 no chunk today"});
}

// ---- Outside the chunk -----------------------------------------------------------------------------------------

// The deferred start: the re-output blocks and the bit on no wire run once with their stored values (AnalogOut9's
// channel is not on board 0: its own status says so), the switches send their bits, and the constant's range goes
// to the infrared drive, then to the red, each of which only then writes its slider's value. The blocks on no wire
// now count as wired: a put of theirs writes.
TEST_F(ChunkFlow, TheStartSendsTheConstantsRangeAndRunsTheBlocksOnNoWire) {
  prepare();
  listen_to_wires();
  // The engine's start-up writes to a recording: the blocks keep their stored boards and values.
  engine_window()->set_controls(std::make_unique<RecordingControls>());
  load();
  engine_window()->set_controls(nullptr);
  fm::devlib::clear_write_log();
  watching_wires = true;
  testing::settle_diagram();
  watching_wires = false;
  std::string ranges;
  for (const std::string& t : trace)
    if (t.find(".Range") != std::string::npos) ranges += t + "\n";
  EXPECT_EQ(ranges, "to Form1.AnalogOut2.Range = 114\nto Form1.AnalogOut1.Range = 114\n");
  for (const char* drive : {"AnalogOut1", "AnalogOut2"}) EXPECT_EQ(text(control("Form1", drive), "Range"), "114");
  // The drives wait for their range: they write (0 V) once the constant has run, after the switches' bits.
  WORD zero = 0;
  ASSERT_EQ(fmFromEngUnits(0, 114, 0.0f, &zero), 0);
  const std::string drives = "AOut b0 ch1 " + std::to_string(zero) + "\nAOut b0 ch0 " + std::to_string(zero) + "\n";
  EXPECT_EQ(board_writes(),
            "AOut b1 ch0 0\nAOut b1 ch7 0\nAOut b1 ch5 0\nAOut b1 ch1 0\nAOut b1 ch3 0\nAOut b1 ch2 0\n"
            "DBitOut b0 port10 bit8 0\n"
            "DBitOut b0 port10 bit0 0\nDBitOut b0 port10 bit1 0\nDBitOut b0 port10 bit2 0\nDBitOut b0 port10 bit3 0\n"
            "DBitOut b0 port10 bit7 0\nDBitOut b0 port10 bit6 0\nDBitOut b0 port10 bit5 0\nDBitOut b0 port10 bit4 0\n" +
                drives);
  EXPECT_NE(text(control("Form1", "AnalogOut9"), "StatusCode"), "0");
  // From then on the program's own puts write: a re-output value, the bit other windows set.
  fm::devlib::clear_write_log();
  fm::forms::put(control("Form1", "AnalogOut3"), "Value", 2.5);
  fm::forms::put(control("Form1", "DigitalBitOut5"), "BitValue", true);
  WORD level = 0;
  ASSERT_EQ(fmFromEngUnits(1, 100, 2.5f, &level), 0);
  EXPECT_EQ(board_writes(), "AOut b1 ch0 " + std::to_string(level) + "\nDBitOut b0 port10 bit8 1\n");
  EXPECT_TRUE(fm::forms::runtime_errors().empty());
}

// The strip charts' bounds: -scale + offset to scale + offset, on the engine window's three and the diagnostic
// window's. An offset goes to the upper bound first, then the lower; each bound reaches the diagnostic window's
// chart before the engine window's (those wires were made earlier), those in the order 3, 2, 1.
TEST_F(ChunkFlow, TheKnobsSetTheBoundsOfEveryStripChart) {
  prepare();
  listen_to_wires();
  start_program();
  struct Case {
    float scale, offset;
    const char* bounds;
  };
  const Case cases[] = {{1, 0, "-1 to 1"}, {5, -2.5f, "-7.5 to 2.5"}, {0.5f, 2.5f, "2 to 3"}};
  for (const Case& c : cases) {
    fm::forms::put(control("Form1", "CKnob1"), "ValueIn", c.scale);
    fm::forms::put(control("Form1", "CKnob2"), "ValueIn", c.offset);
    for (const auto& [form, chart] : {std::pair{"Form1", "CStripChart1"}, {"Form1", "CStripChart2"},
                                      {"Form1", "CStripChart3"}, {"Form3", "CStripChart1"}}) {
      const ComPtr<IDispatch> strip = control(form, chart);
      EXPECT_EQ(text(strip, "YMin") + " to " + text(strip, "YMax"), c.bounds)
          << form << "." << chart << " at scale " << c.scale << ", offset " << c.offset;
    }
  }
  watching_wires = true;
  fm::forms::put(control("Form1", "CKnob2"), "ValueIn", 1.0f);
  EXPECT_EQ(taken(),
            "to Form1.FMAdd2.InputY = 1\nto Form3.CStripChart1.YMax = 1.5\nto Form1.CStripChart3.YMax = 1.5\n"
            "to Form1.CStripChart2.YMax = 1.5\nto Form1.CStripChart1.YMax = 1.5\nto Form1.FMAdd1.InputY = 1\n"
            "to Form3.CStripChart1.YMin = 0.5\nto Form1.CStripChart3.YMin = 0.5\nto Form1.CStripChart2.YMin = 0.5\n"
            "to Form1.CStripChart1.YMin = 0.5\n");
  EXPECT_TRUE(fm::forms::runtime_errors().empty());
}

// The view compression: the slider's value reaches the adder before the divider (the adder's wire was made
// first). The adder's 1 + c goes back into the slider while the slider's own run is still firing: the slider
// takes the value (ValueOut c + 1) without a second run, so the chain ends after one pass. The divider's wire,
// firing next, reads ValueOut then: every chart is spaced 1 / (c + 1).
TEST_F(ChunkFlow, TheCompressionSliderEndsOneAboveTheValuePut) {
  prepare();
  listen({"Form1.CSlider3_DataReady"}, [] { return text(control("Form1", "CSlider3"), "ValueOut"); });
  listen({"Form1.FMAdd3_StatusReady"}, [] { return text(control("Form1", "FMAdd3"), "Value"); });
  listen({"Form1.FMDivide2_StatusReady"}, [] { return text(control("Form1", "FMDivide2"), "Value"); });
  start_program();
  fm::forms::put(control("Form1", "CSlider3"), "ValueIn", 42.0f);
  const std::string spacing = Variant(1.0 / 43).to_text().value_or("?");
  EXPECT_EQ(taken(), "CSlider3.DataReady 42\nFMAdd3.StatusReady 43\nFMDivide2.StatusReady " + spacing + "\n");
  EXPECT_EQ(text(control("Form1", "CSlider3"), "ValueOut"), "43");
  for (const auto& [form, chart] : {std::pair{"Form1", "CStripChart1"}, {"Form1", "CStripChart2"},
                                    {"Form1", "CStripChart3"}, {"Form3", "CStripChart1"}})
    EXPECT_EQ(fm::forms::get(control(form, chart), "XSpacing").to_r8(), double(float(1.0 / 43))) << form << "." << chart;
}

// The red reference drives the red LED (board 0, channel 0) at the range the constant set; the amplifier
// switches set their bits of port 10 (switch 8 bit 4, switch 5 bit 7).
TEST_F(ChunkFlow, TheSlidersAndSwitchesDriveTheUnit) {
  prepare();
  start_program();
  fm::forms::put(control("Form1", "CSlider2"), "ValueIn", 0.5f);
  fm::forms::put(control("Form1", "CSlider1"), "ValueIn", 0.25f);
  fm::forms::put(control("Form1", "CToggleSwitch8"), "Value", true);
  fm::forms::put(control("Form1", "CToggleSwitch5"), "Value", true);
  fm::forms::put(control("Form1", "CToggleSwitch8"), "Value", false);
  WORD half = 0, quarter = 0;
  ASSERT_EQ(fmFromEngUnits(0, 114, 0.5f, &half), 0);
  ASSERT_EQ(fmFromEngUnits(0, 114, 0.25f, &quarter), 0);
  EXPECT_EQ(board_writes(), "AOut b0 ch0 " + std::to_string(half) + "\nAOut b0 ch1 " + std::to_string(quarter) +
                                "\nDBitOut b0 port10 bit4 1\nDBitOut b0 port10 bit7 1\nDBitOut b0 port10 bit4 0\n");
  EXPECT_TRUE(fm::forms::runtime_errors().empty());
}

// File markers: each click counts one up in NumericText1. "(Re)Start Recording" sends the file name to the
// writer first, then resets the count, whose own run shows 0; the next marker shows 1 again.
TEST_F(ChunkFlow, FileMarkersCountAndTheRestartSendsTheNameThenResets) {
  prepare();
  listen({"Form1.Count1_StatusReady"}, [] {
    return text(control("Form1", "Count1"), "Value") + ", file name \"" +
           text(control("Form1", "FMWriteFile1"), "FileName") + "\"";
  });
  listen({"Form1.TextBox1_DataReady"});
  start_program();
  std::string shown;
  for (int i = 0; i < 3; ++i) {
    click("Form1", "CommandButton3");
    shown += text(control("Form1", "NumericText1"), "Text") + " ";
  }
  EXPECT_EQ(shown, "1 2 3 ");
  click("Form1", "CommandButton4");
  EXPECT_EQ(text(control("Form1", "NumericText1"), "Text"), "0");
  click("Form1", "CommandButton3");
  EXPECT_EQ(text(control("Form1", "NumericText1"), "Text"), "1");
  EXPECT_EQ(taken(),
            "Count1.StatusReady 1, file name \"\"\nCount1.StatusReady 2, file name \"\"\n"
            "Count1.StatusReady 3, file name \"\"\nTextBox1.DataReady\n"
            "Count1.StatusReady 0, file name \"RTstore.txt\"\nCount1.StatusReady 1, file name \"RTstore.txt\"\n");
  EXPECT_TRUE(fm::forms::runtime_errors().empty());
}

}  // namespace
}  // namespace pulsara
