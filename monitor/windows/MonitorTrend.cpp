// The monitor window's trend scopes: the histories drawn, the scale toggles, Up and Down, and the cursor read-out.
#include <array>
#include <cmath>
#include <optional>

#include "monitor/engine/EngineWindow.h"
#include "monitor/globals/Globals.h"
#include "monitor/windows/CursorReadout.h"
#include "monitor/windows/MonitorWindow.h"
#include "monitor/windows/ScopeScale.h"
#include "monitor/windows/Smoothing.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/LateBound.h"

namespace pulsara {

namespace {

constexpr float kMarkerOn = 1000;

using History = std::array<float, kTrendPoints>;

fm::Variant one_trace(const History& h) {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_R4, kTrendPoints);
  std::span<float> out = a.elements<float>();
  std::copy(h.begin(), h.end(), out.begin());
  return fm::Variant(std::move(a));
}

// [plot, point]: the plot index varies fastest.
fm::Variant two_traces(const History& plot0, const History& plot1) {
  fm::SafeArray a = fm::SafeArray::create(VT_R4, {{2}, {static_cast<ULONG>(kTrendPoints)}});
  std::span<float> out = a.elements<float>();
  for (std::size_t i = 0; i < kTrendPoints && 2 * i + 1 < out.size(); ++i) {
    out[2 * i] = plot0[i];
    out[2 * i + 1] = plot1[i];
  }
  return fm::Variant(std::move(a));
}

// The cursor texts in the order of the grey sets below: pulse distention, breath distention, heart rate,
// saturation, breath rate.
constexpr const char* kValueTexts[] = {"Text2", "Text16", "Text3", "Text4", "Text5"};

}  // namespace

void MonitorWindow::bind_trend_handlers() {
  for (int check = 1; check <= 8; ++check)
    on("Check" + std::to_string(check), "Click", fm::forms::Handler([this, check](fm::forms::EventArgs&) {
         toggle_scale(check);
       }));
  on("Command6", "Click", &MonitorWindow::Command6_Click);
  on("Command7", "Click", &MonitorWindow::Command7_Click);
  on("User1", "RunBlock", &MonitorWindow::User1_RunBlock);
}

// A window that is not loaded has no scopes to draw; the marker then stays for the trend file.
void MonitorWindow::LoadData() {
  if (state() != fm::forms::FormState::Loaded) return;
  if (engine_displays_shown()) {
    const Globals& g = globals();
    fm::forms::put(control("CScope1"), "Data", two_traces(g.PulseDistentionHistory, g.BreathDistentionHistory));
    fm::forms::put(control("CScope2"), "Data", one_trace(g.HeartRateHistory));
    fm::forms::put(control("CScope3"), "Data", two_traces(g.SpO2History, g.MarkerHistory));
    fm::forms::put(control("CScope4"), "Data", one_trace(g.BreathRateHistory));
  }
  if (EngineWindow* e = engine_window(); e && e->filespike == kMarkerOn) e->filespike = 0;
}

// Checks 1 to 4 are "2 X", 5 to 8 "1/2 X", each pair on scope (check - 1) % 4 + 1. The saturation scope keeps
// its top, the others their bottom.
void MonitorWindow::toggle_scale(int check) {
  const bool checked = fm::forms::get(control("Check" + std::to_string(check)), "Value").to_i4().value_or(0) == 1;
  const bool magnify = check <= 4;
  const double k = (checked == magnify) ? 0.5 : 2.0;
  const int scope = (check - 1) % 4 + 1;
  const fm::ComPtr<IDispatch> scale = first_linear_scale(control("CScope" + std::to_string(scope)).get());
  if (!scale) return;
  const double low = fm::forms::get(scale, "MinValue").to_r8().value_or(0);
  const double high = fm::forms::get(scale, "MaxValue").to_r8().value_or(0);
  if (scope == 3)
    fm::forms::put(scale, "MinValue", high - k * (high - low));
  else
    fm::forms::put(scale, "MaxValue", low + k * (high - low));
}

void MonitorWindow::Command6_Click(fm::forms::EventArgs& a) {
  const std::int16_t index = static_cast<std::int16_t>(a.index);
  globals().ScopeAxisUp(this, index);
}

void MonitorWindow::Command7_Click(fm::forms::EventArgs& a) {
  const std::int16_t index = static_cast<std::int16_t>(a.index);
  globals().ScopeAxisDown(this, index);
}

// A cursor array without a first element, or one whose point lies outside the histories (the breath scope of
// the FFT view is not bounded to the trend range), changes nothing.
void MonitorWindow::User1_RunBlock() {
  Globals& g = globals();
  const std::optional<double> x = cursor_x(fm::forms::get(control("User1"), "InputX"));
  if (!x || !std::isfinite(*x)) return;
  const double n_exact = std::nearbyint(*x * 10);  // the default rounding: halves to the even neighbour
  if (n_exact < 0 || n_exact > static_cast<double>(kTrendPoints - 1)) return;
  const auto n = static_cast<std::size_t>(n_exact);
  fm::forms::put(control("Text1"), "Text", g.TimeHistory[n]);
  fm::forms::put(control("Text2"), "Text", one_decimal_text(g.PulseDistentionHistory[n]) + " \u00b5m");
  fm::forms::put(control("Text16"), "Text",
                 g.LimbSensor ? one_decimal_text(g.BreathDistentionHistory[n]) + " \u00b5m" : std::string("na"));
  fm::forms::put(control("Text3"), "Text", whole_number_text(g.HeartRateHistory[n]) + " bpm");
  fm::forms::put(control("Text4"), "Text", one_decimal_text(g.SpO2History[n]) + " %");
  fm::forms::put(control("Text5"), "Text", whole_number_text(g.BreathRateHistory[n]) + " brpm");
  const std::int32_t code = g.ErrorCodeHistory[n];
  if (const ErrorCodeLook* look = error_code_look(code)) {
    const fm::ComPtr<IDispatch> label = control("Label3");
    if (code == 0) {
      fm::forms::put(label, "Visible", false);
    } else {
      fm::forms::put(label, "Caption", look->text);
      fm::forms::put(label, "Visible", true);
    }
    for (std::size_t i = 0; i < std::size(kValueTexts); ++i)
      fm::forms::put(control(kValueTexts[i]), "ForeColor", look->greyed[i] ? kGreyedColour : kWindowTextColour);
  }
  g.CursorSettleBlocks = 4;
}

}  // namespace pulsara
