// The process on POSIX hosts.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/host_file.h"
#include "host/process.h"

namespace host {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

void OnInterrupt(int signal_number) {
  RemoveTemporaryFiles();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kInterrupts) sigaddset(&set, signal_number);
  return set;
}

}  // namespace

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

void PrepareStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() returns the lowest free number, which is `fd` itself.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  for (const int signal_number : kInterrupts) {
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

void ExitProcess(int status) { std::exit(status); }

}  // namespace host
