// pulsara's run: the command line, the line of one second, and short headless runs in this process through the
// auto-start's real buttons, with their exit codes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "monitor/app/Monitor.h"
#include "monitor/app/RunOptions.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/devlib/Simulator.h"
#include "platform/display/Presenter.h"
#include "platform/ctl/Control.h"
#include "platform/gdi/Surface.h"
#include "monitor/app/WindowPicture.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/MessageBox.h"

// After the platform's headers: Xlib's macros would clash with their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pulsara {
namespace {

// ---- The command line ------------------------------------------------------------------------------------------

ParseResult parse(std::vector<const char*> args, RunOptions& o, std::string& error) {
  // The program name takes the place of argv[0], so the test's own words start at index 1 as on a
  // real command line. The vector is a copy, which leaves the caller's list as it was.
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
  // Giving a trend file must leave no_trend off; the two switches are read separately.
  EXPECT_TRUE(o.headless && o.manual && !o.no_trend);
  EXPECT_EQ(o.trend, "C:\\t\\x.txt");
  EXPECT_EQ(o.png, "/tmp/m.png");
  // A word of the form key=value is kept whole and in command-line order; it is not split or
  // checked here, so a bad key only comes to light when the scenario is built.
  EXPECT_EQ(o.keys, (std::vector<std::string>{"phantom.hr=600", "phantom.sensor=thigh"}));

  // A fresh object takes the --name=value spelling, and the fields no argument touches show their
  // defaults: the built-in scenario and the standard trend path.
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
  // Messages are compared whole, and Help must leave the message empty. 99999999999 is above
  // 2147483647, the largest 32-bit int, so it has to be refused and not wrapped. "5" has no equals
  // sign and "=5" has nothing before it, so neither passes as a key. An empty --trend value is
  // present but unusable, which gives another message than a value left out.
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
    // New options and a new message for each case, so nothing written by one case can satisfy the
    // next.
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
  // 450.5 and 101.5 are exact halves in a float, so they tell the rounding rule apart: to even
  // gives 450 and 102, where rounding halves up would give 451. The other three values get one
  // decimal: 95.14 becomes 95.1, 60.26 becomes 60.3 and 19.84 becomes 19.8.
  s.SmoothHeartRate = 450.5f;
  s.SmoothSpO2 = 95.14f;
  s.SmoothBreathRate = 101.5f;
  s.SmoothPulseDistention = 60.26f;
  s.SmoothBreathDistention = 19.84f;
  s.LimbSensor = true;
  // The values are already set, yet each shows as a dash: the firstcalc flags decide whether a
  // number is printed, not the number itself.
  EXPECT_EQ(sample_line(s), "t=61 hr=- spo2=- br=- pd=- bd=- code=0 alarms=-");
  s.engine.firstcalcHR = s.engine.firstcalcSpO2 = s.engine.firstcalcRR = s.engine.firstcalcPD = true;
  s.engine.firstcalcBD = true;
  s.engine.bad_pulse = 3;
  EXPECT_EQ(sample_line(s), "t=61 hr=450 spo2=95.1 br=102 pd=60.3 bd=19.8 code=3 alarms=-");
  // Without a limb sensor the breath distention reads "na" even though firstcalcBD is still true,
  // so the sensor is asked before the flag. A dash means not yet computed, "na" means not measured
  // with this sensor.
  s.LimbSensor = false;
  s.alarms[2] = s.alarms[5] = true;  // LowSpO2, HighHeartRate
  EXPECT_EQ(sample_line(s), "t=61 hr=450 spo2=95.1 br=102 pd=60.3 bd=na code=3 alarms=LowSpO2,HighHeartRate");
}

// ---- Runs in this process -------------------------------------------------------------------------------------

struct RunMonitor : testing::ProgramTest {
  // The callbacks append to these and a run does not empty them, so a test that runs twice clears
  // what it wants to read afresh.
  std::string out, err;
  std::vector<MonitorSample> samples;

  RunOptions options(int seconds) {
    RunOptions o;
    o.seconds = seconds;
    o.headless = true;
    o.layouts = layouts;
    // The callbacks hold this fixture's address, so the options must not be used after the test
    // that made them.
    o.out = [this](std::string_view s) { out += s; };
    o.err = [this](std::string_view s) { err += s; };
    return o;
  }
  RunResult run(const RunOptions& o, RunHooks hooks = {}) {
    // Every sample handed over is kept in order, beside the text that goes to out, so a test can
    // hold one against the other.
    return run_monitor(o, [this](const MonitorSample& s) { samples.push_back(s); }, std::move(hooks));
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    // Only text ended by a newline counts as a line; a tail without one is dropped. "a\nb" gives
    // just "a", so a line count also proves that the last line was finished.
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
  // The state is written down inside the hook, because the run goes on to change it: recording,
  // for one, is off again by the end.
  std::string before;
  RunHooks hooks;
  hooks.before_start = [&] {
    const Globals& g = globals();
    before = std::string(g.TailSensor ? "tail" : "?") + (g.SubjectAwake ? " awake" : " anesthetized") +
             (g.TextRecording ? " recording " : " not recording ") + std::to_string(g.RecordRateHz) + " Hz " +
             fm::forms::form("Form4")->caption();
  };
  bool loaded_after_scan = false;
  // At this point the scan has halted but the window is still loaded. Once the run returns no form
  // is left, so anything about the window has to be read here.
  hooks.after_scan = [&] { loaded_after_scan = fm::forms::form("Form4")->loaded() && globals().MonitoringHalted; };
  const RunResult r = run(options(10), hooks);
  EXPECT_EQ(r.exit_code, 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(before, "tail anesthetized recording 1 Hz Monitor Anesthetized Subject");
  EXPECT_TRUE(loaded_after_scan);
  // The trend path is a Windows one; the mapped host path is what the run prints and what the test
  // can open.
  const std::filesystem::path trend = fm::map_path("C:\\Pulsara\\Trend.txt");
  const std::vector<std::string> l = lines();
  // 13 lines are the scenario, the trend file, ten seconds and the closing line. The count is
  // fatal because the fixed indexes below rely on it.
  ASSERT_EQ(l.size(), 13u) << out;
  EXPECT_EQ(l[0], "scenario default: tail, anesthetized, HR 450 /min, SpO2 95 %, PD 60 \u00B5m, BR 100 /min, BD 20 "
                  "\u00B5m, seed 1");
  EXPECT_EQ(l[1], "trend file: " + trend.string());
  // Second t stands at index t + 1, after the two start lines: t=1 at l[2], t=10 at l[11]. The
  // space after the number keeps "t=1 " from matching "t=10".
  for (int t = 1; t <= 10; ++t) EXPECT_EQ(l[static_cast<std::size_t>(t + 1)].rfind("t=" + std::to_string(t) + " ", 0), 0u) << l[t + 1];
  // 10 s of chunks of 217/300 s.
  EXPECT_EQ(l[12].rfind("done: 10 s in ", 0), 0u) << l[12];
  // One chunk is about 0.723 s, and 10 / 0.723 is 13.8, so the fourteenth chunk is the one that
  // carries the run past ten seconds.
  EXPECT_NE(l[12].find(" wall, 14 chunks, 0 errors"), std::string::npos) << l[12];
  EXPECT_EQ(r.chunks, 14);
  ASSERT_EQ(samples.size(), 10u);
  // The sample's own line must be the very text printed for that second, two places further on in
  // the output.
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].t, static_cast<int>(i + 1));
    EXPECT_EQ(samples[i].line, l[i + 2]);
  }
  EXPECT_GT(samples.back().chunks, samples.front().chunks);
  // Both the notice and the save dialog went through the responder.
  const std::vector<std::string> dialogs = fm::dialog_log();
  std::string kinds;
  // An entry is cut at its opening bracket, leaving the kind of dialog. Joining the kinds checks
  // their number and order at once: the notice first, then the save dialog, and nothing else.
  for (const std::string& d : dialogs) kinds += d.substr(0, d.find('(')) + " ";
  EXPECT_EQ(kinds, "MessageBox FileSave ") << ::testing::PrintToString(dialogs);
  // The recording stopped before Stop, so the file holds its header and a record per recorded second.
  std::ifstream in(trend);
  std::vector<std::string> rows;
  // getline takes away the line feed only, so the carriage return of the file's CRLF ends stays on
  // the row, as the check of the first row's end expects.
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  // Three rows are allowed for what is not a record, and nine or ten for the records, so a
  // ten-second run gives 12 or 13 rows. The last second may or may not have its record.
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
  // The folder must exist before the old file can be put there. The stream is a temporary that
  // closes at the end of its statement, so the old text is on disk when the run starts.
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host) << "old\r\n";
  const RunResult r = run(o);
  EXPECT_EQ(r.exit_code, 0) << err;
  std::ifstream in(host);
  std::string first;
  std::getline(in, first);
  // The header in first place shows that the old line was neither kept nor appended to.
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
  // Code 2 stands for a scenario that cannot be read or parsed, code 3 for one that parses but
  // pairs a sensor with a subject it is not allowed for. Messages are matched by their beginning.
  // In the second case the good first key passes and the message names the second.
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
    // Both texts pile up over the runs, so the previous case's message would otherwise stand at
    // the front, where the prefix check looks.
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
  // Each run is a program start of its own: one that ended early leaves nothing to the next.
  out.clear();
  const RunResult r = run(options(2));
  EXPECT_EQ(r.exit_code, 0) << err;
  EXPECT_NE(out.find("\ndone: 2 s in "), std::string::npos) << out;
  // The last cases asked for an awake subject with a foot or throat sensor. The default's tail and
  // anesthetized subject must be back, which they would not be if the globals outlived a run.
  EXPECT_TRUE(globals().TailSensor && !globals().FootSensor && !globals().SubjectAwake);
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
  // The heading names the file and then the keys, and the values show the layers: thigh and awake
  // from the file, 500 from the key in place of the default's 450, and the rest from the built-in
  // default.
  EXPECT_EQ(lines().at(0), "scenario " + file.string() + " phantom.hr=500: thigh, awake, HR 500 /min, SpO2 95 %, PD 60 "
                                                         "\u00B5m, BR 100 /min, BD 20 \u00B5m, seed 1");
  EXPECT_EQ(lines().at(1), "trend file: none");
  EXPECT_TRUE(globals().ThighSensor && globals().SubjectAwake && !globals().LimbSensor);

  std::ofstream(file) << "phantom.sensor = thigh\nphantom.hr = fast\n";
  err.clear();
  EXPECT_EQ(run(o).exit_code, 2);
  EXPECT_EQ(err, "pulsara: " + file.string() + ": line 2: bad number ('phantom.hr')\n");
}

// The picture at the end is the monitor window at its client size, the pleth chart at its place in it, and the
// chart's traces swing over a good part of its height (a flat or empty chart has a line or two).
TEST_F(RunMonitor, ThePictureShowsTheMonitorWindow) {
  RunOptions o = options(20);
  o.no_trend = true;
  o.png = (fm::machine_root() / "monitor.png").string();
  // These are filled by the hook while the windows exist and compared with the written picture
  // after the run has unloaded them.
  RECT client{};
  POINT at{};
  std::unique_ptr<fm::gdi::Surface> chart;
  RunHooks hooks;
  hooks.after_scan = [&] {
    const fm::ComPtr<fm::forms::Form> monitor = fm::forms::form("Form4");
    GetClientRect(monitor->hwnd(), &client);
    auto* c = dynamic_cast<fm::ctl::ControlBase*>(monitor->control_object("CStripChart1").get());
    // A fatal check inside a lambda leaves only the lambda, not the test. The chart then stays
    // null, and the check after the picture is read stops the test.
    ASSERT_TRUE(c && c->GetHwnd());
    chart = window_picture(c->GetHwnd());
    POINT base{0, 0};
    ClientToScreen(monitor->hwnd(), &base);
    // Both client origins are taken in screen coordinates and subtracted, which gives the chart's
    // place inside the monitor's client area. With the window at (100, 50) and the chart at (110,
    // 450) that is (10, 400).
    ClientToScreen(c->GetHwnd(), &at);
    at.x -= base.x;
    at.y -= base.y;
  };
  ASSERT_EQ(run(o, hooks).exit_code, 0) << err;
  const std::unique_ptr<fm::gdi::Surface> picture = fm::gdi::read_png(o.png);
  ASSERT_TRUE(picture && chart);
  EXPECT_EQ(picture->width(), client.right);
  EXPECT_EQ(picture->height(), client.bottom);
  // The monitor window's laid-out size, its pleth chart across the window under the trend scopes.
  EXPECT_EQ(client.right, 976);
  EXPECT_EQ(client.bottom, 740);
  EXPECT_GE(chart->width(), 900);
  EXPECT_GE(chart->height(), 100);
  std::map<std::uint32_t, int> counts;
  int shown = 0, inside = 0;
  for (int y = 0; y < chart->height(); ++y)
    for (int x = 0; x < chart->width(); ++x) {
      // Counts how often a colour occurs in the chart; the commonest one is later taken as its
      // background.
      ++counts[chart->get(x, y)];
      if (!picture->contains(at.x + x, at.y + y)) continue;
      ++inside;
      // The comparison adds 1 for an equal pixel and 0 otherwise. Pixels that fall outside the
      // picture are skipped first, so the inside count shows whether the whole chart lies within
      // it.
      shown += picture->get(at.x + x, at.y + y) == chart->get(x, y);
    }
  EXPECT_EQ(inside, chart->width() * chart->height());
  EXPECT_GE(shown, inside / 2) << "of " << inside;
  // The search starts from a colour that is in the map, so indexing by background never adds an
  // entry during the loop. On a tie the smaller colour value stays, as the map is in ascending
  // order.
  std::uint32_t background = counts.begin()->first;
  for (const auto& [colour, n] : counts)
    if (n > counts[background]) background = colour;
  // Rows of the picture's chart area with some of the traces in them, the frame's edge columns left out.
  int rows = 0;
  for (int y = 0; y < chart->height(); ++y) {
    int marks = 0;
    // Four columns are left out on either side. A row counts once, when at least three of its
    // pixels differ from the background; with a chart 150 rows high, 50 such rows are needed.
    for (int x = 4; x + 4 < chart->width(); ++x)
      marks += picture->contains(at.x + x, at.y + y) && picture->get(at.x + x, at.y + y) != background;
    rows += marks >= 3;
  }
  EXPECT_GE(rows, chart->height() / 3) << "of " << chart->height();

  // A picture that cannot be written fails the run, after the run itself.
  o.png = (fm::machine_root() / "no" / "such" / "folder" / "m.png").string();
  // The same options run again without hooks, and only the picture path differs. Exit code 1 keeps
  // this failure apart from the scenario's 2 and 3.
  err.clear();
  EXPECT_EQ(run(o).exit_code, 1);
  EXPECT_EQ(err.rfind("pulsara: the picture " + o.png + " could not be written", 0), 0u) << err;
}

// With an X display (skipped without one) the monitor window shows there, titled by the subject set-up, also on
// the virtual clock.
TEST_F(RunMonitor, WithADisplayTheMonitorWindowShows) {
  const char* display = std::getenv("DISPLAY");
  const char* headless = std::getenv("FM_HEADLESS");
  if (!display || !*display || (headless && std::string(headless) == "1")) GTEST_SKIP() << "no X display";
  RunOptions o = options(5);
  // The fixture's options are headless, so this has to be turned off for a window to reach the
  // display.
  o.headless = false;
  o.clock = ClockChoice::Virtual;
  o.no_trend = true;
  // Whether the display is being served is noted during the run, since the presenter has stopped
  // by the time the run returns.
  bool presenting = false;
  unsigned long xw = 0;
  std::string title;
  unsigned x_width = 0, x_height = 0;
  int chart_rows = 0, chart_height = 0;
  RunHooks hooks;
  hooks.after_scan = [&] {
    presenting = fm::display::running();
    const fm::ComPtr<fm::forms::Form> monitor = fm::forms::form("Form4");
    const HWND h = monitor->hwnd();
    xw = fm::display::x_window(h);
    char text[128] = {};
    GetWindowText(h, text, sizeof text);
    title = text;
    // Without an X window the sizes stay 0, and the checks after the run report it.
    if (!xw) return;
    fm::display::pump();
    // The X window at the monitor window's laid-out size, the pleth traces in its chart area.
    ::Display* dpy = XOpenDisplay(nullptr);
    // The test reads the window over its own connection, which is null when the server cannot be
    // reached.
    if (!dpy) return;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned border = 0, depth = 0;
    XGetGeometry(dpy, xw, &root, &x, &y, &x_width, &x_height, &border, &depth);
    auto* c = dynamic_cast<fm::ctl::ControlBase*>(monitor->control_object("CStripChart1").get());
    RECT chart{};
    if (c && c->GetHwnd()) {
      // The chart's rectangle comes in screen coordinates and is shifted by the monitor's client
      // origin, because XGetImage counts from the corner of the X window.
      GetWindowRect(c->GetHwnd(), &chart);
      POINT base{0, 0};
      ClientToScreen(h, &base);
      OffsetRect(&chart, -base.x, -base.y);
    }
    chart_height = chart.bottom - chart.top;
    // X answers a rectangle that reaches past the window with an error, and Xlib's default handler
    // then ends the process, so the right and bottom edges are checked before asking.
    if (chart_height > 0 && chart.right <= int(x_width) && chart.bottom <= int(x_height)) {
      XImage* img = XGetImage(dpy, xw, chart.left, chart.top, unsigned(chart.right - chart.left), unsigned(chart_height),
                              AllPlanes, ZPixmap);
      if (img) {
        // The pixel at (4, 4), just inside the columns left out as frame, stands for the
        // background. The mask keeps the low 24 bits, so whatever the server puts in a top byte
        // does not count as a difference.
        const unsigned long background = XGetPixel(img, 4, 4) & 0xFFFFFF;
        for (int row = 0; row < chart_height; ++row) {
          int marks = 0;
          for (int col = 4; col + 4 < chart.right - chart.left; ++col)
            marks += (XGetPixel(img, col, row) & 0xFFFFFF) != background;
          chart_rows += marks >= 3;
        }
        XDestroyImage(img);
      }
    }
    XCloseDisplay(dpy);
  };
  const RunResult r = run(o, hooks);
  // DISPLAY can be set with no server behind it. That is skipped before any result is checked, as
  // it says nothing about the program.
  if (!presenting) GTEST_SKIP() << "the X display " << display << " does not answer";
  EXPECT_EQ(r.exit_code, 0) << err;
  EXPECT_NE(xw, 0ul);
  EXPECT_EQ(title, "Monitor Anesthetized Subject");
  EXPECT_EQ(x_width, 976u);
  EXPECT_EQ(x_height, 740u);
  EXPECT_GE(chart_height, 100);
  EXPECT_GE(chart_rows, chart_height / 3) << "of " << chart_height;
  EXPECT_FALSE(fm::display::running());
}

// ---- The program --------------------------------------------------------------------------------------------

struct Finished {
  // Stays -1 when the program could not be started or was ended by a signal, so it cannot be
  // mistaken for an exit code.
  int status = -1;
  std::string out, err;
};

// Runs the built program with these arguments in the test's machine root.
Finished run_program_with(std::vector<std::string> args) {
  const std::filesystem::path dir = fm::machine_root();
  const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
  // The program is found from the layouts' path, two levels up and then in bin: layouts at
  // /b/x/layouts would give /b/bin/pulsara.
  const std::string program = (testing::built_layouts().parent_path().parent_path() / "bin" / "pulsara").string();
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  // argv points into the strings of args, so the program name has to be inserted before this loop
  // and args must not change until the spawn. The closing null ends the list.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string root = "FLOWMESH_ROOT=" + dir.string();
  // The child gets these two variables and nothing of the test's own environment, so a DISPLAY set
  // for the tests does not reach it.
  std::vector<char*> env = {const_cast<char*>(root.c_str()), const_cast<char*>("FM_HEADLESS=1"), nullptr};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The child's output and error go to files that are emptied on opening, so a test that starts
  // the program several times reads only the latest run.
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  Finished f;
  if (posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), env.data()) == 0) {
    int status = 0;
    // The files are read only after the child has ended, when its output is complete.
    waitpid(pid, &status, 0);
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&files);
  const auto slurp = [](const std::string& path) {
    std::ifstream in(path);
    // Stream-buffer iterators keep white space and line ends as they are, which the exact
    // comparison with the usage text needs. A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  f.out = slurp(out);
  f.err = slurp(err);
  return f;
}

TEST(PulsaraProgram, HelpBadArgumentsAndAShortRun) {
  const Finished help = run_program_with({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, run_usage());
  // A bare word, an unknown option and a bad value all end the same way: code 2, nothing on
  // standard output, and the message together with the usage on standard error.
  for (const char* bad : {"abc", "-1", "--seconds=-1"}) {
    const Finished f = run_program_with({bad});
    EXPECT_EQ(f.status, 2) << bad;
    EXPECT_EQ(f.out, "") << bad;
    EXPECT_EQ(f.err.rfind("pulsara: ", 0), 0u) << bad;
    EXPECT_NE(f.err.find(run_usage()), std::string::npos) << bad;
  }
  // A fresh root: the program registers the deliverables its windows place.
  const Finished f = run_program_with({"--seconds", "2", "--no-trend"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(f.out.rfind("scenario default: tail, anesthetized, HR 450 /min", 0), 0u) << f.out;
  // The newline before and the space after pin the match to a line that starts with exactly second
  // 2.
  EXPECT_NE(f.out.find("\nt=2 "), std::string::npos) << f.out;
  EXPECT_NE(f.out.find("\ndone: 2 s in "), std::string::npos) << f.out;
}

}  // namespace
}  // namespace pulsara
