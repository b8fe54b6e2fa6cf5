// The C library pieces the program uses: memory and string functions, the
// environment and a small heap. Built with -ffreestanding -fno-builtin
// -fno-tree-loop-distribute-patterns, or the compiler would turn these loops
// back into calls to themselves.
#include <stdlib.h>
#include <string.h>

#include "dos.h"

extern "C" {
extern char __heap_start[];
extern char __heap_end[];

int errno;

void* memcpy(void* dest, const void* src, size_t n) {
  char* d = static_cast<char*>(dest);
  const char* s = static_cast<const char*>(src);
  while (n-- > 0) *d++ = *s++;
  return dest;
}

void* memmove(void* dest, const void* src, size_t n) {
  char* d = static_cast<char*>(dest);
  const char* s = static_cast<const char*>(src);
  if (d < s) {
    while (n-- > 0) *d++ = *s++;
  } else {
    while (n-- > 0) d[n] = s[n];
  }
  return dest;
}

void* memset(void* dest, int c, size_t n) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  while (n-- > 0) *d++ = static_cast<unsigned char>(c);
  return dest;
}

int memcmp(const void* a, const void* b, size_t n) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (; n > 0; --n, ++x, ++y)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}

void* memchr(const void* s, int c, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(s);
  for (; n > 0; --n, ++p)
    if (*p == static_cast<unsigned char>(c)) return const_cast<unsigned char*>(p);
  return nullptr;
}

size_t strlen(const char* s) {
  const char* end = s;
  while (*end != '\0') ++end;
  return static_cast<size_t>(end - s);
}

int strcmp(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

}  // extern "C"

// --- The heap: first fit over the memory between the BSS and the stack,
// with blocks merged again when freed. The program allocates a few buffers
// and strings per run, never per area.
namespace {

struct Block {
  size_t size;   // bytes after the header
  bool used;
  Block* next;   // next block by address; nullptr after the last
};

constexpr size_t kAlign = 4;
Block* g_first = nullptr;
size_t g_in_use = 0;  // bytes of used blocks, headers included
size_t g_peak = 0;

size_t Round(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

void InitHeap() {
  g_first = reinterpret_cast<Block*>(__heap_start);
  g_first->size = static_cast<size_t>(__heap_end - __heap_start) - sizeof(Block);
  g_first->used = false;
  g_first->next = nullptr;
}

}  // namespace

extern "C" void* malloc(size_t size) {
  if (g_first == nullptr) InitHeap();
  if (size > static_cast<size_t>(__heap_end - __heap_start)) return nullptr;
  size = Round(size == 0 ? 1 : size);
  for (Block* block = g_first; block != nullptr; block = block->next) {
    if (block->used || block->size < size) continue;
    if (block->size >= size + sizeof(Block) + kAlign) {
      Block* rest = reinterpret_cast<Block*>(reinterpret_cast<char*>(block + 1) + size);
      rest->size = block->size - size - sizeof(Block);
      rest->used = false;
      rest->next = block->next;
      block->next = rest;
      block->size = size;
    }
    block->used = true;
    g_in_use += sizeof(Block) + block->size;
    if (g_in_use > g_peak) g_peak = g_in_use;
    return block + 1;
  }
  return nullptr;
}

extern "C" void free(void* pointer) {
  if (pointer == nullptr) return;
  Block* freed = static_cast<Block*>(pointer) - 1;
  freed->used = false;
  g_in_use -= sizeof(Block) + freed->size;
  // Merge every run of free neighbours (the list is short).
  for (Block* block = g_first; block != nullptr; block = block->next) {
    while (!block->used && block->next != nullptr && !block->next->used) {
      block->size += sizeof(Block) + block->next->size;
      block->next = block->next->next;
    }
  }
}

namespace dos {
size_t HeapSize() { return static_cast<size_t>(__heap_end - __heap_start); }
size_t HeapPeak() { return g_peak; }
}  // namespace dos

// --- The environment: a copy of the block at PSP:2Ch, "NAME=value" strings
// up to an empty one, then (DOS 3 and later) a word and the program's path.
namespace {
char* g_environment = nullptr;
}

void DosLoadEnvironment(uint16_t segment, char** program_path) {
  if (segment == 0) return;
  uint16_t end = 0;
  // The block ends at the first double NUL; it is at most 32 KB.
  while (end < 0x7FFE && !(dos::PeekByte(segment, end) == 0 && dos::PeekByte(segment, end + 1) == 0))
    ++end;
  uint16_t size = static_cast<uint16_t>(end + 2);
  const bool has_path = dos::PeekWord(segment, size) >= 1;
  uint16_t path_end = static_cast<uint16_t>(size + 2);
  if (has_path) {
    while (path_end < 0x7FFF && dos::PeekByte(segment, path_end) != 0) ++path_end;
    size = static_cast<uint16_t>(path_end + 1);
  }
  char* copy = static_cast<char*>(malloc(size));
  if (copy == nullptr) dos::Fail(zarlo_text_out_of_memory);
  for (uint16_t i = 0; i < size; ++i) copy[i] = static_cast<char>(dos::PeekByte(segment, i));
  g_environment = copy;
  if (has_path) *program_path = copy + end + 4;
}

extern "C" char* getenv(const char* name) {
  if (g_environment == nullptr) return nullptr;
  const size_t length = strlen(name);
  for (char* entry = g_environment; *entry != '\0'; entry += strlen(entry) + 1) {
    if (memcmp(entry, name, length) == 0 && entry[length] == '=') return entry + length + 1;
  }
  return nullptr;
}
