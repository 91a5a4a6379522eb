// The averaging diagnostics window after the program's start-up, on the virtual clock at 2026-12-27 14:03:07:
// starting an averaging and its time-out, the manual and automatic writes of the diagnostic file, auto-run with
// its timers, Stop, and a cancelled file choice. The engine's feed is stood in for by setting the shared state
// as the feed leaves it.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "monitor/engine/EngineControls.h"
#include "monitor/tests/PulsaraFixture.h"
#include "monitor/windows/AveragingDiagnosticsWindow.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/forms/Choices.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/Runtime.h"
#include "platform/services/FileHandles.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"

namespace pulsara {
namespace {

using fm::Variant;

constexpr std::int32_t kLightGrey = 0xE0E0E0;
// The first column has no heading because each data line puts its timestamp there. The tests
// compare whole files with this text, so quotes and CRLF line ends count.
constexpr const char* kHeader =
    "\"\",\"Pulse\",\"Breath\",\"Heart\",\"Arterial O2\",\"Breath\"\r\n"
    "\"\",\"Distention\",\"Distention\",\"Rate\",\"Saturation\",\"Rate\"\r\n"
    "\"\",\"(um)\",\"(um)\",\"(bpm)\",\"(%)\",\"(brpm)\"\r\n";

// The tests share one virtual clock, which moves on in run_loop_for_ms; button presses leave it
// where it is, so lines written by successive presses carry the same time.
struct Averaging : testing::ProgramTest {
  // Texts of the message boxes in order of appearance, gathered by the handler set in SetUp; a
  // test clears it before checking a later press.
  std::vector<std::string> boxes;
  std::vector<std::string> ticks;  // Timer2's time-outs, at the clock's second

  void SetUp() override {
    ProgramTest::SetUp();
    prepare();
    // The handler reads start_s when the event fires, so it can be connected before start_s has
    // its value.
    fm::forms::form("Form11")->on("User2", "StatusReady", [this](fm::forms::EventArgs&) {
      ticks.push_back(std::to_string(fm::clock_now_us() / 1000000 - start_s));
    });
    load();
    testing::settle_diagram();
    std::tm t{};
    t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 27, t.tm_hour = 14, t.tm_min = 3, t.tm_sec = 7;
    // The seconds the clock has already run are taken off, so that the present moment, not the
    // clock's zero, reads 14:03:07. Had start-up used 5 s, the calendar would start at 14:03:02.
    fm::clock_set_calendar_start(timegm(&t) - fm::clock_now_us() / 1000000);
    start_s = fm::clock_now_us() / 1000000;
    fm::dialog_reset();
    fm::forms::reset_common_dialogs_for_test();
    // Message boxes are recorded and answered with OK. Other kinds are declined here, which leaves
    // a file choice to the reply queued by answer() or cancel().
    fm::dialog_set_handler([this](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      if (r.kind != "MessageBox") return false;
      boxes.push_back(r.text);
      a.button = IDOK;
      return true;
    });
    // The folder must exist before a test writes into it, and it starts without files, which the
    // cancellation test relies on.
    std::filesystem::create_directories(fm::map_path("C:\\diag"));
    fm::forms::form("Form11")->Show();
  }
  // The virtual clock's second at the end of the set-up; entries in ticks count from here.
  std::int64_t start_s = 0;

  static fm::ComPtr<IDispatch> control(const char* name) { return fm::forms::form("Form11")->control(name); }
  static std::string get(const char* name, const char* member) {
    return fm::forms::get(control(name), member).to_text().value_or("?");
  }
  static std::string flag(const char* name, const char* member) {
    return fm::forms::get(control(name), member).to_bool().value_or(false) ? "T" : "F";
  }
  static void set(const char* name, const char* member, Variant v) { fm::forms::put(control(name), member, v); }
  static void press(const char* button) {
    auto* b = dynamic_cast<fm::forms::CommandButton*>(fm::forms::form("Form11")->control_object(button).get());
    // A failed ASSERT leaves this helper and not the calling test, which would run on without the
    // click.
    ASSERT_TRUE(b) << button;
    b->click();
  }
  // Queue the reply before the press that opens the dialog, because the click runs to its end
  // inside press().
  static void answer(const std::string& name) { fm::dialog_answer_next(fm::DialogAnswer{IDOK, name}); }
  static void cancel() { fm::dialog_answer_next(IDCANCEL); }
  // The five boxes' texts, "|" between them.
  static std::string means() {
    // Text15 comes second so that the order follows the file's columns, where breath distention
    // stands between pulse distention and heart rate.
    std::string out;
    for (const char* box : {"Text6", "Text15", "Text7", "Text8", "Text9"}) out += get(box, "Text") + "|";
    return out;
  }
  static std::string file(const char* name) { return fm::read_whole_file(fm::map_path(name)).value_or("(none)"); }
  // An averaging as the engine's feed completes it: breath distention not complete.
  static void completed_means() {
    Globals& g = globals();
    // The values exercise the rounding in the file: 450.4 is written as 450, 98.24 as 98.2 and
    // 119.5 as 120.
    g.AvgPulseDistention = 45.3f, g.AvgHeartRate = 450.4f, g.AvgSpO2 = 98.24f, g.AvgBreathRate = 119.5f;
    // A tie at one decimal: it is written as 80.2, the even digit, once breath distention counts
    // as complete. Until then the line holds 0.
    g.AvgBreathDistention = 80.25f;
    g.AvgDonePulseDistention = g.AvgDoneHeartRate = g.AvgDoneSpO2 = g.AvgDoneBreathRate = true;
    g.AvgDoneBreathDistention = false;
    g.AveragingActive = false;
  }
};

TEST_F(Averaging, ABeginStartsTheSumsAndATimeOutThatRepeatsUntilSomethingStopsIt) {
  Globals& g = globals();
  set("CSlider1", "ValueIn", Variant(10.0f));
  // Leftovers of an earlier averaging, so that the checks after the press prove a reset and not
  // just untouched zeros.
  g.AvgHeartRate = 400, g.AvgCountHeartRate = 7, g.AvgTimeSpO2 = 3, g.AvgDoneSpO2 = true;
  g.AvgDoneBreathDistention = true;
  press("Command1");
  EXPECT_EQ(g.AvgHeartRate + g.AvgCountHeartRate + g.AvgTimeSpO2, 0);
  EXPECT_FALSE(g.AvgDoneSpO2);
  EXPECT_FALSE(g.AvgDoneBreathDistention);
  EXPECT_EQ(g.AverageSeconds, 10);
  EXPECT_TRUE(g.AveragingActive);
  EXPECT_EQ(means(), "Processing...|Processing...|Processing...|Processing...|Processing...|");
  EXPECT_EQ(fm::forms::get(control("Text8"), "ForeColor").to_i4(), kLightGrey);
  // 30000 ms is three times the slider's 10 s.
  EXPECT_EQ(get("Timer2", "Interval"), "30000");

  // Heart rate completed meanwhile; the others read 0 at each time-out.
  g.AvgDoneHeartRate = true;
  set("Text7", "Text", Variant("451 bpm"));
  // 95 s take in the time-outs at 30, 60 and 90 s and stop short of the one at 120 s.
  fm::run_loop_for_ms(95000);
  EXPECT_EQ(ticks, (std::vector<std::string>{"30", "60", "90"}));
  // Heart rate keeps its text because its done flag is set; the four without the flag are zeroed.
  EXPECT_EQ(means(), "0|0|451 bpm|0|0|");
  EXPECT_FALSE(g.AveragingActive);

  // A new start restarts it from zero; auto-run blocks Begin.
  ticks.clear();
  // This brings the clock to 105 s. The old period would have ended at 120 s, within the 25 s run
  // after the press; the restarted one ends at 135 s, so no tick may appear by 130 s.
  fm::run_loop_for_ms(10000);
  press("Command1");
  fm::run_loop_for_ms(25000);
  EXPECT_TRUE(ticks.empty());
  g.AutoRunActive = true;
  // Cleared by hand so that a Begin that got through would show by setting it again.
  g.AveragingActive = false;
  press("Command1");
  EXPECT_FALSE(g.AveragingActive);
}

TEST_F(Averaging, AnAwakeSubjectWaitsTwiceAsLongAndASliderNeverMovedStartsNoTimeOut) {
  Globals& g = globals();
  // The stored 0 reads 0 until the slider moves: the averaging has no time, and no time-out period starts.
  press("Command1");
  EXPECT_EQ(g.AverageSeconds, 0);
  EXPECT_EQ(get("Timer2", "Interval"), "0");
  fm::run_loop_for_ms(100000);
  EXPECT_TRUE(ticks.empty());

  g.SubjectAwake = true;
  g.AvgDoneBreathDistention = true;
  set("CSlider1", "ValueIn", Variant(10.0f));
  press("Command1");
  EXPECT_TRUE(g.AvgDoneBreathDistention);  // kept for an awake subject
  EXPECT_EQ(get("Timer2", "Interval"), "60000");
  set("Text15", "Text", Variant("12.5 um"));
  fm::run_loop_for_ms(61000);
  // The 100 s spent without a time-out plus the 60 s period.
  EXPECT_EQ(ticks, std::vector<std::string>{"160"});
  EXPECT_EQ(get("Text15", "Text"), "12.5 um");  // not zeroed for an awake subject

}

TEST_F(Averaging, WriteDataToFileMakesANewFileOnceThenAppendsAndRefusesASecondWriteOfOneSet) {
  Globals& g = globals();
  completed_means();
  answer("C:\\diag\\d1.txt");
  press("Command3");
  std::string offered;
  for (const fm::forms::CommonDialogRecord& r : fm::forms::common_dialog_log())
    offered += r.initial_name + " ." + r.default_ext + "; ";
  // The offered name is month, day, two-digit year and time run together: 12 27 26 14 03 07. A
  // single entry in the log also shows that the dialog opened once.
  EXPECT_EQ(offered, "C:\\Diagnostic 122726140307.txt .txt; ");
  const std::string line = "\"Sunday, December 27, 2026 14:03:07\",45.3,0,450,98.2,120\r\n";
  EXPECT_EQ(file("C:\\diag\\d1.txt"), kHeader + line);
  EXPECT_EQ(get("Text1", "Text"), "1");
  // After the new file is made the choice moves from New File to Append, so the next press adds to
  // d1.txt without asking for a name.
  EXPECT_EQ(flag("Option2", "Value"), "F");
  EXPECT_EQ(flag("Option1", "Value") + flag("Option1", "Enabled"), "TT");
  EXPECT_EQ(get("Label2", "Caption"), "d1.txt");
  EXPECT_TRUE(g.DiagDataWritten);

  // The set is still marked as written, so this press is refused and the file stays as it was.
  press("Command3");
  EXPECT_EQ(boxes, std::vector<std::string>{"This data set has already been written to file"});
  EXPECT_EQ(file("C:\\diag\\d1.txt"), kHeader + line);

  // The next set is appended; an awake subject's manual write leaves breath distention out.
  g.DiagDataWritten = false;
  // Breath distention is now complete, yet the line expected below still has 0 there, because the
  // subject is awake.
  g.AvgDoneBreathDistention = true;
  g.SubjectAwake = true;
  press("Command3");
  EXPECT_EQ(file("C:\\diag\\d1.txt"), kHeader + line + line);
  EXPECT_EQ(get("Text1", "Text"), "2");
  g.DiagDataWritten = false;
  g.SubjectAwake = false;
  press("Command3");
  EXPECT_EQ(file("C:\\diag\\d1.txt"), kHeader + line + line +
                                          "\"Sunday, December 27, 2026 14:03:07\",45.3,80.2,450,98.2,120\r\n");
}

TEST_F(Averaging, AWriteWithNoFileChosenOrAFileThatCannotBeWrittenIsToldAndChangesNothing) {
  Globals& g = globals();
  completed_means();
  set("Option2", "Value", Variant(false));
  set("Text1", "Text", Variant("3 sets"));
  press("Command3");
  // With New File deselected and no file made so far, there is nothing to write to, and no file
  // dialog is queued for.
  EXPECT_EQ(boxes, std::vector<std::string>{"No diagnostic file has been chosen"});
  EXPECT_FALSE(g.DiagDataWritten);

  boxes.clear();
  set("Option2", "Value", Variant(true));
  answer("C:\\diag\\d.txt");
  // The failure applies to the next write, so it has to be armed before the press.
  fm::fail_next_file_write_for_test();
  press("Command3");
  EXPECT_EQ(boxes, std::vector<std::string>{"Could not write the diagnostic file d.txt"});
  EXPECT_FALSE(g.DiagDataWritten);
  // An append that fails leaves the counter too.
  boxes.clear();
  fm::fail_next_file_write_for_test();
  press("Command3");
  EXPECT_EQ(boxes, std::vector<std::string>{"Could not write the diagnostic file d.txt"});
  // The 1 comes from the earlier New File press; an append that succeeded would have raised it to
  // 2.
  EXPECT_EQ(get("Text1", "Text"), "1");
  EXPECT_FALSE(g.DiagDataWritten);
}

TEST_F(Averaging, AutoRunWritesALinePerCycleAndStopEndsIt) {
  Globals& g = globals();
  set("CSlider1", "ValueIn", Variant(10.0f));
  set("Option5", "Value", Variant(true));
  answer("C:\\diag\\auto.txt");
  press("Command5");
  EXPECT_TRUE(g.AutoRunActive);
  EXPECT_TRUE(g.AveragingActive);
  // 65535 is 0x00FFFF, yellow in the blue-green-red order of these colour values.
  EXPECT_EQ(get("Text2", "Text") + " " + get("Text2", "BackColor") + " " + flag("Text2", "Visible"),
            "Auto Run Diagnostic is Executing 65535 T");
  EXPECT_EQ(get("Option4", "BackColor") + " " + get("Option5", "BackColor") + " " + get("Option6", "BackColor"),
            std::to_string(0xC0C0C0) + " " + std::to_string(0x80FF80) + " " + std::to_string(0xC0C0C0));
  // Starting auto-run creates the file with its headings alone, and the count is 0 until a cycle
  // ends.
  EXPECT_EQ(file("C:\\diag\\auto.txt"), kHeader);
  EXPECT_EQ(get("Text1", "Text"), "0");
  // The cycle chosen with Option5 is 600000 ms, ten minutes.
  EXPECT_EQ(get("Timer1", "Interval") + " " + flag("Timer1", "TimerEnabled"), "600000 T");
  EXPECT_EQ(flag("Option2", "Enabled"), "F");

  // New File clicked while auto-run runs is undone.
  auto* option = dynamic_cast<fm::forms::OptionButton*>(fm::forms::form("Form11")->control_object("Option2").get());
  ASSERT_TRUE(option);
  set("Option2", "Enabled", Variant(true));
  // Auto-run had disabled this button, so it was enabled by hand just above to let the click's own
  // handling be tested.
  option->click();
  EXPECT_EQ(flag("Option2", "Value") + flag("Option1", "Value"), "FT");

  // The engine's completion writes the cycle's line, through its late-bound call.
  completed_means();
  LiveControls engine_side;
  engine_side.write_diagnostics_file();
  EXPECT_EQ(file("C:\\diag\\auto.txt"),
            kHeader + std::string("\"Sunday, December 27, 2026 14:03:07\",45.3,0,450,98.2,120\r\n"));
  EXPECT_EQ(get("Text1", "Text"), "1");
  // The flag covers one cycle's averaging, not the whole auto-run: between cycles it is False
  // while Timer1 stays on, and the label changes from Executing to Active.
  EXPECT_FALSE(g.AutoRunActive);
  EXPECT_EQ(get("Text2", "Text") + " " + get("Text2", "BackColor"), "Auto Run Diagnostic is Active 49152");
  // The completed averaging needs no time-out, and one left running would write a second line for
  // the same cycle.
  EXPECT_EQ(flag("Timer2", "TimerEnabled"), "F");

  // Each tick of Timer1 starts the next cycle; its time-out with Append selected writes it, incomplete as 0.
  fm::run_loop_for_ms(600000 + 30500);
  // Timer1 starts the cycle at 600 s and the 30 s time-out follows at 630 s; the run ends half a
  // second later.
  EXPECT_EQ(ticks, std::vector<std::string>{"630"});
  EXPECT_EQ(get("Text1", "Text"), "2");
  // The first data line is 58 characters long: 36 for the quoted time, 20 for the values with
  // their commas, 2 for CRLF. The second is stamped 630 s after 14:03:07.
  EXPECT_EQ(file("C:\\diag\\auto.txt").substr(std::string(kHeader).size() + 58),
            "\"Sunday, December 27, 2026 14:13:37\",0,0,0,0,0\r\n");

  press("Command4");
  EXPECT_FALSE(g.AutoRunActive);
  EXPECT_EQ(flag("Timer1", "TimerEnabled") + " " + flag("Text2", "Visible") + " " + get("Option5", "BackColor") +
                " " + flag("Option2", "Enabled"),
            "F F " + std::to_string(0xC0C0C0) + " T");
}

TEST_F(Averaging, ACancelledFileChoiceWritesNothingAndStopsAutoRunAndTheAveraging) {
  Globals& g = globals();
  set("CSlider1", "ValueIn", Variant(10.0f));
  cancel();
  press("Command5");
  EXPECT_FALSE(g.DiagSaveCancelled);
  EXPECT_EQ(flag("Option2", "Value"), "T");
  // No file came of the cancelled choice, so Append is neither selected nor available.
  EXPECT_EQ(flag("Option1", "Value") + flag("Option1", "Enabled"), "FF");
  EXPECT_FALSE(g.AutoRunActive);
  EXPECT_FALSE(g.AveragingActive);
  EXPECT_EQ(flag("Timer1", "TimerEnabled"), "F");
  EXPECT_EQ(means(), "0|0|0|0|0|");
  EXPECT_EQ(fm::forms::get(control("Text6"), "ForeColor").to_i4(), kLightGrey);
  EXPECT_EQ(flag("Text2", "Visible"), "F");
  // New File stays disabled until Stop.
  EXPECT_EQ(flag("Option2", "Enabled"), "F");
  press("Command4");
  EXPECT_EQ(flag("Option2", "Enabled"), "T");

  completed_means();
  cancel();
  press("Command3");
  // The set stays unwritten, so a later press can still save it.
  EXPECT_FALSE(g.DiagDataWritten);
  EXPECT_EQ(get("Text1", "Text"), "1");  // set before the dialog
  // Covers both cancelled choices, the auto-run's and the manual one.
  EXPECT_TRUE(std::filesystem::is_empty(fm::map_path("C:\\diag")));
}

}  // namespace
}  // namespace pulsara
