// RTTEST: checks of the DOS runtime itself, run in DOSBox by the DOS suite:
//   RTTEST one "two  three" C:\X\ ""
// with ZARLO_RT set to "a value". Prints each failed check and a closing
// line; the status is the number of failures.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "dos.h"
#include "host/console.h"

namespace {

int g_failures = 0;

void Print(const std::string& text) {
  dos::Registers r;
  r.ax = 0x4000;
  r.bx = 1;
  r.cx = static_cast<uint16_t>(text.size());
  r.dx = dos::Near(text.data());
  dos::Int21(r);
}

void Expect(bool condition, const char* what) {
  if (condition) return;
  ++g_failures;
  Print(std::string("FAILED: ") + what + "\r\n");
}

struct Constructed {
  Constructed() : value(42) {}
  int value;
};
Constructed g_constructed;
int g_zeroed[64];

// Keeps the compiler from working the arithmetic out at build time.
template <typename T>
T Opaque(T value) {
  asm volatile("" : "+m"(value));
  return value;
}

void CheckStartUp(int argc, char** argv) {
  Expect(g_constructed.value == 42, "static constructors run");
  bool zero = true;
  for (const int value : g_zeroed) zero = zero && value == 0;
  Expect(zero, "BSS zeroed");
  Expect(argc == 5, "argc is 5");
  if (argc != 5) return;
  Expect(strcmp(argv[1], "one") == 0, "plain argument");
  Expect(strcmp(argv[2], "two  three") == 0, "quoted argument keeps its blanks");
  Expect(strcmp(argv[3], "C:\\X\\") == 0, "backslashes are plain characters");
  Expect(strcmp(argv[4], "") == 0, "empty quoted argument");
  Expect(argv[5] == nullptr, "argv ends with a null pointer");
  const size_t length = strlen(argv[0]);
  Expect(length >= 10 && strcmp(argv[0] + length - 10, "RTTEST.COM") == 0, "argv[0] is the program");
}

void CheckEnvironment() {
  const char* value = getenv("ZARLO_RT");
  Expect(value != nullptr && strcmp(value, "a value") == 0, "getenv finds ZARLO_RT");
  Expect(getenv("ZARLO_R") == nullptr, "getenv: a prefix is not a name");
  Expect(getenv("ZARLO_RTX") == nullptr, "getenv: a longer name is another name");
  Expect(getenv("zarlo_rt") == nullptr, "getenv: names have their case");
}

void CheckMemory() {
  char buffer[16];
  memcpy(buffer, "0123456789", 11);
  memmove(buffer + 2, buffer, 5);
  Expect(memcmp(buffer, "0101234789", 10) == 0, "memmove forward over itself");
  memcpy(buffer, "0123456789", 11);
  memmove(buffer, buffer + 2, 5);
  Expect(memcmp(buffer, "2345656789", 10) == 0, "memmove backward over itself");
  Expect(memcmp("abc", "abd", 3) < 0 && memcmp("abd", "abc", 3) > 0, "memcmp order");
  Expect(memcmp("\xff", "\x01", 1) > 0, "memcmp compares unsigned bytes");
  Expect(memchr("abcabc", 'c', 6) == static_cast<const void*>(&"abcabc"[2]) ||
             *static_cast<const char*>(memchr("abcabc", 'c', 6)) == 'c',
         "memchr finds the first");
  Expect(memchr("abc", 'x', 3) == nullptr, "memchr misses");
  memset(buffer, 'z', sizeof buffer);
  Expect(buffer[0] == 'z' && buffer[15] == 'z', "memset");
  Expect(strlen("") == 0 && strlen("four") == 4, "strlen");
}

void CheckHeap() {
  const size_t size = dos::HeapSize();
  Expect(malloc(size + 1) == nullptr, "malloc beyond the heap fails");
  std::vector<void*> blocks;
  blocks.reserve(40);  // before the blocks, so that they free one run
  for (int i = 0; i < 40; ++i) blocks.push_back(malloc(static_cast<size_t>(17 + i * 3)));
  bool all = true;
  for (void* block : blocks) all = all && block != nullptr && (reinterpret_cast<uintptr_t>(block) & 3) == 0;
  Expect(all, "small blocks, aligned");
  memset(blocks[5], 0x55, 32);
  Expect(static_cast<unsigned char*>(blocks[6])[0] != 0x55 || blocks[6] < blocks[5],
         "blocks do not overlap");
  // Freed in an order that leaves holes, then all merged again.
  for (size_t i = 0; i < blocks.size(); i += 2) free(blocks[i]);
  for (size_t i = 1; i < blocks.size(); i += 2) free(blocks[i]);
  void* large = malloc(size - 2048);
  Expect(large != nullptr, "freed blocks merge into one");
  free(large);
  std::string text = "grows";
  for (int i = 0; i < 10; ++i) text += text;
  Expect(text.size() == 5 * 1024, "std::string grows through the heap");
  int* numbers = new int[100];
  numbers[99] = 7;
  Expect(numbers[99] == 7, "new[]");
  delete[] numbers;
}

void CheckArithmetic() {
  const uint64_t big = Opaque<uint64_t>(0x123456789ABCDEFull);
  Expect(big / Opaque<uint64_t>(1000) == 81985529216486ull, "64-bit unsigned division");
  Expect(big % Opaque<uint64_t>(1000) == 895ull, "64-bit unsigned remainder");
  const int64_t negative = Opaque<int64_t>(-1234567890123ll);
  Expect(negative / Opaque<int64_t>(10) == -123456789012ll, "64-bit signed division");
  Expect(negative % Opaque<int64_t>(10) == -3, "64-bit signed remainder");
  const int64_t q = negative / Opaque<int64_t>(-7), r = negative % Opaque<int64_t>(-7);
  Expect(q == 176366841446ll && r == -1, "64-bit division by a negative number");
  Expect(Opaque<uint64_t>(5) / Opaque<uint64_t>(7) == 0, "64-bit quotient below one");
}

// RTTEST EXIT N [HOOK]: ends through exit(N), N decimal (any int); with
// HOOK after an exit hook that prints a line and itself ends the process
// with exit(N + 1), which must not run the hook again.
// RTTEST NEW: operator new for more than the heap holds.
unsigned g_hook_status = 0;

void ExitHook() {
  Print("exit hook\r\n");
  exit(static_cast<int>(g_hook_status));
}

// RTTEST CONSOLE FROM COUNT ATTRIBUTE: the direct console (console-dos.cc).
// Puts ATTRIBUTE into the cell at the cursor, writes "<\t>" in the screen's
// own colours, then for each C of FROM..FROM+COUNT-1 a line of C 'x', a tab
// and '|', after setting foreground C mod 16 (unless C mod 3 is 2) and
// background (C / 5) mod 16 (unless C mod 3 is 1).
unsigned Decimal(const char* text) {
  unsigned value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<unsigned>(*text - '0');
  return value;
}

int Console(char** argv) {
  const unsigned from = Decimal(argv[2]), count = Decimal(argv[3]);
  dos::Registers r;
  r.ax = 0x0920;
  r.bx = static_cast<uint16_t>(Decimal(argv[4]) & 0xFF);
  r.cx = 1;
  dos::Int10(r);
  host::ConsoleWrite("<\t>\r\n");
  for (unsigned c = from; c < from + count; ++c) {
    // Both colours, the foreground alone, the background alone in turn.
    if (c % 3 != 2) host::ConsoleSetForeground(static_cast<int>(c % 16));
    if (c % 3 != 1) host::ConsoleSetBackground(static_cast<int>((c / 5) % 16));
    std::string line(c, 'x');
    line += "\t|\r\n";
    host::ConsoleWrite(line.c_str());
  }
  return 0;
}

// RTTEST ARGS ...: each argument after ARGS between brackets, a line each.
int Arguments(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) Print(std::string("[") + argv[i] + "]\r\n");
  Print(argv[argc] == nullptr ? "end\r\n" : "no end\r\n");
  return argc - 2;
}

int Special(int argc, char** argv) {
  if (strcmp(argv[1], "ARGS") == 0) return Arguments(argc, argv);
  if (strcmp(argv[1], "CONSOLE") == 0) return argc < 5 ? 2 : Console(argv);
  if (strcmp(argv[1], "NEW") == 0) {
    volatile size_t size = dos::HeapSize() + 1;
    // Called, not a new-expression, which the compiler may leave out.
    void* never = operator new[](size);
    Print("new returned\r\n");
    return never == nullptr ? 2 : 3;
  }
  if (argc < 3) return 2;
  const unsigned status = Decimal(argv[2]);
  if (argc > 3 && strcmp(argv[3], "HOOK") == 0) {
    g_hook_status = status + 1;
    dos::SetExitHook(ExitHook);
  }
  exit(static_cast<int>(status));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (strcmp(argv[1], "EXIT") == 0 || strcmp(argv[1], "NEW") == 0 ||
                   strcmp(argv[1], "CONSOLE") == 0 || strcmp(argv[1], "ARGS") == 0))
    return Special(argc, argv);
  CheckStartUp(argc, argv);
  CheckEnvironment();
  CheckMemory();
  CheckHeap();
  CheckArithmetic();
  Print(g_failures == 0 ? "runtime: all checks passed\r\n" : "runtime: checks failed\r\n");
  return g_failures;
}
