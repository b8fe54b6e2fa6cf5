#ifndef ZARLO_HOST_INTERRUPTS_H_
#define ZARLO_HOST_INTERRUPTS_H_

// What an interrupt does outside the commit: SIGINT, SIGTERM and SIGHUP
// (Ctrl-C and Ctrl-Break on Windows and DOS) remove the run's registered
// temporary files (commit_steps.h) before the process ends as the interrupt
// ends it. The deferral while lists are put in place is a commit step
// (commit_steps.h) and is implemented beside these, over the same handlers.

namespace host {

/// Installs the handlers: from now on an interrupt removes the run's
/// temporary files before the process ends.
void InstallInterruptHandlers();

/// Removes every registered temporary name of this run; for the early ends
/// and interrupts (safe in a signal handler: no memory, no locks).
void RemoveTemporaryFiles();

}  // namespace host

#endif  // ZARLO_HOST_INTERRUPTS_H_
