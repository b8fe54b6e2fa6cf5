// The direct console on POSIX as the terminal receives it: each colour of
// the text palette as foreground and as background, alone and together;
// none under NO_COLOR; the clear screen; no sequence at all for a terminal
// TERM does not name or names "dumb"; nothing at all without a terminal.
// Each case runs in a child whose controlling terminal is a pseudo-terminal
// the test reads, since the console opens /dev/tty once per process.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "host/console.h"

namespace {

// The ANSI parameters of each text-palette colour (black, blue, green, cyan,
// red, magenta, brown, light grey, then their bright forms).
const char* const kForeground[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                     "90", "94", "92", "96", "91", "95", "93", "97"};
const char* const kBackground[16] = {"40",  "44",  "42",  "46",  "41",  "45",  "43",  "47",
                                     "100", "104", "102", "106", "101", "105", "103", "107"};

struct ChildRun {
  int status = -1;       // the child's exit status
  std::string terminal;  // every byte that reached the terminal
};

// Runs `body` in a child of its own session; with `terminal`, a raw
// pseudo-terminal is its controlling terminal. The child exits with what
// `body` returns.
ChildRun InChild(bool terminal, const std::function<int()>& body) {
  int master = -1, slave = -1;
  if (terminal) {
    struct termios raw;
    std::memset(&raw, 0, sizeof raw);
    ::cfmakeraw(&raw);
    if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) ADD_FAILURE() << "openpty";
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    if (terminal) {
      ::close(master);
      if (::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(120);
    }
    ::_exit(body());
  }
  ChildRun run;
  if (terminal) {
    ::close(slave);
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got > 0) {
        run.terminal.append(buffer, static_cast<std::size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // EIO once the child has closed the terminal
      }
    }
    ::close(master);
  }
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return run;
}

std::string Coloured(const std::string& parameters, const std::string& text) {
  return "\x1b[0" + parameters + "m" + text + "\x1b[0m";
}

TEST(ConsolePosix, EveryColourAsForegroundAndBackground) {
  const ChildRun run = InChild(true, [] {
    ::unsetenv("NO_COLOR");
    ::setenv("TERM", "xterm", 1);
    // Before any colour is set the text goes as it is.
    if (!host::ConsoleWrite("plain")) return 1;
    for (int fg = 0; fg < 16; ++fg) {
      host::ConsoleSetForeground(fg);
      host::ConsoleWrite("f");
    }
    for (int fg = 0; fg < 16; ++fg) {
      for (int bg = 0; bg < 16; ++bg) {
        host::ConsoleSetForeground(fg);
        host::ConsoleSetBackground(bg);
        host::ConsoleWrite("x");
      }
    }
    return 0;
  });
  EXPECT_EQ(run.status, 0);
  std::string want = "plain";
  for (int fg = 0; fg < 16; ++fg) want += Coloured(std::string(";") + kForeground[fg], "f");
  for (int fg = 0; fg < 16; ++fg)
    for (int bg = 0; bg < 16; ++bg)
      want += Coloured(std::string(";") + kForeground[fg] + ";" + kBackground[bg], "x");
  EXPECT_EQ(run.terminal, want);
}

TEST(ConsolePosix, BackgroundAlone) {
  const ChildRun run = InChild(true, [] {
    ::unsetenv("NO_COLOR");
    ::setenv("TERM", "xterm", 1);
    for (int bg = 0; bg < 16; ++bg) {
      host::ConsoleSetBackground(bg);
      host::ConsoleWrite("b");
    }
    return 0;
  });
  EXPECT_EQ(run.status, 0);
  std::string want;
  for (int bg = 0; bg < 16; ++bg) want += Coloured(std::string(";") + kBackground[bg], "b");
  EXPECT_EQ(run.terminal, want);
}

// NO_COLOR with a value leaves every colour out, and is read at each write;
// an empty one asks for nothing. Clearing is the same either way.
TEST(ConsolePosix, NoColorAndTheClearScreen) {
  const ChildRun run = InChild(true, [] {
    ::setenv("TERM", "xterm", 1);
    host::ConsoleSetBackground(host::kColourRed);
    host::ConsoleSetForeground(host::kColourBrightWhite);
    ::setenv("NO_COLOR", "1", 1);
    host::ConsoleWrite("none");
    host::ConsoleClearScreen();
    ::setenv("NO_COLOR", "", 1);
    host::ConsoleWrite("red");
    ::setenv("NO_COLOR", "yes", 1);
    host::ConsoleWrite("again none");
    ::unsetenv("NO_COLOR");
    host::ConsoleClearScreen();
    return 0;
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.terminal, "none\x1b[H\x1b[2J\x1b[0;97;41mred\x1b[0magain none\x1b[H\x1b[2J");
}

// TERM is read at each write, as NO_COLOR is: unset, empty or "dumb", the
// texts go as they are and the clear writes nothing; any other name gets
// the sequences.
TEST(ConsolePosix, NoSequencesForATerminalTermDoesNotName) {
  const ChildRun run = InChild(true, [] {
    ::unsetenv("NO_COLOR");
    host::ConsoleSetBackground(host::kColourRed);
    host::ConsoleSetForeground(host::kColourBrightWhite);
    for (const char* term : {static_cast<const char*>(nullptr), "", "dumb", "vt100", "dumb"}) {
      if (term == nullptr)
        ::unsetenv("TERM");
      else
        ::setenv("TERM", term, 1);
      host::ConsoleClearScreen();
      host::ConsoleWrite("[");
      host::ConsoleWrite(term == nullptr ? "unset" : term);
      host::ConsoleWrite("]");
    }
    return 0;
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.terminal, "[unset][][dumb]\x1b[H\x1b[2J" + Coloured(";97;41", "[") +
                              Coloured(";97;41", "vt100") + Coloured(";97;41", "]") + "[dumb]");
}

TEST(ConsolePosix, NothingWithoutATerminal) {
  const ChildRun run = InChild(false, [] {
    ::unsetenv("NO_COLOR");
    host::ConsoleClearScreen();
    host::ConsoleSetBackground(host::kColourRed);
    host::ConsoleSetForeground(host::kColourBrightWhite);
    return host::ConsoleWrite("text") ? 1 : 0;
  });
  EXPECT_EQ(run.status, 0) << "ConsoleWrite claimed a terminal";
}

}  // namespace
