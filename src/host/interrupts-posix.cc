// Interrupts on POSIX hosts: every signal that can be caught and whose
// default ends the process, one set for the handlers, the deferral around
// the commit and the holds around a new file.
#include <signal.h>
#include <unistd.h>

#include "host/commit_steps.h"
#include "host/interrupts.h"
#include "host/posix_interrupts.h"

namespace host {
namespace {

// The signals whose default ends the process and that a handler can catch;
// the real-time ones are added by InterruptSet. SIGPIPE and SIGXFSZ are
// ignored (PrepareStandardStreams): a write then fails with the reason.
constexpr int kInterrupts[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGXCPU, SIGVTALRM, SIGPROF,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Constant-initialized: the handler may run before any other use.
PosixTemporaries temporaries;

// DeferInterrupts not yet resumed, and the mask from before the first.
int deferrals = 0;
sigset_t mask_before_deferral;

template <typename Each>
void ForEachInterrupt(Each each) {
  for (const int signal_number : kInterrupts) each(signal_number);
#ifdef SIGRTMIN
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    each(signal_number);
#endif
}

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  ForEachInterrupt([&](int signal_number) { sigaddset(&set, signal_number); });
  return set;
}

void OnInterrupt(int signal_number) {
  RemoveTemporaryFiles();
  // The signal's own end: its default action, once the handler returns and
  // the signal, blocked while it runs, is let through.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

PosixTemporaries& Temporaries() { return temporaries; }

InterruptsHeld::InterruptsHeld() {
  const sigset_t set = InterruptSet();
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

InterruptsHeld::~InterruptsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

void InstallInterruptHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  // Each handler runs with every other interrupt held: one end at a time.
  action.sa_mask = InterruptSet();
  ForEachInterrupt([&](int signal_number) { ::sigaction(signal_number, &action, nullptr); });
}

void RemoveTemporaryFiles() {
  Temporaries().RemoveAll([](const char* name) { ::unlink(name); });
}

// Deferred interrupts are blocked: the kernel keeps them pending, and the
// outermost resume unblocks them, which delivers them to OnInterrupt.
void DeferInterrupts() {
  const sigset_t set = InterruptSet();
  sigset_t old;
  ::sigprocmask(SIG_BLOCK, &set, &old);
  if (deferrals++ == 0) mask_before_deferral = old;
}

bool InterruptPending() {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  bool any = false;
  ForEachInterrupt([&](int signal_number) { any = any || sigismember(&pending, signal_number) == 1; });
  return any;
}

void ResumeInterrupts() {
  if (deferrals == 0 || --deferrals > 0) return;
  ::sigprocmask(SIG_SETMASK, &mask_before_deferral, nullptr);
}

}  // namespace host
