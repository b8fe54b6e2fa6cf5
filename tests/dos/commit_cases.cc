// The DOS suite's cases of putting lists in place. A run that fails leaves
// every list and backup as it found them; status 0 means the new lists and
// the backup stand, and so does 2 (only standard output was lost).
// FAULT.COM fails each file call of a run in turn, and interrupts each in
// turn with Ctrl-C, for every kind of target; floppy images give files DOS
// will not let go (read-only) and exact dates.
#include "commit_cases.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dos_suite.h"
#include "expected_texts.h"
#include "fat_image.h"
#include "fault_log.h"
#include "test_util.h"

namespace {

using dos_harness::Case;
using dos_harness::Check;
using dos_harness::Outcome;
using dos_harness::Run;
using dos_harness::RunResult;
using dos_harness::Setup;
using dos_harness::Where;
using dos_suite::Listed;
using Files = std::map<std::string, std::string>;
using Env = std::vector<std::pair<std::string, std::string>>;

// One area for each XOR list.
const std::vector<AreaRow> kAreas = {
    {"Utilidades", "C:\\PB\\L\\UTIL.LST", "D:\\UTIL\\", 0, 0},
    {"CD", "C:\\PB\\L\\CD.LST", "E:\\CD\\", 10, 1},
};
constexpr char kPlainList[] = "D:\\UTIL\\\nE:\\CD\\\n";
constexpr char kXorMain[] = "D:\\UTIL\\\n";
constexpr char kXorSecond[] = "E:\\CD\\\n";
constexpr char kJfreqList[] = "D:\\UTIL\\  C:\\PB\\L\\UTIL.LST  0\nE:\\CD\\  C:\\PB\\L\\CD.LST  0\n";
constexpr char kOldList[] = "OLD\\LIST\\LINE\n";
constexpr char kOldSecond[] = "old cd\n";
constexpr char kOlderBackup[] = "older backup\n";

// ---------------------------------------------------------------------------
// The walks.

// A target and what a complete run makes of its files (C: and F:). `calls`:
// more trials than its run makes file calls, so that the last trial of each
// walk finds the run complete.
struct Target {
  const char* label;
  int calls;
  const char* args;
  Env env;
  Files before, after;
  Files f_before = {}, f_after = {};
};

std::vector<Target> Targets() {
  return {
      {"plain list over an old list and backup", 64, "", {},
       {{"REQUEST.LST", kOldList}, {"WORK/REQUEST.BAK", kOlderBackup}},
       {{"REQUEST.LST", kPlainList}, {"WORK/REQUEST.BAK", kOldList}}},
      {"plain list, no old list", 36, "", {}, {}, {{"REQUEST.LST", kPlainList}}},
      {"plain list, old list without backup", 58, "", {}, {{"REQUEST.LST", kOldList}},
       {{"REQUEST.LST", kPlainList}, {"WORK/REQUEST.BAK", kOldList}}},
      {"/F over an old list and backup", 41, "/F", {},
       {{"REQUEST.LST", kOldList}, {"WORK/REQUEST.BAK", kOlderBackup}},
       {{"REQUEST.LST", kPlainList}, {"WORK/REQUEST.BAK", kOlderBackup}}},
      {"XOR over two old lists and a backup", 85, "/R=XOR", {},
       {{"REQUEST.LST", kOldList}, {"REQ_CD.LST", kOldSecond}, {"WORK/REQUEST.BAK", kOlderBackup}},
       {{"REQUEST.LST", kXorMain}, {"REQ_CD.LST", kXorSecond}, {"WORK/REQUEST.BAK", kOldList}}},
      {"XOR, no old second list", 72, "/R=XOR", {}, {{"REQUEST.LST", kOldList}},
       {{"REQUEST.LST", kXorMain}, {"REQ_CD.LST", kXorSecond}, {"WORK/REQUEST.BAK", kOldList}}},
      {"XOR, both lists under one name", 62, "/R=XOR /A=\\REQ_CD.LST", {},
       {{"REQ_CD.LST", kOldSecond}},
       {{"REQ_CD.LST", kPlainList}, {"WORK/REQUEST.BAK", kOldSecond}}},
      {"JFreq over an old control file and backup", 65, "/R=JFREQ", {{"JFREQ", "C:\\JF"}},
       {{"JF/JFFC.CTL", kOldList}, {"JF/JFFC.BAK", kOlderBackup}},
       {{"JF/JFFC.CTL", kJfreqList}, {"JF/JFFC.BAK", kOldList}}},
      {"JFreq without a control file: the old backup goes", 46, "/R=JFREQ", {{"JFREQ", "C:\\JF"}},
       {{"JF/JFFC.BAK", kOlderBackup}}, {{"JF/JFFC.CTL", kJfreqList}}},
      {"a list on another drive: the backup is a copy", 64, "/A=F:\\OUT.LST", {},
       {{"WORK/REQUEST.BAK", kOlderBackup}}, {{"WORK/REQUEST.BAK", kOldList}},
       {{"OUT.LST", kOldList}}, {{"OUT.LST", kPlainList}}},
  };
}

// ZAR?????.OLD: the second name an old file keeps during the commit.
bool IsAsideName(const std::string& path) {
  const std::string leaf = std::filesystem::path(path).filename().string();
  return leaf.size() == 12 && leaf.compare(0, 3, "ZAR") == 0 && leaf.compare(8, 4, ".OLD") == 0;
}

// `actual` holds `expected`'s files and bytes and nothing else, except,
// where `asides_allowed`, second names of old files (their content one of
// `old`'s), which a failed removal at the run's very end leaves.
void ExpectFiles(const Files& actual, const Files& expected, const Files& old, bool asides_allowed,
                 const std::string& what, Check& check) {
  Files unexpected;
  for (const auto& [name, bytes] : actual) {
    const auto wanted = expected.find(name);
    if (wanted != expected.end()) {
      check.Equal(bytes, wanted->second, what + " " + name);
      continue;
    }
    bool old_copy = false;
    for (const auto& [old_name, old_bytes] : old) old_copy = old_copy || old_bytes == bytes;
    if (!(asides_allowed && IsAsideName(name) && old_copy)) unexpected[name] = bytes;
  }
  for (const auto& [name, bytes] : expected)
    if (actual.count(name) == 0) check.Fail(what + ": " + name + " missing");
  if (!unexpected.empty())
    check.Fail(what + ": files that should not be there:\n" + Listed(unexpected) + "all files:\n" + Listed(actual));
}

// What every traced run keeps to, whatever its end: no file renamed or
// removed while open, none left open at the end, each new file committed
// after its last write and closed before it is renamed into place.
void ExpectFileCalls(const fault_log::Trace& trace, bool has_commit, Check& check) {
  std::vector<std::string> problems = fault_log::OpenFileProblems(trace);
  for (const std::string& problem : fault_log::DurabilityProblems(trace, has_commit)) problems.push_back(problem);
  if (problems.empty()) return;
  std::string text;
  for (const std::string& problem : problems) text += problem + "\n";
  check.Fail(text + "the run's file calls:\n" + fault_log::Shown(trace));
}

// A Ctrl-C at the Nth call: the program's handler returns (the Ctrl-C is
// only recorded) exactly while a new file is made and registered and from
// the commit's first call on, and ends the run at once anywhere else. A
// recorded Ctrl-C undoes the commit: the run ends with status 0 only when it
// came once the closing screen was shown, the lists kept.
void ExpectCtrlC(const fault_log::Trace& trace, int call, int status, Check& check) {
  const int nth = fault_log::NthCounted(trace, call);
  if (nth < 0) {
    check.Fail("the trace lacks call " + std::to_string(call) + ":\n" + fault_log::Shown(trace));
    return;
  }
  const int start = fault_log::CommitStart(trace), settle = fault_log::SettleStart(trace);
  const bool deferred = trace.calls[nth].ah == 0x5B || (start >= 0 && nth >= start);
  const bool returned = trace.ctrl_c_returned.value_or(!deferred);
  check.True(trace.ctrl_c_returned.has_value(), "FAULT.COM did not say how the Ctrl-C ended");
  if (returned != deferred)
    check.Fail(std::string("Ctrl-C at call ") + std::to_string(call) +
               (deferred ? ": the run ended at once, it should have been held back"
                         : ": held back, it should have ended the run at once") +
               "\nthe run's file calls:\n" + fault_log::Shown(trace));
  check.Equal(status, settle >= 0 && nth >= settle ? 0 : 1, "status after a Ctrl-C at call " + std::to_string(call));
}

// Counts of the trials in which the call came, printed once per walk.
std::map<std::string, int>& FiredTrials() {
  static std::map<std::string, int> fired;
  return fired;
}

// The test build's report at the end: "deferred N", the deferrals of
// Ctrl-C not resumed. A failed run resumed each (0), a complete one keeps
// the commit's (1), also when only standard output failed (status 2). A
// fault in the report's own calls may leave none.
void ExpectDeferralsAtEnd(const RunResult& run, const fault_log::Trace& trace, int nth, int status, Check& check) {
  const std::size_t at = run.usage.find("deferred ");
  if (at == std::string::npos) {
    int report = -1;
    for (std::size_t i = 0; i < trace.calls.size(); ++i)
      if (trace.calls[i].ah == 0x3C && trace.calls[i].name.size() > 4 &&
          trace.calls[i].name.compare(trace.calls[i].name.size() - 4, 4, ".USE") == 0)
        report = static_cast<int>(i);
    check.True(report >= 0 && nth >= report, "no report of the deferrals at the end: \"" + run.usage + "\"");
    return;
  }
  const long left = std::atol(run.usage.c_str() + at + 9);
  if (left != (status == 1 ? 0 : 1))
    check.Fail("Ctrl-C deferrals not resumed at the end, status " + std::to_string(status) + ": " +
               std::to_string(left) + "\nthe run's file calls:\n" + fault_log::Shown(trace));
}

// Mode F fails each call with "access denied", C interrupts each with
// Ctrl-C, U answers each as DOS does a function it does not have (01h).
// The test build runs, for its report of the deferrals left at its end,
// which takes three more file calls.
void AddWalk(std::vector<Case>& cases, const Target& target, char mode) {
  const std::string walk = std::string(mode == 'F' ? "failed" : mode == 'C' ? "Ctrl-C at" : "unknown function at") +
                           " file call ";
  const int calls = target.calls + 3;
  for (int call = 1; call <= calls; ++call) {
    cases.push_back(
        {"FAULT.COM: " + std::string(target.label) + ": " + walk + std::to_string(call),
         [target, mode, call](Setup& s) {
           s.files = target.before;
           s.files["PB/FILECFG.PRO"] = EncodeAreaFile(kAreas);
           s.env = {{"PB", "C:\\PB"}};
           s.env.insert(s.env.end(), target.env.begin(), target.env.end());
           if (!target.f_before.empty() || !target.f_after.empty()) s.drive_f = target.f_before;
           if (target.env.size() == 1) s.directories.push_back("JF");
           Run run;
           run.program = "FAULT.COM";
           run.usage_report = true;
           run.args = std::string(mode == 'U' ? "E01" : std::string(1, mode)) + "+ " + std::to_string(call) +
                      " X:\\ZARLOT.COM " + target.args;
           s.runs = {run};
         },
         [target, mode, call, calls, walk](const Outcome& o, Check& c) {
           const int status = o.runs[0].status;
           const bool came = status < 8;
           const int zarlo = came ? status : status - 8;
           const std::string key = std::string(target.label) + ", " + walk + "N";
           if (came) {
             ++FiredTrials()[key];
           } else if (FiredTrials()[key] == call - 1) {
             std::printf("  walk: %s: %d trials\n", key.c_str(), call - 1);
             FiredTrials()[key] = -1;  // printed
           }
           if (call == calls) c.True(!came, "the run made more file calls than the walk tries");
           c.True(zarlo == 0 || zarlo == 1 || zarlo == 2, "ZARLO's status " + std::to_string(zarlo));
           if (!came) c.Equal(zarlo, 0, "status of a run without a fault");
           const fault_log::Trace trace = fault_log::Parse(o.runs[0].out);
           ExpectFileCalls(trace, true, c);
           if (came && mode == 'C') ExpectCtrlC(trace, call, zarlo, c);
           // A DOS without the commit call: the file is written all the same.
           const int nth = came ? fault_log::NthCounted(trace, call) : -1;
           ExpectDeferralsAtEnd(o.runs[0], trace, nth, zarlo, c);
           if (mode == 'U' && nth >= 0 && trace.calls[nth].ah == 0x68)
             c.Equal(zarlo, 0, "status when DOS has no commit call (01h)");
           Files c_before = target.before, c_after = target.after;
           c_before["PB/FILECFG.PRO"] = c_after["PB/FILECFG.PRO"] = EncodeAreaFile(kAreas);
           // Status 0 and 2: the new lists and backup; 1: all as found.
           const bool done = zarlo == 0 || zarlo == 2;
           Files old = target.before;
           old.insert(target.f_before.begin(), target.f_before.end());
           const bool asides_allowed = done && mode != 'C';
           ExpectFiles(FilesBelow(o.c_dir), done ? c_after : c_before, old, asides_allowed,
                       "status " + std::to_string(zarlo) + ", C:", c);
           if (!o.f_dir.empty())
             ExpectFiles(FilesBelow(o.f_dir), done ? target.f_after : target.f_before, old,
                         asides_allowed, "status " + std::to_string(zarlo) + ", F:", c);
         }});
  }
}

// ---------------------------------------------------------------------------
// Another program at work on the run's names, and a disk that lets nothing
// be moved once a step failed.

// The index in `trace` of the first call from `from` on that names `name`
// (as DOS gives it) as `ah` does, as its second name (a rename's target)
// where `target`, whatever DOS answered; trace.calls.size() where there is
// none.
std::size_t CallOn(const fault_log::Trace& trace, std::size_t from, int ah, const std::string& name,
                   bool target = false) {
  for (std::size_t i = from; i < trace.calls.size(); ++i) {
    const fault_log::Call& call = trace.calls[i];
    if (call.ah == ah && call.outcome != '!' && (target ? call.name2 : call.name) == name) return i;
  }
  return trace.calls.size();
}

// The lists and backup the screen names as not put back ("No se pudo
// restaurar el fichero  NAME  (guardado como KEPT)"), as paths below C:
// (the list's, the one it is kept under) for a run in C:\WORK.
std::map<std::string, std::string> KeptOnScreen(const RunResult& run, Check& check) {
  std::map<std::string, std::string> kept;
  const std::string screen = dos_suite::ScreenText(run.screen);
  const std::string restore = texts::Bare(texts::kSpanish.restore_error);
  const std::string head = restore.substr(0, restore.find("%s"));
  const std::string middle = "  (guardado como ";
  const auto below_c = [](std::string path) {
    if (path.compare(0, 2, "C:") == 0) path.erase(0, 2);
    return path[0] == '\\' ? path.substr(1) : "WORK/" + path;
  };
  for (std::size_t at = screen.find(head); at != std::string::npos; at = screen.find(head, at + 1)) {
    const std::size_t name_at = at + head.size(), mid = screen.find(middle, name_at);
    const std::size_t end = mid == std::string::npos ? mid : screen.find(')', mid);
    if (end == std::string::npos) {
      check.Fail("a restore line cut short on the screen\n" + run.screen.Dump());
      break;
    }
    const std::string name = screen.substr(name_at, mid - name_at);
    kept[name == "request.bak" ? "WORK/REQUEST.BAK" : below_c(name)] =
        below_c(screen.substr(mid + middle.size(), end - mid - middle.size()));
  }
  return kept;
}

// The reason "it changed during the run" on the screen.
void ExpectChangedOnScreen(const RunResult& run, Check& check) {
  const std::string reason = "(" + std::string(texts::kSpanish.reason_changed) + ")";
  check.True(dos_suite::OnScreen(run.screen, reason),
             "no " + reason + " on the screen\n" + run.screen.Dump());
}

// The index of the first call after `look` that names another file than
// `name`: where the run's look at `name` (its attributes, an open and a
// close, then the facts it keeps) is over.
std::size_t LookOver(const fault_log::Trace& trace, std::size_t look, const std::string& name) {
  std::size_t i = look;
  while (i < trace.calls.size() && (trace.calls[i].name.empty() || trace.calls[i].name == name)) ++i;
  return i;
}

constexpr char kChange[] = "CHANGED\r\n";

// A file of `target` (C: path `file`, DOS name `dos`) that another program
// changes, or makes where there is none, just before each file call of the
// run in turn (FAULT.COM mode W). A change before the run's first look at
// it is over is what the run finds. One after it and before the run renames the file
// aside (or, where there was none, puts its new file there) fails the run,
// "it changed during the run", every file as found and the change kept.
// Once an old list is renamed aside its name is free: a file made there is
// replaced by the new list, as a rename onto it would, but one made just
// as the new list is renamed in fails the run, and the old list stays
// kept aside, named on the screen, under the other program's file. A
// change after that meets the run's new file.
void AddChangeWalk(std::vector<Case>& cases, const Target& target, const std::string& file,
                   const std::string& dos) {
  for (int call = 1; call <= target.calls + 3; ++call) {
    cases.push_back(
        {"FAULT.COM: " + std::string(target.label) + ": " + dos + " changed at file call " + std::to_string(call),
         [target, call, dos](Setup& s) {
           s.files = target.before;
           s.files["PB/FILECFG.PRO"] = EncodeAreaFile(kAreas);
           s.env = {{"PB", "C:\\PB"}};
           Run run;
           run.program = "FAULT.COM";
           run.usage_report = true;
           run.args = "W" + dos + " " + std::to_string(call) + " X:\\ZARLOT.COM " + target.args;
           s.runs = {run};
         },
         [target, file, dos](const Outcome& o, Check& c) {
           const int status = o.runs[0].status;
           const fault_log::Trace trace = fault_log::Parse(o.runs[0].out);
           ExpectFileCalls(trace, true, c);
           Files before = target.before, after = target.after;
           before["PB/FILECFG.PRO"] = after["PB/FILECFG.PRO"] = EncodeAreaFile(kAreas);
           if (!trace.change) {
             c.Equal(status, 8, "status past the run's last file call");
             ExpectFiles(FilesBelow(o.c_dir), after, {}, false, "C:", c);
             return;
           }
           c.Equal(trace.changed, dos, "the file changed");
           const std::size_t at = *trace.change;
           const std::size_t look = CallOn(trace, 0, 0x43, dos), seen = LookOver(trace, look, dos);
           const std::size_t aside = CallOn(trace, look, 0x56, dos);
           const std::size_t placed = CallOn(trace, look, 0x56, dos, true);
           const bool had = before.count(file) != 0;
           const std::string old = had ? before.at(file) : "";
           Files expected = after;
           int wanted = 0;
           if (at < seen) {
             // Found so: the old list it backs up, or an older backup it drops.
             for (auto& [name, bytes] : expected)
               if (had && bytes == old) bytes += kChange;
           } else if (at <= (had ? aside : placed)) {
             wanted = 1;
             expected = before;
             expected[file] = old + kChange;
             ExpectChangedOnScreen(o.runs[0], c);
           } else if (at == placed) {
             wanted = 1;
             expected = before;
             expected[file] = kChange;
             ExpectChangedOnScreen(o.runs[0], c);
             const std::map<std::string, std::string> kept = KeptOnScreen(o.runs[0], c);
             c.True(kept.size() == 1 && kept.begin()->first == file, dos + " not named as kept aside");
             for (const auto& [name, where] : kept) expected[where] = old;
           } else if (at > placed) {
             expected[file] += kChange;
           }
           ExpectDeferralsAtEnd(o.runs[0], trace, -1, status, c);
           if (status != wanted)
             c.Fail("status " + std::to_string(status) + ", " + std::to_string(wanted) +
                    " wanted\nthe run's file calls:\n" + fault_log::Shown(trace));
           ExpectFiles(FilesBelow(o.c_dir), expected, {}, false, "C:", c);
         }});
  }
}

// Each file call of a run failed in turn, and every rename after it too
// (FAULT.COM mode R), so that the undo cannot move an old file back: the
// run ends with status 1 and names on the screen each list or backup it
// could not put back and the name it is kept under, which holds it whole;
// every other list and backup is as found, and no other file is left.
void AddUndoFailureWalk(std::vector<Case>& cases, const Target& target) {
  for (int call = 1; call <= target.calls + 3; ++call) {
    cases.push_back(
        {"FAULT.COM: " + std::string(target.label) + ": failed file call " + std::to_string(call) +
             ", and every rename after it",
         [target, call](Setup& s) {
           s.files = target.before;
           s.files["PB/FILECFG.PRO"] = EncodeAreaFile(kAreas);
           s.env = {{"PB", "C:\\PB"}};
           Run run;
           run.program = "FAULT.COM";
           run.args = "R+ " + std::to_string(call) + " X:\\ZARLOT.COM " + target.args;
           s.runs = {run};
         },
         [target](const Outcome& o, Check& c) {
           const int status = o.runs[0].status;
           const int zarlo = status < 8 ? status : status - 8;
           ExpectFileCalls(fault_log::Parse(o.runs[0].out), true, c);
           Files before = target.before, after = target.after;
           before["PB/FILECFG.PRO"] = after["PB/FILECFG.PRO"] = EncodeAreaFile(kAreas);
           if (zarlo == 0 || zarlo == 2) {
             ExpectFiles(FilesBelow(o.c_dir), after, target.before, true, "status " + std::to_string(zarlo), c);
             return;
           }
           c.Equal(zarlo, 1, "ZARLO's status");
           Files expected = before, actual = FilesBelow(o.c_dir);
           for (const auto& [file, where] : KeptOnScreen(o.runs[0], c)) {
             c.True(before.count(file) == 1, file + " named as not put back, but there was none");
             expected[where] = before.count(file) ? before.at(file) : "";
             expected.erase(file);
             // Its name is free, or holds the new file the undo could not
             // take away.
             if (actual.count(file) && after.count(file) && actual[file] == after.at(file)) actual.erase(file);
           }
           ExpectFiles(actual, expected, {}, false, "status 1, C:", c);
         }});
  }
}

// ---------------------------------------------------------------------------
// Floppy images: read-only files, dates and times.

constexpr std::size_t kRootDirectory = 3 * 512;
constexpr std::size_t kRootEntries = 64;

// The directory entry of `name` ("NAME.EXT") in a 160 KB image, or npos.
std::size_t EntryOf(const std::string& image, const std::string& name) {
  const std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  base.resize(8, ' ');
  ext.resize(3, ' ');
  for (std::size_t entry = 0; entry < kRootEntries; ++entry) {
    const std::size_t at = kRootDirectory + entry * 32;
    if (image[at] == '\0') break;
    if (image.compare(at, 11, base + ext) == 0) return at;
  }
  return std::string::npos;
}

// A directory entry's attributes, time and date (bytes 11, 22 to 25).
struct Stamp {
  unsigned attributes = 0, time = 0, date = 0;
  bool operator==(const Stamp& other) const {
    return attributes == other.attributes && time == other.time && date == other.date;
  }
  std::string Text() const {
    char text[64];
    std::snprintf(text, sizeof text, "attributes %02Xh, %04u-%02u-%02u %02u:%02u:%02u", attributes,
                  1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63,
                  (time & 31) * 2);
    return text;
  }
};

unsigned Word(const std::string& image, std::size_t at) {
  return static_cast<unsigned char>(image[at]) | (static_cast<unsigned char>(image[at + 1]) << 8);
}

Stamp StampOf(const std::string& image, const std::string& name) {
  const std::size_t at = EntryOf(image, name);
  if (at == std::string::npos) return Stamp{};
  return Stamp{static_cast<unsigned char>(image[at + 11]), Word(image, at + 22), Word(image, at + 24)};
}

unsigned PackedDate(int year, int month, int day) {
  return static_cast<unsigned>(((year - 1980) << 9) | (month << 5) | day);
}

// Sets the time and date of the last change (bytes 22 to 25), and those of
// the creation (14 to 17), which DOSBox's FAT driver reports instead.
void SetStamp(std::string& image, const std::string& name, unsigned date, unsigned time) {
  const std::size_t at = EntryOf(image, name);
  if (at == std::string::npos) throw std::runtime_error("no " + name + " in the image");
  for (const std::size_t field : {at + 14, at + 22}) {
    image[field] = static_cast<char>(time & 0xFF);
    image[field + 1] = static_cast<char>(time >> 8);
    image[field + 2] = static_cast<char>(date & 0xFF);
    image[field + 3] = static_cast<char>(date >> 8);
  }
}

// Today as DOSBox's clock gives it: the host's local date.
unsigned Today() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  return PackedDate(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
}

// 14 July 1998, 13:37:42: no date DOSBox would give a file it writes now.
const unsigned kOldDate = PackedDate(1998, 7, 14);
const unsigned kOldTime = (13u << 11) | (37u << 5) | (42u / 2);

// ZARLO.COM with `args` in E:\, the floppy `image`; FILECFG.PRO on C:.
void OnFloppy(Setup& s, const std::string& image, const std::string& args) {
  s.files["PB/FILECFG.PRO"] = EncodeAreaFile(kAreas);
  s.env = {{"PB", "C:\\PB"}};
  s.floppy = image;
  s.cwd = "E:\\";
  s.runs = {dos_suite::RunOf(dos_suite::kSpanish, args)};
}

// A run on the floppy E: that DOS refuses, with every file, its attributes,
// date and time, as the image had them.
struct Refusal {
  const char* label;
  const char* args;
  Files files;
  std::set<std::string> read_only;
  const char* refused;  // the name in the cannot-create text
};

void AddRefusal(std::vector<Case>& cases, const Refusal& refusal) {
  auto image = std::make_shared<std::string>(fat::MakeImage(refusal.files, refusal.read_only));
  for (const auto& [name, bytes] : refusal.files) SetStamp(*image, name, kOldDate, kOldTime);
  cases.push_back(
      {std::string("ZARLO.COM: ") + refusal.label,
       [refusal, image](Setup& s) { OnFloppy(s, *image, refusal.args); },
       [refusal, image](const Outcome& o, Check& c) {
         c.Equal(o.runs[0].status, 1, "ERRORLEVEL");
         const std::string text = Format(texts::kSpanish.cannot_create, refusal.refused);
         std::string out;  // with LF line ends
         for (const char ch : o.runs[0].out)
           if (ch != '\r') out += ch;
         c.True(out.size() >= text.size() && out.compare(out.size() - text.size(), text.size(), text) == 0,
                "standard output does not end with the cannot-create text for " +
                    std::string(refusal.refused) + ":\n" + out);
         const Files after = fat::ReadImage(*o.floppy);
         ExpectFiles(after, refusal.files, {}, false, "E:", c);
         for (const auto& [name, bytes] : refusal.files) {
           const Stamp found = StampOf(*image, name), now = StampOf(*o.floppy, name);
           c.True(found == now, "E:\\" + name + ": " + now.Text() + ", found with " + found.Text());
         }
       }});
}

}  // namespace

void AddCommitCases(std::vector<Case>& cases) {
  for (const Target& target : Targets()) {
    AddWalk(cases, target, 'F');
    AddWalk(cases, target, 'C');
  }
  AddWalk(cases, Targets()[0], 'U');
  AddChangeWalk(cases, Targets()[0], "REQUEST.LST", "C:\\REQUEST.LST");
  AddChangeWalk(cases, Targets()[2], "WORK/REQUEST.BAK", "C:\\WORK\\REQUEST.BAK");
  AddUndoFailureWalk(cases, Targets()[4]);

  // DOS 3.3 brought the commit call: an older version gets none, and the
  // run is complete all the same.
  for (const auto& [version, has_commit] : {std::pair{"3 20", false}, std::pair{"3 30", true}}) {
    const Target target = Targets()[4];  // XOR: two lists and the backup's copy
    cases.push_back(
        {std::string("FAULT.COM: ") + target.label + " on DOS " + version + ": " +
             (has_commit ? "each new file committed" : "no commit call"),
         [target, version = std::string(version)](Setup& s) {
           s.files = target.before;
           s.files["PB/FILECFG.PRO"] = EncodeAreaFile(kAreas);
           s.env = {{"PB", "C:\\PB"}};
           Run run;
           run.program = "FAULT.COM";
           run.args = "O 0 X:\\ZARLO.COM " + std::string(target.args);
           run.before = {"ver set " + version};
           run.after = {"ver set 5 0"};
           s.runs = {run};
         },
         [target, has_commit](const Outcome& o, Check& c) {
           c.Equal(o.runs[0].status, 0, "ERRORLEVEL");
           Files after = target.after;
           after["PB/FILECFG.PRO"] = EncodeAreaFile(kAreas);
           ExpectFiles(FilesBelow(o.c_dir), after, {}, false, "C:", c);
           ExpectFileCalls(fault_log::Parse(o.runs[0].out), has_commit, c);
         },
         Where::kDosboxOnly, "VER SET is DOSBox's"});
  }

  // Files DOS will not let go: the main list, XOR's second list, and an
  // older backup that are read-only. The second list fails only after the
  // main list and the backup were put in place, which are put back.
  AddRefusal(cases, {"XOR with a read-only REQ_CD.LST: status 1, every file as found",
                     "/R=XOR",
                     {{"REQUEST.LST", kOldList}, {"REQ_CD.LST", kOldSecond}, {"REQUEST.BAK", kOlderBackup}},
                     {"REQ_CD.LST"},
                     "\\REQ_CD.LST"});
  AddRefusal(cases, {"a read-only REQUEST.LST, refused after the backup step: every file as found",
                     "",
                     {{"REQUEST.LST", kOldList}, {"REQUEST.BAK", kOlderBackup}},
                     {"REQUEST.LST"},
                     "\\REQUEST.LST"});
  AddRefusal(cases, {"a read-only REQUEST.BAK: status 1, every file as found",
                     "/R=XOR",
                     {{"REQUEST.LST", kOldList}, {"REQ_CD.LST", kOldSecond}, {"REQUEST.BAK", kOlderBackup}},
                     {"REQUEST.BAK"},
                     "request.bak"});

  // The backup is a copy that keeps the old list's date and time, as
  // DOS's COPY does.
  cases.push_back(
      {"ZARLO.COM: the backup keeps the old list's date and time",
       [](Setup& s) {
         std::string image = fat::MakeImage({{"REQUEST.LST", std::string(1500, 'L')}, {"REQUEST.BAK", kOlderBackup}});
         SetStamp(image, "REQUEST.LST", kOldDate, kOldTime);
         OnFloppy(s, image, "");
       },
       [](const Outcome& o, Check& c) {
         c.Equal(o.runs[0].status, 0, "ERRORLEVEL");
         ExpectFiles(fat::ReadImage(*o.floppy),
                     {{"REQUEST.LST", kPlainList}, {"REQUEST.BAK", std::string(1500, 'L')}}, {}, false,
                     "E:", c);
         // DOSBox's FAT driver gives the files it writes no date at all
         // (and takes none from INT 21h AX=5701h): there the date cannot be
         // checked.
         if (StampOf(*o.floppy, "REQUEST.LST").date == 0) {
           std::printf("  not checked: this DOS dates no file it writes, the backup's date\n");
           return;
         }
         const Stamp backup = StampOf(*o.floppy, "REQUEST.BAK");
         c.True(backup.date == kOldDate && backup.time == kOldTime,
                "REQUEST.BAK: " + backup.Text() + ", the old list's was 1998-07-14 13:37:42");
       }});

  // What runs a reset ended left: the new lists and copies ("$$$") from an
  // earlier day go; those of today (perhaps another node's, on a network
  // drive), read-only ones, other names, and the old files kept aside
  // ("OLD"), perhaps the only copy of an old list, stay.
  cases.push_back(
      {"ZARLO.COM: a run removes the new lists a reset left on an earlier day, nothing else",
       [](Setup& s) {
         std::string image = fat::MakeImage({{"REQUEST.LST", kOldList},
                                             {"ZAR0A1B2.$$$", "stale new list\n"},
                                             {"ZAR0A1B3.OLD", "kept aside\n"},
                                             {"ZAR0A1B4.$$$", "read-only\n"},
                                             {"ZAR0A1B5.$$$", "of today\n"},
                                             {"ZAR0A1G6.$$$", "not ours\n"},
                                             {"ZAR0A1B.$$$", "not ours either\n"}},
                                            {"ZAR0A1B4.$$$"});
         SetStamp(image, "ZAR0A1B2.$$$", PackedDate(2026, 1, 1), 0);
         SetStamp(image, "ZAR0A1B5.$$$", Today(), 0);
         OnFloppy(s, image, "");
       },
       [](const Outcome& o, Check& c) {
         c.Equal(o.runs[0].status, 0, "ERRORLEVEL");
         ExpectFiles(fat::ReadImage(*o.floppy),
                     {{"REQUEST.LST", kPlainList},
                      {"REQUEST.BAK", kOldList},
                      {"ZAR0A1B3.OLD", "kept aside\n"},
                      {"ZAR0A1B4.$$$", "read-only\n"},
                      {"ZAR0A1B5.$$$", "of today\n"},
                      {"ZAR0A1G6.$$$", "not ours\n"},
                      {"ZAR0A1B.$$$", "not ours either\n"}},
                     {}, false, "E:", c);
       }});
}
