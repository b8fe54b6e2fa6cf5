#ifndef ZARLO_BUILD_STAMP_H_
#define ZARLO_BUILD_STAMP_H_

#include <string>
#include <string_view>

// The date and time of the build shown on the usage screen. A build with
// SOURCE_DATE_EPOCH set (the reproducible-builds convention; CMake passes it
// on as ZARLO_SOURCE_DATE_EPOCH) shows that moment in UTC, so two builds of
// one source give the same bytes; any other build shows the compiler's local
// date and time.

/// The build date as "Mmm DD YYYY" and time as "HH:MM:SS".
std::string BuildDate();
std::string BuildTime();

/// The date "Mmm DD YYYY" of a moment given in seconds since 1970-01-01
/// 00:00:00 UTC (not negative), in the Gregorian calendar.
std::string StampDate(long long seconds);

/// The time of day "HH:MM:SS" (UTC) of the same kind of moment.
std::string StampTime(long long seconds);

/// A date as the compiler's __DATE__ gives it, "Mmm dd yyyy" with a
/// space-padded day, with the day zero-padded: "Feb  9 2026" -> "Feb 09 2026".
std::string PaddedCompilerDate(std::string_view date);

#endif  // ZARLO_BUILD_STAMP_H_
