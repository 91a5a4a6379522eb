// Control and inspection of the simulated boards behind Devlib.h: which scenario is in force, fault injection,
// the log of every analog and digital write, the output history, and the measurement unit's phantom.
//
// The scenario comes from, in this order: use_scenario*() of a program or test; the environment variable
// FLOWMESH_DEVLIB_SCENARIO (a file path, or "builtin:NAME"); the built-in "default" (the measurement unit's
// inputs are the phantom). reset_for_test() selects the built-in "ramp" (every input a ramp).
//
// Time: every call first brings the boards up to clock_now_us(). On the virtual clock, fmGetStatus of a running
// scan that has nothing new since the previous fmGetStatus moves the clock on to the end of the next chunk (a
// quarter of a continuous ring; the end of a single scan), so poll loops get their data at once; turn that off
// with set_poll_advance(false) to step the clock by hand. On the real clock it sleeps up to 1 ms instead.
#pragma once

#include "platform/com/WinTypes.h"
#include "platform/devlib/Phantom.h"
#include "platform/devlib/Scenario.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fm::devlib {

// ---- Scenario ------------------------------------------------------------------------------------------------
void use_scenario(const Scenario& scenario);
// Parses `text` over the built-in scenario `base`; returns "" or the problem (the scenario is then unchanged).
std::string use_scenario_text(std::string_view text, std::string_view base = "ramp");
// A scenario file named by the user (host path); parsed over the built-in "default".
std::string use_scenario_file(const std::filesystem::path& file);
void use_builtin(std::string_view name);
void reset_for_test();             // the built-in "ramp"; logs, counters, buffers and faults cleared
const Scenario& scenario();
// Applies the scenario's "clock" key (real or virtual), if it has one. For programs, not for the library itself.
void apply_scenario_clock();

// ---- Faults --------------------------------------------------------------------------------------------------
// The `nth` call of `call` (counted from the scenario's start) returns `code` and does nothing else.
// fmWinBufAlloc returns NULL instead.
void inject_fault(std::string_view call, std::int64_t nth, INT code);
std::int64_t call_count(std::string_view call);

// ---- Inspection ----------------------------------------------------------------------------------------------
enum class WriteKind { AOut, AOutScan, DOut, DBitOut, DConfigPort, DConfigBit };

struct WriteRecord {
  INT board;
  WriteKind kind;
  INT channel;            // D/A channel or port type
  INT bit;                // bit number (DBitOut, DConfigBit), else -1
  INT value;              // count, port value, bit value or direction
  std::int64_t sample;    // samples per channel the board's running input scan had written, -1 when none
  std::int64_t effective; // phantom frame from which the phantom sees it, -1 on other boards
  std::int64_t time_us;   // platform clock
};
const std::vector<WriteRecord>& write_log();
std::string write_log_text();      // one line per write: "AOut b0 ch0 13107 @217 eff217"
void clear_write_log();

std::vector<WORD> output_history(INT board, INT channel);   // every count written to a D/A channel, in order
std::vector<std::string> call_log();                         // scan starts with their arguments and options

Phantom* phantom();                // the measurement unit's phantom, null when the scenario has none
void set_poll_advance(bool on);
INT err_handling_reporting();      // what fmErrHandling stored
INT err_handling_mode();
bool config_missing();
std::int64_t live_buffers();       // buffers from fmWinBufAlloc not yet freed

// Where "c:\bwl\fm.cfg" and the like live: under the machine root, never elsewhere on the host.
std::filesystem::path config_host_path(std::string_view windows_path);

}  // namespace fm::devlib
