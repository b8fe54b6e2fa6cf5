// Property test on POSIX: random starting trees (every name a run may use
// absent, a file, a link of some kind, a directory, a FIFO; a directory
// read-only now and then) and random switches. Whatever the program decides,
// the outcome obeys one rule: status 0 means the new lists, and the backups,
// are in place as the run's output says; any other status means every list
// and backup is exactly as found, byte for byte, with no temporary file left.
// And a tree with nothing in the way (every name absent or a plain file
// where files can be made) is never refused.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "robustness.h"

namespace {

namespace fs = std::filesystem;
using Node = Sandbox::Node;
using Tree = Sandbox::Tree;

std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A link's text from `from` to `to`, both relative to the sandbox.
std::string LinkText(const std::string& from, const std::string& to) {
  std::string text;
  for (std::string dir = Parent(from); !dir.empty(); dir = Parent(dir)) text += "../";
  return text + to;
}

struct RunCase {
  Target target = Target::kPlain;
  std::vector<std::string> args;
  std::string list_dos = "\\REQUEST.LST";  // FreqSalida or JFFC.CTL, as the texts name it
  std::string list = "root/REQUEST.LST";   // the same, relative to the sandbox
  bool backups = true;
  unsigned nivel = 65535;
  bool jfreq_levels = false;
  std::vector<AreaRow> rows;
  std::set<std::string> read_only;
  std::string described;  // the starting tree, for failure messages
  // Something in the tree may stop the run: a name that is a link, a
  // directory or a FIFO, a read-only directory, a list in a missing one.
  // Without any, every name is absent or a plain file where files can be
  // made, and the run has nothing to refuse.
  bool odd = false;
};

// The starting tree of one case: what stands at each name the run may use.
class TreeMaker {
 public:
  TreeMaker(const Sandbox& box, std::mt19937& random, RunCase& c)
      : box_(box), random_(random), case_(c) {}

  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
  bool Chance(int percent) { return Pick(100) < percent; }

  void File(const std::string& path) { WriteFile(box_.Base(path), "old " + path + "\n"); }
  void Dir(const std::string& path) { fs::create_directories(box_.Base(path)); }
  void Link(const std::string& from, const std::string& to) {
    fs::create_symlink(LinkText(from, to), box_.Base(from));
  }
  void Note(const std::string& path, const std::string& what) {
    case_.described += "  " + path + ": " + what + "\n";
    if (what != "absent" && what != "file") case_.odd = true;
  }

  // A list's name: absent, a file, a link to a file, to nothing, into a
  // missing directory or to the backup, a directory, a FIFO.
  void ListSlot(const std::string& path) {
    if (!fs::is_directory(box_.Base(Parent(path)))) return;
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
    if (kind == "FIFO" && ::mkfifo(box_.Base(path).c_str(), 0644) != 0)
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
        fs::symlink_status(box_.Base("root/REQUEST.LST")).type() != fs::file_type::regular)
      kind = "file";
    Note(path, kind);
    if (kind == "file") File(path);
    if (kind == "hard link of REQUEST.LST")
      fs::create_hard_link(box_.Base("root/REQUEST.LST"), box_.Base(path));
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
    if (kind == "FIFO" && ::mkfifo(box_.Base(path).c_str(), 0644) != 0)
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
      ::chmod(box_.Base(dir).c_str(), 0555);
      case_.read_only.insert(dir);
      Note(dir, "read-only");
    }
  }

 private:
  const Sandbox& box_;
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
      if (name == 1) c.odd = true;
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

// Where a name of the tree as found leads once its links are followed,
// relative to the sandbox; the name itself when it leads out of it.
std::string Resolved(const Sandbox& box, const std::string& relative) {
  std::error_code error;
  const fs::path base = fs::weakly_canonical(box.base(), error);
  const fs::path path = fs::weakly_canonical(box.Base(relative), error);
  const std::string text = path.string(), prefix = base.string() + "/";
  if (error || text.compare(0, prefix.size(), prefix) != 0) return relative;
  return text.substr(prefix.size());
}

// The tree a complete run leaves: the lists as the run's echo says, each
// written where its name leads; a backup of the old list where there was
// one; JFreq's old backup gone with no control file to replace it.
Tree AfterCompleteRun(const Sandbox& box, const Tree& before, const RunCase& c,
                      const std::vector<AreaRow>& echoed) {
  Tree after = before;
  const bool jfreq = c.target == Target::kJfreq, xor_target = c.target == Target::kXor;
  const std::string backup = jfreq ? "root/JF/JFFC.BAK" : "cwd/request.bak";
  const std::string list = Resolved(box, c.list), second = Resolved(box, "root/REQ_CD.LST");
  const auto found = before.find(list);
  const bool old_list = found != before.end() && found->second.kind == Node::kFile;
  // The backup's name, too, is followed where it is a link (as found: the
  // run may have removed what it led to).
  std::string backup_file = backup;
  for (int hops = 0; hops < 40; ++hops) {
    const auto link = before.find(backup_file);
    if (link == before.end() || link->second.kind != Node::kLink) break;
    std::vector<std::string> parts;
    std::stringstream in(Parent(backup_file) + "/" + link->second.data);
    for (std::string part; std::getline(in, part, '/');) {
      if (part == ".." && !parts.empty())
        parts.pop_back();
      else if (!part.empty() && part != ".")
        parts.push_back(part);
    }
    backup_file.clear();
    for (const std::string& part : parts) backup_file += (backup_file.empty() ? "" : "/") + part;
  }
  if (c.backups && old_list) after[backup_file] = Node{Node::kFile, found->second.data};
  if (jfreq && c.backups && !old_list) {
    const auto old_backup = before.find(backup_file);
    if (old_backup != before.end() && old_backup->second.kind == Node::kFile)
      after.erase(backup_file);
  }
  const model::Expected lists = model::Expect(echoed, {c.target, 65535, c.jfreq_levels});
  if (xor_target && second == list) {
    // Both of XOR's lists under one name: one list of every area.
    after[list] = Node{Node::kFile, model::Expect(echoed).main};
  } else {
    after[list] = Node{Node::kFile, lists.main};
    if (xor_target) after[second] = Node{Node::kFile, lists.second};
  }
  return after;
}

TEST(RunProperty, RandomTreesAndSwitchesKeepEveryListWholeOrAsItWas) {
  unsigned seed = std::random_device{}();
  if (const char* given = std::getenv("ZARLO_PROPERTY_SEED")) seed = std::strtoul(given, nullptr, 10);
  constexpr int kCases = 300;
  std::map<std::string, int> outcomes;
  int completed = 0, refused = 0;
  for (int index = 0; index < kCases; ++index) {
    std::mt19937 random(seed + static_cast<unsigned>(index));
    RunCase c = RandomSwitches(random);
    Sandbox box;
    box.UseJfreq();
    TreeMaker(box, random, c).Make();
    const std::string area_bytes = box.WriteAreas(c.rows);
    const Tree before = box.Snapshot();
    const Build& build = index % 2 ? kEnglish : kSpanish;

    const cli::RunResult result = box.Run(build, c.args);

    for (const std::string& dir : c.read_only) ::chmod(box.Base(dir).c_str(), 0755);
    const Tree after = box.Snapshot();
    std::string args;
    for (const std::string& arg : c.args) args += " " + arg;
    SCOPED_TRACE("ZARLO_PROPERTY_SEED=" + std::to_string(seed) + ", case " + std::to_string(index) +
                 " (" + build.label + "):" + args + "\n" + c.described);
    ASSERT_TRUE(result.exited) << cli::Describe(result);
    if (!c.odd) {
      EXPECT_EQ(result.status, 0) << "refused with nothing in the way";
    }
    EXPECT_TRUE(ReadFile(box.AreaFile()) == area_bytes) << "FILECFG.PRO was changed";
    if (result.status == 0) {
      EXPECT_EQ(result.err, "");
      ++completed;
      // The echo names the areas listed, in record order: those with a name
      // and a level below the limit.
      std::vector<AreaRow> echoed;
      Names names;
      for (const AreaRow& row : c.rows) {
        if (row.name.empty() || row.level >= c.nivel) continue;
        echoed.push_back(row);
        names.push_back(row.name);
      }
      EXPECT_EQ(texts::Canonical(build, result.out),
                Lines(names) + texts::UsageScreen(build) + texts::Ending(build, c.nivel));
      EXPECT_EQ(result.err, "");
      const Tree want = AfterCompleteRun(box, before, c, echoed);
      EXPECT_TRUE(after == want) << Sandbox::Difference(want, after);
      ++outcomes["completed"];
    } else {
      ++refused;
      EXPECT_EQ(result.status, 1);
      // Refused: one of the names the run would write, and nothing changed.
      std::string named;
      for (const std::string& name :
           {c.list_dos, std::string("\\REQ_CD.LST"),
            std::string(c.target == Target::kJfreq ? "\\JF\\JFFC.BAK" : "request.bak")})
        if (result.out == texts::CannotCreate(build, name)) named = name;
      EXPECT_FALSE(named.empty()) << "not a refusal: " << ::testing::PrintToString(result.out);
      // Standard error names the same file, with a reason, whichever it is.
      EXPECT_TRUE(texts::IsReasonLine(build.create_error, named, result.err))
          << ::testing::PrintToString(result.err);
      EXPECT_TRUE(after == before) << Sandbox::Difference(before, after);
      ++outcomes["refused naming " + named];
    }
    if (HasFailure()) break;
  }
  // A program that refused every case, or none, would not be what the
  // tables of cli_refusals_test.cc show: the random trees hold both kinds.
  EXPECT_GT(completed, 0);
  EXPECT_GT(refused, 0);
  std::printf("[ PROPERTY ] seed %u, %d cases:", seed, kCases);
  for (const auto& [outcome, count] : outcomes) std::printf(" %s %d;", outcome.c_str(), count);
  std::printf("\n");
}

}  // namespace
