// The front end's run, step by step in the order the engine has always taken them.
#include "monitor/engine/FrontEnd.h"

#include <cmath>
#include <string>

#include "monitor/engine/FrequencyFilters.h"
#include "platform/com/SafeArray.h"

namespace pulsara {

namespace {

// Turns each new chunk of samples into raw and filtered rows for the caller. The chunk is checked,
// offset on its DC channels and appended to four sliding windows kept in the engine state; copies
// of these are transformed, filtered, transformed back and cut to the chunk's length. The windows
// themselves stay unfiltered, so each run filters the raw history anew. The heart rate and lock
// that steer the pulse filters are read from the state and globals, not computed here.
constexpr std::size_t kPoints = FrontEndState::kWindowPoints;
constexpr LONG kOutRowsBeyondChunk = 10;  // rows 4 to 7 the filtered segments, then zeros to 13

// The chunk's [channel][sample] values, checked.
std::vector<std::vector<float>> take_chunk(const fm::Variant& chunk) {
  SAFEARRAY* a = chunk.vt == (VT_ARRAY | VT_R4) ? chunk.parray : nullptr;
  if (!a || SafeArrayGetDim(a) != 2)
    throw fm::DispatchException(DISP_E_TYPEMISMATCH, "The chunk is no two-dimensional array of single values");
  // These start values describe an empty array, so if a bound cannot be read the check below
  // refuses the chunk.
  LONG low[2] = {0, 0}, high[2] = {-1, -1};
  for (UINT d = 0; d < 2; ++d) {
    SafeArrayGetLBound(a, d + 1, &low[d]);
    SafeArrayGetUBound(a, d + 1, &high[d]);
  }
  const long channels = high[0] + 1L, samples = high[1] + 1L;
  if (low[0] != 0 || low[1] != 0 || channels < 4 || samples < kMinChunkSamples || samples > kMaxChunkSamples)
    throw fm::DispatchException(DISP_E_BADINDEX, "The chunk needs 4 channels of " + std::to_string(kMinChunkSamples) +
                                                     " to " + std::to_string(kMaxChunkSamples) +
                                                     " samples from 0, not (" + std::to_string(low[0]) + " to " +
                                                     std::to_string(high[0]) + ", " + std::to_string(low[1]) +
                                                     " to " + std::to_string(high[1]) + ")");
  // A SAFEARRAY runs through its first dimension fastest: with 4 channels, channel 1 of sample 2
  // is at 1 + 4 * 2 = 9.
  const auto* values = static_cast<const float*>(a->pvData);
  std::vector<std::vector<float>> raw(static_cast<std::size_t>(channels), std::vector<float>(std::size_t(samples)));
  for (long j = 0; j < samples; ++j)
    for (long c = 0; c < channels; ++c) raw[std::size_t(c)][std::size_t(j)] = values[c + channels * j];
  return raw;
}

// The magnitude spectrum shown on the FFT scopes: sqrt of the squared magnitude as a single, over 512.
fm::Variant magnitude_display(const Spectrum& s) {
  fm::SafeArray m = fm::SafeArray::create_vector(VT_R4, kPoints / 2 + 1);
  std::span<float> out = m.elements<float>();
  for (std::size_t k = 0; k <= kPoints / 2; ++k) out[k] = scaled_magnitude(s.re[k], s.im[k], 512);
  return fm::Variant(std::move(m));
}

fm::Variant r8_vector(std::span<const double> values) {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_R8, static_cast<ULONG>(values.size()));
  std::span<double> out = a.elements<double>();
  for (std::size_t i = 0; i < values.size(); ++i) out[i] = values[i];
  return fm::Variant(std::move(a));
}

// The window rotated by half its length: elements 512..1024, then 1..512.
fm::Variant rotated_display(const Spectrum& s) {
  // After one kernel pass the window's sample 0 sits at element 512, so starting there puts the
  // samples back in time order. Element 0 is not shown: k = 513 takes element 1.
  fm::SafeArray v = fm::SafeArray::create_vector(VT_R4, kPoints + 1);
  std::span<float> out = v.elements<float>();
  for (std::size_t k = 0; k <= kPoints / 2; ++k) out[k] = static_cast<float>(s.re[kPoints / 2 + k]);
  for (std::size_t k = kPoints / 2 + 1; k <= kPoints; ++k) out[k] = static_cast<float>(s.re[k - kPoints / 2]);
  return fm::Variant(std::move(v));
}

// Response compensation and band limiting of the two pulse channels.
void filter_pulse_channels(Spectrum (&x)[4], const EngineState& state, const Globals& g, EngineControls& controls) {
  const ControlLoopState& bits = state.control;
  // "tri comp" leaves the channel as it is: the model it stood for is not known.
  if (!controls.tri_comp()) compensate_response(x[0], response_model(bits.GainBit2, bits.GainBit3));
  if (!controls.tri_comp()) compensate_response(x[1], response_model(bits.GainBit0, bits.GainBit1));
  if (!controls.new_method()) return;
  const std::vector<double> taps = heart_rate_kernel(state.FFTHR, g.HarmonicRateLock, g.Pi);
  controls.put_scope_data(controls::BandKernelScope, r8_vector(taps));
  const Spectrum k = kernel_spectrum(taps, controls.transforms());
  // Each pass of a symmetric 1025-tap kernel turns the window by 512 elements; 11 passes turn it
  // by five full lengths and 512, so the output lies where a single pass leaves it.
  const int passes = controls.filter_ten_times() ? 11 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    multiply_spectrum(x[0], k);
    multiply_spectrum(x[1], k);
  }
}

}  // namespace

// A later switch overrides an earlier one: with switches 1 and 3 on, the step becomes 3 and then
// 1. With none on it is 5.
std::int32_t gain_step(const bool (&switch_on)[4]) {
  std::int32_t step = 5;
  for (int i = 0; i < 4; ++i)
    if (switch_on[i]) step = 4 - i;
  return step;
}

float gain_step_offset(std::int32_t step) {
  constexpr float kOffsets[5] = {0.0068f, 0.012f, 0.0259f, 0.0351f, 0.0811f};
  return step >= 1 && step <= 5 ? kOffsets[step - 1] : 0.0f;
}

// An entry is a crossing between neighbours, so a window that begins beyond the rail adds none for
// its start. The values 4.7, 4.9, 4.9, 4.6 give two samples and one entry; exactly 4.8 reached
// from below is an entry but not a sample.
RailCount count_rail(std::span<const double> window) {
  constexpr double kRail = 4.8;
  RailCount r;
  for (std::size_t i = 0; i < window.size(); ++i) {
    const double x = window[i];
    if (x > kRail) ++r.samples;
    if (x < -kRail) ++r.samples;
    if (i >= 1) {
      const double before = window[i - 1];
      if ((before < kRail && x >= kRail) || (before > -kRail && x <= -kRail)) ++r.entries;
    }
  }
  return r;
}

std::optional<fm::Variant> run_front_end(EngineState& state, Globals& g, EngineControls& controls,
                                         const fm::Variant& chunk) {
  FrontEndState& fe = state.front_end;
  // A refused chunk throws here, before the windows or the globals are changed.
  fe.RawBlock = take_chunk(chunk);
  std::vector<std::vector<float>>& raw = fe.RawBlock;
  const std::size_t samples = raw[0].size();
  const std::size_t out_rows = raw.size() + kOutRowsBeyondChunk;
  FrontEndState::Window* windows[4] = {&fe.IRPulseWindow, &fe.RedPulseWindow, &fe.IRDCWindow, &fe.RedDCWindow};

  // Slide the windows on by one chunk.
  for (std::size_t i = 0; i + samples < kPoints; ++i)
    for (FrontEndState::Window* w : windows) (*w)[i] = (*w)[i + samples];

  // Gain step and the DC offset, into the chunk itself.
  bool switch_on[4];
  for (int i = 0; i < 4; ++i) switch_on[i] = controls.gain_step_switch(i);
  state.TASTATE = gain_step(switch_on);
  state.DCOFFSET = gain_step_offset(state.TASTATE);
  for (std::size_t j = 0; j < samples; ++j) {
    // The offset goes in before the windows take the samples, so the DC windows, RawBlock and the
    // raw rows of the output all carry it.
    raw[2][j] = state.DCOFFSET + raw[2][j];
    raw[3][j] = state.DCOFFSET + raw[3][j];
  }

  for (std::size_t j = 0; j < samples; ++j)
    for (std::size_t c = 0; c < 4; ++c) (*windows[c])[kPoints - samples + j] = raw[c][j];

  // The spectra start as copies of the windows; the rail is counted on the infrared pulse window.
  Spectrum x[4];
  for (std::size_t c = 0; c < 4; ++c) x[c].re = *windows[c];
  const RailCount rail = count_rail(x[0].re);
  g.RailEntryCount += rail.entries;
  if (rail.samples > 0) {
    g.RailSampleCount += rail.samples;
    g.RailSamplePercent = static_cast<std::int32_t>(std::nearbyint(rail.samples / 1024.0 * 100));
  } else {
    g.RailSampleCount = 0;
    g.RailSamplePercent = 0;
  }
  controls.set_text(controls::RailSamples, std::to_string(g.RailSampleCount));
  controls.set_text(controls::RailPercent, std::to_string(g.RailSamplePercent));
  controls.set_text(controls::RailEntries, std::to_string(g.RailEntryCount));
  // The totals are cleared once shown, so the additions above start from 0 on the next run.
  g.RailSampleCount = g.RailSamplePercent = g.RailEntryCount = 0;

  const Transforms& transforms = controls.transforms();
  for (Spectrum& s : x) transforms.forward(s.re, s.im, kPoints);

  // Below 90 per minute the pulse channels skip compensation and band limiting and only pass
  // through the two transforms; the two spectrum scopes then get no new data.
  if (state.FFTHR >= 90.0f) {
    if (g.ShowFilteredSignal) {
      controls.put_scope_data(controls::DCSpectrumScope, magnitude_display(x[2]));
      controls.put_scope_data(controls::PulseSpectrumScope, magnitude_display(x[0]));
    }
    filter_pulse_channels(x, state, g, controls);
    if (!g.ShowFilteredSignal) controls.put_scope_data(controls::PulseSpectrumScope, magnitude_display(x[0]));
  }

  const Spectrum dc = kernel_spectrum(dc_kernel(g.Pi), transforms);
  multiply_spectrum(x[2], dc);
  multiply_spectrum(x[3], dc);

  for (Spectrum& s : x) transforms.inverse(s.re, s.im, kPoints);

  // Rows 0 to 3 the chunk, rows 4 to 7 the filtered windows from element 257 - n on.
  fm::SafeArray out = fm::SafeArray::create(VT_R8, {{ULONG(out_rows), 0}, {ULONG(samples), 0}});
  std::span<double> cells = out.elements<double>();
  // This is 258 - samples, so the segment ends at element 257 whatever the chunk's length: 100
  // samples take elements 158 to 257. The value is unsigned, so a chunk may hold at most 258
  // samples. Where a kernel has turned the window by 512, element 257 is window sample 769, 254
  // samples before the newest.
  const std::size_t first = kPoints / 2 - (samples - 1 + 255);  // 512 - (n + 255), n the last sample
  for (std::size_t j = 0; j < samples; ++j)
    for (std::size_t c = 0; c < 4; ++c) {
      cells[c + out_rows * j] = raw[c][j];
      cells[4 + c + out_rows * j] = x[c].re[first + j];
    }

  controls.put_scope_data(controls::InverseScope, rotated_display(x[0]));

  // The counter drops once a run: from 2 the message stays for this run and is hidden on the next.
  if (g.CursorSettleBlocks > 0) --g.CursorSettleBlocks;
  if (g.CursorSettleBlocks <= 0) controls.set_visible(controls::CursorMessage, false);

  return fm::Variant(std::move(out));
}

}  // namespace pulsara
