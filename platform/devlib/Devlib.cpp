// The simulated boards: the board table, lazy filling of paced scans from the platform clock, the digital,
// counter and temperature models, the configuration file, and the calls of Devlib.h on top of them.
#include "platform/devlib/Devlib.h"

#include "platform/devlib/Simulator.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <unordered_map>

namespace fm::devlib {
namespace {

constexpr std::int64_t kPacerTicksPerUs = 12;          // 12 MHz pacer: 300, 1000, 500 ... per channel stay exact
constexpr std::int64_t kMaxBufferSamples = 64ll << 20;
constexpr std::size_t kHistoryCap = 1 << 20;
constexpr std::size_t kLogCap = 1 << 20;

// ---- Per-board runtime state ---------------------------------------------------------------------------------

struct PortState {
  INT direction = kDigitalInput;
  WORD latch = 0;          // A, B, aux: the port's own byte; CL/CH use the group's C byte
  WORD aux_out_mask = 0;   // auxiliary port: bits configured for output
};

struct Counter {
  std::int64_t load = 0;
  std::int64_t t_load = 0;
  INT mode = 0;
};

enum class ScanKind { In, Out, Pretrig };

struct ChannelSource {
  SignalKind kind;
  INT channel;
  double amplitude, frequency, offset;
};

struct Scan {
  ScanKind kind = ScanKind::In;
  bool running = false;
  bool continuous = false;
  INT lo = 0, hi = 0, channels = 1;
  std::int64_t total = 0;           // ring size in samples
  INT range = 0;                    // range the counts are encoded with
  WORD* buffer = nullptr;
  bool to_memory = false;
  bool tagged = false;
  std::int64_t t0 = 0;              // clock at the start
  std::int64_t divider = 1;         // pacer ticks per scan of all channels
  std::int64_t filled = 0;          // samples written since the start
  std::int64_t end = INT64_MAX;     // samples to write in all
  std::int64_t reported = 0;        // filled at the previous fmGetStatus (a new scan: nothing yet)
  std::vector<ChannelSource> sources;
  // Phantom frames: scan frame s reads phantom frame base + s (same rate) or floor(base_exact + s * ratio).
  bool same_rate = true;
  std::int64_t phantom_base = 0;
  double phantom_base_exact = 0, phantom_ratio = 1;
};

struct Board {
  BoardSpec spec;
  std::map<INT, PortState> ports;           // by port type
  std::map<int, WORD> c_bytes;              // by group
  std::map<INT, WORD> analog_out;
  std::map<INT, std::vector<WORD>> history;
  std::map<INT, Counter> counters;
  std::map<INT, std::vector<INT>> counter_settings;
  INT trigger_type = 0;
  WORD trigger_low = 0, trigger_high = 0;
  Scan scan;
  std::int64_t last_count = 0, last_index = -1;
  std::vector<WORD> memory;                 // external memory, as the last scan left it
  std::int64_t memory_used = 0;
  bool last_tagged = false;                 // the last scan stored channel-tagged samples
  INT last_lo = 0, last_channels = 1;
  std::int64_t pretrig_ring = 0, pretrig_rotation = 0;
  std::int64_t temp_reads = 0;
};

struct State {
  std::recursive_mutex mutex;
  bool initialised = false;
  Scenario scenario;
  std::map<INT, Board> boards;
  std::unique_ptr<Phantom> phantom;
  std::int64_t origin_us = 0;
  bool loaded = false;
  INT err_reporting = 0, err_mode = 0;
  std::unordered_map<std::string, std::int64_t> calls;
  // The counter of each call-name literal, found by its address, so counting allocates nothing per call.
  std::unordered_map<const char*, std::int64_t*> call_slots;
  std::vector<FaultSpec> faults;
  std::unordered_map<WORD*, std::unique_ptr<WORD[]>> live;
  std::unordered_map<WORD*, std::int64_t> sizes;
  std::vector<WORD*> freed;
  std::vector<WriteRecord> writes;
  std::vector<std::string> call_log;
};

State& st() {
  static State s;
  return s;
}

// ---- Scenario application -----------------------------------------------------------------------------------

void init_ports(Board& b) {
  b.ports.clear();
  b.c_bytes.clear();
  for (const auto& p : b.spec.ports) {
    PortState ps;
    ps.direction = kDigitalInput;
    b.ports[p.type] = ps;
  }
}

Board make_board(const BoardSpec& spec) {
  Board b;
  b.spec = spec;
  init_ports(b);
  return b;
}

void apply(const Scenario& sc) {
  State& s = st();
  s.scenario = sc;
  s.boards.clear();
  for (const auto& [n, spec] : sc.boards) s.boards[n] = make_board(spec);
  s.phantom.reset();
  bool has_phantom = false;
  for (const auto& [key, sig] : sc.channel_signal) {
    if (key.first == sc.phantom_board && sig.kind == SignalKind::Phantom) has_phantom = true;
  }
  if (auto it = sc.board_signal.find(sc.phantom_board); it != sc.board_signal.end() && it->second.kind == SignalKind::Phantom)
    has_phantom = true;
  if (has_phantom) s.phantom = std::make_unique<Phantom>(sc.phantom);
  s.origin_us = clock_now_us();
  s.loaded = false;
  s.calls.clear();
  s.call_slots.clear();
  s.faults = sc.faults;
  s.writes.clear();
  s.call_log.clear();
  s.initialised = true;
}

void ensure_init() {
  State& s = st();
  if (s.initialised) return;
  Scenario sc = builtin_scenario("default");
  if (const char* env = std::getenv("FLOWMESH_DEVLIB_SCENARIO"); env && *env) {
    const std::string_view v(env);
    if (v.substr(0, 8) == "builtin:" && is_builtin_scenario(v.substr(8))) {
      sc = builtin_scenario(v.substr(8));
    } else {
      std::string why;
      const auto text = fm::read_bounded_file(std::string(v), kMaxScenarioBytes, why);
      Scenario parsed = builtin_scenario("default");
      if (text && parse_scenario(*text, parsed).empty()) sc = parsed;
      else std::fprintf(stderr, "devlib: scenario '%s' not usable; using the built-in default\n", env);
    }
  }
  apply(sc);
}

// ---- Helpers -------------------------------------------------------------------------------------------------

// Counts the call and answers an injected fault, if one is due.
std::optional<INT> fault(const char* call) {
  State& s = st();
  auto slot = s.call_slots.find(call);
  if (slot == s.call_slots.end()) slot = s.call_slots.emplace(call, &s.calls[call]).first;
  const std::int64_t n = ++*slot->second;
  if (s.faults.empty()) return std::nullopt;
  for (const auto& f : s.faults) {
    if (f.nth == n && f.call == call) return f.code;
  }
  return std::nullopt;
}

Board* board(INT n) {
  auto& boards = st().boards;
  auto it = boards.find(n);
  return it == boards.end() ? nullptr : &it->second;
}

bool range_valid(const Board& b, INT range) {
  if (!range_span(range)) return false;
  return b.spec.ranges.empty() || std::find(b.spec.ranges.begin(), b.spec.ranges.end(), range) != b.spec.ranges.end();
}

std::int64_t max_count(const Board& b) { return b.spec.resolution_bits == 12 ? 4095 : 65535; }

double count_to_value(const Board& b, INT range, std::int64_t count) {
  const RangeSpan r = *range_span(range);
  const std::int64_t mc = max_count(b);
  count = std::clamp<std::int64_t>(count, 0, mc);
  if (r.lo < 0 && r.lo == -r.hi) return -r.hi + static_cast<double>(count) * (2 * r.hi) / static_cast<double>(mc);
  return r.lo + static_cast<double>(count) * (r.hi - r.lo) / static_cast<double>(mc);
}

WORD value_to_count(const Board& b, INT range, double v) {
  const RangeSpan r = *range_span(range);
  const double mc = static_cast<double>(max_count(b));
  double c = std::nearbyint((v - r.lo) / (r.hi - r.lo) * mc);
  if (!(c >= 0)) c = 0;   // also NaN
  if (c > mc) c = mc;
  return static_cast<WORD>(c);
}

bool programmable_range(INT item6) { return item6 == -1 || item6 == 300 || item6 == 301; }

INT encode_range(const Board& b, INT asked) {
  return programmable_range(b.spec.ad_range) || !range_span(b.spec.ad_range) ? asked : b.spec.ad_range;
}

std::int64_t samples_at(const Scan& sc, std::int64_t now) {
  if (now <= sc.t0) return 0;
  const __int128 n = static_cast<__int128>(now - sc.t0) * kPacerTicksPerUs * sc.channels / sc.divider;
  return static_cast<std::int64_t>(std::min<__int128>(n, INT64_MAX / 4));
}

std::int64_t time_of(const Scan& sc, std::int64_t samples) {
  const __int128 ticks = static_cast<__int128>(samples) * sc.divider;
  const __int128 per_us = kPacerTicksPerUs * sc.channels;
  return sc.t0 + static_cast<std::int64_t>((ticks + per_us - 1) / per_us);
}

double scan_rate(const Scan& sc) { return static_cast<double>(kPacerTicksPerUs) * 1e6 / static_cast<double>(sc.divider); }

std::int64_t phantom_frame_at_time(std::int64_t t_us) {
  const State& s = st();
  const double rate = s.scenario.phantom.rate;
  const std::int64_t dt = std::max<std::int64_t>(0, t_us - s.origin_us);
  return static_cast<std::int64_t>(std::floor(static_cast<double>(dt) * rate / 1e6));
}

std::int64_t phantom_frame_of(const Scan& sc, std::int64_t s) {
  if (sc.same_rate) return sc.phantom_base + s;
  return static_cast<std::int64_t>(std::floor(sc.phantom_base_exact + static_cast<double>(s) * sc.phantom_ratio));
}

WORD ramp_count(const Board& b, INT channel, std::int64_t index) {
  if (b.spec.resolution_bits == 12) return static_cast<WORD>(((channel & 0xF) << 8) | (index & 0xFF));
  return static_cast<WORD>(((channel & 0xF) << 12) | (index & 0xFFF));
}

// The count a channel gives at time t (seconds since the scenario start) for sample index `index`.
WORD signal_count(Board& b, const ChannelSource& src, INT range, std::int64_t index, double t, std::int64_t frame) {
  switch (src.kind) {
    case SignalKind::Ramp: return ramp_count(b, src.channel, index);
    case SignalKind::Constant: return value_to_count(b, range, src.offset);
    case SignalKind::Sine:
      return value_to_count(b, range, src.offset + src.amplitude * std::sin(6.283185307179586 * src.frequency * t));
    case SignalKind::Phantom: {
      Phantom* ph = st().phantom.get();
      if (!ph || src.channel > 3) return value_to_count(b, range, 0.0);
      return value_to_count(b, range, ph->frame(frame)[static_cast<std::size_t>(src.channel)]);
    }
  }
  return 0;
}

ChannelSource source_of(INT board_number, INT channel) {
  const State& s = st();
  SignalSpec sig = s.scenario.signal_of(board_number, channel);
  if (sig.kind == SignalKind::Phantom && (board_number != s.scenario.phantom_board || !s.phantom))
    sig.kind = SignalKind::Ramp;
  return {sig.kind, channel, sig.amplitude, sig.frequency, sig.offset};
}

WORD tag(const Board& b, WORD count, INT channel) {
  if (b.spec.resolution_bits == 12) return static_cast<WORD>((count << 4) | (channel & 0xF));
  return static_cast<WORD>((count & 0xFFF0) | (channel & 0xF));
}

WORD untag(const Board& b, WORD raw) {
  return b.spec.resolution_bits == 12 ? static_cast<WORD>(raw >> 4) : static_cast<WORD>(raw & 0xFFF0);
}

void stop_scan(Board& b) {
  Scan& sc = b.scan;
  if (!sc.running) return;
  sc.running = false;
  b.last_count = sc.filled;
  b.last_index = sc.filled == 0 ? -1 : (sc.filled - 1) % sc.total;
}

// Brings one board's running scan up to `now`.
void fill(INT number, Board& b, std::int64_t now) {
  Scan& sc = b.scan;
  if (!sc.running) return;
  const std::int64_t target = std::min(sc.end, samples_at(sc, now));
  if (target > sc.filled) {
    const double rate = scan_rate(sc);
    const double t0 = static_cast<double>(sc.t0 - st().origin_us) / 1e6;
    std::int64_t k = sc.filled;
    std::int64_t s = k / sc.channels;
    INT c = static_cast<INT>(k % sc.channels);
    std::int64_t pos = k % sc.total;
    if (sc.kind == ScanKind::Out) {
      Phantom* ph = number == st().scenario.phantom_board ? st().phantom.get() : nullptr;
      for (; k < target; ++k) {
        const INT ch = sc.lo + c;
        const WORD v = sc.buffer[pos];
        b.analog_out[ch] = v;
        auto& h = b.history[ch];
        if (h.size() < kHistoryCap) h.push_back(v);
        if (ph && ch < 2) ph->set_drive(ch, count_to_value(b, sc.range, v), phantom_frame_at_time(time_of(sc, k + 1)));
        if (++c == sc.channels) { c = 0; ++s; }
        if (++pos == sc.total) pos = 0;
      }
    } else {
      WORD* out = sc.to_memory ? b.memory.data() : sc.buffer;
      for (; k < target; ++k) {
        const ChannelSource& src = sc.sources[static_cast<std::size_t>(c)];
        const double t = t0 + static_cast<double>(s) / rate;
        WORD v = signal_count(b, src, sc.range, s, t, src.kind == SignalKind::Phantom ? phantom_frame_of(sc, s) : 0);
        if (sc.tagged) v = tag(b, v, sc.lo + c);
        out[pos] = v;
        if (++c == sc.channels) { c = 0; ++s; }
        if (++pos == sc.total) pos = 0;
      }
    }
    sc.filled = target;
  }
  b.last_count = sc.filled;
  b.last_index = sc.filled == 0 ? -1 : (sc.filled - 1) % sc.total;
  if (!sc.continuous && sc.filled >= sc.end) stop_scan(b);
}

void update_all() {
  const std::int64_t now = clock_now_us();
  for (auto& [n, b] : st().boards) fill(n, b, now);
}

std::int64_t frames_done(const Board& b) {
  const Scan& sc = b.scan;
  if (!sc.running || sc.kind == ScanKind::Out) return -1;
  return sc.filled / sc.channels;
}

// The phantom frame from which a write made now acts: sample L of the chunk after the one the engine holds.
std::int64_t effective_frame(INT number, const Board& b) {
  Phantom* ph = st().phantom.get();
  if (!ph || number != st().scenario.phantom_board) return -1;
  const Scan& sc = b.scan;
  std::int64_t f;
  if (sc.running && sc.kind != ScanKind::Out) {
    const std::int64_t done = sc.filled / sc.channels;
    const std::int64_t chunk = st().scenario.phantom.chunk;
    f = phantom_frame_of(sc, done / chunk * chunk + st().scenario.phantom.latency);
  } else {
    f = phantom_frame_at_time(clock_now_us());
  }
  return std::max(f, ph->next_frame());
}

void log_write(INT number, const Board& b, WriteKind kind, INT channel, INT bit, INT value, std::int64_t effective) {
  auto& w = st().writes;
  if (w.size() < kLogCap) w.push_back({number, kind, channel, bit, value, frames_done(b), effective, clock_now_us()});
}

void log_call(std::string text) {
  auto& l = st().call_log;
  if (l.size() < kLogCap) l.push_back(std::move(text));
}

// ---- Buffers -------------------------------------------------------------------------------------------------

// A buffer the library handed out must hold `count` samples; a caller's own buffer is taken on trust.
INT check_buffer(WORD* p, std::int64_t count) {
  if (!p) return kBadBuffer;
  const auto& sizes = st().sizes;
  if (auto it = sizes.find(p); it != sizes.end() && it->second < count) return kBufferTooSmall;
  if (std::find(st().freed.begin(), st().freed.end(), p) != st().freed.end() && !sizes.count(p)) return kBadBuffer;
  return 0;
}

// ---- Digital -------------------------------------------------------------------------------------------------

int group_of(INT type) { return (type - 10) / 4 + 1; }

// Port type and bit within the port for bit n counted from FirstPortA (24 bits per group).
void port_of_bit(INT n, INT& type, INT& bit) {
  const INT q = n / 24, r = n - 24 * q;
  const INT k = r < 8 ? 0 : r < 16 ? 1 : r < 20 ? 2 : 3;
  type = 10 + 4 * q + k;
  bit = k == 0 ? r : k == 1 ? r - 8 : k == 2 ? r - 16 : r - 20;
}

bool is_cl(INT type) { return type >= 10 && (type - 12) % 4 == 0; }
bool is_ch(INT type) { return type >= 10 && (type - 13) % 4 == 0; }

const PortSpec* port_spec(const Board& b, INT type) {
  for (const auto& p : b.spec.ports) {
    if (p.type == type) return &p;
  }
  return nullptr;
}

WORD latch_of(const Board& b, INT type) {
  if (is_cl(type) || is_ch(type)) {
    auto it = b.c_bytes.find(group_of(type));
    const WORD c = it == b.c_bytes.end() ? 0 : it->second;
    return is_cl(type) ? static_cast<WORD>(c & 0xF) : static_cast<WORD>(c >> 4);
  }
  auto it = b.ports.find(type);
  return it == b.ports.end() ? 0 : it->second.latch;
}

void set_latch(Board& b, INT type, WORD v) {
  if (is_cl(type) || is_ch(type)) {
    WORD& c = b.c_bytes[group_of(type)];
    if (is_cl(type)) c = static_cast<WORD>((c & 0xF0) | (v & 0xF));
    else c = static_cast<WORD>((c & 0x0F) | ((v & 0xF) << 4));
    return;
  }
  b.ports[type].latch = static_cast<WORD>(v & 0xFF);
}

// Encoder angle (revolutions) at time t.
double encoder_turns(const Board& b, std::int64_t t) {
  return std::fabs(b.spec.encoder.rpm) / 60.0 * static_cast<double>(t - st().origin_us) / 1e6;
}

bool index_high(const Board& b, std::int64_t t) {
  if (b.spec.encoder.rpm == 0) return false;
  const double turns = encoder_turns(b, t);
  return turns - std::floor(turns) < 1.0 / b.spec.encoder.pulses_per_rev;
}

WORD read_port(const Board& b, INT type) {
  const PortSpec* spec = port_spec(b, type);
  const PortState& ps = b.ports.at(type);
  WORD input = spec ? spec->input : 0;
  if (type == kAuxPort) {
    if (b.spec.encoder.rpm != 0) {
      const WORD bit = static_cast<WORD>(1u << b.spec.encoder.index_bit);
      input = static_cast<WORD>(index_high(b, clock_now_us()) ? input | bit : input & ~bit);
    }
    return static_cast<WORD>(((ps.latch & ps.aux_out_mask) | (input & ~ps.aux_out_mask)) & 0xFF);
  }
  if (ps.direction == kDigitalOutput) return latch_of(b, type);
  if (is_cl(type)) return static_cast<WORD>(input & 0xF);
  if (is_ch(type)) return static_cast<WORD>(input & 0xF);
  return static_cast<WORD>(input & 0xFF);
}

// What the phantom sees of the gain bits: ports A and B of the first group, 0 on pins that are not outputs.
std::int64_t tell_phantom_bits(INT number, Board& b) {
  Phantom* ph = st().phantom.get();
  if (!ph || number != st().scenario.phantom_board) return -1;
  std::uint32_t bits = 0;
  for (INT t : {10, 11}) {
    auto it = b.ports.find(t);
    if (it != b.ports.end() && it->second.direction == kDigitalOutput) bits |= static_cast<std::uint32_t>(it->second.latch) << (8 * (t - 10));
  }
  const std::int64_t eff = effective_frame(number, b);
  ph->set_bits(bits, eff);
  return eff;
}

}  // namespace

// "c:\bwl\fm.cfg" and the like live under the machine root, never elsewhere on the host.
std::filesystem::path config_host_path(std::string_view p) { return fm::map_path(p); }

// ---- Simulator API -------------------------------------------------------------------------------------------

void use_scenario(const Scenario& scenario) {
  std::lock_guard lock(st().mutex);
  apply(scenario);
}

std::string use_scenario_text(std::string_view text, std::string_view base) {
  Scenario sc = builtin_scenario(is_builtin_scenario(base) ? base : "ramp");
  std::string err = parse_scenario(text, sc);
  if (err.empty()) use_scenario(sc);
  return err;
}

std::string use_scenario_file(const std::filesystem::path& file) {
  std::string why;
  const auto text = fm::read_bounded_file(file, kMaxScenarioBytes, why);
  if (!text) return why == "cannot be read" ? "cannot read " + file.string() : file.string() + " " + why;
  return use_scenario_text(*text, "default");
}

void use_builtin(std::string_view name) { use_scenario(builtin_scenario(name)); }

void reset_for_test() {
  std::lock_guard lock(st().mutex);
  State& s = st();
  s.live.clear();
  s.sizes.clear();
  s.freed.clear();
  s.err_reporting = s.err_mode = 0;
  apply(builtin_scenario("ramp"));
  s.origin_us = 0;   // tests run from clock 0, whichever reset comes first
}

const Scenario& scenario() {
  std::lock_guard lock(st().mutex);
  ensure_init();
  return st().scenario;
}

void apply_scenario_clock() {
  const Scenario& sc = scenario();
  if (!sc.clock) return;
  if (*sc.clock == "virtual") clock_set_virtual(clock_now_us());
  else clock_set_real();
}

void inject_fault(std::string_view call, std::int64_t nth, INT code) {
  std::lock_guard lock(st().mutex);
  ensure_init();
  st().faults.push_back({std::string(call), nth, code});
}

std::int64_t call_count(std::string_view call) {
  std::lock_guard lock(st().mutex);
  auto it = st().calls.find(std::string(call));
  return it == st().calls.end() ? 0 : it->second;
}

const std::vector<WriteRecord>& write_log() {
  std::lock_guard lock(st().mutex);
  ensure_init();
  return st().writes;
}

std::string write_log_text() {
  static const char* names[] = {"AOut", "AOutScan", "DOut", "DBitOut", "DConfigPort", "DConfigBit"};
  std::ostringstream o;
  for (const auto& w : write_log()) {
    o << names[static_cast<int>(w.kind)] << " b" << w.board << (w.kind == WriteKind::AOut || w.kind == WriteKind::AOutScan ? " ch" : " port")
      << w.channel;
    if (w.bit >= 0) o << " bit" << w.bit;
    o << " " << w.value << " @" << w.sample;
    if (w.effective >= 0) o << " eff" << w.effective;
    o << "\n";
  }
  return o.str();
}

void clear_write_log() {
  std::lock_guard lock(st().mutex);
  st().writes.clear();
}

std::vector<WORD> output_history(INT n, INT channel) {
  std::lock_guard lock(st().mutex);
  ensure_init();
  update_all();
  Board* b = board(n);
  if (!b) return {};
  auto it = b->history.find(channel);
  return it == b->history.end() ? std::vector<WORD>{} : it->second;
}

std::vector<std::string> call_log() {
  std::lock_guard lock(st().mutex);
  return st().call_log;
}

Phantom* phantom() {
  std::lock_guard lock(st().mutex);
  ensure_init();
  return st().phantom.get();
}

void set_poll_advance(bool on) {
  std::lock_guard lock(st().mutex);
  ensure_init();
  st().scenario.poll_advance = on;
}

INT err_handling_reporting() { return st().err_reporting; }
INT err_handling_mode() { return st().err_mode; }

bool config_missing() {
  std::lock_guard lock(st().mutex);
  ensure_init();
  const State& s = st();
  return s.scenario.config_missing || (s.scenario.require_load && !s.loaded);
}

std::int64_t live_buffers() {
  std::lock_guard lock(st().mutex);
  return static_cast<std::int64_t>(st().live.size());
}

}  // namespace fm::devlib

// ---- The calls ---------------------------------------------------------------------------------------------------

using namespace fm::devlib;
using fm::clock_now_us;

namespace {

// Every call: lock, initialise, count and maybe fail, then bring the boards up to now.
#define DEVLIB_CALL(name)                              \
  std::lock_guard lock_(st().mutex);                   \
  ensure_init();                                       \
  if (auto f_ = fault(name)) return *f_;               \
  update_all()

void copy_text(const std::string& text, char* out, INT capacity) {
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

const char* message_of(INT code) {
  switch (code) {
    case kNoErrors: return "No error has occurred";
    case kBadBoard: return "Invalid board number";
    case kBadPortType: return "Invalid digital port type";
    case kPortIsInput: return "Digital port is not configured for output";
    case kBadBitNumber: return "Invalid digital bit number";
    case kBadCounter: return "Invalid counter number";
    case kBadCount: return "Invalid sample count";
    case kBadAdChannel: return "Invalid A/D channel";
    case kBadDaChannel: return "Invalid D/A channel";
    case kBadRange: return "Invalid range";
    case kBadRate: return "Invalid sample rate";
    case kBadTriggerType: return "Invalid trigger type";
    case kBadConfigItem: return "Invalid configuration item";
    case kBadDevice: return "Invalid device number";
    case kBadBuffer: return "Invalid buffer";
    case kBufferFreedTwice: return "Buffer already freed";
    case kBufferTooSmall: return "Buffer too small for the sample count";
    case kBoardBusy: return "A background operation is already running on this board";
    case kTriggerTimeout: return "Timed out waiting for the trigger";
    case kBadPretrigCount: return "Invalid pre-trigger count";
    case kBadTempChannel: return "Invalid temperature channel";
    case kBadDirection: return "Invalid port direction";
    case kNoMemory: return "External memory not present or read outside it";
    case kBadFileName: return "Invalid configuration file name";
    case kConfigWriteFailed: return "Configuration file could not be written";
    case kConfigReadFailed: return "Configuration file could not be read";
    case kTooFewPretrig: return "Fewer pre-trigger samples than requested";
    case kBufferOverrun: return "Samples were overwritten before they were read (buffer overrun)";
    case kBadTempScale: return "Invalid temperature scale";
    case kNoOnlineConversion: return "On-line conversion is not supported in this mode";
    case kConfigMissing: return "fm.cfg is missing";
  }
  return nullptr;
}

INT validate_channels(const Board& b, INT lo, INT hi, bool output) {
  const INT n = output ? b.spec.da_channels : b.spec.ad_channels;
  if (lo < 0 || hi < lo || hi >= n) return output ? kBadDaChannel : kBadAdChannel;
  return 0;
}

INT set_rate(const Board& b, LONG* rate, INT channels, std::int64_t& divider) {
  if (!rate || *rate <= 0) return kBadRate;
  if (static_cast<double>(*rate) * channels > b.spec.max_rate) return kBadRate;
  divider = std::max<std::int64_t>(1, std::llround(static_cast<double>(kPacerTicksPerUs) * 1e6 / *rate));
  *rate = static_cast<LONG>(std::lround(static_cast<double>(kPacerTicksPerUs) * 1e6 / static_cast<double>(divider)));
  return 0;
}

void start_scan(INT number, Board& b, ScanKind kind, INT lo, INT hi, std::int64_t total, INT range, WORD* buffer,
                std::int64_t divider, bool continuous, bool to_memory, bool tagged) {
  Scan sc;
  sc.kind = kind;
  sc.running = true;
  sc.continuous = continuous;
  sc.lo = lo;
  sc.hi = hi;
  sc.channels = hi - lo + 1;
  sc.total = total;
  sc.range = range;
  sc.buffer = buffer;
  sc.to_memory = to_memory;
  sc.tagged = tagged;
  sc.t0 = clock_now_us();
  sc.divider = divider;
  sc.end = continuous ? INT64_MAX : total;
  if (kind != ScanKind::Out) {
    for (INT c = lo; c <= hi; ++c) sc.sources.push_back(source_of(number, c));
    const double prate = st().scenario.phantom.rate;
    const double srate = scan_rate(sc);
    const double base = static_cast<double>(std::max<std::int64_t>(0, sc.t0 - st().origin_us)) * prate / 1e6;
    sc.same_rate = static_cast<double>(divider) * prate == static_cast<double>(kPacerTicksPerUs) * 1e6;
    sc.phantom_base = static_cast<std::int64_t>(std::floor(base));
    sc.phantom_base_exact = base;
    sc.phantom_ratio = prate / srate;
    b.last_tagged = tagged;
    b.pretrig_ring = total;   // a pre-trigger scan sets its rotation afterwards
    b.pretrig_rotation = 0;
    b.last_lo = lo;
    b.last_channels = sc.channels;
    if (to_memory) {
      b.memory.assign(static_cast<std::size_t>(total), 0);
      b.memory_used = total;
    }
  }
  b.scan = sc;
}

// Runs a foreground scan to its end on the clock.
void run_foreground(INT number, Board& b) {
  const std::int64_t end_time = time_of(b.scan, b.scan.end);
  const std::int64_t now = clock_now_us();
  if (end_time > now) fm::clock_sleep_us(end_time - now);
  fill(number, b, std::max(clock_now_us(), end_time));
  if (b.scan.running) {   // a real clock that woke early: finish the buffer anyway
    fill(number, b, end_time);
    stop_scan(b);
  }
}

std::string hex(INT v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
  return buf;
}

}  // namespace

INT fmErrHandling(INT reporting, INT handling) {
  DEVLIB_CALL("fmErrHandling");
  st().err_reporting = reporting;
  st().err_mode = handling;
  return 0;
}

INT fmGetErrMsg(INT code, char* message, INT capacity) {
  DEVLIB_CALL("fmGetErrMsg");
  if (!message || capacity <= 0) return kBadBuffer;
  const State& s = st();
  if (s.scenario.config_missing || (s.scenario.require_load && !s.loaded)) {
    copy_text(message_of(kConfigMissing), message, capacity);
    return kConfigMissing;
  }
  const INT low = code & 0x00FFFFFF;
  const char* text = message_of(low);
  copy_text(text ? std::string(text) : "Unknown error code " + std::to_string(low), message, capacity);
  return 0;
}

INT fmGetBoardName(INT n, char* name, INT capacity) {
  DEVLIB_CALL("fmGetBoardName");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (!name || capacity <= 0) return kBadBuffer;
  copy_text(b->spec.name, name, capacity);
  return 0;
}

namespace {

// The port that configuration device `device` (items 5 and 7) stands for. On a board whose ports are not all
// configurable the auxiliary port has no configuration device: the ports after it answer one device lower, the
// way the digital blocks count (device d - 1 past the auxiliary port).
INT configuration_port(const BoardSpec& spec, INT device) {
  const auto& ports = spec.ports;
  const auto aux = std::find_if(ports.begin(), ports.end(), [](const PortSpec& p) { return p.type == kAuxPort; });
  const bool all = std::all_of(ports.begin(), ports.end(), [](const PortSpec& p) { return p.configurable; });
  if (aux == spec.ports.end() || all || device < 0) return device;
  return device >= static_cast<INT>(aux - ports.begin()) ? device + 1 : device;
}

}  // namespace

INT fmGetConfig(INT info_type, INT n, INT device, INT item, INT* value) {
  DEVLIB_CALL("fmGetConfig");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (!value) return kBadBuffer;
  const BoardSpec& spec = b->spec;
  if (info_type == kBoardInfo) {
    if (item == kUnitNumberItem) {
      if (device < 0 || device > 7) return kBadDevice;
      *value = device < static_cast<INT>(spec.unit.size()) ? static_cast<unsigned char>(spec.unit[static_cast<std::size_t>(device)]) : 0;
      return 0;
    }
    if (device != 0) return kBadDevice;
    switch (item) {
      case 1: *value = spec.type; return 0;
      case 6: *value = spec.ad_range; return 0;
      case 7: *value = spec.ad_channels; return 0;
      case 9: *value = static_cast<INT>(spec.ports.size()); return 0;
      case 11: *value = spec.item11; return 0;
      case 12: *value = spec.item12; return 0;
      case 13: *value = spec.da_channels; return 0;
      case 18: *value = spec.item18; return 0;
    }
    return kBadConfigItem;
  }
  if (info_type == kDigitalInfo) {
    const INT index = item == 5 || item == 7 ? configuration_port(spec, device) : device;
    if (index < 0 || index >= static_cast<INT>(spec.ports.size())) return kBadDevice;
    const PortSpec& p = spec.ports[static_cast<std::size_t>(index)];
    const PortState& ps = b->ports.at(p.type);
    switch (item) {
      case 2: *value = p.type; return 0;
      case 5:
        if (!p.configurable) *value = 0;
        else if (p.type == kAuxPort) *value = ps.aux_out_mask == 0xFF ? 1 : ps.aux_out_mask == 0 ? 2 : 3;
        else *value = ps.direction;
        return 0;
      case 7:
        if (is_cl(p.type) || is_ch(p.type)) {
          auto it = b->c_bytes.find(group_of(p.type));
          *value = it == b->c_bytes.end() ? 0 : it->second;
        } else {
          *value = ps.latch;
        }
        return 0;
    }
    return kBadConfigItem;
  }
  if (info_type == kCounterInfo) {
    if (device < 0 || device >= std::max<INT>(spec.counters, 1)) return kBadDevice;
    if (item != 2) return kBadConfigItem;
    *value = spec.counters > 0 ? spec.counter_type : 0;
    return 0;
  }
  return kBadConfigItem;
}

// ---- Analog input --------------------------------------------------------------------------------------------

INT fmAIn(INT n, INT channel, INT range, WORD* value) {
  DEVLIB_CALL("fmAIn");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (channel < 0 || channel >= b->spec.ad_channels) return kBadAdChannel;
  if (!range_valid(*b, range)) return kBadRange;
  if (!value) return kBadBuffer;
  const std::int64_t now = clock_now_us();
  const double t = static_cast<double>(now - st().origin_us) / 1e6;
  const auto index = static_cast<std::int64_t>(std::floor(t * b->spec.trigger_rate));
  *value = signal_count(*b, source_of(n, channel), encode_range(*b, range), index, t, phantom_frame_at_time(now));
  return 0;
}

INT fmATrig(INT n, INT channel, INT trigger_type, WORD trigger_value, INT range, WORD* value) {
  DEVLIB_CALL("fmATrig");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (channel < 0 || channel >= b->spec.ad_channels) return kBadAdChannel;
  if (!range_valid(*b, range)) return kBadRange;
  if (trigger_type != 0 && trigger_type != 1) return kBadTriggerType;
  if (!value) return kBadBuffer;
  // The wait is bounded: the channel is sampled at the board's trigger rate until the level is crossed or the
  // time-out passes, and the clock is moved on by the time waited.
  const std::int64_t now = clock_now_us();
  const double tr = b->spec.trigger_rate;
  const auto first = static_cast<std::int64_t>(std::floor(static_cast<double>(now - st().origin_us) / 1e6 * tr)) + 1;
  const auto samples = static_cast<std::int64_t>(b->spec.trigger_timeout_ms / 1000.0 * tr);
  const ChannelSource src = source_of(n, channel);
  const INT enc = encode_range(*b, range);
  for (std::int64_t i = first; i <= first + samples; ++i) {
    const double t = static_cast<double>(i) / tr;
    const auto at = st().origin_us + static_cast<std::int64_t>(std::ceil(t * 1e6));
    const WORD count = signal_count(*b, src, enc, i, t, phantom_frame_at_time(at));
    const std::uint32_t level = b->spec.resolution_bits == 12 ? static_cast<std::uint32_t>(count) << 4 : count;
    if ((trigger_type == 0 && level > trigger_value) || (trigger_type == 1 && level < trigger_value)) {
      if (at > now) fm::clock_sleep_us(at - now);
      *value = count;
      return 0;
    }
  }
  fm::clock_sleep_us(static_cast<std::int64_t>(b->spec.trigger_timeout_ms * 1000));
  return kTriggerTimeout;
}

INT fmAInScan(INT n, INT lo, INT hi, LONG count, LONG* rate, INT range, WORD* buffer, INT options) {
  DEVLIB_CALL("fmAInScan");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (INT e = validate_channels(*b, lo, hi, false)) return e;
  if (count <= 0 || count > kMaxBufferSamples) return kBadCount;
  if (!range_valid(*b, range)) return kBadRange;
  const bool background = options & kBackground, continuous = background && (options & kContinuous);
  const bool memory = options & kExtMemory;
  if (memory && count > b->spec.memory) return kNoMemory;
  if (!memory) {
    if (INT e = check_buffer(buffer, count)) return e;
  }
  if (b->scan.running) return kBoardBusy;
  if ((options & kConvertData) && background && !b->spec.online_conversion) return kNoOnlineConversion;
  std::int64_t divider;
  if (INT e = set_rate(*b, rate, hi - lo + 1, divider)) return e;
  log_call("fmAInScan(" + std::to_string(n) + ", " + std::to_string(lo) + ", " + std::to_string(hi) + ", " +
           std::to_string(count) + ", " + std::to_string(*rate) + ", " + std::to_string(range) + ", " + hex(options) + ")");
  // Without on-line conversion (and without 0x8) a board stores channel-tagged raw samples.
  const bool tagged = !b->spec.online_conversion && !(options & kConvertData);
  start_scan(n, *b, ScanKind::In, lo, hi, count, encode_range(*b, range), buffer, divider, continuous, memory, tagged);
  if (!background) run_foreground(n, *b);
  return 0;
}

INT fmAPretrig(INT n, INT lo, INT hi, LONG* pretrig_count, LONG* total_count, LONG* rate, INT range, WORD* buffer,
               INT options) {
  DEVLIB_CALL("fmAPretrig");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (INT e = validate_channels(*b, lo, hi, false)) return e;
  if (!pretrig_count || !total_count) return kBadBuffer;
  const LONG total = *total_count, pre = *pretrig_count;
  if (total <= 0 || total > kMaxBufferSamples) return kBadCount;
  if (pre < 0 || pre >= total) return kBadPretrigCount;
  if (!range_valid(*b, range)) return kBadRange;
  const bool memory = options & kExtMemory;
  if (memory && total > b->spec.memory) return kNoMemory;
  if (!memory) {
    if (INT e = check_buffer(buffer, total)) return e;
  }
  if (b->scan.running) return kBoardBusy;
  const INT channels = hi - lo + 1;
  std::int64_t divider;
  if (INT e = set_rate(*b, rate, channels, divider)) return e;
  log_call("fmAPretrig(" + std::to_string(n) + ", " + std::to_string(lo) + ", " + std::to_string(hi) + ", " +
           std::to_string(pre) + ", " + std::to_string(total) + ", " + std::to_string(*rate) + ", " +
           std::to_string(range) + ", " + hex(options) + ")");
  const bool tagged = !b->spec.online_conversion;
  start_scan(n, *b, ScanKind::Pretrig, lo, hi, total, encode_range(*b, range), buffer, divider, false, memory, tagged);
  Scan& sc = b->scan;
  // The trigger arrives at the scenario's time; the ring of `total` keeps what came before it.
  const auto trig_us = static_cast<std::int64_t>(b->spec.pretrigger_time * 1e6);
  std::int64_t before = samples_at(sc, sc.t0 + trig_us);
  before -= before % channels;
  const std::int64_t post = total - pre;
  const std::int64_t kept = std::min<std::int64_t>(pre, before);
  sc.end = before + post;
  b->pretrig_ring = total;
  b->pretrig_rotation = (before - kept) % total;
  *pretrig_count = static_cast<LONG>(kept);
  *total_count = static_cast<LONG>(kept + post);
  if (!(options & kBackground)) run_foreground(n, *b);
  return kept < pre ? kTooFewPretrig : 0;
}

INT fmAConvertData(INT n, LONG count, WORD* data, WORD* tags) {
  DEVLIB_CALL("fmAConvertData");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (count <= 0) return kBadCount;
  if (INT e = check_buffer(data, count)) return e;
  if (tags) {
    if (INT e = check_buffer(tags, count)) return e;
  }
  for (LONG i = 0; i < count; ++i) {
    WORD tag_value;
    if (b->last_tagged) {
      tag_value = static_cast<WORD>(data[i] & 0xF);
      data[i] = untag(*b, data[i]);
    } else {
      tag_value = static_cast<WORD>(b->last_lo + i % b->last_channels);
    }
    if (tags) tags[i] = tag_value;
  }
  return 0;
}

namespace {

// The pre-trigger ring in time order, decoded: the oldest kept sample first.
void pretrig_in_order(Board& b, const WORD* ring, WORD* out, std::int64_t count, WORD* tags) {
  const std::int64_t size = std::max<std::int64_t>(b.pretrig_ring, 1);
  std::vector<WORD> tmp(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) tmp[static_cast<std::size_t>(i)] = ring[(b.pretrig_rotation + i) % size];
  for (std::int64_t i = 0; i < count; ++i) {
    const WORD raw = tmp[static_cast<std::size_t>(i)];
    WORD tag_value = static_cast<WORD>(b.last_lo + i % b.last_channels);
    WORD v = raw;
    if (b.last_tagged) {
      tag_value = static_cast<WORD>(raw & 0xF);
      v = untag(b, raw);
    }
    out[i] = v;
    if (tags) tags[i] = tag_value;
  }
}

}  // namespace

INT fmAConvertPretrigData(INT n, LONG pretrig_count, LONG total_count, WORD* data, WORD* tags) {
  DEVLIB_CALL("fmAConvertPretrigData");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (total_count <= 0 || total_count > b->pretrig_ring) return kBadCount;
  if (pretrig_count < 0 || pretrig_count > total_count) return kBadPretrigCount;
  if (INT e = check_buffer(data, b->pretrig_ring)) return e;
  if (tags) {
    if (INT e = check_buffer(tags, total_count)) return e;
  }
  pretrig_in_order(*b, data, data, total_count, tags);
  return 0;
}

INT fmMemReset(INT n) {
  DEVLIB_CALL("fmMemReset");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (b->spec.memory <= 0) return kNoMemory;
  return 0;
}

namespace {

// A read of `count` words from `first` of the board's memory into the buffer: 0, else the library's code.
INT check_memory_read(const Board* b, WORD* buffer, LONG first, LONG count) {
  if (!b) return kBadBoard;
  if (b->spec.memory <= 0) return kNoMemory;
  if (count <= 0) return kBadCount;
  if (first < 0 || static_cast<std::int64_t>(first) + count > b->memory_used) return kNoMemory;
  return check_buffer(buffer, count);
}

}  // namespace

INT fmMemRead(INT n, WORD* buffer, LONG first, LONG count) {
  DEVLIB_CALL("fmMemRead");
  Board* b = board(n);
  if (INT e = check_memory_read(b, buffer, first, count)) return e;
  std::copy_n(b->memory.begin() + first, count, buffer);
  return 0;
}

INT fmMemReadPretrig(INT n, WORD* buffer, LONG first, LONG count) {
  DEVLIB_CALL("fmMemReadPretrig");
  Board* b = board(n);
  if (INT e = check_memory_read(b, buffer, first, count)) return e;
  std::vector<WORD> ordered(static_cast<std::size_t>(b->memory_used));
  pretrig_in_order(*b, b->memory.data(), ordered.data(), b->memory_used, nullptr);
  std::copy_n(ordered.begin() + first, count, buffer);
  return 0;
}

// ---- Analog output -------------------------------------------------------------------------------------------

INT fmAOut(INT n, INT channel, INT range, WORD value) {
  DEVLIB_CALL("fmAOut");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (channel < 0 || channel >= b->spec.da_channels) return kBadDaChannel;
  if (!range_valid(*b, range)) return kBadRange;
  b->analog_out[channel] = value;
  auto& h = b->history[channel];
  if (h.size() < kHistoryCap) h.push_back(value);
  std::int64_t eff = -1;
  if (Phantom* ph = st().phantom.get(); ph && n == st().scenario.phantom_board && channel < 2) {
    eff = effective_frame(n, *b);
    ph->set_drive(channel, count_to_value(*b, range, value), eff);
  }
  log_write(n, *b, WriteKind::AOut, channel, -1, value, eff);
  return 0;
}

INT fmAOutScan(INT n, INT lo, INT hi, LONG count, LONG* rate, INT range, WORD* buffer, INT options) {
  DEVLIB_CALL("fmAOutScan");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (INT e = validate_channels(*b, lo, hi, true)) return e;
  if (count <= 0 || count > kMaxBufferSamples) return kBadCount;
  if (!range_valid(*b, range)) return kBadRange;
  if (INT e = check_buffer(buffer, count)) return e;
  if (b->scan.running) return kBoardBusy;
  std::int64_t divider;
  if (INT e = set_rate(*b, rate, hi - lo + 1, divider)) return e;
  log_call("fmAOutScan(" + std::to_string(n) + ", " + std::to_string(lo) + ", " + std::to_string(hi) + ", " +
           std::to_string(count) + ", " + std::to_string(*rate) + ", " + std::to_string(range) + ", " + hex(options) + ")");
  const bool background = options & kBackground, continuous = background && (options & kContinuous);
  start_scan(n, *b, ScanKind::Out, lo, hi, count, range, buffer, divider, continuous, false, false);
  log_write(n, *b, WriteKind::AOutScan, lo, -1, static_cast<INT>(count), -1);
  if (!background) run_foreground(n, *b);
  return 0;
}

INT fmToEngUnits(INT n, INT range, WORD count, float* volts) {
  DEVLIB_CALL("fmToEngUnits");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (!range_valid(*b, range)) return kBadRange;
  if (!volts) return kBadBuffer;
  *volts = static_cast<float>(count_to_value(*b, range, count));
  return 0;
}

INT fmFromEngUnits(INT n, INT range, float volts, WORD* count) {
  DEVLIB_CALL("fmFromEngUnits");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (!range_valid(*b, range)) return kBadRange;
  if (!count) return kBadBuffer;
  *count = value_to_count(*b, range, volts);
  return 0;
}

// ---- Buffers -------------------------------------------------------------------------------------------------

WORD* fmWinBufAlloc(LONG count) {
  std::lock_guard lock(st().mutex);
  ensure_init();
  if (fault("fmWinBufAlloc")) return nullptr;
  if (count <= 0 || count > kMaxBufferSamples) return nullptr;
  auto mem = std::make_unique<WORD[]>(static_cast<std::size_t>(count));
  WORD* p = mem.get();
  State& s = st();
  s.live[p] = std::move(mem);
  s.sizes[p] = count;
  s.freed.erase(std::remove(s.freed.begin(), s.freed.end(), p), s.freed.end());
  return p;
}

INT fmWinBufFree(WORD* buffer) {
  DEVLIB_CALL("fmWinBufFree");
  State& s = st();
  if (!buffer) return kBadBuffer;
  auto it = s.live.find(buffer);
  if (it == s.live.end()) {
    return std::find(s.freed.begin(), s.freed.end(), buffer) != s.freed.end() ? kBufferFreedTwice : kBadBuffer;
  }
  // A scan still writing into the buffer ends first.
  for (auto& [num, b] : s.boards) {
    if (b.scan.running && b.scan.buffer == buffer) stop_scan(b);
  }
  s.live.erase(it);
  s.sizes.erase(buffer);
  s.freed.push_back(buffer);
  if (s.freed.size() > 4096) s.freed.erase(s.freed.begin());
  return 0;
}

// ---- Status --------------------------------------------------------------------------------------------------

INT fmGetStatus(INT n, SHORT* status, LONG* count, LONG* index) {
  DEVLIB_CALL("fmGetStatus");
  Board* b = board(n);
  if (!b) return kBadBoard;
  Scan& sc = b->scan;
  if (sc.running && sc.filled == sc.reported) {
    const std::int64_t now = clock_now_us();
    if (fm::clock_mode() == fm::ClockMode::Virtual) {
      if (st().scenario.poll_advance) {
        // Nothing new since the last poll: move time on to the end of the next chunk.
        std::int64_t next = sc.end;
        if (sc.continuous) {
          const std::int64_t q = sc.total % 4 == 0 && sc.total >= 4 ? sc.total / 4 : sc.total;
          next = (sc.filled / q + 1) * q;
        }
        const std::int64_t t = time_of(sc, next);
        if (t > now) fm::clock_advance_us(t - now);
      }
    } else {
      // Politeness for poll loops that never sleep: wait for the next sample, at most about 1 ms.
      const std::int64_t t = time_of(sc, sc.filled + 1);
      if (t > now) fm::clock_sleep_us(std::min<std::int64_t>(t - now, 1000));
    }
    fill(n, *b, clock_now_us());
  }
  sc.reported = sc.filled;
  if (status) *status = sc.running ? 1 : 0;
  if (count) *count = static_cast<LONG>(std::min<std::int64_t>(b->last_count, INT32_MAX));
  if (index) *index = static_cast<LONG>(b->last_index);
  return 0;
}

INT fmStopBackground(INT n) {
  DEVLIB_CALL("fmStopBackground");
  Board* b = board(n);
  if (!b) return kBadBoard;
  stop_scan(*b);
  return 0;
}

// ---- Digital -------------------------------------------------------------------------------------------------

namespace {

// A direction change of one port of a group of four clears the output latches of the group's other ports;
// a port that becomes an output starts from 0. Returns the phantom frame the change acts from (-1: none).
std::int64_t configure_port(INT number, Board& b, INT type, INT direction) {
  PortState& ps = b.ports.at(type);
  if (type == kAuxPort) {
    ps.aux_out_mask = direction == kDigitalOutput ? 0xFF : 0;
    ps.direction = direction;
    return -1;
  }
  const int g = group_of(type);
  const bool to_output = direction == kDigitalOutput && ps.direction != kDigitalOutput;
  for (auto& [t, other] : b.ports) {
    if (t != type && t != kAuxPort && group_of(t) == g && !is_cl(t) && !is_ch(t)) other.latch = 0;
  }
  WORD& c = b.c_bytes[g];
  if (is_cl(type)) c = static_cast<WORD>(to_output ? 0 : c & 0x0F);
  else if (is_ch(type)) c = static_cast<WORD>(to_output ? 0 : c & 0xF0);
  else {
    c = 0;
    if (to_output) ps.latch = 0;
  }
  ps.direction = direction;
  return tell_phantom_bits(number, b);
}

}  // namespace

INT fmDConfigPort(INT n, INT port, INT direction) {
  DEVLIB_CALL("fmDConfigPort");
  Board* b = board(n);
  if (!b) return kBadBoard;
  const PortSpec* p = port_spec(*b, port);
  if (!p) return kBadPortType;
  if (direction != kDigitalOutput && direction != kDigitalInput) return kBadDirection;
  if (!p->configurable) return kBadPortType;
  const std::int64_t eff = configure_port(n, *b, port, direction);
  log_write(n, *b, WriteKind::DConfigPort, port, -1, direction, eff);
  return 0;
}

INT fmDConfigBit(INT n, INT port, INT bit, INT direction) {
  DEVLIB_CALL("fmDConfigBit");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (direction != kDigitalOutput && direction != kDigitalInput) return kBadDirection;
  if (port == kAuxPort) {
    const PortSpec* p = port_spec(*b, kAuxPort);
    if (!p) return kBadPortType;
    if (bit < 0 || bit > 7) return kBadBitNumber;
    PortState& ps = b->ports.at(kAuxPort);
    if (direction == kDigitalOutput) ps.aux_out_mask = static_cast<WORD>(ps.aux_out_mask | (1u << bit));
    else ps.aux_out_mask = static_cast<WORD>(ps.aux_out_mask & ~(1u << bit));
  } else if (port == kFirstPortA) {
    if (bit < 0) return kBadBitNumber;
    INT type, within;
    port_of_bit(bit, type, within);
    const PortSpec* p = port_spec(*b, type);
    if (!p) return kBadBitNumber;
    if (!p->configurable) return kBadPortType;
    (void)configure_port(n, *b, type, direction);   // group ports switch as a whole
  } else {
    return kBadPortType;
  }
  log_write(n, *b, WriteKind::DConfigBit, port, bit, direction, -1);
  return 0;
}

INT fmDIn(INT n, INT port, WORD* value) {
  DEVLIB_CALL("fmDIn");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (!port_spec(*b, port)) return kBadPortType;
  if (!value) return kBadBuffer;
  *value = read_port(*b, port);
  return 0;
}

INT fmDOut(INT n, INT port, WORD value) {
  DEVLIB_CALL("fmDOut");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (!port_spec(*b, port)) return kBadPortType;
  PortState& ps = b->ports.at(port);
  std::int64_t eff = -1;
  if (port == kAuxPort) {
    if (ps.aux_out_mask == 0) return kPortIsInput;
    ps.latch = static_cast<WORD>((ps.latch & ~ps.aux_out_mask) | (value & ps.aux_out_mask));
  } else {
    if (ps.direction != kDigitalOutput) return kPortIsInput;
    set_latch(*b, port, value);
    eff = tell_phantom_bits(n, *b);
  }
  log_write(n, *b, WriteKind::DOut, port, -1, value, eff);
  return 0;
}

namespace {

// Resolves (port, bit) of the bit calls to a port type and the bit within it.
INT resolve_bit(const Board& b, INT port, INT bit, INT& type, INT& within) {
  if (port == kAuxPort) {
    if (!port_spec(b, kAuxPort)) return kBadPortType;
    if (bit < 0 || bit > 7) return kBadBitNumber;
    type = kAuxPort;
    within = bit;
    return 0;
  }
  if (port != kFirstPortA) return kBadPortType;
  if (bit < 0) return kBadBitNumber;
  port_of_bit(bit, type, within);
  if (!port_spec(b, type)) return kBadBitNumber;
  return 0;
}

}  // namespace

INT fmDBitIn(INT n, INT port, INT bit, WORD* value) {
  DEVLIB_CALL("fmDBitIn");
  Board* b = board(n);
  if (!b) return kBadBoard;
  INT type, within;
  if (INT e = resolve_bit(*b, port, bit, type, within)) return e;
  if (!value) return kBadBuffer;
  // On the virtual clock a poll of a low encoder index bit waits for the next index pulse.
  if (type == kAuxPort && b->spec.encoder.rpm != 0 && within == b->spec.encoder.index_bit &&
      fm::clock_mode() == fm::ClockMode::Virtual && st().scenario.poll_advance && !index_high(*b, clock_now_us())) {
    const double turns = encoder_turns(*b, clock_now_us());
    const double next = std::floor(turns) + 1;
    const auto at = st().origin_us + static_cast<std::int64_t>(std::ceil(next * 60e6 / std::fabs(b->spec.encoder.rpm)));
    if (at > clock_now_us()) fm::clock_advance_us(at - clock_now_us());
  }
  *value = static_cast<WORD>((read_port(*b, type) >> within) & 1);
  return 0;
}

INT fmDBitOut(INT n, INT port, INT bit, WORD value) {
  DEVLIB_CALL("fmDBitOut");
  Board* b = board(n);
  if (!b) return kBadBoard;
  INT type, within;
  if (INT e = resolve_bit(*b, port, bit, type, within)) return e;
  PortState& ps = b->ports.at(type);
  std::int64_t eff = -1;
  if (type == kAuxPort) {
    if (!(ps.aux_out_mask & (1u << within))) return kPortIsInput;
    ps.latch = static_cast<WORD>(value ? ps.latch | (1u << within) : ps.latch & ~(1u << within));
  } else {
    if (ps.direction != kDigitalOutput) return kPortIsInput;
    WORD v = latch_of(*b, type);
    v = static_cast<WORD>(value ? v | (1u << within) : v & ~(1u << within));
    set_latch(*b, type, v);
    eff = tell_phantom_bits(n, *b);
  }
  log_write(n, *b, WriteKind::DBitOut, port, bit, value ? 1 : 0, eff);
  return 0;
}

// ---- Counters ------------------------------------------------------------------------------------------------

namespace {

double pulse_rate(const Board& b, INT counter) {
  const EncoderSpec& e = b.spec.encoder;
  if (e.rpm != 0 && (counter == 1 || counter == 2)) {
    const double f = std::fabs(e.rpm) / 60.0 * e.pulses_per_rev;
    return (e.rpm > 0) == (counter == 2) ? f : 0.0;
  }
  auto it = b.spec.sources.find(counter);
  return it == b.spec.sources.end() ? 0.0 : it->second;
}

bool counter_valid(const Board& b, INT counter) { return counter >= 1 && counter <= b.spec.counters; }

}  // namespace

INT fmCIn(INT n, INT counter, WORD* count) {
  DEVLIB_CALL("fmCIn");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (!counter_valid(*b, counter)) return kBadCounter;
  if (!count) return kBadBuffer;
  const Counter& c = b->counters[counter];
  const auto pulses = static_cast<std::int64_t>(std::floor(pulse_rate(*b, counter) * static_cast<double>(clock_now_us() - c.t_load) / 1e6));
  *count = static_cast<WORD>((c.load - pulses) & 0xFFFF);   // counts down from the loaded value
  return 0;
}

INT fmCLoad(INT n, INT reg, LONG value) {
  DEVLIB_CALL("fmCLoad");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (reg >= 1 && reg <= 20) {
    if (!counter_valid(*b, reg)) return kBadCounter;
    b->counters[reg] = {value & 0xFFFF, clock_now_us(), b->counters[reg].mode};
    return 0;
  }
  const bool hold = reg >= 101 && reg <= 120;
  const bool alarm = (reg >= 201 && reg <= 202) || (reg >= 301 && reg <= 302) || (reg >= 401 && reg <= 402) ||
                     (reg >= 501 && reg <= 502);
  if (!hold && !alarm) return kBadCounter;
  b->counter_settings[reg] = {static_cast<INT>(value)};
  return 0;
}

INT fmC8254Config(INT n, INT counter, INT mode) {
  DEVLIB_CALL("fmC8254Config");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (!counter_valid(*b, counter)) return kBadCounter;
  if (mode < 0 || mode > 5) return kBadCount;
  b->counters[counter].mode = mode;
  return 0;
}

INT fmC9513Config(INT n, INT counter, INT gate_control, INT count_edge, INT count_source, INT special_gate,
                  INT reload, INT recycle_mode, INT bcd_mode, INT count_direction, INT output_control) {
  DEVLIB_CALL("fmC9513Config");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (!counter_valid(*b, counter)) return kBadCounter;
  b->counter_settings[1000 + counter] = {gate_control, count_edge, count_source, special_gate, reload,
                                         recycle_mode, bcd_mode, count_direction, output_control};
  return 0;
}

INT fmC9513Init(INT n, INT chip, INT fout_divider, INT fout_source, INT compare1, INT compare2, INT time_of_day) {
  DEVLIB_CALL("fmC9513Init");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (chip < 1 || chip > 4) return kBadCounter;
  b->counter_settings[2000 + chip] = {fout_divider, fout_source, compare1, compare2, time_of_day};
  return 0;
}

INT fmCFreqIn(INT n, INT signal_source, INT gate_interval_ms, WORD* count, LONG* frequency) {
  DEVLIB_CALL("fmCFreqIn");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (gate_interval_ms <= 0 || gate_interval_ms > 65535) return kBadCount;
  if (!count || !frequency) return kBadBuffer;
  const double f = pulse_rate(*b, signal_source);
  fm::clock_sleep_us(static_cast<std::int64_t>(gate_interval_ms) * 1000);   // the gate interval passes
  const auto pulses = static_cast<std::int64_t>(std::floor(f * gate_interval_ms / 1000.0));
  *count = static_cast<WORD>(pulses & 0xFFFF);
  *frequency = static_cast<LONG>(std::llround(static_cast<double>(pulses) * 1000.0 / gate_interval_ms));
  return 0;
}

// ---- Temperature ---------------------------------------------------------------------------------------------

namespace {

INT temperature(Board& b, INT channel, INT scale, INT options, float& out) {
  if (scale < 0 || scale > 2) return kBadTempScale;
  const INT base = b.spec.item18 >= 1 ? 16 : 0;
  double c;
  if (auto it = b.spec.temperatures.find(channel); it != b.spec.temperatures.end()) c = it->second;
  else if (channel >= base && channel < base + b.spec.ad_channels) c = 25.0;
  else return kBadTempChannel;
  if (options & kNoFilter) {
    // Unfiltered readings carry a little deterministic noise (within +-0.05 C).
    const std::uint64_t h = (static_cast<std::uint64_t>(++b.temp_reads) * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(channel);
    c += (static_cast<double>(h >> 40) / static_cast<double>(1ull << 24) - 0.5) * 0.1;
  }
  out = static_cast<float>(scale == kCelsius ? c : scale == kFahrenheit ? c * 9.0 / 5.0 + 32.0 : c + 273.15);
  return 0;
}

}  // namespace

INT fmTIn(INT n, INT channel, INT scale, float* value, INT options) {
  DEVLIB_CALL("fmTIn");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (!value) return kBadBuffer;
  float v;
  if (INT e = temperature(*b, channel, scale, options, v)) return e;
  *value = v;
  return 0;
}

INT fmTInScan(INT n, INT lo, INT hi, INT scale, float* values, INT options) {
  DEVLIB_CALL("fmTInScan");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (!values) return kBadBuffer;
  if (hi < lo) return kBadTempChannel;
  std::vector<float> out;
  for (INT ch = lo; ch <= hi; ++ch) {
    float v;
    if (INT e = temperature(*b, ch, scale, options, v)) return e;
    out.push_back(v);
  }
  std::copy(out.begin(), out.end(), values);
  return 0;
}

INT fmSetTrigger(INT n, INT trigger_type, WORD low_threshold, WORD high_threshold) {
  DEVLIB_CALL("fmSetTrigger");
  Board* b = board(n);
  if (!b) return kBadBoard;
  if (trigger_type < 0 || trigger_type > 13) return kBadTriggerType;
  b->trigger_type = trigger_type;
  b->trigger_low = low_threshold;
  b->trigger_high = high_threshold;
  return 0;
}

// ---- Start-up: boards and the configuration file -------------------------------------------------------------

INT fmAddBoard(INT n, INT board_type, LONG*, LONG*, LONG*, LONG*, LONG*, LONG*) {
  DEVLIB_CALL("fmAddBoard");
  if (n < 0 || n > 99) return kBadBoard;
  auto& boards = st().boards;
  if (boards.count(n)) return 0;   // a board the scenario describes keeps its description
  boards[n] = make_board(catalogue_entry(board_type));
  return 0;
}

INT fmSaveConfig(const char* path) {
  DEVLIB_CALL("fmSaveConfig");
  if (!path || !*path) return kBadFileName;
  const std::filesystem::path file = config_host_path(path);
  if (file.filename().empty()) return kBadFileName;
  std::map<INT, BoardSpec> specs;
  for (const auto& [num, b] : st().boards) specs[num] = b.spec;
  const std::string text = "# board configuration\n" + format_boards(specs);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::filesystem::path tmp = file.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return kConfigWriteFailed;
    out << text;
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(tmp, ec);
      return kConfigWriteFailed;
    }
  }
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return kConfigWriteFailed;
  }
  return 0;
}

INT fmLoadConfig(const char* path) {
  DEVLIB_CALL("fmLoadConfig");
  if (!path || !*path) return kBadFileName;
  const std::filesystem::path file = config_host_path(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return kConfigMissing;
  std::string why;
  const auto text = fm::read_bounded_file(file, kMaxScenarioBytes, why);
  if (!text) return kConfigReadFailed;
  Scenario parsed;   // boards only: signals, phantom and faults stay as the scenario set them
  if (!parse_scenario(*text, parsed).empty()) return kConfigReadFailed;
  auto& boards = st().boards;
  for (auto it = boards.begin(); it != boards.end();) {
    if (!parsed.boards.count(it->first)) it = boards.erase(it);
    else ++it;
  }
  for (const auto& [num, spec] : parsed.boards) {
    auto it = boards.find(num);
    if (it == boards.end()) {
      boards[num] = make_board(spec);
    } else if (format_boards({{num, it->second.spec}}) != format_boards({{num, spec}})) {
      stop_scan(it->second);
      it->second = make_board(spec);
    }
  }
  st().loaded = true;
  return 0;
}
