// The shared record, the trend history shift and the trend scopes' axis shifts.
#include "monitor/globals/Globals.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "monitor/engine/EngineWindow.h"
#include "monitor/windows/MonitorWindow.h"
#include "platform/forms/LateBound.h"
#include "platform/win/Clock.h"

namespace pulsara {

namespace {

// The record is built on the first call, so code that runs before main can already use it. A
// reference from globals() holds only until reset_globals() replaces the object.
std::unique_ptr<Globals>& record() {
  static std::unique_ptr<Globals> g = std::make_unique<Globals>();
  return g;
}

// Runs upwards from index 0, so each element is read before it is overwritten: {1, 2, 3} becomes
// {2, 3, 3}. The last number stays in place, which shift_trend_history relies on to repeat a
// value; a moved-from string there must be assigned anew.
template <class T, std::size_t N>
void shift_towards_oldest(std::array<T, N>& history) {
  for (std::size_t i = 0; i + 1 < N; ++i) history[i] = std::move(history[i + 1]);
}

// Scope and step of each Index of the Up and Down buttons.
struct AxisStep {
  const char* scope;
  float step;
};
constexpr AxisStep kAxisSteps[] = {{"CScope1", 10}, {"CScope2", 20}, {"CScope3", 2}, {"CScope4", 10}};

void shift_scope_axis(IDispatch* window, std::int16_t index, float direction) {
  if (!window || index < 0 || index >= static_cast<std::int16_t>(std::size(kAxisSteps))) return;
  const AxisStep& s = kAxisSteps[index];
  const fm::Variant scope = fm::forms::get(window, s.scope);
  if (scope.vt != VT_DISPATCH || !scope.pdispVal) return;
  // The scale is reached through scope, first Y axis and LinearScale; a link that yields no object
  // ends the shift with nothing changed.
  const fm::Variant axis = fm::forms::get(scope.pdispVal, "YAxis", std::int16_t{0});
  if (axis.vt != VT_DISPATCH || !axis.pdispVal) return;
  const fm::Variant scale = fm::forms::get(axis.pdispVal, "LinearScale");
  if (scale.vt != VT_DISPATCH || !scale.pdispVal) return;
  // Maximum first, then minimum: the span stays, the range moves.
  for (const char* end : {"MaxValue", "MinValue"}) {
    // An end that does not read as a number counts as 0. For Index 2 and direction +1, a range of
    // 90 to 100 becomes 92 to 102.
    const float value = static_cast<float>(fm::forms::get(scale.pdispVal, end).to_r8().value_or(0));
    fm::forms::put(scale.pdispVal, end, value + direction * s.step);
  }
}

}  // namespace

// e to the power pi * sqrt(163) is so close to 640320^3 + 744 that this quotient equals pi up to
// the rounding of doubles.
double Globals::start_pi() { return std::log(640320.0 * 640320.0 * 640320.0 + 744.0) / std::sqrt(163.0); }

Globals& globals() { return *record(); }

void reset_globals() { record() = std::make_unique<Globals>(); }

std::string time_of_day_text() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned{now.wHour}, unsigned{now.wMinute},
                unsigned{now.wSecond});
  return text;
}

// The loop's pointers must share one array type, so the six windows of 200 entries go through it
// and the two of 100 are filled on their own.
void clear_smoothing_windows(Globals& g) {
  for (auto* w : {&g.PulseDistentionWindow, &g.BreathDistentionWindow, &g.SpO2Window, &g.BreathRateWindow,
                  &g.ErrorFlagWindow3, &g.ErrorFlagWindow1})
    w->fill(0);
  g.ErrorFlagWindow2.fill(0);
  g.HeartRateWindow.fill(0);
}

void clear_trend_values(Globals& g) {
  for (auto* history : {&g.SpO2History, &g.MarkerHistory, &g.HeartRateHistory, &g.PulseDistentionHistory,
                        &g.BreathRateHistory, &g.BreathDistentionHistory})
    history->fill(0);
}

// All eight histories shift together, so an index means the same moment in each. If the newest
// heart rate is 300 and firstcalcHR is false, points 999 and 1000 both hold 300 afterwards.
void shift_trend_history(Globals& g, const EngineValues& e, std::string time_of_day) {
  shift_towards_oldest(g.TimeHistory);
  shift_towards_oldest(g.SpO2History);
  shift_towards_oldest(g.MarkerHistory);
  shift_towards_oldest(g.HeartRateHistory);
  shift_towards_oldest(g.PulseDistentionHistory);
  shift_towards_oldest(g.BreathRateHistory);
  shift_towards_oldest(g.BreathDistentionHistory);
  shift_towards_oldest(g.ErrorCodeHistory);
  constexpr std::size_t newest = kTrendPoints - 1;
  // A value the engine has not computed yet repeats the previous newest point.
  g.TimeHistory[newest] = std::move(time_of_day);
  if (e.firstcalcSpO2) g.SpO2History[newest] = g.SmoothSpO2;
  g.MarkerHistory[newest] = e.filespike;
  if (e.firstcalcHR) g.HeartRateHistory[newest] = g.SmoothHeartRate;
  if (e.firstcalcPD) g.PulseDistentionHistory[newest] = g.SmoothPulseDistention;
  if (e.firstcalcRR) g.BreathRateHistory[newest] = g.SmoothBreathRate;
  // Without a limb sensor the point is 0 even when a breath distention was computed, so an earlier
  // reading is not carried on.
  if (!g.LimbSensor) g.BreathDistentionHistory[newest] = 0;
  else if (e.firstcalcBD) g.BreathDistentionHistory[newest] = g.SmoothBreathDistention;
  g.ErrorCodeHistory[newest] = e.bad_pulse;
}

void Globals::ShiftTrendHistory() {
  // The point is appended before the window draws, so the drawing includes it; with no monitor
  // window the histories still advance.
  shift_trend_history(*this, engine_values(), time_of_day_text());
  if (MonitorWindow* monitor = monitor_window()) monitor->LoadData();
}

void Globals::ScopeAxisUp(IDispatch* window, const std::int16_t& Index) { shift_scope_axis(window, Index, +1); }

void Globals::ScopeAxisDown(IDispatch* window, const std::int16_t& Index) { shift_scope_axis(window, Index, -1); }

}  // namespace pulsara
