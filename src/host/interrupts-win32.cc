// Interrupts on Windows: the console handler (Ctrl-C, Ctrl-Break, closing
// the window, a logoff or a shutdown), deferred while lists are put in place.
#include <windows.h>

#include "host/commit_steps.h"
#include "host/interrupts.h"
#include "host/win32_host.h"

namespace host {
namespace {

// The console handler runs on a thread of its own. `lock` orders it with
// the main thread's DeferInterrupts and ResumeInterrupts: while interrupts
// are deferred it only records one; otherwise it removes the temporary
// files and lets the process end, and from then on the main thread takes
// no further step (`ending`).
SRWLOCK lock = SRWLOCK_INIT;
int deferred = 0;
bool pending = false;
bool ending = false;

// The status Windows gives a process that Ctrl-C ends.
constexpr UINT kInterruptedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

[[noreturn]] void WaitForTheEnd() {
  for (;;) ::Sleep(INFINITE);
}

BOOL WINAPI OnConsoleInterrupt(DWORD event) {
  ::AcquireSRWLockExclusive(&lock);
  pending = true;
  if (deferred > 0) {
    ::ReleaseSRWLockExclusive(&lock);
    // Ctrl-C and Ctrl-Break are handled; closing the console window, a
    // logoff or a shutdown end the process once the handler returns, so
    // the handler waits for the main thread to end it.
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    WaitForTheEnd();
  }
  ending = true;
  RemoveTemporaryFiles();
  ::ReleaseSRWLockExclusive(&lock);
  return FALSE;  // the next handler, the system's, ends the process
}

}  // namespace

void InstallInterruptHandlers() { ::SetConsoleCtrlHandler(OnConsoleInterrupt, TRUE); }

void RemoveTemporaryFiles() {
  Temporaries().RemoveAll([](const wchar_t* name) { ::DeleteFileW(name); });
}

void DeferInterrupts() {
  ::AcquireSRWLockExclusive(&lock);
  const bool end = ending;
  if (!end) ++deferred;
  ::ReleaseSRWLockExclusive(&lock);
  if (end) WaitForTheEnd();
}

bool InterruptPending() {
  ::AcquireSRWLockShared(&lock);
  const bool result = pending;
  ::ReleaseSRWLockShared(&lock);
  return result;
}

void ResumeInterrupts() {
  ::AcquireSRWLockExclusive(&lock);
  if (deferred > 0) --deferred;
  const bool end = deferred == 0 && pending;
  if (end) ending = true;
  ::ReleaseSRWLockExclusive(&lock);
  if (!end) return;
  RemoveTemporaryFiles();
  ::ExitProcess(kInterruptedStatus);
}

}  // namespace host
