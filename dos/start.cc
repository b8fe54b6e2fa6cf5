// Start-up and end of a ZARLO .COM program: checks for a 386 or later, DOS
// 3.0 or later and that DOS gave the program its whole 64 KB segment, moves
// the stack to the top of it, zeroes the BSS,
// runs the static constructors, copies the environment, splits the command
// tail into arguments and calls main().
#include <stdlib.h>
#include <string.h>

#include "dos.h"

// Addresses the linker script defines (dos/com.ld).
extern "C" {
extern char __bss_start[];
extern char __bss_end[];
extern char __stack_limit[];
extern char __stack_top[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
// The PSP, at offset 0 of the segment: read through a symbol, so that the
// compiler sees an object rather than a null pointer.
extern volatile uint8_t __psp[256];
}

int main(int argc, char** argv);

namespace {

// Written over the stack at start; whatever still holds it at the end was
// never used.
constexpr uint8_t kStackFill = 0xA5;
// Room left below the stack pointer while the stack is filled.
constexpr size_t kFillMargin = 64;

// DOS gives a command tail of at most 127 characters, so at most 64
// arguments; argv[0] is the program's path from the environment.
constexpr int kMaxArguments = 66;
char g_tail[128];
char* g_argv[kMaxArguments + 1];
char g_no_name[] = "";

void (*g_exit_hook)() = nullptr;

// The lowest bytes of the stack, which must still hold the fill at the end.
constexpr size_t kStackGuard = 256;

#ifdef ZARLO_DOS_USAGE_REPORT
// How many times the program's interrupts are still deferred as it ends
// (the host's count, src/host/interrupts-dos.cc): a run that failed must have
// resumed every deferral, a complete one keeps the commit's.
extern "C" volatile uint8_t zarlo_interrupts_deferred __attribute__((weak));

// The test build: "stack USED SIZE", "heap PEAK SIZE" and "deferred N" in
// decimal, one line each, to the file that ZARLO_USAGE names.
char* Decimal(char* out, size_t value) {
  char digits[6];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

void ReportUsage() {
  const char* path = getenv("ZARLO_USAGE");
  if (path == nullptr) return;
  char line[64];
  char* end = line;
  memcpy(end, "stack ", 6);
  end = Decimal(end + 6, dos::StackSize() - dos::StackUntouched());
  *end++ = ' ';
  end = Decimal(end, dos::StackSize());
  memcpy(end, "\r\nheap ", 7);
  end = Decimal(end + 7, dos::HeapPeak());
  *end++ = ' ';
  end = Decimal(end, dos::HeapSize());
  memcpy(end, "\r\ndeferred ", 11);
  end = Decimal(end + 11, &zarlo_interrupts_deferred != nullptr ? zarlo_interrupts_deferred : 0);
  *end++ = '\r';
  *end++ = '\n';
  dos::Registers r;
  r.ax = 0x3C00;  // create or truncate
  r.dx = dos::Near(path);
  dos::Int21(r);
  if (r.carry) return;
  const uint16_t handle = r.ax;
  r = dos::Registers();
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = static_cast<uint16_t>(end - line);
  r.dx = dos::Near(line);
  dos::Int21(r);
  r = dos::Registers();
  r.ax = 0x3E00;
  r.bx = handle;
  dos::Int21(r);
}
#endif

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits the tail as DOS programs do: blanks separate arguments; a double
// quote starts or ends a quoted run, in which blanks are kept, and is itself
// dropped. Backslashes are ordinary characters (the path separator).
int SplitTail(char** argv, int first) {
  const size_t length = __psp[0x80] < 127 ? __psp[0x80] : 127;
  size_t in = 0;
  for (; in < length && __psp[0x81 + in] != '\r'; ++in) g_tail[in] = static_cast<char>(__psp[0x81 + in]);
  g_tail[in] = '\0';
  int argc = first;
  char* read = g_tail;
  while (argc < kMaxArguments) {
    while (IsBlank(*read)) ++read;
    if (*read == '\0') break;
    // The argument is written over its own text: it never grows.
    char* write = read;
    argv[argc++] = write;
    bool quoted = false;
    while (*read != '\0' && (quoted || !IsBlank(*read))) {
      if (*read == '"')
        quoted = !quoted;
      else
        *write++ = *read;
      ++read;
    }
    const bool more = *read != '\0';
    if (more) ++read;
    *write = '\0';
    if (!more) break;
  }
  argv[argc] = nullptr;
  return argc;
}

}  // namespace

// Defined in libc.cc: takes a copy of the environment block into the heap.
void DosLoadEnvironment(uint16_t segment, char** program_path);

extern "C" [[noreturn]] void DosStart() {
  memset(__bss_start, 0, static_cast<size_t>(__bss_end - __bss_start));
  // Everything from the stack's limit up to just below the current frame.
  char* here = reinterpret_cast<char*>(__builtin_frame_address(0));
  memset(__stack_limit, kStackFill, static_cast<size_t>(here - kFillMargin - __stack_limit));
  for (void (**constructor)() = __init_array_start; constructor != __init_array_end; ++constructor)
    (*constructor)();
  char* program = g_no_name;
  DosLoadEnvironment(static_cast<uint16_t>(__psp[0x2C] | (__psp[0x2D] << 8)), &program);
  g_argv[0] = program;
  const int argc = SplitTail(g_argv, 1);
  exit(main(argc, g_argv));
}

namespace dos {

void SetExitHook(void (*hook)()) { g_exit_hook = hook; }

void Terminate(int status) {
  if (void (*hook)() = g_exit_hook) {
    g_exit_hook = nullptr;
    hook();
  }
#ifdef ZARLO_DOS_USAGE_REPORT
  ReportUsage();
#endif
  // A stack that grew into the heap has damaged it: never report success.
  if (StackUntouched() < kStackGuard) {
    static const char kOverrun[] = "stack overflow\r\n";
    Registers w;
    w.ax = 0x4000;
    w.bx = 2;
    w.cx = sizeof kOverrun - 1;
    w.dx = Near(kOverrun);
    Int21(w);
    status = 1;
  }
  Registers r;
  r.ax = static_cast<uint16_t>(0x4C00 | (status & 0xFF));
  Int21(r);
  __builtin_unreachable();
}

void Fail(const char* text) {
  Registers r;
  r.ax = 0x4000;
  r.bx = 2;
  r.cx = static_cast<uint16_t>(strlen(text));
  r.dx = Near(text);
  Int21(r);
  Terminate(1);
}

size_t StackSize() { return static_cast<size_t>(__stack_top - __stack_limit); }

size_t StackUntouched() {
  size_t untouched = 0;
  while (__stack_limit + untouched < __stack_top &&
         static_cast<uint8_t>(__stack_limit[untouched]) == kStackFill)
    ++untouched;
  return untouched;
}

}  // namespace dos

extern "C" void exit(int status) { dos::Terminate(status); }
extern "C" void abort() { dos::Fail("abnormal program termination\r\n"); }

// The entry point, at offset 100h. DOS has set CS = DS = ES = SS = PSP.
// Up to the 386 check only 8086 instructions run (.arch i8086 holds the
// assembler to them, and to short conditional jumps), so that an 8086, an
// 80186 or a 286 shows a line instead of running 386 code:
// - an 8086 or 80186 keeps FLAGS bits 12-15 set, whatever is popped;
// - a 286 in real mode keeps bits 12-14 (IOPL and NT) clear;
// - a 386 or later lets them change (in virtual-8086 mode IOPL stays as the
//   monitor set it, never all clear, so it passes too).
// Then DOS 3.0 or later, for the calls the host makes (AH=59h, 5Bh, 60h).
// A .COM owns all free memory, but only its own 64 KB segment is used: the
// block is shrunk to that, which also fails when DOS cannot give 64 KB.
// Each refusal is one line in the build's language on standard error and
// status 1 (DOS 1, which has neither, gets the line on the console).
asm(R"(
  .section .text.start,"ax",@progbits
  .code16
  .arch i8086
  .globl _start
_start:
  cld
  pushfw
  popw %ax
  movw %ax, %cx
  andw $0x0fff, %ax
  pushw %ax
  popfw
  pushfw
  popw %ax
  andw $0xf000, %ax
  cmpw $0xf000, %ax
  je 1f
  movw %cx, %ax
  orw $0x7000, %ax
  pushw %ax
  popfw
  pushfw
  popw %ax
  pushw %cx
  popfw
  testw $0x7000, %ax
  jz 1f
  movw $0x3000, %ax
  int $0x21
  movw $zarlo_text_needs_dos3, %si
  cmpb $3, %al
  jb 2f
  movw $0x1000, %bx
  movb $0x4a, %ah
  int $0x21
  movw $zarlo_text_needs_memory, %si
  jc 2f
  .arch generic32
  .code16gcc
  movl $__stack_top, %esp
  xorl %ebp, %ebp
  calll DosStart
  .code16
  .arch i8086
1:
  movw $zarlo_text_needs_386, %si
2:
  movw $0x3000, %ax
  int $0x21
  cmpb $2, %al
  jb 5f
  movw %si, %dx
3:
  cmpb $0, (%si)
  je 4f
  incw %si
  jmp 3b
4:
  movw %si, %cx
  subw %dx, %cx
  movw $2, %bx
  movb $0x40, %ah
  int $0x21
  movw $0x4c01, %ax
  int $0x21
5:
  lodsb
  testb %al, %al
  jz 6f
  movb %al, %dl
  movb $0x02, %ah
  int $0x21
  jmp 5b
6:
  int $0x20
  .arch generic32
  .code16gcc
  .text
)");
