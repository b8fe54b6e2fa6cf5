// DOS cases at the corners real DOS programs meet: every line end at every
// offset of the text writer, every name the run opens or makes given as a
// device, a directory, a volume label or a name below a missing directory,
// names across the length limit, JFreq and the backup in a drive's root,
// the screen a usage screen leaves in more than one text mode, and
// standard output on character devices that are not the console.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "dos_suite.h"
#include "fat_image.h"

namespace {

using namespace dos_suite;
using dos_harness::Where;
// The suite's samples, not test_util.h's (their fourth area is in CP437).
using dos_suite::kSampleAreas;
using dos_suite::kSampleDirs;
using dos_suite::kSampleEcho;

// ---------------------------------------------------------------------------
// Models.

// `length` characters of a pattern that starts at `seed`, so that a byte
// out of place shows.
std::string Pattern(std::size_t length, std::size_t seed) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += kChars[(seed + i) % (sizeof kChars - 1)];
  return text;
}

// Areas whose name, directory and list path take every length from 1 to
// 80 (80: no NUL in the field), in orders that differ, with levels of one
// to five digits and every other area for XOR's second list; so that the
// line ends of the echo, of each list and of the control file fall at
// every offset of each writer's buffer.
std::vector<AreaRow> EveryLength(int count) {
  std::vector<AreaRow> rows;
  for (int i = 0; i < count; ++i) {
    AreaRow row;
    row.name = Pattern(1 + (i * 37) % 80, i);
    row.filepath = Pattern(1 + (i * 53) % 80, i + 7);
    row.listpath = Pattern(1 + (i * 29) % 80, i + 3);
    row.level = static_cast<std::uint16_t>((i * 997) % 65535);
    row.type = static_cast<std::int8_t>(i % 2);
    rows.push_back(row);
  }
  return rows;
}

// What JFreq's control file holds, with or without levels.
std::string ControlOf(const std::vector<AreaRow>& rows, bool levels) {
  std::string text;
  for (const AreaRow& row : rows)
    if (!row.name.empty() && row.level < 65535)
      text += row.filepath + "  " + row.listpath + "  " + std::to_string(levels ? row.level : 0) + "\n";
  return text;
}

std::string Which(std::size_t run) { return "run " + std::to_string(run + 1) + ": "; }

// The screen text of a line the direct console draws: no line feeds, bell
// or tabs around it.
std::string Shown(const std::string& text) {
  std::string line = texts::Bare(text);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

bool OnScreen(const Screen& screen, const std::string& text) {
  return ScreenText(screen).find(text) != std::string::npos;
}

// A floppy image with a volume label of 11 bytes ("REQUEST LST") in its
// root directory's first free entry.
std::string WithLabel(std::string image, const std::string& label) {
  for (std::size_t at = 3 * 512; at < 7 * 512; at += 32) {
    if (image[at] != 0) continue;
    image.replace(at, 11, label);
    image[at + 11] = 0x08;
    break;
  }
  return image;
}

const std::string& FileOf(const std::map<std::string, std::string>& files, const std::string& name) {
  static const std::string none = "(missing)";
  const auto found = files.find(name);
  return found == files.end() ? none : found->second;
}

void AddWriterCases(std::vector<Case>& cases) {
  // Standard output and standard error are text streams written through a
  // buffer that turns each LF into CR LF; the lists are written as they
  // are. Lines of every length put each pair at every offset of the buffer.
  for (const Build* build : kBuilds) {
    const Build& b = *build;
    cases.push_back({std::string(b.program) + ": line ends at every offset of the writers, against a model",
                     [&b](Setup& s) {
                       Standard(s, EveryLength(640)).env.push_back({"JFREQ", "C:\\JF"});
                       s.directories = {"JF"};
                       s.runs = {RunOf(b), RunOf(b, "/R=XOR /A=\\X1.LST"), RunOf(b, "/R=JFREQ /D"),
                                 RunOf(b, "/R=JFREQ"), RunOf(b, "/?")};
                       // Standard error where the parent put it, for a run
                       // that fails naming a long path.
                       s.runs.push_back(RunOf(b, "/A=\\NODIR\\" + Pattern(8, 0) + "\\" + Pattern(8, 5) + ".LST"));
                       s.runs.back().err_to_file = true;
                     },
                     [&b](const Outcome& o, Check& c) {
                       const std::vector<AreaRow> rows = EveryLength(640);
                       const std::string echo = Lines(EchoOf(rows)) + UsageScreen(b) + Ending();
                       for (std::size_t i = 0; i < 4; ++i) ExpectRun(o.runs[i], 0, b, echo, c);
                       ExpectRun(o.runs[4], 0, b, UsageScreen(b), c);
                       c.Equal(Read(o, "REQUEST.LST"), PlainList(rows), "REQUEST.LST");
                       c.Equal(Read(o, "X1.LST"), PlainList(rows, 0), "X1.LST");
                       c.Equal(Read(o, "REQ_CD.LST"), PlainList(rows, 1), "REQ_CD.LST");
                       c.Equal(Read(o, "JF/JFFC.BAK"), ControlOf(rows, true), "JFFC.BAK (the /D list)");
                       c.Equal(Read(o, "JF/JFFC.CTL"), ControlOf(rows, false), "JFFC.CTL");
                       const std::string path = "\\NODIR\\" + Pattern(8, 0) + "\\" + Pattern(8, 5) + ".LST";
                       const RunResult& failed = o.runs[5];
                       c.Equal(failed.status, 1, Which(5) + "ERRORLEVEL");
                       c.Equal(failed.out, DosText(Format(b.cannot_create, path.c_str())), Which(5) + "standard output");
                       c.Equal(failed.err, DosText(Format(b.create_error, path.c_str(), b.dos->path_not_found)),
                               Which(5) + "standard error");
                     }});
  }
}

// A run refused before any file is touched: the refusal on standard
// output, the reason on the screen.
void ExpectRefused(const RunResult& run, const Build& b, const std::string& path, const char* reason,
                   const std::string& which, Check& c) {
  c.Equal(run.status, 1, which + "ERRORLEVEL");
  c.Equal(run.out, DosText(Format(b.cannot_create, path.c_str())), which + "standard output");
  const std::string line = Shown(Format(b.create_error, path.c_str(), reason));
  c.True(OnScreen(run.screen, line), which + "not on the screen: " + line + "\n" + run.screen.Dump());
}

void ExpectListed(const RunResult& run, const Build& b, const std::string& which, Check& c) {
  c.Equal(run.status, 0, which + "ERRORLEVEL");
  c.Equal(Canonical(b, run.out, c), Lines(kSampleEcho) + UsageScreen(b) + Ending(), which + "standard output");
}

// "NAME    EXT" as "NAME.EXT".
std::string LabelName(const std::string& label) {
  std::string base = label.substr(0, 8), ext = label.substr(8);
  base.erase(base.find_last_not_of(' ') + 1);
  ext.erase(ext.find_last_not_of(' ') + 1);
  return ext.empty() ? base : base + "." + ext;
}

void AddNameCases(std::vector<Case>& cases) {
  const Build& b = kSpanish;

  // A device is written in place, whatever directory or extension its name
  // has; nothing is made, kept aside or backed up for it.
  static const char* const kDevices[] = {"CON", "NUL", "nul", "CON.LST", "NUL.TXT", "\\SUB\\NUL",
                                         "C:NUL", "c:\\work\\Con.Txt"};
  cases.push_back({"ZARLO.COM: a list named as a device, with or without a directory or extension, is written in place",
                   [&b](Setup& s) {
                     Standard(s).files["REQUEST.LST"] = OldList();
                     s.directories = {"SUB"};
                     for (const char* device : kDevices) s.runs.push_back(RunOf(b, std::string("/A=") + device));
                     s.runs.push_back(RunOf(b, "/R=XOR /A=NUL.LST"));
                   },
                   [&b](const Outcome& o, Check& c) {
                     for (std::size_t i = 0; i < o.runs.size(); ++i) ExpectListed(o.runs[i], b, Which(i), c);
                     for (const std::size_t i : {0, 3, 7})
                       c.True(OnScreen(o.runs[i].screen, "D:\\FILES\\NODES\\"),
                              Which(i) + "the list is not on the screen\n" + o.runs[i].screen.Dump());
                     c.Equal(Read(o, "REQUEST.LST"), OldList(), "REQUEST.LST");
                     c.Equal(Read(o, "REQ_CD.LST"), "E:\\SHARE\\\n", "REQ_CD.LST");
                     ExpectEntries(o, "", {"PB", "REQUEST.LST", "REQ_CD.LST", "SUB", "WORK"}, c);
                     ExpectEntries(o, "SUB", {}, c);
                     ExpectEntries(o, "WORK", {}, c);
                   }});

  // AUX and COM1 (qemu's serial port, sent to a file) take the list's
  // bytes as they are. Neither machine takes DOS's old form with a colon
  // ("NUL:"): DOSBox answers "path not found", FreeDOS "file not found".
  static const char* const kSerialLists[] = {"/A=AUX", "/A=aux.lst", "/A=\\SUB\\COM1.TXT", "/R=XOR /A=Com1"};
  cases.push_back({"ZARLO.COM: lists named AUX and COM1, with a directory or an extension, on the serial port",
                   [&b](Setup& s) {
                     Standard(s).files["REQUEST.LST"] = OldList();
                     s.directories = {"SUB"};
                     for (const char* args : kSerialLists) s.runs.push_back(RunOf(b, args));
                   },
                   [&b](const Outcome& o, Check& c) {
                     for (std::size_t i = 0; i < o.runs.size(); ++i) ExpectListed(o.runs[i], b, Which(i), c);
                     c.Equal(o.serial,
                             Lines(kSampleDirs) + Lines(kSampleDirs) + Lines(kSampleDirs) +
                                 "D:\\FILES\\UTIL\\\nD:\\FILES\\MUSIC\\\nD:\\FILES\\NODES\\\n",
                             "the bytes on COM1");
                     c.Equal(Read(o, "REQUEST.LST"), OldList(), "REQUEST.LST");
                     c.Equal(Read(o, "REQ_CD.LST"), "E:\\SHARE\\\n", "REQ_CD.LST");
                     ExpectEntries(o, "", {"PB", "REQUEST.LST", "REQ_CD.LST", "SUB", "WORK"}, c);
                     ExpectEntries(o, "SUB", {}, c);
                     ExpectEntries(o, "WORK", {}, c);
                   },
                   Where::kFreedosOnly, "DOSBox 0.74 has no serial port that writes to a file"});

  // Every name the run makes, as a directory or below a missing one: each
  // refused before anything is written, naming the file, every file as
  // found. F: holds a directory \REQ_CD.LST for XOR's second list.
  cases.push_back({"ZARLO.COM: each list, backup and control file as a directory or below a missing one is refused",
                   [&b](Setup& s) {
                     Standard(s).files["REQUEST.LST"] = OldList();
                     s.directories = {"SUB", "WORK/REQUEST.BAK", "JD/JFFC.CTL", "JB/JFFC.BAK"};
                     s.files["JB/JFFC.CTL"] = "old ctl\n";
                     s.drive_f = std::map<std::string, std::string>{{"REQ_CD.LST/KEEP.TXT", "keep\n"}};
                     s.runs = {RunOf(b, "/A=\\SUB"), RunOf(b), RunOf(b, "/A=\\NEW.LST"), RunOf(b, "/R=JFREQ"),
                               RunOf(b, "/R=JFREQ"), RunOf(b, "/R=JFREQ"), RunOf(b, "/R=XOR /A=C:\\X.LST /F"),
                               RunOf(b, "/A=\\SUB\\NODIR\\X.LST /F"), RunOf(b, "/A=..\\SUB")};
                     s.runs[3].env = {{"JFREQ", "C:\\JD"}};
                     s.runs[4].env = {{"JFREQ", "C:\\JB"}};
                     s.runs[5].env = {{"JFREQ", "C:\\NODIR"}};
                     s.runs[6].before = {"F:"};
                     s.runs[6].after = {"C:"};
                   },
                   [&b](const Outcome& o, Check& c) {
                     const char* dir = b.reason_directory;
                     ExpectRefused(o.runs[0], b, "\\SUB", dir, Which(0), c);
                     ExpectRefused(o.runs[1], b, "request.bak", dir, Which(1), c);
                     // No old list: no backup is made, so its name is no obstacle.
                     ExpectListed(o.runs[2], b, Which(2), c);
                     ExpectRefused(o.runs[3], b, "C:\\JD\\JFFC.CTL", dir, Which(3), c);
                     ExpectRefused(o.runs[4], b, "C:\\JB\\JFFC.BAK", dir, Which(4), c);
                     ExpectRefused(o.runs[5], b, "C:\\NODIR\\JFFC.CTL", b.dos->path_not_found, Which(5), c);
                     ExpectRefused(o.runs[6], b, "\\REQ_CD.LST", dir, Which(6), c);
                     ExpectRefused(o.runs[7], b, "\\SUB\\NODIR\\X.LST", b.dos->path_not_found, Which(7), c);
                     ExpectRefused(o.runs[8], b, "..\\SUB", dir, Which(8), c);
                     c.Equal(Read(o, "REQUEST.LST"), OldList(), "REQUEST.LST");
                     c.Equal(Read(o, "NEW.LST"), Lines(kSampleDirs), "NEW.LST");
                     c.Equal(Read(o, "JB/JFFC.CTL"), "old ctl\n", "JB\\JFFC.CTL");
                     ExpectEntries(o, "", {"JB", "JD", "NEW.LST", "PB", "REQUEST.LST", "SUB", "WORK"}, c);
                     ExpectEntries(o, "SUB", {}, c);
                     ExpectEntries(o, "WORK", {"REQUEST.BAK"}, c);
                     ExpectEntries(o, "WORK/REQUEST.BAK", {}, c);
                     ExpectEntries(o, "JD", {"JFFC.CTL"}, c);
                     ExpectEntries(o, "JB", {"JFFC.BAK", "JFFC.CTL"}, c);
                     c.Equal(Joined(dos_harness::Entries(o.f_dir)), Joined({"REQ_CD.LST"}), "entries of F:\\");
                     c.Equal(ReadFile(o.f_dir + "/REQ_CD.LST/KEEP.TXT"), "keep\n", "F:\\REQ_CD.LST\\KEEP.TXT");
                   }});

  // The volume label of a floppy under the name of each file the run
  // reads or makes. It is never a file: where DOS answers its name with its
  // attributes (DOSBox), the name is refused like a directory and every
  // file stays as found; where DOS does not see labels by name (FreeDOS, as
  // DOS itself), the name is free and the run completes. The label stays
  // either way. One label per disk, so a case each.
  struct Label {
    const char* label;    // the 11 bytes of the directory entry
    const char* args;
    const char* jfreq;    // JFREQ, or nullptr
    const char* refused;  // the name refused, or nullptr for the area file
    // The files of E: after a complete run.
    std::map<std::string, std::string> complete;
  };
  static const std::string xor_first = "D:\\FILES\\UTIL\\\nD:\\FILES\\MUSIC\\\nD:\\FILES\\NODES\\\n";
  static const std::string control = "D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0\n"
                                     "D:\\FILES\\MUSIC\\  C:\\PB\\LISTS\\MUSIC.LST  0\n"
                                     "E:\\SHARE\\  C:\\PB\\LISTS\\CD.LST  0\n"
                                     "D:\\FILES\\NODES\\  C:\\PB\\LISTS\\NODES.LST  0\n";
  static const std::vector<Label> kLabels = {
      {"REQUEST LST", "/A=E:\\REQUEST.LST", nullptr, "E:\\REQUEST.LST",
       {{"JFFC.CTL", "old ctl\n"}, {"REQUEST.LST", Lines(kSampleDirs)}}},
      {"REQUEST BAK", "/A=E:\\REQUEST.LST", nullptr, "request.bak",
       {{"JFFC.CTL", "old ctl\n"}, {"REQUEST.LST", Lines(kSampleDirs)}, {"REQUEST.BAK", OldList()}}},
      {"JFFC    CTL", "/R=JFREQ", "E:", "E:\\JFFC.CTL",
       {{"JFFC.CTL", control}, {"REQUEST.LST", OldList()}}},
      {"JFFC    BAK", "/R=JFREQ", "E:\\", "E:\\\\JFFC.BAK",
       {{"JFFC.CTL", control}, {"JFFC.BAK", "old ctl\n"}, {"REQUEST.LST", OldList()}}},
      {"REQ_CD  LST", "/R=XOR /A=E:\\REQUEST.LST", nullptr, "\\REQ_CD.LST",
       {{"JFFC.CTL", "old ctl\n"}, {"REQUEST.LST", xor_first}, {"REQ_CD.LST", "E:\\SHARE\\\n"},
        {"REQUEST.BAK", OldList()}}},
      {"FILECFG PRO", "", nullptr, nullptr, {}},
  };
  for (const Label& label : kLabels) {
    cases.push_back({std::string("ZARLO.COM: a volume label named ") + label.label + " is no file",
                     [&b, &label](Setup& s) {
                       Standard(s);
                       std::map<std::string, std::string> files = {{"REQUEST.LST", OldList()},
                                                                   {"JFFC.CTL", "old ctl\n"}};
                       files.erase(LabelName(label.label));
                       s.floppy = WithLabel(fat::MakeImage(files), label.label);
                       s.cwd = "E:\\";
                       s.runs = {RunOf(b, label.args)};
                       if (label.jfreq != nullptr) s.runs[0].env = {{"JFREQ", label.jfreq}};
                       if (label.refused == nullptr) s.runs[0].env = {{"PB", "E:"}};
                     },
                     [&b, &label](const Outcome& o, Check& c) {
                       std::map<std::string, std::string> files = {{"REQUEST.LST", OldList()},
                                                                   {"JFFC.CTL", "old ctl\n"}};
                       files.erase(LabelName(label.label));
                       const bool seen = o.backend == dos_harness::Backend::kDosbox;
                       if (label.refused == nullptr) {
                         c.Equal(o.runs[0].status, 1, "ERRORLEVEL");
                         c.Equal(Canonical(b, o.runs[0].out, c),
                                 Format(b.input_missing, "E:\\FILECFG.PRO") + UsageScreen(b), "standard output");
                       } else if (seen) {
                         ExpectRefused(o.runs[0], b, label.refused, b.reason_directory, "", c);
                       } else {
                         ExpectListed(o.runs[0], b, "", c);
                         files = label.complete;
                       }
                       const auto found = fat::ReadImage(*o.floppy);
                       Names names, wanted;
                       for (const auto& entry : found) names.push_back(entry.first);
                       for (const auto& entry : files) wanted.push_back(entry.first);
                       c.Equal(Joined(names), Joined(wanted), "files on E:");
                       for (const auto& [name, bytes] : files) c.Equal(FileOf(found, name), bytes, "E:\\" + name);
                       c.Equal(fat::AllocationProblem(*o.floppy), "", "E:'s allocation");
                       c.True(o.floppy->find(std::string(label.label) + '\x08') != std::string::npos,
                              "the volume label is gone");
                     }});
  }
}

// ---------------------------------------------------------------------------
// Lists and backups in a drive's root, on a hard disk and on a floppy.

void AddRootCases(std::vector<Case>& cases) {
  const Build& b = kSpanish;
  // Each way to name a root: JFREQ alone, or the plain list from a current
  // directory that is the root. The files are in that root.
  struct Root {
    const char* jfreq;  // nullptr: the plain list
    const char* cwd;
    bool floppy;        // the root of E: instead of C:
  };
  static const Root kRoots[] = {
      {"\\", "C:\\WORK", false}, {"C:\\", "C:\\WORK", false}, {"C:", "C:\\WORK", false},
      {"c:\\\\", "C:\\WORK", false}, {nullptr, "C:\\", false}, {"E:", "C:\\WORK", true},
      {"E:\\", "C:\\WORK", true}, {"\\", "E:\\", true}, {nullptr, "E:\\", true},
  };
  // With and without an old list, with and without /F; an old backup is
  // always there. The old list's date and time go to its backup.
  struct State {
    bool old_list;
    bool no_backup;
  };
  static const State kStates[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  static const std::time_t kOldTime = Utc(2003, 4, 5, 6, 7, 8);
  static const std::string kControl = "D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0\n"
                                      "D:\\FILES\\MUSIC\\  C:\\PB\\LISTS\\MUSIC.LST  0\n"
                                      "E:\\SHARE\\  C:\\PB\\LISTS\\CD.LST  0\n"
                                      "D:\\FILES\\NODES\\  C:\\PB\\LISTS\\NODES.LST  0\n";
  for (const Root& root : kRoots) {
    for (const State& state : kStates) {
      const bool jfreq = root.jfreq != nullptr;
      const std::string list = jfreq ? "JFFC.CTL" : "REQUEST.LST";
      const std::string backup = jfreq ? "JFFC.BAK" : "REQUEST.BAK";
      const std::string label = std::string("ZARLO.COM: ") + (jfreq ? "JFREQ=" + std::string(root.jfreq) : "the plain list") +
                                " in the root of " + (root.floppy ? "E:" : "C:") + " from " + root.cwd +
                                (state.old_list ? ", an old list" : ", no old list") +
                                (state.no_backup ? ", /F" : "");
      cases.push_back({label,
                       [&b, &root, &state, list, backup, jfreq](Setup& s) {
                         Standard(s);
                         std::map<std::string, std::string> files = {{backup, "old bak\n"}};
                         if (state.old_list) files[list] = jfreq ? "old ctl\n" : OldList();
                         if (root.floppy) {
                           s.floppy = fat::MakeImage(files);
                         } else {
                           for (const auto& [name, bytes] : files) s.files[name] = bytes;
                           s.times = {{list, kOldTime}, {backup, kOldTime + 3600}};
                         }
                         s.cwd = root.cwd;
                         std::string args = jfreq ? "/R=JFREQ" : "";
                         if (state.no_backup) args += " /F";
                         s.runs = {RunOf(b, args)};
                         if (jfreq) s.runs[0].env = {{"JFREQ", root.jfreq}};
                       },
                       [&b, &root, &state, list, backup, jfreq](const Outcome& o, Check& c) {
                         ExpectListed(o.runs[0], b, "", c);
                         std::map<std::string, std::string> expected = {
                             {list, jfreq ? kControl : Lines(kSampleDirs)}, {backup, "old bak\n"}};
                         const bool copied = state.old_list && !state.no_backup;
                         if (copied) expected[backup] = jfreq ? "old ctl\n" : OldList();
                         // JFreq's old backup goes where there is no control
                         // file to save.
                         if (jfreq && !state.old_list && !state.no_backup) expected.erase(backup);
                         std::map<std::string, std::string> found;
                         if (root.floppy) {
                           found = fat::ReadImage(*o.floppy);
                           c.Equal(fat::AllocationProblem(*o.floppy), "", "E:'s allocation");
                         } else {
                           for (const std::string& name : dos_harness::Entries(o.c_dir))
                             if (name != "PB" && name != "WORK") found[name] = Read(o, name);
                           ExpectEntries(o, "WORK", {}, c);
                         }
                         Names names, wanted;
                         for (const auto& entry : found) names.push_back(entry.first);
                         for (const auto& entry : expected) wanted.push_back(entry.first);
                         c.Equal(Joined(names), Joined(wanted), "files in the root");
                         for (const auto& [name, bytes] : expected) c.Equal(FileOf(found, name), bytes, name);
                         // DOSBox 0.74 ignores INT 21h AX=5701h; FreeDOS keeps dates.
                         if (!root.floppy && o.backend == dos_harness::Backend::kFreedos && copied)
                           c.Equal(ShownTime(dos_harness::FileTime(o.c_dir + "/" + backup)), ShownTime(kOldTime),
                                   backup + "'s date and time (the old list's)");
                         if (!root.floppy && o.backend == dos_harness::Backend::kFreedos && state.no_backup)
                           c.Equal(ShownTime(dos_harness::FileTime(o.c_dir + "/" + backup)),
                                   ShownTime(kOldTime + 3600), backup + "'s date and time (as found)");
                       }});
    }
  }
}

// ---------------------------------------------------------------------------
// Names across the length limit.

// A directory part of exactly `length` bytes that DOS folds away: "\" and
// ".\" steps for the root (odd lengths), ".\" steps for the current
// directory (even lengths).
std::string DirectoryOf(std::size_t length) {
  std::string dir = length % 2 == 1 ? "\\" : "";
  while (dir.size() < length) dir += ".\\";
  return dir;
}

// The names the program makes beside a file (ZAR?????.$$$, ZAR?????.OLD)
// are 12 bytes after its directory part, and every name the program makes
// or keeps has at most 127 bytes (128 with its NUL).
constexpr std::size_t kLeafBytes = 12;
constexpr std::size_t kLongestName = 127;
bool Fits(std::size_t directory) { return directory + kLeafBytes <= kLongestName; }

const char kDosboxShortPaths[] =
    "DOSBox refuses every path longer than 80 bytes itself, so the program's own limit never decides";

void AddLengthCases(std::vector<Case>& cases) {
  const Build& b = kSpanish;
  // Directory parts from a few under the limit to a few over; the tail
  // (at most 126 bytes) leaves room for a one-letter name and /F.
  static const std::size_t kFirst = 111, kLast = 118;
  for (const bool old_lists : {false, true}) {
    cases.push_back({std::string("ZARLO.COM: lists whose temporary names are a few bytes under to a few over the limit") +
                         (old_lists ? ", old lists kept aside" : ""),
                     [&b, old_lists](Setup& s) {
                       Standard(s);
                       for (std::size_t length = kFirst; length <= kLast; ++length) {
                         const std::string leaf(1, static_cast<char>('A' + length - kFirst));
                         if (old_lists) s.files[(length % 2 == 1 ? "" : "WORK/") + leaf] = "old\n";
                         s.runs.push_back(RunOf(b, "/A=" + DirectoryOf(length) + leaf + " /F"));
                         s.runs.back().launcher = true;
                       }
                     },
                     [&b, old_lists](const Outcome& o, Check& c) {
                       for (std::size_t length = kFirst; length <= kLast; ++length) {
                         const std::size_t i = length - kFirst;
                         const std::string leaf(1, static_cast<char>('A' + i));
                         const std::string which = Which(i) + "directory of " + std::to_string(length) + " bytes: ";
                         if (Fits(length))
                           ExpectListed(o.runs[i], b, which, c);
                         else
                           ExpectRefused(o.runs[i], b, DirectoryOf(length) + leaf, b.dos->path_not_found, which, c);
                         const std::string file = (length % 2 == 1 ? "" : "WORK/") + leaf;
                         c.Equal(Read(o, file),
                                 Fits(length) ? Lines(kSampleDirs) : old_lists ? "old\n" : "", which + file);
                       }
                       Names root = {"PB", "WORK"}, work;
                       for (std::size_t length = kFirst; length <= kLast; ++length)
                         if (old_lists || Fits(length))
                           (length % 2 == 1 ? root : work).push_back(std::string(1, static_cast<char>('A' + length - kFirst)));
                       std::sort(root.begin(), root.end());
                       ExpectEntries(o, "", root, c);
                       ExpectEntries(o, "WORK", work, c);
                     },
                     Where::kFreedosOnly, kDosboxShortPaths});
  }

  // JFREQ of every length near the limit: the control file, its
  // temporary names and its backup's are beside it.
  static const std::size_t kJfreqFirst = 112, kJfreqLast = 117;
  cases.push_back({"ZARLO.COM: JFREQ a few bytes under to a few over the limit",
                   [&b](Setup& s) {
                     Standard(s).files["JFFC.CTL"] = "old ctl\n";
                     s.files["WORK/JFFC.CTL"] = "old ctl\n";
                     for (std::size_t length = kJfreqFirst; length <= kJfreqLast; ++length) {
                       // DirectoryOf(length) without its last '\' names the
                       // directory itself.
                       const std::string dir = DirectoryOf(length);
                       s.runs.push_back(RunOf(b, "/R=JFREQ"));
                       s.runs.back().env = {{"JFREQ", dir.substr(0, dir.size() - 1)}};
                     }
                   },
                   [&b](const Outcome& o, Check& c) {
                     const std::string control = "D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0\n"
                                                 "D:\\FILES\\MUSIC\\  C:\\PB\\LISTS\\MUSIC.LST  0\n"
                                                 "E:\\SHARE\\  C:\\PB\\LISTS\\CD.LST  0\n"
                                                 "D:\\FILES\\NODES\\  C:\\PB\\LISTS\\NODES.LST  0\n";
                     // The last run that fits in each directory leaves its
                     // files; one that does not changes nothing.
                     std::map<std::string, bool> made;
                     for (std::size_t length = kJfreqFirst; length <= kJfreqLast; ++length) {
                       const std::size_t i = length - kJfreqFirst;
                       const std::string dir = DirectoryOf(length);
                       const std::string which = Which(i) + "JFREQ of " + std::to_string(length - 1) + " bytes: ";
                       if (Fits(length)) {
                         ExpectListed(o.runs[i], b, which, c);
                         made[length % 2 == 1 ? "" : "WORK/"] = true;
                       } else {
                         ExpectRefused(o.runs[i], b, dir + "JFFC.CTL", b.dos->path_not_found, which, c);
                       }
                     }
                     for (const char* where : {"", "WORK/"}) {
                       const bool listed = made[where];
                       c.Equal(Read(o, std::string(where) + "JFFC.CTL"), listed ? control : "old ctl\n",
                               std::string(where) + "JFFC.CTL");
                       // A second run in the same directory backs up the first's list.
                       c.True(!listed || Read(o, std::string(where) + "JFFC.BAK") == "old ctl\n" ||
                                  Read(o, std::string(where) + "JFFC.BAK") == control,
                              std::string(where) + "JFFC.BAK");
                     }
                   },
                   Where::kFreedosOnly, kDosboxShortPaths});
}

// ---------------------------------------------------------------------------
// The screen a usage screen leaves, in three text modes.

// Small programs for the text mode: INT 10h AX=0001h (40x25), AX=0003h
// (80x25), AX=0003h and AX=1112h (the 8x8 font: 80x50); then RET, which
// ends a .COM.
const std::string kMode40("\xB8\x01\x00\xCD\x10\xC3", 6);
const std::string kMode80("\xB8\x03\x00\xCD\x10\xC3", 6);
const std::string kMode50("\xB8\x03\x00\xCD\x10\xB8\x12\x11\x30\xDB\xCD\x10\xC3", 13);
// Every cell of B800:0000 to 8000 bytes as 'X' in yellow on blue (1Eh):
// mov ax,B800h; mov es,ax; xor di,di; mov cx,4000; mov ax,1E58h; cld;
// rep stosw; ret.
const std::string kFill("\xB8\x00\xB8\x8E\xC0\x31\xFF\xB9\xA0\x0F\xB8\x58\x1E\xFC\xF3\xAB\xC3", 17);

// The first `cells` cells of `screen` that are not a blank in `attribute`.
std::string NotBlank(const std::string& screen, std::size_t cells, int columns, unsigned char attribute) {
  if (screen.size() < cells * 2) return "the screen dump has " + std::to_string(screen.size()) + " bytes";
  std::string found;
  int shown = 0;
  for (std::size_t cell = 0; cell < cells && shown < 8; ++cell) {
    const auto character = static_cast<unsigned char>(screen[cell * 2]);
    const auto colour = static_cast<unsigned char>(screen[cell * 2 + 1]);
    if (character == ' ' && colour == attribute) continue;
    char text[80];
    std::snprintf(text, sizeof text, " row %zu column %zu: %02Xh in %02Xh;", cell / static_cast<std::size_t>(columns),
                  cell % static_cast<std::size_t>(columns), character, colour);
    found += text;
    ++shown;
  }
  return found;
}

// "80x25" as "S80X25.SCR".
std::string DumpName(const std::string& mode) {
  std::string name = "S" + mode + ".SCR";
  name[name.find('x')] = 'X';
  return name;
}

void AddScreenCases(std::vector<Case>& cases) {
  // The usage screen clears the whole text window first, in the colours at
  // the cursor, however many rows and columns the mode has; with standard
  // output redirected nothing else reaches the screen.
  struct Mode {
    const char* name;
    const char* program;  // on C:, or nullptr for the 80x25 mode the case starts in
    int columns, rows;
  };
  static const Mode kModes[] = {{"80x25", nullptr, 80, 25}, {"40x25", "MODE40.COM", 40, 25},
                                {"80x50", "MODE50.COM", 80, 50}};
  for (const Build* build : kBuilds) {
    const Build& b = *build;
    cases.push_back({std::string(b.program) + ": /? clears every cell of the text window in 80x25, 40x25 and 80x50",
                     [&b](Setup& s) {
                       s.files = {{"MODE40.COM", kMode40}, {"MODE80.COM", kMode80}, {"MODE50.COM", kMode50},
                                  {"FILL.COM", kFill}};
                       for (const Mode& mode : kModes) {
                         s.runs.push_back(RunOf(b, "/?"));
                         Run& run = s.runs.back();
                         if (mode.program != nullptr) run.before.push_back(std::string("C:\\") + mode.program);
                         run.before.push_back("C:\\FILL.COM");
                         run.after = {"X:\\SCRDUMP.COM C:\\" + DumpName(mode.name) + " " +
                                          std::to_string(mode.columns * mode.rows * 2),
                                      "C:\\MODE80.COM"};
                       }
                     },
                     [&b](const Outcome& o, Check& c) {
                       for (std::size_t i = 0; i < std::size(kModes); ++i) {
                         const Mode& mode = kModes[i];
                         const std::string which = Which(i) + mode.name + ": ";
                         ExpectRun(o.runs[i], 0, b, UsageScreen(b), c);
                         const std::string screen = Read(o, DumpName(mode.name));
                         const std::string wrong =
                             NotBlank(screen, static_cast<std::size_t>(mode.columns * mode.rows), mode.columns, 0x1E);
                         c.True(wrong.empty(), which + "cells not blank in 1Eh:" + wrong);
                       }
                     }});
  }
}

// ---------------------------------------------------------------------------
// Standard output on a character device that is not the console.

// `text` as a device in DOS's cooked mode passes it on: each tab as blanks
// up to the next multiple of 8 columns, counted from the last CR or LF.
std::string TabsExpanded(const std::string& text) {
  std::string out;
  std::size_t column = 0;
  for (const char c : text) {
    if (c == '\t') {
      do out += ' '; while (++column % 8 != 0);
      continue;
    }
    out += c;
    column = c == '\r' || c == '\n' ? 0 : column + 1;
  }
  return out;
}

void AddDeviceOutputCases(std::vector<Case>& cases) {
  const Build& b = kSpanish;
  // NUL takes every byte; the run is as complete as with a file, and its
  // summary is on the screen. PRN and AUX are whatever DOSBox makes them,
  // and are not run.
  cases.push_back({"ZARLO.COM: standard output to NUL: the lists and the summary as with a file",
                   [&b](Setup& s) {
                     Standard(s).files["REQUEST.LST"] = OldList();
                     s.runs = {RunOf(b), RunOf(b, "/R=XOR /A=\\X.LST"), RunOf(b, "/?"), RunOf(b, "/A=\\NODIR\\X")};
                     for (Run& run : s.runs) run.out_path = "NUL";
                   },
                   [&b](const Outcome& o, Check& c) {
                     for (const std::size_t i : {0, 1, 2}) c.Equal(o.runs[i].status, 0, Which(i) + "ERRORLEVEL");
                     for (const std::size_t i : {0, 1})
                       c.True(o.runs[i].screen.Row(0) == b.summary_all,
                              Which(i) + "the summary is not alone at the top\n" + o.runs[i].screen.Dump());
                     c.Equal(o.runs[3].status, 1, Which(3) + "ERRORLEVEL");
                     const std::string line = Shown(Format(b.create_error, "\\NODIR\\X", b.dos->path_not_found));
                     c.True(OnScreen(o.runs[3].screen, line), Which(3) + "not on the screen: " + line);
                     c.Equal(Read(o, "REQUEST.LST"), Lines(kSampleDirs), "REQUEST.LST");
                     c.Equal(Read(o, "WORK/REQUEST.BAK"), OldList(), "REQUEST.BAK");
                     c.Equal(Read(o, "X.LST"), "D:\\FILES\\UTIL\\\nD:\\FILES\\MUSIC\\\nD:\\FILES\\NODES\\\n", "X.LST");
                     c.Equal(Read(o, "REQ_CD.LST"), "E:\\SHARE\\\n", "REQ_CD.LST");
                     ExpectEntries(o, "", {"PB", "REQUEST.LST", "REQ_CD.LST", "WORK", "X.LST"}, c);
                   }});

  // COM1 is a character device that is not the console: standard output
  // there is a file's form, CR LF line ends, every byte; qemu sends the
  // serial port to a file. FreeDOS writes to a device in its cooked mode,
  // which turns each tab into blanks up to the next multiple of 8 columns.
  // Each run goes once to a file and once to COM1 or AUX; /F keeps the
  // lists the same for both.
  static const char* const kArgs[] = {"/R=XOR /A=\\X.LST /F", "/?", "/A=\\NODIR\\X"};
  cases.push_back({"ZARLO.COM: standard output to COM1 and AUX: every byte, as to a file",
                   [&b](Setup& s) {
                     Standard(s, EveryLength(200));
                     for (const char* args : kArgs) {
                       s.runs.push_back(RunOf(b, args));
                       s.runs.push_back(RunOf(b, args));
                       s.runs.back().out_path = s.runs.size() == 4 ? "AUX" : "COM1";
                     }
                   },
                   [&b](const Outcome& o, Check& c) {
                     const std::vector<AreaRow> rows = EveryLength(200);
                     ExpectRun(o.runs[0], 0, b, Lines(EchoOf(rows)) + UsageScreen(b) + Ending(), c);
                     ExpectRun(o.runs[2], 0, b, UsageScreen(b), c);
                     ExpectRun(o.runs[4], 1, b, Format(b.cannot_create, "\\NODIR\\X"), c);
                     for (std::size_t i = 1; i < o.runs.size(); i += 2)
                       c.Equal(o.runs[i].status, o.runs[i - 1].status, Which(i) + "ERRORLEVEL");
                     c.Equal(o.serial, TabsExpanded(o.runs[0].out + o.runs[2].out + o.runs[4].out),
                             "the bytes on COM1");
                     c.Equal(Read(o, "X.LST"), PlainList(rows, 0), "X.LST");
                     c.Equal(Read(o, "REQ_CD.LST"), PlainList(rows, 1), "REQ_CD.LST");
                     ExpectEntries(o, "", {"PB", "REQ_CD.LST", "WORK", "X.LST"}, c);
                   },
                   Where::kFreedosOnly, "DOSBox 0.74 has no serial port that writes to a file"});
}

// ---------------------------------------------------------------------------
// A device under the name of each file the run reads or makes.

// DEV.COM stays resident with a character device of its own, whose name
// the test puts at offset 2Fh: DOS then finds that device under the name
// in any directory, with any extension. The device takes every write and
// reads as empty. Assembled from:
//   mov ah,52h; int 21h; lea si,[bx+22h]          ; the NUL device's header
//   mov ax,es:[si]; mov [125h],ax; mov ax,es:[si+2]; mov [127h],ax
//   mov word es:[si],125h; mov es:[si+2],cs       ; NUL -> ours -> NUL's next
//   mov dx,16h; mov ax,3100h; int 21h             ; stay resident, 352 bytes
//   125h: dd 0; dw 8000h; dw 13Bh, 146h; db 'FILECFG '; 137h: dd 0
//   13Bh: mov cs:[137h],bx; mov cs:[139h],es; retf
//   146h: push ds; push bx; lds bx,cs:[137h]; mov word [bx+3],100h
//         cmp byte [bx+2],4; jne L; mov word [bx+12h],0
//   L:    pop bx; pop ds; retf
std::string DeviceProgram(const std::string& name) {
  static const unsigned char kCode[] = {
      0xb4, 0x52, 0xcd, 0x21, 0x8d, 0x77, 0x22, 0x26, 0x8b, 0x04, 0xa3, 0x25, 0x01, 0x26, 0x8b, 0x44,
      0x02, 0xa3, 0x27, 0x01, 0x26, 0xc7, 0x04, 0x25, 0x01, 0x26, 0x8c, 0x4c, 0x02, 0xba, 0x16, 0x00,
      0xb8, 0x00, 0x31, 0xcd, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3b, 0x01, 0x46, 0x01, 0x46,
      0x49, 0x4c, 0x45, 0x43, 0x46, 0x47, 0x20, 0x00, 0x00, 0x00, 0x00, 0x2e, 0x89, 0x1e, 0x37, 0x01,
      0x2e, 0x8c, 0x06, 0x39, 0x01, 0xcb, 0x1e, 0x53, 0x2e, 0xc5, 0x1e, 0x37, 0x01, 0xc7, 0x47, 0x03,
      0x00, 0x01, 0x80, 0x7f, 0x02, 0x04, 0x75, 0x05, 0xc7, 0x47, 0x12, 0x00, 0x00, 0x5b, 0x1f, 0xcb};
  std::string bytes(reinterpret_cast<const char*>(kCode), sizeof kCode);
  std::string padded = name;
  padded.resize(8, ' ');
  bytes.replace(0x2F, 8, padded);
  return bytes;
}

const char kDosboxDevices[] =
    "DOSBox keeps its own list of devices and never looks at the chain a resident program extends";

void AddDeviceNameCases(std::vector<Case>& cases) {
  const Build& b = kSpanish;
  // Each device takes the name of the files of one kind: FILECFG the area
  // file, JFFC the control file and its backup, REQ_CD XOR's second list,
  // REQUEST the plain backup request.bak (and REQUEST.LST, so the lists
  // have other names). The area file must be a file; a list is written to
  // the device in place, with nothing to back up; a backup cannot be a
  // device. OUT.LST is an old list.
  struct Device {
    const char* name;
    std::vector<std::string> args;
  };
  static const Device kDevices[] = {
      {"FILECFG", {"", "/R=XOR", "/R=JFREQ /D"}},
      {"JFFC", {"/R=JFREQ /F", "/R=JFREQ", "/R=JFREQ /D"}},
      {"REQ_CD", {"/R=XOR /A=\\OUT.LST", "/R=XOR /F"}},
      {"REQUEST", {"/A=\\OUT.LST", "/R=XOR /A=\\OUT.LST", "/A=\\OUT.LST /F", "/A=\\NEW.LST"}},
  };
  for (const Device& device : kDevices) {
    cases.push_back({std::string("ZARLO.COM: a device named ") + device.name + " under the names of the run's files",
                     [&b, &device](Setup& s) {
                       Standard(s).files["DEV.COM"] = DeviceProgram(device.name);
                       s.files["OUT.LST"] = OldList();
                       s.env.push_back({"JFREQ", "C:\\JF"});
                       s.directories = {"JF"};
                       for (const std::string& args : device.args) s.runs.push_back(RunOf(b, args));
                       s.runs[0].before = {"C:\\DEV.COM"};
                     },
                     [&b, &device](const Outcome& o, Check& c) {
                       const std::string name = device.name;
                       const std::string listed = Lines(kSampleEcho) + UsageScreen(b) + Ending();
                       const std::string xor_first = "D:\\FILES\\UTIL\\\nD:\\FILES\\MUSIC\\\nD:\\FILES\\NODES\\\n";
                       Names root = {"DEV.COM", "JF", "OUT.LST", "PB", "WORK"}, work;
                       std::string out_list = OldList();
                       if (name == "FILECFG") {
                         for (std::size_t i = 0; i < o.runs.size(); ++i) {
                           ExpectRun(o.runs[i], 1, b, Format(b.input_missing, "C:\\PB\\FILECFG.PRO") + UsageScreen(b),
                                     c);
                           const std::string line =
                               Shown(Format(b.open_error, "C:\\PB\\FILECFG.PRO", b.dos->access_denied));
                           c.True(OnScreen(o.runs[i].screen, line), Which(i) + "not on the screen: " + line);
                         }
                       } else if (name == "JFFC") {
                         for (std::size_t i = 0; i < o.runs.size(); ++i) ExpectRun(o.runs[i], 0, b, listed, c);
                       } else if (name == "REQ_CD") {
                         for (std::size_t i = 0; i < o.runs.size(); ++i) ExpectRun(o.runs[i], 0, b, listed, c);
                         out_list = xor_first;
                         work = {"REQUEST.BAK"};
                         c.Equal(Read(o, "WORK/REQUEST.BAK"), OldList(), "REQUEST.BAK");
                         c.Equal(Read(o, "REQUEST.LST"), xor_first, "REQUEST.LST");
                         root.push_back("REQUEST.LST");
                       } else {
                         for (const std::size_t i : {0, 1})
                           ExpectRefused(o.runs[i], b, "request.bak", b.reason_device, Which(i), c);
                         for (const std::size_t i : {2, 3}) ExpectRun(o.runs[i], 0, b, listed, c);
                         out_list = Lines(kSampleDirs);
                         c.Equal(Read(o, "NEW.LST"), Lines(kSampleDirs), "NEW.LST");
                         root.push_back("NEW.LST");
                       }
                       c.Equal(Read(o, "OUT.LST"), out_list, "OUT.LST");
                       std::sort(root.begin(), root.end());
                       ExpectEntries(o, "", root, c);
                       ExpectEntries(o, "WORK", work, c);
                       ExpectEntries(o, "JF", {}, c);
                     },
                     Where::kFreedosOnly, kDosboxDevices});
  }
}

}  // namespace

namespace {

void AddCornerCases(std::vector<Case>& cases) {
  AddWriterCases(cases);
  AddNameCases(cases);
  AddRootCases(cases);
  AddLengthCases(cases);
  AddScreenCases(cases);
  AddDeviceOutputCases(cases);
  AddDeviceNameCases(cases);
}

const dos_harness::Registration kRegistration(AddCornerCases);

}  // namespace
