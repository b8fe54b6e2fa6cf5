#include "cli_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace cli {
namespace {

// A child that has not ended by then is stuck (waiting on input, looping):
// it is killed so the test reports it instead of hanging the suite.
constexpr std::chrono::seconds kHangGuard{60};

// Who the child becomes for `as_unprivileged_user`: the customary nobody.
constexpr uid_t kUnprivilegedUser = 65534;
constexpr gid_t kUnprivilegedGroup = 65534;

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// An anonymous file for one captured stream: created, unlinked at once, read
// back after the child ends.
int CaptureFile() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zarlo-capture-XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw SetupError(ErrnoText("cannot create a capture file"));
  ::unlink(pattern.c_str());
  return fd;
}

std::string ReadBack(int fd) {
  std::string bytes;
  if (::lseek(fd, 0, SEEK_SET) < 0) throw SetupError(ErrnoText("cannot rewind a capture file"));
  char buffer[1 << 14];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw SetupError(ErrnoText("cannot read a capture file"));
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Reads whatever the pty master holds now; false once the slave side is gone.
bool DrainMaster(int master, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return true;
    return false;  // EIO: every slave descriptor is closed.
  }
}

// Reads whatever the pipe holds now; false at its end. The first bytes ever
// read call `first_bytes` (then cleared) before anything more is read, so
// the child has got no further than one pipe buffer past them.
bool DrainPipe(int fd, std::string& into, std::function<void()>& first_bytes) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
      if (first_bytes) {
        const std::function<void()> call = std::move(first_bytes);
        first_bytes = nullptr;
        call();
      }
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return true;
    return false;
  }
}

// What the child reports through the exec pipe when it cannot get going.
struct ChildFault {
  char step[32];
  int error;
};

[[noreturn]] void ChildFail(int pipe_fd, const char* step) {
  ChildFault fault{};
  std::strncpy(fault.step, step, sizeof fault.step - 1);
  fault.error = errno;
  (void)!::write(pipe_fd, &fault, sizeof fault);
  ::_exit(127);
}

}  // namespace

// What the runner keeps of a started child: the streams it reads back.
struct Child::Io {
  bool with_terminal = false;
  bool out_captured = false;
  bool err_captured = false;
  Fd out;       // capture file of standard output
  Fd out_pipe;  // or the runner's end of its pipe
  Fd err;
  Fd master;
  std::function<void()> first_output;
  std::string terminal, piped;
};

Child::Child(int pid, Io* io) : pid_(pid), io_(io) {}

Child::Child(Child&& other) noexcept : pid_(other.pid_), io_(other.io_) {
  other.pid_ = -1;
  other.io_ = nullptr;
}

Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  delete io_;
}

Child Start(const RunOptions& options) {
  if (options.stdout_on_terminal && !options.with_terminal)
    throw SetupError("stdout_on_terminal needs with_terminal");
  if (options.stderr_on_terminal && !options.with_terminal)
    throw SetupError("stderr_on_terminal needs with_terminal");
  if (options.stdout_on_terminal && options.on_first_output)
    throw SetupError("on_first_output reads standard output from a pipe, not the terminal");
  for (const int stream : {options.in, options.out, options.err})
    if (stream == RunOptions::kNullHandle) throw SetupError("no null handles on POSIX");

  // Everything the child needs is built before fork.
  std::vector<std::string> arg_text;
  arg_text.push_back(options.binary);
  arg_text.insert(arg_text.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (std::string& arg : arg_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [name, value] : options.env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  struct stat cwd_info;
  if (::stat(options.cwd.c_str(), &cwd_info) != 0 || !S_ISDIR(cwd_info.st_mode))
    throw SetupError("working directory " + options.cwd + " does not exist");

  auto io = std::make_unique<Child::Io>();
  io->with_terminal = options.with_terminal;
  io->first_output = options.on_first_output;
  // Standard output: a capture file, the terminal, a pipe read as it
  // fills, or what the test gave.
  int out_fd = options.out;
  Fd out_write;  // the child's end of the pipe
  if (options.on_first_output) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw SetupError(ErrnoText("pipe failed"));
    io->out_pipe.Reset(ends[0]);
    out_write.Reset(ends[1]);
    out_fd = ends[1];
    // Only the runner's end: the child's writes block on a full pipe.
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  } else if (!options.stdout_on_terminal && options.out == RunOptions::kCaptured) {
    io->out.Reset(CaptureFile());
    io->out_captured = true;
    out_fd = io->out.get();
  }
  int err_fd = options.err;
  if (!options.stderr_on_terminal && options.err == RunOptions::kCaptured) {
    io->err.Reset(CaptureFile());
    io->err_captured = true;
    err_fd = io->err.get();
  }
  int in_fd = options.in;
  Fd input;
  Fd slave;
  if (options.with_terminal) {
    int master_fd = -1, slave_fd = -1;
    struct termios raw;
    std::memset(&raw, 0, sizeof raw);
    ::cfmakeraw(&raw);  // bytes reach the master exactly as written (no CR added)
    if (::openpty(&master_fd, &slave_fd, nullptr, &raw, nullptr) != 0)
      throw SetupError(ErrnoText("openpty failed"));
    io->master.Reset(master_fd);
    slave.Reset(slave_fd);
    ::fcntl(master_fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_fd, F_SETFL, ::fcntl(master_fd, F_GETFL) | O_NONBLOCK);
    in_fd = slave_fd;
  } else if (options.in == RunOptions::kCaptured) {
    input.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) throw SetupError(ErrnoText("cannot open /dev/null"));
    in_fd = input.get();
  }
  if (options.stdout_on_terminal) out_fd = slave.get();
  if (options.stderr_on_terminal) err_fd = slave.get();
  std::vector<gid_t> groups;
  for (const long group : options.run_as.groups) groups.push_back(static_cast<gid_t>(group));
  int exec_pipe[2];
  if (::pipe2(exec_pipe, O_CLOEXEC) != 0) throw SetupError(ErrnoText("pipe failed"));
  Fd pipe_read(exec_pipe[0]);
  Fd pipe_write(exec_pipe[1]);

  const pid_t pid = ::fork();
  if (pid < 0) throw SetupError(ErrnoText("fork failed"));
  if (pid == 0) {
    int report = pipe_write.get();
    if (::setsid() < 0) ChildFail(report, "setsid");
    if (options.with_terminal && ::ioctl(slave.get(), TIOCSCTTY, 0) != 0)
      ChildFail(report, "TIOCSCTTY");
    // The report pipe must not sit where a standard stream goes.
    if (report <= 2) {
      report = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
      if (report < 0) ::_exit(127);
    }
    const int from[3] = {in_fd, out_fd, err_fd};
    // Descriptors given by the test may lie at 0-2 themselves: move them
    // above first, so no dup2 overwrites one still to be used.
    int moved[3];
    for (int fd = 0; fd < 3; ++fd) {
      moved[fd] = from[fd] < 0 ? -1 : ::fcntl(from[fd], F_DUPFD_CLOEXEC, 3);
      if (from[fd] >= 0 && moved[fd] < 0) ChildFail(report, "dup stream");
    }
    for (int fd = 0; fd < 3; ++fd) {
      if (moved[fd] < 0) {
        ::close(fd);
      } else if (::dup2(moved[fd], fd) < 0) {
        ChildFail(report, "dup2 stream");
      }
    }
    if (::chdir(options.cwd.c_str()) != 0) ChildFail(report, "chdir");
    // Nothing the test process holds (descriptors from the test driver
    // included) reaches the program; the report pipe lives until exec.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
      for (int fd = 3; fd < 1024; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // A signal that dumps core (SIGQUIT, SIGXCPU) leaves no core file in
    // the sandbox.
    const struct rlimit no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (options.file_size_limit > 0) {
      // Ignored, it is kept across exec: writes fail with EFBIG.
      if (!options.default_file_size_signal) ::signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                                   static_cast<rlim_t>(options.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ChildFail(report, "setrlimit");
    }
    if (options.open_files_limit > 0) {
      const struct rlimit limit = {static_cast<rlim_t>(options.open_files_limit),
                                   static_cast<rlim_t>(options.open_files_limit)};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ChildFail(report, "setrlimit");
    }
    // Groups first: once the user is dropped it may no longer change them.
    if (options.as_unprivileged_user && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0) ChildFail(report, "setgroups");
      if (::setgid(kUnprivilegedGroup) != 0) ChildFail(report, "setgid");
      if (::setuid(kUnprivilegedUser) != 0) ChildFail(report, "setuid");
    } else if (options.run_as.uid >= 0 && ::geteuid() == 0) {
      if (::setgroups(groups.size(), groups.data()) != 0) ChildFail(report, "setgroups");
      if (::setgid(static_cast<gid_t>(options.run_as.gid)) != 0) ChildFail(report, "setgid");
      if (::setuid(static_cast<uid_t>(options.run_as.uid)) != 0) ChildFail(report, "setuid");
    }
    if (options.traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
      ChildFail(report, "PTRACE_TRACEME");
    ::execve(argv[0], argv.data(), envp.data());
    ChildFail(report, "execve");
  }

  Child child(pid, io.release());
  pipe_write.Close();
  // The child holds the only slave descriptors and pipe write ends now.
  slave.Close();
  out_write.Close();
  ChildFault fault{};
  ssize_t got;
  do {
    got = ::read(pipe_read.get(), &fault, sizeof fault);
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    ::waitpid(pid, nullptr, 0);
    child.pid_ = -1;
    throw SetupError(std::string("child could not start ") + options.binary + ": " + fault.step +
                     ": " + std::strerror(fault.error));
  }
  return child;
}

RunResult Child::Wait() {
  if (pid_ <= 0) throw SetupError("no child to wait for");
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  int wait_status = 0;
  bool hung = false;
  for (;;) {
    struct pollfd watch[2];
    nfds_t watched = 0;
    if (io_->with_terminal) watch[watched++] = {io_->master.get(), POLLIN, 0};
    if (io_->out_pipe.get() >= 0) watch[watched++] = {io_->out_pipe.get(), POLLIN, 0};
    if (watched > 0) {
      ::poll(watch, watched, 20);
    } else {
      ::usleep(200);
    }
    if (io_->with_terminal) DrainMaster(io_->master.get(), io_->terminal);
    if (io_->out_pipe.get() >= 0 && !DrainPipe(io_->out_pipe.get(), io_->piped, io_->first_output))
      io_->out_pipe.Close();
    const pid_t done = ::waitpid(pid_, &wait_status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) throw SetupError(ErrnoText("waitpid failed"));
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &wait_status, 0);
      hung = true;
      break;
    }
  }
  RunResult result = Collect(wait_status);
  result.hung = hung;
  return result;
}

RunResult Child::Collect(int wait_status) {
  pid_ = -1;
  RunResult result;
  if (io_->with_terminal) DrainMaster(io_->master.get(), io_->terminal);
  if (io_->out_pipe.get() >= 0) {
    // The child is gone, and with it every write end: read to the end.
    ::fcntl(io_->out_pipe.get(), F_SETFL, ::fcntl(io_->out_pipe.get(), F_GETFL) & ~O_NONBLOCK);
    DrainPipe(io_->out_pipe.get(), io_->piped, io_->first_output);
  }
  result.exited = WIFEXITED(wait_status);
  if (result.exited) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  result.terminal = io_->terminal;
  result.out = io_->out_captured ? ReadBack(io_->out.get()) : io_->piped;
  if (io_->err_captured) result.err = ReadBack(io_->err.get());
  return result;
}

RunResult Run(const RunOptions& options) { return Start(options).Wait(); }

std::string Describe(const RunResult& result) {
  if (result.hung) return "hung (killed by the runner)";
  if (result.exited) return "exit " + std::to_string(result.status);
  return "signal " + std::to_string(result.signal);
}

}  // namespace cli
