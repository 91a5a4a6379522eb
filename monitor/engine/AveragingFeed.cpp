// The averaging diagnostics' feed.
#include "monitor/engine/AveragingFeed.h"

#include <string>

#include "monitor/windows/Smoothing.h"
#include "platform/services/RuntimeFunctions.h"

namespace pulsara {

namespace {

// Gathers one mean per vital sign over a set time, fed once per beat. The error code picks a row
// of allowed channels; each allowed channel that is still open adds the beat's length and value to
// its totals in the globals and shows the mean so far. A channel closes when its time reaches the
// limit. Once the four awaited channels are closed, the run ends: beep, counters cleared, caption
// changed, and in an automatic run the file written.
constexpr std::uint32_t kRunningColor = 0xE0E0E0;
constexpr std::uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;

// The order is shared by the columns of the code table and the rows of the channel table, which
// are both indexed with it.
enum Channel { kPulseDistention, kBreathDistention, kHeartRate, kSaturation, kBreathRate };

// Which channels a code lets through, in channel order.
constexpr bool kValid[][5] = {
    {true, true, true, true, true},      // 0, 1
    {false, false, false, true, false},  // 2
    {true, false, true, true, false},    // 3
    {true, true, true, false, true},     // 4, 5
    {true, false, true, false, false},   // 7
    {false, false, false, false, false}, // 6, 8, 9 and any other
};
const bool* valid_channels(std::int32_t code) {
  switch (code) {
    case 0: case 1: return kValid[0];
    case 2: return kValid[1];
    case 3: return kValid[2];
    case 4: case 5: return kValid[3];
    case 7: return kValid[4];
    default: return kValid[5];
  }
}

struct ChannelState {
  float EngineValues::*value;
  float Globals::*time;
  std::int32_t Globals::*count;
  // Holds the running total while the channel is open and the finished mean once it is done.
  float Globals::*sum;
  bool Globals::*done;
  ControlName box;
  std::uint32_t done_color;
};

const ChannelState kChannels[] = {
    {&EngineValues::pulse_amp, &Globals::AvgTimePulseDistention, &Globals::AvgCountPulseDistention,
     &Globals::AvgPulseDistention, &Globals::AvgDonePulseDistention, {"Form11", "Text6"}, kRed},
    {&EngineValues::WOB, &Globals::AvgTimeBreathDistention, &Globals::AvgCountBreathDistention,
     &Globals::AvgBreathDistention, &Globals::AvgDoneBreathDistention, {"Form11", "Text15"}, kBlue},
    {&EngineValues::averagePulse, &Globals::AvgTimeHeartRate, &Globals::AvgCountHeartRate, &Globals::AvgHeartRate,
     &Globals::AvgDoneHeartRate, {"Form11", "Text7"}, kRed},
    {&EngineValues::AveragedSpO2, &Globals::AvgTimeSpO2, &Globals::AvgCountSpO2, &Globals::AvgSpO2,
     &Globals::AvgDoneSpO2, {"Form11", "Text8"}, kRed},
    {&EngineValues::BreathRate, &Globals::AvgTimeBreathRate, &Globals::AvgCountBreathRate, &Globals::AvgBreathRate,
     &Globals::AvgDoneBreathRate, {"Form11", "Text9"}, kBlue},
};

std::string average_text(int channel, float average) {
  switch (channel) {
    case kPulseDistention:
    case kBreathDistention: return fm::Format(average, "0.0") + " \u00B5m";
    case kHeartRate: return whole_number_text(average) + " bpm";
    case kSaturation: return fm::Format(average, "0.0") + " %";
    default: return whole_number_text(average) + " brpm";
  }
}

void feed(int channel, const EngineValues& e, Globals& g, EngineControls& controls, float seconds) {
  const ChannelState& c = kChannels[channel];
  g.*c.time += seconds;
  g.*c.sum += e.*c.value;
  g.*c.count += 1;
  controls.set_fore_color(c.box, kRunningColor);
  controls.set_text(c.box, average_text(channel, g.*c.sum / static_cast<float>(g.*c.count)));
  // With a limit of 1 second, two beats of 0.5 s and values 400 and 420 close the channel: 820 / 2
  // = 410 is stored and shown in the final colour.
  if (g.*c.time >= g.AverageSeconds) {
    g.*c.done = true;
    g.*c.sum = g.*c.sum / static_cast<float>(g.*c.count);
    controls.set_fore_color(c.box, c.done_color);
    controls.set_text(c.box, average_text(channel, g.*c.sum));
  }
}

}  // namespace

// Does not look at AveragingActive itself and never clears the done flags, so calling it only
// during a run and opening the channels for a new one are left to other code.
void feed_averaging_diagnostics(const EngineValues& e, Globals& g, EngineControls& controls, float seconds,
                                std::int32_t code) {
  const bool* valid = valid_channels(code);
  for (int channel = kPulseDistention; channel <= kBreathRate; ++channel) {
    const ChannelState& c = kChannels[channel];
    const bool measured = channel != kBreathDistention || g.LimbSensor;
    // A beat whose code bars a channel adds neither value nor time, so that channel simply takes
    // longer to finish.
    if (valid[channel] && !(g.*c.done) && measured) feed(channel, e, g, controls, seconds);
    if (channel == kBreathDistention && !g.LimbSensor) {
      // Without a limb sensor the channel is closed on every call, whatever the code, and shows
      // "na" instead of a number.
      g.AvgDoneBreathDistention = true;
      controls.set_fore_color(c.box, kBlue);
      controls.set_text(c.box, "na");
    }
  }
  // The breath distention is not waited for.
  if (!(g.AvgDonePulseDistention && g.AvgDoneBreathRate && g.AvgDoneHeartRate && g.AvgDoneSpO2)) return;
  controls.beep();
  g.AveragingActive = false;
  for (const ChannelState& c : kChannels) {
    // Time and count restart from zero, but the means and the done flags stay, so the results
    // outlive the run.
    g.*c.time = 0;
    g.*c.count = 0;
  }
  controls.set_caption(controls::DiagnosticsCommand, "Run New Diagnostics");
  if (g.AutoRunActive) controls.write_diagnostics_file();
  g.DiagnosticsStarted = false;
}

}  // namespace pulsara
