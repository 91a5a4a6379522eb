// Trend recording from the Save File Type window on the loaded program: the text trend file byte for byte, the
// Kestra trend file read back, the window's buttons and the one dialog each start opens, the replace of an
// existing Kestra file, and the failures that stop a recording. Records come through the engine's trend tick or
// are put into the buffers as the tick leaves them; every dialog is scripted.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "monitor/engine/EngineStages.h"
#include "monitor/engine/EngineWindow.h"
#include "monitor/engine/TrendTick.h"
#include "monitor/globals/ListFormat.h"
#include "monitor/globals/TrendFiles.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/devlib/Devlib.h"
#include "platform/devlib/Simulator.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/UserControl.h"
#include "platform/services/FileHandles.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/RuntimeFunctions.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "recorder/kestra/KestraFile.h"
#include "recorder/kestra/SampleWord.h"

namespace pulsara {
namespace {

using fm::ComPtr;
using fm::Variant;

ComPtr<IDispatch> control(const char* form, const char* name) { return fm::forms::form(form)->control(name); }
std::string text(const char* form, const char* name, const char* member) {
  return fm::forms::get(control(form, name), member).to_text().value_or("?");
}
bool visible(const char* form) { return fm::forms::form(form)->visible(); }
std::string flag(const char* form, const char* name, const char* member) {
  return fm::forms::get(control(form, name), member).to_bool().value_or(false) ? "True" : "False";
}
bool enabled(const char* form) { return fm::forms::form(form)->enabled(); }

void click(const char* form, const char* name) {
  auto* button = dynamic_cast<fm::forms::CommandButton*>(fm::forms::form(form)->control_object(name).get());
  ASSERT_TRUE(button) << form << "." << name;
  button->click();
}

std::string file_text(const std::string& name) { return fm::read_whole_file(fm::map_path(name)).value_or("(none)"); }

// The lines of a text, without their CR LF.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  return lines;
}
std::string column(const std::string& line, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) at = line.find(',', at) + 1;
  return line.substr(at, line.find(',', at) - at);
}

struct Record {
  float marker, spo2, heart_rate, pulse_distention, breath_distention, breath_rate, error_code;
};

struct TrendRecording : testing::ProgramTest {
  std::vector<std::string> boxes;  // every message box, "caption: text"
  std::vector<std::string> trace;

  void SetUp() override {
    ProgramTest::SetUp();
    for (const char* folder : {"C:\\trend", "C:\\Kestra"}) std::filesystem::create_directories(fm::map_path(folder));
  }
  // Before load: an event goes to the trace with the state of the recording at that moment.
  void listen(const char* form, const char* name, const char* event, std::string what, std::string file) {
    fm::forms::form(form)->on(name, event, [this, what, file](fm::forms::EventArgs&) {
      const std::string content = file_text(file);
      trace.push_back(what + " " + text("Form8", "TextBox1", "Text") + " [" + text("Form4", "Command10", "Caption") +
                      "] file " + (content == "(none)" ? "none" : std::to_string(lines_of(content).size())) +
                      (globals().TextRecording ? " recording" : ""));
    });
  }
  void run() {
    load();
    testing::settle_diagram();
    // The local time the starts see: 2026-12-27 14:03:07 (the test zone is UTC).
    std::tm t{};
    t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 27, t.tm_hour = 14, t.tm_min = 3, t.tm_sec = 7;
    fm::clock_set_calendar_start(timegm(&t) - fm::clock_now_us() / 1000000);
    fm::dialog_reset();
    fm::forms::reset_common_dialogs_for_test();
    // Message boxes: OK, and Yes to the question whether to replace a file. File dialogs are scripted per test.
    fm::dialog_set_handler([this](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      if (r.kind != "MessageBox") return false;
      boxes.push_back(r.caption + ": " + r.text);
      a.button = r.buttons.front();
      return true;
    });
    fm::forms::clear_runtime_errors();
  }
  void TearDown() override {
    for (const std::string& e : fm::forms::runtime_errors()) ADD_FAILURE() << e;
    ProgramTest::TearDown();
  }
  // The folder C:\\gone, chosen in a dialog, goes away between the dialog and the file.
  bool vanishing_folder = false;
  void run_with_vanishing_folder() {
    prepare();
    fm::forms::form("Form8")->on("FmFileSaveDlg1", "OKChosen", [this](fm::forms::EventArgs&) {
      if (vanishing_folder) std::filesystem::remove_all(fm::map_path("C:\\gone"));
    });
    run();
    std::filesystem::create_directories(fm::map_path("C:\\gone"));
    vanishing_folder = true;
  }
  static void choose(const char* option) { fm::forms::put(control("Form8", option), "Value", true); }
  static void answer(const std::string& name) { fm::dialog_answer_next(fm::DialogAnswer{IDOK, name}); }
  static void cancel() { fm::dialog_answer_next(IDCANCEL); }
  // Start Recording Data, then one of Form8's file buttons.
  static void start_recording(const char* button) {
    click("Form4", "Command10");
    click("Form8", button);
  }
  static std::string offered() {
    std::string out;
    for (const fm::forms::CommonDialogRecord& r : fm::forms::common_dialog_log())
      out += r.kind + " " + r.initial_name + " ." + r.default_ext + (r.result ? " -> " + r.chosen : " cancelled") +
             "; ";
    return out;
  }
  // The record in every slot of the buffers, as the engine's tick leaves them before it calls the writers.
  static void fill(const Record& r) {
    Globals& g = globals();
    for (std::size_t i = 0; i < static_cast<std::size_t>(g.RecordsPerWrite); ++i) {
      g.RecordMarkers[i] = r.marker;
      g.RecordSpO2[i] = r.spo2;
      g.RecordHeartRate[i] = r.heart_rate;
      g.RecordPulseDistention[i] = r.pulse_distention;
      g.RecordBreathDistention[i] = r.breath_distention;
      g.RecordBreathRate[i] = r.breath_rate;
      g.RecordErrorCode[i] = r.error_code;
    }
  }
  static std::string state() {
    const Globals& g = globals();
    return std::string(g.TextRecording ? "text" : "") + (g.RecorderRecording ? "kestra" : "") + " [" +
           text("Form4", "Command10", "Caption") + "] Form4 " + (enabled("Form4") ? "enabled" : "disabled") +
           ", Form8 " + (visible("Form8") ? "up" : "hidden") + ", label " +
           flag("Form9", "Label2", "Visible") + ", TextBox1 " + text("Form8", "TextBox1", "Text");
  }
};

const std::string kIdle = " [Start Recording Data] Form4 enabled, Form8 hidden, label False, TextBox1 False";
const std::string kHeader5 =
    "\"Elapsed\",\"File\",\"Arterial O2\",\"Heart\",\"Pulse\",\"Breath\",\"Breath\",\"Error\",5\r\n"
    "\"Time\",\"Marker\",\"Saturation\",\"Rate\",\"Distention\",\"Distention\",\"Rate\",\"Code\"\r\n"
    "\"(sec)\",\"(#)\",\"(%)\",\"(bpm)\",\"(um)\",\"(um)\",\"(brpm)\",\"(#)\"\r\n";

// ---- The text trend file -------------------------------------------------------------------------------------

// 5 Hz through the engine's tick: a record every 3 steps of 20 samples, written four at a time. The stop leaves
// out the record still buffered; the confirmation is reset only after the file and its header.
TEST_F(TrendRecording, FiveHertzTextFileIsWrittenInGroupsOfFourAndTheStopLeavesTheBufferedRecordOut) {
  prepare();
  listen("Form8", "TextBox1", "Change", "TextBox1", "C:\\trend\\t5.txt");
  listen("Form4", "Text11", "Change", "Text11", "C:\\trend\\t5.txt");
  listen("Form9", "Text1", "Change", "Form9.Text1", "C:\\trend\\t5.txt");
  run();
  // The count of a previous file's markers, reset by the start.
  fm::forms::put(control("Form4", "Text11"), "Text", "3");
  fm::forms::put(control("Form9", "Text1"), "Text", "3");
  globals().FileMarkerNumber = 3;
  trace.clear();

  click("Form4", "Command10");
  EXPECT_TRUE(visible("Form8"));
  EXPECT_FALSE(enabled("Form4"));
  choose("Option2");
  answer("C:\\trend\\t5.txt");
  click("Form8", "Command1");
  EXPECT_EQ(offered(), "FileSave C:\\5Trend 122726140307.txt .txt -> C:\\trend\\t5.txt; ");
  const std::string recording = "TEXT FILE RECORDING IN PROGRESS Press to stop";
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "TextBox1 True [Start Recording Data] file none",
                       "Text11 True [" + recording + "] file none",
                       "Form9.Text1 True [" + recording + "] file none",
                       "TextBox1 False [" + recording + "] file 3 recording",
                   }));
  EXPECT_EQ(state(), "text [" + recording + "] Form4 enabled, Form8 hidden, label True, TextBox1 False");
  Globals& g = globals();
  EXPECT_EQ(g.TrendFileName, "t5.txt");
  EXPECT_EQ(g.FileMarkerNumber, 0);

  EngineState engine;
  engine.firstcalcSpO2 = engine.firstcalcHR = engine.firstcalcPD = engine.firstcalcRR = true;
  RecordingControls controls;
  controls.script(controls::Averaging, "ValueOut", Variant(2.0f));
  g.SmoothSpO2 = 97.54f, g.SmoothHeartRate = 512.3456f, g.SmoothPulseDistention = 153.25f;
  g.SmoothBreathDistention = 7, g.SmoothBreathRate = 12.5f, g.SmoothErrorCode = 0;
  // Nine records; the ninth stays in the buffers.
  for (int sample = 0; sample < 9 * 3 * kSamplesPerTick; ++sample) trend_tick(engine, g, controls);
  EXPECT_EQ(g.RecordIndex, 1);
  click("Form4", "Command10");
  EXPECT_EQ(state(), kIdle);
  std::string records;
  for (const char* t : {"0", ".2", ".4", ".6", ".8", "1", "1.2", "1.4"})
    records += std::string(t) + ",0,97.5,512.3456,153.2,0,12,0\r\n";
  EXPECT_EQ(file_text("C:\\trend\\t5.txt"), kHeader5 + records);
  EXPECT_TRUE(boxes.empty());
}

// 1 Hz, three seconds through the tick, a marker set after the first record: the marker column holds the last
// marker number from then on, not a pulse.
TEST_F(TrendRecording, OneHertzRecordsCarryTheLastMarkerNumber) {
  prepare();
  run();
  click("Form4", "Command10");
  choose("Option1");
  answer("C:\\trend\\t1.txt");
  click("Form8", "Command1");
  Globals& g = globals();
  EngineState engine;
  RecordingControls controls;
  controls.script(controls::Averaging, "ValueOut", Variant(1.0f));
  engine.bad_pulse = 3;
  const int per_record = 15 * kSamplesPerTick;
  for (int sample = 0; sample < per_record; ++sample) trend_tick(engine, g, controls);
  click("Form4", "Command4");
  for (int sample = 0; sample < 2 * per_record; ++sample) trend_tick(engine, g, controls);
  click("Form4", "Command10");
  const std::vector<std::string> lines = lines_of(file_text("C:\\trend\\t1.txt"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].substr(lines[0].rfind(',')), ",1");
  EXPECT_EQ(lines[3] + " " + lines[4] + " " + lines[5], "0,0,0,0,0,0,0,3 1,1,0,0,0,0,0,3 2,1,0,0,0,0,0,3");
  EXPECT_TRUE(boxes.empty());
}

// The engine's own stages on the phantom's scan: a recording started and stopped from inside the scan, as the
// user's clicks arrive in its pump, holds the records of the chunks in between in whole groups of four.
TEST_F(TrendRecording, ARecordingDuringTheScanHoldsWholeGroupsOfTheEnginesRecords) {
  fm::devlib::use_builtin("default");
  prepare();
  run();
  EngineStages stages = default_stages();
  int chunks = 0;
  const Stage front_end = stages.front_end;
  stages.front_end = [&](EngineState& s, EngineControls& c, const Variant& in) {
    if (++chunks == 2) {
      click("Form4", "Command10");
      choose("Option2");
      answer("C:\\trend\\scan.txt");
      click("Form8", "Command1");
    } else if (chunks == 12) {
      click("Form4", "Command10");
      fm::forms::constituent_as<fm::forms::CommandButton>(control("Form4", "CommandButton2").get(), "Command1")
          ->click();
    }
    return front_end(s, c, in);
  };
  engine_window()->set_stages(stages);
  fm::forms::constituent_as<fm::forms::CommandButton>(control("Form4", "CommandButton1").get(), "Command1")->click();
  ASSERT_EQ(chunks, 12);
  const std::vector<std::string> lines = lines_of(file_text("C:\\trend\\scan.txt"));
  ASSERT_GE(lines.size(), 3u + 8);
  const std::size_t records = lines.size() - 3;
  EXPECT_EQ(records % 4, 0u);
  // Ten chunks of 217 samples: a record every 60 samples.
  EXPECT_LE(records, 10u * 217 / 60);
  for (std::size_t i = 0; i < records; ++i) {
    const std::string& line = lines[3 + i];
    EXPECT_EQ(column(line, 0), fm::list_number_text(static_cast<float>(fm::Round(0.2 * double(i), 2)))) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 7) << line;
  }
  EXPECT_EQ(state(), kIdle);
  EXPECT_TRUE(boxes.empty());
}

// 15 Hz: the elapsed column of the single-precision sum, and the record columns' own rounding.
TEST_F(TrendRecording, FifteenHertzElapsedTimeDriftsInSinglePrecisionAndRoundsToTwoDecimals) {
  prepare();
  run();
  answer("C:\\trend\\t15.txt");
  start_recording("Command1");
  EXPECT_EQ(offered(), "FileSave C:\\15Trend 122726140307.txt .txt -> C:\\trend\\t15.txt; ");
  fill({2, 98.25f, 98.76543f, 12.25f, 4.04f, 13.5f, 4});
  Globals& g = globals();
  for (int write = 0; write < 16; ++write) g.WriteTextTrendRecord();
  const std::vector<std::string> lines = lines_of(file_text("C:\\trend\\t15.txt"));
  ASSERT_EQ(lines.size(), 3u + 16 * 20);
  EXPECT_EQ(lines[0].substr(lines[0].rfind(',')), ",15");
  EXPECT_EQ(lines[3], "0,2,98.2,98.76543,12.2,4,14,4");
  EXPECT_EQ(column(lines[4], 0) + " " + column(lines[5], 0) + " " + column(lines[3 + 300], 0), ".07 .13 20");
}

// The record line's rules: the point, no zero before it, halves to even, the heart rate as stored.
TEST(TextTrendLine, RoundsEachColumnByItsRule) {
  struct Case {
    Record r;
    float elapsed;
    const char* line;
  } cases[] = {
      {{0, 97.54f, 512.3456f, 153.25f, 0, 12.5f, 0}, 0, "0,0,97.5,512.3456,153.2,0,12,0"},
      {{0, 97.54f, 512.3456f, 153.25f, 0, 13.5f, 0}, 0.07f, ".07,0,97.5,512.3456,153.2,0,14,0"},
      {{50, 100, 456.7891f, 0.04f, 799.96f, 0.5f, 9}, 1234.567f, "1234.57,50,100,456.7891,0,800,0,9"},
      {{1, -0.5f, 0.0625f, -0.55f, 1.05f, 1.5f, 7}, 19.999998f, "20,1,-.5,.0625,-.6,1,2,7"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_trend_line(c.elapsed, c.r.marker, c.r.spo2, c.r.heart_rate, c.r.pulse_distention,
                              c.r.breath_distention, c.r.breath_rate, c.r.error_code),
              std::string(c.line) + "\r\n")
        << c.line;
}

TEST(ListLine, QuotesTextsAndJoinsWithCommas) {
  EXPECT_EQ(list_line({"Elapsed", "(#)", 5, 0.25f, -0.5, 12.33f}), "\"Elapsed\",\"(#)\",5,.25,-.5,12.33\r\n");
}

// A cancelled dialog: no file, no recording; the name is the dialog's own, not the default offered.
TEST_F(TrendRecording, CancelledTextDialogStartsNothing) {
  prepare();
  run();
  const auto before = std::filesystem::recursive_directory_iterator(fm::map_path("C:\\"));
  std::size_t files = 0;
  for (const auto& e : before) files += e.is_regular_file() ? 1 : 0;
  cancel();
  start_recording("Command1");
  EXPECT_EQ(offered(), "FileSave C:\\15Trend 122726140307.txt .txt cancelled; ");
  EXPECT_EQ(globals().TrendFileName, "");
  EXPECT_EQ(state(), " [Start Recording Data] Form4 enabled, Form8 hidden, label False, TextBox1 TextBox1");
  std::size_t after = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(fm::map_path("C:\\")))
    after += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(after, files);
}

// A file that cannot be created starts nothing; one that cannot be written ends the recording with one message.
TEST_F(TrendRecording, TextFileThatCannotBeCreatedOrWrittenIsToldAndStopsTheRecording) {
  run_with_vanishing_folder();
  answer("C:\\gone\\t.txt");
  start_recording("Command1");
  EXPECT_EQ(boxes, std::vector<std::string>{"Kemra: Could not create the trend file t.txt"});
  EXPECT_EQ(state(), kIdle);

  boxes.clear();
  vanishing_folder = false;
  answer("C:\\trend\\t.txt");
  start_recording("Command1");
  EXPECT_TRUE(globals().TextRecording);
  fill({0, 90, 400, 100, 0, 60, 0});
  fm::fail_next_file_write_for_test();
  globals().WriteTextTrendRecord();
  EXPECT_EQ(boxes, std::vector<std::string>{"Kemra: Could not write the trend file t.txt; recording stopped"});
  EXPECT_EQ(state(), kIdle);
  EXPECT_EQ(lines_of(file_text("C:\\trend\\t.txt")).size(), 3u);
}

// ---- The Save File Type window -------------------------------------------------------------------------------

TEST_F(TrendRecording, SaveFileTypeWindowKeepsItsRateAndGivesTheMonitorWindowBack) {
  prepare();
  run();
  click("Form4", "Command10");
  EXPECT_EQ(flag("Form8", "Option3", "Value"), "True");
  choose("Option2");
  click("Form8", "Command3");
  EXPECT_EQ(state(), " [Start Recording Data] Form4 enabled, Form8 hidden, label False, TextBox1 TextBox1");
  EXPECT_TRUE(visible("Form4"));
  click("Form4", "Command10");
  EXPECT_EQ(flag("Form8", "Option1", "Value") + flag("Form8", "Option2", "Value") + flag("Form8", "Option3", "Value"),
            "FalseTrueFalse");
  // The close box hides it, as Cancel does.
  SendMessage(fm::forms::form("Form8")->hwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(state(), " [Start Recording Data] Form4 enabled, Form8 hidden, label False, TextBox1 TextBox1");

  // Text File during a text recording: no second start, the window stays.
  answer("C:\\trend\\a.txt");
  start_recording("Command1");
  fm::forms::form("Form8")->Show();
  click("Form8", "Command1");
  EXPECT_TRUE(visible("Form8"));
  EXPECT_EQ(fm::forms::common_dialog_log().size(), 1u);
  EXPECT_TRUE(boxes.empty());
}

// The dialog's ControlIn is wired: the puts of its name and extension open nothing, the ControlIn put does, and
// only OK reaches TextBox1 through the wire.
TEST_F(TrendRecording, OnlyTheControlInPutOpensTheDialogAndOnlyOkPutsTrueIntoTheTextBox) {
  prepare();
  run();
  const ComPtr<IDispatch> dialog = control("Form8", "FmFileSaveDlg1");
  fm::forms::put(dialog, "InitialFileName", "C:\\trend\\x.txt");
  fm::forms::put(dialog, "DefaultExtension", "txt");
  EXPECT_EQ(offered(), "");
  cancel();
  fm::forms::put(dialog, "ControlIn", true);
  EXPECT_EQ(text("Form8", "TextBox1", "Text"), "TextBox1");
  answer("");
  fm::forms::put(dialog, "ControlIn", true);
  EXPECT_EQ(text("Form8", "TextBox1", "Text"), "True");
  EXPECT_EQ(offered(),
            "FileSave C:\\trend\\x.txt .txt cancelled; FileSave C:\\trend\\x.txt .txt -> C:\\trend\\x.txt; ");
}

// ---- The Kestra trend file -----------------------------------------------------------------------------------

struct KestraRead {
  kestra::KestraFile file;
  std::vector<std::uint8_t> image;
};
KestraRead read_kestra(const std::string& name) {
  const std::string bytes = file_text(name);
  KestraRead r;
  r.image.assign(bytes.begin(), bytes.end());
  auto decoded = kestra::DecodeFile(r.image);
  EXPECT_TRUE(decoded.ok()) << name;
  if (decoded.ok()) r.file = std::move(decoded).value();
  return r;
}
std::string words_of(const KestraRead& r) {
  std::string out;
  for (std::uint64_t s = 0; s < r.file.sections.scans; ++s)
    for (std::uint16_t c = 0; c < r.file.sections.channels; ++c) {
      const auto w = kestra::ReadSampleWord(r.image, r.file.sections, s, c);
      out += (out.empty() ? "" : " ") + std::to_string(w.ok() ? static_cast<std::int16_t>(w.value()) : 99999);
    }
  return out;
}

TEST_F(TrendRecording, FiveHertzKestraFileHasSevenCalibratedChannelsAndItsCloseFinishesTheHeader) {
  prepare();
  run();
  click("Form4", "Command10");
  choose("Option2");
  answer("C:\\Kestra\\k5.ktq");
  click("Form8", "Command2");
  EXPECT_EQ(offered(), "FileSave C:\\Kestra\\5kestra 122726140307.ktq .ktq -> C:\\Kestra\\k5.ktq; ");
  EXPECT_EQ(state(),
            "kestra [KESTRA RECORDING IN PROGRESS Press to stop] Form4 enabled, Form8 hidden, label True, "
            "TextBox1 False");
  EXPECT_EQ(globals().TrendFileName, "k5.ktq");
  EXPECT_EQ(text("Form4", "WriteVerixFile1", "SampleRate"), "5");
  fill({0, 97.5f, 500, 153.2f, 0, 120, 0});
  globals().WriteRecorderTrendRecord();
  // While it records, the file says so.
  EXPECT_TRUE(read_kestra("C:\\Kestra\\k5.ktq").file.sections.growing);
  click("Form4", "Command10");
  EXPECT_EQ(state(), kIdle);

  const KestraRead r = read_kestra("C:\\Kestra\\k5.ktq");
  EXPECT_FALSE(r.file.sections.growing);
  EXPECT_EQ(r.file.header.DataByteCount, 4u * 7 * 2);
  EXPECT_EQ(r.file.header.channelCount(), 7);
  EXPECT_DOUBLE_EQ(r.file.header.SampleInterval, 0.2);
  std::string channels;
  for (std::size_t c = 0; c < 7; ++c) {
    const kestra::ChannelEntry& e = r.file.header.Channels[c];
    channels += "'" + kestra::UnitsTagText(e) + "' " + Variant(e.Intercept + e.Slope * 8192).to_text().value_or("?") +
                (e.Intercept == e.Slope * 8192 ? "" : " (not from 0)") + "; ";
  }
  EXPECT_EQ(channels, "'Fmkr' 50; ' %O2' 100; 'Puls' 900; 'PDst' 1600; 'BDst' 800; 'Brth' 600; 'Eror' 9; ");
  const std::string scan = "-32767 31129 3641 -26492 -32767 -19660 -32767";
  EXPECT_EQ(words_of(r), scan + " " + scan + " " + scan + " " + scan);
  EXPECT_TRUE(boxes.empty());
}

TEST(RecorderWord, ScalesTheHalfRangeAroundZeroAndClipsAboveTheSpan) {
  struct Case {
    double v, h;
    int word;
  } cases[] = {
      {0, 25, -32767},   {97.5, 50, 31129},  {500, 450, 3641},  {153.2f, 800, -26492}, {120, 300, -19660},
      {600, 300, 32767}, {601, 300, 32767},  {9, 4.5, 32767},   {4.5, 4.5, 0},          {0, 4.5, -32767},
      {-1, 25, -32768},  {-900, 450, -32768},
  };
  for (const Case& c : cases) EXPECT_EQ(recorder_word(c.v, c.h), c.word) << c.v << " of " << c.h;
  // Every value of a channel's span decodes within about one 14-bit count: the reader's shift drops up to three
  // quarters of one, the rounding and the 32767 scale a little more.
  for (const double h : {25.0, 50.0, 450.0, 800.0, 400.0, 300.0, 4.5})
    for (double v = 0; v <= 2 * h; v += h / 997) {
      const double back = kestra::SampleValue(static_cast<std::uint16_t>(recorder_word(v, h))) * (h / 8192) + h;
      ASSERT_LE(std::abs(back - v), 1.25 * h / 8192) << v << " of " << h;
    }
}

// 15 Hz: one block of 20 scans per write, each flushed at once.
TEST_F(TrendRecording, FifteenHertzKestraWritesOneBlockOfTwentyScansPerWrite) {
  prepare();
  run();
  answer("C:\\Kestra\\k15.ktq");
  start_recording("Command2");
  fill({1, 95, 600, 200, 10, 100, 2});
  std::string sizes;
  for (int write = 0; write < 3; ++write) {
    globals().WriteRecorderTrendRecord();
    sizes += std::to_string(file_text("C:\\Kestra\\k15.ktq").size() - 9256) + " ";
  }
  EXPECT_EQ(sizes, "280 560 840 ");
  click("Form4", "Command10");
  const KestraRead r = read_kestra("C:\\Kestra\\k15.ktq");
  EXPECT_EQ(r.file.sections.scans, 60u);
  EXPECT_NEAR(r.file.header.SampleInterval, 1.0 / 15, 1e-12);
}

// An existing file, replaced in the dialog: the writer cannot create it, the start deletes it and asks again
// with the same name. OK there records into a fresh file; Cancel there records nothing.
struct ReplacedKestraFile : TrendRecording {
  void start_over(bool second_ok) {
    prepare();
    run();
    const std::string old(20000, 'x');
    std::FILE* f = std::fopen(fm::map_path("C:\\Kestra\\old.ktq").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(old.data(), 1, old.size(), f);
    std::fclose(f);
    answer("C:\\Kestra\\old.ktq");
    if (second_ok) answer("");
    else cancel();
    start_recording("Command2");
    EXPECT_EQ(offered(), "FileSave C:\\Kestra\\15kestra 122726140307.ktq .ktq -> C:\\Kestra\\old.ktq; "
                         "FileSave old.ktq .ktq" +
                             std::string(second_ok ? " -> C:\\Kestra\\old.ktq; " : " cancelled; "));
    EXPECT_EQ(boxes,
              std::vector<std::string>{"Save As: C:\\Kestra\\old.ktq already exists.\nDo you want to replace it?"});
  }
};

TEST_F(ReplacedKestraFile, OkInTheSecondDialogRecordsIntoAFreshFile) {
  start_over(true);
  EXPECT_EQ(state(), "kestra [KESTRA RECORDING IN PROGRESS Press to stop] Form4 enabled, Form8 hidden, label True, "
                     "TextBox1 False");
  fill({0, 50, 450, 800, 400, 300, 4.5f});
  globals().WriteRecorderTrendRecord();
  click("Form4", "Command10");
  const KestraRead r = read_kestra("C:\\Kestra\\old.ktq");
  EXPECT_EQ(r.image.size(), 9256u + 280);
  EXPECT_EQ(words_of(r).substr(0, 16), "-32767 0 0 0 0 0");
}

TEST_F(ReplacedKestraFile, CancelInTheSecondDialogRecordsNothing) {
  start_over(false);
  EXPECT_EQ(state(), kIdle);
  // The cancelled start still names the writer's file and clears the error of the first attempt.
  EXPECT_EQ(text("Form4", "WriteVerixFile1", "FileName"), "old.ktq");
  EXPECT_FALSE(globals().RecorderFileError);
  EXPECT_FALSE(fm::file_exists(fm::map_path("C:\\Kestra\\old.ktq")));
}

// Any other writer error ends the recording with a message: at the start (a folder that is gone) and on a write.
TEST_F(TrendRecording, OtherWriterErrorsEndTheKestraRecordingWithOneMessage) {
  run_with_vanishing_folder();
  answer("C:\\gone\\k.ktq");
  start_recording("Command2");
  EXPECT_EQ(boxes, std::vector<std::string>{"Kemra: Could not write the Kestra file (error 3); recording stopped"});
  EXPECT_EQ(state(), kIdle);

  boxes.clear();
  vanishing_folder = false;
  answer("C:\\Kestra\\k.ktq");
  start_recording("Command2");
  fill({0, 90, 400, 100, 0, 60, 0});
  globals().WriteRecorderTrendRecord();
  fm::fail_next_file_write_for_test();
  globals().WriteRecorderTrendRecord();
  EXPECT_EQ(boxes, std::vector<std::string>{"Kemra: Could not write the Kestra file (error 112); recording stopped"});
  EXPECT_EQ(state(), kIdle);
  // The block written before the failure stays, under a finished header.
  const KestraRead r = read_kestra("C:\\Kestra\\k.ktq");
  EXPECT_FALSE(r.file.sections.growing);
  EXPECT_EQ(r.file.sections.scans, 20u);
}

}  // namespace
}  // namespace pulsara
