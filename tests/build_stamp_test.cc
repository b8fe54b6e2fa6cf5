/*
 * Checks the date and time texts of the build stamp. StampDate and StampTime turn seconds since
 * 1970 into UTC texts, PaddedCompilerDate rewrites a compiler-style date, and BuildDate and
 * BuildTime give the values of the running build. The first three have fixed answers; the last two
 * change with the build, so only their form is checked.
 */
#include "build_stamp.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// Expected values from `date -u -d @SECONDS '+%b %d %Y'` and '+%T'.
TEST(BuildStamp, MomentsFromTheEpoch) {
  // Several rows are pairs one second apart, such as 951868799 and 951868800, so an error at a
  // day, month or year change shows. For 792324328 the seconds past midnight are 36328, which is
  // 10:05:28.
  const struct {
    long long seconds;
    const char* date;
    const char* time;
  } cases[] = {
      {0, "Jan 01 1970", "00:00:00"},
      {792324328, "Feb 09 1995", "10:05:28"},
      {951782400, "Feb 29 2000", "00:00:00"},  // a leap day of a century year
      {951868799, "Feb 29 2000", "23:59:59"},
      {951868800, "Mar 01 2000", "00:00:00"},
      {1709208000, "Feb 29 2024", "12:00:00"},
      {1767225599, "Dec 31 2025", "23:59:59"},
      {1767225600, "Jan 01 2026", "00:00:00"},
      {1770631528, "Feb 09 2026", "10:05:28"},
      {1791191349, "Oct 05 2026", "09:09:09"},
      {2147483648, "Jan 19 2038", "03:14:08"},  // past 32-bit seconds
      {4107542399, "Feb 28 2100", "23:59:59"},  // 2100 has no leap day
      {4107542400, "Mar 01 2100", "00:00:00"},
      {253402300799, "Dec 31 9999", "23:59:59"},
      // One day in every month.
      {1767357296, "Jan 02 2026", "12:34:56"},
      {1770122096, "Feb 03 2026", "12:34:56"},
      {1772627696, "Mar 04 2026", "12:34:56"},
      {1775392496, "Apr 05 2026", "12:34:56"},
      {1778070896, "May 06 2026", "12:34:56"},
      {1780835696, "Jun 07 2026", "12:34:56"},
      {1783514096, "Jul 08 2026", "12:34:56"},
      {1786278896, "Aug 09 2026", "12:34:56"},
      {1788266096, "Sep 01 2026", "12:34:56"},
      {1790944496, "Oct 02 2026", "12:34:56"},
      {1793709296, "Nov 03 2026", "12:34:56"},
      {1796387696, "Dec 04 2026", "12:34:56"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StampDate(c.seconds), c.date) << c.seconds;
    EXPECT_EQ(StampTime(c.seconds), c.time) << c.seconds;
  }
}

TEST(BuildStamp, CompilerDateGetsATwoDigitDay) {
  // The compiler's __DATE__ pads a day below 10 with a space, which must become a zero so that the
  // text keeps its 11 characters. Two-digit days pass through unchanged.
  EXPECT_EQ(PaddedCompilerDate("Feb  9 2026"), "Feb 09 2026");
  EXPECT_EQ(PaddedCompilerDate("Jan  1 1995"), "Jan 01 1995");
  EXPECT_EQ(PaddedCompilerDate("Dec 22 2026"), "Dec 22 2026");
  EXPECT_EQ(PaddedCompilerDate("Oct 10 2026"), "Oct 10 2026");
}

TEST(BuildStamp, ThisBuildsStampHasTheUsageScreensForm) {
  // regex_match must cover the whole text, so stray characters at either end fail. The pattern
  // tests form, not validity: a day of 39 would pass.
  EXPECT_TRUE(std::regex_match(BuildDate(), std::regex("[A-Z][a-z]{2} [0-3][0-9] [0-9]{4}")))
      << BuildDate();
  EXPECT_TRUE(std::regex_match(BuildTime(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
      << BuildTime();
}

}  // namespace
