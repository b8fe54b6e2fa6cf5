#include "build_stamp.h"

std::string BuildDate() {
  // __DATE__ is "Mmm dd yyyy" with a space-padded day; the stamp wants "09".
  std::string date = __DATE__;
  if (date.size() > 4 && date[4] == ' ') date[4] = '0';
  return date;
}

std::string BuildTime() { return __TIME__; }
