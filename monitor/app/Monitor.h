// A whole monitoring run in this process: the scenario on the simulated board, the program's windows, the
// auto-start through the real buttons, a one-second timer inside the scan that prints the vital signs and calls
// an observer, then Stop, the picture and Close Program. `pulsara` is this run; tests call it with an observer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "monitor/app/RunOptions.h"
#include "monitor/engine/EngineValues.h"
#include "platform/win/MessageBox.h"

namespace pulsara {

// The shared alarm flags, in the record's order, named without "Globals." and "Alarm".
constexpr std::size_t kAlarmCount = 10;
extern const std::array<const char*, kAlarmCount> kAlarmNames;

// What the monitor shows at one tick of the one-second timer.
struct MonitorSample {
  int t = 0;                    // whole seconds since Start/Reset (since the start with --manual)
  std::int64_t clock_us = 0;    // the platform clock
  // Globals: the smoothed values, the sensor's breath switch, the spectral lock, the alarm flags.
  float SmoothHeartRate = 0, SmoothSpO2 = 0, SmoothBreathRate = 0, SmoothPulseDistention = 0,
        SmoothBreathDistention = 0;
  std::int32_t SmoothErrorCode = 0;
  bool LimbSensor = false;
  bool HarmonicRateLock = false;
  std::array<bool, kAlarmCount> alarms{};  // kAlarmNames order
  // The engine window's public values (bad_pulse, firstcalc*, averagePulse, AveragedSpO2, BreathRate, FFTHR ...).
  EngineValues engine;
  int chunks = 0;               // scan chunks since Start/Reset
  int errors = 0;               // handler errors reported since the program loaded
  std::string line;             // the line printed for this second
};

using Observer = std::function<void(const MonitorSample&)>;

struct RunHooks {
  // After the set-up chain, the method options and the recording, just before Start/Reset (limits, stages ...).
  std::function<void()> before_start;
  // Once the scan has returned, before the picture and Close Program: the windows are still loaded.
  std::function<void()> after_scan;
  // Dialogs the run does not answer itself (it answers the notice, the save dialog and the replace prompt).
  std::function<bool(const fm::DialogRequest&, fm::DialogAnswer&)> dialog;
};

struct RunResult {
  int exit_code = 0;            // 0; 1 a failure; 2 bad options or scenario; 3 a sensor the chain cannot choose
  int seconds = 0;              // the last t printed
  int chunks = 0;
  std::vector<std::string> errors;  // the handler errors reported during the run
  double wall_seconds = 0;
};

// The run, a program start: the shared record starts afresh. Lines go to options.out, complaints to options.err.
// Runs the program's message loop until the program ends, so the windows are unloaded when it returns; the
// observer and the hooks run on that loop (the observer inside the scan).
RunResult run_monitor(const RunOptions& options, Observer observer = {}, RunHooks hooks = {});

// The line of one sample: "t=61 hr=450 spo2=95.1 br=101 pd=60.3 bd=19.8 code=0 alarms=-".
std::string sample_line(const MonitorSample& s);

}  // namespace pulsara
