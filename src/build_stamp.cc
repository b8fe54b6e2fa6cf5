/*
 * Gives the build's date and time as text, in the layout of the compiler's __DATE__ and __TIME__
 * but with a zero-padded day. When ZARLO_SOURCE_DATE_EPOCH is defined, both come from that count
 * of seconds in UTC, so equal counts give equal text; otherwise the compiler's own clock strings
 * are used.
 */
#include "build_stamp.h"

namespace {

constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr long long kSecondsPerDay = 86400;

// Needs a value from 0 to 99, as each digit is one character.
void PutTwoDigits(std::string& text, long long value) {
  text += static_cast<char>('0' + value / 10);
  text += static_cast<char>('0' + value % 10);
}

}  // namespace

std::string StampDate(long long seconds) {
  // Days since 1970-01-01 to year, month and day: the civil-from-days
  // algorithm, counting in 400-year eras that start on 1 March 0000, so that
  // a leap day ends its year.
  const long long days = seconds / kSecondsPerDay + 719468;
  const long long era = days / 146097;
  const long long day_of_era = days - era * 146097;
  const long long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  // For 0 seconds the era is 4, the year of the era 369 and this day 306, which gives month 10
  // from March, day 1: January of 1600 + 369 + 1 = 1970.
  const long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long long month_from_march = (5 * day_of_year + 2) / 153;
  const long long day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
  const long long month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
  const long long year = era * 400 + year_of_era + (month <= 2 ? 1 : 0);

  std::string text(kMonths + 3 * (month - 1), 3);
  text += ' ';
  PutTwoDigits(text, day);
  text += ' ';
  std::string digits;
  for (long long rest = year; rest > 0 || digits.size() < 4; rest /= 10)
    digits.insert(digits.begin(), static_cast<char>('0' + rest % 10));
  return text + digits;
}

// 3725 seconds give 01:02:05.
std::string StampTime(long long seconds) {
  const long long of_day = seconds % kSecondsPerDay;
  std::string text;
  PutTwoDigits(text, of_day / 3600);
  text += ':';
  PutTwoDigits(text, of_day / 60 % 60);
  text += ':';
  PutTwoDigits(text, of_day % 60);
  return text;
}

// The compiler pads a day below 10 with a space at index 4, so "Jan  5" becomes "Jan 05".
std::string PaddedCompilerDate(std::string_view date) {
  std::string padded(date);
  if (padded.size() > 4 && padded[4] == ' ') padded[4] = '0';
  return padded;
}

#ifdef ZARLO_SOURCE_DATE_EPOCH
std::string BuildDate() { return StampDate(ZARLO_SOURCE_DATE_EPOCH); }
std::string BuildTime() { return StampTime(ZARLO_SOURCE_DATE_EPOCH); }
#else
std::string BuildDate() { return PaddedCompilerDate(__DATE__); }
std::string BuildTime() { return __TIME__; }
#endif
