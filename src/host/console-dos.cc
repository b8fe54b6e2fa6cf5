// The direct console on DOS: the text screen through the video BIOS
// (INT 10h), at the cursor, in the colours set, whatever standard output is
// redirected to. Standard output goes through DOS and moves the same cursor,
// so both reach the screen in the order they are written.
#include "dos.h"
#include "host/console.h"

namespace host {
namespace {

constexpr uint16_t kBiosData = 0x40;

struct Screen {
  bool known = false;
  uint8_t page = 0;
  uint8_t original = 0x07;  // the attribute at the cursor when the run began
  uint8_t attribute = 0x07;
};

Screen& TheScreen() {
  static Screen screen;
  if (!screen.known) {
    screen.known = true;
    screen.page = dos::PeekByte(kBiosData, 0x62);
    dos::Registers r;
    r.ax = 0x0800;  // read the character and attribute at the cursor
    r.bx = static_cast<uint16_t>(screen.page << 8);
    dos::Int10(r);
    const uint8_t attribute = static_cast<uint8_t>(r.ax >> 8);
    // A cell that was never written may hold 0 (black on black).
    if (attribute != 0) screen.original = attribute;
    screen.attribute = screen.original;
  }
  return screen;
}

void Teletype(const Screen& screen, char c) {
  dos::Registers r;
  r.ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c));
  r.bx = static_cast<uint16_t>(screen.page << 8);
  dos::Int10(r);
}

// A character in the screen's attribute at the cursor (INT 10h AH=09h), then
// the cursor moved on by the teletype call, which keeps that attribute and
// scrolls at the bottom of the screen.
void PutCell(const Screen& screen, char c) {
  dos::Registers r;
  r.ax = static_cast<uint16_t>(0x0900 | static_cast<uint8_t>(c));
  r.bx = static_cast<uint16_t>((screen.page << 8) | screen.attribute);
  r.cx = 1;
  dos::Int10(r);
  Teletype(screen, c);
}

uint8_t CursorColumn(const Screen& screen) {
  dos::Registers r;
  r.ax = 0x0300;
  r.bx = static_cast<uint16_t>(screen.page << 8);
  dos::Int10(r);
  return static_cast<uint8_t>(r.dx & 0xFF);
}

// What the DOS handle `handle` is: the console's output, or anything else.
StdoutKind KindOf(uint16_t handle) {
  dos::Registers r;
  r.ax = 0x4400;  // device information
  r.bx = handle;
  dos::Int21(r);
  // Bit 7: a device; bit 1: the console's output.
  if (!r.carry && (r.dx & 0x80) != 0 && (r.dx & 0x02) != 0) return StdoutKind::kCp437Terminal;
  return StdoutKind::kRedirected;
}

}  // namespace

void ConsoleClearScreen() {
  Screen& screen = TheScreen();
  uint8_t last_row = dos::PeekByte(kBiosData, 0x84);  // rows - 1 (EGA and later)
  if (last_row == 0) last_row = 24;
  const uint16_t columns = dos::PeekWord(kBiosData, 0x4A);
  dos::Registers r;
  r.ax = 0x0600;  // scroll the whole window: clear it
  r.bx = static_cast<uint16_t>(screen.original << 8);
  r.cx = 0;
  r.dx = static_cast<uint16_t>((last_row << 8) | ((columns != 0 ? columns : 80) - 1));
  dos::Int10(r);
  r = dos::Registers();
  r.ax = 0x0200;  // cursor to the top left corner
  r.bx = static_cast<uint16_t>(screen.page << 8);
  r.dx = 0;
  dos::Int10(r);
}

void ConsoleSetBackground(int colour) {
  Screen& screen = TheScreen();
  screen.attribute = static_cast<uint8_t>((screen.attribute & 0x0F) | ((colour & 0x0F) << 4));
}

void ConsoleSetForeground(int colour) {
  Screen& screen = TheScreen();
  screen.attribute = static_cast<uint8_t>((screen.attribute & 0xF0) | (colour & 0x0F));
}

int ConsoleWriteError() { return 0; }

bool ConsoleWrite(const char* text) {
  const Screen& screen = TheScreen();
  for (const char* c = text; *c != '\0'; ++c) {
    switch (*c) {
      case '\n':  // down one row, same column, as DOS's console does
      case '\r':
      case '\a':
      case '\b':
        Teletype(screen, *c);
        break;
      case '\t':
        do PutCell(screen, ' '); while (CursorColumn(screen) % 8 != 0);
        break;
      default:
        PutCell(screen, *c);
        break;
    }
  }
  return true;
}

StdoutKind KindOfStandardOutput() { return KindOf(1); }

StdoutKind KindOfStandardError() { return KindOf(2); }

}  // namespace host
