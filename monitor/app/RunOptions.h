// pulsara's command line: which scenario the simulated board runs, how long and on which clock, where the trend
// and the picture go, and whether the auto-start presses the buttons.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pulsara {

enum class ClockChoice { Default, Real, Virtual };

struct RunOptions {
  std::string scenario = "builtin:default";  // a scenario file (host path) or "builtin:NAME"
  std::vector<std::string> keys;             // "KEY=VALUE" scenario keys over it, in the order given
  std::optional<int> seconds;                // none: 120 headless, until Close Program with a display
  ClockChoice clock = ClockChoice::Default;  // default: the scenario's clock key, else virtual headless
  bool headless = false;
  std::string trend = "C:\\Pulsara\\Trend.txt";  // the name the save dialog is answered with
  bool no_trend = false;
  std::string png;                           // host path of the monitor window's picture at the end; empty: none
  bool manual = false;                       // no auto-start

  std::filesystem::path layouts;             // empty: the layouts installed beside the program
  // Where the run's lines and its complaints go; null: standard output and standard error.
  std::function<void(std::string_view)> out, err;
};

enum class ParseResult { Run, Help, Bad };

// Reads argv[1..argc-1] into options. Bad: an unknown option, a missing or bad value (error says which).
ParseResult parse_run_options(int argc, const char* const* argv, RunOptions& options, std::string& error);
std::string run_usage();

}  // namespace pulsara
