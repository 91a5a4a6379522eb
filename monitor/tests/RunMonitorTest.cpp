// pulsara's run: the command line, the line of one second, and short headless runs in this process through the
// auto-start's real buttons, with their exit codes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "monitor/app/Monitor.h"
#include "monitor/app/RunOptions.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/devlib/Simulator.h"
#include "platform/gdi/Surface.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/MessageBox.h"

namespace pulsara {
namespace {

// ---- The command line ------------------------------------------------------------------------------------------

ParseResult parse(std::vector<const char*> args, RunOptions& o, std::string& error) {
  args.insert(args.begin(), "pulsara");
  return parse_run_options(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(RunOptionsTest, OptionsAndKeysAreRead) {
  RunOptions o;
  std::string error;
  ASSERT_EQ(parse({"--scenario", "builtin:ramp", "--seconds", "30", "--clock", "real", "--headless", "--trend",
                   "C:\\t\\x.txt", "--png", "/tmp/m.png", "--manual", "phantom.hr=600", "phantom.sensor=thigh"},
                  o, error),
            ParseResult::Run)
      << error;
  EXPECT_EQ(o.scenario, "builtin:ramp");
  EXPECT_EQ(o.seconds, 30);
  EXPECT_EQ(o.clock, ClockChoice::Real);
  EXPECT_TRUE(o.headless && o.manual && !o.no_trend);
  EXPECT_EQ(o.trend, "C:\\t\\x.txt");
  EXPECT_EQ(o.png, "/tmp/m.png");
  EXPECT_EQ(o.keys, (std::vector<std::string>{"phantom.hr=600", "phantom.sensor=thigh"}));

  RunOptions d;
  ASSERT_EQ(parse({"--seconds=5", "--clock=virtual", "--no-trend"}, d, error), ParseResult::Run) << error;
  EXPECT_EQ(d.seconds, 5);
  EXPECT_EQ(d.clock, ClockChoice::Virtual);
  EXPECT_TRUE(d.no_trend);
  EXPECT_EQ(d.scenario, "builtin:default");
  EXPECT_EQ(d.trend, "C:\\Pulsara\\Trend.txt");
}

TEST(RunOptionsTest, HelpAndBadArgumentsAreTold) {
  struct Case {
    std::vector<const char*> args;
    ParseResult result;
    const char* error;
  };
  const Case cases[] = {
      {{"--help"}, ParseResult::Help, ""},
      {{"--seconds", "5", "-h"}, ParseResult::Help, ""},
      {{"--seconds", "abc"}, ParseResult::Bad, "--seconds must be a whole number of seconds from 1 on, not 'abc'"},
      {{"--seconds", "-1"}, ParseResult::Bad, "--seconds must be a whole number of seconds from 1 on, not '-1'"},
      {{"--seconds", "0"}, ParseResult::Bad, "--seconds must be a whole number of seconds from 1 on, not '0'"},
      {{"--seconds", "5s"}, ParseResult::Bad, "--seconds must be a whole number of seconds from 1 on, not '5s'"},
      {{"--seconds", "99999999999"}, ParseResult::Bad,
       "--seconds must be a whole number of seconds from 1 on, not '99999999999'"},
      {{"--seconds"}, ParseResult::Bad, "--seconds needs a value"},
      {{"--clock", "fast"}, ParseResult::Bad, "--clock must be real or virtual, not 'fast'"},
      {{"--headless=yes"}, ParseResult::Bad, "--headless takes no value"},
      {{"--frobnicate"}, ParseResult::Bad, "unknown argument '--frobnicate'"},
      {{"5"}, ParseResult::Bad, "unknown argument '5'"},
      {{"=5"}, ParseResult::Bad, "unknown argument '=5'"},
      {{"--trend", ""}, ParseResult::Bad, "--trend needs a file name"},
  };
  for (const Case& c : cases) {
    RunOptions o;
    std::string error;
    EXPECT_EQ(parse(c.args, o, error), c.result) << c.args.front();
    EXPECT_EQ(error, c.error) << c.args.front();
  }
  EXPECT_NE(run_usage().find("usage: pulsara [--scenario FILE|builtin:NAME] [--seconds N]"), std::string::npos);
}

// ---- The line of one second -------------------------------------------------------------------------------------

TEST(SampleLineTest, ValuesShowOnceComputedRatesRoundToEven) {
  MonitorSample s;
  s.t = 61;
  s.SmoothHeartRate = 450.5f;
  s.SmoothSpO2 = 95.14f;
  s.SmoothBreathRate = 101.5f;
  s.SmoothPulseDistention = 60.26f;
  s.SmoothBreathDistention = 19.84f;
  s.LimbSensor = true;
  EXPECT_EQ(sample_line(s), "t=61 hr=- spo2=- br=- pd=- bd=- code=0 alarms=-");
  s.engine.firstcalcHR = s.engine.firstcalcSpO2 = s.engine.firstcalcRR = s.engine.firstcalcPD = true;
  s.engine.firstcalcBD = true;
  s.engine.bad_pulse = 3;
  EXPECT_EQ(sample_line(s), "t=61 hr=450 spo2=95.1 br=102 pd=60.3 bd=19.8 code=3 alarms=-");
  s.LimbSensor = false;
  s.alarms[2] = s.alarms[5] = true;  // LowSpO2, HighHeartRate
  EXPECT_EQ(sample_line(s), "t=61 hr=450 spo2=95.1 br=102 pd=60.3 bd=na code=3 alarms=LowSpO2,HighHeartRate");
}

// ---- Runs in this process -------------------------------------------------------------------------------------

struct RunMonitor : testing::ProgramTest {
  std::string out, err;
  std::vector<MonitorSample> samples;

  RunOptions options(int seconds) {
    RunOptions o;
    o.seconds = seconds;
    o.headless = true;
    o.layouts = layouts;
    o.out = [this](std::string_view s) { out += s; };
    o.err = [this](std::string_view s) { err += s; };
    return o;
  }
  RunResult run(const RunOptions& o, RunHooks hooks = {}) {
    return run_monitor(o, [this](const MonitorSample& s) { samples.push_back(s); }, std::move(hooks));
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    std::size_t start = 0;
    for (std::size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
      v.push_back(out.substr(start, nl - start));
    return v;
  }
};

// The auto-start presses the buttons a user would: the notice and the save dialog are answered, the sensor's
// presets and the 1 Hz recording are in force when the scan starts inside Start/Reset, and the one-second timer
// runs inside the scan until Stop.
TEST_F(RunMonitor, AShortRunPrintsTheStartLinesASecondEachAndTheLastLine) {
  std::string before;
  RunHooks hooks;
  hooks.before_start = [&] {
    const Globals& g = globals();
    before = std::string(g.TailSensor ? "tail" : "?") + (g.SubjectAwake ? " awake" : " anesthetized") +
             (g.TextRecording ? " recording " : " not recording ") + std::to_string(g.RecordRateHz) + " Hz " +
             fm::forms::form("Form4")->caption();
  };
  bool loaded_after_scan = false;
  hooks.after_scan = [&] { loaded_after_scan = fm::forms::form("Form4")->loaded() && globals().MonitoringHalted; };
  const RunResult r = run(options(10), hooks);
  EXPECT_EQ(r.exit_code, 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(before, "tail anesthetized recording 1 Hz Monitor Anesthetized Subject");
  EXPECT_TRUE(loaded_after_scan);
  const std::filesystem::path trend = fm::map_path("C:\\Pulsara\\Trend.txt");
  const std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 13u) << out;
  EXPECT_EQ(l[0], "scenario default: tail, anesthetized, HR 450 /min, SpO2 95 %, PD 60 \u00B5m, BR 100 /min, BD 20 "
                  "\u00B5m, seed 1");
  EXPECT_EQ(l[1], "trend file: " + trend.string());
  for (int t = 1; t <= 10; ++t) EXPECT_EQ(l[static_cast<std::size_t>(t + 1)].rfind("t=" + std::to_string(t) + " ", 0), 0u) << l[t + 1];
  // 10 s of chunks of 217/300 s.
  EXPECT_EQ(l[12].rfind("done: 10 s in ", 0), 0u) << l[12];
  EXPECT_NE(l[12].find(" wall, 14 chunks, 0 errors"), std::string::npos) << l[12];
  EXPECT_EQ(r.chunks, 14);
  ASSERT_EQ(samples.size(), 10u);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].t, static_cast<int>(i + 1));
    EXPECT_EQ(samples[i].line, l[i + 2]);
  }
  EXPECT_GT(samples.back().chunks, samples.front().chunks);
  // Both the notice and the save dialog went through the responder.
  const std::vector<std::string> dialogs = fm::dialog_log();
  std::string kinds;
  for (const std::string& d : dialogs) kinds += d.substr(0, d.find('(')) + " ";
  EXPECT_EQ(kinds, "MessageBox FileSave ") << ::testing::PrintToString(dialogs);
  // The recording stopped before Stop, so the file holds its header and a record per recorded second.
  std::ifstream in(trend);
  std::vector<std::string> rows;
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  ASSERT_GE(rows.size(), 3u + 9u);
  EXPECT_EQ(rows[0].rfind("\"Elapsed\",\"File\",\"Arterial O2\"", 0), 0u) << rows[0];
  EXPECT_EQ(rows[0].substr(rows[0].size() - 3), ",1\r");
  EXPECT_LE(rows.size(), 3u + 10u);
  EXPECT_FALSE(globals().TextRecording);
  EXPECT_TRUE(fm::forms::loaded_forms().empty());
}

// A second run over an existing trend file: the replace prompt is answered Yes, and the file starts afresh.
TEST_F(RunMonitor, AnExistingTrendFileIsReplaced) {
  RunOptions o = options(3);
  o.trend = "C:\\Runs\\again.txt";
  const std::filesystem::path host = fm::map_path(o.trend);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host) << "old\r\n";
  const RunResult r = run(o);
  EXPECT_EQ(r.exit_code, 0) << err;
  std::ifstream in(host);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first.rfind("\"Elapsed\"", 0), 0u) << first;
  bool asked = false;
  for (const std::string& d : fm::dialog_log()) asked = asked || d.find("already exists") != std::string::npos;
  EXPECT_TRUE(asked);
}

TEST_F(RunMonitor, ScenariosThatCannotRunGiveTheirExitCode) {
  struct Case {
    const char* scenario;
    std::vector<std::string> keys;
    int code;
    const char* err;
  };
  const Case cases[] = {
      {"builtin:default", {"phantom.hr=abc"}, 2, "pulsara: phantom.hr=abc: "},
      {"builtin:default", {"phantom.sensor=thigh", "phantom.nope=1"}, 2, "pulsara: phantom.nope=1: unknown key"},
      {"builtin:nothing", {}, 2, "pulsara: no built-in scenario 'nothing' (default, ramp)"},
      {"/no/such/scenario.txt", {}, 2, "pulsara: /no/such/scenario.txt: cannot be read"},
      {"builtin:default", {"phantom.awake=yes", "phantom.sensor=foot"}, 3,
       "pulsara: sensor foot cannot be chosen for an awake subject"},
      {"builtin:default", {"phantom.awake=yes", "phantom.sensor=small_throat"}, 3,
       "pulsara: sensor small_throat cannot be chosen for an awake subject"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario + (c.keys.empty() ? std::string() : " " + c.keys.back()));
    err.clear();
    out.clear();
    RunOptions o = options(5);
    o.scenario = c.scenario;
    o.keys = c.keys;
    const RunResult r = run(o);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
    EXPECT_EQ(out.find("done:"), std::string::npos);
    // A scenario that does not parse stops before any window loads, so no box was asked either.
    if (c.code == 2) {
      EXPECT_TRUE(fm::dialog_log().empty());
    }
    EXPECT_TRUE(fm::forms::loaded_forms().empty());
  }
}

// A scenario file is read over the built-in default, and the keys over it; a bad line is told by its number.
TEST_F(RunMonitor, AScenarioFileAndKeysOverIt) {
  const std::filesystem::path file = fm::machine_root() / "scenario.txt";
  std::ofstream(file) << "# an awake thigh\nphantom.sensor = thigh\nphantom.awake = yes\n";
  RunOptions o = options(2);
  o.scenario = file.string();
  o.keys = {"phantom.hr=500"};
  o.no_trend = true;
  const RunResult r = run(o);
  EXPECT_EQ(r.exit_code, 0) << err;
  EXPECT_EQ(lines().at(0), "scenario " + file.string() + " phantom.hr=500: thigh, awake, HR 500 /min, SpO2 95 %, PD 60 "
                                                         "\u00B5m, BR 100 /min, BD 20 \u00B5m, seed 1");
  EXPECT_EQ(lines().at(1), "trend file: none");
  EXPECT_TRUE(globals().ThighSensor && globals().SubjectAwake && !globals().LimbSensor);

  std::ofstream(file) << "phantom.sensor = thigh\nphantom.hr = fast\n";
  err.clear();
  EXPECT_EQ(run(o).exit_code, 2);
  EXPECT_EQ(err, "pulsara: " + file.string() + ": line 2: bad number ('phantom.hr')\n");
}

}  // namespace
}  // namespace pulsara
