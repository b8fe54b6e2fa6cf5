#ifndef ZARLO_TESTS_DOS_REFUSAL_CASES_H_
#define ZARLO_TESTS_DOS_REFUSAL_CASES_H_

#include <vector>

#include "dos_harness.h"

/// The DOS suite's cases for what a failed run shows with standard output
/// sent away: an old DOS, too little memory, each named failure's reason.
void AddRefusalCases(std::vector<dos_harness::Case>& cases);

#endif  // ZARLO_TESTS_DOS_REFUSAL_CASES_H_
