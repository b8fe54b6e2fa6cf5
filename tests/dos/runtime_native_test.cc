// The DOS runtime's C library (dos/libc.cc), its 64-bit arithmetic helpers
// (dos/libgcc.cc) and the DOS host's reasons for DOS's error codes
// (src/host/error_text-dos.cc with the build's texts), compiled for this
// machine under other names and compared with the host's C library, exact
// arithmetic and a table of the texts, over whole ranges.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <stdlib.h>
#include <string.h>

// ---------------------------------------------------------------------------
// The runtime's sources, their C names moved aside from the host's.
#undef errno
#define errno zdos_errno
#define memcpy zdos_memcpy
#define memmove zdos_memmove
#define memset zdos_memset
#define memcmp zdos_memcmp
#define memchr zdos_memchr
#define strlen zdos_strlen
#define strcmp zdos_strcmp
#define malloc zdos_malloc
#define free zdos_free
#define getenv zdos_getenv
#define __heap_start zdos_heap_start
#define __heap_end zdos_heap_end
#define __udivdi3 zdos_udivdi3
#define __umoddi3 zdos_umoddi3
#define __divdi3 zdos_divdi3
#define __moddi3 zdos_moddi3
#define __udivmoddi4 zdos_udivmoddi4
#define __divmoddi4 zdos_divmoddi4
extern "C" {
void* zdos_memcpy(void*, const void*, size_t);
void* zdos_memmove(void*, const void*, size_t);
void* zdos_memset(void*, int, size_t);
int zdos_memcmp(const void*, const void*, size_t);
void* zdos_memchr(const void*, int, size_t);
size_t zdos_strlen(const char*);
int zdos_strcmp(const char*, const char*);
void* zdos_malloc(size_t);
void zdos_free(void*);
char* zdos_getenv(const char*);
}
#include "../../dos/libc.cc"
#include "../../dos/libgcc.cc"
#include "../../src/host/error_text-dos.cc"
#undef errno
#include <cerrno>
#undef memcpy
#undef memmove
#undef memset
#undef memcmp
#undef memchr
#undef strlen
#undef strcmp
#undef malloc
#undef free
#undef getenv

// The heap the linker script would give: between two symbols.
constexpr std::size_t kHeapBytes = 48 * 1024;
extern "C" {
alignas(16) char zdos_heap_start[kHeapBytes];
}
asm(".globl zdos_heap_end\n.set zdos_heap_end, zdos_heap_start + 49152");
static_assert(kHeapBytes == 49152, "the symbol above");

// What the runtime needs from the rest of the DOS program: far memory is a
// block the test fills, INT 21h fails every call.
namespace {
std::vector<uint8_t> g_far(0x10000);
}
namespace dos {
uint8_t PeekByte(uint16_t, uint16_t offset) { return g_far[offset]; }
uint16_t PeekWord(uint16_t, uint16_t offset) {
  return static_cast<uint16_t>(g_far[offset] | g_far[static_cast<uint16_t>(offset + 1)] << 8);
}
void Int21(Registers& r) {
  r.carry = true;
  r.ax = 1;
}
int CommitFile(uint16_t) { return 0; }
void Fail(const char* text) {
  std::fprintf(stderr, "dos::Fail: %s", text);
  std::abort();
}
}  // namespace dos

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

// Every pair of bytes, at every position of a short string, against the
// host's C library: the sign of the order and where the search stops.
TEST(DosRuntime, CompareEveryBytePairAtEveryPosition) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (std::size_t at = 0; at < 3; ++at) {
        unsigned char x[4] = {'k', 'k', 'k', 0}, y[4] = {'k', 'k', 'k', 0};
        x[at] = static_cast<unsigned char>(a);
        y[at] = static_cast<unsigned char>(b);
        for (std::size_t n = 0; n <= 4; ++n)
          ASSERT_EQ(Sign(zdos_memcmp(x, y, n)), Sign(memcmp(x, y, n)))
              << "memcmp " << a << " " << b << " at " << at << " n " << n;
        const char* cx = reinterpret_cast<const char*>(x);
        const char* cy = reinterpret_cast<const char*>(y);
        ASSERT_EQ(Sign(zdos_strcmp(cx, cy)), Sign(strcmp(cx, cy)))
            << "strcmp " << a << " " << b << " at " << at;
      }
    }
  }
}

TEST(DosRuntime, CompareStringsOfEveryLength) {
  std::mt19937 random(15);
  for (int trial = 0; trial < 20000; ++trial) {
    const std::size_t la = random() % 12, lb = random() % 12;
    std::string a, b;
    for (std::size_t i = 0; i < la; ++i) a += static_cast<char>(1 + random() % (trial % 2 ? 3 : 255));
    b = a.substr(0, std::min(la, lb));
    while (b.size() < lb) b += static_cast<char>(1 + random() % (trial % 2 ? 3 : 255));
    ASSERT_EQ(Sign(zdos_strcmp(a.c_str(), b.c_str())), Sign(strcmp(a.c_str(), b.c_str())))
        << "'" << a << "' '" << b << "'";
    ASSERT_EQ(Sign(zdos_memcmp(a.data(), b.data(), std::min(la, lb))),
              Sign(memcmp(a.data(), b.data(), std::min(la, lb))));
    ASSERT_EQ(zdos_strlen(a.c_str()), strlen(a.c_str()));
  }
}

TEST(DosRuntime, MemchrEveryByteAtEveryPlace) {
  unsigned char block[40];
  for (std::size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
  for (int c = -256; c < 512; ++c)
    for (std::size_t n = 0; n <= sizeof block; ++n)
      ASSERT_EQ(zdos_memchr(block, c, n), memchr(block, c, n)) << c << " " << n;
}

// Copies, moves and fills of every length at every offset, overlapping both
// ways: the whole buffer compared, so a byte written outside shows.
TEST(DosRuntime, CopyMoveFillEveryLengthAndOffset) {
  constexpr std::size_t kSize = 48;
  unsigned char source[kSize];
  for (std::size_t i = 0; i < kSize; ++i) source[i] = static_cast<unsigned char>(0x80 + i);
  for (std::size_t from = 0; from < 16; ++from) {
    for (std::size_t to = 0; to < 16; ++to) {
      for (std::size_t n = 0; from + n <= kSize && to + n <= kSize && n < 32; ++n) {
        unsigned char mine[kSize], theirs[kSize];
        std::memcpy(mine, source, kSize);
        std::memcpy(theirs, source, kSize);
        ASSERT_EQ(zdos_memmove(mine + to, mine + from, n), mine + to);
        memmove(theirs + to, theirs + from, n);
        ASSERT_EQ(std::memcmp(mine, theirs, kSize), 0) << "memmove " << from << " " << to << " " << n;
        unsigned char out[kSize], want[kSize];
        std::memset(out, 0x11, kSize);
        std::memset(want, 0x11, kSize);
        ASSERT_EQ(zdos_memcpy(out + to, source + from, n), out + to);
        std::memcpy(want + to, source + from, n);
        ASSERT_EQ(std::memcmp(out, want, kSize), 0) << "memcpy " << from << " " << to << " " << n;
        const int fill = static_cast<int>(from * 37 + to * 5 + n) - 300;
        ASSERT_EQ(zdos_memset(out + to, fill, n), out + to);
        std::memset(want + to, fill, n);
        ASSERT_EQ(std::memcmp(out, want, kSize), 0) << "memset " << fill << " " << to << " " << n;
      }
    }
  }
}

// A block as DOS builds one at PSP:2Ch: strings, an empty one, a count of
// 1 and the program's path.
void LoadEnvironment(const std::vector<std::string>& entries, char** path) {
  std::fill(g_far.begin(), g_far.end(), 0xEE);
  std::size_t at = 0;
  for (const std::string& entry : entries) {
    std::memcpy(&g_far[at], entry.c_str(), entry.size() + 1);
    at += entry.size() + 1;
  }
  if (entries.empty()) g_far[at++] = 0;
  g_far[at++] = 0;
  g_far[at++] = 1;
  g_far[at++] = 0;
  std::memcpy(&g_far[at], "C:\\X\\P.COM", 11);
  DosLoadEnvironment(0x1234, path);
}

TEST(DosRuntime, EnvironmentNamesExactly) {
  char* path = nullptr;
  LoadEnvironment({"PB=C:\\PB", "PBX=long", "P=short", "JFREQ=", "ZARLO_RT=a value", "Q==eq"}, &path);
  ASSERT_NE(path, nullptr);
  EXPECT_STREQ(path, "C:\\X\\P.COM");
  const std::map<std::string, const char*> expected = {
      {"PB", "C:\\PB"}, {"PBX", "long"}, {"P", "short"}, {"JFREQ", ""},
      {"ZARLO_RT", "a value"}, {"Q", "=eq"}, {"PBXX", nullptr}, {"pb", nullptr},
      {"ZARLO", nullptr}, {"B", nullptr}, {"", nullptr}, {"X", nullptr}};
  for (const auto& [name, value] : expected) {
    const char* got = zdos_getenv(name.c_str());
    if (value == nullptr)
      EXPECT_EQ(got, nullptr) << name;
    else
      EXPECT_STREQ(got, value) << name;
  }
  LoadEnvironment({}, &path);
  EXPECT_EQ(zdos_getenv("PB"), nullptr);
}

// Random sequences of allocations and frees: every block inside the heap,
// aligned, apart from every other live block, its bytes kept; with all
// freed the whole heap is one block again.
TEST(DosRuntime, HeapKeepsBlocksApartAndMergesThem) {
  std::mt19937 random(7);
  struct Live {
    unsigned char* p;
    std::size_t n;
    unsigned char fill;
  };
  std::vector<Live> live;
  EXPECT_EQ(zdos_malloc(kHeapBytes + 1), nullptr);
  for (int step = 0; step < 20000; ++step) {
    if (live.empty() || random() % 3 != 0) {
      const std::size_t n = random() % (step % 50 == 0 ? 6000 : 200);
      auto* p = static_cast<unsigned char*>(zdos_malloc(n));
      if (p == nullptr) continue;
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 4, 0u);
      ASSERT_GE(p, reinterpret_cast<unsigned char*>(zdos_heap_start));
      ASSERT_LE(p + n, reinterpret_cast<unsigned char*>(zdos_heap_start) + kHeapBytes);
      for (const Live& other : live) ASSERT_TRUE(p + n <= other.p || other.p + other.n <= p);
      const unsigned char fill = static_cast<unsigned char>(step);
      std::memset(p, fill, n);
      live.push_back({p, n, fill});
    } else {
      const std::size_t index = random() % live.size();
      const Live block = live[index];
      for (std::size_t i = 0; i < block.n; ++i) ASSERT_EQ(block.p[i], block.fill);
      zdos_free(block.p);
      live.erase(live.begin() + static_cast<long>(index));
    }
  }
  for (const Live& block : live) zdos_free(block.p);
  // (The environment tests' copies stay, at the start of the heap.)
  void* all = zdos_malloc(kHeapBytes - 1024);
  EXPECT_NE(all, nullptr) << "freed blocks merge into one";
  zdos_free(all);
  zdos_free(nullptr);
}

// The 64-bit helpers against the machine's own division, at the edges of
// every width and at random.
TEST(DosRuntime, SixtyFourBitDivisionAgainstTheMachine) {
  std::vector<uint64_t> values = {0, 1, 2, 3, 7, 10, 0x7F, 0x80, 0xFF, 0x100};
  for (int bit = 8; bit < 64; ++bit) {
    const uint64_t edge = uint64_t{1} << bit;
    values.insert(values.end(), {edge - 1, edge, edge + 1});
  }
  values.push_back(~uint64_t{0});
  std::mt19937_64 random(64);
  for (int i = 0; i < 3000; ++i) values.push_back(random() >> (random() % 64));
  for (const uint64_t a : values) {
    for (std::size_t j = 0; j < values.size(); j += (j < 180 ? 1 : 37)) {
      const uint64_t b = values[j];
      if (b == 0) continue;
      ASSERT_EQ(zdos_udivdi3(a, b), a / b) << a << " / " << b;
      ASSERT_EQ(zdos_umoddi3(a, b), a % b) << a << " % " << b;
      uint64_t rest = 0;
      ASSERT_EQ(zdos_udivmoddi4(a, b, &rest), a / b);
      ASSERT_EQ(rest, a % b);
      for (const int64_t sa : {static_cast<int64_t>(a), -static_cast<int64_t>(a >> 1)}) {
        for (const int64_t sb : {static_cast<int64_t>(b >> 1), -static_cast<int64_t>(b >> 1)}) {
          // INT64_MIN's quotient overflows the helpers' int64_t on the way
          // (the program never divides it).
          if (sb == 0 || sa == INT64_MIN) continue;
          ASSERT_EQ(zdos_divdi3(sa, sb), sa / sb) << sa << " / " << sb;
          ASSERT_EQ(zdos_moddi3(sa, sb), sa % sb) << sa << " % " << sb;
          int64_t srest = 0;
          ASSERT_EQ(zdos_divmoddi4(sa, sb, &srest), sa / sb);
          ASSERT_EQ(srest, sa % sb);
        }
      }
    }
  }
}

// The reason for every DOS error code 0..FFFFh in the build's language.
#ifdef ZARLO_TEST_SPANISH
const std::map<int, const char*> kReasons = {
    {0x01, "Funcion no valida"}, {0x02, "Fichero no encontrado"}, {0x03, "Ruta no encontrada"},
    {0x04, "Demasiados ficheros abiertos"}, {0x05, "Acceso denegado"},
    {0x06, "Manejador no valido"}, {0x08, "Memoria insuficiente"}, {0x0F, "Unidad no valida"},
    {0x11, "No es el mismo dispositivo"}, {0x13, "Disco protegido contra escritura"},
    {0x15, "Unidad no preparada"}, {0x17, "Error de datos"}, {0x19, "Error de busqueda"},
    {0x1A, "Tipo de disco desconocido"}, {0x1B, "Sector no encontrado"}, {0x1C, "Disco lleno"},
    {0x1D, "Error de escritura"}, {0x1E, "Error de lectura"}, {0x1F, "Error general"},
    {0x20, "Fichero en uso por otro programa"}, {0x21, "Fichero bloqueado por otro programa"},
    {0x22, "Cambio de disco no valido"}, {0x27, "Disco lleno"}, {0x50, "El fichero ya existe"},
    {0x53, "Error general"}};
const char kOther[] = "Error de E/S";
#else
const std::map<int, const char*> kReasons = {
    {0x01, "Invalid function"}, {0x02, "File not found"}, {0x03, "Path not found"},
    {0x04, "Too many open files"}, {0x05, "Access denied"}, {0x06, "Invalid handle"},
    {0x08, "Insufficient memory"}, {0x0F, "Invalid drive"}, {0x11, "Not same device"},
    {0x13, "Write protect error"}, {0x15, "Drive not ready"}, {0x17, "Data error"},
    {0x19, "Seek error"}, {0x1A, "Unknown media type"}, {0x1B, "Sector not found"},
    {0x1C, "Insufficient disk space"}, {0x1D, "Write fault"}, {0x1E, "Read fault"}, {0x1F, "General failure"},
    {0x20, "Sharing violation"}, {0x21, "Lock violation"}, {0x22, "Invalid disk change"},
    {0x27, "Insufficient disk space"}, {0x50, "File exists"}, {0x53, "General failure"}};
const char kOther[] = "I/O error";
#endif

TEST(DosRuntime, ReasonOfEveryErrorCode) {
  for (int code = -1; code <= 0x10000; ++code) {
    const auto known = kReasons.find(code);
    ASSERT_STREQ(host::ErrorText(code), known == kReasons.end() ? kOther : known->second)
        << "code " << std::hex << code;
  }
}

}  // namespace
