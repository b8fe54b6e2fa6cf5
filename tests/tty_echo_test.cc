// The echo of area names as a user sees it: the program runs under a
// pseudo-terminal that is its controlling terminal, with standard output on
// that terminal or redirected to a file.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

struct TtyRun {
  int status = -1;       ///< Exit status, or -1 when the child did not exit.
  std::string terminal;  ///< Everything that reached the pseudo-terminal.
};

// Runs the Spanish build in `cwd` with exactly `env`. With `stdout_file`
// empty, standard output is the terminal; otherwise it goes to that file.
// The terminal is raw, so its bytes are the program's own (no CR added).
TtyRun RunUnderTerminal(const std::vector<std::string>& env, const std::string& cwd,
                        const std::string& stdout_file) {
  int master = -1, slave = -1;
  struct termios raw;
  std::memset(&raw, 0, sizeof raw);
  ::cfmakeraw(&raw);
  if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
    ADD_FAILURE() << "setup: openpty: " << std::strerror(errno);
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    int out = slave;
    if (!stdout_file.empty()) out = ::open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(slave, 0);
    ::dup2(out, 1);
    ::dup2(slave, 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> envp;
    for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(ZARLO_ES_BINARY), nullptr};
    ::execve(ZARLO_ES_BINARY, argv, envp.data());
    ::_exit(127);
  }
  ::close(slave);
  TtyRun run;
  if (child < 0) {
    ADD_FAILURE() << "setup: fork: " << std::strerror(errno);
    ::close(master);
    return run;
  }
  // Read until the child's side of the terminal is gone (EIO), with a limit
  // so a stuck child fails the test instead of hanging it.
  char buffer[4096];
  for (;;) {
    struct pollfd ready = {master, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) {
      ADD_FAILURE() << "setup: no end of output from the child";
      ::kill(child, SIGKILL);
      break;
    }
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    run.terminal.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(TerminalEcho, NamesAreConvertedOnlyForAUtf8Terminal) {
  ScopedTempDir dir;
  const std::string area_file = EncodeAreaFile({
      {"Utilidades Gr\xa0" "ficas", "C:\\UTIL\\FILES.BBS", "C:\\UTIL", 0, 0},
      {"M\xa3sica\x1b[2J", "C:\\M\xa3SICA\\FILES.BBS", "C:\\M\xa3SICA", 0, 0},
  });
  const std::string list = "C:\\UTIL\nC:\\M\xa3SICA\n";
  WriteFile(dir / "c/PB/FILECFG.PRO", area_file);
  WriteFile(dir / "root/.keep", "");
  const std::string raw_echo = "Utilidades Gr\xa0" "ficas\nM\xa3sica\x1b[2J\n";
  const std::string utf8_echo = "Utilidades Gr\u00e1ficas\nM\u00fasica\u2190[2J\n";

  const struct {
    const char* what;
    const char* locale;
    bool redirected;
    std::string on_terminal;  // the echo expected on the terminal, if any
    std::string in_stdout;    // the echo expected in the redirected file
  } cases[] = {
      {"utf-8 terminal", "C.UTF-8", false, utf8_echo, ""},
      {"terminal in the C locale", "C", false, raw_echo, ""},
      {"redirected stdout", "C.UTF-8", true, "", raw_echo},
  };
  for (const auto& c : cases) {
    const std::string out_file = c.redirected ? dir / "stdout.txt" : std::string();
    const TtyRun run = RunUnderTerminal(
        {"PB=C:\\PB", "ZARLO_DRIVE_C=" + dir / "c", "ZARLO_ROOT=" + dir / "root",
         std::string("LANG=") + c.locale, std::string("LC_ALL=") + c.locale, "TERM=xterm"},
        dir.path(), out_file);
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(ReadFile(dir / "root/REQUEST.LST"), list) << c.what;
    // The summary always reaches the terminal.
    EXPECT_TRUE(Contains(run.terminal, "Usando TODAS las areas de ProBoard")) << c.what;
    if (c.redirected) {
      EXPECT_EQ(ReadFile(out_file).substr(0, c.in_stdout.size()), c.in_stdout) << c.what;
      EXPECT_FALSE(Contains(run.terminal, "sica")) << c.what;
    } else {
      EXPECT_EQ(run.terminal.substr(0, c.on_terminal.size()), c.on_terminal) << c.what;
    }
  }
}

}  // namespace
