// The Timer page's field arithmetic.
#include "core/blocks/TimerPageText.h"

#include <cmath>
#include <cstdio>

namespace fmcore {

namespace {

// The format must hold exactly one double conversion. 512 bytes are enough for "%.9lf" of the
// largest double, about 320 characters.
std::string format(const char* f, double v) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, f, v);
  return buffer;
}

std::string whole(std::int64_t v) { return std::to_string(v); }

// Whole milliseconds of an interval, kept inside 64 bits whatever the value (NaN is 0).
std::int64_t whole_ms(double ms) {
  // The negated comparison catches NaN too, as comparing it yields false. The bound lies below
  // 2^63 (about 9.22e18), so the cast that follows is always defined.
  if (!(std::fabs(ms) < 9.0e18)) return std::isnan(ms) ? 0 : (ms < 0 ? -9000000000000000000LL : 9000000000000000000LL);
  return static_cast<std::int64_t>(ms);
}

// 1000 / x, and 0 for 0 (no division by zero reaches a field).
double per_second(double x) { return x == 0.0 ? 0.0 : 1000.0 / x; }

void time_fields(TimerPageFields& f, double interval_ms) {
  const std::int64_t t = whole_ms(interval_ms);
  // Each remainder drops the larger units before dividing: 3723004 gives 1 h, 2 min, 3 s, 4 ms.
  // Division truncates toward zero, so a negative interval puts its sign on each non-zero part:
  // -1500 gives -1 s and -500 ms.
  f.hours = whole(t / 3600000);
  f.minutes = whole(t % 3600000 / 60000);
  f.seconds = whole(t % 60000 / 1000);
  f.milliseconds = whole(t % 1000);
  f.hidden = timer_hidden_text(interval_ms);
}

}  // namespace

TimerPageFields timer_fields_from_interval(double interval_ms) {
  TimerPageFields f;
  // Negative intervals are raised to 1 as well; 0 stays and gives frequency 0. The interval field
  // is answered only when corrected, so other input is not rewritten under the user.
  if (interval_ms != 0.0 && interval_ms < 1.0) {
    interval_ms = 1.0;
    f.interval_ms = "1";
  }
  f.frequency = format("%.9lf", per_second(interval_ms));
  time_fields(f, interval_ms);
  return f;
}

TimerPageFields timer_fields_from_frequency(double hz) {
  TimerPageFields f;
  // 2000 becomes 1000 and gives an interval of 1. Negative values pass unchanged: -2 gives -500
  // ms.
  if (hz != 0.0 && hz > 1000.0) {
    hz = 1000.0;
    f.frequency = format("%.9lf", hz);
  }
  const double interval = per_second(hz);
  f.interval_ms = format("%.0lf", interval);
  time_fields(f, interval);
  return f;
}

TimerPageFields timer_fields_from_time(std::int64_t hours, std::int64_t minutes, std::int64_t seconds,
                                       std::int64_t milliseconds) {
  // The four time fields stay empty, so the typed parts are not normalised: 90 minutes remain 90,
  // while the interval becomes 5400000 and the hidden text "1:30:00".
  TimerPageFields f;
  const double total_seconds = static_cast<double>(hours) * 3600.0 + static_cast<double>(minutes) * 60.0 +
                               static_cast<double>(seconds) + static_cast<double>(milliseconds) * 0.001;
  const double interval = total_seconds * 1000.0;
  f.interval_ms = format("%.0lf", interval);
  f.frequency = format("%.9lf", per_second(interval));
  f.hidden = timer_hidden_text(interval);
  return f;
}

std::string timer_hidden_text(double interval_ms) {
  std::string text = interval_ms < 0 ? "-" : "";
  std::int64_t t = whole_ms(interval_ms);
  // The sign is already in text, so the parts are taken from the magnitude. whole_ms stays within
  // 9e18, so the negation cannot overflow.
  if (t < 0) t = -t;
  const std::int64_t h = t / 3600000, m = t % 3600000 / 60000, s = t % 60000 / 1000, ms = t % 1000;
  char buffer[96];
  // Only the units after the leading one are padded: 3723004 gives "1:02:03", then ".004"; 5000
  // gives just "5".
  if (h) std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(h),
                       static_cast<long long>(m), static_cast<long long>(s));
  else if (m) std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(m), static_cast<long long>(s));
  else std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(s));
  text += buffer;
  if (ms) {
    std::snprintf(buffer, sizeof buffer, ".%03lld", static_cast<long long>(ms));
    text += buffer;
  }
  return text;
}

}  // namespace fmcore
