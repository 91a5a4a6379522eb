// The runtime's date and time texts in the C locale, the automation date, and the name queries.
#include "platform/services/TimeText.h"

#include "platform/win/LastError.h"

#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

namespace {

// Goes through UTC both ways, so the machine's time zone cannot shift the hour or the day. The
// structure counts years from 1900 and months from 0.
std::tm at(int year, int month, int day, int h, int m, int s) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  time_t tt = timegm(&t);
  gmtime_r(&tt, &t);  // weekday and day of the year
  return t;
}

TEST(TimeText, RuntimeFormats) {
  const std::tm sunday = at(2026, 12, 20, 14, 3, 7);
  const std::tm early = at(2026, 1, 5, 9, 4, 2);
  // The cases refer to the two dates above by reference, so these have to be named variables that
  // outlive the table.
  struct Case {
    const char* format;
    const std::tm& when;
    const char* text;
  } cases[] = {
      {"%c", sunday, "12/20/26 14:03:07"},
      {"%#c", sunday, "Sunday, December 20, 2026, 14:03:07"},
      {"%x", sunday, "12/20/26"},
      {"%#x", early, "Monday, January 5, 2026"},
      {"%X", sunday, "14:03:07"},
      {"%m%d%y", sunday, "122026"},
      {"%Y-%m-%d", early, "2026-01-05"},
      {"%#m/%#d %#H:%#M:%#S", early, "1/5 9:4:2"},
      {"%I %p %j %a %b", sunday, "02 PM 354 Sun Dec"},
      {"%U %W %w", sunday, "51 50 0"},
      {"100%% %Q %", sunday, "100% %Q %"},
  };
  // A "#" gives the long form of whole dates and drops leading zeros from numbers. December 20,
  // 2026 is a Sunday: it opens week 51 when weeks start on Sunday but still closes week 50 when
  // they start on Monday. An unknown letter and a lone "%" stay as written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(fm::crt_strftime(c.format, c.when), c.text);
  }
  // A text that is too long gives an empty result, not one cut short.
  EXPECT_EQ(fm::crt_strftime(std::string(300, 'x'), sunday), "");  // beyond the runtime's 256
}

TEST(TimeText, AutomationDates) {
  // Day 0 is December 30, 1899, and the time is a fraction of the day, so 18:00 adds 0.75.
  EXPECT_DOUBLE_EQ(fm::date_of(at(1899, 12, 30, 0, 0, 0)), 0.0);
  EXPECT_DOUBLE_EQ(fm::date_of(at(2000, 1, 1, 0, 0, 0)), 36526.0);
  EXPECT_DOUBLE_EQ(fm::date_of(at(2000, 1, 1, 18, 0, 0)), 36526.75);
  for (const std::tm& t : {at(2000, 1, 1, 18, 0, 0), at(2026, 12, 27, 14, 3, 7), at(1899, 12, 30, 0, 0, 0)}) {
    const std::tm back = fm::tm_of(fm::date_of(t));
    // Compared as text with weekday and day of the year, so tm_of has to fill those in too.
    // 14:03:07 has no exact binary fraction, and the second must still come back whole.
    EXPECT_EQ(fm::crt_strftime("%Y-%m-%d %H:%M:%S %w %j", back), fm::crt_strftime("%Y-%m-%d %H:%M:%S %w %j", t));
  }
  EXPECT_EQ(fm::crt_strftime("%Y-%m-%d %H:%M", fm::tm_of(-1.25)), "1899-12-29 06:00");  // the time counts forward
}

TEST(NameQueries, UserAndComputer) {
  char name[256];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_STREQ(name, host);
  // The two queries count differently: the computer's name without its terminator, the user's name
  // with it.
  EXPECT_EQ(size, std::strlen(host));
  size = sizeof name;
  ASSERT_TRUE(GetUserNameA(name, &size));
  EXPECT_EQ(size, std::strlen(name) + 1);

  DWORD tiny = 1;
  EXPECT_FALSE(GetUserNameA(name, &tiny));
  EXPECT_EQ(GetLastError(), 122u);
  // A refused call stores the size needed. The name left by the successful call above serves as
  // the measure.
  EXPECT_EQ(tiny, std::strlen(name) + 1);

  // The 5 comes back as the error of the computer's name query, which worked before.
  fm::fail_name_queries_for_test(0, 5);
  size = sizeof name;
  EXPECT_FALSE(GetComputerNameA(name, &size));
  EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace
