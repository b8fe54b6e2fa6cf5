// The process on Windows.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdlib>

#include "host/host_file.h"
#include "host/process.h"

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

void PrepareStandardStreams() {
  // A stream the process was given no handle for reads -1, or -2 where the
  // C runtime marks a standard stream without one (a program started with
  // no console and no redirection), or a null handle: each becomes NUL.
  for (int fd = 0; fd <= 2; ++fd) {
    const intptr_t handle = ::_get_osfhandle(fd);
    if (handle != -1 && handle != -2 && handle != 0) continue;
    const int opened = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::_dup2(opened, fd);
      ::_close(opened);
    }
  }
  // Standard output is a text stream: LF becomes CR LF.
  ::_setmode(kStandardOutput, _O_TEXT);
  ::SetConsoleCtrlHandler(OnConsoleInterrupt, TRUE);
}

void ExitProcess(int status) { std::exit(status); }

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
