#ifndef ZARLO_TESTS_CLI_RUNNER_H_
#define ZARLO_TESTS_CLI_RUNNER_H_

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Runs one of the ZARLO executables as a child process with nothing inherited
// from the test: an environment built from scratch, a chosen working
// directory, and a new session, so the child has no controlling terminal
// unless it is given a pseudo-terminal.

namespace cli {

/// A fault in the test's own machinery (fork, pipes, a pty, exec of the
/// binary), never a fault of the program under test.
class SetupError : public std::runtime_error {
 public:
  explicit SetupError(const std::string& what) : std::runtime_error("setup: " + what) {}
};

struct RunOptions {
  std::string binary;
  std::vector<std::string> args;  ///< After the program name.
  /// The child's whole environment, in order; nothing else is passed.
  std::vector<std::pair<std::string, std::string>> env;
  std::string cwd;  ///< Working directory of the child; must exist.
  /// Give the child a pseudo-terminal as its controlling terminal (and
  /// standard input); standard output still goes to a file unless
  /// `stdout_on_terminal`.
  bool with_terminal = false;
  /// With `with_terminal`: standard output is that terminal too, as for a
  /// user who does not redirect it; `RunResult::out` stays empty. Standard
  /// error is still captured on its own.
  bool stdout_on_terminal = false;
  /// With `with_terminal`: standard error is that terminal too, as for a
  /// user who does not redirect it; `RunResult::err` stays empty.
  bool stderr_on_terminal = false;
  /// When the runner is root: run the child as user and group 65534 with no
  /// supplementary groups, so that permission bits apply to it. Otherwise
  /// the child runs as the runner does.
  bool as_unprivileged_user = false;
  /// POSIX, when the runner is root and `uid` is set: the child runs as
  /// this user and group with these supplementary groups (for the branches
  /// a runner without privileges takes: a group-only chown, none at all).
  struct Identity {
    long uid = -1;
    long gid = -1;
    std::vector<long> groups;
  } run_as;
  /// When set, standard output is a pipe the runner reads as the child
  /// writes, and this is called once, as soon as the first bytes arrive.
  /// Until it returns the child gets no further than the pipe's buffer lets
  /// it, so the call acts at a known early point of the run.
  std::function<void()> on_first_output;
  /// When positive: RLIMIT_FSIZE of the child in bytes, with SIGXFSZ
  /// ignored, so writes past it fail with EFBIG instead of killing it.
  long file_size_limit = 0;
  /// When positive: RLIMIT_NOFILE of the child, so opening more than that
  /// many descriptors fails (a list that cannot be created).
  long open_files_limit = 0;
  /// Keep standard output and error byte for byte. Otherwise they are read
  /// as text: the CR LF line ends of a Windows text stream come back as LF.
  bool raw_output = false;
  /// The child's standard streams. kCaptured (the default) is /dev/null
  /// (NUL) for input and a capture file for output and error; kClosed
  /// leaves the stream closed; any other value is a descriptor of the test
  /// (a pipe, /dev/full; on Windows a C runtime descriptor) given to the
  /// child as it is, and nothing is captured from it; kNullHandle (Windows
  /// only) gives the child a null handle for it, as a parent with no
  /// console that asks for its own handles and has none. Ignored where
  /// `with_terminal` or `on_first_output` decide the stream.
  int in = kCaptured, out = kCaptured, err = kCaptured;
  /// With `file_size_limit`: SIGXFSZ keeps its default action, as under a
  /// shell's `ulimit -f`, instead of being ignored.
  bool default_file_size_signal = false;
  /// POSIX: the child stops at its exec for the test to trace it
  /// (PTRACE_TRACEME); the test then reaps it and hands the status to
  /// Child::Collect.
  bool traced = false;

  static constexpr int kCaptured = -2;
  static constexpr int kClosed = -1;
  static constexpr int kNullHandle = -3;
};

struct RunResult {
  bool exited = false;   ///< Ended by exit(); false when killed by a signal.
  int status = -1;       ///< Exit status when `exited`.
  int signal = 0;        ///< Terminating signal when not `exited`.
  bool hung = false;     ///< Killed by the runner after waiting too long.
  std::string out;       ///< Everything written to standard output.
  std::string err;       ///< Everything written to standard error.
  std::string terminal;  ///< What reached the pseudo-terminal (with_terminal only).
};

/// Runs the child to its end. Throws SetupError when the child cannot be
/// started as asked.
RunResult Run(const RunOptions& options);

#ifndef _WIN32
/// A child started and not yet waited for (POSIX only): for runs the test
/// acts on while they go (signals, kills, a second run at once). The
/// destructor kills and reaps a child that was not waited for.
class Child {
 public:
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  ~Child();

  int pid() const { return pid_; }
  /// Waits for the end (killing the child after a minute, `hung`) and
  /// reads back what was captured.
  RunResult Wait();
  /// The same for a child the test has reaped itself with `wait_status`.
  RunResult Collect(int wait_status);

 private:
  friend Child Start(const RunOptions& options);
  struct Io;
  Child(int pid, Io* io);
  int pid_;
  Io* io_;
};

/// Starts the child. Throws SetupError when it cannot be started as asked.
Child Start(const RunOptions& options);
#endif

/// "exit 0", "signal 9", "hung": for failure messages.
std::string Describe(const RunResult& result);

}  // namespace cli

#endif  // ZARLO_TESTS_CLI_RUNNER_H_
