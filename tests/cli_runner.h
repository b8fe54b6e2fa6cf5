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
  /// When the runner is root: run the child as user and group 65534 with no
  /// supplementary groups, so that permission bits apply to it. Otherwise
  /// the child runs as the runner does.
  bool as_unprivileged_user = false;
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

/// "exit 0", "signal 9", "hung": for failure messages.
std::string Describe(const RunResult& result);

}  // namespace cli

#endif  // ZARLO_TESTS_CLI_RUNNER_H_
