#ifndef ZARLO_FUZZ_FUZZ_CHECK_H_
#define ZARLO_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

/// Aborts with the failed condition, so libFuzzer records the input as a
/// finding: a broken property counts the same as a crash.
#define FUZZ_CHECK(condition)                                                         \
  do {                                                                                \
    if (!(condition)) {                                                               \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

#endif  // ZARLO_FUZZ_FUZZ_CHECK_H_
