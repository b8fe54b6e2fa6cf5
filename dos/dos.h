// ZARLO's DOS runtime: the calls into DOS and the BIOS that the host layer
// builds on. The program is a tiny-model .COM: code, data and stack share
// one 64 KB segment with the PSP (CS = DS = ES = SS).
#ifndef ZARLO_DOS_DOS_H_
#define ZARLO_DOS_DOS_H_

#include <stddef.h>
#include <stdint.h>

// The texts the start-up and the runtime show, in the program's language.
#include "texts/dos_texts.h"

namespace dos {

/// The registers an INT call reads and sets; `carry` is the carry flag on
/// return, which DOS sets on failure (the error code is then in `ax`).
struct Registers {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint16_t si = 0;
  uint16_t di = 0;
  bool carry = false;
};

/// INT 21h (DOS) and INT 10h (video BIOS). Pointers passed in registers are
/// offsets in the program's segment. A DOS call failed by the critical-error
/// handler returns its cause as DOS's extended error (13h + the code in
/// zarlo_critical_code) rather than the call's own code.
void Int21(Registers& registers);
void Int10(Registers& registers);

/// Has DOS write a file's buffers and directory entry to the disk (INT 21h
/// AH=68h, DOS 3.3 and later): 0 when it did, or where this DOS has no such
/// call (older versions, a network drive that lacks it); else DOS's error.
int CommitFile(uint16_t handle);

/// Offset of an object in the program's segment, for a register.
inline uint16_t Near(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

/// Memory outside the program's segment (the environment, the BIOS data
/// area, video memory).
uint8_t PeekByte(uint16_t segment, uint16_t offset);
uint16_t PeekWord(uint16_t segment, uint16_t offset);

/// Runs before the process ends through Terminate (set by the host layer,
/// which removes its temporary files there). Never called twice.
void SetExitHook(void (*hook)());

/// Ends the process with `status` (INT 21h AH=4Ch), after the exit hook.
[[noreturn]] void Terminate(int status);

/// Writes `text` on handle 2 and ends the process with status 1: the
/// runtime's own failures (memory exhausted, a library invariant broken).
[[noreturn]] void Fail(const char* text);

}  // namespace dos

// The critical-error handler (INT 24h) stores the low byte of DI there, the
// critical error's code (0 write-protected ... 0Ch general failure); Int21
// sets it to FFFFh before each call.
extern "C" volatile uint16_t zarlo_critical_code;


namespace dos {

/// The bytes of the stack never written since the start, for the test build
/// that reports the stack's high-water mark.
size_t StackSize();
size_t StackUntouched();

/// The heap's size and the most of it in use at any time.
size_t HeapSize();
size_t HeapPeak();

}  // namespace dos

#endif  // ZARLO_DOS_DOS_H_
