// The description of the simulated boards: which boards exist and what they can do (the board table, which
// fmSaveConfig/fmLoadConfig write and read), what each analog input channel sees, the phantom's settings,
// and the faults to inject. Parsed from the key = value text of docs/scenario-files.md.
#pragma once

#include "platform/com/WinTypes.h"
#include "platform/devlib/PhantomParams.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fm::devlib {

struct PortSpec {
  INT type = 10;              // 1 auxiliary, 10.. group ports
  bool configurable = true;   // item 5 answers 0 when not
  WORD input = 0;             // what the port reads while it is an input
};

struct EncoderSpec {
  double rpm = 0;             // positive: counter 2 counts, negative: counter 1 counts
  INT pulses_per_rev = 360;
  INT index_bit = 0;          // bit of the auxiliary port carrying the index pulse
};

struct BoardSpec {
  std::string name;
  INT type = 0;
  INT ad_channels = 8;
  INT da_channels = 2;
  INT ad_range = 0;                     // item 6: a range code, or -1/300/301 for "programmable"
  std::vector<INT> ranges;              // valid range codes; empty: every code the library knows
  INT resolution_bits = 16;             // 12 for type 0xE03
  std::vector<PortSpec> ports;          // digital devices in device order
  std::string unit;                     // item 224: one character per device index 0..7
  INT item11 = 0, item12 = 0, item18 = 0;
  bool online_conversion = true;        // false: 0x8 with background gives code 38
  double pretrigger_time = 0.2;         // seconds after the start of a pre-trigger scan
  std::int64_t memory = 1 << 20;        // external memory, samples
  double max_rate = 500000;             // samples per second over all channels
  INT counters = 0;
  INT counter_type = 1;                 // type 4 item 2
  std::map<INT, double> temperatures;   // Celsius per temperature channel (default 25)
  std::map<INT, double> sources;        // pulse frequency per counter / signal source
  EncoderSpec encoder;
  double trigger_rate = 1000;           // samples per second while fmATrig waits
  double trigger_timeout_ms = 5000;
};

enum class SignalKind { Ramp, Sine, Constant, Phantom };

struct SignalSpec {
  SignalKind kind = SignalKind::Ramp;
  double amplitude = 1.0;   // sine, volts
  double frequency = 1.0;   // sine, hertz
  double offset = 0.0;      // sine offset or constant value, volts
};

struct FaultSpec {
  std::string call;   // "fmAInScan"
  std::int64_t nth;   // 1-based call number
  INT code;           // the code it returns (fmWinBufAlloc: any code makes it return NULL)
};

struct Scenario {
  std::map<INT, BoardSpec> boards;
  std::map<INT, SignalSpec> board_signal;                       // default signal of a board's channels
  std::map<std::pair<INT, INT>, SignalSpec> channel_signal;     // (board, channel)
  PhantomParams phantom;
  INT phantom_board = 0;
  std::optional<std::string> clock;   // "real" or "virtual": applied by programs, not by the library
  bool poll_advance = true;           // virtual clock: fmGetStatus moves time to the next chunk
  bool config_missing = false;
  bool require_load = false;
  std::vector<FaultSpec> faults;

  SignalSpec signal_of(INT board, INT channel) const;
};

// The board-type catalogue: what fmAddBoard registers for a board the scenario does not describe.
BoardSpec catalogue_entry(INT type);

// The built-in scenarios: "default" (the measurement unit's inputs are the phantom) and "ramp" (every input a
// ramp; what tests start from).
Scenario builtin_scenario(std::string_view name);
bool is_builtin_scenario(std::string_view name);

// Parses text over `base` (keys not given keep base's values). Returns an empty string, or the first problem
// ("line 3: unknown key 'board.0.nmae'").
std::string parse_scenario(std::string_view text, Scenario& base);
// Scenario and board configuration files above this size are not read.
inline constexpr std::uint64_t kMaxScenarioBytes = 16u << 20;

// The board table as text, in the board.N.* keys; parse_scenario reads it back.
std::string format_boards(const std::map<INT, BoardSpec>& boards);

// Range codes the library knows, with their span. Unipolar and current ranges start at lo.
struct RangeSpan { double lo, hi; };
std::optional<RangeSpan> range_span(INT range);
std::vector<INT> known_ranges();

}  // namespace fm::devlib
