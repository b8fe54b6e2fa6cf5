// Ctrl-C and Ctrl-Break on DOS: the handler (INT 23h), deferred while lists
// are put in place, and the temporary files removed however the run ends.
#include "dos.h"
#include "host/commit_steps.h"
#include "host/dos_host.h"
#include "host/interrupts.h"

// The handler, entered through the vector set below; DOS restores it from
// the PSP when the program ends.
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

void InstallInterruptHandlers() {
  SetVector(0x23, zarlo_ctrl_break);
  // However the process ends (Ctrl-C, memory exhausted in the runtime), no
  // temporary file of the run stays; after a complete run there is none.
  dos::SetExitHook(RemoveTemporaryFiles);
}

void RemoveTemporaryFiles() {
  // The run ends here: the file it reads is closed too, none is left open.
  CloseOpenFiles();
  for (TempSlot& slot : temp_slots) {
    if (!slot.used) continue;
    CloseSlot(&slot);
    int ignored = 0;
    Delete(slot.name, ignored);
    slot.used = false;
  }
}

void DeferInterrupts() { zarlo_interrupts_deferred = zarlo_interrupts_deferred + 1; }

bool InterruptPending() { return zarlo_interrupt_pending != 0; }

void ResumeInterrupts() {
  if (zarlo_interrupts_deferred != 0) zarlo_interrupts_deferred = zarlo_interrupts_deferred - 1;
  if (zarlo_interrupts_deferred == 0 && zarlo_interrupt_pending != 0) DosCtrlBreak();
}

}  // namespace host
