#ifndef ZARLO_HOST_POSIX_INTERRUPTS_H_
#define ZARLO_HOST_POSIX_INTERRUPTS_H_

#include <limits.h>
#include <signal.h>

#include "host/temp_registry.h"

// The POSIX host files' share of the interrupt handling (interrupts-posix.cc).

namespace host {

/// The run's temporary names, which the signal handler removes.
using PosixTemporaries = TempRegistry<char, 8, PATH_MAX>;
PosixTemporaries& Temporaries();

/// Holds back every interrupt (the one set of interrupts-posix.cc) for its
/// lifetime, whatever the deferral holds, so that an interrupt finds a new
/// file registered or not made; the mask before it comes back afterwards.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace host

#endif  // ZARLO_HOST_POSIX_INTERRUPTS_H_
