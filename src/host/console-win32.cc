// Direct console on Windows: the console window (CONOUT$), written at the
// cursor with WriteConsoleA in colours set with SetConsoleTextAttribute.
// Without a console window, direct texts join standard output.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "host/console.h"

namespace host {
namespace {

constexpr int kNoColour = -1;

struct Console {
  bool opened = false;
  HANDLE handle = INVALID_HANDLE_VALUE;
  int background = kNoColour;
  int foreground = kNoColour;
};

// CONOUT$ is the console window even when standard output is redirected.
// A handle that is not a console (GetConsoleMode fails) counts as none.
Console& TheConsole() {
  static Console console;
  if (!console.opened) {
    console.opened = true;
    HANDLE handle = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && !::GetConsoleMode(handle, &mode)) {
      ::CloseHandle(handle);
      handle = INVALID_HANDLE_VALUE;
    }
    console.handle = handle;
  }
  return console;
}

// The console shows what standard output also carries: a text it fails to
// take is lost from the screen only, and fails nothing.
void WriteToConsole(HANDLE handle, const char* text, std::size_t length) {
  while (length > 0) {
    const DWORD chunk = length > 0x4000 ? 0x4000 : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!::WriteConsoleA(handle, text, chunk, &written, nullptr) || written == 0) return;
    text += written;
    length -= written;
  }
}

// What the standard stream `which` is. A console shows bytes in its output
// code page; CP437 names need converting only where that page is UTF-8
// (65001). Any other page is the console's own, as on DOS: the bytes are
// shown as they are.
StdoutKind KindOf(DWORD which) {
  DWORD mode = 0;
  if (!::GetConsoleMode(::GetStdHandle(which), &mode)) return StdoutKind::kRedirected;
  return ::GetConsoleOutputCP() == CP_UTF8 ? StdoutKind::kUtf8Terminal : StdoutKind::kCp437Terminal;
}

}  // namespace

StdoutKind KindOfStandardOutput() { return KindOf(STD_OUTPUT_HANDLE); }

StdoutKind KindOfStandardError() { return KindOf(STD_ERROR_HANDLE); }

void ConsoleClearScreen() {
  Console& console = TheConsole();
  if (console.handle == INVALID_HANDLE_VALUE) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(console.handle, &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD home = {0, 0};
  DWORD done = 0;
  ::FillConsoleOutputCharacterA(console.handle, ' ', cells, home, &done);
  ::FillConsoleOutputAttribute(console.handle, info.wAttributes, cells, home, &done);
  ::SetConsoleCursorPosition(console.handle, home);
}

void ConsoleSetBackground(int colour) { TheConsole().background = colour & 15; }

void ConsoleSetForeground(int colour) { TheConsole().foreground = colour & 15; }

int ConsoleWriteError() { return 0; }

bool ConsoleWrite(const char* text) {
  Console& console = TheConsole();
  if (console.handle == INVALID_HANDLE_VALUE) return false;
  // The console's attribute bits are the text palette: blue 1, green 2, red 4,
  // bright 8 for the foreground, the same shifted by four for the background.
  CONSOLE_SCREEN_BUFFER_INFO info;
  const bool coloured = ColoursWanted() &&
                        (console.background != kNoColour || console.foreground != kNoColour) &&
                        ::GetConsoleScreenBufferInfo(console.handle, &info);
  if (coloured) {
    WORD attributes = info.wAttributes;
    if (console.foreground != kNoColour)
      attributes = static_cast<WORD>((attributes & ~0x0F) | console.foreground);
    if (console.background != kNoColour)
      attributes = static_cast<WORD>((attributes & ~0xF0) | (console.background << 4));
    ::SetConsoleTextAttribute(console.handle, attributes);
  }
  WriteToConsole(console.handle, text, std::strlen(text));
  // Standard output keeps the colours the window had.
  if (coloured) ::SetConsoleTextAttribute(console.handle, info.wAttributes);
  return true;
}

}  // namespace host
