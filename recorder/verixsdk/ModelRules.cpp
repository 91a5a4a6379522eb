// Model groups, set-ups, rules after open, the MaxBurstRate put and GetBCInfo.
#include "recorder/verixsdk/ModelRules.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace fm::sdk {

namespace {

// Works out how a sampling clock is divided to come near a requested rate, and keeps the result as
// two counters in RateState. SerialSetup or NetworkSetup picks a clock class, ResetClockForOpen
// sets that clock aside, and RulesAfterOpen restores or replaces it once the model is known.
// GetBCInfo then selects a rule by model group, stores burst_counter and ad_counter, copies the
// latter into the channel table as averaging, and returns the rate obtained. In the searching
// rules the clock is divided by channels x burst_counter x (ad_counter + 1).
constexpr double kFastClock = 14745600.0;
constexpr double kSlowClock = 14400.0;
constexpr double kBoardClock = 16000000.0;
constexpr double kFixedRateClock = 976.5625;
// About two units in the last place of a double. A smaller excess is rounding noise and is
// corrected without a log line.
constexpr double kRelativeTolerance = 4e-16;
constexpr std::uint32_t kMaxCount = 32767;

// Every conversion of a computed value saturates at its type (NaN gives 0).
template <typename T>
T saturate(double v) {
  // NaN is the one value that differs from itself. The limits are tested before the cast, because
  // converting an out-of-range double to an integer is undefined in C++.
  if (!(v == v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

// The two factors of a clock divisor: k becomes the burst counter, and q is stored less one as the
// A/D counter. A k of 0 means that no pair was found.
struct Pair {
  std::uint32_t k = 0;
  std::uint32_t q = 0;
};

void set_all_averaging(ChannelTable& table, std::uint32_t counter) {
  for (auto& e : table) e.averaging = saturate<std::uint16_t>(counter);
}

// Start counts are taken within 1..32767, so the ranges [k, 2k) stay inside 16 bits.
std::uint32_t start_count(std::uint32_t v) { return v < 1 ? 1 : v > kMaxCount ? kMaxCount : v; }

// One range [k, 2k) of a burst search: the first k with the smallest error wins, an exact divisor ends the range
// at once, and a pair with an error is taken only with a quotient up to q_limit. Gives the last quotient.
std::uint32_t search_range(std::uint32_t target, std::uint32_t k, std::uint32_t q_limit, Pair& best,
                           std::uint32_t& last_k) {
  const std::uint32_t end = 2 * k;
  // Larger than any possible error, since a rounded remainder is at most half of kk. The first
  // pair allowed by q_limit is therefore taken.
  std::uint32_t best_error = end;
  std::uint32_t q = 0;
  for (std::uint32_t kk = k; kk < end; ++kk) {
    last_k = kk;
    q = target / kk;
    std::uint32_t e = target - q * kk;
    // For a target of 1000 and k = 320, the pair 333 x 3 leads with an error of 1 until 500 x 2
    // fits exactly and ends the range.
    if (e == 0) {
      best = {kk, q};
      break;
    }
    // Rounds the quotient to the nearest: 1000 / 334 is 2 with remainder 332, which becomes 3 with
    // an error of 2.
    if (2 * e > kk) {
      e = kk - e;
      ++q;
    }
    if (e < best_error && q <= q_limit) {
      best_error = e;
      best = {kk, q};
    }
  }
  return q;
}

// Ranges from the start count on; the next range (from 2k) is searched while the last quotient is above
// q_continue and the range still starts inside 1..32767, so every range lies above the last within 16 bits.
Pair burst_search(std::uint32_t target, std::uint32_t start, std::uint32_t q_limit, std::uint32_t q_continue,
                  int* iteration, SdkLog* log) {
  Pair best;
  std::uint32_t k = start_count(start);
  std::uint32_t last_k = k;
  for (;;) {
    if (log) log->Line("Iteration: ", ++*iteration);
    const std::uint32_t q = search_range(target, k, q_limit, best, last_k);
    // A quotient too large for its counter calls for larger k. The upper half of the doubled range
    // starts where this one ended, so no k is tried twice.
    if (q > q_continue && 2 * k <= kMaxCount) {
      k = 2 * k;
      continue;
    }
    // When no pair was acceptable, the last k tried is used with the quotient cut to 32767, the
    // slowest setting reached.
    return best.k ? best : Pair{last_k, q < kMaxCount ? q : kMaxCount};
  }
}

// The general rule's search: 16-bit ranges from MinBurstCount, on while the quotient is above 32768.
Pair plain_search(std::uint32_t target, std::uint16_t min_burst_count, int& iteration, SdkLog& log) {
  return burst_search(target, min_burst_count, std::numeric_limits<std::uint32_t>::max(), 32768, &iteration, &log);
}

// The clock classes' search: from the minimum burst, errored pairs only up to a quotient of 32767.
Pair clamped_pass(std::uint32_t target, std::uint32_t minimum_burst) {
  return burst_search(target, minimum_burst, kMaxCount, kMaxCount, nullptr, nullptr);
}

double pair_rate(double base, Pair p) { return base / (static_cast<double>(p.k) * static_cast<double>(p.q)); }

Pair choose(double base, double wanted, Pair p0, Pair p1) {
  // A tie keeps p0, the pair of the truncated target.
  return std::fabs(wanted - pair_rate(base, p1)) < std::fabs(pair_rate(base, p0) - wanted) ? p1 : p0;
}

Pair clamped_search(RateState& s, int n, double rate, SdkLog& log) {
  // The limits below apply to the total over all channels, not to the rate of one channel.
  double total = n * rate;
  const std::uint32_t mb = start_count(s.minimum_burst);
  const double maxrate = s.clock / mb;
  log.LineReal("dmaxrate", maxrate);
  log.LineReal("samprate", total);
  if (total > maxrate) {
    if ((total - maxrate) / maxrate > kRelativeTolerance) {
      log.Line("Sample rate was reduced to " + ClampNumberText(maxrate) + " (maximum sample rate).");
    }
    total = maxrate;
  }
  // The slowest rate that the first range can give: its last k, 2 * mb - 1, times the largest
  // quotient. Since mb is at most 32767, the modulo leaves the value unchanged.
  double minrate = s.clock / (static_cast<double>((2 * mb - 1) % 65536) * 32767.0);
  if (minrate > 1.0) minrate = 1.0;
  log.Line("minrate", saturate<long long>(minrate));
  if (total < minrate) {
    if ((minrate - total) / minrate > kRelativeTolerance) {
      log.Line("Sample rate was raised to " + ClampNumberText(minrate) + " (minimum sample rate).");
    }
    total = minrate;
  }
  // Truncation drops a fraction, so this divisor and the next one up are both searched. On the
  // fast clock a total of 2000 needs 7372.8, so 7372 and 7373 are tried.
  const std::uint32_t t0 = saturate<std::uint32_t>(std::trunc(s.clock / total));
  log.Line("dspfrq", saturate<long long>(s.clock));
  log.Line("avgtburst", t0);
  const Pair p0 = clamped_pass(t0, mb);
  // The comparison keeps t0 + 1 from wrapping to 0 when t0 has saturated.
  const Pair p1 = clamped_pass(t0 == std::numeric_limits<std::uint32_t>::max() ? t0 : t0 + 1, mb);
  return choose(s.clock, total, p0, p1);
}

double common_end(RateState& s, int n, SdkLog& log) {
  log.Line("GetBCInfo: ", s.burst_counter, s.ad_counter);
  // Adding 1 undoes the q - 1 under which the quotient was stored.
  const double obtained = (s.clock / n) / s.burst_counter / (static_cast<double>(s.ad_counter) + 1);
  log.LineReal("Actual Rate=", obtained);
  return obtained;
}

double clock_class_rule(RateState& s, ChannelTable& table, int n, double rate, bool fast, SdkLog& log) {
  s.clock = fast ? kFastClock : kSlowClock;
  s.fast_clock = fast;
  s.slow_clock = !fast;
  // Counters set by hand take precedence: the search is skipped, the requested rate is not used,
  // and the rate returned is the one those counters give.
  if (s.bc_priority) {
    log.Line("BC Priority");
  } else {
    log.LineReal("RequestingSampleRate", rate);
    log.Line("minburst", s.minimum_burst);
    if (!fast) {
      log.Line("mnbrmin", s.minimum_burst_low);
      log.Line("mnbrmax", s.minimum_burst_high);
    }
    const Pair p = clamped_search(s, n, rate, log);
    s.burst_counter = p.k;
    s.ad_counter = p.q ? p.q - 1 : 0;
  }
  // Only the first entry: the other entries keep their own averaging.
  table[0].averaging = saturate<std::uint16_t>(s.ad_counter);
  return common_end(s, n, log);
}

double general_rule(RateState& s, ChannelTable& table, int n, double rate, SdkLog& log) {
  log.Line("Starting GetBCInfo");
  if (s.bc_priority) {
    log.Line("BC Priority");
    return common_end(s, n, log);
  }
  log.Line("Non BC Priority");
  const double r = s.clock / n;
  log.Line("Number of Channel:", n);
  // With the 16 MHz clock, 4 channels and a rate of 1000, r is 4000000 and the target is 4000.
  std::uint32_t target = saturate<std::uint32_t>(std::trunc(r / rate));
  // The search starts at min_burst_count, so a smaller target could not be divided by any k in the
  // range.
  if (target < s.min_burst_count) target = s.min_burst_count;
  log.Line("Samplerate:", saturate<long long>(std::trunc(rate)));
  log.Line("MinBurstCount:", s.min_burst_count);
  int iteration = 0;
  log.Line("Loop: ", 0);
  const Pair p0 = plain_search(target, s.min_burst_count, iteration, log);
  log.Line("Loop: ", 1);
  const Pair p1 = plain_search(target == std::numeric_limits<std::uint32_t>::max() ? target : target + 1,
                               s.min_burst_count, iteration, log);
  const Pair p = choose(r, rate, p0, p1);
  s.burst_counter = p.k;
  s.ad_counter = p.q ? p.q - 1 : 0;
  set_all_averaging(table, s.ad_counter);
  return common_end(s, n, log);
}

double baud_limited_rule(RateState& s, ChannelTable& table, int n, double rate, SdkLog& log) {
  // At 4800 baud the limit is 240 samples a second. One channel at a rate of 50 gives 240 / 50 =
  // 4.8, cut to 4 and stored as 3.
  const std::uint32_t thruput = s.baud / 20;
  log.Line("MaxThruputRate=", thruput);
  s.burst_counter = 1;
  std::uint32_t c = saturate<std::uint32_t>(std::trunc(thruput / (n * rate)));
  if (c > 0) --c;
  log.Line("Counter=", c);
  s.ad_counter = c;
  set_all_averaging(table, c);
  // Integer division, so the returned rate is a whole number: 4800 / (4 * 1 * 20) = 60 for the
  // same example.
  const std::uint64_t per_channel = static_cast<std::uint64_t>(s.baud) /
                                    ((static_cast<std::uint64_t>(c) + 1) * static_cast<std::uint64_t>(n) * 20);
  log.Line("ActualSampleRate/chn=", static_cast<long long>(per_channel));
  return static_cast<double>(per_channel);
}

double fixed_5hz_rule(RateState& s, ChannelTable& table, double rate) {
  s.clock = 5;
  s.ad_counter = 0;
  set_all_averaging(table, 0);
  // A rate of 1 gives a burst counter of 5. A rate of zero or below counts as 0.1 and gives 50.
  // The function returns 5 in every case.
  s.burst_counter = saturate<std::uint32_t>(std::trunc(5 / (rate <= 0 ? 0.1 : rate)));
  return 5.0;
}

double fixed_rate_rule(RateState& s, ChannelTable& table, int n, double rate, SdkLog& log) {
  double total = n * rate;
  if (total > kFixedRateClock) total = kFixedRateClock;
  if (s.os_major == 5 && s.os_minor == 1) {
    log.Line("Maximum sample for XP is 488.28");
    if (total > kFixedRateClock / 2) total = kFixedRateClock / 2;
  }
  // Rounds up only from a fraction of 0.75. A total of 500 gives 1.95 + 0.25, so the divisor is 2
  // and the rate for one channel is 488.28.
  s.burst_counter = saturate<std::uint32_t>(std::trunc(kFixedRateClock / total + 0.25));
  s.ad_counter = 0;
  set_all_averaging(table, 0);
  log.Line("GetBCInfo model", s.model_code);
  return kFixedRateClock / (static_cast<double>(s.burst_counter) * n);
}

// The fast class counts a minimum burst of 32 clock ticks per baud, the slow class 20; bounds up to 32768 or 128.
void clock_class_setup(RateState& s, bool fast, double baud) {
  s.clock = fast ? kFastClock : kSlowClock;
  s.fast_clock = fast;
  s.slow_clock = !fast;
  // Rounded up so that the burst rate stays within what the line can carry. Fast at 115200 baud
  // gives 4096; slow at 38400 baud gives 7.5, so 8.
  std::uint32_t mb = saturate<std::uint32_t>(std::ceil((fast ? 32 : 20) * s.clock / baud));
  if (mb == 0) mb = 1;
  s.minimum_burst = s.minimum_burst_low = mb;
  s.minimum_burst_high = fast ? 32768 : 128;
}

void default_rule(RateState& s) {
  // Rounding the count up keeps the burst rate at or below the one asked for: 16000000 / 250000 is
  // 64.
  s.min_burst_count = saturate<std::uint16_t>(std::ceil(s.clock / s.max_burst_rate));
  s.board_info_valid = true;
}

// Groups whose rule sets a burst rate when none was put, else the default rule.
void unless_set(RateState& s, double max_burst_rate, std::uint16_t min_burst_count) {
  // A burst rate of zero or below means that none was put, so the model's own pair is used. A rate
  // that was put is kept, and the count is worked out from it.
  if (s.max_burst_rate <= 0) {
    s.max_burst_rate = max_burst_rate;
    s.min_burst_count = min_burst_count;
    s.board_info_valid = true;
  } else {
    default_rule(s);
  }
}

}  // namespace

int ModelGroupOf(int model) {
  struct Range {
    int first, last, group;
  };
  static constexpr Range kGroups[] = {{101, 102, 1}, {110, 114, 2}, {120, 122, 3}, {130, 130, 4},
                                      {140, 140, 5}, {200, 201, 6}, {210, 210, 7}, {220, 220, 8},
                                      {230, 233, 9}, {240, 240, 10}, {250, 256, 11}, {260, 260, 12}};
  // Both ends of a range belong to it, and a code in a gap, such as 115, ends up in group 0.
  for (const Range& r : kGroups) {
    if (model >= r.first && model <= r.last) return r.group;
  }
  return 0;
}

std::uint32_t SerialDefaultBaud(int model) {
  switch (ModelGroupOf(model)) {
    case 1: return 115200;
    case 3: return 38400;
    case kBusAddressedGroup: return 9600;
    default: return 4800;
  }
}

std::uint8_t SeriesCode(int model) {
  switch (ModelGroupOf(model)) {
    // Group 3 sends an ASCII digit, so model 121 gives '2'. The default case sends the plain
    // difference, so 110 gives 10.
    case 3: return static_cast<std::uint8_t>('1' + (model - 120));
    case kBusAddressedGroup: return 100;
    default: return static_cast<std::uint8_t>(model - 100);
  }
}

void SerialSetup(RateState& state, int model) {
  state.series_code = SeriesCode(model);
  // The other groups keep whatever clock the state already has. The state's baud must be set
  // before this call.
  switch (ModelGroupOf(model)) {
    case 1: clock_class_setup(state, true, state.baud); break;
    case 3: clock_class_setup(state, false, state.baud); break;
    default: break;
  }
}

bool NetworkSetup(RateState& state, std::string_view library_name) {
  // The length test protects the reads of the third and fourth characters. A name that does not
  // match leaves the rate state unchanged.
  if (library_name.size() < 4 || library_name[2] != '6') return false;
  if (library_name[3] < '4') {
    state.baud_rate = 460800;
    clock_class_setup(state, true, state.baud_rate);
  } else {
    state.baud_rate = 115200;
    clock_class_setup(state, false, state.baud_rate);
  }
  return true;
}

void ResetClockForOpen(RateState& state) {
  // The clock must be saved before it is overwritten, because RulesAfterOpen takes it back for
  // groups 1 and 3. A second call without that step in between would save the board clock instead.
  state.saved_clock = state.clock;
  state.clock = kBoardClock;
  state.board_info_valid = false;
}

void RulesAfterOpen(RateState& s, const DeviceInfo& info, SdkLog& log) {
  s.model_code = info.model_code();
  log.Line("DeviceName", s.model_code);
  log.Line("InfoBoardID", info.serial());
  const bool by_connection = s.connection_kind == 1 || s.connection_kind == 2;
  switch (ModelGroupOf(s.model_code)) {
    case 1:
    case 3:
      s.clock = s.saved_clock;
      s.board_info_valid = true;
      break;
    case 6:
      // From letter C on, the values are set even over a burst rate that was put. Earlier letters
      // respect such a rate, as group 7 does.
      if (info.letter() < 'C') {
        unless_set(s, 50000, 320);
      } else {
        s.max_burst_rate = 80000;
        s.clock = 24000000;
        s.min_burst_count = 300;
        s.board_info_valid = true;
      }
      break;
    case 7:
      if (s.max_burst_rate <= 0) {
        s.max_burst_rate = 80000;
        s.clock = 24000000;
        s.min_burst_count = 300;
        s.board_info_valid = true;
      } else {
        default_rule(s);
      }
      break;
    case kFixedRateGroup:
      s.clock = kFixedRateClock;
      s.min_burst_count = 1;
      s.board_info_valid = true;
      break;
    case 9: unless_set(s, 250000, 64); break;
    case 10: unless_set(s, 100000, 160); break;
    case 11: by_connection ? unless_set(s, 200000, 80) : unless_set(s, 250000, 64); break;
    case 12: by_connection ? unless_set(s, 200000, 80) : unless_set(s, 150000, 128); break;
    default: break;  // no rule: the board information stays not valid
  }
}

void PutMaxBurstRate(RateState& s, double value, SdkLog& log) {
  log.LineReal("SetMaxBurstRate= ", value);
  if (s.fast_clock || s.slow_clock) {
    const std::uint32_t c = saturate<std::uint32_t>(std::ceil(s.clock / value));
    // Bursts outside the class's bounds are ignored, not clamped. A value of 0 divides to infinity
    // and saturates above the upper bound, and a negative one saturates to 0, so both are refused
    // here.
    if (c >= s.minimum_burst_low && c <= s.minimum_burst_high && c > 0) {
      s.minimum_burst = c;
      s.max_burst_rate = s.clock / c;
    }
    return;
  }
  if (value > 0 && value < 250000) {
    s.min_burst_count = saturate<std::uint16_t>(std::ceil(s.clock / value));
    if (s.min_burst_count == 0) s.min_burst_count = 1;
    // Stores the rate that the whole-number count really gives: on the 16 MHz clock 150000 needs a
    // count of 107, which is 149532.7. A value of 200 saturates the count at 65535 and gives
    // 244.1.
    s.max_burst_rate = s.clock / s.min_burst_count;
  }
}

bool PutBurstCounter(RateState& s, long long value) {
  if (value < s.min_burst_count || value > kMaxCount) return false;
  s.burst_counter = static_cast<std::uint32_t>(value);
  // From here on the clock-class and general rules of GetBCInfo keep the stored counters instead
  // of searching.
  s.bc_priority = true;
  return true;
}

// Reads 0 until the board information is valid or a counter was put by hand, so a value left from
// before is not shown.
long long BurstCounterReading(const RateState& s) { return s.board_info_valid || s.bc_priority ? s.burst_counter : 0; }
long long ADCounterReading(const RateState& s) { return s.board_info_valid || s.bc_priority ? s.ad_counter : 0; }

double GetBCInfo(RateState& s, ChannelTable& table, int channels, double rate, SdkLog& log) {
  // Returns before the rules divide by the rate or the channel count, and leaves the counters as
  // they were.
  if (rate == 0 || channels < 1) return 0;
  const int n = channels;
  // A serial device is judged by the model in its device text, and any other by the model code
  // read after the open.
  if (s.serial) {
    log.Line("SerialDevice:", s.serial_model);
    switch (ModelGroupOf(s.serial_model)) {
      case 1: return clock_class_rule(s, table, n, rate, true, log);
      case 2: return baud_limited_rule(s, table, n, rate, log);
      case 3:
      case 4: return clock_class_rule(s, table, n, rate, false, log);
      case kBusAddressedGroup: return fixed_5hz_rule(s, table, rate);
      default:
        log.Line("Unsupported serial device", s.serial_model);
        return 0;
    }
  }
  log.LineReal("dDspFrq=", s.clock);
  switch (ModelGroupOf(s.model_code)) {
    case 1: return clock_class_rule(s, table, n, rate, true, log);
    case 3:
    case 4: return clock_class_rule(s, table, n, rate, false, log);
    case kFixedRateGroup: return fixed_rate_rule(s, table, n, rate, log);
    default: return general_rule(s, table, n, rate, log);
  }
}

std::string ClampNumberText(double value) {
  if (value == 0) return "0";
  if (!std::isfinite(value)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
  }
  if (value < 0) return "-" + ClampNumberText(-value);
  // Digits and exponent of the value rounded to `significant` digits.
  auto digits_of = [](double v, int significant, int& exponent) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, v);
    std::string s(buf);
    const std::size_t e = s.find('e');
    // Taken from the rounded text, so a carry is included: 999999.6 becomes 1.00000e+06 with
    // exponent 6.
    exponent = std::stoi(s.substr(e + 1));
    std::string d;
    for (std::size_t i = 0; i < e; ++i) {
      if (s[i] != '.') d += s[i];
    }
    return d;
  };
  auto stripped = [](std::string s) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    return s;
  };
  int exponent = 0;
  std::string d = digits_of(value, 6, exponent);
  if (exponent <= -2) {
    const int zeros = -exponent - 1;
    // Leading zeros after the point use up digits, so at most six decimals remain: 0.0123456789
    // keeps five digits and becomes ".012346".
    const int significant = 6 - zeros;
    // Values that would need a seventh decimal, such as 0.0000001, print as "0".
    if (significant <= 0) return "0";
    int e2 = 0;
    const std::string fewer = digits_of(value, significant, e2);
    if (e2 <= -2) return "." + std::string(static_cast<std::size_t>(-e2 - 1), '0') + stripped(fewer);
    // 0.0999996 rounds to 0.10000 at five digits. The digits are padded back to six, and the text
    // becomes ".1".
    exponent = e2;  // rounding reached 0.1
    d = fewer + std::string(6 - fewer.size(), '0');
  }
  const int before_point = exponent + 1;
  if (before_point <= 0) return "." + stripped(d);
  std::string whole = d.substr(0, static_cast<std::size_t>(std::min(before_point, 6)));
  // Digits beyond the sixth are printed as zeros, so 1234567 becomes "1234570".
  if (before_point > 6) whole += std::string(static_cast<std::size_t>(before_point - 6), '0');
  const std::string fraction = before_point < 6 ? stripped(d.substr(static_cast<std::size_t>(before_point))) : "";
  return fraction.empty() ? whole : whole + "." + fraction;
}

}  // namespace fm::sdk
