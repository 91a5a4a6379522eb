// The phantom: a simulated small animal under the measurement unit's sensor. It produces the unit's four
// analog inputs frame by frame (0 infrared AC, 1 red AC, 2 infrared DC, 3 red DC, volts) from its truth
// values, and follows the LED drives and the gain bits written to the unit, each from the frame at which the
// write takes effect. One seed gives bit-identical frames.
#pragma once

#include "platform/devlib/PhantomParams.h"

#include <array>
#include <cstdint>
#include <deque>

namespace fm::devlib {

class Phantom {
 public:
  using Frame = std::array<float, 4>;

  explicit Phantom(const PhantomParams& params);

  const PhantomParams& params() const { return m_params; }
  const Truth& truth() const { return m_truth; }

  // Inputs, effective from frame `at` (clamped to the next frame still to be made).
  void set_drive(int colour, double volts, std::int64_t at);   // colour 0 red (analog out 0), 1 infrared (out 1)
  void set_bits(std::uint32_t bits, std::int64_t at);          // port A in bits 0-7, port B in bits 8-15

  // The frame with index j (frames are made in order; a frame up to 15 behind the newest is still held).
  const Frame& frame(std::int64_t j);
  std::int64_t next_frame() const { return m_next; }

  // The state in force for the newest frame.
  double drive(int colour) const { return m_drive[colour]; }
  std::uint32_t bits() const { return m_bits; }
  int amplifier_step() const;       // 1..5
  int gain_entry(int colour) const; // 0..3 red, 4..7 infrared

 private:
  struct Change { std::int64_t at; int kind; double value; };   // kind 0 red drive, 1 ir drive, 2 bits

  void make_frame();
  void start_beat();
  void start_breath();
  void apply_truth(double spo2);
  double normal();
  std::uint64_t next_random();

  PhantomParams m_params;
  Truth m_truth{};
  std::array<std::uint64_t, 4> m_rng{};

  std::deque<Change> m_pending;
  std::array<double, 2> m_drive{0, 0};   // red, infrared
  std::uint32_t m_bits = 0;

  std::int64_t m_next = 0;
  std::array<Frame, 16> m_frames{};

  // Heart and breath oscillators.
  double m_hr, m_spo2;
  double m_heart_phase = 0, m_heart_step = 0;
  double m_beat_amp[2]{1, 1};
  double m_hlo[3]{}, m_hhi[3]{};          // H at the beat's harmonics, lower and higher gain settings
  double m_breath_phase = 0, m_breath_step = 0, m_breath_amp = 1;
  double m_blo[2]{}, m_bhi[2]{};

  // Per colour (0 infrared, 1 red): AC-coupling transient of the slow light level, clip residue.
  double m_prev_slow[2]{0, 0}, m_transient[2]{0, 0}, m_clip_mean[2]{0, 0};
  bool m_started = false;

  // Motion bursts.
  double m_next_burst = 0, m_burst_end = -1, m_burst_f1 = 0, m_burst_f2 = 0, m_burst_ph = 0;
  bool m_stepped = false;
};

}  // namespace fm::devlib
