// SCRDUMP FILE [BYTES]: writes the text screen from B800:0000 (a character
// and an attribute per cell; 4000 bytes, 80x25, unless BYTES says more, up
// to 8000 for 80x50) to FILE, so that a DOS test can see what the direct
// console drew.
#include "dos.h"

namespace {

constexpr uint16_t kVideoSegment = 0xB800;
constexpr uint16_t kScreenBytes = 80 * 25 * 2;
constexpr uint16_t kLargestScreen = 80 * 50 * 2;
char g_screen[kLargestScreen];

// BYTES in decimal, or 0 when it is no number of bytes up to the largest.
uint16_t Count(const char* text) {
  unsigned value = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return 0;
    value = value * 10 + static_cast<unsigned>(*text - '0');
    if (value > kLargestScreen) return 0;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const uint16_t bytes = argc > 2 ? Count(argv[2]) : kScreenBytes;
  if (bytes == 0) return 2;
  for (uint16_t i = 0; i < bytes; ++i)
    g_screen[i] = static_cast<char>(dos::PeekByte(kVideoSegment, i));
  dos::Registers r;
  r.ax = 0x3C00;
  r.dx = dos::Near(argv[1]);
  dos::Int21(r);
  if (r.carry) return 3;
  const uint16_t handle = r.ax;
  r = dos::Registers();
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = bytes;
  r.dx = dos::Near(g_screen);
  dos::Int21(r);
  const bool written = !r.carry && r.ax == bytes;
  r = dos::Registers();
  r.ax = 0x3E00;
  r.bx = handle;
  dos::Int21(r);
  return written ? 0 : 4;
}
