// The INT layer: one inline-assembly wrapper per interrupt, and far reads.
#include "dos.h"

volatile uint16_t zarlo_critical_code = 0xFFFF;  // declared extern "C" in dos.h

namespace dos {

// The interrupt number is part of the instruction, so each interrupt gets its
// own copy of the wrapper. 16-bit registers are enough for every call made;
// the carry flag comes back through SETC.
#define ZARLO_DOS_INT_WRAPPER(name, number)                                            \
  void name(Registers& r) {                                                           \
    uint8_t carry;                                                                    \
    asm volatile("int $" #number "\n\tsetc %b6"                                       \
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di), \
                   "=m"(carry)                                                        \
                 :                                                                    \
                 : "cc", "memory");                                                   \
    r.carry = carry != 0;                                                             \
  }

ZARLO_DOS_INT_WRAPPER(CallInt21, 0x21)
ZARLO_DOS_INT_WRAPPER(Int10, 0x10)

#undef ZARLO_DOS_INT_WRAPPER

namespace {

constexpr uint16_t kNoCriticalError = 0xFFFF;
// DOS's extended error for the first critical error, 13h (write-protected
// disk) to 1Fh (general failure).
constexpr uint16_t kFirstCriticalError = 0x13;
// A printer out of paper would be 1Ch, which FreeDOS also returns for a
// full disk: it gets a code of its own, outside DOS's byte.
constexpr uint16_t kOutOfPaper = 0x09;
constexpr uint16_t kOutOfPaperError = 0x100 + kFirstCriticalError + kOutOfPaper;

}  // namespace

void Int21(Registers& r) {
  zarlo_critical_code = kNoCriticalError;
  CallInt21(r);
  if (!r.carry) return;
  // A call failed by the critical-error handler returns 53h, or on some
  // kernels a plain "path not found": its cause, a drive not ready or a
  // write-protected disk, is the code the handler was given.
  if (zarlo_critical_code == kOutOfPaper)
    r.ax = kOutOfPaperError;
  else if (zarlo_critical_code <= 0x0C)
    r.ax = static_cast<uint16_t>(kFirstCriticalError + zarlo_critical_code);
}

int CommitFile(uint16_t handle) {
  // AH=30h: AL the major version, AH the minor.
  static int8_t has_commit = -1;
  if (has_commit < 0) {
    Registers v;
    v.ax = 0x3000;
    Int21(v);
    has_commit = (v.ax & 0xFF) > 3 || ((v.ax & 0xFF) == 3 && (v.ax >> 8) >= 30);
  }
  if (has_commit == 0) return 0;
  Registers r;
  r.ax = 0x6800;
  r.bx = handle;
  Int21(r);
  constexpr uint16_t kInvalidFunction = 0x01;
  return !r.carry || r.ax == kInvalidFunction ? 0 : r.ax;
}

// FS is free in this program (the compiler uses DS, ES and SS only), so far
// reads go through it and nothing has to be restored.
uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

}  // namespace dos
