// Robustness on POSIX: the programs killed once in each state their files
// go through in a run and after random delays, and two runs at once on one
// tree. After each, every list holds a complete old or complete new list,
// every backup the old backup or the complete old list, and FILECFG.PRO is
// untouched. The states are those the steps of src/host/commit_steps.h go
// through on POSIX (commit_steps-posix.cc), seen as their system calls.
#include <signal.h>
#include <limits.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "robustness.h"

namespace {

// A target's lists, then its backup: the files a run writes.
template <class Target>
std::vector<std::string> OutputsOf(const Target& target) {
  std::vector<std::string> paths = target.lists;
  paths.push_back(target.backup);
  return paths;
}

namespace fs = std::filesystem;

/// The state of the files a run may change, in a form that is the same for
/// every run that has got as far: each entry of the sandbox's directories
/// with its size, mode and link count (temporary names without their
/// process number).
std::string FilesState(const Sandbox& box) {
  std::vector<std::string> entries;
  for (const char* dir : {"root", "root/JF", "cwd"}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(box.Base(dir), error)) {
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
// Who runs a walk, and who owns what it finds. The old lists and backups
// belong to other users than the runner (and the second list's owner and
// group are the first's swapped), so every way the runner may or may not
// give a new file the old one's owner and group shows.

/// The runner: root, whose new files take the old ones' owner and group; a
/// user without privileges in the main list's group, whose new files can
/// take only that group; one in none of the old files' groups, whose new
/// files stay its own. The two users meet the lists in directories that
/// belong to another user and that everyone may write, without the sticky
/// bit.
struct Runner {
  const char* label;
  long uid, gid;
  std::vector<long> groups;
  bool root() const { return uid == 0; }
  bool InGroup(gid_t group) const {
    return root() || static_cast<long>(group) == gid ||
           std::find(groups.begin(), groups.end(), static_cast<long>(group)) != groups.end();
  }
};
const Runner kRootRunner{"root", 0, 0, {}};
const Runner kGroupRunner{"a user in the main list's group", 65531, 65531, {65532}};
const Runner kOtherRunner{"a user in none of the old files' groups", 65531, 65531, {}};

/// The owners of what a walk finds: never the runner.
constexpr uid_t kListOwner = 65533;
constexpr gid_t kListGroup = 65532;

/// Mode (permission bits), owner and group of a file, links followed.
struct Attributes {
  unsigned mode = 0;
  long uid = -1, gid = -1;
  bool operator==(const Attributes& other) const {
    return mode == other.mode && uid == other.uid && gid == other.gid;
  }
  bool operator!=(const Attributes& other) const { return !(*this == other); }
};
using AttributeMap = std::map<std::string, Attributes>;

std::string Shown(const Attributes& a) {
  char text[48];
  std::snprintf(text, sizeof text, "%04o %ld:%ld", a.mode, a.uid, a.gid);
  return text;
}

/// The attributes of each of `paths` (relative to the sandbox) that exists.
AttributeMap AttributesOf(const Sandbox& box, const std::vector<std::string>& paths) {
  AttributeMap found;
  for (const std::string& path : paths) {
    struct stat info;
    if (::stat(box.Base(path).c_str(), &info) == 0)
      found[path] = {static_cast<unsigned>(info.st_mode & 07777), static_cast<long>(info.st_uid),
                     static_cast<long>(info.st_gid)};
  }
  return found;
}

std::string AttributeDifference(const AttributeMap& want, const AttributeMap& got) {
  std::string text;
  for (const auto& [path, attributes] : want) {
    const auto it = got.find(path);
    if (it == got.end())
      text += "  missing: " + path + "\n";
    else if (it->second != attributes)
      text += "  " + path + ": want " + Shown(attributes) + ", got " + Shown(it->second) + "\n";
  }
  for (const auto& [path, attributes] : got)
    if (!want.count(path)) text += "  extra: " + path + " " + Shown(attributes) + "\n";
  return text;
}

/// True when `got` is `want` but for one file whose owner is the runner's.
bool OneOwnerDiffers(const AttributeMap& want, const AttributeMap& got, const Runner& runner) {
  int differing = 0;
  for (const auto& [path, attributes] : want) {
    const auto it = got.find(path);
    if (it == got.end()) return false;
    if (it->second == attributes) continue;
    Attributes own = attributes;
    own.uid = runner.root() ? 0 : runner.uid;
    if (it->second != own) return false;
    ++differing;
  }
  return differing == 1 && got.size() == want.size();
}

/// What a new file made in place of one with `old` attributes gets from
/// `runner`: the old permissions, and its owner and group as far as the
/// runner may give them (root both; another user the group it is in).
Attributes Inherited(const Attributes& old, const Runner& runner) {
  if (runner.root()) return {old.mode & 0777u, old.uid, old.gid};
  return {old.mode & 0777u, runner.uid,
          runner.InGroup(static_cast<gid_t>(old.gid)) ? old.gid : runner.gid};
}

/// What a new file with no old one gets: the mode the umask leaves.
Attributes Fresh(const Runner& runner) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return {0666u & ~static_cast<unsigned>(mask), runner.root() ? 0 : runner.uid,
          runner.root() ? 0 : runner.gid};
}

/// Gives `path` (relative to the sandbox) its owner, group and mode.
void Own(const Sandbox& box, const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
  if (::chown(box.Base(path).c_str(), uid, gid) != 0 || ::chmod(box.Base(path).c_str(), mode) != 0)
    throw cli::SetupError("cannot give " + path + " its owner and mode");
}

/// The fixture's owners for a list or backup found at `path`: the main
/// list 0664 kListOwner:kListGroup, XOR's second list 0604 with owner and
/// group swapped, a backup 0604 kListGroup's user:kListOwner's group.
void OwnAsFound(const Sandbox& box, const std::string& path, bool main_list, bool backup) {
  if (!PathExists(box.Base(path))) return;
  if (backup)
    Own(box, path, kListGroup, kListOwner, 0604);
  else if (main_list)
    Own(box, path, kListOwner, kListGroup, 0664);
  else
    Own(box, path, kListGroup, kListOwner, 0604);
}

/// Readies the sandbox for `runner`: for a user without privileges, the
/// list and backup directories another user's and open to all (no sticky
/// bit), the rest readable, and the program copied where it can run it.
/// Returns the program to run.
std::string ReadyFor(const Sandbox& box, const Runner& runner, const std::string& binary) {
  if (runner.root()) return binary;
  ::chmod(box.base().c_str(), 0755);
  for (const char* dir : {"root", "root/JF", "cwd"}) Own(box, dir, kListOwner, kListOwner, 0777);
  Own(box, "root/PB", 0, 0, 0755);
  Own(box, "root/PB/FILECFG.PRO", 0, 0, 0644);
  Sandbox::MakeDir(box.Base("bin"));
  const std::string copy = box.Base("bin/" + fs::path(binary).filename().string());
  if (!PathExists(copy)) fs::copy_file(binary, copy);
  ::chmod(box.Base("bin").c_str(), 0755);
  ::chmod(copy.c_str(), 0755);
  return copy;
}

/// May `runner` link the file at `path` under protected hard links (read
/// and write access, or its owner)?
bool MayLink(const Attributes& file, const Runner& runner) {
  if (runner.root() || file.uid == runner.uid) return true;
  const unsigned bits = runner.InGroup(static_cast<gid_t>(file.gid)) ? (file.mode >> 3) & 7
                                                                     : file.mode & 7;
  return (bits & 6) == 6;
}

/// A process of another user (kListOwner) that lives until the object
/// goes: the owner of a temporary name that no run may take away.
class OtherUsersProcess {
 public:
  OtherUsersProcess() {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::setgid(kListOwner) != 0 || ::setuid(kListOwner) != 0) ::_exit(1);
      ::pause();
      ::_exit(0);
    }
    if (pid_ < 0) throw cli::SetupError("fork failed");
  }
  ~OtherUsersProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

/// How a traced child ended: killed at the entry of system call number
/// `calls` (counted from 0 after its exec), or on its own after `calls`.
struct TraceEnd {
  bool killed = false;
  bool hung = false;  ///< Killed by the tracer after `TracePlan::call_limit` calls.
  int calls = 0;
  cli::RunResult ending;
  /// With a fault: the call it hit (its number on x86-64) and, for a call
  /// on a descriptor, the file the descriptor named.
  bool faulted = false;
  long faulted_call = -1;
  long faulted_fd = -1;
  std::string faulted_file;
  /// For a rename: the name it was to give.
  std::string faulted_to;
};

/// A system call made to misbehave once: it fails with `error` without
/// doing anything; or, for a write, puts nothing and returns 0 (and so does
/// every later write on that descriptor: a device that takes no more), or
/// puts only half its bytes (once).
enum class Fault { kNone, kFail, kWriteNothing, kWriteShort };

struct TracePlan {
  int stop_at = -1;  ///< The call at whose entry `signal` is sent; -1: none.
  int signal = SIGKILL;
  Fault fault = Fault::kNone;
  int fault_at = -1;  ///< The call `fault` hits.
  int error = 0;      ///< For Fault::kFail.
  long only_call = -1;  ///< When set: the fault hits call `fault_at` only if it is this call.
  /// The fault hits a file's creation only: an exclusive open (O_EXCL) or a
  /// link, where EEXIST means the new name is taken.
  bool creation_only = false;
  /// When set: a read is hit only where it reads a file below this
  /// directory (the loader's reads of the libraries, before the program
  /// runs, are not).
  std::string reads_below;
  int call_limit = 0;  ///< When positive: a run making more calls is killed as hung.
  /// Every link(2) fails with EPERM, as on a file system without hard links
  /// (or under protected hard links): the run copies instead.
  bool refuse_links = false;
  /// Once the fault hit, every later rename fails with `error` as well: a
  /// disk that lets the undo put nothing back.
  bool fail_later_renames = false;
  /// Called at the entry of every call with its number and the call.
  std::function<void(int, long)> at_entry;
};

#if defined(__x86_64__)
constexpr bool kCanFaultCalls = true;
long CallOf(const user_regs_struct& regs) { return static_cast<long>(regs.orig_rax); }
unsigned long long& ArgumentOf(user_regs_struct& regs, int n) {
  return n == 0 ? regs.rdi : n == 1 ? regs.rsi : regs.rdx;
}
void SkipCall(user_regs_struct& regs) { regs.orig_rax = static_cast<unsigned long long>(-1); }
void SetResult(user_regs_struct& regs, long value) {
  regs.rax = static_cast<unsigned long long>(value);
}
#else
constexpr bool kCanFaultCalls = false;
#endif

bool GetRegisters(pid_t pid, user_regs_struct& regs) {
  return ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs) == 0;
}
void SetRegisters(pid_t pid, user_regs_struct& regs) {
  if (::ptrace(PTRACE_SETREGS, pid, nullptr, &regs) != 0)
    throw cli::SetupError("PTRACE_SETREGS failed");
}

/// The text at `address` in process `pid` (a path argument of a call).
std::string StringAt(pid_t pid, unsigned long long address) {
  std::string text;
  for (;;) {
    errno = 0;
    const long word = ::ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void*>(address), nullptr);
    if (errno != 0) return text;
    for (std::size_t i = 0; i < sizeof word; ++i) {
      const char c = reinterpret_cast<const char*>(&word)[i];
      if (c == '\0') return text;
      text += c;
    }
    address += sizeof word;
  }
}

/// The file descriptor `fd` of process `pid` names (its /proc link).
std::string FileOfDescriptor(pid_t pid, long fd) {
  char link[PATH_MAX];
  const std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(path.c_str(), link, sizeof link - 1);
  return length > 0 ? std::string(link, static_cast<std::size_t>(length)) : std::string();
}

// Lets a child started with `traced` run, following `plan`: at the entry of
// call `stop_at` it gets `signal` before that call does anything (SIGKILL
// ends it at once; another signal is left to the child, which runs on to
// its end); call `fault_at` misbehaves as `fault` says.
TraceEnd TraceRun(cli::Child child, const TracePlan& plan) {
  const pid_t pid = child.pid();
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
  // The result the call now running is to return instead of its own.
  bool replace_result = false;
  long replacement = 0;
  long silent_fd = -1;  // after Fault::kWriteNothing: the descriptor that takes nothing
  const auto kill_now = [&]() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &wait_status, 0);
    end.ending = child.Collect(wait_status);
    return end;
  };
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(deliver)) != 0)
      throw cli::SetupError("PTRACE_SYSCALL failed");
    deliver = 0;
    if (::waitpid(pid, &wait_status, 0) != pid) throw cli::SetupError("waitpid failed");
    if (WIFEXITED(wait_status) || WIFSIGNALED(wait_status)) {
      end.ending = child.Collect(wait_status);
      return end;
    }
    if (WSTOPSIG(wait_status) == SIGTRAP && (wait_status >> 16) != 0) continue;  // an exec
    if (WSTOPSIG(wait_status) != (SIGTRAP | 0x80)) {
      deliver = WSTOPSIG(wait_status);  // a signal of its own: let it through
      continue;
    }
    if (!entering) {
#if defined(__x86_64__)
      if (replace_result) {
        user_regs_struct regs;
        if (!GetRegisters(pid, regs)) throw cli::SetupError("PTRACE_GETREGS failed");
        SetResult(regs, replacement);
        SetRegisters(pid, regs);
      }
#endif
      replace_result = false;
      entering = true;
      continue;
    }
    entering = false;
    long call = -1;
#if defined(__x86_64__)
    user_regs_struct regs{};
    if ((plan.fault != Fault::kNone || plan.at_entry) && GetRegisters(pid, regs))
      call = CallOf(regs);
#endif
    if (plan.at_entry) plan.at_entry(end.calls, call);
    if (end.calls == plan.stop_at) {
      ::kill(pid, plan.signal);
      end.killed = true;
      if (plan.signal == SIGKILL) {
        ::waitpid(pid, &wait_status, 0);
        end.ending = child.Collect(wait_status);
        return end;
      }
    }
#if defined(__x86_64__)
    const bool is_write = call == SYS_write || call == SYS_pwrite64;
    const bool is_rename = call == SYS_rename || call == SYS_renameat || call == SYS_renameat2;
    if (plan.refuse_links && (call == SYS_link || call == SYS_linkat)) {
      SkipCall(regs);
      SetRegisters(pid, regs);
      replace_result = true;
      replacement = -EPERM;
    } else if (plan.fail_later_renames && end.faulted && is_rename) {
      SkipCall(regs);
      SetRegisters(pid, regs);
      replace_result = true;
      replacement = -plan.error;
    } else if (silent_fd >= 0 && is_write && static_cast<long>(ArgumentOf(regs, 0)) == silent_fd) {
      SkipCall(regs);
      SetRegisters(pid, regs);
      replace_result = true;
      replacement = 0;
    } else if (end.calls == plan.fault_at && plan.fault != Fault::kNone &&
               (plan.fault == Fault::kFail || is_write) &&
               (plan.only_call < 0 || plan.only_call == call) &&
               (!plan.creation_only || call == SYS_link ||
                (call == SYS_openat && (ArgumentOf(regs, 2) & O_EXCL) != 0)) &&
               (plan.reads_below.empty() || call != SYS_read ||
                FileOfDescriptor(pid, static_cast<long>(ArgumentOf(regs, 0)))
                        .rfind(plan.reads_below, 0) == 0)) {
      end.faulted = true;
      end.faulted_call = call;
      if (call == SYS_write || call == SYS_pwrite64 || call == SYS_close || call == SYS_fsync ||
          call == SYS_fdatasync || call == SYS_fchmod || call == SYS_fchown ||
          call == SYS_ftruncate || call == SYS_fsetxattr || call == SYS_fremovexattr ||
          call == SYS_fgetxattr) {
        end.faulted_fd = static_cast<long>(ArgumentOf(regs, 0));
        end.faulted_file = FileOfDescriptor(pid, end.faulted_fd);
      }
      if (call == SYS_rename) end.faulted_to = StringAt(pid, ArgumentOf(regs, 1));
      if (call == SYS_renameat2) end.faulted_to = StringAt(pid, ArgumentOf(regs, 3));
      if (plan.fault == Fault::kWriteShort) {
        ArgumentOf(regs, 2) /= 2;  // a write of one byte then puts nothing
      } else {
        SkipCall(regs);
        replace_result = true;
        replacement = plan.fault == Fault::kFail ? -plan.error : 0;
        if (plan.fault == Fault::kWriteNothing) silent_fd = static_cast<long>(ArgumentOf(regs, 0));
      }
      SetRegisters(pid, regs);
    }
#endif
    ++end.calls;
    if (plan.call_limit > 0 && end.calls > plan.call_limit) {
      end.hung = true;
      return kill_now();
    }
  }
}

TraceEnd SignalAtCall(cli::Child child, int stop_at, int signal,
                      const std::function<void(int)>& at_entry = nullptr) {
  TracePlan plan;
  plan.stop_at = stop_at;
  plan.signal = signal;
  if (at_entry) plan.at_entry = [&](int number, long) { at_entry(number); };
  return TraceRun(std::move(child), plan);
}

TraceEnd KillAtCall(cli::Child child, int stop_at,
                    const std::function<void(int)>& at_entry = nullptr) {
  return SignalAtCall(std::move(child), stop_at, SIGKILL, at_entry);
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
  std::vector<std::string> lists;  // relative to the sandbox; the main list first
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

class CrashTest : public ::testing::TestWithParam<const CrashTarget*> {
 protected:
  CrashTest() { box_.UseJfreq(); }
  const CrashTarget& target() const { return *GetParam(); }

  void UseAreas(int count) {
    const std::vector<AreaRow> rows = CrashAreas(count);
    area_bytes_ = EncodeAreaFile(rows);
    box_.WriteAreas(rows);
    area_stamp_ = StampOf(box_.Base("root/PB/FILECFG.PRO"));
    const model::Expected lists = model::Expect(rows, {target().target, 65535, true});
    new_ = {lists.main};
    if (target().target == Target::kXor) new_.push_back(lists.second);
    echo_ = lists.echo;
    Reset();
  }

  // What a run of `build` shows on standard output, whole: the echo, the
  // usage screen and the summary (the stamp as its mark).
  std::string WholeOutput(const Build& build) const {
    return echo_ + texts::UsageScreen(build) + texts::Ending(build);
  }

  // Old lists and the old backup in place, nothing else; as root, each of
  // them another user's (OwnAsFound).
  void Reset() {
    for (const auto& [path, bytes] : box_.TempFiles()) fs::remove(box_.Base(path));
    for (std::size_t i = 0; i < target().lists.size(); ++i) {
      WriteFile(box_.Base(target().lists[i]), OldList(i));
      if (::geteuid() == 0) OwnAsFound(box_, target().lists[i], i == 0, false);
    }
    WriteFile(box_.Base(target().backup), kOldBackup);
    if (::geteuid() == 0) OwnAsFound(box_, target().backup, false, true);
    found_ = AttributesOf(box_, Watched());
  }

  std::vector<std::string> Watched() const { return OutputsOf(target()); }

  // The modes, owners and groups the files show must go with what they
  // hold: an old file's own; a new list what its old one had, as far as
  // `runner` may give it; the backup holding the old list, that list's (a
  // link, or a copy made as a new list is).
  void CheckAttributes(const Runner& runner) const {
    const AttributeMap now = AttributesOf(box_, Watched());
    AttributeMap want = found_;
    for (std::size_t i = 0; i < target().lists.size(); ++i)
      if (ReadFile(box_.Base(target().lists[i])) == new_[i])
        want[target().lists[i]] = Inherited(found_.at(target().lists[i]), runner);
    const Attributes& old_main = found_.at(target().lists[0]);
    if (ReadFile(box_.Base(target().backup)) == OldList(0))
      want[target().backup] = MayLink(old_main, runner) ? old_main : Inherited(old_main, runner);
    EXPECT_TRUE(now == want) << AttributeDifference(want, now);
  }

  // The rules after a kill; returns the phase the files show.
  std::string CheckKilled(const std::string& how) {
    SCOPED_TRACE(how);
    EXPECT_TRUE(StampOf(box_.Base("root/PB/FILECFG.PRO")) == area_stamp_)
        << "FILECFG.PRO was changed";
    std::vector<bool> is_new;
    for (std::size_t i = 0; i < target().lists.size(); ++i) {
      const std::string list = ReadFile(box_.Base(target().lists[i]));
      EXPECT_TRUE(list == OldList(i) || list == new_[i])
          << target().lists[i] << " is neither the old nor the new list ("
          << (PathExists(box_.Base(target().lists[i])) ? std::to_string(list.size()) + " bytes"
                                                         : std::string("missing"))
          << ")";
      is_new.push_back(list == new_[i]);
    }
    const std::string backup = ReadFile(box_.Base(target().backup));
    EXPECT_TRUE(backup == kOldBackup || backup == OldList(0))
        << target().backup << " is neither the old backup nor the old list (" << backup.size()
        << " bytes)";
    CheckAttributes(kRootRunner);
    const std::map<std::string, std::string> temps = box_.TempFiles();
    // During the commit: one temporary file per list being written, the old
    // list's second name beside the backup, and the older backup and each
    // old list kept under a second name until the run's end.
    EXPECT_LE(temps.size(), 2 * target().lists.size() + 2) << "too many temporary files";
    bool partial = false, backup_name = false;
    for (const auto& [path, bytes] : temps) {
      const bool prefix = std::any_of(new_.begin(), new_.end(), [&](const std::string& list) {
        return StartsWith(list, bytes);
      });
      bool old_list = false;
      for (std::size_t i = 0; i < target().lists.size(); ++i) old_list = old_list || bytes == OldList(i);
      if (old_list) {
        backup_name = true;
      } else if (bytes == kOldBackup) {
        // The older backup, kept aside and not yet removed.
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

  // One more clean run: it completes, and removes the temporary files the
  // killed run left (its process is gone). An old file the killed run had
  // set aside (".old") is never removed: it may be the only copy of an old
  // list or backup. It holds one, whole; the sysop's part, removing it, is
  // done here.
  void CheckCleanRun(const std::string& how, const Build& build) {
    SCOPED_TRACE(how + ", then a clean run");
    const std::string list_before = ReadFile(box_.Base(target().lists[0]));
    EXPECT_TRUE(EndedWith(box_.Run(build, target().args), 0));
    for (std::size_t i = 0; i < target().lists.size(); ++i)
      EXPECT_TRUE(ReadFile(box_.Base(target().lists[i])) == new_[i])
          << target().lists[i] << " is not the new list";
    EXPECT_TRUE(ReadFile(box_.Base(target().backup)) == list_before)
        << target().backup << " is not the list the clean run found";
    for (const auto& [path, bytes] : box_.TempFiles()) {
      EXPECT_TRUE(EndsWith(path, ".old"))
          << path << ": the killed run's temporary file is still there";
      bool old = bytes == kOldBackup;
      for (std::size_t i = 0; i < target().lists.size(); ++i) old = old || bytes == OldList(i);
      EXPECT_TRUE(old) << path << " holds neither an old list nor the old backup";
      fs::remove(box_.Base(path));
    }
    EXPECT_TRUE(StampOf(box_.Base("root/PB/FILECFG.PRO")) == area_stamp_);
  }

  cli::Child StartKillable(bool traced, const Runner& runner = kRootRunner) {
    cli::RunOptions options = box_.Options(kSpanish, target().args);
    options.traced = traced;
    if (!runner.root()) {
      options.binary = ReadyFor(box_, runner, options.binary);
      options.run_as = {runner.uid, runner.gid, runner.groups};
    }
    return cli::Start(options);
  }

  Sandbox box_;
  std::string area_bytes_;
  Stamp area_stamp_;
  std::vector<std::string> new_;
  std::string echo_;  // the names a whole run echoes
  AttributeMap found_;  // the lists' and backup's as Reset left them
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
    UseAreas(static_cast<int>(host::kWriteBlockBytes / 3));
    std::vector<int> points;
    std::string last;
    const TraceEnd whole = KillAtCall(StartKillable(true), -1, [&](int call) {
      std::string state = FilesState(box_);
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
      const TraceEnd end = KillAtCall(StartKillable(true), call);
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
    EXPECT_TRUE(ReadFile(box_.Base("root/PB/FILECFG.PRO")) == area_bytes_);
  } else {
    std::printf("[ NOT RUN  ] kills at chosen system calls: ptrace is not allowed here\n");
  }

  // Kills after random delays on a large file, spread over a whole run.
  UseAreas(200000);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(EndedWith(StartKillable(false).Wait(), 0));
  const auto whole_run = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  Reset();
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> delay(0, whole_run.count());
  int ended_first = 0;
  for (int kill = 0; kill < 6; ++kill) {
    const long wait_us = delay(random);
    const std::string how = "killed after " + std::to_string(wait_us) + " us";
    cli::Child child = StartKillable(false);
    std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
    ::kill(child.pid(), SIGKILL);
    const cli::RunResult ending = child.Wait();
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
  EXPECT_TRUE(ReadFile(box_.Base("root/PB/FILECFG.PRO")) == area_bytes_);

  std::printf("[ CRASH    ] %s: %d kills, at the first call of each of %d states of the files "
              "and after random delays (%d runs ended before their kill; a whole run of 200,000 "
              "areas took %ld us)\n",
              target().label, kills, states, ended_first, static_cast<long>(whole_run.count()));
  for (const auto& [phase, count] : phases) std::printf("[ CRASH    ]   %4d %s\n", count, phase.c_str());
  for (const auto& [count, times] : temp_counts_)
    std::printf("[ CRASH    ]   %4d left %zu temporary file(s)\n", times, count);
}

// ---------------------------------------------------------------------------
// Two runs at once on one tree. However their steps fall, each ends with
// status 0 and its lists and backup complete, or, where the other replaced
// a file between its checks and its commit, with status 1, refusing to act
// on a file it did not check ("it changed during the run") and having
// changed nothing of what the other run left; no list is ever cut short or
// loses a line, no temporary name stays, and at least one run completes.

// An overlap's files and what its runs did, for a failure message: how
// each run ended, what it printed, and every list and backup after.
std::string OverlapReport(const CrashTarget& target, const std::vector<cli::RunResult>& runs,
                          const Sandbox& box) {
  std::string text;
  for (std::size_t run = 0; run < runs.size(); ++run) {
    const std::string& out = runs[run].out;
    text += "run " + std::to_string(run) + ": " + cli::Describe(runs[run]) + "\n  stdout, end: " +
            ::testing::PrintToString(out.substr(out.size() > 300 ? out.size() - 300 : 0)) +
            "\n  stderr: " + ::testing::PrintToString(runs[run].err) + "\n";
  }
  text += "files after:\n";
  std::vector<std::string> names = OutputsOf(target);
  for (const auto& [path, bytes] : box.TempFiles()) names.push_back(path);
  for (const std::string& name : names) {
    const std::string bytes = ReadFile(box.Base(name));
    text += "  " + name + ": " +
            (PathExists(box.Base(name)) ? std::to_string(bytes.size()) + " bytes, first line " +
                                              ::testing::PrintToString(bytes.substr(0, bytes.find('\n')))
                                        : std::string("missing")) +
            "\n";
  }
  return text;
}

// The rule for the runs of one overlap, given the new lists and, for each
// run, the files the other one left where the test saw them (null where
// it could not); "" where it holds, else what broke it.
std::string OverlapBroken(const CrashTarget& target, const std::vector<std::string>& new_lists,
                          const std::vector<cli::RunResult>& runs,
                          const std::vector<const Sandbox::Tree*>& left_by_other,
                          const std::vector<const Build*>& builds, const Sandbox& box) {
  std::string broken;
  int completed = 0;
  const std::string backup_dos = target.target == Target::kJfreq ? "\\JF\\JFFC.BAK" : "request.bak";
  for (std::size_t run = 0; run < runs.size(); ++run) {
    const cli::RunResult& result = runs[run];
    const std::string which = "run " + std::to_string(run);
    if (!result.exited || (result.status != 0 && result.status != 1)) {
      broken += which + " ended neither with 0 nor with 1\n";
      continue;
    }
    if (result.status == 0) {
      ++completed;
      if (!result.err.empty()) broken += which + " completed with a message\n";
      continue;
    }
    // A refusal names one of its files, with the reason that it changed.
    bool named = false;
    for (const std::string& name :
         {std::string(target.target == Target::kJfreq ? "\\JF\\JFFC.CTL" : "\\REQUEST.LST"),
          std::string("\\REQ_CD.LST"), backup_dos})
      named = named || texts::IsReasonLine(builds[run]->create_error, name, result.err,
                                           texts::OnHostFile("", builds[run]->reason_changed));
    if (!named) broken += which + " failed without naming a list or the backup as changed\n";
    if (left_by_other[run] != nullptr && box.Snapshot() != *left_by_other[run])
      broken += which + " failed and changed the files the other run left:\n" +
                Sandbox::Difference(*left_by_other[run], box.Snapshot());
  }
  if (completed == 0) broken += "neither run completed\n";
  for (std::size_t i = 0; i < target.lists.size(); ++i)
    if (ReadFile(box.Base(target.lists[i])) != new_lists[i])
      broken += target.lists[i] + " is not the new list\n";
  const std::string backup = ReadFile(box.Base(target.backup));
  if (backup != OldList(0) && backup != new_lists[0])
    broken += target.backup + " is neither the old list nor the new one\n";
  if (!box.TempFiles().empty()) broken += "a temporary file was left\n";
  return broken;
}

// Reads a pipe to its end on a thread of its own, once let go: until then
// the writer blocks as soon as the pipe is full.
class HeldPipe {
 public:
  HeldPipe() {
    if (::pipe2(ends_, O_CLOEXEC) != 0) throw cli::SetupError("pipe failed");
  }
  ~HeldPipe() {
    // The write end first: a reader let go meets the end of the pipe even
    // where no child took it (a child that could not start).
    if (ends_[1] >= 0) ::close(ends_[1]);
    LetGo();
    reader_.join();
    ::close(ends_[0]);
  }
  int write_end() const { return ends_[1]; }
  /// Once the child holds the write end.
  void CloseWriteEnd() {
    ::close(ends_[1]);
    ends_[1] = -1;
  }
  void LetGo() {
    if (reader_.joinable()) return;
    reader_ = std::thread([this] {
      char buffer[1 << 14];
      for (ssize_t got; (got = ::read(ends_[0], buffer, sizeof buffer)) > 0;)
        bytes_.append(buffer, static_cast<std::size_t>(got));
    });
  }
  std::string Finish() {
    LetGo();
    reader_.join();
    return bytes_;
  }

 private:
  int ends_[2] = {-1, -1};
  std::thread reader_;
  std::string bytes_;
};

// 200 pairs, each held so that they overlap: the first run is stopped in
// its scan by a full standard-output pipe, the second starts, and the first
// is let go at a random moment of the second's run, before, during or
// after its commit.
TEST(Overlapping, TwoRunsAtOnceEachCompletesOrLeavesTheOthersFiles) {
  Sandbox box;
  box.UseJfreq();
  // More echo than a pipe holds: the first run stops in its scan.
  const std::vector<AreaRow> rows = CrashAreas(12000);
  box.WriteAreas(rows);
  const Stamp area_stamp = StampOf(box.AreaFile());
  // How long a second run takes alone, for the moments to let the first go.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(EndedWith(box.Run(kEnglish), 0));
  const long alone_us = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - started)
                                              .count());
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> moment(0, 2 * alone_us);
  std::map<std::string, int> outcomes;
  int failed_pairs = 0;
  for (int pair = 0; pair < 200; ++pair) {
    const CrashTarget& target = kCrashTargets[pair % 3];
    for (const auto& [path, bytes] : box.TempFiles()) fs::remove(box.Base(path));
    for (std::size_t i = 0; i < target.lists.size(); ++i)
      WriteFile(box.Base(target.lists[i]), OldList(i));
    WriteFile(box.Base(target.backup), kOldBackup);
    const model::Expected lists = model::Expect(rows, {target.target, 65535, true});
    const std::vector<std::string> new_lists = {lists.main, lists.second};
    const long wait_us = moment(random);

    HeldPipe held;
    cli::RunOptions first = box.Options(kSpanish, target.args);
    first.out = held.write_end();
    cli::Child first_run = cli::Start(first);
    held.CloseWriteEnd();
    cli::Child second_run = cli::Start(box.Options(kEnglish, target.args));
    std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
    held.LetGo();
    std::vector<cli::RunResult> runs = {first_run.Wait(), second_run.Wait()};
    runs[0].out = held.Finish();

    const std::string broken =
        OverlapBroken(target, new_lists, runs, {nullptr, nullptr}, {&kSpanish, &kEnglish}, box);
    EXPECT_EQ(broken, "") << "pair " << pair << ", " << target.label << ", the first let go after "
                          << wait_us << " us:\n"
                          << OverlapReport(target, runs, box);
    EXPECT_TRUE(StampOf(box.AreaFile()) == area_stamp) << "FILECFG.PRO was changed";
    ++outcomes[std::string(runs[0].status == 0 ? "first completed" : "first refused") + ", " +
               (runs[1].status == 0 ? "second completed" : "second refused") + ", backup " +
               (ReadFile(box.Base(target.backup)) == OldList(0) ? "the old list" : "a new list")];
    if (HasFailure() && ++failed_pairs >= 3) break;
  }
  std::printf("[ OVERLAP  ] 200 pairs, the first held in its scan and let go within %ld us:",
              2 * alone_us);
  for (const auto& [outcome, count] : outcomes) std::printf(" %s %d;", outcome.c_str(), count);
  std::printf("\n");
}

// A second run, whole, at the entry of every system call of a first one:
// between any two of its steps, its commit included. The second runs on a
// tree that holds still; the first, let go, completes, or refuses with
// every file as the second left it.
TEST(Overlapping, ASecondRunAtEveryCallOfTheFirst) {
  if (!CanTrace()) GTEST_SKIP() << "ptrace is not allowed here";
  std::map<std::string, int> outcomes;
  for (const CrashTarget& target : kCrashTargets) {
    SCOPED_TRACE(target.label);
    Sandbox box;
    box.UseJfreq();
    const std::vector<AreaRow> rows = CrashAreas(2000);
    box.WriteAreas(rows);
    const model::Expected lists = model::Expect(rows, {target.target, 65535, true});
    const std::vector<std::string> new_lists = {lists.main, lists.second};
    const auto reset = [&] {
      for (const auto& [path, bytes] : box.TempFiles()) fs::remove(box.Base(path));
      for (std::size_t i = 0; i < target.lists.size(); ++i)
        WriteFile(box.Base(target.lists[i]), OldList(i));
      WriteFile(box.Base(target.backup), kOldBackup);
    };
    cli::RunOptions first = box.Options(kSpanish, target.args);
    first.traced = true;
    reset();
    const TraceEnd whole = KillAtCall(cli::Start(first), -1);
    ASSERT_TRUE(EndedWith(whole.ending, 0));
    for (int call = 0; call < whole.calls; ++call) {
      reset();
      cli::RunResult second;
      Sandbox::Tree left_by_second;
      TracePlan plan;
      plan.at_entry = [&](int number, long) {
        if (number != call) return;
        const std::map<std::string, std::string> firsts = box.TempFiles();
        second = cli::Run(box.Options(kEnglish, target.args));
        left_by_second = box.Snapshot();
        // The first run's own temporary names are its to remove (and none
        // may stay at its end).
        for (const auto& [path, bytes] : firsts) left_by_second.erase(path);
      };
      const TraceEnd end = TraceRun(cli::Start(first), plan);
      const std::vector<cli::RunResult> runs = {end.ending, second};
      // The second ran alone: it completes.
      EXPECT_TRUE(EndedWith(second, 0)) << "at system call " << call;
      const std::string broken = OverlapBroken(target, new_lists, runs, {&left_by_second, nullptr},
                                               {&kSpanish, &kEnglish}, box);
      EXPECT_EQ(broken, "") << "the second run at system call " << call << " of " << whole.calls
                            << " of the first:\n"
                            << OverlapReport(target, runs, box);
      ++outcomes[std::string(target.label) + (end.ending.status == 0 ? ": first completed"
                                                                      : ": first refused")];
      if (HasFailure()) return;
    }
  }
  std::printf("[ OVERLAP  ] a second run at every system call of a first:");
  for (const auto& [outcome, count] : outcomes) std::printf(" %s %d;", outcome.c_str(), count);
  std::printf("\n");
}

}  // namespace

namespace {

// A signal whose default ends the process at the entry of every system call
// of a run, each in turn (SIGTERM, SIGINT, SIGHUP, SIGQUIT, the user, timer,
// CPU-limit and real-time signals...): the run either ends by that signal
// with every file exactly as found, or, where the signal came too late to
// undo anything (its lists kept), completes with status 0. No temporary file
// stays either way.
TEST_P(CrashTest, InterruptedAtEveryCallEndsAsFoundOrCompletes) {
  if (!CanTrace()) GTEST_SKIP() << "ptrace is not allowed here";
  UseAreas(3000);
  // Root, and a runner without privileges (where one can be had), whose
  // old lists are kept aside as copies.
  std::vector<const Runner*> runners = {&kRootRunner};
  if (::geteuid() == 0) runners.push_back(&kOtherRunner);
  for (const Runner* runner : runners) {
    SCOPED_TRACE(std::string("run by ") + runner->label);
    Reset();
    const TraceEnd whole = KillAtCall(StartKillable(true, *runner), -1);
    ASSERT_TRUE(EndedWith(whole.ending, 0));
    const int kSignals[] = {SIGTERM,  SIGINT,  SIGHUP,    SIGQUIT,   SIGUSR1,   SIGUSR2,
                            SIGALRM,  SIGXCPU, SIGVTALRM, SIGPROF,   SIGIO,     SIGPWR,
                            SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
    constexpr int kCount = sizeof kSignals / sizeof kSignals[0];
    // Each target starts the round elsewhere, so each call meets several.
    const int offset = static_cast<int>(target().lists.size() * 7 + target().backup.size());
    int ended = 0, completed = 0;
    for (int call = 0; call < whole.calls; ++call) {
      Reset();
      const Sandbox::Tree before = box_.Snapshot();
      const int signal_number = kSignals[(call + offset) % kCount];
      SCOPED_TRACE(std::string(strsignal(signal_number)) + " at system call " +
                   std::to_string(call) + " of " + std::to_string(whole.calls));
      const TraceEnd end = SignalAtCall(StartKillable(true, *runner), call, signal_number);
      const cli::RunResult& result = end.ending;
      // Whatever the end, no message: an interrupt is not a failure to
      // explain, and the output shown is the run's own, in order, cut
      // short at most.
      EXPECT_EQ(result.err, "");
      const std::string shown = texts::Canonical(kSpanish, result.out);
      const std::string whole_output = WholeOutput(kSpanish);
      if (result.exited) {
        ++completed;
        // Too late to undo: the run ends as a complete run, with status 0.
        EXPECT_EQ(result.status, 0) << cli::Describe(result);
        EXPECT_TRUE(shown == whole_output) << "a completed run did not show its whole output";
        for (std::size_t i = 0; i < target().lists.size(); ++i)
          EXPECT_TRUE(ReadFile(box_.Base(target().lists[i])) == new_[i])
              << target().lists[i] << " is not the new list";
        EXPECT_EQ(ReadFile(box_.Base(target().backup)), OldList(0));
        EXPECT_TRUE(box_.TempFiles().empty()) << "a temporary file stays";
      } else {
        ++ended;
        // Ended by the signal itself, as a shell shows it (128 + its
        // number), not by an exit of its own.
        EXPECT_EQ(result.signal, signal_number) << cli::Describe(result);
        EXPECT_TRUE(StartsWith(whole_output, shown))
            << "the output of an interrupted run is not the start of a whole run's: "
            << ::testing::PrintToString(shown.substr(shown.size() > 200 ? shown.size() - 200 : 0));
        const Sandbox::Tree after = box_.Snapshot();
        EXPECT_TRUE(after == before) << Sandbox::Difference(before, after);
      }
      // As found, or as a complete run leaves them: modes, owners, groups.
      CheckAttributes(*runner);
      if (HasFailure()) return;
    }
    // The signal ended most runs, and a few came after the lists were kept.
    EXPECT_GT(ended, 0);
    EXPECT_GT(completed, 0);
    std::printf("[ SIGNALS  ] %s, run by %s: a signal at each of %d system calls: %d runs ended "
                "by it with every file as found, %d completed\n",
                target().label, runner->label, whole.calls, ended, completed);
  }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Every system call of a run made to fail in turn, and every write made to
// put nothing or only half its bytes, for each target, with and without an
// old list and an old backup. Status 0 must mean the new lists and backup
// exactly; any other status every file exactly as found, no temporary file
// left, and a message. A failing call on a new list's own descriptor never
// ends with status 0, and no run goes on for ever.

struct FaultTarget {
  const char* label;
  Target model;
  bool jfreq_levels;
  std::vector<std::string> args;
  std::vector<std::string> lists;  // relative to the sandbox; the main list first
  std::string backup;
  bool drops_backup_without_list;  // JFreq: no old list, so the old backup goes
};

const FaultTarget kFaultTargets[] = {
    {"Plain", Target::kPlain, false, {}, {"root/REQUEST.LST"}, "cwd/request.bak", false},
    {"Jfreq", Target::kJfreq, false, {"/R=JFREQ"}, {"root/JF/JFFC.CTL"}, "root/JF/JFFC.BAK", true},
    {"JfreqLevels", Target::kJfreq, true, {"/R=JFREQ", "/D"}, {"root/JF/JFFC.CTL"},
     "root/JF/JFFC.BAK", true},
    {"Xor", Target::kXor, false, {"/R=XOR"}, {"root/REQUEST.LST", "root/REQ_CD.LST"},
     "cwd/request.bak", false},
    // Both XOR lists under one name: one list of every area.
    {"XorOneFile", Target::kPlain, false, {"/R=XOR", "/A=\\REQ_CD.LST"}, {"root/REQ_CD.LST"},
     "cwd/request.bak", false},
};

// The DOS path a run names its output by, from the output's file name;
// nullptr for a name that is not an output.
const char* DosNameOf(const std::string& leaf) {
  return leaf == "REQUEST.LST"   ? "\\REQUEST.LST"
         : leaf == "REQ_CD.LST"  ? "\\REQ_CD.LST"
         : leaf == "request.bak" ? "request.bak"
         : leaf == "JFFC.CTL"    ? "\\JF\\JFFC.CTL"
         : leaf == "JFFC.BAK"    ? "\\JF\\JFFC.BAK"
                                 : nullptr;
}

// The error a failing call of this kind gets: no room for a write, no
// permission for a name or an owner (both errors in turn), a device error
// for the rest, looking a name up included (a searchable directory never
// refuses one lookup alone).
int ErrorFor(long call, int number) {
  switch (call) {
    case SYS_write: case SYS_pwrite64: case SYS_writev: case SYS_fallocate: case SYS_ftruncate:
      return ENOSPC;
    case SYS_open: case SYS_openat: case SYS_creat: case SYS_link: case SYS_linkat:
    case SYS_unlink: case SYS_unlinkat: case SYS_rename: case SYS_renameat: case SYS_renameat2:
    case SYS_mkdir: case SYS_access: case SYS_faccessat: case SYS_fchmod: case SYS_fchown:
    case SYS_chmod:
    case SYS_fchmodat: case SYS_fchownat:
      return number % 2 ? EPERM : EACCES;
    default:
      return EIO;
  }
}

// Calls left alone: the end of the process, the return from a signal
// handler, memory for the loader and the allocator (no memory is no fault
// of the files), and umask, which has no failure to give.
bool NeverFails(long call) {
  return call == SYS_exit || call == SYS_exit_group || call == SYS_rt_sigreturn ||
         call == SYS_umask ||
         call == SYS_brk || call == SYS_mmap || call == SYS_munmap || call == SYS_mprotect ||
         call == SYS_mremap;
}

class SyscallFaultTest : public ::testing::TestWithParam<const FaultTarget*> {
 protected:
  SyscallFaultTest() {
    box_.UseJfreq();
    rows_ = CrashAreas(3000);
    box_.WriteAreas(rows_);
    const model::Expected lists = model::Expect(rows_, {target().model, 65535, target().jfreq_levels});
    new_ = {lists.main};
    if (target().lists.size() > 1) new_.push_back(lists.second);
  }
  void SetUp() override {
    if (!kCanFaultCalls) GTEST_SKIP() << "system calls are faulted on x86-64 only";
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer runtime makes calls of its own before the program
    // starts, and some of it loops when they fail: this runs in the plain
    // build.
    GTEST_SKIP() << "the sanitizer runtime's own system calls cannot be made to fail";
#endif
    if (!CanTrace()) GTEST_SKIP() << "ptrace is not allowed here";
  }
  const FaultTarget& target() const { return *GetParam(); }

  // Every name whose mode, owner and group a walk compares.
  std::vector<std::string> Watched() const { return OutputsOf(target()); }

  // The files a run finds: old lists and the old backup, or none, each
  // another user's (OwnAsFound). As root, in the lists' directory, the
  // temporary names of another user's runs that no run may take: one whose
  // process lives; for a runner without privileges one whose process is
  // gone, too (root's runs remove that, as their own).
  void Reset(bool old_lists, bool old_backup, const Runner& runner = kRootRunner) {
    for (const auto& [path, bytes] : box_.TempFiles()) fs::remove(box_.Base(path));
    for (std::size_t i = 0; i < target().lists.size(); ++i) {
      fs::remove(box_.Base(target().lists[i]));
      if (old_lists) WriteFile(box_.Base(target().lists[i]), OldList(i));
      if (::geteuid() == 0) OwnAsFound(box_, target().lists[i], i == 0, false);
    }
    fs::remove(box_.Base(target().backup));
    if (old_backup) WriteFile(box_.Base(target().backup), kOldBackup);
    if (::geteuid() == 0) OwnAsFound(box_, target().backup, false, true);
    if (::geteuid() != 0) return;
    const std::string dir = fs::path(target().lists[0]).parent_path().string();
    const pid_t gone = 999999;  // above any pid_max this test meets
    std::vector<pid_t> owners = {other_user_.pid()};
    if (!runner.root()) owners.push_back(gone);
    for (const pid_t pid : owners) {
      const std::string name = dir + "/.zarlo-" + std::to_string(pid) + "-0123456789abcdef.tmp";
      WriteFile(box_.Base(name), "another user's run\n");
      Own(box_, name, kListOwner, kListOwner, 0600);
    }
  }

  // What a complete run makes of `before`, from the rules alone: the new
  // lists; the old main list as the backup, or no backup for JFreq where
  // there was no list, or the backup untouched.
  Sandbox::Tree Completed(const Sandbox::Tree& before, bool old_lists) const {
    Sandbox::Tree tree = before;
    for (std::size_t i = 0; i < target().lists.size(); ++i)
      tree[target().lists[i]] = Sandbox::Node{Sandbox::Node::kFile, new_[i]};
    if (old_lists)
      tree[target().backup] = Sandbox::Node{Sandbox::Node::kFile, OldList(0)};
    else if (target().drops_backup_without_list)
      tree.erase(target().backup);
    return tree;
  }

  // The same for modes, owners and groups: each new list takes what its
  // old one had as far as `runner` may give it; the backup is a second name
  // of the old main list (a link, where the runner may make one) or a copy
  // made the same way.
  AttributeMap CompletedAttributes(const AttributeMap& before, bool old_lists, bool no_links,
                                   const Runner& runner) const {
    AttributeMap after = before;
    const auto old_main = before.find(target().lists[0]);
    for (std::size_t i = 0; i < target().lists.size(); ++i) {
      const auto old = before.find(target().lists[i]);
      after[target().lists[i]] = old == before.end() ? Fresh(runner) : Inherited(old->second, runner);
    }
    if (old_lists)
      after[target().backup] = !no_links && MayLink(old_main->second, runner)
                                   ? old_main->second
                                   : Inherited(old_main->second, runner);
    else if (target().drops_backup_without_list)
      after.erase(target().backup);
    return after;
  }

  // The target's run with one more argument, which does nothing: its note
  // is the last thing any end of the run writes (Noted).
  cli::Child StartTraced(const Build& build = kSpanish, const Runner& runner = kRootRunner) {
    std::vector<std::string> args = target().args;
    args.push_back("X");
    cli::RunOptions options = box_.Options(build, args);
    options.traced = true;
    if (!runner.root()) {
      options.binary = ReadyFor(box_, runner, options.binary);
      options.run_as = {runner.uid, runner.gid, runner.groups};
    }
    return cli::Start(options);
  }
  static std::string Noted(const Build& build) {
    return texts::Notes(build, {{"X", texts::Note::kNotASwitch}});
  }
  const std::string kNoted = Noted(kSpanish);

  Sandbox box_;
  std::vector<AreaRow> rows_;
  std::vector<std::string> new_;
  OtherUsersProcess other_user_;
};

INSTANTIATE_TEST_SUITE_P(Robustness, SyscallFaultTest,
                         ::testing::Values(&kFaultTargets[0], &kFaultTargets[1], &kFaultTargets[2],
                                           &kFaultTargets[3], &kFaultTargets[4]),
                         [](const auto& info) { return std::string(info.param->label); });

TEST_P(SyscallFaultTest, EveryFailingCallEndsAsFoundOrCompletes) {
  int trials = 0, completed = 0, refused = 0, output_lost = 0;
  struct Found {
    bool old_lists, old_backup, no_links;
    const Runner* runner;
  };
  // Without hard links only where there are old files to keep; a runner
  // without privileges (only root can start one here) where there are old
  // files of other users' to carry over.
  std::vector<Found> states = {{true, true, false, &kRootRunner},  {true, false, false, &kRootRunner},
                               {false, true, false, &kRootRunner}, {false, false, false, &kRootRunner},
                               {true, true, true, &kRootRunner}};
  if (::geteuid() == 0)
    states.insert(states.end(), {{true, true, false, &kGroupRunner},
                                 {true, true, false, &kOtherRunner},
                                 {false, true, false, &kOtherRunner}});
  for (const Found& found_here : states) {
    const bool old_lists = found_here.old_lists, old_backup = found_here.old_backup;
    const Runner& runner = *found_here.runner;
    const std::string found = std::string(old_lists ? "old lists" : "no old list") + ", " +
                              (old_backup ? "an old backup" : "no old backup") +
                              (found_here.no_links ? ", no hard links" : "") + ", run by " +
                              runner.label;
    SCOPED_TRACE(found);
    ReadyFor(box_, runner, kSpanish.binary);
    Reset(old_lists, old_backup, runner);
    const Sandbox::Tree before = box_.Snapshot();
    const Sandbox::Tree after_run = Completed(before, old_lists);
    const AttributeMap owned_before = AttributesOf(box_, Watched());
    const AttributeMap owned_after_run =
        CompletedAttributes(owned_before, old_lists, found_here.no_links, runner);
    // The run untouched, with the calls it makes.
    std::vector<long> calls;
    TracePlan plain;
    plain.refuse_links = found_here.no_links;
    plain.at_entry = [&](int, long call) { calls.push_back(call); };
    const TraceEnd whole = TraceRun(StartTraced(kSpanish, runner), plain);
    ASSERT_TRUE(EndedWith(whole.ending, 0));
    ASSERT_TRUE(box_.Snapshot() == after_run) << Sandbox::Difference(after_run, box_.Snapshot());
    ASSERT_TRUE(AttributesOf(box_, Watched()) == owned_after_run)
        << AttributeDifference(owned_after_run, AttributesOf(box_, Watched()));

    struct Trial {
      Fault fault;
      int at;
      int error = 0;  // instead of the call's usual one
    };
    std::vector<Trial> plan;
    for (int at = 0; at < whole.calls; ++at) {
      if (!NeverFails(calls[static_cast<std::size_t>(at)])) plan.push_back({Fault::kFail, at});
      // A link whose file another run renames a new file onto at that
      // moment fails with ENOENT, the name never missing: the file is not
      // the one the run checked, and the run refuses, every file as found.
      if (calls[static_cast<std::size_t>(at)] == SYS_link)
        plan.push_back({Fault::kFail, at, ENOENT});
      if (calls[static_cast<std::size_t>(at)] == SYS_write) {
        plan.push_back({Fault::kWriteNothing, at});
        plan.push_back({Fault::kWriteShort, at});
      }
      // A read or write cut short by a signal before it moved a byte is
      // made again: the run goes on.
      if (calls[static_cast<std::size_t>(at)] == SYS_read ||
          calls[static_cast<std::size_t>(at)] == SYS_write)
        plan.push_back({Fault::kFail, at, EINTR});
      // A new name someone else took at that moment: another name is
      // tried, and the run goes on.
      if (calls[static_cast<std::size_t>(at)] == SYS_openat ||
          calls[static_cast<std::size_t>(at)] == SYS_link)
        plan.push_back({Fault::kFail, at, EEXIST});
    }
    for (const Trial& trial : plan) {
      Reset(old_lists, old_backup, runner);
      TracePlan faulty;
      faulty.refuse_links = found_here.no_links;
      faulty.fault = trial.fault;
      faulty.fault_at = trial.at;
      const long call = calls[static_cast<std::size_t>(trial.at)];
      faulty.error = trial.error != 0 ? trial.error : ErrorFor(call, trial.at);
      if (trial.error == ENOENT) faulty.only_call = SYS_link;
      faulty.creation_only = trial.error == EEXIST;
      if (trial.error == EINTR) faulty.reads_below = fs::canonical(box_.Base("")).string();
      faulty.call_limit = 4 * whole.calls + 200;
      const TraceEnd end = TraceRun(StartTraced(kSpanish, runner), faulty);
      ++trials;
      const cli::RunResult& result = end.ending;
      SCOPED_TRACE(std::string(trial.fault == Fault::kFail ? "failing"
                               : trial.fault == Fault::kWriteNothing ? "nothing put by"
                                                                     : "half put by") +
                   " system call " + std::to_string(trial.at) + " of " +
                   std::to_string(whole.calls) + " (call " + std::to_string(end.faulted_call) +
                   (trial.fault == Fault::kFail
                        ? std::string(", ") + strerrorname_np(faulty.error)
                        : std::string()) +
                   (end.faulted_file.empty() ? std::string() : " on " + end.faulted_file) + ")");
      const Sandbox::Tree after = box_.Snapshot();
      const bool on_list = end.faulted_file.find("/.zarlo-") != std::string::npos;
      if (end.hung) {
        ADD_FAILURE() << "the run went on past " << faulty.call_limit << " system calls";
      } else if (result.exited && result.status == 0) {
        ++completed;
        // Where removing a spare name of an old file failed once all was
        // kept, that name stays, for the next run to remove.
        Sandbox::Tree kept = after;
        if (end.faulted_call == SYS_unlink || end.faulted_call == SYS_unlinkat) {
          for (const auto& [path, bytes] : box_.TempFiles())
            if (bytes == kOldBackup || bytes == OldList(0) || bytes == OldList(1))
              kept.erase(path);
        }
        EXPECT_TRUE(kept == after_run) << Sandbox::Difference(after_run, kept);
        // A refused chown is no failure: the runner may not give the file
        // away, so that one new file (list or backup copy) stays its own.
        // A link that failed made the backup a copy, which has what the
        // runner may give it.
        const bool refused_owner = end.faulted_call == SYS_fchown && faulty.error == EPERM;
        const AttributeMap owned = AttributesOf(box_, Watched());
        AttributeMap copied = owned_after_run;
        if (old_lists) copied[target().backup] = Inherited(owned_before.at(target().lists[0]), runner);
        EXPECT_TRUE(owned == owned_after_run ||
                    (refused_owner && OneOwnerDiffers(owned_after_run, owned, runner)) ||
                    (end.faulted_call == SYS_link && owned == copied))
            << AttributeDifference(owned_after_run, owned);
        EXPECT_FALSE(on_list && trial.fault != Fault::kWriteShort && trial.error != EINTR &&
                     !refused_owner)
            << "a failing call on a new list's descriptor ended with status 0";
        if (end.faulted_fd != 2) {
          EXPECT_EQ(result.err, kNoted);
        }
      } else if (result.exited && result.status == 2) {
        // Standard output lost what was shown: the lists stand all the
        // same, and standard error says so, before the note.
        ++output_lost;
        EXPECT_EQ(end.faulted_fd, 1) << "status 2 with standard output whole";
        EXPECT_TRUE(after == after_run) << Sandbox::Difference(after_run, after);
        ASSERT_TRUE(EndsWith(result.err, kNoted)) << result.err;
        const std::string err = result.err.substr(0, result.err.size() - kNoted.size());
        // The line with the write's reason, whichever the host gave it.
        const std::string line = Format(kSpanish.stdout_error_kept, "\x01");
        const std::string before_reason = line.substr(0, line.find('\x01'));
        const std::string after_reason = line.substr(line.find('\x01') + 1);
        EXPECT_TRUE(err.size() > line.size() && err.rfind(before_reason, 0) == 0 &&
                    EndsWith(err, after_reason))
            << result.err;
      } else {
        ++refused;
        EXPECT_TRUE(result.exited) << cli::Describe(result);
        EXPECT_NE(trial.error, EINTR) << "an interrupted read or write ended the run";
        EXPECT_NE(trial.error, EEXIST) << "a taken new name ended the run";
        EXPECT_TRUE(after == before) << Sandbox::Difference(before, after);
        EXPECT_TRUE(AttributesOf(box_, Watched()) == owned_before)
            << AttributeDifference(owned_before, AttributesOf(box_, Watched()));
        // The message itself may be what failed to reach standard error.
        if (end.faulted_fd != 2) {
          EXPECT_FALSE(result.out.empty() && result.err.empty()) << "no message was written";
          // After every failure's texts (the loader's own failures aside).
          if (result.status == 1) {
            EXPECT_TRUE(EndsWith(result.err, kNoted)) << result.err;
          }
        }
        // A list or backup that could not take its name is the one named.
        const char* named = DosNameOf(fs::path(end.faulted_to).filename().string());
        if (named != nullptr) {
          // The name stands as a word of its own in the message.
          bool shown = false;
          const std::string word = std::string(" ") + named;
          for (std::size_t at = result.out.find(word); at != std::string::npos && !shown;
               at = result.out.find(word, at + 1)) {
            const std::size_t after = at + word.size();
            shown = after == result.out.size() || result.out[after] == ' ' ||
                    result.out[after] == '\n';
          }
          EXPECT_TRUE(shown) << "a failed rename to " << end.faulted_to << " not named as "
                             << named << ":\n"
                             << result.out.substr(result.out.size() > 300 ? result.out.size() - 300 : 0);
        }
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(refused, 0);
  std::printf("[ FAULTS   ] %s: %d trials (each call failing, each write putting nothing or "
              "half, each read and write interrupted, each new name taken): %d completed, %d "
              "completed with standard output lost, %d ended with every file as found\n",
              target().label, trials, completed, output_lost, refused);
}

// A disk that fails a rename of the commit and every rename after it, so
// that the undo can put nothing back by renaming. The run fails naming that
// output, then names each output whose old file it could not put back, in
// the undo's order (the lists from the last, then the backup), with the
// set-aside name that holds that old file whole; the note comes last. Every
// other name is as found.
TEST_P(SyscallFaultTest, AnUndoThatCannotRenameNamesWhatItKept) {
  Reset(true, true);
  const Sandbox::Tree before = box_.Snapshot();
  const Sandbox::Tree after_run = Completed(before, true);
  std::vector<int> renames;
  TracePlan plain;
  plain.at_entry = [&](int number, long call) {
    if (call == SYS_rename || call == SYS_renameat || call == SYS_renameat2)
      renames.push_back(number);
  };
  ASSERT_TRUE(EndedWith(TraceRun(StartTraced(), plain).ending, 0));
  std::vector<std::string> undone(target().lists.rbegin(), target().lists.rend());
  undone.push_back(target().backup);
  int named = 0;
  for (const int at : renames) {
    Reset(true, true);
    TracePlan faulty;
    faulty.fault = Fault::kFail;
    faulty.fault_at = at;
    faulty.error = EIO;
    faulty.fail_later_renames = true;
    const TraceEnd end = TraceRun(StartTraced(), faulty);
    const std::string failed = fs::path(end.faulted_to).filename().string();
    SCOPED_TRACE("every rename failing from the one onto " + failed);
    ASSERT_TRUE(EndedWith(end.ending, 1));
    const std::string& err = end.ending.err;
    const Sandbox::Tree after = box_.Snapshot();
    std::string output_failed;
    for (const std::string& output : undone)
      if (fs::path(output).filename() == failed) output_failed = output;
    ASSERT_NE(DosNameOf(failed), nullptr);
    const std::string create =
        Format(kSpanish.create_error, DosNameOf(failed),
               texts::OnHostFile(box_.Base(output_failed), std::strerror(EIO)).c_str());
    ASSERT_TRUE(StartsWith(err, create)) << err;
    std::size_t at_line = create.size();
    Sandbox::Tree expected = before;
    for (const std::string& output : undone) {
      if (after.at(output) == before.at(output)) continue;
      // Not put back: its name holds the run's new file, its old file
      // stands under the name the line gives.
      ++named;
      const std::string line = Format(kSpanish.restore_error,
                                      DosNameOf(fs::path(output).filename().string()), "\x01");
      const std::string head = line.substr(0, line.find('\x01'));
      const std::string tail = line.substr(line.find('\x01') + 1);
      const std::size_t kept_end = err.find(tail, at_line + head.size());
      ASSERT_TRUE(err.compare(at_line, head.size(), head) == 0 && kept_end != std::string::npos)
          << output << " changed and not named:\n" << err;
      const std::string kept = err.substr(at_line + head.size(), kept_end - at_line - head.size());
      at_line = kept_end + tail.size();
      const fs::path kept_path = fs::path(kept).is_absolute() ? fs::path(kept) : box_.Base("cwd") / fs::path(kept);
      const std::string kept_entry = fs::relative(kept_path, box_.Base("")).lexically_normal().string();
      const std::string leaf = fs::path(kept).filename().string();
      EXPECT_TRUE(StartsWith(leaf, ".zarlo-") && EndsWith(leaf, ".old")) << kept;
      expected[output] = after_run.at(output);
      expected[kept_entry] = before.at(output);
    }
    EXPECT_EQ(err.substr(at_line), kNoted);
    EXPECT_TRUE(after == expected) << Sandbox::Difference(expected, after);
  }
  // The backup is put in place before the lists: a rename after it failing
  // leaves at least its older file unput back.
  EXPECT_GT(named, 0);
}

}  // namespace

namespace {

// The reasons a failing call may give, with the C library's text for each.
const auto& kReasons = texts::kSystemReasons;

// True when `err` is exactly one of the reason lines a run of `build`
// writes, for one of its files (after its host file's name), with `reason`.
bool IsReasonLineWith(const Build& build, const std::string& err, const char* reason) {
  if (err == Format(build.stdout_error, reason)) return true;
  for (const char* format : {build.open_error, build.read_error, build.create_error, build.write_error})
    for (const char* name : {"\\PB\\FILECFG.PRO", "\\REQUEST.LST", "\\REQ_CD.LST", "request.bak",
                             "\\JF\\JFFC.CTL", "\\JF\\JFFC.BAK"})
      if (texts::IsReasonLine(format, name, err, texts::OnHostFile("", reason))) return true;
  return false;
}

// Every call of a run that may fail, failing in turn with each reason of
// kReasons, in both builds by turns: a run that ends with status 1 says
// why on standard error in one line, with the system's own text for the
// error that call got; one that ends with status 2 (only standard output
// failed) says that with the reason, its lists in place.
TEST_P(SyscallFaultTest, EveryFailingCallGivesTheSystemsReason) {
  if (!kCanFaultCalls) GTEST_SKIP() << "system calls are faulted on x86-64 only";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer runtime's own system calls cannot be made to fail";
#endif
  if (!CanTrace()) GTEST_SKIP() << "ptrace is not allowed here";
  Reset(true, true);
  const AttributeMap owned_before = AttributesOf(box_, Watched());
  std::vector<long> calls;
  TracePlan plain;
  plain.at_entry = [&](int, long call) { calls.push_back(call); };
  const TraceEnd whole = TraceRun(StartTraced(), plain);
  ASSERT_TRUE(EndedWith(whole.ending, 0));
  // The loader's and the C library's start come first and end the process
  // their own way; the C library's last step there asks for the stack's
  // limit, and the program's own calls follow.
  const auto start = std::find(calls.begin(), calls.end(), SYS_prlimit64);
  ASSERT_NE(start, calls.end());
  std::map<std::string, int> shown;
  int trials = 0, failed = 0;
  for (int at = static_cast<int>(start - calls.begin()) + 1; at < whole.calls; ++at) {
    const long call = calls[static_cast<std::size_t>(at)];
    if (NeverFails(call)) continue;
    for (std::size_t r = 0; r < std::size(kReasons); ++r) {
      const Build& build = (at + r) % 2 ? kEnglish : kSpanish;
      Reset(true, true);
      TracePlan faulty;
      faulty.fault = Fault::kFail;
      faulty.fault_at = at;
      faulty.error = kReasons[r].error;
      faulty.call_limit = 4 * whole.calls + 200;
      const TraceEnd end = TraceRun(StartTraced(build), faulty);
      ++trials;
      const cli::RunResult& result = end.ending;
      SCOPED_TRACE(std::string(build.label) + ", system call " + std::to_string(at) + " (call " +
                   std::to_string(call) + ") failing with " + strerrorname_np(kReasons[r].error) +
                   (end.faulted_file.empty() ? std::string() : " on " + end.faulted_file));
      ASSERT_FALSE(end.hung);
      ASSERT_TRUE(result.exited) << cli::Describe(result);
      if (result.status == 0 || end.faulted_fd == 2) continue;  // or the line itself failed
      ++failed;
      ASSERT_TRUE(EndsWith(result.err, Noted(build))) << result.err;
      const std::string err = result.err.substr(0, result.err.size() - Noted(build).size());
      if (result.status == 2) {
        // Only standard output failed: the lists stand, and the line says so.
        EXPECT_EQ(end.faulted_fd, 1) << "status 2 with standard output whole";
        EXPECT_EQ(err, Format(build.stdout_error_kept, kReasons[r].text));
      } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(IsReasonLineWith(build, err, kReasons[r].text))
            << "standard error: " << ::testing::PrintToString(result.err);
        EXPECT_TRUE(AttributesOf(box_, Watched()) == owned_before)
            << AttributeDifference(owned_before, AttributesOf(box_, Watched()));
      }
      ++shown[strerrorname_np(kReasons[r].error)];
      if (HasFailure()) return;
    }
  }
  std::printf("[ REASONS  ] %s: %d trials, %d failed runs, each with its reason:", target().label,
              trials, failed);
  for (const auto& [name, count] : shown) std::printf(" %s %d;", name.c_str(), count);
  std::printf("\n");
  for (const auto& reason : kReasons) EXPECT_GT(shown[strerrorname_np(reason.error)], 0);
}

}  // namespace
