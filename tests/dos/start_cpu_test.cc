// The DOS programs' first instructions on CPUs and DOS versions no emulator
// here offers: ZARLO.COM and ZARLOEN.COM are run from offset 100h by a small
// 8086 interpreter whose FLAGS behave as an 8086, a 286 in real mode or a 386
// (also in virtual-8086 mode) would, with a DOS that reports a chosen version
// and can or cannot give 64 KB. The interpreter knows 8086 instructions only:
// an instruction of a later CPU (a 66h or 67h prefix, 0Fh, PUSHA, ...) stops
// the run there. On an older CPU or DOS the program must show its line and
// end before any such instruction; on a 386 with DOS 3.0 and the memory it
// must reach its 386 code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "expected_texts.h"

namespace {

enum class Cpu { k8086, k286, k386, k386Virtual86 };

const char* CpuName(Cpu cpu) {
  switch (cpu) {
    case Cpu::k8086: return "8086";
    case Cpu::k286: return "286";
    case Cpu::k386: return "386";
    case Cpu::k386Virtual86: return "386 in V86 mode";
  }
  return "?";
}

// The rows of the test's table fill this in order as an aggregate: CPU, major version, minor
// version, memory. A field added in the middle would shift the values of every row.
struct Machine {
  Cpu cpu = Cpu::k386;
  int dos_major = 5, dos_minor = 0;
  bool memory = true;  // DOS can give 64 KB (AH=4Ah with BX=1000h succeeds)
};

// How a run ended.
enum class End {
  kExit,          // INT 21h AH=4Ch
  kInt20,         // INT 20h (DOS 1)
  kLaterCpu,      // an instruction the 8086 does not have
  kNotModelled,   // an 8086 instruction this interpreter does not know
  kDosCall,       // a DOS call the start-up has no business making
  kRunaway,       // too many instructions
};

// Lets a failed comparison of two End values print words instead of a number. The names are looked
// up by the enumerator's value, so a new enumerator needs its name at the same position in the
// list.
std::ostream& operator<<(std::ostream& out, End end) {
  static const char* const kNames[] = {"exit (AH=4Ch)", "INT 20h", "an instruction of a later CPU",
                                       "an instruction not modelled", "an unexpected DOS call",
                                       "no end"};
  return out << kNames[static_cast<int>(end)];
}

// What one run leaves for the test to check. The defaults stand for "did not happen": status stays
// -1 unless the program ends through AH=4Ch, so an expected status of 1 cannot be met by accident.
struct Outcome {
  End end = End::kRunaway;
  int status = -1;
  // Set before each instruction is fetched, so it names the first byte of the instruction that
  // ended the run, not the byte after it.
  std::uint16_t ip = 0;           // where the run stopped
  std::string standard_error;     // AH=40h on handle 2
  std::string other_handles;      // AH=40h on any other handle
  std::string console;            // AH=02h
  std::vector<int> dos_calls;     // AH of each INT 21h
  bool asked_for_segment = false; // AH=4Ah with BX=1000h
};

class Interpreter {
 public:
  // Builds the one 64 KB segment a .COM program sees. Segment registers are not modelled: code,
  // data and stack share memory_, and all addresses are 16-bit, so they wrap instead of leaving
  // the vector. Bytes of the image that would fall past the end of the segment are dropped.
  Interpreter(const std::string& image, const Machine& machine) : machine_(machine), memory_(65536) {
    for (std::size_t i = 0; i < image.size() && 0x100 + i < memory_.size(); ++i)
      memory_[0x100 + i] = static_cast<std::uint8_t>(image[i]);
    memory_[0] = 0xCD;  // INT 20h at PSP:0, as DOS puts it
    memory_[1] = 0x20;
    ip_ = 0x100;
    // The word at FFFEh is zero, as memory_ starts cleared. A RET with nothing else on the stack
    // therefore pops 0, continues at offset 0 and meets the INT 20h placed there, which ends the
    // run as kInt20.
    r_[kSp] = 0xFFFE;
    // At start IOPL is 0 in real mode and 3 under a V86 monitor here.
    flags_ = machine.cpu == Cpu::k8086 ? 0xF202 : machine.cpu == Cpu::k386Virtual86 ? 0x3202 : 0x0202;
  }

  // Steps until an instruction stops the run or the limit is reached, so a program caught in a
  // loop still gives an outcome. Registers, memory and outcome are not reset here: each run needs
  // its own Interpreter.
  Outcome Run() {
    for (int steps = 0; steps < 100000; ++steps) {
      outcome_.ip = ip_;
      if (!Step()) return outcome_;
    }
    outcome_.end = End::kRunaway;
    return outcome_;
  }

 private:
  // The order is the processor's own register numbering. Opcodes and ModRM bytes carry these
  // numbers in three bits and index r_ with them directly, so the enumerators must not be
  // reordered.
  enum { kAx, kCx, kDx, kBx, kSp, kBp, kSi, kDi };
  static constexpr std::uint16_t kCarry = 0x0001, kZero = 0x0040, kSign = 0x0080,
                                 kOverflow = 0x0800, kDirection = 0x0400;

  std::uint8_t Fetch() { return memory_[ip_++]; }
  std::uint16_t Fetch16() {
    // The low byte is fetched in a statement of its own because C++ does not fix the order of two
    // calls within one expression, and each Fetch moves ip_.
    const std::uint16_t low = Fetch();
    return static_cast<std::uint16_t>(low | (Fetch() << 8));
  }
  std::uint8_t Byte(std::uint16_t at) const { return memory_[at]; }
  std::uint16_t Word(std::uint16_t at) const {
    // The cast wraps the second byte's address: a word at FFFFh has its high byte at 0. Without it
    // the index would be 65536, one past the end of memory_.
    return static_cast<std::uint16_t>(memory_[at] | (memory_[static_cast<std::uint16_t>(at + 1)] << 8));
  }
  void SetWord(std::uint16_t at, std::uint16_t value) {
    memory_[at] = static_cast<std::uint8_t>(value);
    memory_[static_cast<std::uint16_t>(at + 1)] = static_cast<std::uint8_t>(value >> 8);
  }
  void Push(std::uint16_t value) {
    r_[kSp] = static_cast<std::uint16_t>(r_[kSp] - 2);
    SetWord(r_[kSp], value);
  }
  std::uint16_t Pop() {
    const std::uint16_t value = Word(r_[kSp]);
    r_[kSp] = static_cast<std::uint16_t>(r_[kSp] + 2);
    return value;
  }
  // Numbers 0 to 3 are the low halves AL, CL, DL, BL and 4 to 7 the high halves AH, CH, DH, BH of
  // the same four registers. So 5 reads r_[1] >> 8, which is CH.
  std::uint8_t Reg8(int index) const {
    return static_cast<std::uint8_t>(index < 4 ? r_[index] : r_[index - 4] >> 8);
  }
  void SetReg8(int index, std::uint8_t value) {
    if (index < 4)
      r_[index] = static_cast<std::uint16_t>((r_[index] & 0xFF00) | value);
    else
      r_[index - 4] = static_cast<std::uint16_t>((r_[index - 4] & 0x00FF) | (value << 8));
  }
  bool Flag(std::uint16_t flag) const { return (flags_ & flag) != 0; }
  void SetFlag(std::uint16_t flag, bool on) {
    flags_ = static_cast<std::uint16_t>(on ? flags_ | flag : flags_ & ~flag);
  }

  // What POPF leaves in FLAGS on each CPU.
  void PopFlags(std::uint16_t value) {
    // The top four bits tell the CPUs apart when a program pops a value and pushes FLAGS back.
    // Popping 0000h gives F002h on the 8086, where those bits are stuck at 1. Popping 7000h gives
    // 0002h on the 286, where they are stuck at 0, and 7002h on the 386. In V86 mode 7000h also
    // gives 7002h, but 0000h gives 3002h, so only bit 14 follows the program there.
    switch (machine_.cpu) {
      case Cpu::k8086: flags_ = static_cast<std::uint16_t>((value & 0x0FD5) | 0xF002); break;
      case Cpu::k286: flags_ = static_cast<std::uint16_t>((value & 0x0FD5) | 0x0002); break;
      case Cpu::k386: flags_ = static_cast<std::uint16_t>((value & 0x7FD5) | 0x0002); break;
      case Cpu::k386Virtual86:  // IOPL stays as the monitor set it
        flags_ = static_cast<std::uint16_t>((value & 0x4FD5) | (flags_ & 0x3000) | 0x0002);
        break;
    }
  }

  // Arithmetic and logic with the flags the conditional jumps here read.
  std::uint32_t Alu(int operation, std::uint32_t a, std::uint32_t b, bool wide) {
    const std::uint32_t mask = wide ? 0xFFFF : 0xFF, sign = wide ? 0x8000 : 0x80;
    std::uint32_t result = 0;
    bool carry = false, overflow = false;
    switch (operation) {
      case 0:  // ADD
        result = (a + b) & mask;
        carry = a + b > mask;
        overflow = ((a ^ result) & (b ^ result) & sign) != 0;
        break;
      case 1: result = a | b; break;
      case 4: result = a & b; break;
      case 5:  // SUB
      case 7:  // CMP
        result = (a - b) & mask;
        carry = b > a;
        overflow = ((a ^ b) & (a ^ result) & sign) != 0;
        break;
      case 6: result = a ^ b; break;
      default: return a;  // ADC, SBB: never met
    }
    // The logical operations leave both variables false, so they clear carry and overflow, as the
    // processor does.
    SetFlag(kCarry, carry);
    SetFlag(kOverflow, overflow);
    SetFlag(kZero, (result & mask) == 0);
    SetFlag(kSign, (result & sign) != 0);
    // CMP hands back the first operand, so callers can write the result to the destination for
    // every operation and CMP still changes nothing but flags.
    return operation == 7 ? a : result;
  }

  // The upper three bits of the code choose a test and the lowest bit inverts it. For 75h (JNZ)
  // the code is 5: test 2 reads the zero flag, and the odd code turns it round, so the jump is
  // taken when zero is clear.
  bool Condition(int code) const {
    bool holds = false;
    switch (code >> 1) {
      case 0: holds = Flag(kOverflow); break;
      case 1: holds = Flag(kCarry); break;
      case 2: holds = Flag(kZero); break;
      case 3: holds = Flag(kCarry) || Flag(kZero); break;
      case 4: holds = Flag(kSign); break;
      case 5: holds = false; break;  // parity: never tested here
      case 6: holds = Flag(kSign) != Flag(kOverflow); break;
      case 7: holds = Flag(kZero) || Flag(kSign) != Flag(kOverflow); break;
    }
    return (code & 1) ? !holds : holds;
  }

  // A ModRM operand: a register, or a 16-bit address.
  struct Operand {
    bool is_register;
    int index;
    std::uint16_t address;
    int reg;  // the ModRM reg field
  };
  // Fetches the ModRM byte and any displacement after it, so it must be called once per
  // instruction and before an immediate is fetched. With mod 0, rm 6 means a plain 16-bit address
  // instead of [BP]: 06h is followed by an address word, while 46h is [BP] plus a signed byte.
  Operand ModRm() {
    const std::uint8_t modrm = Fetch();
    const int mod = modrm >> 6, reg = (modrm >> 3) & 7, rm = modrm & 7;
    if (mod == 3) return {true, rm, 0, reg};
    static const int kBase[8][2] = {{kBx, kSi}, {kBx, kDi}, {kBp, kSi}, {kBp, kDi},
                                    {kSi, -1},  {kDi, -1},  {kBp, -1},  {kBx, -1}};
    std::uint16_t address = 0;
    if (mod == 0 && rm == 6) {
      address = Fetch16();
    } else {
      address = r_[kBase[rm][0]];
      if (kBase[rm][1] >= 0) address = static_cast<std::uint16_t>(address + r_[kBase[rm][1]]);
      if (mod == 1) address = static_cast<std::uint16_t>(address + static_cast<std::int8_t>(Fetch()));
      if (mod == 2) address = static_cast<std::uint16_t>(address + Fetch16());
    }
    return {false, 0, address, reg};
  }
  // Bytes come back zero-extended, which gives Alu the trimmed operands it relies on.
  std::uint32_t Read(const Operand& o, bool wide) const {
    if (o.is_register) return wide ? r_[o.index] : Reg8(o.index);
    return wide ? Word(o.address) : Byte(o.address);
  }
  void Write(const Operand& o, bool wide, std::uint32_t value) {
    if (o.is_register) {
      if (wide) r_[o.index] = static_cast<std::uint16_t>(value);
      else SetReg8(o.index, static_cast<std::uint8_t>(value));
    } else if (wide) {
      SetWord(o.address, static_cast<std::uint16_t>(value));
    } else {
      memory_[o.address] = static_cast<std::uint8_t>(value);
    }
  }

  // Always returns false, so that a handler can record the end and leave Step in one return
  // statement; Run takes false as the end of the run.
  bool Stop(End end) {
    outcome_.end = end;
    return false;
  }

  // Answers INT 21h directly, without an interrupt frame on the stack. The function number is
  // recorded before anything can refuse the call, so dos_calls also holds the call that stopped
  // the run. Functions without a case end the run.
  bool Dos() {
    const int function = r_[kAx] >> 8;
    outcome_.dos_calls.push_back(function);
    // Carry clear means success to the caller; only the refused AH=4Ah below sets it again.
    SetFlag(kCarry, false);
    switch (function) {
      case 0x02:
        outcome_.console += static_cast<char>(Reg8(kDx));
        return true;
      case 0x30:
        // The major version goes in AL and the minor in AH: DOS 3.30 is returned as 1E03h. A
        // program comparing the whole of AX would have the two the wrong way round.
        r_[kAx] = static_cast<std::uint16_t>(machine_.dos_major | (machine_.dos_minor << 8));
        return true;
      case 0x4A:
        if (r_[kBx] == 0x1000) outcome_.asked_for_segment = true;
        // A refusal follows DOS's convention: error 8 in AX and the largest possible size in BX,
        // in 16-byte paragraphs. 0C00h paragraphs are 48 KB, less than the 64 KB asked for with
        // 1000h.
        if (!machine_.memory) {
          SetFlag(kCarry, true);
          r_[kAx] = 8;
          r_[kBx] = 0x0C00;
        }
        return true;
      case 0x40: {
        // Handles came with DOS 2, so a program that writes through one on DOS 1 ends as an
        // unexpected call instead of having its text accepted. AH=4Ch is treated the same way
        // below.
        if (machine_.dos_major < 2) return Stop(End::kDosCall);
        std::string text;
        for (std::uint16_t i = 0; i < r_[kCx]; ++i)
          text += static_cast<char>(Byte(static_cast<std::uint16_t>(r_[kDx] + i)));
        (r_[kBx] == 2 ? outcome_.standard_error : outcome_.other_handles) += text;
        // AX equal to CX reports that everything was written; a smaller count would mean a full
        // disk to the caller.
        r_[kAx] = r_[kCx];
        return true;
      }
      case 0x4C:
        if (machine_.dos_major < 2) return Stop(End::kDosCall);
        outcome_.status = r_[kAx] & 0xFF;
        return Stop(End::kExit);
      default:
        return Stop(End::kDosCall);
    }
  }

  // Runs one instruction and returns whether the run goes on. Opcodes that hold a register or
  // condition number are matched by range first, the rest in the switch. Each branch must fetch
  // all of its instruction's bytes, or the next step would decode an operand as an opcode.
  bool Step() {
    const std::uint8_t op = Fetch();
    // Prefixes and opcodes of the 80186, 286 and 386.
    if (op == 0x0F || op == 0x66 || op == 0x67 || op == 0x64 || op == 0x65 ||
        (op >= 0x60 && op <= 0x6F) || op == 0xC0 || op == 0xC1 || op == 0xC8 || op == 0xC9)
      return Stop(End::kLaterCpu);
    if (op >= 0x40 && op <= 0x4F) {  // INC, DEC r16
      const int index = op & 7;
      // INC and DEC leave carry alone on the processor, but Alu sets it, so it is kept aside and
      // put back.
      const bool carry = Flag(kCarry);
      r_[index] = static_cast<std::uint16_t>(Alu(op < 0x48 ? 0 : 5, r_[index], 1, true));
      SetFlag(kCarry, carry);
      return true;
    }
    if (op >= 0x50 && op <= 0x57) {
      Push(r_[op & 7]);
      return true;
    }
    if (op >= 0x58 && op <= 0x5F) {
      r_[op & 7] = Pop();
      return true;
    }
    if (op >= 0x70 && op <= 0x7F) {
      // The displacement is fetched whether or not the jump is taken. That moves ip_ to the next
      // instruction, which is also the point the displacement counts from.
      const auto offset = static_cast<std::int8_t>(Fetch());
      if (Condition(op & 0x0F)) ip_ = static_cast<std::uint16_t>(ip_ + offset);
      return true;
    }
    if (op >= 0xB0 && op <= 0xB7) {
      SetReg8(op & 7, Fetch());
      return true;
    }
    if (op >= 0xB8 && op <= 0xBF) {
      r_[op & 7] = Fetch16();
      return true;
    }
    // The ALU's register and memory forms (00-3Bh), and AL/AX with an
    // immediate (04h, 05h, ... 3Dh).
    if (op < 0x40 && (op & 7) < 6 && (op >> 3) != 2 && (op >> 3) != 3) {
      // The opcode itself holds the form: bits 3 to 5 the operation, bit 1 the direction, bit 0
      // the width. 2Bh is operation 5 with both low bits set: SUB of a 16-bit register by a
      // register or memory word. 3Ch is operation 7 with low bits 4: CMP AL with an immediate
      // byte.
      const int operation = op >> 3;
      const bool wide = op & 1;
      if ((op & 7) >= 4) {
        const std::uint32_t value = wide ? Fetch16() : Fetch();
        const std::uint32_t result = Alu(operation, wide ? r_[kAx] : Reg8(kAx), value, wide);
        if (wide) r_[kAx] = static_cast<std::uint16_t>(result);
        else SetReg8(kAx, static_cast<std::uint8_t>(result));
        return true;
      }
      const Operand o = ModRm();
      const bool to_register = op & 2;
      const Operand reg{true, o.reg, 0, o.reg};
      const Operand& destination = to_register ? reg : o;
      const Operand& source = to_register ? o : reg;
      Write(destination, wide, Alu(operation, Read(destination, wide), Read(source, wide), wide));
      return true;
    }
    switch (op) {
      case 0x80:
      case 0x81:
      case 0x83: {
        const bool wide = op != 0x80;
        const Operand o = ModRm();
        std::uint32_t value = op == 0x81 ? Fetch16() : Fetch();
        // The byte is sign-extended to 16 bits and no further: FEh becomes FFFEh. Left as a 32-bit
        // negative number it would exceed Alu's mask and upset the carry.
        if (op == 0x83) value = static_cast<std::uint16_t>(static_cast<std::int8_t>(value));
        Write(o, wide, Alu(o.reg, Read(o, wide), value, wide));
        return true;
      }
      case 0x84:
      case 0x85: {
        const bool wide = op & 1;
        const Operand o = ModRm();
        // TEST is an AND whose result is thrown away; only the flags remain.
        Alu(4, Read(o, wide), wide ? r_[o.reg] : Reg8(o.reg), wide);
        return true;
      }
      case 0x88:
      case 0x89:
      case 0x8A:
      case 0x8B: {
        const bool wide = op & 1;
        const Operand o = ModRm();
        const Operand reg{true, o.reg, 0, o.reg};
        if (op & 2) Write(reg, wide, Read(o, wide));
        else Write(o, wide, Read(reg, wide));
        return true;
      }
      case 0x9C:
        Push(flags_);
        return true;
      case 0x9D:
        PopFlags(Pop());
        return true;
      case 0xA8:
        Alu(4, Reg8(kAx), Fetch(), false);
        return true;
      case 0xA9:
        Alu(4, r_[kAx], Fetch16(), true);
        return true;
      case 0xAC:
        SetReg8(kAx, Byte(r_[kSi]));
        r_[kSi] = static_cast<std::uint16_t>(r_[kSi] + (Flag(kDirection) ? -1 : 1));
        return true;
      case 0xCD: {
        const std::uint8_t number = Fetch();
        if (number == 0x20) return Stop(End::kInt20);
        if (number == 0x21) return Dos();
        return Stop(End::kDosCall);
      }
      case 0xE8: {
        const std::uint16_t offset = Fetch16();
        // ip_ is already past the three bytes of the CALL, so it is the return address. A call at
        // 0100h with offset 0010h pushes 0103h and goes to 0113h.
        Push(ip_);
        ip_ = static_cast<std::uint16_t>(ip_ + offset);
        return true;
      }
      case 0xC3:
        ip_ = Pop();
        return true;
      case 0xE9: {
        const std::uint16_t offset = Fetch16();
        // The 16-bit wrap makes backward jumps work with an unsigned offset: from 0103h, FFFDh
        // leads to 0100h.
        ip_ = static_cast<std::uint16_t>(ip_ + offset);
        return true;
      }
      case 0xEB: {
        const auto offset = static_cast<std::int8_t>(Fetch());
        ip_ = static_cast<std::uint16_t>(ip_ + offset);
        return true;
      }
      case 0xF8: SetFlag(kCarry, false); return true;
      case 0xF9: SetFlag(kCarry, true); return true;
      // The interrupt flag has no effect on the run, as no interrupts arrive; it is kept so that
      // PUSHF shows it.
      case 0xFA: SetFlag(0x0200, false); return true;
      case 0xFB: SetFlag(0x0200, true); return true;
      case 0xFC: SetFlag(kDirection, false); return true;
      case 0xFD: SetFlag(kDirection, true); return true;
      default:
        // No row of the table expects this end, so a start-up that begins to use another 8086
        // instruction fails the test until the instruction is added here.
        return Stop(End::kNotModelled);
    }
  }

  Machine machine_;
  std::vector<std::uint8_t> memory_;
  std::uint16_t r_[8] = {};
  std::uint16_t flags_ = 0;
  std::uint16_t ip_ = 0;
  Outcome outcome_;
};

// A file that cannot be opened gives an empty string, which the test's size check reports. Binary
// mode keeps the bytes of the program unchanged on hosts that translate line ends.
std::string ReadImage(const std::string& name) {
  std::ifstream in(std::string(ZARLO_DOS_PROGRAMS) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Program {
  const char* file;
  const texts::DosTexts& texts;
};

const Program kPrograms[] = {{"ZARLO.COM", texts::kSpanishDos}, {"ZARLOEN.COM", texts::kEnglishDos}};

// What the start-up must do on a machine.
enum class Expect { kNeeds386, kNeedsDos3, kNeedsMemory, kStarts };

struct Row {
  Machine machine;
  Expect expect;
};

// Rows lacking more than one thing fix the order of the checks: an 8086 with DOS 1.25, or a 286
// without the memory, must still be told about the CPU. DOS 3.0 appears with a 386 as the lowest
// version that passes.
const Row kRows[] = {
    {{Cpu::k8086, 6, 22, true}, Expect::kNeeds386},
    {{Cpu::k8086, 3, 30, false}, Expect::kNeeds386},
    {{Cpu::k8086, 2, 11, true}, Expect::kNeeds386},
    {{Cpu::k8086, 1, 25, true}, Expect::kNeeds386},
    {{Cpu::k286, 5, 0, true}, Expect::kNeeds386},
    {{Cpu::k286, 3, 0, false}, Expect::kNeeds386},
    {{Cpu::k286, 2, 0, true}, Expect::kNeeds386},
    {{Cpu::k386, 2, 11, true}, Expect::kNeedsDos3},
    {{Cpu::k386, 1, 10, true}, Expect::kNeedsDos3},
    {{Cpu::k386Virtual86, 2, 10, true}, Expect::kNeedsDos3},
    {{Cpu::k386, 3, 0, false}, Expect::kNeedsMemory},
    {{Cpu::k386, 6, 22, false}, Expect::kNeedsMemory},
    {{Cpu::k386, 3, 0, true}, Expect::kStarts},
    {{Cpu::k386, 7, 10, true}, Expect::kStarts},
    {{Cpu::k386Virtual86, 5, 0, true}, Expect::kStarts},
};

std::string Described(const Program& program, const Machine& m) {
  char text[96];
  std::snprintf(text, sizeof text, "%s on a %s, DOS %d.%02d, %s", program.file, CpuName(m.cpu),
                m.dos_major, m.dos_minor, m.memory ? "64 KB free" : "less than 64 KB free");
  return text;
}

TEST(DosStartUp, OldCpuOldDosOrTooLittleMemoryGetsItsLineBeforeAny386Instruction) {
  for (const Program& program : kPrograms) {
    const std::string image = ReadImage(program.file);
    // Stops the whole test, because an empty image would run as zero bytes and fail each row with
    // a misleading reason.
    ASSERT_GT(image.size(), 256u) << program.file << " not found in " << ZARLO_DOS_PROGRAMS;
    for (const Row& row : kRows) {
      SCOPED_TRACE(Described(program, row.machine));
      const Outcome outcome = Interpreter(image, row.machine).Run();
      char where[16];
      std::snprintf(where, sizeof where, "%04Xh", outcome.ip);
      EXPECT_EQ(outcome.other_handles, "");
      if (row.expect == Expect::kStarts) {
        // The 386 code begins only once DOS has given the segment.
        EXPECT_EQ(outcome.end, End::kLaterCpu) << "stopped at " << where;
        EXPECT_TRUE(outcome.asked_for_segment);
        EXPECT_EQ(outcome.standard_error + outcome.console, "");
        continue;
      }
      // The outcome's strings are std::string, so the comparisons below are of the text, not of
      // pointers, and must match to the last character, line end included.
      const char* line = row.expect == Expect::kNeeds386    ? program.texts.needs_386
                         : row.expect == Expect::kNeedsDos3 ? program.texts.needs_dos3
                                                            : program.texts.needs_memory;
      if (row.machine.dos_major >= 2) {
        // Standard error, which > NUL does not take, and status 1.
        EXPECT_EQ(outcome.end, End::kExit) << "stopped at " << where;
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.standard_error, line);
        EXPECT_EQ(outcome.console, "");
      } else {
        // DOS 1 has no handles and no status: the console, then INT 20h.
        EXPECT_EQ(outcome.end, End::kInt20) << "stopped at " << where;
        EXPECT_EQ(outcome.console, line);
        EXPECT_EQ(outcome.standard_error, "");
      }
      // Nothing was asked of DOS before the checks allowed it.
      const bool asked_memory =
          std::find(outcome.dos_calls.begin(), outcome.dos_calls.end(), 0x4A) != outcome.dos_calls.end();
      // Checked in both directions: the request must have been made where memory is the reason for
      // stopping, and must not appear at all where the CPU or the DOS version is.
      EXPECT_EQ(asked_memory, row.expect == Expect::kNeedsMemory);
    }
  }
}

}  // namespace
