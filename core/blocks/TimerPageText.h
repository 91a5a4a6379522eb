// The arithmetic of the Timer's page, whose fields follow each other while the user types: the interval in
// milliseconds, the frequency in Hz, the interval as hours, minutes, seconds and milliseconds, and a hidden text of
// the interval ("-1:02:03.004"). Each function answers the fields it changes; a field it leaves alone is empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fmcore {

struct TimerPageFields {
  std::optional<std::string> interval_ms;  // "%.0lf"
  std::optional<std::string> frequency;    // "%.9lf"
  std::optional<std::string> hours, minutes, seconds, milliseconds;  // "%ld"
  std::optional<std::string> hidden;
};

// The milliseconds field changed: a non-zero interval below 1 becomes 1.
TimerPageFields timer_fields_from_interval(double interval_ms);
// The frequency field changed: a non-zero frequency above 1000 becomes 1000.
TimerPageFields timer_fields_from_frequency(double hz);
// One of the four time fields changed (each read as a whole number).
TimerPageFields timer_fields_from_time(std::int64_t hours, std::int64_t minutes, std::int64_t seconds,
                                       std::int64_t milliseconds);
// The hidden text: "-" for a negative interval, then h:mm:ss, m:ss or s, then .mmm when there are milliseconds.
std::string timer_hidden_text(double interval_ms);

}  // namespace fmcore
