// The process on DOS: the standard handles, DOS's critical-error prompt,
// Ctrl-C (deferred while lists are put in place), and the end.
#include "dos.h"
#include "host/host_file.h"
#include "host/process.h"

// Interrupt handlers, entered through the vectors set below. DOS restores
// both vectors from the PSP when the program ends. The critical-error
// handler keeps the error's code for dos::Int21 (DS is DOS's there, CS the
// program's) and fails the call.
extern "C" char zarlo_critical_error[];
extern "C" char zarlo_ctrl_break[];

// Ctrl-C and Ctrl-Break while interrupts are deferred: a count of the
// DeferInterrupts not yet resumed, and whether one came. Read through CS by
// the handler, whatever DS holds.
extern "C" {
volatile uint8_t zarlo_interrupts_deferred = 0;
volatile uint8_t zarlo_interrupt_pending = 0;
}

// DOS notices Ctrl-C on entry to a call and runs INT 23h before it does
// anything; a handler that returns with IRET has DOS carry out the call
// after all. So while interrupts are deferred, the handler records the
// Ctrl-C and returns, and the call goes on as if none had come.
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
  .globl zarlo_ctrl_break
zarlo_ctrl_break:
  cmpb $0, %cs:zarlo_interrupts_deferred
  jne 1f
  cld
  calll DosCtrlBreak
1:
  movb $1, %cs:zarlo_interrupt_pending
  iretw
)");

// Ctrl-C or Ctrl-Break while DOS does console I/O: DOS calls INT 23h with
// the program's own segments and stack, and any DOS call may be made there.
// The end removes the run's temporary files (the exit hook below).
extern "C" [[noreturn]] void DosCtrlBreak() { dos::Terminate(1); }

namespace host {
namespace {

void SetVector(uint8_t number, const char* handler) {
  dos::Registers r;
  r.ax = static_cast<uint16_t>(0x2500 | number);
  r.dx = dos::Near(handler);
  dos::Int21(r);
}

}  // namespace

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
  SetVector(0x23, zarlo_ctrl_break);
  // However the process ends (Ctrl-C, memory exhausted in the runtime), no
  // temporary file of the run stays; after a complete run there is none.
  dos::SetExitHook(RemoveTemporaryFiles);
}

void ExitProcess(int status) { dos::Terminate(status); }

void DeferInterrupts() { zarlo_interrupts_deferred = zarlo_interrupts_deferred + 1; }

bool InterruptPending() { return zarlo_interrupt_pending != 0; }

void ResumeInterrupts() {
  if (zarlo_interrupts_deferred != 0) zarlo_interrupts_deferred = zarlo_interrupts_deferred - 1;
  if (zarlo_interrupts_deferred == 0 && zarlo_interrupt_pending != 0) DosCtrlBreak();
}

}  // namespace host
