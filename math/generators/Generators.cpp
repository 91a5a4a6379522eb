/*
 * Computes runs of waveform samples and rounded pseudo-random numbers. A generator takes its
 * settings from single puts or all at once from load; generate then checks them, sizes the run and
 * calls sample once per time step. The running time m_time is kept between runs, so a signal
 * continues until a put sends it back to m_starting_time. The random waveform and RandomNumber
 * draw from the same crt_rand sequence, so a draw by one on a thread moves it on for the other.
 */
#include "math/generators/Generators.h"

#include <cmath>
#include <new>

#include "platform/services/Random.h"

namespace fm::math {

double DegreesToRadians(double degrees) { return degrees * kSingleTwoPi * 0.002777777777777778; }
// The factor is 360 / kSingleTwoPi, so a phase put in degrees reads back nearly unchanged.
double RadiansToDegrees(double radians) { return radians * 57.29577791868204; }

bool FunctionGenerator::putFrequency(double v) {
  const bool stored = v != 0;
  if (stored) {
    m_frequency = v;
    // The sign stays in the frequency only: -4 gives a period of 0.25.
    m_period = 1.0 / std::fabs(v);
  }
  restart();
  return stored;
}

bool FunctionGenerator::putPeriod(double v) {
  const bool stored = v != 0;
  if (stored) {
    m_period = v;
    m_frequency = 1.0 / std::fabs(v);
  }
  // A refused zero also sends the time back.
  restart();
  return stored;
}

bool FunctionGenerator::putArraySize(LONG v) {
  if (v <= 0) return false;
  m_array_size = v;
  return true;
}

bool FunctionGenerator::putSampleRate(double v) {
  const bool stored = v > 0;
  if (stored) m_sample_rate = v;
  restart();
  return stored;
}

void FunctionGenerator::load(const Settings& s) {
  m_frequency = s.frequency;
  m_amplitude = s.amplitude;
  m_phase = DegreesToRadians(s.phaseDegrees);
  m_time = m_starting_time = s.time;
  m_damping = s.dampingFactor;
  m_period = s.period;
  m_sample_rate = s.sampleRate;
  m_waveform = s.waveform;
  m_array_size = s.arraySize;
  m_offset = s.amplitudeOffset;
}

FunctionGenerator::Settings FunctionGenerator::settings() const {
  Settings s;
  s.frequency = m_frequency;
  s.amplitude = m_amplitude;
  s.phaseDegrees = phaseDegrees();
  s.time = m_time;
  s.dampingFactor = m_damping;
  s.period = m_period;
  s.sampleRate = m_sample_rate;
  s.waveform = m_waveform;
  s.arraySize = m_array_size;
  s.amplitudeOffset = m_offset;
  return s;
}

void FunctionGenerator::reset() {
  // The load defaults come first and the initial values overwrite every one of them.
  *this = FunctionGenerator{};
}

double FunctionGenerator::sample(double t) const {
  const double A = m_amplitude, O = m_offset, P = m_period;
  auto sawtooth_position = [&]() {
    // The phase is turned into a time shift, phase / 2 pi of a period.
    const double x = m_phase * P * 0.15915493866300567 + t;
    double k = std::trunc(x / P);
    // trunc rounds toward zero, so negative positions need one period more: with P = 1, x = -0.25
    // gives 0.75.
    if (x < 0) k -= 1;
    return x - k * P;
  };
  switch (m_waveform) {
    case fmConstantWaveform: return A + O;
    case fmSquareWaveform: return A * std::sin(kSingleTwoPi * m_frequency * t + m_phase) >= 0 ? A + O : -A + O;
    case fmSineWaveform: return A * std::sin(kSingleTwoPi * m_frequency * t + m_phase) + O;
    case fmSawToothWaveform: {
      const double r = sawtooth_position();
      return r <= P / 2 ? 4 * A * r / P - A + O : A - 4 * A * (r - P / 2) / P + O;
    }
    case fmRandomWaveform: return crt_rand() * A * 6.103701895199438e-05 - A + O;
    case fmDampedSineWaveform:
      if (t < 0) return A + O;
      return A * std::sin(kSingleTwoPi * m_frequency * t + m_phase) * std::exp(-std::fabs(m_damping * t)) + O;
    case fmRampWaveform: {
      const double r = sawtooth_position();
      // The drop comes half a sample step before the period ends, so rounding in the summed time
      // can't delay it by a sample. With P = 1 and 100 samples per second the limit is 0.995.
      return r <= P - 1 / (2 * m_sample_rate) ? 2 * A * r / P - A + O : -A + O;
    }
    default: return 0;
  }
}

FunctionGenerator::Run FunctionGenerator::generate() {
  Run run;
  const bool needs_period = m_waveform != fmConstantWaveform && m_waveform != fmRandomWaveform;
  if (needs_period && (m_frequency == 0 || m_period == 0)) {
    run.status = E_INVALID_DATA;
    return run;
  }
  // Set between the two checks: a zero frequency keeps the block's old array, an unknown waveform
  // does not.
  run.value_cleared = true;
  if (m_waveform < fmConstantWaveform || m_waveform > fmRampWaveform) {
    run.status = E_INVALID_DATA;
    return run;
  }
  // load can store a size below 1; the correction is written back and shows in arraySize().
  if (m_array_size < 1) m_array_size = 1;
  try {
    run.samples.resize(static_cast<std::size_t>(m_array_size));
  } catch (const std::bad_alloc&) {
    run.status = E_OUTOFMEMORY;
    return run;
  }
  const double step = std::fabs(1.0 / m_sample_rate);
  for (auto& s : run.samples) {
    const double v = sample(m_time);
    m_time += step;
    s = v;
  }
  // Without this the decay would carry on through later runs.
  if (m_waveform == fmDampedSineWaveform) m_time = m_starting_time;
  return run;
}

RandomNumber::RandomNumber(std::uint32_t calendar_seconds)
    : m_value(crt_rand() / 32767.0), m_seed(calendar_seconds) {}

void RandomNumber::afterLoad(std::uint32_t tick_count) {
  m_seed = numberSequence == useSameSequence ? 1u : tick_count;
  m_seeded = false;
}

double RandomNumber::RoundToPlaces(double value, LONG places) {
  if (places < 0) return value;
  const double scale = std::pow(10.0, places);
  // Half a unit of the last place kept, added away from zero: 3.14159 to 2 places becomes 3.14659,
  // then 314 / 100.
  const double half = 5.0 / std::pow(10.0, places + 1);
  const double shifted = value >= 0 ? value + half : value - half;
  return std::trunc(shifted * scale) / scale;
}

double RandomNumber::run() {
  if (!m_seeded) {
    // Seeded once only; seeding at each run would repeat the same draw.
    crt_srand(m_seed);
    m_seeded = true;
  }
  m_value = crt_rand() * (maxValue - minValue) * 3.051850947599719e-05 + minValue;
  m_value = RoundToPlaces(m_value, outputPrecision);
  return m_value;
}

}  // namespace fm::math
