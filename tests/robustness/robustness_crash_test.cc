// Robustness on POSIX: the programs killed once in each state their files
// go through in a run and after random delays, and two runs at once on one
// tree. After each, every list holds a complete old or complete new list,
// every backup the old backup or the complete old list, and FILECFG.PRO is
// untouched.
#include <signal.h>
#include <sys/ptrace.h>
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

/// How a traced child ended: killed at the entry of system call number
/// `calls` (counted from 0 after its exec), or on its own after `calls`.
struct TraceEnd {
  bool killed = false;
  int calls = 0;
  cli::RunResult ending;
};

// Lets a child started with `traced` run until the entry of its system call
// number `stop_at` and sends it `signal` there, before that call does
// anything: SIGKILL ends it at once; another signal is left to the child,
// which runs on to its end. `at_entry`, when given, is called at the entry
// of every call.
TraceEnd SignalAtCall(cli::Child child, int stop_at, int signal,
                      const std::function<void(int)>& at_entry = nullptr) {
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
    if (entering) {
      if (at_entry) at_entry(end.calls);
      if (end.calls == stop_at) {
        ::kill(pid, signal);
        end.killed = true;
        if (signal == SIGKILL) {
          ::waitpid(pid, &wait_status, 0);
          end.ending = child.Collect(wait_status);
          return end;
        }
      }
      ++end.calls;
    }
    entering = !entering;
  }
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

const char kOldBackup[] = "C:\\OLDER\\BACKUP\\\n";

std::string OldList(std::size_t index) {
  std::string text;
  for (int line = 0; line < 50; ++line)
    text += "C:\\OLD\\LIST" + std::to_string(index) + "\\" + std::to_string(line) + "\\\n";
  return text;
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
    const ExpectedLists lists = ListsFor(rows, target().target, 65535, true);
    new_ = {lists.main};
    if (target().target == Target::kXor) new_.push_back(lists.second);
    Reset();
  }

  // Old lists and the old backup in place, nothing else.
  void Reset() {
    for (const auto& [path, bytes] : box_.TempFiles()) fs::remove(box_.Base(path));
    for (std::size_t i = 0; i < target().lists.size(); ++i)
      WriteFile(box_.Base(target().lists[i]), OldList(i));
    WriteFile(box_.Base(target().backup), kOldBackup);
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
  // killed run left (its process is gone).
  void CheckCleanRun(const std::string& how, const Build& build) {
    SCOPED_TRACE(how + ", then a clean run");
    const std::string list_before = ReadFile(box_.Base(target().lists[0]));
    EXPECT_TRUE(EndedWith(box_.Run(build, target().args), 0));
    for (std::size_t i = 0; i < target().lists.size(); ++i)
      EXPECT_TRUE(ReadFile(box_.Base(target().lists[i])) == new_[i])
          << target().lists[i] << " is not the new list";
    EXPECT_TRUE(ReadFile(box_.Base(target().backup)) == list_before)
        << target().backup << " is not the list the clean run found";
    EXPECT_TRUE(box_.TempFiles().empty()) << "the killed run's temporary files are still there";
    EXPECT_TRUE(StampOf(box_.Base("root/PB/FILECFG.PRO")) == area_stamp_);
  }

  cli::Child StartKillable(bool traced) {
    cli::RunOptions options = box_.Options(kSpanish, target().args);
    options.traced = traced;
    return cli::Start(options);
  }

  Sandbox box_;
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
// Two runs at once on one tree, 200 times: both complete, and the list and
// the backup are always whole.

TEST(Overlapping, TwoRunsAtOnceBothCompleteAndLoseNothing) {
  Sandbox box;
  box.UseJfreq();
  const std::vector<AreaRow> rows = CrashAreas(2000);
  box.WriteAreas(rows);
  const Stamp area_stamp = StampOf(box.AreaFile());
  int failed_pairs = 0, overlapped = 0, old_list_kept = 0;
  for (int pair = 0; pair < 200; ++pair) {
    const CrashTarget& target = kCrashTargets[pair % 3];
    SCOPED_TRACE("pair " + std::to_string(pair) + ", " + target.label);
    for (const auto& [path, bytes] : box.TempFiles()) fs::remove(box.Base(path));
    for (std::size_t i = 0; i < target.lists.size(); ++i)
      WriteFile(box.Base(target.lists[i]), OldList(i));
    WriteFile(box.Base(target.backup), kOldBackup);
    const ExpectedLists lists = ListsFor(rows, target.target, 65535, true);
    const std::vector<std::string> new_lists = {lists.main, lists.second};

    std::vector<cli::Child> runs;
    for (int run = 0; run < 2; ++run)
      runs.push_back(cli::Start(box.Options(run == 0 ? kSpanish : kEnglish, target.args)));
    // The first run still going once the second has started.
    siginfo_t first = {};
    if (::waitid(P_PID, static_cast<id_t>(runs[0].pid()), &first,
                 WEXITED | WNOHANG | WNOWAIT) == 0 &&
        first.si_pid == 0)
      ++overlapped;
    for (int run = 0; run < 2; ++run) EXPECT_TRUE(EndedWith(runs[run].Wait(), 0)) << "run " << run;
    for (std::size_t i = 0; i < target.lists.size(); ++i)
      EXPECT_TRUE(ReadFile(box.Base(target.lists[i])) == new_lists[i])
          << target.lists[i] << " is not the new list";
    const std::string backup = ReadFile(box.Base(target.backup));
    old_list_kept += backup == OldList(0);
    EXPECT_TRUE(backup == OldList(0) || backup == lists.main)
        << target.backup << " is neither the old list nor the new one (" << backup.size()
        << " bytes)";
    EXPECT_TRUE(box.TempFiles().empty()) << "a temporary file was left";
    EXPECT_TRUE(StampOf(box.Base("root/PB/FILECFG.PRO")) == area_stamp);
    if (HasFailure() && ++failed_pairs >= 3) break;
  }
  std::printf("[ OVERLAP  ] 200 pairs: in %d the first run was still going when the second "
              "started; %d backups hold the old list, the others the first run's new list\n",
              overlapped, old_list_kept);
}

}  // namespace

namespace {

// SIGTERM, SIGINT or SIGHUP at the entry of every system call of a run: the
// run either ends by the signal with every file exactly as found, or, where
// the signal came too late to undo anything (its lists kept), completes with
// status 0. No temporary file stays either way.
TEST_P(CrashTest, InterruptedAtEveryCallEndsAsFoundOrCompletes) {
  if (!CanTrace()) GTEST_SKIP() << "ptrace is not allowed here";
  UseAreas(3000);
  const TraceEnd whole = KillAtCall(StartKillable(true), -1);
  ASSERT_TRUE(EndedWith(whole.ending, 0));
  const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  int ended = 0, completed = 0;
  for (int call = 0; call < whole.calls; ++call) {
    Reset();
    const Sandbox::Tree before = box_.Snapshot();
    const int signal_number = kSignals[call % 3];
    SCOPED_TRACE(std::string(strsignal(signal_number)) + " at system call " +
                 std::to_string(call) + " of " + std::to_string(whole.calls));
    const TraceEnd end = SignalAtCall(StartKillable(true), call, signal_number);
    const cli::RunResult& result = end.ending;
    if (result.exited) {
      ++completed;
      EXPECT_EQ(result.status, 0) << cli::Describe(result);
      for (std::size_t i = 0; i < target().lists.size(); ++i)
        EXPECT_TRUE(ReadFile(box_.Base(target().lists[i])) == new_[i])
            << target().lists[i] << " is not the new list";
      EXPECT_EQ(ReadFile(box_.Base(target().backup)), OldList(0));
      EXPECT_TRUE(box_.TempFiles().empty()) << "a temporary file stays";
    } else {
      ++ended;
      EXPECT_EQ(result.signal, signal_number) << cli::Describe(result);
      const Sandbox::Tree after = box_.Snapshot();
      EXPECT_TRUE(after == before) << Sandbox::Difference(before, after);
    }
    if (HasFailure()) return;
  }
  // The signal ended most runs, and a few came after the lists were kept.
  EXPECT_GT(ended, 0);
  EXPECT_GT(completed, 0);
  std::printf("[ SIGNALS  ] %s: a signal at each of %d system calls: %d runs ended by it with "
              "every file as found, %d completed\n",
              target().label, whole.calls, ended, completed);
}

}  // namespace
