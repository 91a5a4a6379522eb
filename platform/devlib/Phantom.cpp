// The phantom's signal model and the truth mapping.
#include "platform/devlib/Phantom.h"

#include <algorithm>
#include <cmath>

namespace fm::devlib {

// ---- Truth mapping -------------------------------------------------------------------------------------------

namespace {

// Parameters of one sensor's map from raw to shown saturation: A (1 - exp(-k (v - c/m - x0)^p))
// above T and a straight line up to T. The constants make both pieces meet at T; for the tail both
// give about 95.0 at 77.101.
struct Curve {
  double A, k, p, x0, T;    // saturation curve above T
  double m, b, c;           // line m v + b - c at or below T; the curve then uses v - c/m
};

// The braces fill Curve by position, so the order A, k, p, x0, T, m, b, c matters.
Curve curve_of(Sensor s) {
  switch (s) {
    case Sensor::Tail: return {100.039, 1.0, 0.54694, 69.6994, 77.101, 1.1128, 9.2021, 0};
    case Sensor::Thigh: return {100.1791, 1.0656, 0.46, 69.9457, 76.716, 1.34, -10.3, 0};
    case Sensor::Foot: return {100.017, 1.0, 0.5717, 69.1737, 75.976, 1.2618, -0.8662, 0};
    case Sensor::SmallCollar:
    // The foot curve moved right by 12 / 1.2618, about 9.51. T carries that shift here, while c
    // applies it to the line and the curve, so the three must change together.
    case Sensor::SmallThroat: return {100.017, 1.0, 0.5717, 69.1737, 75.976 + 12 / 1.2618, 1.2618, -0.8662, 12};
    case Sensor::LargeCollar:
    case Sensor::LargeThroat: return {100.419, 1.0, 0.458578, 72.1907, 78.141, 1.8192, -52.155, 0};
  }
  // Reached only by a value outside the enumerators, which is treated as the tail.
  return curve_of(Sensor::Tail);
}

}  // namespace

// Maps raw to shown saturation, limited to 0..100. A negative v skips both pieces and ends as 0.
double sensor_curve(Sensor sensor, double v) {
  const Curve c = curve_of(sensor);
  const double T = static_cast<float>(c.T);
  if (v >= 0) {
    if (v > T) v = c.A * (1 - std::exp(-c.k * std::pow(v - c.c / c.m - c.x0, c.p)));
    // This tests v after the line above may have replaced it. The curve starts at about 90 or more
    // just above T, which is higher than any T in the table, so the line is not applied on top;
    // new constants must keep that true.
    if (v <= T) v = c.m * v + c.b - c.c;
  }
  return std::clamp(v, 0.0, 100.0);
}

// Inverse of sensor_curve without its clamping. For the tail, 98 is above the joint at about 95.0,
// so the curve is solved and gives about 81.7.
double invert_sensor_curve(Sensor sensor, double s) {
  const Curve c = curve_of(sensor);
  const double line_at_t = c.m * c.T + c.b - c.c;
  // At A and beyond the logarithm below has no finite value, so the line is used there as well as
  // at or below the joint.
  if (s <= line_at_t || s >= c.A) return (s - c.b + c.c) / c.m;
  return c.x0 + c.c / c.m + std::pow(-std::log(1 - s / c.A) / c.k, 1 / c.p);
}

// Turns the drives into two wavelengths and those into absorption coefficients through fitted
// polynomials. Both drives enter both wavelengths, and eta_r and eta_i scale the part that depends
// on id.
Extinction extinction_for(CoefficientMethod method, Sensor sensor, double rd, double id, double eta_r, double eta_i) {
  Extinction e;
  // This method keeps the default coefficients whatever the drives are; start_beat relies on that
  // to skip the recalculation.
  if (method == CoefficientMethod::Kemra) return e;
  // LED wavelengths from the drives: c20 RD^2 + c24 RD + c28 - c48 + (c2c ID^2 + c30 ID + c44) eta.
  struct Row { double c20, c24, c28, c48, c2c, c30, c44; };
  // Collar and throat sensors are neither tail nor limb and take the last row of each table.
  const bool tail = sensor == Sensor::Tail, limb = sensor == Sensor::Thigh || sensor == Sensor::Foot;
  const Row red = tail ? Row{3.0745, 3.1098, 656.88, 2.0, 0.6491, 0.9492, -0.758945}
                  : limb ? Row{4.1018, 5.6067, 657.97, 0.5, 2.2321, 0.2205, -0.790025}
                         : Row{4.0596, 5.0586, 658.69, 1.6, 0.8563, 2.2284, -1.561259};
  const Row ir = tail ? Row{3.29, -0.52, 934.14, 0, 0.97, 2.69, -0.978449}
                 : limb ? Row{7.09, 1.7, 932.59, 1.4, 2.97, -0.33, -0.832848}
                        : Row{4.21, 5.41, 932.61, 2.9, 4.03, -1.37, -0.39};
  auto wave = [&](const Row& r, double eta) {
    return r.c20 * rd * rd + r.c24 * rd + r.c28 - r.c48 + (r.c2c * id * id + r.c30 * id + r.c44) * eta;
  };
  double lr = wave(red, eta_r), li = wave(ir, eta_i);
  if (method == CoefficientMethod::Webster || method == CoefficientMethod::WebsterTemperature) {
    if (method == CoefficientMethod::WebsterTemperature) {
      // Fixed wavelengths replace the computed ones, so drives and eta have no effect with this
      // method.
      lr = 656.7;
      li = 935.6;
    }
    e.red_hb = 8.79721e-05 * lr * lr - 0.128131 * lr + 47.0545;
    e.red_hbo2 = 2.41181e-05 * lr * lr - 0.0328094 * lr + 11.2284;
    e.ir_hb = -2.68099e-05 * li * li + 0.04866 * li - 21.8779;
    e.ir_hbo2 = -5.1792e-06 * li * li + 0.00949664 * li - 4.0468;
  } else {
    // Terms of up to about 16000 cancel to well below 1 near a red wavelength of 656, so
    // shortening a coefficient would spoil the result.
    e.red_hb = -2.92216e-06 * lr * lr * lr + 0.00583729 * lr * lr - 3.88974 * lr + 865.41;
    e.red_hbo2 = 1.3681e-08 * lr * lr * lr * lr - 3.69194e-05 * lr * lr * lr + 0.037365 * lr * lr - 16.809 * lr + 2836.08;
    e.ir_hb = 7.36443e-09 * li * li * li * li - 2.71601e-05 * li * li * li + 0.0375269 * li * li - 23.0234 * li + 5292.43;
    e.ir_hbo2 = -7.9466e-06 * li * li + 0.0147235 * li - 6.51452;
  }
  return e;
}

// Derives the ratio, modulation depths and periods that make_frame and start_beat build the signal
// from, starting from the shown saturation.
Truth compute_truth(Sensor sensor, double spo2, double pd, double bd, double hr, double br, double rate,
                    const Extinction& e) {
  Truth t{};
  // The ratio must come from the raw value, because the sensor curve is applied after the ratio
  // has been turned into a saturation.
  t.raw_spo2 = invert_sensor_curve(sensor, spo2);
  const double s = t.raw_spo2 / 100;
  // The engine's beat saturation solved for the red/infrared absorbance ratio.
  t.ratio = (e.red_hb - s * (e.red_hb - e.red_hbo2)) / (e.ir_hb + s * (e.ir_hbo2 - e.ir_hb));
  const double eps_ir = e.ir_hb * (1 - spo2 / 100) + e.ir_hbo2 * spo2 / 100;
  t.da_ir = pd * eps_ir * 2.326 / 10000;
  t.da_red = t.ratio * t.da_ir;
  // With m = 2 tanh(da / 2), light swinging between 1 + m/2 and 1 - m/2 has a log ratio of exactly
  // da, so the wanted absorbance change can be recovered from peak and valley.
  t.m_ir = 2 * std::tanh(t.da_ir / 2);
  t.m_red = 2 * std::tanh(t.da_red / 2);
  t.dab_ir = bd * eps_ir * 2.326 / 10000;
  t.dab_red = t.ratio * t.dab_ir;
  t.mb_ir = 2 * std::tanh(t.dab_ir / 2);
  t.mb_red = 2 * std::tanh(t.dab_red / 2);
  // Periods are in frames: a rate of 30 and a heart rate of 450 give 4. A rate of 0 gives period
  // 0, meaning no pulse, and avoids the division.
  t.heart_period = hr > 0 ? 60 * rate / hr : 0;
  t.breath_period = br > 0 ? 60 * rate / br : 0;
  return t;
}

// Matches exactly, including case; on an unknown name out keeps its old value. The names must stay
// in step with method_name.
bool parse_method(std::string_view t, CoefficientMethod& out) {
  if (t == "kemra") out = CoefficientMethod::Kemra;
  else if (t == "kemra_temperature") out = CoefficientMethod::KemraTemperature;
  else if (t == "webster") out = CoefficientMethod::Webster;
  else if (t == "webster_temperature") out = CoefficientMethod::WebsterTemperature;
  else return false;
  return true;
}

std::string method_name(CoefficientMethod m) {
  switch (m) {
    case CoefficientMethod::Kemra: return "kemra";
    case CoefficientMethod::KemraTemperature: return "kemra_temperature";
    case CoefficientMethod::Webster: return "webster";
    case CoefficientMethod::WebsterTemperature: return "webster_temperature";
  }
  return "kemra";
}

// Share of a sine of f Hz that passes the AC stage: 0 at f = 0, about 0.46 at 1.5 Hz with low
// gain, and close to 1 for fast signals. The zero at f = 0 depends on a - b being 1 in both
// settings.
double ac_coupling(double f, bool high_gain) {
  const double a = high_gain ? 1.47 : 1.45, b = high_gain ? 0.47 : 0.45;
  return 2 / (a * std::exp(-0.91 * f) + 1 - b * std::exp(-3.3 * f)) - 1;
}

// Exact match only, with out untouched on failure. A new sensor needs an entry here, in
// sensor_name and in curve_of.
bool parse_sensor(std::string_view t, Sensor& out) {
  struct Name { const char* text; Sensor s; };
  static const Name names[] = {{"tail", Sensor::Tail}, {"thigh", Sensor::Thigh}, {"foot", Sensor::Foot},
                               {"small_collar", Sensor::SmallCollar}, {"small_throat", Sensor::SmallThroat},
                               {"large_collar", Sensor::LargeCollar}, {"large_throat", Sensor::LargeThroat}};
  for (const auto& n : names) {
    if (t == n.text) { out = n.s; return true; }
  }
  return false;
}

std::string sensor_name(Sensor s) {
  switch (s) {
    case Sensor::Tail: return "tail";
    case Sensor::Thigh: return "thigh";
    case Sensor::Foot: return "foot";
    case Sensor::SmallCollar: return "small_collar";
    case Sensor::SmallThroat: return "small_throat";
    case Sensor::LargeCollar: return "large_collar";
    case Sensor::LargeThroat: return "large_throat";
  }
  return "tail";
}

// Builds the preset in a copy, so an unknown name leaves p as it was. On success every field
// except the seed is replaced, including earlier custom settings.
bool apply_phantom_preset(std::string_view name, PhantomParams& p) {
  PhantomParams d;   // every preset starts from the baseline: tail, anesthetized, HR 450, S 95, PD 60, BR 100, BD 20
  d.seed = p.seed;
  if (name == "baseline") {
  } else if (name == "thigh") {
    d.sensor = Sensor::Thigh;
  } else if (name == "small_collar") {
    d.sensor = Sensor::SmallCollar;
    d.pd = 200;
    d.k_red = d.k_ir = 0.35;   // weak light: the neck goals need amplifier steps 2 to 4
  } else if (name == "bright") {
    d.k_red = d.k_ir = 40;     // 4 V at a drive of 0.1: the preset drive saturates the detector
  } else if (name == "dark") {
    d.sensor_off = true;
  } else if (name == "ac_rail") {
    d.pd = 600;
  } else if (name == "steps") {
    d.step_time = 60;
    d.step_hr = 600;
    d.step_spo2 = 80;
  } else if (name == "awake") {
    d.awake = true;
    d.hr = 600;
    d.br = 180;
    d.pd = 50;
    d.bd = 10;
    // A positive interval is what switches motion on in make_frame.
    d.motion_interval = 12;
  } else {
    return false;
  }
  p = d;
  return true;
}

// ---- Waveforms -----------------------------------------------------------------------------------------------

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHeart[3] = {1.0, 0.4, 0.15};   // harmonics of the light waveform
constexpr double kBreath2 = 0.25;                 // second harmonic of the breath waveform

// Peak-to-trough of a harmonic sum, so the waveforms are scaled to a unit swing around a zero midpoint.
double peak_to_trough(double a2, double a3) {
  // Starting at 0 is correct because the sum is 0 at x = 0. Sums of sines are odd, so the trough
  // mirrors the peak and the scaled waveform runs from -0.5 to 0.5.
  double lo = 0, hi = 0;
  for (int i = 0; i < 20000; ++i) {
    const double x = kTwoPi * i / 20000;
    const double v = std::sin(x) + a2 * std::sin(2 * x) + a3 * std::sin(3 * x);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return hi - lo;
}

// Computed during program start-up, so no frame should be made from another file's static
// initialiser.
const double kHeartPP = peak_to_trough(kHeart[1], kHeart[2]);
const double kBreathPP = peak_to_trough(kBreath2, 0);

// Advances x and returns a scrambled copy. It spreads one seed over the four generator words, so
// even seed 0 avoids the all-zero state that xoshiro cannot leave.
std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// k must be 1 to 63, since a shift by 64 is undefined.
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

// The generator must be seeded before start_beat and start_breath, which draw from it. Equal
// parameters and an equal sequence of calls then give the same signal.
Phantom::Phantom(const PhantomParams& params) : m_params(params), m_hr(params.hr), m_spo2(params.spo2) {
  std::uint64_t s = params.seed;
  for (auto& w : m_rng) w = splitmix(s);
  apply_truth(m_spo2);
  start_beat();
  start_breath();
  m_heart_phase = 0;
  m_breath_phase = 0.25;
  if (m_params.motion_interval > 0) m_next_burst = m_params.motion_interval;
}

// Noise, jitter and motion share this one stream, so adding, dropping or reordering a draw changes
// everything after it for a given seed.
std::uint64_t Phantom::next_random() {
  // xoshiro256**
  const std::uint64_t result = rotl(m_rng[1] * 5, 7) * 9;
  const std::uint64_t t = m_rng[1] << 17;
  m_rng[2] ^= m_rng[0];
  m_rng[3] ^= m_rng[1];
  m_rng[1] ^= m_rng[2];
  m_rng[0] ^= m_rng[3];
  m_rng[2] ^= t;
  m_rng[3] = rotl(m_rng[3], 45);
  return result;
}

double Phantom::normal() {
  // Sum of four 16-bit uniforms: close enough to Gaussian for noise, and cheap.
  const std::uint64_t r = next_random();
  const double sum = static_cast<double>((r & 0xFFFF) + ((r >> 16) & 0xFFFF) + ((r >> 32) & 0xFFFF) + (r >> 48));
  // The four uniforms average 2 - 2/65536 after scaling, which is taken off; their variance is
  // 1/3, so the square root of 3 brings it to 1. Results stay within about 3.46 of zero.
  return (sum / 65536.0 - 2.0 + 2.0 / 65536.0) * 1.7320508075688772;
}

// Uses the current m_hr and drives, so a new heart rate must be stored before the call.
void Phantom::apply_truth(double spo2) {
  m_spo2 = spo2;
  const Extinction e = extinction_for(m_params.method, m_params.sensor, m_drive[0], m_drive[1], m_params.eta_red,
                                      m_params.eta_ir);
  m_truth = compute_truth(m_params.sensor, spo2, m_params.pd, m_params.bd, m_hr, m_params.br, m_params.rate, e);
}

// Draws the length and strength of the coming beat, which then hold until the phase wraps. With no
// heart rate the step is 0 and the phase stands still.
void Phantom::start_beat() {
  if (m_hr <= 0) {
    m_heart_step = 0;
    return;
  }
  if (m_params.method != CoefficientMethod::Kemra) apply_truth(m_spo2);   // the wavelengths follow the drives
  // normal() can reach about -3.46, so period_jitter must stay below about 0.28 to keep the period
  // positive.
  const double period = 60 * m_params.rate / m_hr * (1 + m_params.period_jitter * normal());
  m_heart_step = 1 / period;
  const double f = m_params.rate / period;
  for (int k = 0; k < 3; ++k) {
    // Each harmonic has its own attenuation: at 450 beats per minute without jitter they lie at
    // 7.5, 15 and 22.5 Hz.
    m_hlo[k] = ac_coupling((k + 1) * f, false);
    m_hhi[k] = ac_coupling((k + 1) * f, true);
  }
  const double common = 1 + m_params.amp_jitter * normal();
  // The common factor leaves the red to infrared ratio alone; only colour_jitter disturbs it.
  for (double& a : m_beat_amp) a = common * (1 + m_params.colour_jitter * normal());
}

// Same scheme as start_beat, but one amplitude serves both colours, and breath_jitter drives two
// separate draws, for period and depth.
void Phantom::start_breath() {
  if (m_params.br <= 0) {
    m_breath_step = 0;
    return;
  }
  const double period = 60 * m_params.rate / m_params.br * (1 + m_params.breath_jitter * normal());
  m_breath_step = 1 / period;
  const double f = m_params.rate / period;
  for (int k = 0; k < 2; ++k) {
    m_blo[k] = ac_coupling((k + 1) * f, false);
    m_bhi[k] = ac_coupling((k + 1) * f, true);
  }
  m_breath_amp = 1 + m_params.breath_jitter * normal();
}

void Phantom::set_drive(int colour, double volts, std::int64_t at) {
  // A time already generated moves to the next frame, since finished frames are not rewritten. The
  // kind doubles as the m_drive index, 0 red and 1 infrared.
  Change c{std::max(at, m_next), colour == 0 ? 0 : 1, volts};
  // upper_bound places a change behind others with the same time, so the later call wins.
  auto pos = std::upper_bound(m_pending.begin(), m_pending.end(), c.at,
                              [](std::int64_t a, const Change& x) { return a < x.at; });
  m_pending.insert(pos, c);
}

void Phantom::set_bits(std::uint32_t bits, std::int64_t at) {
  // A double holds every 32-bit value exactly, so the bits survive the trip through Change.
  Change c{std::max(at, m_next), 2, static_cast<double>(bits)};
  auto pos = std::upper_bound(m_pending.begin(), m_pending.end(), c.at,
                              [](std::int64_t a, const Change& x) { return a < x.at; });
  m_pending.insert(pos, c);
}

// Bits 4 to 7 select steps 1 to 4 and none of them selects 5. Bits 5 and 6 together give 2.
int Phantom::amplifier_step() const {
  for (int b = 4; b <= 7; ++b) {
    if (m_bits & (1u << b)) return b - 3;   // the lowest step wins when several are on
  }
  return 5;
}

// Red reads bits 0 and 1, infrared bits 2 and 3, giving entries 0..3 and 4..7. With only bit 2
// set, red gets 3 and infrared 2 + 4 = 6.
int Phantom::gain_entry(int colour) const {
  const int shift = colour == 0 ? 0 : 2;
  const bool first = m_bits & (1u << shift), second = m_bits & (1u << (shift + 1));
  const int e = first && second ? 0 : !first && second ? 1 : first && !second ? 2 : 3;
  return colour == 0 ? e : e + 4;
}

const Phantom::Frame& Phantom::frame(std::int64_t j) {
  while (m_next <= j) make_frame();
  // Only the last 16 frames are kept, so an older request gets the oldest one: with m_next at 100,
  // frame 50 becomes 84 in slot 4. The returned reference is overwritten once 16 newer frames
  // exist.
  if (j < m_next - 16) j = m_next - 16;
  if (j < 0) j = 0;
  return m_frames[static_cast<std::size_t>(j % 16)];
}

void Phantom::make_frame() {
  const std::int64_t j = m_next;
  // The queue is sorted by time, so the loop can stop at the first later change. A change already
  // acts on the frame it is stamped with.
  while (!m_pending.empty() && m_pending.front().at <= j) {
    const Change c = m_pending.front();
    m_pending.pop_front();
    if (c.kind == 2) m_bits = static_cast<std::uint32_t>(c.value);
    else m_drive[c.kind] = c.value;
  }
  const double t = static_cast<double>(j) / m_params.rate;
  if (m_params.step_time >= 0 && !m_stepped && t >= m_params.step_time) {
    m_stepped = true;
    // Stored before apply_truth, which reads it. The running beat keeps its old length, and the
    // new rate shows from the next beat.
    if (m_params.step_hr > 0) m_hr = m_params.step_hr;
    if (m_params.step_spo2 > 0) apply_truth(m_params.step_spo2);
  }

  m_heart_phase += m_heart_step;
  if (m_heart_phase >= 1) {
    // Subtracting 1 keeps the overshoot, so beat lengths that are not whole frames do not drift.
    // One subtraction is enough while a period is at least one frame.
    m_heart_phase -= 1;
    start_beat();
  }
  m_breath_phase += m_breath_step;
  if (m_breath_phase >= 1) {
    m_breath_phase -= 1;
    start_breath();
  }

  // Pulse: fast rise, slow fall (a sawtooth-like sum), so the light 1 - m p falls fast into its valley and rises
  // slowly; reversed on request.
  const double x = kTwoPi * m_heart_phase;
  const double s1 = std::sin(x), c1 = std::cos(x);
  // Double and triple angle identities give sin 2x and sin 3x without more sine calls.
  const double s2 = 2 * s1 * c1, s3 = s1 * (3 - 4 * s1 * s1);
  const double sign = m_params.reversed ? -1.0 : 1.0;
  const double p = sign * (kHeart[0] * s1 + kHeart[1] * s2 + kHeart[2] * s3) / kHeartPP;
  // The same pulse as seen behind the AC stage at low and high gain, with each harmonic weakened
  // separately; the loop below picks one per colour.
  const double p_lo = sign * (kHeart[0] * m_hlo[0] * s1 + kHeart[1] * m_hlo[1] * s2 + kHeart[2] * m_hlo[2] * s3) / kHeartPP;
  const double p_hi = sign * (kHeart[0] * m_hhi[0] * s1 + kHeart[1] * m_hhi[1] * s2 + kHeart[2] * m_hhi[2] * s3) / kHeartPP;

  const double y = kTwoPi * m_breath_phase;
  const double b1 = std::sin(y), b2 = 2 * b1 * std::cos(y);
  const double b = -(b1 + kBreath2 * b2) / kBreathPP;
  const double b_lo = -(m_blo[0] * b1 + kBreath2 * m_blo[1] * b2) / kBreathPP;
  const double b_hi = -(m_bhi[0] * b1 + kBreath2 * m_bhi[1] * b2) / kBreathPP;

  // Motion: a slow wander of the light level shared by both colours.
  double motion = 0;
  if (m_params.motion_interval > 0) {
    // A negative m_burst_end means no burst is running.
    if (m_burst_end < 0 && t >= m_next_burst) {
      m_burst_end = t + m_params.motion_duration;
      // The top 53 bits divided by 2^53 give a uniform value from 0 up to but not including 1, so
      // the wander lies between 0.3 and 1.5 Hz.
      m_burst_f1 = 0.3 + 1.2 * (static_cast<double>(next_random() >> 11) / 9007199254740992.0);
      m_burst_f2 = 0.3 + 1.2 * (static_cast<double>(next_random() >> 11) / 9007199254740992.0);
      m_burst_ph = kTwoPi * (static_cast<double>(next_random() >> 11) / 9007199254740992.0);
      m_next_burst = m_burst_end;
    }
    if (m_burst_end >= 0) {
      const double start = m_burst_end - m_params.motion_duration;
      if (t >= m_burst_end) {
        m_burst_end = -1;
        // The pause is 0.5 to 1.5 times the interval, so 12 gives 6 to 18 seconds.
        m_next_burst = t + m_params.motion_interval * (0.5 + static_cast<double>(next_random() >> 11) / 9007199254740992.0);
      } else {
        // Half a sine over the burst starts and ends at 0, so the light level does not jump.
        const double env = std::sin(3.141592653589793 * (t - start) / m_params.motion_duration);
        motion = m_params.motion_depth * env *
                 (0.6 * std::sin(kTwoPi * m_burst_f1 * (t - start)) + 0.4 * std::sin(kTwoPi * m_burst_f2 * (t - start) + m_burst_ph));
      }
    }
  }

  const int step = amplifier_step();
  const double T = m_params.step_gain[step - 1];
  const double dc_offset = m_params.dc_offset[step - 1];
  const double vsat = m_params.vsat;
  // First-order high-pass of the slow level (drive steps, motion): about 2.9 Hz, matching H near 1.5 Hz.
  const double alpha = 1.0 / (1.0 + 2 * 3.141592653589793 * 2.9 / m_params.rate);
  Frame& out = m_frames[static_cast<std::size_t>(j % 16)];

  for (int i = 0; i < 2; ++i) {   // 0 infrared, 1 red
    const int colour = i == 0 ? 1 : 0;            // drive and gain index: 0 red, 1 infrared
    const double k = m_params.sensor_off ? 0.0 : (i == 0 ? m_params.k_ir : m_params.k_red);
    const double d = m_drive[colour];
    const double off = m_params.led_offset;
    // No light up to the offset, then linear so that a drive of 1 gives 1; the offset must be
    // below 1.
    const double led = std::max(0.0, d - off) / (1 - off);
    const double S = std::max(0.0, k * T * led * (1 + motion));
    const double mp = (i == 0 ? m_truth.m_ir : m_truth.m_red) * m_beat_amp[i];
    const double mb = (i == 0 ? m_truth.mb_ir : m_truth.mb_red) * m_breath_amp;
    const int entry = gain_entry(colour);
    const double g = m_params.gains[entry];
    // Entries 2 and 3 of each colour take the high-gain coupling, matching the choice made in
    // ac_coupling.
    const bool high = entry % 4 >= 2;
    const double pH = high ? p_hi : p_lo, bH = high ? b_hi : b_lo;

    const double vu = S * (1 - mp * p - mb * b);
    // Pulse and breath each swing by half their depth at most, so these limits hold for the whole
    // beat and the choice of case does not flip within the waveform.
    const double vmax = S * (1 + (mp + mb) / 2), vmin = S * (1 - (mp + mb) / 2);
    double ac;
    if (vmax <= vsat) {
      ac = -S * (mp * pH + mb * bH);
    } else if (vmin >= vsat) {
      ac = 0;   // a saturated detector is flat
    } else {
      const double excess = vu - std::min(vsat, vu);
      // Only the part above vsat is cut off. Its running mean, over roughly 40 frames, is taken
      // out again because the AC stage does not pass a constant level.
      m_clip_mean[i] += (excess - m_clip_mean[i]) / 40;
      ac = -S * (mp * pH + mb * bH) - (excess - m_clip_mean[i]);
    }
    const double slow_clipped = std::min(vsat, S);
    // Without this the first frame would see a jump from the stored value to the present level and
    // start with a false transient.
    if (!m_started) m_prev_slow[i] = slow_clipped;
    // A sudden change of level passes scaled by alpha and then shrinks by alpha each frame. The
    // previous level may be updated only afterwards.
    m_transient[i] = alpha * (m_transient[i] + slow_clipped - m_prev_slow[i]);
    m_prev_slow[i] = slow_clipped;
    // Noise is added before the gain and so grows with it; the clip comes last, like an output
    // rail.
    ac = g * (ac + m_transient[i] + m_params.ac_noise * normal());
    ac = std::clamp(ac, -m_params.ac_clip, m_params.ac_clip);

    // The DC channel follows the level and the breath but leaves out the pulse. Saturation is
    // applied before the offset is subtracted.
    const double slow = std::min(vsat, std::max(0.0, S * (1 - mb * b)));
    const double dc = slow - dc_offset + m_params.dc_noise * normal();
    // Frame layout is AC infrared, AC red, DC infrared, DC red.
    out[static_cast<std::size_t>(i)] = static_cast<float>(ac);
    out[static_cast<std::size_t>(2 + i)] = static_cast<float>(dc);
  }
  m_started = true;
  // Advanced last, so set_drive and set_bits can no longer reach the finished frame.
  ++m_next;
}

}  // namespace fm::devlib
