#ifndef ZARLO_TESTS_ROBUSTNESS_ROBUSTNESS_H_
#define ZARLO_TESTS_ROBUSTNESS_ROBUSTNESS_H_

// What the robustness files of zarlo_robustness_tests share: the old lists
// and the old backup a run finds, recognisable line by line.

#include <string>

#include "sandbox.h"

/// The old backup a run finds.
inline constexpr char kOldBackup[] = "C:\\OLDER\\BACKUP\\\n";

/// Old list number `index` (0: the main list), 50 lines.
inline std::string OldList(std::size_t index) {
  std::string text;
  for (int line = 0; line < 50; ++line)
    text += "C:\\OLD\\LIST" + std::to_string(index) + "\\" + std::to_string(line) + "\\\n";
  return text;
}

#endif  // ZARLO_TESTS_ROBUSTNESS_ROBUSTNESS_H_
