#ifndef ZARLO_TESTS_DOS_COMMIT_CASES_H_
#define ZARLO_TESTS_DOS_COMMIT_CASES_H_

#include <vector>

#include "dos_harness.h"

/// The DOS suite's cases of putting lists in place: every file call of a
/// run failed in turn and interrupted in turn (FAULT.COM), lists and
/// backups that DOS will not let go, the backup's date and time, and the
/// leftovers of runs a reset ended.
void AddCommitCases(std::vector<dos_harness::Case>& cases);

#endif  // ZARLO_TESTS_DOS_COMMIT_CASES_H_
