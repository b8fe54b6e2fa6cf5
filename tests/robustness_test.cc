// Robustness of the real programs on POSIX: killed at any point of a run,
// started on random trees with random switches, with standard streams that
// are closed, full or cut, interrupted by a signal, and run twice at once on
// one tree. After each, every list holds a complete old or complete new
// list, every backup the old backup or the complete old list, no temporary
// file is left where the run ended on its own, and FILECFG.PRO is untouched.
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli_runner.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The texts each build shows, as literal bytes.

struct Build {
  const char* label;
  const char* binary;
  const char* cannot_create;  // %s: the DOS path
  const char* write_error;    // %s: the DOS path, %s: the reason
  const char* stdout_error;   // %s: the reason
  const char* create_error;   // standard error: %s the DOS path, %s the reason
};

const Build kSpanish = {
    "Spanish",
    ZARLO_ES_BINARY,
    "\n\n\n\n  No se puede crear el fichero %s",
    "\n\n\a***ERROR    No se pudo escribir el fichero  %s  (%s)\n\n",
    "\n\n\a***ERROR    No se pudo escribir la salida estandar  (%s)\n\n",
    "\n\n\a***ERROR    No se puede crear el fichero  %s  (%s)\n\n",
};

const Build kEnglish = {
    "English",
    ZARLO_EN_BINARY,
    "\n\n\n\n  Not open filename %s",
    "\n\n\a***ERROR   Cannot write File   %s  (%s)\n\n",
    "\n\n\a***ERROR   Cannot write standard output  (%s)\n\n",
    "\n\n\a***ERROR   Cannot create File   %s  (%s)\n\n",
};

std::string Format(const char* format, const std::string& a, const std::string& b = "") {
  char text[1024];
  std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
  return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// ---------------------------------------------------------------------------
// The lists a run writes for given areas, built here from the rows.

enum class Target { kPlain, kJfreq, kXor };

struct NewLists {
  std::string main;    // the plain list, XOR's main list or JFFC.CTL
  std::string second;  // XOR's REQ_CD.LST
};

NewLists ListsFor(const std::vector<AreaRow>& rows, Target target, unsigned nivel = 65535,
                  bool jfreq_levels = false) {
  NewLists lists;
  for (const AreaRow& row : rows) {
    if (row.name.empty() || row.level >= nivel) continue;
    if (target == Target::kJfreq) {
      lists.main += row.filepath + "  " + row.listpath + "  " +
                    std::to_string(jfreq_levels ? row.level : 0) + "\n";
    } else if (target == Target::kXor && row.type != 0) {
      lists.second += row.filepath + "\n";
    } else {
      lists.main += row.filepath + "\n";
    }
  }
  return lists;
}

// ---------------------------------------------------------------------------
// The scene: a drive root with ProBoard's and JFreq's directories, and a
// working directory beside it, all in one temporary directory.
//   root/PB/FILECFG.PRO   root/REQUEST.LST   root/REQ_CD.LST
//   root/JF/JFFC.CTL      root/JF/JFFC.BAK   cwd/request.bak

class Scene {
 public:
  Scene() {
    for (const char* dir : {"root/PB", "root/JF", "cwd"}) fs::create_directories(Path(dir));
  }
  /// Host path of a path relative to the scene.
  std::string Path(const std::string& relative) const { return dir_ / relative; }
  const std::string& base() const { return dir_.path(); }

  std::vector<std::pair<std::string, std::string>> Env() const {
    return {{"ZARLO_ROOT", Path("root")}, {"PB", "\\PB"}, {"JFREQ", "\\JF"}};
  }

 private:
  ScopedTempDir dir_;
};

/// Temporary files of a run (".zarlo-" names) in the scene's directories,
/// by path relative to the scene, with their contents.
std::map<std::string, std::string> TempFiles(const Scene& scene) {
  std::map<std::string, std::string> temps;
  for (const char* dir : {"root", "root/JF", "cwd"}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(scene.Path(dir), error)) {
      const std::string name = entry.path().filename().string();
      if (StartsWith(name, ".zarlo-"))
        temps[std::string(dir) + "/" + name] = ReadFile(entry.path().string());
    }
  }
  return temps;
}

/// The state of the files a run may change, in a form that is the same for
/// every run that has got as far: each entry of the scene's directories
/// with its size, mode and link count (temporary names without their
/// process number).
std::string FilesState(const Scene& scene) {
  std::vector<std::string> entries;
  for (const char* dir : {"root", "root/JF", "cwd"}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(scene.Path(dir), error)) {
      std::string name = entry.path().filename().string();
      const std::size_t after_pid = name.find('-', 7);
      if (StartsWith(name, ".zarlo-") && after_pid != std::string::npos)
        name = ".zarlo-" + name.substr(after_pid);
      struct stat info;
      if (::lstat(entry.path().c_str(), &info) != 0) continue;
      entries.push_back(std::string(dir) + "/" + name + " " + std::to_string(info.st_size) + " " +
                        std::to_string(info.st_mode) + " " + std::to_string(info.st_nlink));
    }
  }
  std::sort(entries.begin(), entries.end());
  std::string state;
  for (const std::string& entry : entries) state += entry + "\n";
  return state;
}

/// What identifies a file's content and every change to it.
struct Stamp {
  ino_t ino = 0;
  off_t size = 0;
  long long mtime = 0, ctime = 0;
  bool operator==(const Stamp& other) const {
    return ino == other.ino && size == other.size && mtime == other.mtime && ctime == other.ctime;
  }
};

Stamp StampOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return Stamp();
  return {info.st_ino, info.st_size, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
          info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
}

// ---------------------------------------------------------------------------
// Children started directly, for what the common runner does not offer:
// closed or odd standard streams, a kill at a chosen moment or system call,
// two runs at once.

constexpr int kClosed = -1;

/// A capture file for one stream, unlinked at once.
class Capture {
 public:
  Capture() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zarlo-robust-XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw cli::SetupError("cannot create a capture file");
    ::unlink(pattern.c_str());
  }
  ~Capture() { ::close(fd_); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  int fd() const { return fd_; }
  std::string Text() const {
    std::string bytes;
    char buffer[1 << 14];
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(fd_, buffer, sizeof buffer, at);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
    return bytes;
  }
  /// Empties the file; the next child writes from its start again.
  void Clear() {
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)
      throw cli::SetupError("cannot empty a capture file");
  }

 private:
  int fd_ = -1;
};

int NullDevice() {
  static const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) throw cli::SetupError("cannot open /dev/null");
  return fd;
}

struct Launch {
  const Build* build = &kSpanish;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::string cwd;
  int in = NullDevice(), out = NullDevice(), err = NullDevice();  // or kClosed
  bool traced = false;        ///< Stops at its exec for PTRACE_SYSCALL.
  long file_size_limit = 0;   ///< RLIMIT_FSIZE, with SIGXFSZ at its default.
};

Launch LaunchIn(const Scene& scene, const Build& build, std::vector<std::string> args) {
  Launch launch;
  launch.build = &build;
  launch.args = std::move(args);
  launch.env = scene.Env();
  launch.cwd = scene.Path("cwd");
  return launch;
}

// Starts the program in a new session with exactly the given descriptors.
pid_t Start(const Launch& launch) {
  std::vector<std::string> arg_text = {launch.build->binary};
  arg_text.insert(arg_text.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  for (std::string& arg : arg_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [name, value] : launch.env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw cli::SetupError("fork failed");
  if (pid != 0) return pid;
  ::setsid();
  const int from[3] = {launch.in, launch.out, launch.err};
  for (int fd = 0; fd < 3; ++fd) {
    if (from[fd] == kClosed) {
      ::close(fd);
    } else if (::dup2(from[fd], fd) < 0) {
      ::_exit(126);
    }
  }
  if (::chdir(launch.cwd.c_str()) != 0) ::_exit(126);
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
    for (int fd = 3; fd < 1024; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGXFSZ, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (launch.file_size_limit > 0) {
    const struct rlimit limit = {static_cast<rlim_t>(launch.file_size_limit),
                                 static_cast<rlim_t>(launch.file_size_limit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (launch.traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

struct Ending {
  bool exited = false;
  int status = -1;
  int signal = 0;
  bool hung = false;
};

std::string Describe(const Ending& ending) {
  if (ending.hung) return "hung (killed by the test)";
  if (ending.exited) return "exit " + std::to_string(ending.status);
  return "signal " + std::to_string(ending.signal);
}

Ending EndingOf(int wait_status) {
  Ending ending;
  ending.exited = WIFEXITED(wait_status);
  if (ending.exited) ending.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) ending.signal = WTERMSIG(wait_status);
  return ending;
}

// Waits for an untraced child; one that has not ended after a minute is
// stuck and is killed, so the test reports it instead of hanging.
Ending Wait(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int wait_status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &wait_status, WNOHANG);
    if (done == pid) return EndingOf(wait_status);
    if (done < 0 && errno != EINTR) throw cli::SetupError("waitpid failed");
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wait_status, 0);
      Ending ending = EndingOf(wait_status);
      ending.hung = true;
      return ending;
    }
    ::usleep(200);
  }
}

::testing::AssertionResult EndedWith(const Ending& ending, int status, const std::string& err = "") {
  if (ending.exited && ending.status == status) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected exit " << status << ", got "
                                       << Describe(ending) << "\nstderr: " << err;
}

/// How a traced child ended: killed at the entry of system call number
/// `calls` (counted from 0 after its exec), or on its own after `calls`.
struct TraceEnd {
  bool killed = false;
  int calls = 0;
  Ending ending;
};

// Lets a child started with `traced` run until the entry of its system call
// number `stop_at` and kills it there, before that call does anything.
// `at_entry`, when given, is called at the entry of every call.
TraceEnd KillAtCall(pid_t pid, int stop_at, const std::function<void(int)>& at_entry = nullptr) {
  int wait_status = 0;
  if (::waitpid(pid, &wait_status, 0) != pid || !WIFSTOPPED(wait_status))
    throw cli::SetupError("traced child did not stop at its exec");
  if (::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
               reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC |
                                       PTRACE_O_EXITKILL)) != 0)
    throw cli::SetupError("PTRACE_SETOPTIONS failed");
  TraceEnd end;
  bool entering = true;
  long deliver = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(deliver)) != 0)
      throw cli::SetupError("PTRACE_SYSCALL failed");
    deliver = 0;
    if (::waitpid(pid, &wait_status, 0) != pid) throw cli::SetupError("waitpid failed");
    if (WIFEXITED(wait_status) || WIFSIGNALED(wait_status)) {
      end.ending = EndingOf(wait_status);
      return end;
    }
    if (WSTOPSIG(wait_status) == SIGTRAP && (wait_status >> 16) != 0) continue;  // an exec
    if (WSTOPSIG(wait_status) != (SIGTRAP | 0x80)) {
      deliver = WSTOPSIG(wait_status);  // a signal of its own: let it through
      continue;
    }
    if (entering) {
      if (at_entry) at_entry(end.calls);
      if (end.calls == stop_at) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &wait_status, 0);
        end.killed = true;
        end.ending = EndingOf(wait_status);
        return end;
      }
      ++end.calls;
    }
    entering = !entering;
  }
}

bool CanTrace() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(1);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  if (WIFSTOPPED(wait_status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &wait_status, 0);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Crash test: the program killed once in each state its files go through
// in a run (some 40,000 areas) and after random delays (200,000 areas), for
// each target, with an old list and an old backup in place.

struct CrashTarget {
  const char* label;
  Target target;
  std::vector<std::string> args;
  std::vector<std::string> lists;  // relative to the scene; the main list first
  std::string backup;
};

const CrashTarget kCrashTargets[] = {
    {"Plain", Target::kPlain, {}, {"root/REQUEST.LST"}, "cwd/request.bak"},
    {"Xor", Target::kXor, {"/R=XOR"}, {"root/REQUEST.LST", "root/REQ_CD.LST"}, "cwd/request.bak"},
    {"Jfreq", Target::kJfreq, {"/R=JFREQ", "/D"}, {"root/JF/JFFC.CTL"}, "root/JF/JFFC.BAK"},
};

// Area i of the crash tables: every 97th slot empty, one area in three for
// XOR's second list.
std::vector<AreaRow> CrashAreas(int count) {
  std::vector<AreaRow> rows;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    rows.push_back({i % 97 == 0 ? "" : "Area " + n, "C:\\L\\" + n,
                    "D:\\F\\" + n + "\\", static_cast<std::uint16_t>(i % 1000),
                    static_cast<std::int8_t>(i % 3 == 0 ? 1 : 0)});
  }
  return rows;
}

const char kOldBackup[] = "C:\\OLDER\\BACKUP\\\n";

std::string OldList(std::size_t index) {
  std::string text;
  for (int line = 0; line < 50; ++line)
    text += "C:\\OLD\\LIST" + std::to_string(index) + "\\" + std::to_string(line) + "\\\n";
  return text;
}

class CrashTest : public ::testing::TestWithParam<const CrashTarget*> {
 protected:
  const CrashTarget& target() const { return *GetParam(); }

  void UseAreas(int count) {
    const std::vector<AreaRow> rows = CrashAreas(count);
    area_bytes_ = EncodeAreaFile(rows);
    WriteFile(scene_.Path("root/PB/FILECFG.PRO"), area_bytes_);
    area_stamp_ = StampOf(scene_.Path("root/PB/FILECFG.PRO"));
    const NewLists lists = ListsFor(rows, target().target, 65535, true);
    new_ = {lists.main};
    if (target().target == Target::kXor) new_.push_back(lists.second);
    Reset();
  }

  // Old lists and the old backup in place, nothing else.
  void Reset() {
    for (const auto& [path, bytes] : TempFiles(scene_)) fs::remove(scene_.Path(path));
    for (std::size_t i = 0; i < target().lists.size(); ++i)
      WriteFile(scene_.Path(target().lists[i]), OldList(i));
    WriteFile(scene_.Path(target().backup), kOldBackup);
  }

  // The rules after a kill; returns the phase the files show.
  std::string CheckKilled(const std::string& how) {
    SCOPED_TRACE(how);
    EXPECT_TRUE(StampOf(scene_.Path("root/PB/FILECFG.PRO")) == area_stamp_)
        << "FILECFG.PRO was changed";
    std::vector<bool> is_new;
    for (std::size_t i = 0; i < target().lists.size(); ++i) {
      const std::string list = ReadFile(scene_.Path(target().lists[i]));
      EXPECT_TRUE(list == OldList(i) || list == new_[i])
          << target().lists[i] << " is neither the old nor the new list ("
          << (PathExists(scene_.Path(target().lists[i])) ? std::to_string(list.size()) + " bytes"
                                                         : std::string("missing"))
          << ")";
      is_new.push_back(list == new_[i]);
    }
    const std::string backup = ReadFile(scene_.Path(target().backup));
    EXPECT_TRUE(backup == kOldBackup || backup == OldList(0))
        << target().backup << " is neither the old backup nor the old list (" << backup.size()
        << " bytes)";
    const std::map<std::string, std::string> temps = TempFiles(scene_);
    // One temporary file per list being written, and the old list's second
    // name beside the backup between its making and its rename.
    EXPECT_LE(temps.size(), target().lists.size() + 1) << "too many temporary files";
    bool partial = false, backup_name = false;
    for (const auto& [path, bytes] : temps) {
      const bool prefix = std::any_of(new_.begin(), new_.end(), [&](const std::string& list) {
        return StartsWith(list, bytes);
      });
      if (bytes == OldList(0)) {
        backup_name = true;
      } else if (bytes == kOldBackup) {
        // The older backup, swapped out of its name and not yet removed.
        backup_name = true;
      } else if (!prefix) {
        ADD_FAILURE() << path
                      << " holds neither the old list, the old backup nor the start of a new one";
      } else if (std::find(new_.begin(), new_.end(), bytes) == new_.end()) {
        partial = true;
      }
    }
    ++temp_counts_[temps.size()];
    const bool backup_new = backup == OldList(0);
    if (!is_new[0]) {
      if (temps.empty() && !backup_new) return "before any file was made";
      if (partial) return "while a list is written";
      // The backup takes its name first, then the list.
      if (backup_new) return "between the renames (backup made, list old)";
      if (backup_name) return "old list's second name made, nothing renamed";
      return "lists written, nothing renamed";
    }
    if (!backup_new) return "list new, backup old";
    if (is_new.size() > 1 && !is_new[1]) return "between the two lists' renames";
    return temps.empty() ? "after the renames" : "after the renames, a temporary name left";
  }

  // One more clean run: it completes, and removes nothing it did not make.
  void CheckCleanRun(const std::string& how, const Build& build) {
    SCOPED_TRACE(how + ", then a clean run");
    const std::map<std::string, std::string> stale = TempFiles(scene_);
    const std::string list_before = ReadFile(scene_.Path(target().lists[0]));
    Capture err;
    Launch launch = LaunchIn(scene_, build, target().args);
    launch.err = err.fd();
    EXPECT_TRUE(EndedWith(Wait(Start(launch)), 0, err.Text()));
    for (std::size_t i = 0; i < target().lists.size(); ++i)
      EXPECT_TRUE(ReadFile(scene_.Path(target().lists[i])) == new_[i])
          << target().lists[i] << " is not the new list";
    EXPECT_TRUE(ReadFile(scene_.Path(target().backup)) == list_before)
        << target().backup << " is not the list the clean run found";
    EXPECT_TRUE(TempFiles(scene_) == stale) << "the clean run changed the temporary files";
    EXPECT_TRUE(StampOf(scene_.Path("root/PB/FILECFG.PRO")) == area_stamp_);
  }

  Launch KillableLaunch(bool traced) {
    Launch launch = LaunchIn(scene_, kSpanish, target().args);
    launch.traced = traced;
    return launch;
  }

  Scene scene_;
  std::string area_bytes_;
  Stamp area_stamp_;
  std::vector<std::string> new_;
  std::map<std::size_t, int> temp_counts_;
};

INSTANTIATE_TEST_SUITE_P(Robustness, CrashTest,
                         ::testing::Values(&kCrashTargets[0], &kCrashTargets[1], &kCrashTargets[2]),
                         [](const auto& info) { return std::string(info.param->label); });

TEST_P(CrashTest, KilledAnywhereLeavesCompleteListsAndBackups) {
  std::map<std::string, int> phases;
  int kills = 0, states = 0;

  // Chosen points: a traced run shows, at the entry of each system call,
  // the files as a kill there would leave them; the run is then killed once
  // at the first call of each new state.
  if (CanTrace()) {
    // Enough areas that every list takes more than one of the program's
    // output blocks (a line is 12 bytes or more).
    UseAreas(static_cast<int>(host::WriteBlockBytes() / 3));
    std::vector<int> points;
    std::string last;
    const TraceEnd whole = KillAtCall(Start(KillableLaunch(true)), -1, [&](int call) {
      std::string state = FilesState(scene_);
      if (state == last) return;
      points.push_back(call);
      last = std::move(state);
    });
    ASSERT_TRUE(EndedWith(whole.ending, 0));
    states = static_cast<int>(points.size());
    Reset();
    std::map<std::string, int> chosen;
    for (const int call : points) {
      const std::string how = "killed at system call " + std::to_string(call) + " of " +
                              std::to_string(whole.calls);
      const TraceEnd end = KillAtCall(Start(KillableLaunch(true)), call);
      if (end.killed) {
        ++kills;
      } else {
        // This run made fewer calls than the first one: it ended on its own.
        EXPECT_TRUE(EndedWith(end.ending, 0)) << how;
      }
      ++chosen[CheckKilled(how)];
      CheckCleanRun(how, call % 2 ? kEnglish : kSpanish);
      Reset();
      if (HasFailure()) return;
    }
    // Each point that matters was reached.
    for (const char* phase : {"before any file was made", "while a list is written",
                              "between the renames (backup made, list old)", "after the renames"})
      EXPECT_GT(chosen[phase], 0) << "no kill landed " << phase;
    if (target().target == Target::kXor) {
      EXPECT_GT(chosen["between the two lists' renames"], 0);
    }
    for (const auto& [phase, count] : chosen) phases[phase] += count;
    EXPECT_TRUE(ReadFile(scene_.Path("root/PB/FILECFG.PRO")) == area_bytes_);
  } else {
    std::printf("[ NOT RUN  ] kills at chosen system calls: ptrace is not allowed here\n");
  }

  // Kills after random delays on a large file, spread over a whole run.
  UseAreas(200000);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(EndedWith(Wait(Start(KillableLaunch(false))), 0));
  const auto whole_run = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  Reset();
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> delay(0, whole_run.count());
  int ended_first = 0;
  for (int kill = 0; kill < 6; ++kill) {
    const long wait_us = delay(random);
    const std::string how = "killed after " + std::to_string(wait_us) + " us";
    const pid_t pid = Start(KillableLaunch(false));
    std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
    ::kill(pid, SIGKILL);
    const Ending ending = Wait(pid);
    if (ending.exited) {
      ++ended_first;  // it finished before the kill
      EXPECT_EQ(ending.status, 0) << how;
    } else {
      ++kills;
    }
    ++phases[CheckKilled(how)];
    CheckCleanRun(how, kill % 2 ? kEnglish : kSpanish);
    Reset();
    if (HasFailure()) return;
  }
  EXPECT_TRUE(ReadFile(scene_.Path("root/PB/FILECFG.PRO")) == area_bytes_);

  std::printf("[ CRASH    ] %s: %d kills, at the first call of each of %d states of the files "
              "and after random delays (%d runs ended before their kill; a whole run of 200,000 "
              "areas took %ld us)\n",
              target().label, kills, states, ended_first, static_cast<long>(whole_run.count()));
  for (const auto& [phase, count] : phases) std::printf("[ CRASH    ]   %4d %s\n", count, phase.c_str());
  for (const auto& [count, times] : temp_counts_)
    std::printf("[ CRASH    ]   %4d left %zu temporary file(s)\n", times, count);
}

// ---------------------------------------------------------------------------
// Property test: random starting trees and switches; after each run, status
// 0 means exactly the expected new lists and backups, status 1 means every
// file as it was. The model below says which of the two each case gets.

struct Node {
  enum Kind { kFile, kDir, kLink, kFifo } kind = kFile;
  std::string data;  // the bytes of a file, the target of a link
  ino_t ino = 0;
  bool operator==(const Node& other) const { return kind == other.kind && data == other.data; }
  bool operator!=(const Node& other) const { return !(*this == other); }
};

/// Every entry below a directory, by relative path ("root/REQUEST.LST").
using Tree = std::map<std::string, Node>;

Tree Snapshot(const std::string& base) {
  Tree tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(base, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string path = it->path().string();
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) continue;
    Node node;
    node.ino = info.st_ino;
    if (S_ISDIR(info.st_mode)) {
      node.kind = Node::kDir;
    } else if (S_ISLNK(info.st_mode)) {
      node.kind = Node::kLink;
      node.data = fs::read_symlink(path).string();
    } else if (S_ISFIFO(info.st_mode)) {
      node.kind = Node::kFifo;
    } else {
      node.data = ReadFile(path);
    }
    tree[path.substr(base.size() + 1)] = node;
  }
  return tree;
}

std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "a/b/../c" -> "a/c".
std::string Normalize(const std::string& path) {
  std::vector<std::string> parts;
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '/');) {
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty()) {
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : "/") + part;
  return joined;
}

// A link's text from `from` to `to`, both relative to the scene.
std::string LinkText(const std::string& from, const std::string& to) {
  std::string text;
  for (std::string dir = Parent(from); !dir.empty(); dir = Parent(dir)) text += "../";
  return text + to;
}

// What the file system of a tree does, as far as the run depends on it.
class TreeModel {
 public:
  TreeModel(const Tree& tree, const std::set<std::string>& read_only)
      : tree_(tree), read_only_(read_only) {}

  const Node* At(const std::string& path) const {
    const auto it = tree_.find(path);
    return it == tree_.end() ? nullptr : &it->second;
  }
  /// The path once symbolic links are followed.
  std::string Resolve(std::string path) const {
    for (int hops = 0; hops < 40; ++hops) {
      const Node* node = At(path);
      if (node == nullptr || node->kind != Node::kLink) return path;
      path = Normalize(Parent(path) + "/" + node->data);
    }
    return std::string();
  }
  bool Is(const std::string& path, Node::Kind kind) const {
    const Node* node = At(Resolve(path));
    return node != nullptr && node->kind == kind;
  }
  bool IsDir(const std::string& dir) const { return dir.empty() || Is(dir, Node::kDir); }
  bool CanCreateIn(const std::string& dir) const { return IsDir(dir) && !read_only_.count(dir); }
  /// Two paths naming one entry of one directory.
  bool NameOne(const std::string& a, const std::string& b) const {
    return Resolve(a) == Resolve(b) && IsDir(Parent(Resolve(a)));
  }
  /// Two paths reaching one existing file.
  bool SameFile(const std::string& a, const std::string& b) const {
    const Node* x = At(Resolve(a));
    const Node* y = At(Resolve(b));
    return x != nullptr && y != nullptr && x->ino == y->ino;
  }
  /// A list can be started at `path`: its file is not a directory nor a
  /// FIFO without a reader, and a new file can be made beside it.
  bool CanStartList(const std::string& path) const {
    const std::string target = Resolve(path);
    const Node* node = At(target);
    if (node != nullptr && (node->kind == Node::kDir || node->kind == Node::kFifo)) return false;
    return CanCreateIn(Parent(target));
  }
  bool CanMakeBackup(const std::string& path) const {
    return !Is(path, Node::kDir) && CanCreateIn(Parent(path));
  }

 private:
  const Tree& tree_;
  const std::set<std::string>& read_only_;
};

struct RunCase {
  Target target = Target::kPlain;
  std::vector<std::string> args;
  std::string list_dos = "\\REQUEST.LST";  // FreqSalida or JFFC.CTL, as the texts name it
  std::string list = "root/REQUEST.LST";   // the same, relative to the scene
  bool backups = true;
  unsigned nivel = 65535;
  bool jfreq_levels = false;
  std::vector<AreaRow> rows;
  std::set<std::string> read_only;
  std::string described;  // the starting tree, for failure messages
};

struct Prediction {
  int status = 0;
  std::string named;  // the path of the cannot-create text when status is 1
  Tree after;
};

// What the run does to `before`, as the program is meant to behave.
Prediction Predict(const Tree& before, const RunCase& c) {
  const TreeModel fs_model(before, c.read_only);
  const bool jfreq = c.target == Target::kJfreq, xor_target = c.target == Target::kXor;
  const std::string list = c.list;
  const std::string backup = jfreq ? "root/JF/JFFC.BAK" : "cwd/request.bak";
  const std::string backup_dos = jfreq ? "\\JF\\JFFC.BAK" : "request.bak";
  const std::string second = "root/REQ_CD.LST";
  Prediction p;
  p.after = before;
  const auto refuse = [&](const std::string& named) {
    p.status = 1;
    p.named = named;
    p.after = before;
    return p;
  };
  const std::string target = fs_model.Resolve(list);
  const bool old_list = fs_model.Is(list, Node::kFile);
  // The list's name leads to the backup's, or the old list cannot be kept
  // because its backup cannot be made.
  if (c.backups && (fs_model.NameOne(list, backup) ||
                    (old_list && !fs_model.CanMakeBackup(backup))))
    return refuse(backup_dos);
  // XOR's two names for one file share one list; a second list that is the
  // main list under another name, or the backup, is refused.
  const bool shared = xor_target && fs_model.NameOne(second, list);
  if (xor_target && !shared &&
      ((c.backups && fs_model.NameOne(second, backup)) || fs_model.SameFile(second, list) ||
       (c.backups && fs_model.SameFile(second, backup))))
    return refuse("\\REQ_CD.LST");
  if (!fs_model.CanStartList(list)) return refuse(c.list_dos);
  if (xor_target && !shared && !fs_model.CanStartList(second)) return refuse("\\REQ_CD.LST");

  const NewLists lists = ListsFor(c.rows, c.target, c.nivel, c.jfreq_levels);
  if (c.backups && old_list) p.after[backup] = Node{Node::kFile, before.at(target).data};
  p.after[target] = Node{Node::kFile, shared ? ListsFor(c.rows, Target::kPlain, c.nivel).main
                                             : lists.main};
  if (xor_target && !shared) p.after[fs_model.Resolve(second)] = Node{Node::kFile, lists.second};
  // JFreq's old backup goes when there is no control file to keep.
  if (jfreq && c.backups && !old_list) {
    const Node* node = fs_model.At(backup);
    if (node != nullptr && node->kind != Node::kDir) p.after.erase(backup);
  }
  return p;
}

// The starting tree of one case: what stands at each name the run may use.
class TreeMaker {
 public:
  TreeMaker(const Scene& scene, std::mt19937& random, RunCase& c)
      : scene_(scene), random_(random), case_(c) {}

  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
  bool Chance(int percent) { return Pick(100) < percent; }

  void File(const std::string& path) { WriteFile(scene_.Path(path), "old " + path + "\n"); }
  void Dir(const std::string& path) { fs::create_directories(scene_.Path(path)); }
  void Link(const std::string& from, const std::string& to) {
    fs::create_symlink(LinkText(from, to), scene_.Path(from));
  }
  void Note(const std::string& path, const std::string& what) {
    case_.described += "  " + path + ": " + what + "\n";
  }

  // A list's name: absent, a file, a link to a file, to nothing, into a
  // missing directory or to the backup, a directory, a FIFO.
  void ListSlot(const std::string& path) {
    if (!fs::is_directory(scene_.Path(Parent(path)))) return;
    static const char* const kKinds[] = {"absent",         "file",      "file",
                                         "link to a file", "link to nothing",
                                         "link into a missing directory",
                                         "link to request.bak",     "directory", "FIFO"};
    const std::string kind = kKinds[Pick(9)];
    Note(path, kind);
    if (kind == "file") File(path);
    if (kind == "link to a file") Link(path, "root/ELSE/T.LST");
    if (kind == "link to nothing") Link(path, "root/ELSE/NEW.LST");
    if (kind == "link into a missing directory") Link(path, "root/NOWHERE/X.LST");
    if (kind == "link to request.bak") Link(path, "cwd/request.bak");
    if (kind == "directory") Dir(path);
    if (kind == "FIFO" && ::mkfifo(scene_.Path(path).c_str(), 0644) != 0)
      throw cli::SetupError("mkfifo failed");
  }

  void Backup(const std::string& path, const std::string& link_target) {
    static const char* const kKinds[] = {"absent", "file", "file", "directory", "link to a file",
                                         "link to a directory"};
    const std::string kind = kKinds[Pick(6)];
    Note(path, kind);
    if (kind == "file") File(path);
    if (kind == "directory") Dir(path);
    if (kind == "link to a file") Link(path, link_target);
    if (kind == "link to a directory") Link(path, "root/ELSE");
  }

  void SecondList() {
    const std::string path = "root/REQ_CD.LST";
    static const char* const kKinds[] = {"absent", "file", "hard link of REQUEST.LST",
                                         "hard link of REQUEST.LST", "link to REQUEST.LST",
                                         "directory"};
    std::string kind = kKinds[Pick(6)];
    if (kind == "hard link of REQUEST.LST" &&
        fs::symlink_status(scene_.Path("root/REQUEST.LST")).type() != fs::file_type::regular)
      kind = "file";
    Note(path, kind);
    if (kind == "file") File(path);
    if (kind == "hard link of REQUEST.LST")
      fs::create_hard_link(scene_.Path("root/REQUEST.LST"), scene_.Path(path));
    if (kind == "link to REQUEST.LST") Link(path, "root/REQUEST.LST");
    if (kind == "directory") Dir(path);
  }

  void ControlFile() {
    const std::string path = "root/JF/JFFC.CTL";
    static const char* const kKinds[] = {"absent", "file", "file", "link to JFFC.BAK",
                                         "link to a file", "directory", "FIFO"};
    const std::string kind = kKinds[Pick(7)];
    Note(path, kind);
    if (kind == "file") File(path);
    if (kind == "link to JFFC.BAK") Link(path, "root/JF/JFFC.BAK");
    if (kind == "link to a file") Link(path, "root/ELSE/CTL.T");
    if (kind == "directory") Dir(path);
    if (kind == "FIFO" && ::mkfifo(scene_.Path(path).c_str(), 0644) != 0)
      throw cli::SetupError("mkfifo failed");
  }

  void Make() {
    // Targets of the links, and directories the lists may name.
    for (const char* path : {"root/ELSE/T.LST", "root/ELSE/BAK.T", "root/ELSE/CTL.T",
                             "root/ELSE/JBAK.T"})
      File(path);
    Dir("root/SUB");
    ListSlot("root/REQUEST.LST");
    if (case_.list != "root/REQUEST.LST" && case_.list != "root/REQ_CD.LST" &&
        case_.list != "root/ELSE/T.LST" && case_.list != "root/JF/JFFC.CTL")
      ListSlot(case_.list);
    SecondList();
    Backup("cwd/request.bak", "root/ELSE/BAK.T");
    ControlFile();
    Backup("root/JF/JFFC.BAK", "root/ELSE/JBAK.T");
    // Directories the run may not write, where permissions apply to it.
    if (::geteuid() != 0 && Chance(12)) {
      static const char* const kDirs[] = {"root", "cwd", "root/JF", "root/SUB"};
      const std::string dir = kDirs[Pick(4)];
      ::chmod(scene_.Path(dir).c_str(), 0555);
      case_.read_only.insert(dir);
      Note(dir, "read-only");
    }
  }

 private:
  const Scene& scene_;
  std::mt19937& random_;
  RunCase& case_;
};

RunCase RandomSwitches(std::mt19937& random) {
  const auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
  RunCase c;
  switch (pick(8)) {
    case 0: break;
    case 1: c.args.push_back("/R=FD"); break;
    case 2: c.args.push_back("/R=PU"); break;
    case 3: case 4: case 5: c.target = Target::kXor; c.args.push_back("/R=XOR"); break;
    default: c.target = Target::kJfreq; c.args.push_back("/R=JFREQ"); break;
  }
  if (pick(4) == 0) {
    c.backups = false;
    c.args.push_back("/F");
  }
  static const unsigned kLevels[] = {0, 1, 10, 100, 40000, 65534};
  if (pick(2) == 0) {
    c.nivel = kLevels[pick(6)];
    c.args.push_back("/N=" + std::to_string(c.nivel));
  }
  if (pick(3) == 0) {
    c.jfreq_levels = true;
    c.args.push_back("/D");
  }
  // The list's name, for the targets that take one.
  static const struct {
    const char* dos;
    const char* path;
  } kNames[] = {{"\\SUB\\L.LST", "root/SUB/L.LST"},
                {"\\NODIR\\L.LST", "root/NODIR/L.LST"},
                {"\\REQ_CD.LST", "root/REQ_CD.LST"},
                {"L.LST", "cwd/L.LST"},
                {"\\ELSE\\T.LST", "root/ELSE/T.LST"}};
  const int name = pick(10);
  if (name < 5) {
    c.args.push_back(std::string("/A=") + kNames[name].dos);
    if (c.target != Target::kJfreq) {
      c.list_dos = kNames[name].dos;
      c.list = kNames[name].path;
    }
  }
  if (c.target == Target::kJfreq) {
    c.list_dos = "\\JF\\JFFC.CTL";
    c.list = "root/JF/JFFC.CTL";
  }
  std::shuffle(c.args.begin(), c.args.end(), random);
  // A few areas of every kind the selection and the split tell apart.
  static const std::uint16_t kAreaLevels[] = {0, 5, 50, 500, 40000, 65534, 65535};
  static const std::int8_t kTypes[] = {0, 0, 1, -1};
  const int count = pick(25);
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    c.rows.push_back({pick(10) == 0 ? "" : "Area " + n, "C:\\L\\" + n + ".LST", "D:\\P\\" + n + "\\",
                      kAreaLevels[pick(7)], kTypes[pick(4)]});
  }
  return c;
}

// A node for a failure message: a long file by its size and first bytes.
std::string Shown(const Node& node) {
  static const char* const kKinds[] = {"file ", "directory ", "link to ", "FIFO "};
  std::string data = node.data;
  if (data.size() > 48) data = std::to_string(data.size()) + " bytes: " + data.substr(0, 32) + "...";
  return kKinds[node.kind] + ::testing::PrintToString(data);
}

std::string TreeDifference(const Tree& want, const Tree& got) {
  std::string text;
  for (const auto& [path, node] : want) {
    const auto it = got.find(path);
    if (it == got.end()) {
      text += "  missing: " + path + "\n";
    } else if (it->second != node) {
      text += "  changed: " + path + " (want " + Shown(node) + ", got " + Shown(it->second) + ")\n";
    }
  }
  for (const auto& [path, node] : got)
    if (!want.count(path)) text += "  extra: " + path + " (" + Shown(node) + ")\n";
  return text;
}

TEST(RunProperty, RandomTreesAndSwitchesKeepEveryListWholeOrAsItWas) {
  unsigned seed = std::random_device{}();
  if (const char* given = std::getenv("ZARLO_PROPERTY_SEED")) seed = std::strtoul(given, nullptr, 10);
  constexpr int kCases = 300;
  std::map<std::string, int> outcomes;
  for (int index = 0; index < kCases; ++index) {
    std::mt19937 random(seed + static_cast<unsigned>(index));
    RunCase c = RandomSwitches(random);
    Scene scene;
    TreeMaker(scene, random, c).Make();
    const std::string area_bytes = EncodeAreaFile(c.rows);
    WriteFile(scene.Path("root/PB/FILECFG.PRO"), area_bytes);
    const Tree before = Snapshot(scene.base());
    const Prediction want = Predict(before, c);
    const Build& build = index % 2 ? kEnglish : kSpanish;

    Capture out, err;
    Launch launch = LaunchIn(scene, build, c.args);
    launch.out = out.fd();
    launch.err = err.fd();
    const Ending ending = Wait(Start(launch));

    for (const std::string& dir : c.read_only) ::chmod(scene.Path(dir).c_str(), 0755);
    const Tree after = Snapshot(scene.base());
    std::string args;
    for (const std::string& arg : c.args) args += " " + arg;
    SCOPED_TRACE("ZARLO_PROPERTY_SEED=" + std::to_string(seed) + ", case " + std::to_string(index) +
                 " (" + build.label + "):" + args + "\n" + c.described);
    EXPECT_TRUE(EndedWith(ending, want.status, err.Text()));
    if (want.status == 1) {
      EXPECT_EQ(out.Text(), Format(build.cannot_create, want.named));
      // Standard error names the same file and gives a reason, whichever.
      const std::string line = Format(build.create_error, want.named, "\x01");
      const std::size_t cut = line.find('\x01');
      const std::string text = err.Text();
      EXPECT_TRUE(text.size() > line.size() && StartsWith(text, line.substr(0, cut)) &&
                  text.compare(text.size() - (line.size() - cut - 1), std::string::npos,
                               line.substr(cut + 1)) == 0 &&
                  text.find('\n', cut) == text.size() - 2)
          << text;
    } else {
      EXPECT_EQ(err.Text(), "");
    }
    EXPECT_TRUE(after == want.after) << TreeDifference(want.after, after);
    EXPECT_TRUE(ReadFile(scene.Path("root/PB/FILECFG.PRO")) == area_bytes);
    ++outcomes[want.status == 0 ? "completed" : "refused naming " + want.named];
    if (HasFailure()) break;
  }
  std::printf("[ PROPERTY ] seed %u, %d cases:", seed, kCases);
  for (const auto& [outcome, count] : outcomes) std::printf(" %s %d;", outcome.c_str(), count);
  std::printf("\n");
}

// ---------------------------------------------------------------------------
// Standard streams: closed, full, cut short.

class Streams : public ::testing::TestWithParam<const Build*> {
 protected:
  const Build& build() const { return *GetParam(); }

  // Areas with long names, so the echo is far larger than a pipe holds.
  std::vector<AreaRow> WriteManyAreas(int count) {
    std::vector<AreaRow> rows;
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      rows.push_back({"Area " + n + std::string(60, '.'), "", "D:\\FILES\\" + n + "\\", 0, 0});
    }
    area_bytes_ = EncodeAreaFile(rows);
    WriteFile(scene_.Path("root/PB/FILECFG.PRO"), area_bytes_);
    WriteFile(scene_.Path("root/REQUEST.LST"), OldList(0));
    return rows;
  }
  std::string NewList(const std::vector<AreaRow>& rows) const {
    return ListsFor(rows, Target::kPlain).main;
  }
  void ExpectAreaFileUnchanged() const {
    EXPECT_TRUE(ReadFile(scene_.Path("root/PB/FILECFG.PRO")) == area_bytes_);
  }

  Scene scene_;
  std::string area_bytes_;
};

INSTANTIATE_TEST_SUITE_P(Robustness, Streams, ::testing::Values(&kSpanish, &kEnglish),
                         [](const auto& info) { return std::string(info.param->label); });

// As `zarlo | head -1`: the reader takes one line and goes.
TEST_P(Streams, PipeClosedAfterTheFirstLineStillCompletesTheLists) {
  const std::vector<AreaRow> rows = WriteManyAreas(3000);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  Capture err;
  Launch launch = LaunchIn(scene_, build(), {});
  launch.out = ends[1];
  launch.err = err.fd();
  const pid_t pid = Start(launch);
  ::close(ends[1]);
  std::string first;
  char buffer[4096];
  while (first.find('\n') == std::string::npos) {
    const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
    if (got <= 0) break;
    first.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  const Ending ending = Wait(pid);

  EXPECT_TRUE(EndedWith(ending, 1, err.Text()));
  EXPECT_EQ(first.substr(0, first.find('\n')), rows[0].name);
  EXPECT_EQ(err.Text(), Format(build().stdout_error, "Broken pipe"));
  EXPECT_TRUE(ReadFile(scene_.Path("root/REQUEST.LST")) == NewList(rows)) << "the list is not complete";
  EXPECT_EQ(ReadFile(scene_.Path("cwd/request.bak")), OldList(0));
  EXPECT_TRUE(TempFiles(scene_).empty());
  ExpectAreaFileUnchanged();
}

// As `zarlo <&- >&-`: no file of the run may take the place of a closed
// standard stream, so the echo never lands in a list.
TEST_P(Streams, ClosedStandardStreamsKeepTheEchoOutOfTheLists) {
  // More echo than one output block, so it is written during the scan.
  const std::vector<AreaRow> rows = WriteManyAreas(3000);
  const struct {
    const char* label;
    bool in, out, err;  // closed
  } cases[] = {
      {"<&- >&-", true, true, false},
      {">&-", false, true, false},
      {"<&-", true, false, false},
      {"<&- >&- 2>&-", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(scene_.Path("root/REQUEST.LST"), OldList(0));
    fs::remove(scene_.Path("cwd/request.bak"));
    Capture out, err;
    Launch launch = LaunchIn(scene_, build(), {"/R=XOR"});
    launch.in = c.in ? kClosed : NullDevice();
    launch.out = c.out ? kClosed : out.fd();
    launch.err = c.err ? kClosed : err.fd();
    const Ending ending = Wait(Start(launch));
    EXPECT_TRUE(EndedWith(ending, 0, err.Text()));
    EXPECT_EQ(err.Text(), "");
    EXPECT_TRUE(ReadFile(scene_.Path("root/REQUEST.LST")) == NewList(rows))
        << "the list holds more than the areas' directories";
    EXPECT_TRUE(PathExists(scene_.Path("root/REQ_CD.LST")));
    EXPECT_EQ(ReadFile(scene_.Path("root/REQ_CD.LST")), "");
    EXPECT_EQ(ReadFile(scene_.Path("cwd/request.bak")), OldList(0));
    if (!c.out) {
      EXPECT_EQ(out.Text().substr(0, rows[0].name.size() + 1), rows[0].name + "\n");
    }
    EXPECT_TRUE(TempFiles(scene_).empty());
    ExpectAreaFileUnchanged();
  }
}

// Standard output on a full disk: the run, --version and /? all fail with
// one message; a run still completes its lists first.
TEST_P(Streams, FullStandardOutputFailsWithOneMessage) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  const std::vector<AreaRow> rows = WriteManyAreas(300);
  const struct {
    std::vector<std::string> args;
    bool writes_lists;
  } cases[] = {{{}, true}, {{"--version"}, false}, {{"/?"}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "a run" : c.args[0]);
    WriteFile(scene_.Path("root/REQUEST.LST"), OldList(0));
    fs::remove(scene_.Path("cwd/request.bak"));
    Capture err;
    Launch launch = LaunchIn(scene_, build(), c.args);
    launch.out = full;
    launch.err = err.fd();
    const Ending ending = Wait(Start(launch));
    EXPECT_TRUE(EndedWith(ending, 1, err.Text()));
    EXPECT_EQ(err.Text(), Format(build().stdout_error, "No space left on device"));
    if (c.writes_lists) {
      EXPECT_TRUE(ReadFile(scene_.Path("root/REQUEST.LST")) == NewList(rows));
      EXPECT_EQ(ReadFile(scene_.Path("cwd/request.bak")), OldList(0));
    } else {
      EXPECT_EQ(ReadFile(scene_.Path("root/REQUEST.LST")), OldList(0));
      EXPECT_FALSE(PathExists(scene_.Path("cwd/request.bak")));
    }
    EXPECT_TRUE(TempFiles(scene_).empty());
  }
  ::close(full);
  ExpectAreaFileUnchanged();
}

// As `ulimit -f 8` in a shell, which leaves SIGXFSZ at its default: the
// program is not killed by it but fails with the list's write error.
TEST_P(Streams, FileSizeLimitFailsTheRunWithoutTheSignal) {
  WriteManyAreas(2000);
  WriteFile(scene_.Path("cwd/request.bak"), kOldBackup);
  Capture err;
  Launch launch = LaunchIn(scene_, build(), {});
  launch.err = err.fd();
  launch.file_size_limit = 8192;
  const Ending ending = Wait(Start(launch));
  EXPECT_TRUE(EndedWith(ending, 1, err.Text()));
  EXPECT_EQ(err.Text(), Format(build().write_error, "\\REQUEST.LST", "File too large"));
  EXPECT_EQ(ReadFile(scene_.Path("root/REQUEST.LST")), OldList(0));
  EXPECT_EQ(ReadFile(scene_.Path("cwd/request.bak")), kOldBackup);
  EXPECT_TRUE(TempFiles(scene_).empty());
  ExpectAreaFileUnchanged();
}

// ---------------------------------------------------------------------------
// A run interrupted while its lists are being written: the signal ends it,
// its temporary files go, every list and backup stays as it was.

TEST(Interrupted, SignalRemovesTheTemporaryFilesAndLeavesTheLists) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    Scene scene;
    std::vector<AreaRow> rows;
    for (int i = 0; i < 40000; ++i)
      rows.push_back({"Area " + std::to_string(i) + std::string(60, '.'), "", "D:\\F\\",
                      0, static_cast<std::int8_t>(i % 2)});
    WriteFile(scene.Path("root/PB/FILECFG.PRO"), EncodeAreaFile(rows));
    WriteFile(scene.Path("root/REQUEST.LST"), OldList(0));
    WriteFile(scene.Path("root/REQ_CD.LST"), OldList(1));
    WriteFile(scene.Path("cwd/request.bak"), kOldBackup);
    const Tree before = Snapshot(scene.base());

    // Standard output is a pipe nobody reads: at its first bytes the run
    // is in its scan, blocked on the full pipe, with both lists begun.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    Launch launch = LaunchIn(scene, kSpanish, {"/R=XOR"});
    launch.out = ends[1];
    const pid_t pid = Start(launch);
    ::close(ends[1]);
    struct pollfd watch = {ends[0], POLLIN, 0};
    ASSERT_EQ(::poll(&watch, 1, 30000), 1);
    EXPECT_EQ(TempFiles(scene).size(), 2u) << "the run had not begun its two lists";
    ::kill(pid, signal_number);
    const Ending ending = Wait(pid);
    ::close(ends[0]);

    EXPECT_FALSE(ending.exited) << Describe(ending);
    EXPECT_EQ(ending.signal, signal_number) << Describe(ending);
    EXPECT_TRUE(TempFiles(scene).empty()) << "a temporary file was left";
    EXPECT_TRUE(Snapshot(scene.base()) == before) << TreeDifference(before, Snapshot(scene.base()));
  }
}

// ---------------------------------------------------------------------------
// Two runs at once on one tree, 200 times: both complete, and the list and
// the backup are always whole.

TEST(Overlapping, TwoRunsAtOnceBothCompleteAndLoseNothing) {
  Scene scene;
  const std::vector<AreaRow> rows = CrashAreas(2000);
  WriteFile(scene.Path("root/PB/FILECFG.PRO"), EncodeAreaFile(rows));
  const Stamp area_stamp = StampOf(scene.Path("root/PB/FILECFG.PRO"));
  Capture out[2], err[2];
  int failed_pairs = 0, overlapped = 0, old_list_kept = 0;
  for (int pair = 0; pair < 200; ++pair) {
    const CrashTarget& target = kCrashTargets[pair % 3];
    SCOPED_TRACE("pair " + std::to_string(pair) + ", " + target.label);
    for (const auto& [path, bytes] : TempFiles(scene)) fs::remove(scene.Path(path));
    for (std::size_t i = 0; i < target.lists.size(); ++i)
      WriteFile(scene.Path(target.lists[i]), OldList(i));
    WriteFile(scene.Path(target.backup), kOldBackup);
    const NewLists lists = ListsFor(rows, target.target, 65535, true);
    const std::vector<std::string> new_lists = {lists.main, lists.second};

    pid_t pids[2];
    for (int run = 0; run < 2; ++run) {
      out[run].Clear();
      err[run].Clear();
      Launch launch = LaunchIn(scene, run == 0 ? kSpanish : kEnglish, target.args);
      launch.out = out[run].fd();
      launch.err = err[run].fd();
      pids[run] = Start(launch);
    }
    // The first run still going once the second has started.
    siginfo_t first = {};
    if (::waitid(P_PID, static_cast<id_t>(pids[0]), &first, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        first.si_pid == 0)
      ++overlapped;
    for (int run = 0; run < 2; ++run) {
      const Ending ending = Wait(pids[run]);
      if (!ending.exited || ending.status != 0) {
        const std::string text = out[run].Text();
        ADD_FAILURE() << "run " << run << ": " << Describe(ending) << "\nstderr: "
                      << err[run].Text() << "\nstdout ends: "
                      << text.substr(text.size() > 200 ? text.size() - 200 : 0);
      }
    }
    for (std::size_t i = 0; i < target.lists.size(); ++i)
      EXPECT_TRUE(ReadFile(scene.Path(target.lists[i])) == new_lists[i])
          << target.lists[i] << " is not the new list";
    const std::string backup = ReadFile(scene.Path(target.backup));
    old_list_kept += backup == OldList(0);
    EXPECT_TRUE(backup == OldList(0) || backup == lists.main)
        << target.backup << " is neither the old list nor the new one (" << backup.size()
        << " bytes)";
    EXPECT_TRUE(TempFiles(scene).empty()) << "a temporary file was left";
    EXPECT_TRUE(StampOf(scene.Path("root/PB/FILECFG.PRO")) == area_stamp);
    if (HasFailure() && ++failed_pairs >= 3) break;
  }
  std::printf("[ OVERLAP  ] 200 pairs: in %d the first run was still going when the second "
              "started; %d backups hold the old list, the others the first run's new list\n",
              overlapped, old_list_kept);
}

}  // namespace
