// The list commit on the virtual host: every call a run makes fails in turn,
// then an interrupt arrives before each call in turn, for every target, on
// hosts that link, that copy and that rename aside (DOS), with standard
// output shown or failing at the end. After each trial: status 0 means the
// new lists and backup stand under their names with the old owners; any
// other status means every list and backup as found; no temporary name
// stays, except one whose own removal was the call that failed.
#include "list_commit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "virtual_host.h"

namespace {

using vhost::Entry;
using vhost::Flavour;
using vhost::Tree;

struct Target {
  const char* label;
  std::vector<std::string> lists;  // the main list first
  std::string backup;              // empty: /F, no backup
  bool jfreq = false;              // an old backup goes where there is no old list
  Tree before;
  std::vector<std::string> directories;
};

const Entry kOldList{"C:\\OLD\\LIST\\\n", "sysop:mailer 0640"};
const Entry kOldSecond{"C:\\OLD\\CD\\\n", "sysop:cd 0644"};
const Entry kOldBackup{"C:\\OLDER\\BACKUP\\\n", "root:root 0600"};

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

// The number of calls made before the last run's Settle.
std::size_t settle_call = 0;

struct RunEnd {
  int status = 0;
  int error = 0;  // the error the run reported, where it failed on one
  bool undo_complete = true;
};

// The run's use of the commit, as run.cc makes it: refusals aside, every
// step from the first list's start to the end. An early end removes the
// temporary files as Fatal does.
RunEnd RunLists(const Target& target, bool stdout_shown) {
  RunEnd end;
  try {
    ListCommit lists;
    const auto fail = [&](int error) {
      vhost::RemoveTemporaryFiles();
      end.status = 1;
      end.error = error;
      end.undo_complete = lists.undo_complete();
      return end;
    };
    if (!target.backup.empty()) lists.SetBackup(vhost::FactsOf(target.backup), target.jfreq);
    std::vector<int> handles;
    for (const std::string& name : target.lists) {
      int handle = -1, error = 0;
      if (lists.Add(vhost::FactsOf(name), handle, error) != ListCommit::Start::kStarted)
        return fail(error);
      handles.push_back(handle);
    }
    for (std::size_t i = 0; i < handles.size(); ++i) {
      const std::string bytes = NewList(i);
      int error = 0;
      if (!vhost::Write(handles[i], bytes, error)) return fail(error);
    }
    for (std::size_t i = 0; i < handles.size(); ++i) {
      int error = 0;
      if (!lists.Close(static_cast<int>(i), error)) return fail(error);
    }
    if (!lists.Commit()) return fail(lists.error());
    settle_call = vhost::Calls().size();
    if (!lists.Settle(stdout_shown)) return fail(0);
  } catch (const vhost::Interrupted&) {
    end.status = kInterruptedStatus;
  }
  return end;
}

// What a run that completed leaves.
Tree Completed(const Target& target) {
  Tree after = target.before;
  const auto old = target.before.find(target.lists[0]);
  const bool old_list = old != target.before.end();
  for (std::size_t i = 0; i < target.lists.size(); ++i) {
    const auto it = target.before.find(target.lists[i]);
    after[target.lists[i]] =
        Entry{NewList(i), it != target.before.end() ? it->second.owner : vhost::kDefaultOwner};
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

// The rule, after one trial. `failed` names the call that failed, if any.
void Check(const Target& target, const RunEnd& end, const std::string& failed, int injected) {
  Tree files = vhost::Files();
  // A second name whose removal was the failing call may stay, and those an
  // undo could not put back; each holds an old file, complete.
  int leftovers = 0;
  for (auto it = files.begin(); it != files.end();) {
    if (!vhost::IsTemporary(it->first)) {
      ++it;
      continue;
    }
    bool old = false;
    for (const auto& [name, entry] : target.before) old = old || entry == it->second;
    EXPECT_TRUE(old && (!end.undo_complete || (failed == "Remove" && ++leftovers == 1)))
        << "temporary " << it->first << " stays: " << it->second.bytes;
    it = files.erase(it);
  }
  if (end.status == 0) {
    EXPECT_TRUE(files == Completed(target)) << "status 0:\n" << Difference(Completed(target), files);
    return;
  }
  EXPECT_TRUE(end.status == 1 || end.status == kInterruptedStatus) << end.status;
  if (end.undo_complete) {
    EXPECT_TRUE(files == target.before) << "status " << end.status << ":\n"
                                        << Difference(target.before, files);
  } else {
    // A step of the undo failed: what it could not put back stays whole
    // under its second name.
    const Tree all = vhost::Files();
    for (const auto& [name, entry] : target.before) {
      bool kept = false;
      for (const auto& [other, held] : all) kept = kept || held == entry;
      EXPECT_TRUE(kept) << name << " is lost";
    }
    EXPECT_FALSE(files == target.before) << "the undo said it failed, yet all is in place";
  }
  if (end.status == 1 && injected != 0 && end.error != 0) {
    EXPECT_EQ(end.error, injected) << "the reason is not the failing call's own";
  }
}

TEST(ListCommitTrials, EveryCallFailedAndInterruptedKeepsTheRule) {
  long trials = 0;
  for (const auto& flavour : kFlavours) {
    for (const Target& target : kTargets) {
      for (const bool shown : {true, false}) {
        SCOPED_TRACE(std::string(target.label) + ", " + flavour.label +
                     (shown ? "" : ", standard output failing"));
        // The calls of a whole run: a clean run keeps the rule too.
        vhost::Reset(flavour.flavour, target.before, target.directories);
        const RunEnd clean = RunLists(target, shown);
        EXPECT_EQ(clean.status, shown ? 0 : 1);
        Check(target, clean, "", 0);
        const std::vector<std::string> calls = vhost::Calls();
        // An interrupt before the run comes to keep its lists ends it; one
        // while it keeps them may come too late to.
        const std::size_t settle = settle_call;
        for (std::size_t call = 0; call <= calls.size(); ++call) {
          const std::string name = call < calls.size() ? calls[call] : "the end";
          const int injected = 1000 + static_cast<int>(call);
          {
            SCOPED_TRACE("call " + std::to_string(call) + " (" + name + ") fails");
            vhost::Reset(flavour.flavour, target.before, target.directories);
            vhost::FailAt(static_cast<int>(call), injected);
            Check(target, RunLists(target, shown), name, injected);
            ++trials;
          }
          {
            SCOPED_TRACE("interrupt before call " + std::to_string(call) + " (" + name + ")");
            vhost::Reset(flavour.flavour, target.before, target.directories);
            vhost::InterruptAt(static_cast<int>(call));
            const RunEnd end = RunLists(target, shown);
            if (call < settle) {
              EXPECT_EQ(end.status, kInterruptedStatus);
            } else if (call < calls.size()) {
              EXPECT_TRUE(end.status == kInterruptedStatus || (shown && end.status == 0))
                  << end.status;
            }
            Check(target, end, "", 0);
            ++trials;
          }
          if (HasFailure()) return;
        }
      }
    }
  }
  std::printf("[ TRIALS   ] %ld trials: %zu targets x %zu hosts x standard output shown or "
              "failing x every call failed and interrupted\n",
              trials, sizeof kTargets / sizeof kTargets[0], sizeof kFlavours / sizeof kFlavours[0]);
}

// The calls of a commit that moves an old list and a backup, in order: the
// backup's content stands complete before anything old loses its name.
TEST(ListCommitTrials, TheBackupAndTheListAreKeptAsideBeforeTheyAreReplaced) {
  vhost::Reset(Flavour::kLinks, kTargets[0].before, kTargets[0].directories);
  ASSERT_EQ(RunLists(kTargets[0], true).status, 0);
  std::vector<std::string> commit;
  bool in_commit = false;
  for (const std::string& call : vhost::Calls()) {
    if (call == "DeferInterrupts") in_commit = true;
    if (in_commit && call != "KindOf") commit.push_back(call);
  }
  const std::vector<std::string> expected = {
      "DeferInterrupts", "SecondName", "KeepAside", "Replace", "KeepAside", "Replace",
      "InterruptPending", "Remove", "Remove"};
  EXPECT_EQ(commit, expected);
}

}  // namespace
