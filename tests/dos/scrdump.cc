// SCRDUMP FILE: writes the 80x25 text screen (B800:0000, a character and an
// attribute per cell, 4000 bytes) to FILE, so that a DOS test can see what
// the direct console drew.
#include "dos.h"

namespace {

constexpr uint16_t kVideoSegment = 0xB800;
constexpr uint16_t kScreenBytes = 80 * 25 * 2;
char g_screen[kScreenBytes];

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  for (uint16_t i = 0; i < kScreenBytes; ++i)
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
  r.cx = kScreenBytes;
  r.dx = dos::Near(g_screen);
  dos::Int21(r);
  const bool written = !r.carry && r.ax == kScreenBytes;
  r = dos::Registers();
  r.ax = 0x3E00;
  r.bx = handle;
  dos::Int21(r);
  return written ? 0 : 4;
}
