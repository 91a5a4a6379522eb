// pulsara's command line.
#include "monitor/app/RunOptions.h"

#include <charconv>

namespace pulsara {

namespace {

// A whole number of seconds, 1 to a year; anything else (signs, blanks, fractions, trailing text) is refused.
bool parse_seconds(std::string_view text, int& out) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars takes no blanks or plus sign, and a minus sign gives a value below 1. For "12s" it
  // stops at the s, so `end` is not the end of the text. Empty and overflowing text set `ec`.
  // `out` changes only on success.
  if (ec != std::errc() || end != text.data() + text.size() || v < 1 || v > 366 * 86400) return false;
  out = v;
  return true;
}

}  // namespace

std::string run_usage() {
  return "usage: pulsara [--scenario FILE|builtin:NAME] [--seconds N] [--clock real|virtual] [--headless]\n"
         "               [--trend NAME] [--no-trend] [--png FILE] [--manual] [KEY=VALUE ...]\n"
         "  --scenario   the simulated board's scenario (default builtin:default); KEY=VALUE pairs are scenario\n"
         "               keys over it (phantom.hr=600 phantom.sensor=thigh ...)\n"
         "  --seconds    seconds of monitoring after Start/Reset (default 120 without a display, else until\n"
         "               Close Program)\n"
         "  --clock      real or virtual (default: virtual without a display, real with one)\n"
         "  --headless   no windows on the screen, even with $DISPLAY\n"
         "  --trend      the text trend file recorded at 1 Hz (default C:\\Pulsara\\Trend.txt, in the machine root)\n"
         "  --no-trend   record no trend file\n"
         "  --png        write the monitor window as a PNG file at the end\n"
         "  --manual     no auto-start: the buttons are yours\n";
}

// Reads from left to right and writes into `options` as it goes, so after Bad the earlier
// arguments are already stored. Help returns at once, without looking at what follows.
ParseResult parse_run_options(int argc, const char* const* argv, RunOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::optional<std::string> inline_value;
    if (arg.rfind("--", 0) == 0) {
      // Splits at the first '=': "--seconds=60" gives "--seconds" and "60", and "--trend=a=b"
      // keeps "a=b" as its value. Only arguments with two dashes are split, so KEY=VALUE pairs
      // stay whole.
      if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
        inline_value = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    const auto value = [&](std::string& out) {
      if (inline_value) {
        out = *inline_value;
      } else if (i + 1 < argc) {
        // Moves i on, so the loop does not read the value again as an argument.
        out = argv[++i];
      } else {
        error = arg + " needs a value";
        return false;
      }
      return true;
    };
    // A value that names something: not empty.
    const auto named = [&](std::string& out, const char* what) {
      // Read into a local first, so an empty value leaves the option as it was.
      std::string v;
      if (!value(v)) return false;
      if (v.empty()) {
        error = arg + " needs " + what;
        return false;
      }
      out = v;
      return true;
    };
    // Refuses "--headless=1" and the like, instead of ignoring the value.
    const auto flag = [&] {
      if (!inline_value) return true;
      error = arg + " takes no value";
      return false;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      return ParseResult::Help;
    } else if (arg == "--scenario") {
      if (!named(options.scenario, "a file or builtin:NAME")) return ParseResult::Bad;
    } else if (arg == "--seconds") {
      if (!value(v)) return ParseResult::Bad;
      int n = 0;
      if (!parse_seconds(v, n)) {
        error = "--seconds must be a whole number of seconds from 1 on, not '" + v + "'";
        return ParseResult::Bad;
      }
      options.seconds = n;
    } else if (arg == "--clock") {
      if (!value(v)) return ParseResult::Bad;
      if (v == "real") {
        options.clock = ClockChoice::Real;
      } else if (v == "virtual") {
        options.clock = ClockChoice::Virtual;
      } else {
        error = "--clock must be real or virtual, not '" + v + "'";
        return ParseResult::Bad;
      }
    } else if (arg == "--headless") {
      if (!flag()) return ParseResult::Bad;
      options.headless = true;
    } else if (arg == "--trend") {
      if (!named(options.trend, "a file name")) return ParseResult::Bad;
      // The later of --trend and --no-trend wins.
      options.no_trend = false;
    } else if (arg == "--no-trend") {
      if (!flag()) return ParseResult::Bad;
      // The name is kept; only this switch turns recording off.
      options.no_trend = true;
    } else if (arg == "--png") {
      if (!named(options.png, "a file name")) return ParseResult::Bad;
    } else if (arg == "--manual") {
      if (!flag()) return ParseResult::Bad;
      options.manual = true;
    } else if (arg.rfind("-", 0) != 0 && arg.find('=') != std::string::npos && arg.front() != '=') {
      // The key itself is not checked here; build_scenario() parses it later and names it in any
      // complaint. The order of the tests matters: an empty argument fails at the search for '=',
      // so front() is never called on an empty string.
      options.keys.push_back(arg);
    } else {
      error = "unknown argument '" + arg + "'";
      return ParseResult::Bad;
    }
  }
  return ParseResult::Run;
}

}  // namespace pulsara
