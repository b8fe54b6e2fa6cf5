#ifndef ZARLO_BUILD_STAMP_H_
#define ZARLO_BUILD_STAMP_H_

#include <string>

/// The build date as "Mmm DD YYYY" and time as "HH:MM:SS".
std::string BuildDate();
std::string BuildTime();

#endif  // ZARLO_BUILD_STAMP_H_
