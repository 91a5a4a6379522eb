/*
 * Formats broken-down times as English text, converts between them and day-count dates, and
 * answers the user and computer names. The date conversions share days_from_civil, which counts
 * days from 1970-01-01, and shift its result to the 1899-12-30 base. Both name queries fetch a
 * name and leave the buffer and size rules to answer(); a test can make either fail before it
 * looks anything up.
 */
#include "platform/services/TimeText.h"

#include "platform/services/WinError.h"
#include "platform/win/LastError.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <pwd.h>
#include <unistd.h>

namespace {

const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March", "April", "May", "June", "July", "August",
                               "September", "October", "November", "December"};

// The width is a minimum, so longer numbers are not cut: 5 at width 2 gives "05", or "5" with
// no_zeros.
std::string number(int v, int width, bool no_zeros) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", no_zeros ? 1 : width, v);
  return buf;
}

// Days before the year's first first_weekday are week 0. Sunday 2026-01-04 has tm_yday 3: counted
// from Sunday it gives (3 + 7 - 0) / 7 = 1, counted from Monday (3 + 7 - 6) / 7 = 0.
int week_of_year(const std::tm& t, int first_weekday) {
  const int wday = (t.tm_wday + 7 - first_weekday) % 7;
  return (t.tm_yday + 7 - wday) / 7;
}

// Counts years from March, which puts the leap day last, in eras of 400 years or 146097 days. For
// 1970-01-01 the year becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 -
// 719468 = 0.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down and keep yoe
  // within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Zero means the query runs normally; another value becomes its last error.
DWORD g_user_error = 0, g_computer_error = 0;

BOOL answer(const std::string& name, char* buffer, DWORD* size, bool count_terminator, DWORD short_error) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null buffer works as a size query: for "ann" the size becomes 4 and the call fails with
  // short_error. With room, the size becomes 4 or 3, depending on count_terminator.
  if (!buffer || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(static_cast<DWORD>(short_error));
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size() + (count_terminator ? 1 : 0));
  return TRUE;
}

}  // namespace

namespace fm {

std::string crt_strftime(std::string_view format, const std::tm& t) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A lone "%" at the very end is copied as text.
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    std::size_t j = i + 1;
    const bool hash = format[j] == '#';
    if (hash) ++j;
    // A format that ends in "%#" has no code to read, so both characters are kept.
    if (j == format.size()) {
      out += format.substr(i);
      break;
    }
    const char code = format[j];
    // Hours 0 and 12 both show as 12, and 13 as 1.
    const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    const std::string date = number(t.tm_mon + 1, 2, hash) + "/" + number(t.tm_mday, 2, hash) + "/" +
                             number(t.tm_year % 100, 2, hash);
    const std::string time = number(t.tm_hour, 2, hash) + ":" + number(t.tm_min, 2, hash) + ":" +
                             number(t.tm_sec, 2, hash);
    const std::string long_date = std::string(kDays[t.tm_wday % 7]) + ", " + kMonths[t.tm_mon % 12] + " " +
                                  number(t.tm_mday, 2, true) + ", " + std::to_string(t.tm_year + 1900);
    switch (code) {
      case 'a': out += std::string(kDays[t.tm_wday % 7]).substr(0, 3); break;
      case 'A': out += kDays[t.tm_wday % 7]; break;
      case 'b': out += std::string(kMonths[t.tm_mon % 12]).substr(0, 3); break;
      case 'B': out += kMonths[t.tm_mon % 12]; break;
      case 'c': out += hash ? long_date + ", " + number(t.tm_hour, 2, false) + ":" + number(t.tm_min, 2, false) +
                                  ":" + number(t.tm_sec, 2, false)
                            : date + " " + time;
        break;
      case 'd': out += number(t.tm_mday, 2, hash); break;
      case 'H': out += number(t.tm_hour, 2, hash); break;
      case 'I': out += number(hour12, 2, hash); break;
      case 'j': out += number(t.tm_yday + 1, 3, hash); break;
      case 'm': out += number(t.tm_mon + 1, 2, hash); break;
      case 'M': out += number(t.tm_min, 2, hash); break;
      case 'p': out += t.tm_hour < 12 ? "AM" : "PM"; break;
      case 'S': out += number(t.tm_sec, 2, hash); break;
      case 'U': out += number(week_of_year(t, 0), 2, hash); break;
      case 'w': out += number(t.tm_wday, 1, hash); break;
      case 'W': out += number(week_of_year(t, 1), 2, hash); break;
      case 'x': out += hash ? long_date : date; break;
      case 'X': out += time; break;
      case 'y': out += number(t.tm_year % 100, 2, hash); break;
      case 'Y': out += number(t.tm_year + 1900, 4, hash); break;
      case 'z':
      // Both codes give the zone's name; a time without one adds nothing.
      case 'Z': out += t.tm_zone ? t.tm_zone : ""; break;
      case '%': out += '%'; break;
      // Copies from the "%" through the code, so a "#" between them is kept too.
      default: out += format.substr(i, j - i + 1); break;  // an unknown code stands as it is
    }
    i = j;
  }
  return out.size() >= 256 ? std::string() : out;
}

DATE date_of(const std::tm& t) {
  // For 1970-01-01 the difference is 0 - (-25569) = 25569 days.
  const long long days = days_from_civil(t.tm_year + 1900LL, static_cast<unsigned>(t.tm_mon + 1),
                                         static_cast<unsigned>(t.tm_mday)) -
                         days_from_civil(1899, 12, 30);
  return static_cast<double>(days) + (t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec) / 86400.0;
}

std::tm tm_of(DATE date) {
  // Bounds the value before it is cast to an integer; NaN, infinities and dates beyond 100 million
  // days become 1899-12-30 midnight.
  if (!std::isfinite(date) || std::fabs(date) > 1e8) date = 0;
  const double whole = std::trunc(date);
  long long seconds = std::llround(std::fabs(date - whole) * 86400.0);
  long long day = static_cast<long long>(whole) + days_from_civil(1899, 12, 30);  // since 1970-01-01
  // Rounding can reach a full day: 0.999999 is 86399.91 seconds, which rounds to 86400 and becomes
  // midnight of the next day.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  const time_t at = static_cast<time_t>(day * 86400 + seconds);
  std::tm t{};
  // The count is already in the date's own clock time, so the UTC conversion is used to keep the
  // local zone from shifting it.
  gmtime_r(&at, &t);
  return t;
}

void fail_name_queries_for_test(DWORD user_error, DWORD computer_error) {
  g_user_error = user_error;
  g_computer_error = computer_error;
}

}  // namespace fm

BOOL GetUserNameA(char* buffer, DWORD* size) {
  if (g_user_error) {
    SetLastError(g_user_error);
    return FALSE;
  }
  const passwd* pw = getpwuid(geteuid());
  // A user without a passwd entry is named by the numeric id.
  const std::string name = pw && pw->pw_name ? pw->pw_name : std::to_string(geteuid());
  return answer(name, buffer, size, true, ERROR_INSUFFICIENT_BUFFER);
}

BOOL GetComputerNameA(char* buffer, DWORD* size) {
  if (g_computer_error) {
    SetLastError(g_computer_error);
    return FALSE;
  }
  // Zeroed and passed as one byte shorter, so the name stays terminated even when it is cut.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  return answer(host, buffer, size, false, 111);  // ERROR_BUFFER_OVERFLOW
}
