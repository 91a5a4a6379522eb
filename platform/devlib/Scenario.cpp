// Scenario text: parsing by hand, the board catalogue, the built-in scenarios and the range table.
#include "platform/devlib/Scenario.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace fm::devlib {

namespace {

// Shared by several keys: it caps the boards' sample rates, the phantom's frame rate and the
// encoder's pulses per turn.
constexpr double kMaxRate = 1e6;               // samples (frames, pulses a turn) per second
constexpr double kMaxSourceRate = 1e8;         // counter pulses per second
constexpr double kMaxSeconds = 86400;          // a day
constexpr double kMaxTriggerTimeoutMs = 60000;
// These bound the magnitude of a turning encoder's speed. A speed of exactly 0 is accepted
// separately in board_key.
constexpr double kMinRpm = 0.001, kMaxRpm = 100000;
constexpr std::int64_t kMaxChunk = 1000000;

}  // namespace

// ---- Ranges --------------------------------------------------------------------------------------------------

namespace {

// lo and hi are in volts for the voltage codes and in milliamperes for codes 200 to 203, so the
// code decides the unit of the span.
struct RangeRow { INT code; double lo, hi; };

// Each code stands here once, because range_span takes the first match. The row order is also the
// order known_ranges reports. Code 113 has no row, so it counts as unknown.
const RangeRow kRanges[] = {
    {0, -5, 5},       {1, -10, 10},       {2, -2.5, 2.5},     {3, -1.25, 1.25},   {4, -1, 1},
    {5, -0.625, 0.625}, {6, -0.5, 0.5},   {7, -0.1, 0.1},     {8, -0.05, 0.05},   {9, -0.01, 0.01},
    {10, -0.005, 0.005}, {11, -1.67, 1.67}, {12, -0.25, 0.25}, {13, -0.2, 0.2},   {14, -2, 2},
    {15, -20, 20},    {16, -4, 4},
    {100, 0, 10},     {101, 0, 5},        {102, 0, 2.5},      {103, 0, 2},        {104, 0, 1.25},
    {105, 0, 1},      {106, 0, 0.1},      {107, 0, 0.01},     {108, 0, 0.02},     {109, 0, 1.67},
    {110, 0, 0.5},    {111, 0, 0.25},     {112, 0, 0.2},
    {114, 0, 1},      // the LED drives' range: 0 to 1 V, so the drive sliders' 0..1 map without clipping
    {200, 4, 20},     {201, 2, 10},       {202, 1, 5},        {203, 0.5, 2.5},    // current ranges, mA
};

}  // namespace

// Gives the span of one code by a linear search, for example -10 to 10 for code 1. The
// "programmable" markers -1, 300 and 301 that a board's ad_range may hold are not range codes and
// come back empty.
std::optional<RangeSpan> range_span(INT range) {
  for (const auto& r : kRanges) {
    if (r.code == range) return RangeSpan{r.lo, r.hi};
  }
  return std::nullopt;
}

std::vector<INT> known_ranges() {
  std::vector<INT> out;
  for (const auto& r : kRanges) out.push_back(r.code);
  return out;
}

// ---- Catalogue and built-ins ---------------------------------------------------------------------------------

BoardSpec catalogue_entry(INT type) {
  // Starts from the BoardSpec defaults (8 inputs, 2 outputs, 16 bits, no ports), so each case sets
  // just what differs or is worth stating. An unlisted type keeps its number and those defaults
  // with an empty name; it is not an error.
  BoardSpec b;
  b.type = type;
  switch (type) {
    case 130:   // the measurement unit: 4 inputs, the two LED drives, gain bits on ports A and B
      b.name = "Vantor-AI8P";
      b.ad_channels = 4;
      b.da_channels = 2;
      // -1 marks the range as programmable; range_span does not know it.
      b.ad_range = -1;
      // The fields are port type, configurable and input value, so these are ports A and B, both
      // configurable and reading 0.
      b.ports = {{10, true, 0}, {11, true, 0}};
      // One character per device index, which gives eight characters, the longest text the "unit"
      // key accepts.
      b.unit = "00032030";
      break;
    case 156:   // the analog-output unit
      b.name = "Vantor-AO8T";
      b.ad_channels = 0;
      b.da_channels = 8;
      break;
    case 163:   // a plain board with every kind of device
      b.name = "";
      b.ad_channels = 8;
      b.da_channels = 2;
      // The auxiliary port comes first and is the one port here that cannot be configured. The
      // vector's order is the device order, so moving an entry renumbers the devices.
      b.ports = {{1, false, 0}, {10, true, 0}, {11, true, 0}, {12, true, 0}, {13, true, 0}};
      b.counters = 3;
      break;
    case 0xE03:  // 12-bit counts
      b.name = "";
      b.resolution_bits = 12;
      break;
    default:
      b.name = "";
      break;
  }
  return b;
}

namespace {

// Both built-in scenarios share these boards: 0 is the measurement unit, 1 the analog-output unit
// and 2 the plain board.
Scenario base_boards() {
  Scenario s;
  s.boards[0] = catalogue_entry(130);
  s.boards[1] = catalogue_entry(156);
  s.boards[2] = catalogue_entry(163);
  return s;
}

}  // namespace

bool is_builtin_scenario(std::string_view name) { return name == "default" || name == "ramp"; }

// Any name other than "default" yields the ramp scenario, without an error. is_builtin_scenario
// tells whether a name is one of the two.
Scenario builtin_scenario(std::string_view name) {
  Scenario s = base_boards();
  if (name == "default") {
    // The four channels match the phantom's four frame values, and board 0 is also the default
    // phantom_board. Channels without an entry fall back to a ramp in signal_of.
    for (INT c = 0; c < 4; ++c) s.channel_signal[{0, c}] = SignalSpec{SignalKind::Phantom};
  }
  return s;
}

// The most specific entry wins: channel, then board, then the default ramp. With the "default"
// scenario, setting board.0.signal therefore leaves channels 0 to 3 on the phantom, because their
// channel entries are found first.
SignalSpec Scenario::signal_of(INT board, INT channel) const {
  if (auto it = channel_signal.find({board, channel}); it != channel_signal.end()) return it->second;
  if (auto it = board_signal.find(board); it != board_signal.end()) return it->second;
  return SignalSpec{};
}

// ---- Parsing -------------------------------------------------------------------------------------------------

namespace {

// Carriage returns are stripped too, so text with CRLF line ends parses the same once it is split
// at the line feeds.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Keeps empty items: "1,,2" gives three, and empty text gives one empty item, never an empty
// vector. List parsers rely on this to notice a missing number. The views point into the caller's
// text and are valid only as long as it is.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    const auto pos = s.find(sep);
    // At the last item pos is npos, and substr then takes all that is left.
    out.push_back(trim(s.substr(0, pos)));
    if (pos == std::string_view::npos) break;
    s.remove_prefix(pos + 1);
  }
  return out;
}

// Runs of spaces count as one separator, since the empty items between them are dropped. Only
// spaces separate; a tab standing alone between two words leaves them joined.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  for (auto w : split(s, ' ')) {
    if (!w.empty()) out.push_back(w);
  }
  return out;
}

bool to_double(std::string_view s, double& out) {
  // strtod needs a terminating NUL, which a string_view does not promise, hence the copy.
  const std::string text(trim(s));
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);   // the C locale: the library never changes it
  // The number must fill the whole text, so "1.5x" fails. The finite test refuses "inf", "nan" and
  // overflowing input such as "1e999". By then out has been written, so a caller that must keep
  // its old value passes a local, as bounded does.
  return end == text.c_str() + text.size() && std::isfinite(out);
}

bool is_digit_of(char c, int base) {
  return (c >= '0' && c <= '9') || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// [-]digits or [-]0xhex; one sign only, before the prefix.
bool to_int(std::string_view s, std::int64_t& out) {
  s = trim(s);
  bool negative = false;
  if (!s.empty() && s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  int base = 10;
  // A bare "0x" is too short for this test. It is read as decimal, stops at the x and fails the
  // full-length check below.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Refuses a second sign, as in "--5" or "0x-5", and text with nothing after the sign.
  if (s.empty() || !is_digit_of(s.front(), base)) return false;
  // The magnitude as unsigned, so that the least 64-bit value reads without an overflow.
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // ec reports a value beyond 64 bits; the pointer test catches trailing characters, as in "12a".
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  // The negative side reaches one further than the positive: 2^63 is allowed after a minus sign,
  // 2^63 - 1 without one.
  if (v > (negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(INT64_MAX))) return false;
  // Negation is done on the unsigned value, where it wraps instead of overflowing. For 2^63 it
  // gives 2^63 again, which converts to the least 64-bit value.
  out = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
  return true;
}

// A number in [lo, hi]; "" or the reason, naming the bounds.
std::string bounded(std::string_view value, double& field, double lo, double hi, bool above_lo = false) {
  // The value goes through a local, so field changes only when the number is accepted.
  double v;
  if (!to_double(value, v)) return "bad number";
  // above_lo makes the lower bound exclusive. Thus max_rate = 0 answers "must be above 0 and at
  // most 1000000", while pretrigger_time = 0 passes.
  if (v > hi || v < lo || (above_lo && v == lo)) {
    char why[96];
    std::snprintf(why, sizeof why, above_lo ? "must be above %.15g and at most %.15g" : "must be %.15g..%.15g", lo, hi);
    return why;
  }
  field = v;
  return "";
}

// Reads in 64 bits and then checks the range, so 4294967296 is refused rather than narrowed to 0.
// out stays as it was on failure.
bool to_int32(std::string_view s, INT& out) {
  std::int64_t v;
  if (!to_int(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<INT>(v);
  return true;
}

// The words are case-sensitive: "yes" is accepted, "Yes" is not. out is written only on success.
bool to_bool(std::string_view s, bool& out) {
  s = trim(s);
  if (s == "yes" || s == "true" || s == "1" || s == "on") { out = true; return true; }
  if (s == "no" || s == "false" || s == "0" || s == "off") { out = false; return true; }
  return false;
}

// Replaces the whole list, and each new port starts with input 0, so a "ports" line also discards
// input values given before it. On failure out holds the items read up to the bad one.
bool parse_ports(std::string_view s, std::vector<PortSpec>& out) {
  out.clear();
  // Needed before the split, which would turn empty text into one empty item and fail on it.
  if (trim(s).empty() || trim(s) == "none") return true;
  for (auto item : split(s, ',')) {
    PortSpec p;
    std::string_view name = item;
    if (!name.empty() && name.back() == '!') {   // "aux!" or "10!": not configurable
      p.configurable = false;
      name = trim(name.substr(0, name.size() - 1));
    }
    if (name == "aux") p.type = 1;
    else if (name == "A") p.type = 10;
    else if (name == "B") p.type = 11;
    else if (name == "CL") p.type = 12;
    else if (name == "CH") p.type = 13;
    else if (!to_int32(name, p.type) || !(p.type == 1 || (p.type >= 10 && p.type <= 41))) return false;
    out.push_back(p);
  }
  return true;
}

// The number of words must fit the kind exactly, so "ramp 1" is refused. "sine 2 5 0.5" means 2 V
// at 5 Hz around 0.5 V; without the last word the offset is 0. out is set only once everything has
// parsed.
bool parse_signal(std::string_view s, SignalSpec& out) {
  const auto w = words(s);
  if (w.empty()) return false;
  SignalSpec sig;
  if (w[0] == "ramp" && w.size() == 1) sig.kind = SignalKind::Ramp;
  else if (w[0] == "phantom" && w.size() == 1) sig.kind = SignalKind::Phantom;
  else if (w[0] == "constant" && w.size() == 2) {
    sig.kind = SignalKind::Constant;
    if (!to_double(w[1], sig.offset)) return false;
  } else if (w[0] == "sine" && (w.size() == 3 || w.size() == 4)) {
    sig.kind = SignalKind::Sine;
    if (!to_double(w[1], sig.amplitude) || !to_double(w[2], sig.frequency)) return false;
    if (w.size() == 4 && !to_double(w[3], sig.offset)) return false;
  } else {
    return false;
  }
  out = sig;
  return true;
}

// N comes from the array passed in, so one function serves the five-step and the eight-gain lists.
// Too few or too many items are refused before anything is written, but a bad item leaves those
// before it already replaced.
template <std::size_t N>
bool parse_list(std::string_view s, std::array<double, N>& out) {
  const auto items = split(s, ',');
  if (items.size() != N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (!to_double(items[i], out[i])) return false;
  }
  return true;
}

// One board key (after "board.N."); "" or an error text.
std::string board_key(Scenario& sc, INT n, std::string_view key, std::string_view value) {
  if (key == "present") {
    bool present;
    if (!to_bool(value, present)) return "bad value";
    // try_emplace leaves an existing board untouched, so "present = yes" does not reset it. After
    // "no", a later key for the same board creates it anew with the BoardSpec defaults.
    if (present) sc.boards.try_emplace(n);
    else sc.boards.erase(n);
    return "";
  }
  // The signal keys are handled before the board is looked up below, so giving a signal does not
  // bring a board into existence.
  if (key == "signal") return parse_signal(value, sc.board_signal[n]) ? "" : "bad signal";
  if (key.substr(0, 8) == "channel.") {
    const auto rest = key.substr(8);
    const auto dot = rest.find('.');
    INT ch;
    // Accepts only the form channel.N.signal with N not negative; for "channel.2.signal" the part
    // before the dot is 2.
    if (dot == std::string_view::npos || rest.substr(dot + 1) != "signal" || !to_int32(rest.substr(0, dot), ch) ||
        ch < 0)
      return "unknown key";
    return parse_signal(value, sc.channel_signal[{n, ch}]) ? "" : "bad signal";
  }
  // operator[] creates a missing board with the defaults, so from here on any key is enough to
  // make the board exist.
  BoardSpec& b = sc.boards[n];
  auto int_key = [&](INT& field) { return to_int32(value, field) ? "" : "bad number"; };
  if (key == "name") { b.name = std::string(value); return ""; }
  // Sets the number only. The other fields are not filled from catalogue_entry.
  if (key == "type") return int_key(b.type);
  if (key == "ad_channels") return int_key(b.ad_channels);
  if (key == "da_channels") return int_key(b.da_channels);
  if (key == "ad_range") return int_key(b.ad_range);
  if (key == "bits") {
    if (!to_int32(value, b.resolution_bits) || (b.resolution_bits != 12 && b.resolution_bits != 16))
      return "bits must be 12 or 16";
    return "";
  }
  if (key == "item11") return int_key(b.item11);
  if (key == "item12") return int_key(b.item12);
  if (key == "item18") return int_key(b.item18);
  if (key == "counters") return int_key(b.counters);
  if (key == "counter_type") return int_key(b.counter_type);
  if (key == "unit") {
    if (value.size() > 8) return "at most 8 characters";
    b.unit = std::string(value);
    return "";
  }
  if (key == "ranges") {
    b.ranges.clear();
    // An empty value is refused, because split yields one empty item that is not a number. For
    // that reason format_boards leaves the line out when the list is empty.
    for (auto item : split(value, ',')) {
      INT r;
      if (!to_int32(item, r) || !range_span(r)) return "unknown range code";
      b.ranges.push_back(r);
    }
    return "";
  }
  if (key == "ports") return parse_ports(value, b.ports) ? "" : "bad port list";
  if (key == "online_conversion") return to_bool(value, b.online_conversion) ? "" : "bad value";
  // Rates and times are bounded so that the simulation's work and its sample indexes stay finite.
  if (key == "pretrigger_time") return bounded(value, b.pretrigger_time, 0, kMaxSeconds);
  if (key == "max_rate") return bounded(value, b.max_rate, 0, kMaxRate, true);
  if (key == "trigger_rate") return bounded(value, b.trigger_rate, 0, kMaxRate, true);
  if (key == "trigger_timeout_ms") return bounded(value, b.trigger_timeout_ms, 0, kMaxTriggerTimeoutMs);
  if (key == "memory") {
    std::int64_t v;
    if (!to_int(value, v) || v < 0) return "bad number";
    b.memory = v;
    return "";
  }
  if (key == "encoder") {
    const auto w = words(value);
    EncoderSpec e;
    if (w.size() != 3 || !to_double(w[0], e.rpm) || !to_int32(w[1], e.pulses_per_rev) ||
        !to_int32(w[2], e.index_bit) || e.pulses_per_rev <= 0)
      return "encoder = RPM PULSES_PER_REV INDEX_BIT";
    // A standing encoder (0) is fine, otherwise the magnitude must lie within the bounds. The sign
    // is kept, since it selects which counter counts.
    if ((e.rpm != 0 && std::fabs(e.rpm) < kMinRpm) || std::fabs(e.rpm) > kMaxRpm || e.pulses_per_rev > kMaxRate ||
        e.index_bit < 0 || e.index_bit > 7)
      return "encoder: RPM 0 or 0.001..100000 either way, up to 1000000 pulses a turn, index bit 0..7";
    b.encoder = e;
    return "";
  }
  // Handles keys that end in an index: prefix includes its dot, so the remainder must be a whole
  // number, as in "temp.3". The declared return type lets store return either a string literal or
  // a std::string.
  auto indexed = [&](std::string_view prefix, auto&& store) -> std::string {
    INT idx;
    if (!to_int32(key.substr(prefix.size()), idx)) return "unknown key";
    return store(idx);
  };
  if (key.substr(0, 5) == "temp.")
    return indexed("temp.", [&](INT i) { return to_double(value, b.temperatures[i]) ? "" : "bad number"; });
  if (key.substr(0, 7) == "source.")
    return indexed("source.", [&](INT i) { return bounded(value, b.sources[i], -kMaxSourceRate, kMaxSourceRate); });
  if (key.substr(0, 6) == "input.") {
    return indexed("input.", [&](INT port) -> std::string {
      INT v;
      if (!to_int32(value, v)) return "bad number";
      // Ports are found by type number, so port A is "input.10", not "input.A". The port must
      // already be in the list, which makes the order of the lines matter here.
      for (auto& p : b.ports) {
        if (p.type == port) {
          // Keeps the low 16 bits, so 65535 and -1 both set every bit.
          p.input = static_cast<WORD>(v);
          return "";
        }
      }
      return "no such port (give ports first)";
    });
  }
  return "unknown key";
}

// Plain numbers are checked only for being finite. The keys with limits of their own are latency,
// chunk and rate.
std::string phantom_key(PhantomParams& p, std::string_view key, std::string_view value) {
  auto num = [&](double& field) { return to_double(value, field) ? "" : "bad number"; };
  auto flag = [&](bool& field) { return to_bool(value, field) ? "" : "bad value"; };
  if (key == "seed") {
    std::int64_t v;
    if (!to_int(value, v)) return "bad number";
    // A negative seed wraps to a large unsigned one: -1 becomes 2^64 - 1.
    p.seed = static_cast<std::uint64_t>(v);
    return "";
  }
  if (key == "latency") {
    std::int64_t v;
    if (!to_int(value, v) || v < 0 || v > 216) return "latency must be 0..216";
    p.latency = static_cast<int>(v);
    return "";
  }
  if (key == "chunk") {
    std::int64_t v;   // checked before narrowing: a chunk of 0 would divide by zero
    if (!to_int(value, v)) return "bad number";
    if (v < 1 || v > kMaxChunk) return "chunk must be 1.." + std::to_string(kMaxChunk);
    p.chunk = static_cast<int>(v);
    return "";
  }
  if (key == "sensor") return parse_sensor(value, p.sensor) ? "" : "unknown sensor";
  if (key == "method") return parse_method(value, p.method) ? "" : "unknown method";
  if (key == "eta_red") return num(p.eta_red);
  if (key == "eta_ir") return num(p.eta_ir);
  if (key == "rate") return bounded(value, p.rate, 0, kMaxRate, true);
  if (key == "hr") return num(p.hr);
  if (key == "spo2") return num(p.spo2);
  if (key == "pd") return num(p.pd);
  if (key == "br") return num(p.br);
  if (key == "bd") return num(p.bd);
  if (key == "awake") return flag(p.awake);
  if (key == "k_red") return num(p.k_red);
  if (key == "k_ir") return num(p.k_ir);
  if (key == "led_offset") return num(p.led_offset);
  if (key == "vsat") return num(p.vsat);
  if (key == "ac_clip") return num(p.ac_clip);
  if (key == "step_gain") return parse_list(value, p.step_gain) ? "" : "five numbers";
  if (key == "dc_offset") return parse_list(value, p.dc_offset) ? "" : "five numbers";
  // The order is the gain entries' own: four red, then four infrared.
  if (key == "gains") return parse_list(value, p.gains) ? "" : "eight numbers";
  if (key == "dc_noise") return num(p.dc_noise);
  if (key == "ac_noise") return num(p.ac_noise);
  if (key == "amp_jitter") return num(p.amp_jitter);
  if (key == "colour_jitter") return num(p.colour_jitter);
  if (key == "period_jitter") return num(p.period_jitter);
  if (key == "breath_jitter") return num(p.breath_jitter);
  if (key == "reversed") return flag(p.reversed);
  if (key == "sensor_off") return flag(p.sensor_off);
  if (key == "step_time") return num(p.step_time);
  if (key == "step_hr") return num(p.step_hr);
  if (key == "step_spo2") return num(p.step_spo2);
  if (key == "motion_interval") return num(p.motion_interval);
  if (key == "motion_duration") return num(p.motion_duration);
  if (key == "motion_depth") return num(p.motion_depth);
  return "unknown key";
}

}  // namespace

// Collects the lines first, then applies them to sc in two passes. Later lines override earlier
// ones, except that faults add up. On an error sc keeps everything applied so far, so a caller
// that needs the old scenario intact has to parse into a copy.
std::string parse_scenario(std::string_view text, Scenario& sc) {
  struct Line { int number; std::string_view key, value; };
  std::vector<Line> lines;
  int number = 0;
  for (auto raw : split(text, '\n')) {
    // Counted before blank lines and comments are skipped, so the number in a message is the
    // line's place in the text.
    ++number;
    const auto line = trim(raw);
    if (line.find('\0') != std::string_view::npos) return "line " + std::to_string(number) + ": a NUL byte";
    // A comment must start the line; a '#' further on belongs to the value.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    // Splits at the first '=', so a value may itself contain one.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return "line " + std::to_string(number) + ": expected key = value";
    lines.push_back({number, trim(line.substr(0, eq)), trim(line.substr(eq + 1))});
  }
  auto fail = [](const Line& l, const std::string& why) {
    return "line " + std::to_string(l.number) + ": " + why + " ('" + std::string(l.key) + "')";
  };
  // A preset sets the phantom's whole description, so it goes first wherever it stands.
  for (const auto& l : lines) {
    if (l.key == "phantom.preset" && !apply_phantom_preset(l.value, sc.phantom)) return fail(l, "unknown preset");
  }
  for (const auto& l : lines) {
    std::string err;
    // Already applied in the first pass. Without this skip the key would reach phantom_key and be
    // reported as unknown.
    if (l.key == "phantom.preset") continue;
    if (l.key.substr(0, 6) == "board.") {
      const auto rest = l.key.substr(6);
      // Only the first dot after the number splits: "board.0.channel.2.signal" gives board 0 and
      // the key "channel.2.signal".
      const auto dot = rest.find('.');
      INT n;
      if (dot == std::string_view::npos || !to_int32(rest.substr(0, dot), n)) err = "unknown key";
      else if (n < 0 || n > 99) err = "board numbers are 0..99";
      else err = board_key(sc, n, rest.substr(dot + 1), l.value);
    } else if (l.key == "phantom.board") {
      if (!to_int32(l.value, sc.phantom_board) || sc.phantom_board < 0 || sc.phantom_board > 99) err = "bad board";
    } else if (l.key.substr(0, 8) == "phantom.") {
      err = phantom_key(sc.phantom, l.key.substr(8), l.value);
    } else if (l.key == "clock") {
      if (l.value != "real" && l.value != "virtual") err = "clock = real or virtual";
      else sc.clock = std::string(l.value);
    } else if (l.key == "poll_advance") {
      if (!to_bool(l.value, sc.poll_advance)) err = "bad value";
    } else if (l.key == "config.missing") {
      if (!to_bool(l.value, sc.config_missing)) err = "bad value";
    } else if (l.key == "config.require_load") {
      if (!to_bool(l.value, sc.require_load)) err = "bad value";
    } else if (l.key == "fault") {
      const auto w = words(l.value);
      FaultSpec f;
      std::int64_t nth;
      // The size test comes first because it guards the indexing after it. Only the "fm" prefix of
      // the call name is checked. "fmAInScan 2 38" makes the second such call return code 38.
      if (w.size() != 3 || w[0].substr(0, 2) != "fm" || !to_int(w[1], nth) || nth < 1 || !to_int32(w[2], f.code))
        err = "fault = CALL NTH CODE";
      else {
        f.call = std::string(w[0]);
        f.nth = nth;
        // Appended, so faults already in the base scenario stay in force.
        sc.faults.push_back(f);
      }
    } else {
      err = "unknown key";
    }
    if (!err.empty()) return fail(l, err);
  }
  return "";
}

// ---- Formatting the board table ------------------------------------------------------------------------------

namespace {

// Seventeen significant digits bring every finite double back unchanged, at the price of looks:
// 0.2 is written as 0.20000000000000001.
std::string number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The inverse of the names parse_ports reads, including the "!" for a port that cannot be
// configured. A type without a name is written as its number.
std::string port_name(const PortSpec& p) {
  std::string s;
  switch (p.type) {
    case 1: s = "aux"; break;
    case 10: s = "A"; break;
    case 11: s = "B"; break;
    case 12: s = "CL"; break;
    case 13: s = "CH"; break;
    default: s = std::to_string(p.type); break;
  }
  if (!p.configurable) s += "!";
  return s;
}

}  // namespace

// Writes the boards in ascending order of number, in keys that board_key understands. The signals
// are kept in Scenario, not in BoardSpec, so they do not appear here.
std::string format_boards(const std::map<INT, BoardSpec>& boards) {
  std::ostringstream o;
  for (const auto& [n, b] : boards) {
    const std::string k = "board." + std::to_string(n) + ".";
    o << k << "present = yes\n";
    o << k << "name = " << b.name << "\n";
    o << k << "type = " << b.type << "\n";
    o << k << "ad_channels = " << b.ad_channels << "\n";
    o << k << "da_channels = " << b.da_channels << "\n";
    o << k << "ad_range = " << b.ad_range << "\n";
    o << k << "bits = " << b.resolution_bits << "\n";
    if (!b.ranges.empty()) {
      o << k << "ranges = ";
      for (std::size_t i = 0; i < b.ranges.size(); ++i) o << (i ? "," : "") << b.ranges[i];
      o << "\n";
    }
    o << k << "ports = ";
    // Written out so that reading the text back clears any ports the base scenario had.
    if (b.ports.empty()) o << "none";
    for (std::size_t i = 0; i < b.ports.size(); ++i) o << (i ? "," : "") << port_name(b.ports[i]);
    o << "\n";
    // These lines must follow the "ports" line, because reading that one resets the inputs and
    // "input." looks its port up in the list. Zero inputs are left out, as a freshly read port has
    // 0 anyway.
    for (const auto& p : b.ports) {
      if (p.input) o << k << "input." << p.type << " = " << p.input << "\n";
    }
    if (!b.unit.empty()) o << k << "unit = " << b.unit << "\n";
    o << k << "item11 = " << b.item11 << "\n" << k << "item12 = " << b.item12 << "\n";
    o << k << "item18 = " << b.item18 << "\n";
    o << k << "online_conversion = " << (b.online_conversion ? "yes" : "no") << "\n";
    o << k << "pretrigger_time = " << number(b.pretrigger_time) << "\n";
    o << k << "memory = " << b.memory << "\n";
    o << k << "max_rate = " << number(b.max_rate) << "\n";
    o << k << "counters = " << b.counters << "\n";
    o << k << "counter_type = " << b.counter_type << "\n";
    // Only channels with an entry are written; the others keep the library's default temperature.
    for (const auto& [c, t] : b.temperatures) o << k << "temp." << c << " = " << number(t) << "\n";
    for (const auto& [s, f] : b.sources) o << k << "source." << s << " = " << number(f) << "\n";
    // A speed of 0 is the default, so a board without a turning encoder gets no line.
    if (b.encoder.rpm != 0)
      o << k << "encoder = " << number(b.encoder.rpm) << " " << b.encoder.pulses_per_rev << " "
        << b.encoder.index_bit << "\n";
    o << k << "trigger_rate = " << number(b.trigger_rate) << "\n";
    o << k << "trigger_timeout_ms = " << number(b.trigger_timeout_ms) << "\n";
  }
  return o.str();
}

}  // namespace fm::devlib
