// Direct console on POSIX: the controlling terminal, with ANSI sequences for
// clearing and colours where TERM says the terminal takes them. Without a
// terminal, direct texts join standard output.
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/console.h"
#include "host/file_io.h"

namespace host {
namespace {

constexpr int kNoColour = -1;

struct Terminal {
  bool opened = false;
  int fd = -1;
  int background = kNoColour;
  int foreground = kNoColour;
};

Terminal& TheTerminal() {
  static Terminal terminal;
  if (!terminal.opened) {
    terminal.opened = true;
    terminal.fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  }
  return terminal;
}

// The terminal shows what standard output also carries: a text it fails
// to take is lost from the screen only, and fails nothing.
// The first failed write's reason, for ConsoleWriteError.
int terminal_error = 0;

void WriteToTerminal(int fd, const char* text) {
  int error = 0;
  if (!WriteAll(fd, text, std::strlen(text), error) && terminal_error == 0) terminal_error = error;
}

// ANSI colour index of a text-palette colour (the palette orders blue and red
// the other way round).
int AnsiIndex(int colour) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[colour & 7];
}

bool IsUtf8Name(const char* codeset) {
  std::string name;
  for (const char* c = codeset; *c != '\0'; ++c)
    if (*c != '-' && *c != '_') name += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
  return name == "UTF8";
}

// What the stream `fd` is: a terminal in the environment's character set,
// or anything else.
StdoutKind KindOf(int fd) {
  if (!::isatty(fd)) return StdoutKind::kRedirected;
  // The environment's character set is only visible through the locale: set
  // it for the query and put the program's own back at once.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) utf8 = IsUtf8Name(::nl_langinfo(CODESET));
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8 ? StdoutKind::kUtf8Terminal : StdoutKind::kTerminal;
}

// A terminal that takes ANSI sequences: TERM names one, and not "dumb".
bool TakesSequences() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

}  // namespace

StdoutKind KindOfStandardOutput() { return KindOf(STDOUT_FILENO); }

StdoutKind KindOfStandardError() { return KindOf(STDERR_FILENO); }

void ConsoleClearScreen() {
  Terminal& terminal = TheTerminal();
  if (terminal.fd >= 0 && TakesSequences()) WriteToTerminal(terminal.fd, "\033[H\033[2J");
}

int ConsoleWriteError() { return terminal_error; }

void ConsoleSetBackground(int colour) { TheTerminal().background = colour & 15; }

void ConsoleSetForeground(int colour) { TheTerminal().foreground = colour & 15; }

bool ConsoleWrite(const char* text) {
  Terminal& terminal = TheTerminal();
  if (terminal.fd < 0) return false;
  const bool coloured = ColoursWanted() && TakesSequences() &&
                        (terminal.background != kNoColour || terminal.foreground != kNoColour);
  if (coloured) {
    char sequence[32] = "\033[0";
    char* end = sequence + std::strlen(sequence);
    if (terminal.foreground != kNoColour)
      end += std::snprintf(end, 8, ";%d",
                           (terminal.foreground >= 8 ? 90 : 30) + AnsiIndex(terminal.foreground));
    if (terminal.background != kNoColour)
      end += std::snprintf(end, 8, ";%d",
                           (terminal.background >= 8 ? 100 : 40) + AnsiIndex(terminal.background));
    std::snprintf(end, 2, "m");
    WriteToTerminal(terminal.fd, sequence);
  }
  WriteToTerminal(terminal.fd, text);
  // Standard output keeps the terminal's own colours.
  if (coloured) WriteToTerminal(terminal.fd, "\033[0m");
  return true;
}

}  // namespace host
