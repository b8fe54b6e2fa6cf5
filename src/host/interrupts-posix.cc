// Interrupts on POSIX hosts: SIGINT, SIGTERM and SIGHUP, one set for the
// handlers, the deferral around the commit and the holds around a new file.
#include <signal.h>
#include <unistd.h>

#include "host/commit_steps.h"
#include "host/interrupts.h"
#include "host/posix_interrupts.h"

namespace host {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Constant-initialized: the handler may run before any other use.
PosixTemporaries temporaries;

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kInterrupts) sigaddset(&set, signal_number);
  return set;
}

void OnInterrupt(int signal_number) {
  RemoveTemporaryFiles();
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
  for (const int signal_number : kInterrupts) {
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

void RemoveTemporaryFiles() {
  Temporaries().RemoveAll([](const char* name) { ::unlink(name); });
}

// Deferred interrupts are blocked: the kernel keeps them pending, and
// unblocking delivers them to OnInterrupt.
void DeferInterrupts() {
  const sigset_t set = InterruptSet();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

bool InterruptPending() {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  for (const int signal_number : kInterrupts)
    if (sigismember(&pending, signal_number) == 1) return true;
  return false;
}

void ResumeInterrupts() {
  const sigset_t set = InterruptSet();
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace host
