// The engine window's start-up: the steps' writes in order, the start values, the boards found and bound, the unit
// number, the windows after the start, the message box of an unknown unit and what runs inside it, and a step
// that fails.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/engine/EngineStartup.h"
#include "monitor/engine/EngineWindow.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/com/Convert.h"
#include "platform/devlib/Simulator.h"
#include "platform/forms/Runtime.h"
#include "platform/services/Files.h"
#include "testing/PerTestSetup.h"

namespace pulsara {
namespace {

using fm::ComPtr;
using fm::Variant;

// The separator goes in only once the text is non-empty, so an empty list gives "". The tests use
// that as "nothing found" when they compare joined errors or mismatches.
std::string joined(const std::vector<std::string>& lines, const char* between = ", ") {
  std::string t;
  for (const std::string& l : lines) t += (t.empty() ? "" : between) + l;
  return t;
}

// The writes without the list items, each run of equal writes as one line with its count.
std::string compact(const std::vector<std::string>& writes) {
  // Runs are counted over the writes that are kept: a skipped list item neither ends a run nor
  // starts one, so equal writes on both sides of it still add up.
  std::vector<std::string> lines;
  std::string last;
  int count = 0;
  // With a count of zero nothing is pushed. That covers the first write, which has no run before
  // it, and an input with no writes left.
  auto flush = [&] {
    if (count) lines.push_back(count > 1 ? last + " x" + std::to_string(count) : last);
  };
  for (const std::string& w : writes) {
    if (w.find(".AddItem(") != std::string::npos) continue;
    if (w == last) {
      ++count;
      continue;
    }
    flush();
    last = w;
    count = 1;
  }
  // A run is stored only when a different write follows it, so the last one has to be stored here
  // or it would be lost.
  flush();
  return joined(lines, "\n");
}

// The start-up on its own: a fresh engine state and shared record, the controls recorded.
struct RecordedStartup : testing::PulsaraTest {
  // A run works on these three members by reference, so a test can set them up before run() and
  // read the results from them afterwards. GoogleTest builds a new fixture for each test, so
  // nothing carries over through them.
  EngineState engine;
  std::unique_ptr<Globals> shared = std::make_unique<Globals>();
  RecordingControls ui;

  // The base set-up comes first, then the built-in boards are chosen. A test that does not call
  // use_boards() therefore runs on the default scenario.
  void SetUp() override {
    PulsaraTest::SetUp();
    fm::devlib::use_builtin("default");
  }
  // The text is laid over the default scenario: a board it does not mention keeps its default,
  // which is why a case can change board 0 alone and still find the output unit on board 1. An
  // empty result means the text was accepted. A failed ASSERT here leaves only this helper, not
  // the test that called it.
  void use_boards(const std::string& scenario) {
    ASSERT_EQ(fm::devlib::use_scenario_text(scenario, "default"), "");
  }
  // An empty result means that the steps ran to the end, so the tests open with
  // ASSERT_FALSE(run()). A failure holds a value and stops the test there.
  std::optional<StartupFailure> run() {
    StartupContext context{engine, *shared, ui};
    return run_startup(context);
  }
  // The match is a plain substring anywhere in the write, in the order of writing. Include the dot
  // or the bracket where a shorter name is also the beginning of a longer one, as Combo1 is of
  // Combo10.
  std::vector<std::string> writes_of(const std::string& what) const {
    std::vector<std::string> found;
    for (const std::string& w : ui.writes())
      if (w.find(what) != std::string::npos) found.push_back(w);
    return found;
  }
};

// ---- The steps' writes -------------------------------------------------------------------------------------------

TEST_F(RecordedStartup, TheStepsWriteTheWindowsInTheirOrder) {
  ASSERT_FALSE(run());
  std::string lamp;
  // Each blink is 20001 equal writes of -1 and then 20001 of 0, which compact() folds into two
  // lines. Eight blinks make 8 x 2 x 20001 = 320016 writes, the number the test on the real
  // windows counts as lamp runs.
  for (int blink = 0; blink < 8; ++blink) lamp += "Form5.CLed1.Value = -1 x20001\nForm5.CLed1.Value = 0 x20001\n";
  // The whole sequence is compared as one text, so a write that is added, dropped or moved fails
  // here even when the final state would be the same. List items are left out by compact() and
  // have a test of their own.
  EXPECT_EQ(compact(ui.writes()),
            "Form1.Hide()\n"
            "Form5.Show()\n"
            "Form4.Check9.Value = 1\n"
            "Form4.Check9.Caption = \"Cruise Control ON\"\n"
            "Form4.CheckBox2.Value = -1\nForm4.CheckBox3.Value = -1\nForm4.CheckBox5.Value = -1\n"
            "Form4.CheckBox6.Value = -1\nForm4.CheckBox4.Value = 0\n"
            "Form1.CLed3.Value = 0\nForm1.CLed4.Value = 0\nForm1.CLed5.Value = 0\n"
            "Form4.Text12.Visible = 0\nForm9.Text12.Visible = 0\nForm10.Text12.Visible = 0\n"
            "Form5.Text1.Visible = 0\n"
            "Form1.Text14.Text = \"32030\"\n"
            "Form1.Label11(0).Caption = \"256\"\nForm1.Label11(1).Caption = \"507\"\n"
            "Form1.Label11(2).Caption = \"1257\"\nForm1.Label11(3).Caption = \"2522\"\n"
            "Form1.Label11(4).Caption = \"147\"\nForm1.Label11(5).Caption = \"294\"\n"
            "Form1.Label11(6).Caption = \"726\"\nForm1.Label11(7).Caption = \"1454\"\n"
            "Form1.AnalogInScan1.Board = 0\nForm1.AnalogOut1.Board = 0\nForm1.AnalogOut2.Board = 0\n"
            "Form1.DigitalBitOut1.Board = 0\nForm1.DigitalBitOut2.Board = 0\nForm1.DigitalBitOut3.Board = 0\n"
            "Form1.DigitalBitOut4.Board = 0\nForm1.DigitalBitOut5.Board = 0\nForm1.DigitalBitOut6.Board = 0\n"
            "Form1.DigitalBitOut7.Board = 0\nForm1.DigitalBitOut8.Board = 0\nForm1.DigitalBitOut9.Board = 0\n"
            "Form1.AnalogOut3.Board = 1\nForm1.AnalogOut4.Board = 1\nForm1.AnalogOut5.Board = 1\n"
            "Form1.AnalogOut6.Board = 1\nForm1.AnalogOut7.Board = 1\nForm1.AnalogOut8.Board = 1\n"
            "Form1.AnalogOut9.Board = 1\n"
            "Form1.AnalogInScan1.RateIn = 300\nForm1.AnalogInScan1.CountPerChannel = 217\n"
            "Form1.CSlider1.ValueIn = 0\nForm1.CSlider2.ValueIn = 0\n"
            "Form1.AnalogOut1.Value = 0\nForm1.AnalogOut2.Value = 0\n"
            "Form1.CToggleSwitch1.Value = 0\nForm1.CToggleSwitch2.Value = 0\nForm1.CToggleSwitch3.Value = 0\n"
            "Form1.CToggleSwitch4.Value = 0\nForm1.CToggleSwitch5.Value = 0\nForm1.CToggleSwitch6.Value = 0\n"
            "Form1.CToggleSwitch7.Value = 0\nForm1.CToggleSwitch8.Value = -1\n"
            "Form7.Combo5.Text = \"10\"\nForm7.Combo6.Text = \"120\"\nForm7.Combo7.Text = \"80\"\n"
            "Form7.Combo8.Text = \"40\"\nForm7.Combo1.Text = \"800\"\nForm7.Combo2.Text = \"900\"\n"
            "Form7.Combo3.Text = \"100\"\nForm7.Combo4.Text = \"450\"\nForm7.Combo9.Text = \"20 %\"\n"
            "Form7.Combo10.Text = \"100 %\"\nForm7.Combo11.Text = \"3.5\"\nForm7.Combo12.Text = \"7.5\"\n"
            "Form7.Check1.Value = 0\nForm7.Check2.Value = 0\nForm7.Check3.Value = 0\nForm7.Check4.Value = 0\n"
            "Form7.Check5.Value = 0\nForm7.Check6.Value = 0\nForm7.Check7.Value = 0\nForm7.Check8.Value = 0\n"
            "Form7.Check9.Value = 0\nForm7.Check10.Value = 0\n"
            "Form9.Label2.Visible = 0\n"
            "Form4.Text13(0).Text = \"\u00B5m\"\nForm6.Text13(0).Text = \"\u00B5m\"\n"
            "Form7.Label9(0).Caption = \"(\u00B5m)\"\n"
            "Form4.Label3.Visible = 0\n"
            "Form6.ForLoop1.Step = 0\nForm11.Option2.Value = -1\n" +
                lamp +
                "Form4.CSlider1.ValueIn = 2\n"
                "Form11.Timer1.Break = -1\nForm11.Timer1.TimerEnabled = 0\n"
                "Form11.Timer2.Break = -1\nForm11.Timer2.TimerEnabled = 0\n"
                "Form11.Option4.Value = -1\nForm11.Text2.Visible = 0\n"
                "Form1.CSlider3.ValueIn = 42\nForm1.CKnob1.ValueIn = 5");
}

// The items of one list, in order.
std::vector<std::string> items_of(const RecordingControls& ui, const std::string& combo) {
  std::vector<std::string> items;
  // The head runs through the opening quote, so Combo1 does not pick up the items of Combo10. The
  // two characters cut from the end are the closing quote and bracket: Form7.Combo10.AddItem("100
  // %") yields 100 %.
  const std::string head = "Form7." + combo + ".AddItem(\"";
  for (const std::string& w : ui.writes())
    if (w.starts_with(head)) items.push_back(w.substr(head.size(), w.size() - head.size() - 2));
  return items;
}

// Both ends are included when the step lands on them, and the sign of the step chooses the
// direction. The step must not be zero. For example, from 10 to 40 by 10 with " %" gives 10 %, 20
// %, 30 % and 40 %.
std::vector<std::string> numbers(int from, int to, int step, const char* after = "") {
  std::vector<std::string> n;
  for (int x = from; step > 0 ? x <= to : x >= to; x += step) n.push_back(std::to_string(x) + after);
  return n;
}

// Order counts as well as content: Combo11 runs downwards from 4.5 while Combo12 runs upwards from
// 5. The low and the high limit of one quantity share the same items, as Combo5 and Combo1 do.
TEST_F(RecordedStartup, TheAlarmListsHoldTheirNumbersAsTheLocaleWritesThem) {
  ASSERT_FALSE(run());
  std::vector<std::string> breath = numbers(40, 450, 10);
  // 35 does not fit the steps of ten, so it is put in front by hand. The list is then 35, 40, 50
  // and so on to 450.
  breath.insert(breath.begin(), "35");
  struct List {
    const char* combo;
    std::vector<std::string> items;
  };
  const List lists[] = {
      {"Combo1", numbers(0, 800, 5)},   {"Combo5", numbers(0, 800, 5)},   {"Combo2", numbers(90, 900, 10)},
      {"Combo6", numbers(90, 900, 10)}, {"Combo3", numbers(0, 100, 1)},   {"Combo7", numbers(0, 100, 1)},
      {"Combo4", breath},               {"Combo8", breath},               {"Combo10", numbers(70, 140, 10, " %")},
      {"Combo9", numbers(10, 40, 10, " %")},
      {"Combo11", {"4.5", "4", "3.5", "3", "2.5"}},
      {"Combo12", {"5", "5.5", "6", "6.5", "7", "7.5", "8", "8.5", "9", "9.5", "10"}},
  };
  for (const List& l : lists) EXPECT_EQ(joined(items_of(ui, l.combo)), joined(l.items)) << l.combo;
  // The counts check the expected lists themselves, since numbers() built them: 800 / 5 + 1 = 161,
  // (900 - 90) / 10 + 1 = 82, 100 + 1 = 101, and 42 tens plus the 35 make 43.
  EXPECT_EQ(items_of(ui, "Combo1").size(), 161u);
  EXPECT_EQ(items_of(ui, "Combo2").size(), 82u);
  EXPECT_EQ(items_of(ui, "Combo3").size(), 101u);
  EXPECT_EQ(items_of(ui, "Combo4").size(), 43u);
}

TEST_F(RecordedStartup, FractionsTakeTheLocalesDecimalSeparator) {
  // The locale has to be in force before run(), because the start-up turns the fractions into text
  // while it fills the lists and sets the chosen entries.
  fm::ScopedNumberLocale comma(fm::NumberLocale::decimal_comma());
  ASSERT_FALSE(run());
  // joined() also separates with a comma, but followed by a blank. The text therefore reads as
  // five items: 4,5 then 4 then 3,5 then 3 then 2,5.
  EXPECT_EQ(joined(items_of(ui, "Combo11")), "4,5, 4, 3,5, 3, 2,5");
  EXPECT_EQ(joined(writes_of("Combo11.Text")), "Form7.Combo11.Text = \"3,5\"");
  EXPECT_EQ(joined(writes_of("Combo12.Text")), "Form7.Combo12.Text = \"7,5\"");
  // A whole number with its percent sign has to stay as it is under the decimal comma.
  EXPECT_EQ(joined(writes_of("Combo10.AddItem(\"100")), "Form7.Combo10.AddItem(\"100 %\")");
}

// ---- Start values -------------------------------------------------------------------------------------------------

template <class T>
std::string text_of(const T& v) {
  // The types are told apart at compile time, with bool taken out first because std::to_chars does
  // not accept it. Strings get quotes, so an empty one still shows in a failure message.
  if constexpr (std::is_same_v<T, bool>) {
    return v ? "True" : "False";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "\"" + v + "\"";
  } else if constexpr (std::is_same_v<T, std::vector<float>>) {
    // A history is described by its length and its one common value, such as "256 x 1454". A
    // single element that differs turns the whole text into "mixed", so a partly filled history
    // cannot pass as a full one.
    for (float x : v)
      if (x != v.front()) return "mixed";
    return std::to_string(v.size()) + " x " + (v.empty() ? "" : text_of(v.front()));
  } else {
    // to_chars without a precision writes the shortest text that reads back as the same value,
    // independent of the locale. A float 1/7.5 thus becomes 0.13333334 and a double pi
    // 3.141592653589793. The buffer is not zero-terminated, so the string is built from the end
    // pointer.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
  }
}

// Anything but the start value.
template <class T>
void scribble(T& v, const std::string& start) {
  // A bool gets the opposite of its start value. The other types get fixed values that stand
  // nowhere in the table: a vector of two unequal elements reads as "mixed", and -7.25, cut to -7
  // in an integer, is negative while the numeric start values are not.
  if constexpr (std::is_same_v<T, bool>) v = start != "True";
  else if constexpr (std::is_same_v<T, std::string>) v = "scribbled";
  else if constexpr (std::is_same_v<T, std::vector<float>>) v = {1, 2};
  else v = static_cast<T>(-7.25);
}

// One row of the start-value table. The two functions hide the member's type and the record it
// lives in, so a test can loop over flags, numbers, strings and histories alike and compare them
// as text.
struct Field {
  std::string name;
  std::function<std::string(EngineState&, Globals&)> read;
  std::function<void(EngineState&, Globals&)> scribble;
  std::string start;
  bool shared;  // in the shared record, whose initialisers are the start values
};

// The accessor must return a reference to the member itself, as scribble() writes through it. The
// start text is captured as a bare pointer, so it has to outlive the returned Field; the table
// passes string literals.
template <class At>
Field field(const char* name, At at, const char* start, bool shared) {
  return Field{name, [at](EngineState& e, Globals& g) { return text_of(at(e, g)); },
               [at, start](EngineState& e, Globals& g) { scribble(at(e, g), start); }, start, shared};
}
// The member path also becomes the row's name in failure messages, as in "peaks.RedPeakState". The
// return type auto& is needed: with plain auto the lambda would hand back a copy and scribble()
// could not reach the member.
#define ENGINE(member, start) field(#member, [](auto& e, auto&) -> auto& { return e.member; }, start, false)
#define SHARED(member, start) field(#member, [](auto&, auto& g) -> auto& { return g.member; }, start, true)

// The limits here must agree with the texts the start-up puts into Form7. 20 % and 100 % are kept
// as 0.2 and 1, while 3.5 and 7.5 are kept as their inverses, 1/3.5 = 0.2857143 and 1/7.5 =
// 0.13333334. The gain histories are filled with 1454 and 2522, which are entries 7 and 3 of the
// gain table for the default unit. A new start value needs its row here, or the test below will
// not notice when it is missed.
std::vector<Field> start_values() {
  return {
      ENGINE(currentgain, "1"), ENGINE(RedDCGoal, "4"), ENGINE(IRDCGoal, "4"),
      ENGINE(peaks.RedPeakState, "\"between thresholds\""), ENGINE(peaks.IRPeakState, "\"between thresholds\""),
      SHARED(FileMarkerNumber, "0"), SHARED(TextRecording, "False"), SHARED(TextFileOpen, "False"),
      SHARED(AlarmSilenced, "False"),
      ENGINE(boards.InputBoardNumber, "0"), ENGINE(boards.OutputBoardNumber, "1"),
      SHARED(MonitoringHalted, "True"), SHARED(MonitoringPaused, "False"),
      SHARED(PulseDistentionLowLimit, "10"), SHARED(HeartRateLowLimit, "120"), SHARED(SpO2LowLimit, "80"),
      SHARED(BreathRateLowLimit, "40"), SHARED(PulseDistentionHighLimit, "800"), SHARED(HeartRateHighLimit, "900"),
      SHARED(SpO2HighLimit, "100"), SHARED(BreathRateHighLimit, "450"), SHARED(DistentionRatioHigh, "1"),
      SHARED(DistentionRatioLow, "0.2"), SHARED(RateRatioHighInverse, "0.13333334"),
      SHARED(RateRatioLowInverse, "0.2857143"),
      ENGINE(BreathRate, "0"), ENGINE(evaluation.PulseLostCountdown, "20"),
      ENGINE(evaluation.BlSpO2HoldCountdown, "8"), ENGINE(evaluation.NewSpO2HoldCountdown, "20"),
      ENGINE(evaluation.BreathRateStaleCount, "50"),
      ENGINE(breath.BreathDetectionReady, "False"), ENGINE(firstcalcPD, "False"), ENGINE(firstcalcBD, "False"),
      ENGINE(firstcalcHR, "False"), ENGINE(firstcalcSpO2, "False"), ENGINE(firstcalcRR, "False"),
      SHARED(FullRestartPending, "True"),
      ENGINE(pulse.BeatIntervalLimit, "240"), SHARED(ShowFilteredSignal, "True"),
      SHARED(Pi, "3.141592653589793"), SHARED(RecordIndex, "0"),
      ENGINE(statistics.IRGainHistory, "256 x 1454"), ENGINE(statistics.RedGainHistory, "256 x 2522"),
      SHARED(BreathRateLost, "False"), ENGINE(beat_rate.RedBeatAccepted, "True"),
      ENGINE(beat_rate.IRBeatAccepted, "True"), SHARED(CursorSettleBlocks, "0"),
      ENGINE(peaks.PulseDetectorSettleCount, "3"),
      SHARED(LowPulseDistentionAlarm, "False"), SHARED(LowHeartRateAlarm, "False"), SHARED(LowSpO2Alarm, "False"),
      SHARED(LowBreathRateAlarm, "False"), SHARED(HighPulseDistentionAlarm, "False"),
      SHARED(HighHeartRateAlarm, "False"), SHARED(HighSpO2Alarm, "False"), SHARED(HighBreathRateAlarm, "False"),
      SHARED(DistentionCompareAlarm, "False"), SHARED(RateCompareAlarm, "False"),
      SHARED(AlarmEntryInvalid, "False"), SHARED(RecorderFileError, "False"), SHARED(DiagSaveCancelled, "False"),
      ENGINE(waitforcalc, "0"),
      SHARED(SmoothWindowLong, "199"), SHARED(SmoothWindowShort, "99"),
      SHARED(AutoRunActive, "False"), SHARED(DiagnosticsStarted, "False"),
      SHARED(BreathingCutoff, "25"), SHARED(BothDCSwinging, "False"), ENGINE(redDCdeltaThres, "10"),
      ENGINE(IrDCdeltaThres, "10"),
      SHARED(ResetBeatHistory, "False"), SHARED(RedDCTolerance, "0.5"), SHARED(IRDCTolerance, "0.5"),
      SHARED(SuppressLightWarning, "False"), SHARED(MonitoringStopped, "False"),
  };
}
#undef ENGINE
#undef SHARED

// The start-up has to assign each listed value itself and not rely on what a new record holds. So
// the test spoils every field first, runs the steps and then reads everything back.
TEST_F(RecordedStartup, EveryStartValueIsGivenWhateverStoodThereBefore) {
  const std::vector<Field> fields = start_values();
  // The shared record's initialisers are the same start values.
  auto fresh = std::make_unique<Globals>();
  // The readers take both records, but the rows kept in this loop read only the shared one.
  EngineState unused;
  for (const Field& f : fields) {
    if (!f.shared) continue;
    EXPECT_EQ(f.read(unused, *fresh), f.start) << "initialiser of " << f.name;
  }

  for (const Field& f : fields) f.scribble(engine, *shared);
  // This guards the test itself: a field whose scribbled value equalled its start value would pass
  // below even if the start-up never set it.
  for (const Field& f : fields) ASSERT_NE(f.read(engine, *shared), f.start) << "not scribbled: " << f.name;
  ASSERT_FALSE(run());
  // Mismatches are gathered and compared once, so a single failure names each wrong field with the
  // value it holds.
  std::vector<std::string> wrong;
  for (const Field& f : fields)
    if (f.read(engine, *shared) != f.start) wrong.push_back(f.name + " = " + f.read(engine, *shared));
  EXPECT_EQ(joined(wrong), "");
  // The gain table is a std::array, for which text_of() has no form, so it is compared directly
  // and is not a row of the table.
  EXPECT_EQ(engine.control.UnitGainTable, (std::array<float, 8>{256, 507, 1257, 2522, 147, 294, 726, 1454}));
}

// ---- Boards --------------------------------------------------------------------------------------------------------

struct DetectionCase {
  // The name becomes part of the test's name, where GoogleTest allows only letters, digits and
  // underscores. The scenario holds just the lines that differ from the default boards.
  const char* name;
  const char* scenario;
  // 0 is also the number left when no unit is found, so a board number says something only
  // together with its found flag below.
  std::int32_t input_board, output_board;
  bool input_found, output_found;
  const char* status;  // the main menu's status line
  const char* boards;  // the Board puts, "block board" each
  bool message;        // the unknown unit's message box
};

// The fixture is already a GoogleTest class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in the Test base a second time.
struct Detection : RecordedStartup, ::testing::WithParamInterface<DetectionCase> {};

// Position 6 skips a window name of one digit with its dot, such as "Form1.", and 9 is the length
// of ".Board = ". So "Form1.AnalogOut3.Board = 1" becomes "AnalogOut3 1".
std::string board_puts(const std::vector<std::string>& writes) {
  std::vector<std::string> puts;
  for (const std::string& w : writes)
    if (const std::size_t at = w.find(".Board = "); at != std::string::npos)
      puts.push_back(w.substr(6, at - 6) + " " + w.substr(at + 9));
  return joined(puts, " ");
}

// The blocks bound to the input unit are not only inputs: the first two analog outputs and the
// nine digital bits go with it. The other seven analog outputs belong to the output unit.
constexpr const char* kInputsOnBoard0 =
    "AnalogInScan1 0 AnalogOut1 0 AnalogOut2 0 DigitalBitOut1 0 DigitalBitOut2 0 DigitalBitOut3 0 DigitalBitOut4 0 "
    "DigitalBitOut5 0 DigitalBitOut6 0 DigitalBitOut7 0 DigitalBitOut8 0 DigitalBitOut9 0";
constexpr const char* kOutputsOnBoard1 =
    "AnalogOut3 1 AnalogOut4 1 AnalogOut5 1 AnalogOut6 1 AnalogOut7 1 AnalogOut8 1 AnalogOut9 1";

TEST_P(Detection, TheHighestMatchingBoardOfEachModelIsBound) {
  const DetectionCase& c = GetParam();
  use_boards(c.scenario);
  ASSERT_FALSE(run());
  EXPECT_EQ(engine.boards.InputBoardNumber, c.input_board);
  EXPECT_EQ(engine.boards.OutputBoardNumber, c.output_board);
  // The flags separate a unit found on board 0 from none found. Without an output unit the number
  // is 0 and the flag is false, and no Board is written for its seven blocks.
  EXPECT_EQ(shared->InputUnitFound, c.input_found);
  EXPECT_EQ(shared->OutputUnitFound, c.output_found);
  // Only the input unit decides the status line: it is hidden when that unit is found and reads
  // "Pulsara not Detected" when it is not, even with an output unit present.
  EXPECT_EQ(joined(writes_of("Form5.Text1.")), c.status);
  EXPECT_EQ(board_puts(ui.writes()), c.boards);
  EXPECT_EQ(writes_of("MsgBox(").size(), c.message ? 1u : 0u);
  // The start-up went on to its end.
  EXPECT_EQ(joined(writes_of("Form1.CKnob1")), "Form1.CKnob1.ValueIn = 5");
}

// In the first case boards 0, 5 and 9 all match, under two model names, and 9 wins. A model name
// counts when the board's name begins with it, so "Vantor-AO8 Extra" matches and "XVantor-AI8P"
// does not. In the last case the absent boards and the failing fmAddBoard leave no unit at all, so
// no Board is written and the message box comes.
INSTANTIATE_TEST_SUITE_P(
    Boards, Detection,
    ::testing::Values(
        DetectionCase{"InputUnitsAtFiveAndNine",
                      "board.5.present = yes\nboard.5.name = Vantor-AI8P\nboard.9.present = yes\n"
                      "board.9.name = Vantor-AI8\nboard.9.unit = 00032030\n",
                      9, 1, true, true, "Form5.Text1.Visible = 0",
                      "AnalogInScan1 9 AnalogOut1 9 AnalogOut2 9 DigitalBitOut1 9 DigitalBitOut2 9 DigitalBitOut3 9 "
                      "DigitalBitOut4 9 DigitalBitOut5 9 DigitalBitOut6 9 DigitalBitOut7 9 DigitalBitOut8 9 "
                      "DigitalBitOut9 9 AnalogOut3 1 AnalogOut4 1 AnalogOut5 1 AnalogOut6 1 AnalogOut7 1 "
                      "AnalogOut8 1 AnalogOut9 1",
                      false},
        DetectionCase{"OnlyAnOutputUnit", "board.0.name = Other\n", 0, 1, false, true,
                      "Form5.Text1.Text = \"Pulsara not Detected\"", kOutputsOnBoard1, false},
        DetectionCase{"ModelNamesOnlyAtTheStart",
                      "board.1.name = Vantor-AO8 Extra\nboard.0.name = XVantor-AI8P\n", 0, 1, false, true,
                      "Form5.Text1.Text = \"Pulsara not Detected\"", kOutputsOnBoard1, false},
        DetectionCase{"NoOutputUnit", "board.1.name = Other\n", 0, 0, true, false, "Form5.Text1.Visible = 0",
                      kInputsOnBoard0, false},
        DetectionCase{"NoBoardAtAll",
                      "board.0.present = no\nboard.1.present = no\nboard.2.present = no\n"
                      "fault = fmAddBoard 1 1\nfault = fmAddBoard 2 1\nfault = fmAddBoard 3 1\n",
                      0, 0, false, false, "Form5.Text1.Text = \"Pulsara not Detected\"", "", true}),
    [](const ::testing::TestParamInfo<DetectionCase>& info) { return std::string(info.param.name); });

TEST_F(RecordedStartup, WithoutABoardTheUnitNumberIsZeroAndTheDefaultRowApplies) {
  use_boards(
      "board.0.present = no\nboard.1.present = no\nboard.2.present = no\n"
      "fault = fmAddBoard 1 1\nfault = fmAddBoard 2 1\nfault = fmAddBoard 3 1\n");
  ASSERT_FALSE(run());
  EXPECT_EQ(joined(writes_of("Text14")), "Form1.Text14.Text = \"0\"");
  // These eight values are the row used for an unknown unit number. They differ from the row of
  // 32030 in each place, so the comparison cannot pass by mistake with that row.
  EXPECT_EQ(engine.control.UnitGainTable, (std::array<float, 8>{264, 523, 1291, 2577, 153, 304, 747, 1494}));
  // The counts are exact: three attempts to add a board, and 100 names asked for although none is
  // found, so the search does not stop early at a gap.
  EXPECT_EQ(fm::devlib::call_count("fmAddBoard"), 3);
  EXPECT_EQ(fm::devlib::call_count("fmGetBoardName"), 100);
}

TEST_F(RecordedStartup, TheConfigurationFileIsRewrittenWithTheBoardsAndReadBack) {
  ASSERT_FALSE(run());
  const std::optional<std::string> text = fm::read_whole_file(fm::devlib::config_host_path("c:\\bwl\\fm.cfg"));
  ASSERT_TRUE(text);
  std::vector<std::string> boards;
  std::istringstream lines(*text);
  // Only the lines of present boards are kept, in file order, so the comparison does not depend on
  // the file's other entries.
  for (std::string line; std::getline(lines, line);)
    if (line.ends_with(".present = yes")) boards.push_back(line);
  EXPECT_EQ(joined(boards), "board.0.present = yes, board.1.present = yes, board.2.present = yes");
  EXPECT_EQ(fm::devlib::call_count("fmSaveConfig"), 1);
  EXPECT_EQ(fm::devlib::call_count("fmLoadConfig"), 1);
  // Inside the machine root, and no temporary left beside it.
  const std::filesystem::path file = fm::devlib::config_host_path("c:\\bwl\\fm.cfg");
  // rfind() from position 0 can match only at the very start, so this tests that the path begins
  // with the test's own root.
  EXPECT_EQ(file.string().rfind(fm::testing::test_root().string(), 0), 0u) << file;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    EXPECT_EQ(entry.path().filename(), "fm.cfg");
}

// ---- The unit number ----------------------------------------------------------------------------------------------

struct UnitNumberCase {
  // Each case needs eight codes, because the reader below indexes them by device number without a
  // check.
  std::vector<INT> codes;  // per device; -1: the library does not answer (the value stays)
  float value;
};

TEST(UnitNumber, EightCharacterCodesReadAsTheNumberTheyBegin) {
  auto text = [](const char* s) {
    std::vector<INT> codes;
    // Eight characters are always read, so a shorter text must be padded with written-out zeros.
    // The cast to unsigned char keeps codes above 127 from turning negative, where -1 has a
    // meaning of its own.
    for (int i = 0; i < 8; ++i) codes.push_back(static_cast<unsigned char>(s[i]));
    return codes;
  };
  const UnitNumberCase cases[] = {
      {text("01234567"), 1234567},
      {text("12AB\0\0\0\0"), 12},
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {text("00032030"), 32030},
      {text(" 6 0194\0"), 60194},     // blanks are skipped
      {text("3.25E2\0\0"), 325},
      {{'1', '2', 300, '4', '5', '6', '7', '8'}, 12},  // a code past the code page ends the number
      {{'1', '2', -1, '4', -1, -1, -1, -1}, 12244444},  // an unanswered device repeats the character before
      {{'7', 181, '5', 0, 0, 0, 0, 0}, 7},              // a character that is no digit ends it
  };
  for (const UnitNumberCase& c : cases) {
    std::vector<INT> previous;
    // The reader stands in for the device calls. On -1 it returns the value it was handed, so 1,
    // 2, -1, 4 and four more -1 become "12244444". That number is below 2^24, so a float holds it
    // exactly.
    const std::string t = unit_number_text([&](INT device, INT before) {
      previous.push_back(before);
      const INT code = c.codes[static_cast<std::size_t>(device)];
      return code == -1 ? before : code;
    });
    EXPECT_EQ(unit_number_value(t), c.value) << c.value;
    // Each call is handed the answer of the one before, the first a zero.
    ASSERT_EQ(previous.size(), 8u);
    // The first device has no character before it, so if it did not answer it would give a zero
    // code and not a leftover.
    EXPECT_EQ(previous[0], 0);
  }
  EXPECT_THROW(unit_number_value("9E99"), fm::DispatchException);  // past the float range: Overflow
}

// ---- The program's start-up on the windows ---------------------------------------------------------------------

using StartedEngine = testing::ProgramTest;

// A value that has no text form reads as "?", so the comparison fails with something visible in
// its message.
std::string text_of(IDispatch* control, const char* member) {
  return fm::forms::get(control, member).to_text().value_or("?");
}

// An index of -1 is for a control that is not addressed by index. A control that is not there is
// reported by name, but the test goes on with the null pointer.
ComPtr<IDispatch> control_of(int window, const char* name, int index = -1) {
  const ComPtr<IDispatch> c = fm::forms::form(window_name(window))->control(name, index);
  EXPECT_TRUE(c) << window_name(window) << "." << name;
  return c;
}

TEST_F(StartedEngine, AfterTheStartAndOnePumpTheMainMenuWaitsAndTheOutputsRest) {
  // The order matters: prepare() makes the windows available so that a handler can be attached,
  // and load() runs the start-up during which the lamp blinks. A handler added later would count
  // nothing.
  prepare();
  int lamp_runs = 0;
  fm::forms::form("Form5")->on("CLed1", "RunBlock", [&lamp_runs](fm::forms::EventArgs&) { ++lamp_runs; });
  load();
  // 8 blinks x 2 values x 20001 puts. The count shows that the lamp's block runs on each put, even
  // when the value does not change.
  EXPECT_EQ(lamp_runs, 320016);
  // One pump of the message queue lets the work that was deferred during the load run before the
  // windows are examined.
  fm::forms::DoEvents();

  std::vector<std::string> visible;
  for (const ComPtr<fm::forms::Form>& f : fm::forms::loaded_forms())
    if (f->visible()) visible.push_back(f->name());
  EXPECT_EQ(joined(visible), "Form5");
  EXPECT_EQ(text_of(control_of(5, "Text1").get(), "Visible"), "0");
  EXPECT_EQ(text_of(control_of(5, "CLed1").get(), "Value"), "0");
  EXPECT_EQ(text_of(control_of(1, "Text14").get(), "Text"), "32030");
  // The qualified name takes the member from the window's EngineState base.
  EXPECT_EQ(engine_window()->EngineState::control.UnitGainTable, (std::array<float, 8>{256, 507, 1257, 2522, 147, 294, 726, 1454}));
  EXPECT_EQ(text_of(control_of(1, "AnalogInScan1").get(), "RateIn"), "300");
  EXPECT_EQ(text_of(control_of(1, "AnalogInScan1").get(), "CountPerChannel"), "217");

  // The LED drives rest at 0 V in their range, the gain bits at the highest AC gain and amplifier step 1.
  std::map<int, int> last_count;
  std::map<int, int> port10;
  // The log is in order of writing and each entry overwrites the one before it, so the maps end
  // with the last value per channel and per bit. Comparing whole maps also fails on a channel or
  // bit that is not expected.
  for (const fm::devlib::WriteRecord& w : fm::devlib::write_log()) {
    if (w.board == 0 && w.kind == fm::devlib::WriteKind::AOut) last_count[w.channel] = w.value;
    if (w.board == 0 && w.kind == fm::devlib::WriteKind::DBitOut && w.channel == 10) port10[w.bit] = w.value;
  }
  EXPECT_EQ(last_count, (std::map<int, int>{{0, 0}, {1, 0}}));
  for (const char* drive : {"AnalogOut1", "AnalogOut2"}) EXPECT_EQ(text_of(control_of(1, drive).get(), "Range"), "114");
  EXPECT_EQ(port10, (std::map<int, int>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 0}, {6, 0}, {7, 0}, {8, 0}}));

  struct Shown {
    int window;
    const char* control;
    int index;
    const char* member;
    const char* value;
  };
  // These rows repeat the recorded writes as state read back from the real controls. For CSlider1
  // and CKnob1 the start-up puts ValueIn, and here ValueOut is read, which shows that the control
  // has passed the value on.
  const Shown shown[] = {
      {4, "Check9", -1, "Value", "1"},          {4, "Check9", -1, "Caption", "Cruise Control ON"},
      {4, "CheckBox2", -1, "Value", "-1"},      {4, "CheckBox3", -1, "Value", "-1"},
      {4, "CheckBox4", -1, "Value", "0"},       {4, "CheckBox5", -1, "Value", "-1"},
      {4, "CheckBox6", -1, "Value", "-1"},      {1, "CLed3", -1, "Value", "0"},
      {1, "CLed4", -1, "Value", "0"},           {1, "CLed5", -1, "Value", "0"},
      {4, "Text12", -1, "Visible", "0"},        {9, "Text12", -1, "Visible", "0"},
      {10, "Text12", -1, "Visible", "0"},       {9, "Label2", -1, "Visible", "0"},
      {4, "Label3", -1, "Visible", "0"},        {11, "Text2", -1, "Visible", "0"},
      {4, "Text13", 0, "Text", "\u00B5m"},      {6, "Text13", 0, "Text", "\u00B5m"},
      {7, "Label9", 0, "Caption", "(\u00B5m)"}, {6, "ForLoop1", -1, "Step", "0"},
      {11, "Option2", -1, "Value", "-1"},       {11, "Option4", -1, "Value", "-1"},
      {11, "Timer1", -1, "TimerEnabled", "0"},  {11, "Timer2", -1, "TimerEnabled", "0"},
      {4, "CSlider1", -1, "ValueOut", "2"},     {1, "CKnob1", -1, "ValueOut", "5"},
      {1, "Label11", 0, "Caption", "256"},      {1, "Label11", 7, "Caption", "1454"},
      {7, "Combo5", -1, "Text", "10"},          {7, "Combo4", -1, "Text", "450"},
      {7, "Combo10", -1, "Text", "100 %"},      {7, "Combo12", -1, "Text", "7.5"},
      {7, "Combo1", -1, "ListCount", "161"},    {7, "Combo8", -1, "ListCount", "43"},
      {7, "Check5", -1, "Value", "0"},          {7, "Check10", -1, "Value", "0"},
      {1, "AnalogOut9", -1, "Board", "1"},      {1, "DigitalBitOut5", -1, "Board", "0"},
  };
  for (const Shown& s : shown)
    EXPECT_EQ(text_of(control_of(s.window, s.control, s.index).get(), s.member), s.value)
        << window_name(s.window) << "." << s.control << "(" << s.index << ")." << s.member;
  EXPECT_TRUE(fm::forms::runtime_errors().empty()) << joined(fm::forms::runtime_errors());
}

// With an unknown unit the message box comes inside the load, and the wiring's deferred start runs inside it,
// before the input blocks are bound; with a known unit that start comes after the load.
struct ReentryCase {
  // The eight characters that the simulated board 3 gives as its unit number.
  const char* unit;
  // The events expected in their order, joined by commas; the position of "loaded" shows what
  // happened inside the load and what came after it.
  const char* trace;
};

struct Reentry : testing::ProgramTest, ::testing::WithParamInterface<ReentryCase> {};

TEST_P(Reentry, TheWiringStartRunsInsideTheMessageBoxOnly) {
  std::vector<std::string> trace;
  auto scan_board = [] { return text_of(control_of(1, "AnalogInScan1").get(), "Board"); };
  // The handler notes the caption and the first gain label at that moment, then answers with OK so
  // that nobody has to click. It refers to local variables of the test, so it is taken out again
  // at the end.
  fm::dialog_set_handler([&](const fm::DialogRequest& r, fm::DialogAnswer& a) {
    trace.push_back("box \"" + r.caption + "\" with Label11(0) " + text_of(control_of(1, "Label11", 0).get(), "Caption"));
    a.button = IDOK;
    return true;
  });
  // The input unit on board 3, so that binding it shows; after prepare_program, which chooses the default boards.
  prepare();
  // Board 0 loses its matching name, so board 3 is the only input unit. The scan block stands on
  // board 0 until it is bound, which makes 0 or 3 in the trace tell before from after.
  ASSERT_EQ(fm::devlib::use_scenario_text(std::string("board.0.name = Other\nboard.3.present = yes\n"
                                                      "board.3.type = 130\nboard.3.name = Vantor-AI8P\n"
                                                      "board.3.unit = ") +
                                              GetParam().unit + "\n",
                                          "default"),
            "");
  fm::forms::form("Form1")->on("Constant1", "StatusReady", [&](fm::forms::EventArgs&) {
    trace.push_back("Constant1 runs, the scan on board " + scan_board());
  });
  load();
  trace.push_back("loaded, the scan on board " + scan_board());
  // For a known unit this pump is where Constant1 runs. For an unknown one it has already run
  // inside the box, and the trace shows that it does not run again.
  fm::forms::DoEvents();
  EXPECT_EQ(joined(trace), GetParam().trace);
  EXPECT_EQ(joined(fm::forms::runtime_errors()), "");
  for (const char* drive : {"AnalogOut1", "AnalogOut2"}) EXPECT_EQ(text_of(control_of(1, drive).get(), "Range"), "114");
  fm::dialog_set_handler(nullptr);
}

// With 00012345 the label still reads "-" during the box, so the gains are shown only after it is
// answered. With 00032030 there is no box and the deferred start finds the scan already on board
// 3.
INSTANTIATE_TEST_SUITE_P(Units, Reentry,
                         ::testing::Values(ReentryCase{"00012345",
                                                       "box \"Kemra\" with Label11(0) -, "
                                                       "Constant1 runs, the scan on board 0, "
                                                       "loaded, the scan on board 3"},
                                           ReentryCase{"00032030",
                                                       "loaded, the scan on board 3, "
                                                       "Constant1 runs, the scan on board 3"}));

// ---- A step that fails -------------------------------------------------------------------------------------------

TEST_F(StartedEngine, AStepThatFailsIsReportedByNameAndTheProgramDoesNotStart) {
  // The monitor window's layout without its Cruise Control box.
  const std::filesystem::path copy = fm::testing::test_root() / "layouts";
  // The test changes a copy under its own root, so the layouts used by the other tests stay as
  // they are.
  std::filesystem::copy(layouts, copy);
  const std::filesystem::path form4 = copy / "Form4.layout";
  std::string text = *fm::read_whole_file(form4);
  const std::size_t begin = text.find("  Begin Forms.CheckBox Check9\n");
  ASSERT_NE(begin, std::string::npos);
  // The search for the end line starts at the control's own Begin, so it finds the first one after
  // it. The 6 is the length of "  End\n", so the block goes out whole and the next line starts
  // cleanly.
  text.erase(begin, text.find("  End\n", begin) + 6 - begin);
  ASSERT_EQ(fm::replace_file_atomically(form4, text), 0u);

  // Errors left from earlier would spoil the count of exactly one below.
  fm::forms::clear_runtime_errors();
  EXPECT_EQ(run_program({copy}), 1);
  const std::vector<std::string> errors = fm::forms::runtime_errors();
  ASSERT_EQ(errors.size(), 1u) << joined(errors);
  // The message names the procedure, the step in brackets, the error code and the missing object.
  // Check9 is first written right after Form1 is hidden and Form5 shown, so the start-up breaks
  // off with a window already open.
  EXPECT_EQ(errors[0], "Form1.Form_Load (set the monitor options): 0x80020006 Object required: Form4.Check9");
  // After the failure no window may stay loaded or visible, not even the Form5 that was shown
  // before the failing step.
  EXPECT_TRUE(fm::forms::loaded_forms().empty());
  EXPECT_EQ(fm::forms::visible_form_count(), 0);
  // The wiring's deferred start is still queued: the program would have ended here; the next test starts anew.
  testing::settle_diagram();
}

}  // namespace
}  // namespace pulsara
