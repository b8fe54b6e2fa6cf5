// The process on DOS: the standard handles, DOS's critical-error prompt and
// the end.
#include "dos.h"
#include "host/dos_host.h"
#include "host/process.h"

// The critical-error handler (INT 24h), entered through the vector set
// below; DOS restores the vector from the PSP when the program ends. It
// keeps the error's code for dos::Int21 (DS is DOS's there, CS the
// program's) and fails the call.
extern "C" char zarlo_critical_error[];

asm(R"(
  .text
  .globl zarlo_critical_error
zarlo_critical_error:
  pushw %di
  andw $0xff, %di
  movw %di, %cs:zarlo_critical_code
  popw %di
  movb $3, %al
  iretw
)");

namespace host {

void PrepareStandardStreams() {
  static const char kNul[] = "NUL";
  for (uint16_t handle = 0; handle <= 2; ++handle) {
    dos::Registers r;
    r.ax = 0x4400;
    r.bx = handle;
    dos::Int21(r);
    if (!r.carry || r.ax != 6) continue;  // open, or some other trouble
    r = dos::Registers();
    r.ax = handle == 0 ? 0x3D00 : 0x3D01;
    r.dx = dos::Near(kNul);
    dos::Int21(r);
    if (r.carry) continue;
    const uint16_t opened = r.ax;
    if (opened == handle) continue;
    r = dos::Registers();
    r.ax = 0x4600;  // make `handle` a duplicate of the NUL handle
    r.bx = opened;
    r.cx = handle;
    dos::Int21(r);
    r = dos::Registers();
    r.ax = 0x3E00;
    r.bx = opened;
    dos::Int21(r);
  }
  // A critical error (a drive not ready, a write-protected disk) fails the
  // call instead of asking "Abort, Retry, Fail?" in the middle of a batch.
  SetVector(0x24, zarlo_critical_error);
}

void ExitProcess(int status) { dos::Terminate(status); }

}  // namespace host
