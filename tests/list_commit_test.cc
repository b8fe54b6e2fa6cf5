// The list commit on the virtual host, for every target, on hosts that link,
// that copy and that rename aside (DOS), with standard output shown or
// failing at the end: every call a run makes fails in turn; then, for each,
// every later call fails too (the undo's own failures); an interrupt
// arrives before each call in turn, alone and before each later failing
// call; each output name is swapped for a symbolic link or another user's
// file, or removed, before each call, and put back before each later one. After each trial the run's end (status, the texts
// it ends with) and the files (bytes, owner, group, mode) are judged: 0 and
// 2 mean the new lists and backup stand under their names, forced to the
// disk; 1 and an interrupt's end mean every list and backup as found, but
// for an old file the undo could not put back, which the run names with
// where it is kept.
#include "list_commit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "virtual_host.h"

namespace {

using vhost::Entry;
using vhost::Flavour;
using vhost::Planted;
using vhost::Tree;

struct Target {
  const char* label;
  std::vector<std::string> lists;  // the main list first
  std::string backup;              // empty: /F, no backup
  bool jfreq = false;              // an old backup goes where there is no old list
  Tree before;
  std::vector<std::string> directories;
};

const Entry kOldList{"C:\\OLD\\LIST\\\n", "sysop:mailer 0640 u:mailer:r", false};
const Entry kOldSecond{"C:\\OLD\\CD\\\n", "sysop:cd 0644", false};
const Entry kOldBackup{"C:\\OLDER\\BACKUP\\\n", "root:root 0600", false};

const Target kTargets[] = {
    {"plain", {"/a/root/REQUEST.LST"}, "/a/cwd/request.bak", false,
     {{"/a/root/REQUEST.LST", kOldList}, {"/a/cwd/request.bak", kOldBackup}}, {}},
    // Both XOR lists under one name share one list.
    {"XOR, one name", {"/a/root/REQUEST.LST"}, "/a/cwd/request.bak", false,
     {{"/a/root/REQUEST.LST", kOldList}}, {"/a/cwd"}},
    {"XOR, two names", {"/a/root/REQUEST.LST", "/a/root/REQ_CD.LST"}, "/a/cwd/request.bak", false,
     {{"/a/root/REQUEST.LST", kOldList},
      {"/a/root/REQ_CD.LST", kOldSecond},
      {"/a/cwd/request.bak", kOldBackup}},
     {}},
    {"XOR, no old second list", {"/a/root/REQUEST.LST", "/a/root/REQ_CD.LST"},
     "/a/cwd/request.bak", false,
     {{"/a/root/REQUEST.LST", kOldList}, {"/a/cwd/request.bak", kOldBackup}}, {}},
    {"JFreq", {"/a/jf/JFFC.CTL"}, "/a/jf/JFFC.BAK", true,
     {{"/a/jf/JFFC.CTL", kOldList}, {"/a/jf/JFFC.BAK", kOldBackup}}, {}},
    {"JFreq, no old control file", {"/a/jf/JFFC.CTL"}, "/a/jf/JFFC.BAK", true,
     {{"/a/jf/JFFC.BAK", kOldBackup}}, {}},
    {"/F", {"/a/root/REQUEST.LST"}, "", false,
     {{"/a/root/REQUEST.LST", kOldList}, {"/a/cwd/request.bak", kOldBackup}}, {}},
    {"no old list", {"/a/root/REQUEST.LST"}, "/a/cwd/request.bak", false,
     {{"/a/cwd/request.bak", kOldBackup}}, {"/a/root"}},
    {"no old backup", {"/a/root/REQUEST.LST"}, "/a/cwd/request.bak", false,
     {{"/a/root/REQUEST.LST", kOldList}}, {"/a/cwd"}},
    {"backup on another volume", {"/a/root/REQUEST.LST"}, "/b/cwd/request.bak", false,
     {{"/a/root/REQUEST.LST", kOldList}, {"/b/cwd/request.bak", kOldBackup}}, {}},
};

const struct {
  const char* label;
  Flavour flavour;
} kFlavours[] = {
    {"links", Flavour::kLinks}, {"copies", Flavour::kCopies}, {"DOS", Flavour::kDos}};

std::string NewList(std::size_t index) { return "D:\\NEW\\" + std::to_string(index) + "\\\n"; }

constexpr int kInterruptedStatus = 130;
constexpr int kChanged = host::kNameChanged;

// What a run ended with: its status and the texts it showed.
struct RunEnd {
  int status = 0;
  int error = 0;                   // the reason of the failure it showed
  std::string failed;              // the output that failure named; empty: none shown
  std::vector<std::string> kept;   // "<output> <kept name>" for each old file not put back
  int deferrals = 0;               // deferrals not resumed when it ended
  std::size_t settle_call = 0;     // calls made before Settle (0: none)
};

std::string OutputName(const Target& target, int list) {
  return list < 0 ? target.backup : target.lists[static_cast<std::size_t>(list)];
}

// The end of a run whose commit was undone, as run.cc ends it: the failure
// shown unless an interrupt came, each old file not put back named, then
// the interrupt takes effect, else status 1 once the temporaries went.
void EndUndone(const Target& target, ListCommit& lists, RunEnd& end) {
  for (int i = 0; i < lists.unrestored_count(); ++i)
    end.kept.push_back(OutputName(target, lists.unrestored(i).list) + " " +
                       lists.unrestored(i).kept);
  end.status = 1;
  lists.Resume();
  vhost::RemoveTemporaryFiles();
}

// The run's use of the commit, as run.cc makes it: refusals aside, every
// step from the first list's start to the end. An early end removes the
// temporary files as Fatal does.
RunEnd RunLists(const Target& target, bool stdout_shown) {
  RunEnd end;
  try {
    ListCommit lists;
    const auto fail = [&](const std::string& output, int error) {
      end.failed = output;
      end.error = error;
      end.status = 1;
      vhost::RemoveTemporaryFiles();
    };
    // Every name's facts first, as the run takes them for its checks.
    const host::NameFacts backup = vhost::FactsOf(target.backup);
    std::vector<host::NameFacts> facts;
    for (const std::string& name : target.lists) facts.push_back(vhost::FactsOf(name));
    if (!target.backup.empty()) lists.SetBackup(backup, target.jfreq);
    std::vector<int> handles;
    for (std::size_t i = 0; i < facts.size(); ++i) {
      int handle = -1, error = 0;
      if (lists.Add(facts[i], handle, error) != ListCommit::Start::kStarted) {
        fail(target.lists[i], error);
        return end;
      }
      handles.push_back(handle);
    }
    for (std::size_t i = 0; i < handles.size(); ++i) {
      int error = 0;
      if (!vhost::Write(handles[i], NewList(i), error)) {
        fail(target.lists[i], error);
        return end;
      }
    }
    for (std::size_t i = 0; i < handles.size(); ++i) {
      int error = 0;
      if (!lists.Close(static_cast<int>(i), error)) {
        fail(target.lists[i], error);
        return end;
      }
    }
    if (!lists.Commit()) {
      if (!lists.interrupted()) {
        end.failed = lists.failed() == ListCommit::Failed::kBackup
                         ? target.backup
                         : target.lists[static_cast<std::size_t>(lists.failed_list())];
        end.error = lists.error();
      }
      EndUndone(target, lists, end);
    } else {
      end.settle_call = vhost::Calls().size();
      if (lists.Settle())
        end.status = stdout_shown ? 0 : 2;
      else
        EndUndone(target, lists, end);
    }
  } catch (const vhost::Interrupted&) {
    end.status = kInterruptedStatus;
  }
  end.deferrals = vhost::Deferrals();
  return end;
}

// What a run that completed leaves.
Tree Completed(const Target& target) {
  Tree after = target.before;
  const auto old = target.before.find(target.lists[0]);
  const bool old_list = old != target.before.end();
  for (std::size_t i = 0; i < target.lists.size(); ++i) {
    const auto it = target.before.find(target.lists[i]);
    after[target.lists[i]] = Entry{
        NewList(i), it != target.before.end() ? it->second.owner : vhost::kDefaultOwner, false};
  }
  if (!target.backup.empty()) {
    if (old_list)
      after[target.backup] = old->second;
    else if (target.jfreq)
      after.erase(target.backup);
  }
  return after;
}

std::string Difference(const Tree& want, const Tree& got) {
  std::string text;
  for (const auto& [name, entry] : want) {
    const auto it = got.find(name);
    if (it == got.end())
      text += "  missing " + name + "\n";
    else if (!(it->second == entry))
      text += "  changed " + name + ": " + it->second.bytes + " (" + it->second.owner + ")\n";
  }
  for (const auto& [name, entry] : got)
    if (!want.count(name)) text += "  extra " + name + ": " + entry.bytes + "\n";
  return text;
}

// What a trial did to the run, for the judge.
struct Trial {
  std::vector<int> failed_calls;  // the calls made to fail, in order
  int injected = 0;               // the error the first of them gave
  bool removal_failed = false;    // one of them was a Remove
  std::optional<std::string> swapped;  // the name swapped, if any
  bool must_see_change = false;   // the swap came before the run relied on it
  bool put_back = false;          // and was undone before the run ended
};

bool IsPlanted(const Entry& entry) {
  return entry == vhost::PlantedEntry(Planted::kLink) ||
         entry == vhost::PlantedEntry(Planted::kFile);
}

bool HoldsOld(const Target& target, const Entry& entry) {
  for (const auto& [name, old] : target.before)
    if (old == entry) return true;
  return false;
}

// The files the run leaves, set-aside names taken out and judged: each
// holds an old file, and stays only where the run named it (an old file not
// put back) or where removing it was a call made to fail.
Tree FilesJudged(const Target& target, const RunEnd& end, const Trial& trial) {
  Tree files = vhost::Files();
  for (auto it = files.begin(); it != files.end();) {
    if (vhost::IsTemporary(it->first)) {
      ADD_FAILURE() << "temporary " << it->first << " stays: " << it->second.bytes;
    } else if (vhost::IsSetAside(it->first)) {
      bool named = false;
      for (const std::string& kept : end.kept)
        named = named || kept.substr(kept.find(' ') + 1) == it->first;
      EXPECT_TRUE(HoldsOld(target, it->second)) << it->first << " holds " << it->second.bytes;
      EXPECT_TRUE(named || trial.removal_failed) << "set-aside " << it->first << " stays unnamed";
    } else {
      ++it;
      continue;
    }
    it = files.erase(it);
  }
  return files;
}

// Status 1 or an interrupt's end: every name as found, but for an old file
// the run named as kept, which stands whole under its set-aside name.
void JudgeUndone(const Target& target, const RunEnd& end, const Trial& trial, const Tree& files) {
  const Tree all = vhost::Files();
  std::vector<std::string> not_back;
  for (const auto& [name, entry] : target.before) {
    const auto it = files.find(name);
    if (it != files.end() && it->second == entry) continue;
    if (trial.swapped == name && (it == files.end() || IsPlanted(it->second)))
      continue;  // what the other user did there, left to her
    not_back.push_back(name);
  }
  std::vector<std::string> named;
  for (const std::string& kept : end.kept) {
    const std::string output = kept.substr(0, kept.find(' '));
    const auto it = all.find(kept.substr(kept.find(' ') + 1));
    EXPECT_TRUE(it != all.end() && target.before.count(output) &&
                it->second == target.before.at(output))
        << "named " << kept << " does not hold the old " << output;
    named.push_back(output);
  }
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, not_back) << "status " << end.status << ":\n" << Difference(target.before, files);
  for (const auto& [name, entry] : files) {
    if (target.before.count(name) || (trial.swapped == name)) continue;
    // A name that was new: gone, unless removing it was made to fail.
    EXPECT_TRUE(trial.removal_failed) << "extra " << name << ": " << entry.bytes;
  }
}

// The rule, after one trial.
void Check(const Target& target, bool shown, const RunEnd& end, const Trial& trial) {
  for (const std::string& violation : vhost::Violations()) ADD_FAILURE() << violation;
  const Tree files = FilesJudged(target, end, trial);
  if (trial.swapped) {
    // What the other user planted never gains a name of the run's.
    const Tree all = vhost::Files();
    for (const auto& [name, entry] : all)
      EXPECT_TRUE(name == *trial.swapped || !IsPlanted(entry))
          << name << " holds what was planted at " << *trial.swapped;
  }
  if (end.status == 0 || end.status == 2) {
    EXPECT_EQ(end.status, shown ? 0 : 2);
    EXPECT_EQ(end.deferrals, 1) << "a complete run keeps interrupts held to its end";
    EXPECT_TRUE(end.failed.empty() && end.kept.empty());
    EXPECT_EQ(vhost::UnforcedDirectories(), std::vector<std::string>())
        << "status " << end.status << " before the directories were forced";
    EXPECT_FALSE(trial.must_see_change) << "the swap of " << *trial.swapped << " went unseen";
    Tree want = Completed(target);
    // What the other user did after the run put its own file there.
    if (trial.swapped && !files.count(*trial.swapped)) want.erase(*trial.swapped);
    if (trial.swapped && files.count(*trial.swapped) && IsPlanted(files.at(*trial.swapped)))
      want[*trial.swapped] = files.at(*trial.swapped);
    // Or put back what she had taken, after the run removed her move.
    if (trial.put_back && files.count(*trial.swapped) && target.before.count(*trial.swapped) &&
        files.at(*trial.swapped) == target.before.at(*trial.swapped))
      want[*trial.swapped] = files.at(*trial.swapped);
    EXPECT_TRUE(files == want) << "status " << end.status << ":\n" << Difference(want, files);
    return;
  }
  EXPECT_TRUE(end.status == 1 || end.status == kInterruptedStatus) << end.status;
  EXPECT_EQ(end.deferrals, 0) << "a failed run ends with interrupts let through";
  JudgeUndone(target, end, trial, files);
  if (end.status == kInterruptedStatus) {
    EXPECT_TRUE(end.failed.empty()) << "an interrupted run showed a failure";
    return;
  }
  EXPECT_FALSE(end.failed.empty()) << "status 1 with no failure shown";
  if (trial.must_see_change && !(trial.put_back && end.error != kChanged)) {
    // (Put back before the run looked again, a name missing for one call
    // may fail with the system's reason instead.)
    EXPECT_EQ(end.error, kChanged) << "the swap of " << *trial.swapped << " not given as the reason";
    EXPECT_EQ(end.failed, *trial.swapped);
  } else if (trial.injected != 0 && end.error != 0) {
    EXPECT_EQ(end.error, trial.injected) << "the reason is not the failing call's own";
  }
}

// One trial: the run from a fresh file system, with `set_up` choosing its
// faults, judged; its end in `*out`. False once a failure was seen.
template <typename SetUp>
bool Try(const Target& target, Flavour flavour, bool shown, Trial trial, SetUp set_up,
         long& trials, RunEnd* out = nullptr) {
  vhost::Reset(flavour, target.before, target.directories);
  set_up();
  for (const int call : trial.failed_calls) vhost::FailAt(call, 1000 + call);
  const RunEnd end = RunLists(target, shown);
  if (out != nullptr) *out = end;
  const std::vector<std::string>& calls = vhost::Calls();
  for (const int call : vhost::FailedCalls())
    trial.removal_failed = trial.removal_failed || calls[static_cast<std::size_t>(call)] == "Remove";
  if (!vhost::FailedCalls().empty()) trial.injected = 1000 + vhost::FailedCalls()[0];
  Check(target, shown, end, trial);
  ++trials;
  return !::testing::Test::HasFailure();
}

struct CleanRun {
  std::vector<std::string> calls, acts_on;
  std::size_t settle = 0;
};

CleanRun Clean(const Target& target, Flavour flavour, bool shown, long& trials) {
  RunEnd end;
  Try(target, flavour, shown, Trial(), [] {}, trials, &end);
  return CleanRun{vhost::Calls(), vhost::ActsOn(), end.settle_call};
}

// Every call failed in turn; and with each, every later call of that run
// failed too: the undo's own calls among them.
bool FailEveryCall(const Target& target, Flavour flavour, bool shown, const CleanRun& clean,
                   long& trials) {
  for (std::size_t call = 0; call < clean.calls.size(); ++call) {
    SCOPED_TRACE("call " + std::to_string(call) + " (" + clean.calls[call] + ") fails");
    Trial trial;
    trial.failed_calls = {static_cast<int>(call)};
    if (!Try(target, flavour, shown, trial, [] {}, trials)) return false;
    const std::vector<std::string> failing = vhost::Calls();
    for (std::size_t later = call + 1; later < failing.size(); ++later) {
      SCOPED_TRACE("and call " + std::to_string(later) + " (" + failing[later] + ")");
      trial.failed_calls = {static_cast<int>(call), static_cast<int>(later)};
      if (!Try(target, flavour, shown, trial, [] {}, trials)) return false;
    }
  }
  return true;
}

// An interrupt before every call; and one inside the commit before each
// later call fails.
bool InterruptEveryCall(const Target& target, Flavour flavour, bool shown, const CleanRun& clean,
                        long& trials) {
  for (std::size_t call = 0; call <= clean.calls.size(); ++call) {
    const std::string name = call < clean.calls.size() ? clean.calls[call] : "the end";
    SCOPED_TRACE("interrupt before call " + std::to_string(call) + " (" + name + ")");
    const auto interrupt = [call] { vhost::InterruptAt(static_cast<int>(call)); };
    RunEnd end;
    if (!Try(target, flavour, shown, Trial(), interrupt, trials, &end)) return false;
    // Before the run came to keep its lists, it ends by the interrupt; at
    // the end, too late to.
    if (call < clean.settle) {
      EXPECT_EQ(end.status, kInterruptedStatus);
    } else if (call == clean.calls.size()) {
      EXPECT_EQ(end.status, shown ? 0 : 2);
    }
    for (std::size_t later = call + 1; later < clean.calls.size(); ++later) {
      SCOPED_TRACE("and call " + std::to_string(later) + " (" + clean.calls[later] + ") fails");
      Trial trial;
      trial.failed_calls = {static_cast<int>(later)};
      if (!Try(target, flavour, shown, trial, interrupt, trials)) return false;
      // And each call of its undo in turn: what it cannot put back is
      // named before the interrupt ends the run.
      if (call < clean.settle && vhost::Deferrals() == 0) {
        const std::vector<std::string> undoing = vhost::Calls();
        for (std::size_t undo = later + 1; undo < undoing.size(); ++undo) {
          SCOPED_TRACE("and call " + std::to_string(undo) + " (" + undoing[undo] + ")");
          trial.failed_calls = {static_cast<int>(later), static_cast<int>(undo)};
          if (!Try(target, flavour, shown, trial, interrupt, trials)) return false;
        }
      }
    }
  }
  return true;
}

// The calls in which the run relies on what it found at `output`: until it
// gave the old file there its last second name, or, where there was none,
// until it moved a file onto the free name.
std::vector<std::size_t> Reliances(const Target& target, const CleanRun& clean,
                                   const std::string& output) {
  const bool old = target.before.count(output) != 0;
  std::vector<std::size_t> calls;
  for (std::size_t call = 0; call < clean.acts_on.size(); ++call) {
    const std::string& step = clean.calls[call];
    const bool relies = old ? step == "SecondName" || step == "KeepAside" : step == "Replace";
    if (clean.acts_on[call] == output && relies && (old || calls.empty())) calls.push_back(call);
  }
  return calls;
}

// Each output name swapped for a link or another user's file, or removed,
// before every call, and (a second move) put back before each later call:
// where the run relied on that name while the swap stood, it must see the
// change and fail naming that output; otherwise it may complete.
bool SwapEveryName(const Target& target, Flavour flavour, bool shown, const CleanRun& clean,
                   long& trials) {
  std::vector<std::string> outputs = target.lists;
  if (!target.backup.empty()) outputs.push_back(target.backup);
  const std::size_t count = clean.calls.size();
  for (const std::string& output : outputs) {
    const bool old = target.before.count(output) != 0;
    const std::vector<std::size_t> reliances = Reliances(target, clean, output);
    for (const Planted planted : {Planted::kLink, Planted::kFile, Planted::kGone}) {
      if (planted == Planted::kGone && !old) continue;
      for (std::size_t call = 0; call < count; ++call) {
        for (std::size_t back = call + 1; back <= count; ++back) {
          SCOPED_TRACE(output +
                       (planted == Planted::kLink   ? " a link"
                        : planted == Planted::kFile ? " another's file"
                                                    : " removed") +
                       " before call " + std::to_string(call) + " (" + clean.calls[call] + ")" +
                       (back < count ? ", put back before call " + std::to_string(back) : ""));
          Trial trial;
          trial.swapped = output;
          trial.put_back = back < count;
          for (const std::size_t reliance : reliances)
            trial.must_see_change = trial.must_see_change || (call <= reliance && reliance < back);
          const int restore = back < count ? static_cast<int>(back) : -1;
          if (!Try(target, flavour, shown, trial,
                   [&] { vhost::SwapAt(static_cast<int>(call), output, planted, restore); },
                   trials))
            return false;
        }
      }
    }
  }
  return true;
}

TEST(ListCommitTrials, EveryFaultKeepsTheRule) {
  long trials = 0;
  for (const auto& flavour : kFlavours) {
    for (const Target& target : kTargets) {
      for (const bool shown : {true, false}) {
        SCOPED_TRACE(std::string(target.label) + ", " + flavour.label +
                     (shown ? "" : ", standard output failing"));
        const CleanRun clean = Clean(target, flavour.flavour, shown, trials);
        if (HasFailure() || !FailEveryCall(target, flavour.flavour, shown, clean, trials) ||
            !InterruptEveryCall(target, flavour.flavour, shown, clean, trials) ||
            !SwapEveryName(target, flavour.flavour, shown, clean, trials))
          return;
      }
    }
  }
  std::printf("[ TRIALS   ] %ld trials: %zu targets x %zu hosts x standard output shown or "
              "failing x every call failed, with each later one, interrupted, and each name "
              "swapped\n",
              trials, sizeof kTargets / sizeof kTargets[0], sizeof kFlavours / sizeof kFlavours[0]);
}

// The calls of a commit that moves an old list and a backup, in order: every
// old file confirmed under a second name before any name moves, the
// backup's content complete before anything old loses its name, and the
// directories forced before the run is done.
TEST(ListCommitTrials, TheBackupAndTheListAreKeptAsideBeforeTheyAreReplaced) {
  vhost::Reset(Flavour::kLinks, kTargets[0].before, kTargets[0].directories);
  ASSERT_EQ(RunLists(kTargets[0], true).status, 0);
  std::vector<std::string> commit;
  bool in_commit = false;
  for (const std::string& call : vhost::Calls()) {
    if (call == "ForceToDisk") commit.push_back(call);
    if (call == "DeferInterrupts") in_commit = true;
    if (in_commit && call != "KindOf") commit.push_back(call);
  }
  const std::vector<std::string> expected = {
      "ForceToDisk", "DeferInterrupts", "SecondName",     "KeepAside",      "KeepAside",
      "Replace",     "Replace",         "ForceDirectory", "ForceDirectory", "InterruptPending",
      "Remove",      "Remove"};
  EXPECT_EQ(commit, expected);
}

// A look that failed gives its own reason: a name the checks could not
// tell about fails its list at the start, and one they could not reach
// (taken for empty) that holds a file at the commit fails with the reason
// they got; one they found empty that holds a file now has changed.
TEST(ListCommitReasons, ANameTheChecksCouldNotTellOrReachGivesTheirReason) {
  const std::string list = "/a/root/REQUEST.LST";
  vhost::Reset(Flavour::kLinks, {}, {"/a/root"});
  host::NameFacts unknown = vhost::FactsOf(list);
  unknown.kind = host::FileKind::kUnknown;
  unknown.error = ENOMEM;
  int handle = -1, error = 0;
  {
    ListCommit lists;
    EXPECT_EQ(lists.Add(unknown, handle, error), ListCommit::Start::kFailed);
    EXPECT_EQ(error, ENOMEM);
  }
  for (const int unreached : {EACCES, 0}) {
    SCOPED_TRACE("the checks' look failed with " + std::to_string(unreached));
    vhost::Reset(Flavour::kLinks, {}, {"/a/root"});
    host::NameFacts facts = vhost::FactsOf(list);
    facts.error = unreached;
    ListCommit lists;
    ASSERT_EQ(lists.Add(facts, handle, error), ListCommit::Start::kStarted);
    ASSERT_TRUE(lists.Close(0, error));
    vhost::SwapAt(static_cast<int>(vhost::Calls().size()), list, Planted::kFile);
    EXPECT_FALSE(lists.Commit());
    EXPECT_EQ(lists.error(), unreached != 0 ? unreached : kChanged);
    lists.Resume();
    vhost::RemoveTemporaryFiles();
  }
}

}  // namespace
