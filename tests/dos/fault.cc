// FAULT: runs a DOS program with one of its file calls failed, or with a
// Ctrl-C at it, for the DOS suite's walks over every file call of a run
// (those of src/host/commit_steps-dos.cc and the rest of the DOS host).
//
//   FAULT MODE N PROGRAM [ARGUMENTS]
//
// Counts the program's INT 21h file calls (AH 3Ch to 41h, 43h, 56h, 57h,
// 5Bh, 68h: create, open, close, read, write, delete, attributes, rename,
// date and time, create new, commit) and, at the Nth:
//   MODE F  fails it with "access denied" (05h) without making it;
//   MODE C  runs INT 23h first, as DOS does when it notices Ctrl-C on
//           entry to a call, then makes the call if the handler returns.
//   MODE Ehh  fails it with DOS error hh (hexadecimal) without making it;
//   MODE Khh  calls the program's critical-error handler (INT 24h) with
//           hh in the low byte of DI (57h in the high byte, which DOS
//           leaves undefined) and fails the call with "path not found"
//           (03h), as FreeDOS does once the handler answers Fail. Any
//           other answer ends the program at once with status 12: with
//           the error still there, Retry would ask again for ever, and
//           Ignore or Abort would not fail the call.
//   MODE L  fails nothing: writes a line on standard output, after the
//           program's, for each date and time call (AH=57h) it made:
//           "57 AL BX CX DX" in hexadecimal, what a get (AL 0) gave and
//           what a set (AL 1) asked for (the first 8).
//   MODE H  fails nothing: closes handle N (0, 1 or 2) before it runs the
//           program, as a parent may, and refuses a write (05h) to a
//           handle opened read-only (AH=3Dh, AL=0) and an open for
//           writing of a read-only file, as FreeDOS does and DOSBox's
//           floppy images do not (N above 2: no handle closed).
//   MODE T  fails nothing: the first N times the program creates a file
//           (AH 3Ch, 5Bh) or asks for the attributes of one (AX=4300h)
//           whose name starts with "ZAR" (the program's temporary names)
//           and that does not exist, a file of that name holding "TAKEN"
//           is made first, as another node's run on a network would.
//           The BIOS tick count (0040:006Ch) is set to 1234h at each
//           INT 21h call, so that the names the program picks are known.
//   MODE S  counts only writes (AH=40h) to handles 5 and up, and makes the
//           Nth write one byte shorter than asked, without an error, as
//           DOS does when the disk is full.
//   MODE O  fails nothing: the trace below alone (N is not used).
//   MODE R  fails the Nth call as MODE F does, and every rename (AH=56h)
//           after it: a disk that lets nothing be moved once a step of
//           the commit failed, so that its undo fails too.
//   MODE Wpath  fails nothing: just before the Nth call, another program
//           changes the file `path` (a DOS path after the W): "CHANGED"
//           and CR LF at its end, the file made where there is none. The
//           trace shows "CHANGE path" there.
// MODE F, C, E, K or R followed by '+' (F+, E01+), and MODES O and W, also trace
// the run (fault_trace.h): every file call and its result, written on
// standard output after the program's, then "CTRLC RETURNED" when the
// program's INT 23h handler returned, "CTRLC ENDED" when it did not; and
// a rename or removal of any file the program holds open is refused with
// "access denied", as DOS does with SHARE loaded (DOSBox and FreeDOS
// without SHARE rename and delete open files).
// The status is the program's, plus 8 when the Nth call never came (the
// run made fewer file calls).
#include <stdint.h>
#include <string.h>

#include "dos.h"
#include "fault_trace.h"

extern "C" {
// Read and written through CS by the hook, which runs in the program's
// INT 21h calls with the program's own segments.
volatile uint16_t fault_countdown = 0;
volatile uint8_t fault_mode = 0;
volatile uint8_t fault_fired = 0;
uint8_t fault_readonly[20];  // mode H: 1 for a handle opened read-only
uint16_t fault_log[8][4];  // AL, BX, CX, DX of each date and time call
volatile uint16_t fault_log_count = 0;
volatile uint16_t fault_code = 5;  // the error of modes F and E, the code of K
volatile uint8_t fault_tracing = 0;
volatile uint8_t fault_busy = 0;  // in FaultTrace: its own calls go straight to DOS
volatile uint8_t fault_ctrl_c_returned = 0;
uint16_t fault_user_ss;
uint32_t fault_user_esp;
alignas(4) char fault_stack[2048];  // FaultTrace's; the hook sets ESP to its end
static_assert(sizeof fault_stack == 2048, "the hook below starts the stack at fault_stack+2048");
uint16_t fault_old21[2];  // offset, segment
// The files the program created with AH=5Bh and has not closed: a handle
// (0: a free slot) and the name it was created under.
constexpr int kOpenSlots = 4;
constexpr int kOpenNameBytes = 128;
struct OpenFile {
  uint16_t handle;
  char name[kOpenNameBytes];
} __attribute__((packed));
OpenFile fault_open[kOpenSlots];
static_assert(sizeof(OpenFile) == 130 && kOpenSlots == 4, "the hook below walks 4 slots of 130 bytes");
// The stack of the EXEC call, which DOS may not give back.
uint32_t fault_saved_esp;
uint16_t fault_saved_ss;
uint8_t fault_exec_carry;
extern char fault_hook[];
}

// The hook. Besides the fault, it does what SHARE does and neither DOSBox
// nor FreeDOS without it does: a file that is still open is neither removed
// nor renamed (05h, access denied), so a program that forgets to close a
// file first finds out here too. Only the files made with AH=5Bh, by the
// name they were made under, are followed; tracing (FaultTrace) follows
// every handle by the name DOS gives its file.
asm(R"(
  .text
  .globl fault_hook
fault_hook:
  cmpb $0, %cs:fault_busy
  je 0f
  ljmpw *%cs:fault_old21
0:
  cmpb $0, %cs:fault_tracing
  je fault_modes
  movb $0, %cs:fault_pending
  movb $0, %cs:fault_phase
  call fault_enter
  cmpb $0, %cs:fault_verdict
  je fault_modes
  movw %cs:fault_frame, %ax  # refused: the file is open
  stc
  jmp fault_return
fault_modes:
  cmpb $0x52, %cs:fault_mode   # mode R: once the Nth call failed, every rename fails
  jne 0f
  cmpb $0, %cs:fault_fired
  je 0f
  cmpb $0x56, %ah
  jne 0f
  jmp fault_denied
0:
  cmpb $0x54, %cs:fault_mode
  jne 0f
  jmp fault_take
0:
  cmpb $0x48, %cs:fault_mode
  jne 0f
  jmp fault_strict
0:
  cmpb $0x53, %cs:fault_mode
  jne 0f
  jmp fault_short
0:
  cmpb $0x3c, %ah
  jb 2f
  cmpb $0x41, %ah
  jbe 1f
  cmpb $0x43, %ah
  je 1f
  cmpb $0x56, %ah
  je 1f
  cmpb $0x57, %ah
  je 1f
  cmpb $0x5b, %ah
  je 1f
  cmpb $0x68, %ah
  jne 2f
1:
  decw %cs:fault_countdown
  jnz 2f
  movb $1, %cs:fault_fired
  cmpb $0x43, %cs:fault_mode
  je 3f
  cmpb $0x4b, %cs:fault_mode
  je fault_critical
  movw %cs:fault_code, %ax
  stc
  jmp fault_return
fault_critical:            # the program's INT 24h handler, as DOS calls it
  pushw %di
  pushw %es
  pushw %ax
  xorw %di, %di
  movw %di, %es
  movw %cs:fault_code, %di
  orw $0x5700, %di
  pushfw
  lcallw *%es:0x90
  cmpb $3, %al             # Fail: the call fails
  je 6f
  movw $0x4c0c, %ax        # Ignore, Retry or Abort: the program ends here, 12
  pushfw
  lcallw *%cs:fault_old21
6:
  popw %ax
  popw %es
  popw %di
  movw $3, %ax
  stc
  jmp fault_return
fault_denied:
  movw $5, %ax
  stc
fault_return:              # back to the caller with the carry flag as it is
  pushfw
  cmpb $0, %cs:fault_pending
  je 5f
  popfw
  movb $1, %cs:fault_phase   # the traced call's result
  call fault_enter
  pushfw
5:
  popfw
  pushw %bp
  movw %sp, %bp
  jc 4f
  andb $0xfe, 6(%bp)
  popw %bp
  iretw
4:
  orb $1, 6(%bp)
  popw %bp
  iretw
3:
  int $0x23
  movb $1, %cs:fault_ctrl_c_returned
2:
fault_common:              # the call made, files made and closed followed
  cmpb $0x57, %ah
  jne 0f
  jmp fault_date
0:
  cmpb $0x5b, %ah
  je fault_create
  cmpb $0x3e, %ah
  je fault_close
  cmpb $0x41, %ah
  je fault_check
  cmpb $0x56, %ah
  je fault_check
fault_chain:
  cmpb $0, %cs:fault_pending
  jne 1f
  ljmpw *%cs:fault_old21
1:
  pushfw
  lcallw *%cs:fault_old21
  jmp fault_return

# FaultTrace with the registers in fault_frame, on FAULT's own stack and
# segments; every register and flag kept.
fault_enter:
  pushfw
  movw %ax, %cs:fault_frame
  movw %bx, %cs:fault_frame+2
  movw %cx, %cs:fault_frame+4
  movw %dx, %cs:fault_frame+6
  movw %si, %cs:fault_frame+8
  movw %di, %cs:fault_frame+10
  movw %ds, %cs:fault_frame+12
  movw %es, %cs:fault_frame+14
  setc %cs:fault_frame+16
  pushal
  pushw %ds
  pushw %es
  pushw %fs
  pushw %gs
  movb $1, %cs:fault_busy
  movw %ss, %cs:fault_user_ss
  movl %esp, %cs:fault_user_esp
  movw %cs, %ax
  movw %ax, %ss
  movl $fault_stack+2048, %esp
  movw %ax, %ds
  movw %ax, %es
  cld
  calll FaultTrace
  movw %cs:fault_user_ss, %ss
  movl %cs:fault_user_esp, %esp
  movb $0, %cs:fault_busy
  popw %gs
  popw %fs
  popw %es
  popw %ds
  popal
  popfw
  ret

fault_check:               # DS:DX names a file: refused while it is open
  pushw %ax
  pushw %bx
  pushw %cx
  pushw %si
  pushw %di
  movw $fault_open, %di
  movw $4, %cx
5:
  cmpw $0, %cs:(%di)
  je 7f
  movw %dx, %si
  leaw 2(%di), %bx
6:
  movb (%si), %al
  cmpb %cs:(%bx), %al
  jne 7f
  incw %si
  incw %bx
  testb %al, %al
  jnz 6b
  popw %di
  popw %si
  popw %cx
  popw %bx
  popw %ax
  jmp fault_denied
7:
  addw $130, %di
  loop 5b
  popw %di
  popw %si
  popw %cx
  popw %bx
  popw %ax
  jmp fault_chain

fault_create:              # made, then followed with its name
  pushfw
  lcallw *%cs:fault_old21
  jc fault_return
  pushw %ax
  pushw %cx
  pushw %si
  pushw %di
  movw $fault_open, %di
  movw $4, %cx
5:
  cmpw $0, %cs:(%di)
  je 6f
  addw $130, %di
  loop 5b
  jmp 8f
6:
  movw %ax, %cs:(%di)
  movw %dx, %si
  movw $127, %cx
7:
  movb (%si), %al
  movb %al, %cs:2(%di)
  incw %si
  incw %di
  testb %al, %al
  loopnz 7b
8:
  popw %di
  popw %si
  popw %cx
  popw %ax
  clc
  jmp fault_return

fault_close:               # closed: no longer followed
  pushfw
  lcallw *%cs:fault_old21
  jc fault_return
  pushw %cx
  pushw %di
  movw $fault_open, %di
  movw $4, %cx
5:
  cmpw %bx, %cs:(%di)
  jne 6f
  movw $0, %cs:(%di)
6:
  addw $130, %di
  loop 5b
  popw %di
  popw %cx
  clc
  jmp fault_return

fault_short:               # mode S: the Nth write to a file, one byte short
  cmpb $0x40, %ah
  jne 9f
  cmpw $5, %bx
  jb 9f
  decw %cs:fault_countdown
  jnz 9f
  movb $1, %cs:fault_fired
  jcxz 9f
  decw %cx
  pushfw
  lcallw *%cs:fault_old21
  incw %cx
  jmp fault_return
9:
  jmp fault_common

fault_strict:              # mode H: read-only handles followed
  cmpb $0x40, %ah
  je 1f
  cmpb $0x3d, %ah
  je 2f
  cmpb $0x46, %ah
  je 3f
  cmpb $0x3e, %ah
  je 4f
  jmp fault_common
1:                         # a write: refused on a read-only handle
  cmpw $20, %bx
  jae 5f
  pushw %si
  movw %bx, %si
  cmpb $0, %cs:fault_readonly(%si)
  popw %si
  je 5f
  movw $5, %ax
  stc
  jmp fault_return
5:
  jmp fault_common
2:                         # an open: for writing refused on a read-only
  testb $3, %al            # file, the handle marked by its access
  jz 6f
  pushw %ax
  pushw %cx
  movw $0x4300, %ax
  pushfw
  lcallw *%cs:fault_old21
  jc 1f
  testb $1, %cl
  jz 1f
  popw %cx
  popw %ax
  movw $5, %ax
  stc
  jmp fault_return
1:
  popw %cx
  popw %ax
6:
  pushw %bx
  movb %al, %bl
  pushfw
  lcallw *%cs:fault_old21
  jc 7f
  andb $3, %bl
  cmpw $20, %ax
  jae 8f
  pushw %si
  movw %ax, %si
  movb $0, %cs:fault_readonly(%si)
  cmpb $0, %bl
  jne 9f
  movb $1, %cs:fault_readonly(%si)
9:
  popw %si
8:
  popw %bx
  clc
  jmp fault_return
7:
  popw %bx
  stc
  jmp fault_return
3:                         # a forced duplicate: CX takes BX's mark
  pushfw
  lcallw *%cs:fault_old21
  jnc 9f
  jmp fault_return
9:
  cmpw $20, %bx
  jae 8f
  cmpw $20, %cx
  jae 8f
  pushw %si
  pushw %ax
  movw %bx, %si
  movb %cs:fault_readonly(%si), %al
  movw %cx, %si
  movb %al, %cs:fault_readonly(%si)
  popw %ax
  popw %si
8:
  clc
  jmp fault_return
4:                         # a close: the mark goes
  cmpw $20, %bx
  jae 5f
  pushw %si
  movw %bx, %si
  movb $0, %cs:fault_readonly(%si)
  popw %si
5:
  jmp fault_common

fault_take:                # mode T: a free ZAR name is taken first
  pushw %ds                # the BIOS tick count held at 1234h
  pushw %ax
  movw $0x40, %ax
  movw %ax, %ds
  movw $0x1234, 0x6c
  popw %ax
  popw %ds
  cmpw $0, %cs:fault_countdown
  je 9f
  cmpb $0x5b, %ah
  je 1f
  cmpb $0x3c, %ah
  je 1f
  cmpw $0x4300, %ax
  je 1f
  jmp 9f
1:
  pushw %ax
  pushw %bx
  pushw %cx
  pushw %dx
  pushw %si
  movw %dx, %si            # the leaf: after the last '\' or ':'
  movw %dx, %bx
2:
  movb (%si), %al
  testb %al, %al
  jz 3f
  incw %si
  cmpb $0x5c, %al
  je 4f
  cmpb $0x3a, %al
  jne 2b
4:
  movw %si, %bx
  jmp 2b
3:
  cmpb $0x5a, (%bx)
  jne 8f
  cmpb $0x41, 1(%bx)
  jne 8f
  cmpb $0x52, 2(%bx)
  jne 8f
  movw $0x5b00, %ax        # made only where the name is free
  xorw %cx, %cx
  pushfw
  lcallw *%cs:fault_old21
  jc 8f
  decw %cs:fault_countdown
  movw %ax, %bx
  pushw %ds
  pushw %cs
  popw %ds
  movw $fault_taken, %dx
  movw $5, %cx
  movb $0x40, %ah
  pushfw
  lcallw *%cs:fault_old21
  popw %ds
  movb $0x3e, %ah
  pushfw
  lcallw *%cs:fault_old21
8:
  popw %si
  popw %dx
  popw %cx
  popw %bx
  popw %ax
9:
  jmp fault_common
fault_taken:
  .ascii "TAKEN"

fault_date:                # AH=57h: a set logged before, a get after
  cmpb $1, %al
  jne 1f
  call fault_record
  jmp fault_chain
1:
  pushfw
  lcallw *%cs:fault_old21
  jc 3f
  pushw %ax
  movb $0, %al
  call fault_record
  popw %ax
  clc
3:
  jmp fault_return

fault_record:              # AL, BX, CX, DX into the next entry of fault_log
  pushw %di
  cmpw $8, %cs:fault_log_count
  jae 2f
  movw %cs:fault_log_count, %di
  shlw $3, %di
  addw $fault_log, %di
  movb %al, %cs:(%di)
  movb $0, %cs:1(%di)
  movw %bx, %cs:2(%di)
  movw %cx, %cs:4(%di)
  movw %dx, %cs:6(%di)
  incw %cs:fault_log_count
2:
  popw %di
  ret
)");

namespace {

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile("movw %w1, %%fs\n\tmovw %w0, %%fs:(%k2)"
               :
               : "r"(value), "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
}

// INT 21h's vector, set with interrupts off.
void SetInt21(uint16_t offset, uint16_t segment) {
  asm volatile("cli");
  PokeWord(0, 0x21 * 4, offset);
  PokeWord(0, 0x21 * 4 + 2, segment);
  asm volatile("sti");
}

struct ExecBlock {
  uint16_t environment;  // 0: a copy of this program's
  uint16_t tail_offset, tail_segment;
  uint16_t fcb1_offset, fcb1_segment;
  uint16_t fcb2_offset, fcb2_segment;
} __attribute__((packed));

// INT 21h AX=4B00h with every register and the stack kept across it.
bool Exec(const char* program, ExecBlock* block) {
  uint16_t ax = 0x4B00;
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movl %%esp, %%cs:fault_saved_esp\n\t"
      "movw %%ss, %%cs:fault_saved_ss\n\t"
      "int $0x21\n\t"
      "setc %%cs:fault_exec_carry\n\t"
      "cli\n\t"
      "movw %%cs:fault_saved_ss, %%ss\n\t"
      "movl %%cs:fault_saved_esp, %%esp\n\t"
      "sti\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popl %%ebp"
      : "+a"(ax)
      : "d"(program), "b"(block)
      : "ecx", "esi", "edi", "memory", "cc");
  return fault_exec_carry == 0;
}

char g_tail[128];

void PrintLine(const char* text) {
  dos::Registers w;
  w.ax = 0x4000;
  w.bx = 1;
  w.cx = static_cast<uint16_t>(strlen(text));
  w.dx = dos::Near(text);
  dos::Int21(w);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const char mode = argv[1][0];
  char* const last = argv[1] + strlen(argv[1]) - 1;
  const bool traced_mode = memchr("FCEKR", mode, 5) != nullptr;
  const bool trace = mode == 'O' || mode == 'W' || (traced_mode && last > argv[1] && *last == '+');
  if (trace && traced_mode) *last = '\0';
  if (memchr("FCEKSLHTORW", mode, 11) == nullptr) return 2;
  if (mode == 'W') {
    const size_t length = strlen(argv[1] + 1);
    if (length == 0 || length >= sizeof fault_change_path) return 2;
    memcpy(fault_change_path, argv[1] + 1, length + 1);
  }
  fault_mode = static_cast<uint8_t>(mode);
  fault_tracing = trace ? 1 : 0;
  if (mode == 'E' || mode == 'K') {
    unsigned code = 0;
    const char* digit = argv[1] + 1;
    for (; *digit != '\0'; ++digit) {
      const char* hex = static_cast<const char*>(memchr("0123456789ABCDEF", *digit, 16));
      if (hex == nullptr) return 2;
      code = code * 16 + static_cast<unsigned>(hex - "0123456789ABCDEF");
    }
    if (digit == argv[1] + 1 || code > 0xFF) return 2;
    fault_code = static_cast<uint16_t>(code);
  }
  unsigned n = 0;
  for (const char* digit = argv[2]; *digit >= '0' && *digit <= '9'; ++digit)
    n = n * 10 + static_cast<unsigned>(*digit - '0');
  if ((n == 0 && mode != 'H' && mode != 'T' && mode != 'O') || n > 0xFFFF) return 2;
  // L, H, O and W: never the Nth (W's change is the trace's).
  fault_countdown =
      static_cast<uint16_t>(mode == 'L' || mode == 'H' || mode == 'O' || mode == 'W' ? 0xFFFF : n);
  if (mode == 'W') fault_change_at = static_cast<uint16_t>(n);

  // The tail: a blank, the arguments after the program joined by blanks, CR.
  uint8_t length = 0;
  for (int i = 4; i < argc; ++i) {
    const size_t size = strlen(argv[i]);
    if (length + 1 + size > 126) return 2;
    g_tail[1 + length++] = ' ';
    memcpy(g_tail + 1 + length, argv[i], size);
    length = static_cast<uint8_t>(length + size);
  }
  g_tail[0] = static_cast<char>(length);
  g_tail[1 + length] = '\r';

  uint16_t segment;  // the program's, which is also its PSP's
  asm("movw %%cs, %0" : "=r"(segment));
  ExecBlock block = {0, dos::Near(g_tail), segment, 0x5C, segment, 0x6C, segment};
  fault_old21[0] = dos::PeekWord(0, 0x21 * 4);
  fault_old21[1] = dos::PeekWord(0, 0x21 * 4 + 2);
  SetInt21(dos::Near(fault_hook), segment);
  if (mode == 'H' && n <= 2) {
    dos::Registers c;
    c.ax = 0x3E00;
    c.bx = static_cast<uint16_t>(n);
    dos::Int21(c);
  }
  const bool started = Exec(argv[3], &block);
  SetInt21(fault_old21[0], fault_old21[1]);
  if (!started) return 3;
  dos::Registers r;
  r.ax = 0x4D00;  // the program's status
  dos::Int21(r);
  const int status = r.ax & 0xFF;
  if (trace) {
    fault_trace::Print();
    if (mode == 'C' && fault_fired) PrintLine(fault_ctrl_c_returned ? "CTRLC RETURNED\r\n" : "CTRLC ENDED\r\n");
  }
  if (mode == 'L') {
    for (uint16_t entry = 0; entry < fault_log_count; ++entry) {
      char line[] = "57 00 0000 0000 0000\r\n";
      const char* hex = "0123456789ABCDEF";
      line[3] = hex[(fault_log[entry][0] >> 4) & 15];
      line[4] = hex[fault_log[entry][0] & 15];
      for (int field = 1; field < 4; ++field)
        for (int digit = 0; digit < 4; ++digit)
          line[6 + (field - 1) * 5 + digit] = hex[(fault_log[entry][field] >> (12 - 4 * digit)) & 15];
      dos::Registers w;
      w.ax = 0x4000;
      w.bx = 1;
      w.cx = sizeof line - 1;
      w.dx = dos::Near(line);
      dos::Int21(w);
    }
    return status;
  }
  if (mode == 'H' || mode == 'T' || mode == 'O') return status;
  return fault_fired ? status : status + 8;
}
