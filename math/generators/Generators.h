// The computations of the function generator and Random blocks, kept apart from the block classes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/com/HResult.h"

namespace fm::math {

enum WAVEFORM_TYPE : LONG {
  fmConstantWaveform = 0,
  fmSquareWaveform = 1,
  fmSineWaveform = 2,
  fmSawToothWaveform = 3,
  fmRandomWaveform = 4,
  fmDampedSineWaveform = 5,
  fmRampWaveform = 6,
};

enum OUTPUT_PRECISION : LONG { max_precision = -1, zero_spaces = 0, four_spaces = 4, six_spaces = 6 };
enum RANDOM_SEQUENCE : LONG { useNewSequence = 0, useSameSequence = 1 };

// Single-precision 2 pi, as the degree conversions and the waveforms use it.
constexpr double kSingleTwoPi = 6.2831854820251465;
double DegreesToRadians(double degrees);
double RadiansToDegrees(double radians);

// Samples of one of seven waveforms; time runs on from one run to the next.
class FunctionGenerator {
 public:
  struct Run {
    HRESULT status = S_OK;
    bool value_cleared = false;  // the block's Value was freed (it keeps its old array otherwise)
    std::vector<double> samples;
  };

  // Each put returns whether the value was stored; every put but ArraySize's sends the time back to the start.
  void putWaveform(LONG v) { m_waveform = v; restart(); }
  bool putFrequency(double v);
  void putAmplitude(double v) { m_amplitude = v; restart(); }
  void putPhaseDegrees(double v) { m_phase = DegreesToRadians(v); restart(); }
  void putTime(double v) { m_time = m_starting_time = v; }
  void putDampingFactor(double v) { m_damping = v; restart(); }
  bool putPeriod(double v);
  bool putArraySize(LONG v);
  bool putSampleRate(double v);
  void putAmplitudeOffset(double v) { m_offset = v; restart(); }

  LONG waveform() const { return m_waveform; }
  double frequency() const { return m_frequency; }
  double amplitude() const { return m_amplitude; }
  double phaseDegrees() const { return RadiansToDegrees(m_phase); }
  double time() const { return m_time; }
  double dampingFactor() const { return m_damping; }
  double period() const { return m_period; }
  LONG arraySize() const { return m_array_size; }
  double sampleRate() const { return m_sample_rate; }
  double amplitudeOffset() const { return m_offset; }

  // Settings as loaded: stored as they come, no rules (Time sets both the time and the starting time).
  struct Settings {
    double frequency = 1.0, amplitude = 1.0, phaseDegrees = 0.0, time = 0.0, dampingFactor = 1.0, period = 1.0,
           sampleRate = 10.0;
    LONG waveform = fmSineWaveform, arraySize = 1;
    double amplitudeOffset = 0.0;
  };
  void load(const Settings& s);
  Settings settings() const;
  // The state of a new block: the load defaults, then the initial values over them.
  void reset();

  Run generate();

 private:
  void restart() { m_time = m_starting_time; }
  double sample(double t) const;

  LONG m_waveform = fmSineWaveform;
  double m_frequency = 1.0, m_amplitude = 1.0, m_offset = 0.0, m_phase = 0.0, m_time = 0.0, m_starting_time = 0.0,
         m_damping = 1.0, m_period = 1.0;
  LONG m_array_size = 1000;
  double m_sample_rate = 100.0;
};

// One pseudo-random number between two limits, rounded to a number of places.
class RandomNumber {
 public:
  // A new block draws its first Value at once; the seed is the calendar time.
  explicit RandomNumber(std::uint32_t calendar_seconds);

  double run();
  // After every load: the seed follows NumberSequence (the tick count, or 1) and is given at the next run.
  void afterLoad(std::uint32_t tick_count);

  double value() const { return m_value; }
  void putValue(double v) { m_value = v; }
  double minValue = 0.0;
  double maxValue = 1.0;
  LONG outputPrecision = 4;
  LONG numberSequence = useNewSequence;

  static double RoundToPlaces(double value, LONG places);

 private:
  double m_value;
  std::uint32_t m_seed;
  bool m_seeded = false;
};

}  // namespace fm::math
