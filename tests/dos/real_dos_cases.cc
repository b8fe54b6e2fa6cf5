// DOS cases as real DOS programs meet them: area files past the 16-bit
// sizes, the command tail as DOS passes it, standard handles the parent
// closed or redirected, lists named by drive or as a device, file dates,
// the allocation a run leaves; and what only a real kernel on a machine the
// test controls shows: Ctrl-C in the middle of a run and a drive that is
// not ready.
#include <ctime>
#include <string>
#include <vector>

#include "dos_suite.h"
#include "fat_image.h"

namespace {

using namespace dos_suite;
// The suite's samples, not test_util.h's (their fourth area is in CP437).
using dos_suite::kSampleAreas;
using dos_suite::kSampleDirs;
using dos_suite::kSampleEcho;
using dos_harness::Where;

const char kDosboxDates[] =
    "DOSBox 0.74 answers INT 21h AX=5701h (set a file's date and time) without setting them";
const char kDosboxDeletesReadOnly[] =
    "DOSBox 0.74 deletes a file with the read-only attribute (INT 21h AH=41h), on a disk image too";
const char kNeedsMonitor[] =
    "Ctrl-C needs a key pressed at a chosen moment, which only qemu's monitor does";
const char kNeedsEmptyDrive[] =
    "DOSBox has no drive that is not ready (a floppy drive with no disk)";

// Three thousand areas, every other one for XOR's second list: "Area 0"
// to "Area 999", then "Late 1000" to "Late 2999".
std::vector<AreaRow> LongRun() {
  std::vector<AreaRow> rows = ManyAreas(3000, 1);
  for (std::size_t i = 1000; i < rows.size(); ++i) rows[i].name = "Late " + std::to_string(i);
  return rows;
}

// An old list of 1 MB: copying it to the backup takes seconds.
std::string BigList() {
  std::string text;
  while (text.size() < 1024 * 1024) text += "D:\\OLD\\" + std::to_string(text.size()) + "\n";
  return text;
}

// A floppy whose root directory (64 entries) has room for one more file:
// an old list and 62 empty files.
std::map<std::string, std::string> FullRoot() {
  std::map<std::string, std::string> files = {{"REQUEST.LST", OldList()}};
  for (int i = 1; i <= 62; ++i) files["F" + std::to_string(i) + ".TXT"] = "";
  return files;
}

void AddCases(std::vector<Case>& cases) {
  const Build& b = kSpanish;

  // 32,768 and 65,536 bytes fall inside records 124 and 247: both sides of
  // each, and sizes well past them.
  static const int kAreaCounts[] = {123, 124, 150, 246, 247, 300, 1000};
  cases.push_back({"ZARLO.COM: area files on both sides of 32 KB and 64 KB list every area",
                   [&b](Setup& s) {
                     s.env = {{"PB", "C:\\PB"}};
                     for (const int count : kAreaCounts) {
                       const std::string dir = "P" + std::to_string(count);
                       s.files[dir + "/FILECFG.PRO"] = EncodeAreaFile(ManyAreas(count, 1));
                       s.runs.push_back(RunOf(b, "/A=\\L" + std::to_string(count) + ".LST"));
                       s.runs.back().env = {{"PB", "C:\\" + dir}};
                     }
                     s.runs.push_back(RunOf(b, "/R=XOR"));
                     s.runs.back().env = {{"PB", "C:\\P300"}};
                   },
                   [&b](const Outcome& o, Check& c) {
                     for (std::size_t i = 0; i < std::size(kAreaCounts); ++i) {
                       const model::Expected want = model::Expect(ManyAreas(kAreaCounts[i], 1));
                       const std::string name = "L" + std::to_string(kAreaCounts[i]) + ".LST";
                       ExpectRun(o.runs[i], 0, b, want.echo + UsageScreen(b) + texts::Frame(), c);
                       c.Equal(Read(o, name), want.main, name);
                     }
                     const model::Expected want = model::Expect(ManyAreas(300, 1), {model::Target::kXor});
                     ExpectRun(o.runs.back(), 0, b, want.echo + UsageScreen(b) + texts::Frame(), c);
                     c.Equal(Read(o, "REQUEST.LST"), want.main, "REQUEST.LST (XOR, 300 areas)");
                     c.Equal(Read(o, "REQ_CD.LST"), want.second, "REQ_CD.LST (XOR, 300 areas)");
                   }});

  // The launcher hands the tail over byte for byte: DOS programs split it
  // at blanks and tabs alike.
  struct Tail {
    const char* tail;
    const char* list;
    bool below_ten;
  };
  static const Tail kTails[] = {
      {"/N=10\t/A=\\TAB1.LST", "TAB1.LST", true},
      {"\t/A=\\TAB2.LST\t", "TAB2.LST", false},
      {"/N=10 \t /A=\\TAB3.LST\t\t", "TAB3.LST", true},
      {"\t\t/A=\\TAB4.LST \t/N=10", "TAB4.LST", true},
  };
  cases.push_back({"ZARLO.COM: tabs between the arguments of the command tail",
                   [&b](Setup& s) {
                     Standard(s);
                     for (const Tail& tail : kTails) {
                       s.runs.push_back(RunOf(b, tail.tail));
                       s.runs.back().launcher = true;
                     }
                   },
                   [&b](const Outcome& o, Check& c) {
                     for (std::size_t i = 0; i < std::size(kTails); ++i) {
                       const Tail& tail = kTails[i];
                       const Names echo = tail.below_ten ? Names{"Utilidades"} : kSampleEcho;
                       ExpectRun(o.runs[i], 0, b, Lines(echo) + UsageScreen(b) + texts::Frame(), c);
                       c.Equal(Read(o, tail.list), tail.below_ten ? "D:\\FILES\\UTIL\\\n" : Lines(kSampleDirs),
                               tail.list);
                       ExpectOnScreen(o.runs[i].screen, tail.below_ten ? Format(b.summary_below, 10u) : b.summary_all,
                                      0x07, c);
                     }
                     ExpectEntries(o, "", {"PB", "TAB1.LST", "TAB2.LST", "TAB3.LST", "TAB4.LST", "WORK"}, c);
                   }});

  // Standard error where the parent put it, a text stream there too; the
  // screen does not get the line then.
  cases.push_back({"ZARLO.COM: standard error redirected by the parent: the write error there, CR LF",
                   [&b](Setup& s) {
                     Standard(s, ManyAreas(300, 0));
                     s.floppy = fat::MakeImage(FullFloppyFiles());
                     s.cwd = "E:\\";
                     s.runs = {RunOf(b)};
                     s.runs[0].err_to_file = true;
                   },
                   [&b](const Outcome& o, Check& c) {
                     const RunResult& run = o.runs[0];
                     c.Equal(run.status, 1, "ERRORLEVEL");
                     const std::string error = Format(b.write_error, "\\REQUEST.LST", b.dos->Reason(texts::kDiskFull));
                     Check lines;
                     const std::string err = Canonical(b, run.err, lines);
                     for (const std::string& failure : lines.failures()) c.Fail("standard error: " + failure);
                     c.True(err.find(error + "\n") != std::string::npos,
                            "standard error lacks the write error line: " + error + "\n" + err);
                     c.True(ScreenText(run.screen).find(error) == std::string::npos,
                            "the write error on the screen too\n" + run.screen.Dump());
                     ExpectFloppy(o, FullFloppyFiles(), c);
                   }});

  // A full disk whose directory WORK is full too: the backup's copy needs
  // a new cluster for its entry. FreeDOS fails the create with its own
  // code 1Ch, which must read as a full disk, as a write cut short does.
  for (const Build* build : kBuilds) {
    const Build& lb = *build;
    std::map<std::string, std::string> files = {{"REQUEST.LST", "D:\\OLD\\\n"},
                                                {"BIG.DAT", std::string(310 * 512, 'x')}};
    for (int i = 1; i <= 14; ++i) files["WORK/F" + std::to_string(i) + ".TXT"] = "";
    cases.push_back({std::string(lb.program) + ": a full disk with no room for the backup's entry: the disk-full reason",
                     [&lb, files](Setup& s) {
                       Standard(s);
                       s.floppy = fat::MakeImage(files);
                       s.cwd = "E:\\WORK";
                       s.runs = {RunOf(lb)};
                     },
                     [&lb, files](const Outcome& o, Check& c) {
                       c.Equal(o.runs[0].status, 1, "ERRORLEVEL");
                       const std::string shown =
                           ScreenLine(Format(lb.create_error, "request.bak", lb.dos->Reason(texts::kDiskFull)));
                       c.True(OnScreen(o.runs[0].screen, shown), "not on the screen: " + shown + "\n" + o.runs[0].screen.Dump());
                       ExpectFiles(fat::ReadImage(*o.floppy),
                                   {{"REQUEST.LST", files.at("REQUEST.LST")}, {"BIG.DAT", files.at("BIG.DAT")}}, "E:", c);
                     },
                     Where::kFreedosOnly,
                     "DOSBox's FAT driver answers a create in a full directory with 02h, file not found"});
  }

  // A parent that closed handle 1 or 2: the files the run opens must not
  // take those numbers, or the echo and the error lines would land in them.
  struct Closed {
    int handle;
    const char* args;
    const char* list;
  };
  static const Closed kClosed[] = {
      {1, "", "REQUEST.LST"},
      {2, "/A=\\TWO.LST", "TWO.LST"},
      {1, "/R=XOR /A=\\XOR1.LST", "XOR1.LST"},
      {2, "/R=JFREQ", "JF/JFFC.CTL"},
  };
  cases.push_back({"ZARLO.COM: a parent that closed standard output or standard error",
                   [&b](Setup& s) {
                     Standard(s).files["REQUEST.LST"] = OldList();
                     s.env.push_back({"JFREQ", "C:\\JF"});
                     s.files["JF/JFFC.CTL"] = "old ctl\n";
                     s.files["P300/FILECFG.PRO"] = EncodeAreaFile(ManyAreas(300, 0));
                     s.floppy = fat::MakeImage({{"FULL.LST", OldList()},
                                                {"FILL.BIN", std::string(310 * 512, 'F')}});
                     for (const Closed& closed : kClosed) {
                       s.runs.push_back(RunOf(b, closed.args));
                       s.runs.back().closed_handle = closed.handle;
                     }
                     // A failing run without standard error: nothing changed.
                     s.runs.push_back(RunOf(b, "/A=E:\\FULL.LST"));
                     s.runs.back().closed_handle = 2;
                     s.runs.back().env = {{"PB", "C:\\P300"}};
                   },
                   [&b](const Outcome& o, Check& c) {
                     for (std::size_t i = 0; i < std::size(kClosed); ++i) {
                       const std::string which = Which(i);
                       c.Equal(o.runs[i].status, 0, which + "ERRORLEVEL");
                       if (kClosed[i].handle == 2)
                         c.Equal(Canonical(b, o.runs[i].out, c), Lines(kSampleEcho) + UsageScreen(b) + texts::Frame(),
                                 which + "standard output");
                       else
                         c.Equal(o.runs[i].out, "", which + "standard output (closed)");
                       c.True(o.runs[i].screen.Find(b.summary_all) >= 0,
                              which + "no summary on the screen\n" + o.runs[i].screen.Dump());
                     }
                     c.Equal(Read(o, "REQUEST.LST"), Lines(kSampleDirs), "REQUEST.LST");
                     c.Equal(Read(o, "WORK/REQUEST.BAK"), OldList(), "REQUEST.BAK");
                     c.Equal(Read(o, "TWO.LST"), Lines(kSampleDirs), "TWO.LST");
                     c.Equal(Read(o, "XOR1.LST"),
                             Lines({"D:\\FILES\\UTIL\\", "D:\\FILES\\MUSIC\\", "D:\\FILES\\NODES\\"}), "XOR1.LST");
                     c.Equal(Read(o, "REQ_CD.LST"), "E:\\SHARE\\\n", "REQ_CD.LST");
                     c.Equal(Read(o, "JF/JFFC.BAK"), "old ctl\n", "JFFC.BAK");
                     c.Equal(Read(o, "JF/JFFC.CTL"),
                             "D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0\n"
                             "D:\\FILES\\MUSIC\\  C:\\PB\\LISTS\\MUSIC.LST  0\n"
                             "E:\\SHARE\\  C:\\PB\\LISTS\\CD.LST  0\n"
                             "D:\\FILES\\NODES\\  C:\\PB\\LISTS\\NODES.LST  0\n",
                             "JFFC.CTL");
                     c.Equal(Read(o, "PB/FILECFG.PRO"), EncodeAreaFile(kSampleAreas), "FILECFG.PRO");
                     ExpectEntries(o, "", {"JF", "P300", "PB", "REQUEST.LST", "REQ_CD.LST", "TWO.LST", "WORK",
                                           "XOR1.LST"}, c);
                     c.Equal(o.runs.back().status, 1, "failing run: ERRORLEVEL");
                     ExpectFloppy(o, {{"FULL.LST", OldList()}, {"FILL.BIN", std::string(310 * 512, 'F')}}, c);
                   }});

  // F:OUT.LST is OUT.LST in F:'s current directory, which need not be its
  // root; the backup is a copy on C:, the temporary file beside the list.
  cases.push_back({"ZARLO.COM: a list named with a drive and no backslash",
                   [&b](Setup& s) {
                     Standard(s).drive_f = std::map<std::string, std::string>{
                         {"OUT.LST", OldList()}, {"SUB/OUT.LST", "old in sub\n"}};
                     s.directories = {"OTHER"};
                     s.runs = {RunOf(b, "/A=F:OUT.LST"), RunOf(b, "/A=F:OUT.LST"), RunOf(b, "/A=F:NEW.LST")};
                     s.runs[1].before = {"cd F:\\SUB", "cd \\OTHER"};
                   },
                   [&b](const Outcome& o, Check& c) {
                     for (const RunResult& run : o.runs)
                       ExpectRun(run, 0, b, Lines(kSampleEcho) + UsageScreen(b) + texts::Frame(), c);
                     c.Equal(ReadFile(o.f_dir + "/OUT.LST"), Lines(kSampleDirs), "F:\\OUT.LST");
                     c.Equal(ReadFile(o.f_dir + "/SUB/OUT.LST"), Lines(kSampleDirs), "F:\\SUB\\OUT.LST");
                     c.Equal(ReadFile(o.f_dir + "/SUB/NEW.LST"), Lines(kSampleDirs), "F:\\SUB\\NEW.LST");
                     c.Equal(Joined(dos_harness::Entries(o.f_dir)), Joined({"OUT.LST", "SUB"}), "entries of F:\\");
                     c.Equal(Joined(dos_harness::Entries(o.f_dir + "/SUB")), Joined({"NEW.LST", "OUT.LST"}),
                             "entries of F:\\SUB");
                     c.Equal(Read(o, "WORK/REQUEST.BAK"), OldList(), "C:\\WORK\\REQUEST.BAK");
                     c.Equal(Read(o, "OTHER/REQUEST.BAK"), "old in sub\n", "C:\\OTHER\\REQUEST.BAK");
                     ExpectEntries(o, "WORK", {"REQUEST.BAK"}, c);
                     ExpectEntries(o, "OTHER", {"REQUEST.BAK"}, c);
                   }});

  // A device is written where it is: opened for writing, never renamed,
  // never backed up.
  cases.push_back({"ZARLO.COM: lists that are devices (CON, NUL) are written",
                   [&b](Setup& s) {
                     Standard(s);
                     s.runs = {RunOf(b, "/A=CON"), RunOf(b, "/A=NUL"), RunOf(b, "/R=XOR /A=con")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     for (const RunResult& run : o.runs)
                       ExpectRun(run, 0, b, Lines(kSampleEcho) + UsageScreen(b) + texts::Frame(), c);
                     for (const std::string& dir : kSampleDirs)
                       c.True(OnScreen(o.runs[0].screen, dir),
                              "the list on CON lacks " + dir + "\n" + o.runs[0].screen.Dump());
                     c.True(OnScreen(o.runs[2].screen, "D:\\FILES\\NODES\\"),
                            "the XOR list on CON\n" + o.runs[2].screen.Dump());
                     c.Equal(Read(o, "REQ_CD.LST"), "E:\\SHARE\\\n", "REQ_CD.LST");
                     ExpectEntries(o, "", {"PB", "REQ_CD.LST", "WORK"}, c);
                     ExpectEntries(o, "WORK", {}, c);
                   }});

  // JFREQ=\ and JFREQ=C:\: the doubled separator names the root.
  cases.push_back({"ZARLO.COM: JFreq in a drive's root",
                   [&b](Setup& s) {
                     Standard(s).files["JFFC.CTL"] = "old ctl\n";
                     s.files["JFFC.BAK"] = "old bak\n";
                     s.runs = {RunOf(b, "/R=JFREQ"), RunOf(b, "/R=JFREQ /D")};
                     s.runs[0].env = {{"JFREQ", "\\"}};
                     s.runs[1].env = {{"JFREQ", "C:\\"}};
                   },
                   [&b](const Outcome& o, Check& c) {
                     for (const RunResult& run : o.runs)
                       ExpectRun(run, 0, b, Lines(kSampleEcho) + UsageScreen(b) + texts::Frame(), c);
                     c.Equal(Read(o, "JFFC.CTL"),
                             "D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0\n"
                             "D:\\FILES\\MUSIC\\  C:\\PB\\LISTS\\MUSIC.LST  65534\n"
                             "E:\\SHARE\\  C:\\PB\\LISTS\\CD.LST  100\n"
                             "D:\\FILES\\NODES\\  C:\\PB\\LISTS\\NODES.LST  32768\n",
                             "C:\\JFFC.CTL");
                     c.Equal(Read(o, "JFFC.BAK"),
                             "D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0\n"
                             "D:\\FILES\\MUSIC\\  C:\\PB\\LISTS\\MUSIC.LST  0\n"
                             "E:\\SHARE\\  C:\\PB\\LISTS\\CD.LST  0\n"
                             "D:\\FILES\\NODES\\  C:\\PB\\LISTS\\NODES.LST  0\n",
                             "C:\\JFFC.BAK (the first run's list)");
                     ExpectEntries(o, "", {"JFFC.BAK", "JFFC.CTL", "PB", "WORK"}, c);
                     ExpectEntries(o, "WORK", {}, c);
                   }});

  // An old backup that cannot be deleted (read-only): the run fails naming
  // the backup, and every file is as it was.
  cases.push_back({"ZARLO.COM: a backup that cannot be deleted: nothing changed",
                   [&b](Setup& s) {
                     Standard(s).env.push_back({"JFREQ", "E:"});
                     s.floppy = fat::MakeImage({{"REQUEST.LST", OldList()},
                                                {"REQUEST.BAK", "older backup\n"},
                                                {"JFFC.CTL", "old ctl\n"},
                                                {"JFFC.BAK", "old bak\n"}},
                                               {"REQUEST.BAK", "JFFC.BAK"});
                     s.cwd = "E:\\";
                     s.runs = {RunOf(b), RunOf(b, "/R=JFREQ")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     ExpectRun(o.runs[0], 1, b, Lines(kSampleEcho) + Format(b.cannot_create, "request.bak"), c);
                     ExpectRun(o.runs[1], 1, b, Lines(kSampleEcho) + Format(b.cannot_create, "E:\\JFFC.BAK"), c);
                     ExpectFloppy(o, {{"REQUEST.LST", OldList()}, {"REQUEST.BAK", "older backup\n"},
                                      {"JFFC.CTL", "old ctl\n"}, {"JFFC.BAK", "old bak\n"}}, c);
                   },
                   Where::kFreedosOnly, kDosboxDeletesReadOnly});

  // The backup is the old list with its date and time, as a DOS copy
  // keeps them; the new list has the time of the run.
  static const std::time_t kListTime = Utc(2001, 2, 3, 4, 5, 6);
  static const std::time_t kControlTime = Utc(2010, 11, 12, 13, 14, 16);
  cases.push_back({"ZARLO.COM: REQUEST.BAK and JFFC.BAK on a hard disk keep the old lists' dates and times",
                   [&b](Setup& s) {
                     Standard(s).files["REQUEST.LST"] = OldList();
                     s.files["JF/JFFC.CTL"] = "old ctl\n";
                     s.times = {{"REQUEST.LST", kListTime}, {"JF/JFFC.CTL", kControlTime}};
                     s.env.push_back({"JFREQ", "C:\\JF"});
                     s.runs = {RunOf(b), RunOf(b, "/R=JFREQ")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     for (const RunResult& run : o.runs)
                       ExpectRun(run, 0, b, Lines(kSampleEcho) + UsageScreen(b) + texts::Frame(), c);
                     c.Equal(Read(o, "WORK/REQUEST.BAK"), OldList(), "REQUEST.BAK");
                     c.Equal(Read(o, "JF/JFFC.BAK"), "old ctl\n", "JFFC.BAK");
                     c.Equal(ShownTime(dos_harness::FileTime(o.c_dir + "/WORK/REQUEST.BAK")), ShownTime(kListTime),
                             "REQUEST.BAK's date and time");
                     c.Equal(ShownTime(dos_harness::FileTime(o.c_dir + "/JF/JFFC.BAK")), ShownTime(kControlTime),
                             "JFFC.BAK's date and time");
                     c.True(dos_harness::FileTime(o.c_dir + "/REQUEST.LST") > kControlTime,
                            "REQUEST.LST has an old time: " + ShownTime(dos_harness::FileTime(o.c_dir + "/REQUEST.LST")));
                   },
                   Where::kFreedosOnly, kDosboxDates});

  // Real DOS writes a file's size into its directory entry when the file is
  // closed: a temporary file renamed or deleted while still open would
  // leave a list of the wrong size or clusters that belong to no file.
  cases.push_back({"ZARLO.COM: temporary files are closed before they are renamed or deleted",
                   [&b](Setup& s) {
                     Standard(s).files["P300/FILECFG.PRO"] = EncodeAreaFile(ManyAreas(300, 0));
                     s.floppy = fat::MakeImage({{"REQUEST.LST", std::string(700, 'L')},
                                                {"REQUEST.BAK", "older backup\n"},
                                                {"FILL.BIN", std::string(303 * 512, 'F')}});
                     s.cwd = "E:\\";
                     // Renamed: a new list without a backup (/F), then one
                     // with a backup; deleted: a list that does not fit.
                     s.runs = {RunOf(b, "/F"), RunOf(b), RunOf(b)};
                     s.runs[1].env = {{"PB", "C:\\P300"}};
                     s.runs[2].env = {{"PB", "C:\\PB"}};
                   },
                   [&b](const Outcome& o, Check& c) {
                     ExpectRun(o.runs[0], 0, b, Lines(kSampleEcho) + UsageScreen(b) + texts::Frame(), c);
                     c.Equal(o.runs[1].status, 1, "run 2 (disk full): ERRORLEVEL");
                     c.Equal(o.runs[2].status, 0, "run 3: ERRORLEVEL");
                     ExpectFloppy(o, {{"REQUEST.LST", Lines(kSampleDirs)}, {"REQUEST.BAK", Lines(kSampleDirs)},
                                      {"FILL.BIN", std::string(303 * 512, 'F')}}, c);
                   }});

  // A root directory with room for the first XOR list's temporary file and
  // not for the second's: the run fails while the first is open, and
  // leaves every file as it found it.
  cases.push_back({"ZARLO.COM: a full root directory refuses the second XOR list, every file as found",
                   [&b](Setup& s) {
                     Standard(s);
                     s.floppy = fat::MakeImage(FullRoot());
                     s.cwd = "E:\\";
                     s.runs = {RunOf(b, "/R=XOR")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     ExpectRun(o.runs[0], 1, b, Format(b.cannot_create, "\\REQ_CD.LST"), c);
                     ExpectFloppy(o, FullRoot(), c);
                   }});

  // Ctrl-C while the names scroll by: the run ends with status 1 and leaves
  // every file as it found it. The key is pressed once a name of the later
  // two thirds ("Late ...") is on the screen, which takes a second or two
  // of scrolling to go by.
  cases.push_back({"ZARLO.COM: Ctrl-C during a long run: status 1, every file as found",
                   [&b](Setup& s) {
                     Standard(s, LongRun()).files["REQUEST.LST"] = OldList();
                     s.files["WORK/REQUEST.BAK"] = "older backup\n";
                     s.files["REQ_CD.LST"] = "old cd\n";
                     s.files["JF/JFFC.CTL"] = "old ctl\n";
                     s.files["JF/JFFC.BAK"] = "old bak\n";
                     s.env.push_back({"JFREQ", "C:\\JF"});
                     for (const char* args : {"", "/R=XOR", "/R=JFREQ /D"}) {
                       s.runs.push_back(RunOf(b, args));
                       s.runs.back().to_screen = true;
                       s.runs.back().ctrl_c_on = "Late ";
                     }
                     // BREAK ON: DOS looks for Ctrl-C at every call, not only
                     // at the console's.
                     s.runs.push_back(s.runs[0]);
                     s.runs.back().before = {"break on"};
                     s.runs.push_back(RunOf(b, "/?"));
                     s.runs.back().before = {"break off"};
                   },
                   [&b](const Outcome& o, Check& c) {
                     const std::string last = LongRun().back().name;
                     for (std::size_t i = 0; i + 1 < o.runs.size(); ++i) {
                       const std::string which = Which(i);
                       c.True(o.runs[i].ctrl_c_sent, which + "Ctrl-C was never pressed");
                       c.True(!o.runs[i].ctrl_c_after_end, which + "Ctrl-C came after the run's end");
                       c.Equal(o.runs[i].status, 1, which + "ERRORLEVEL");
                       c.True(o.runs[i].screen.Find(last) < 0,
                              which + "the run went on to its end\n" + o.runs[i].screen.Dump());
                     }
                     ExpectRun(o.runs.back(), 0, b, UsageScreen(b), c);
                     c.Equal(Read(o, "REQUEST.LST"), OldList(), "REQUEST.LST");
                     c.Equal(Read(o, "WORK/REQUEST.BAK"), "older backup\n", "REQUEST.BAK");
                     c.Equal(Read(o, "REQ_CD.LST"), "old cd\n", "REQ_CD.LST");
                     c.Equal(Read(o, "JF/JFFC.CTL"), "old ctl\n", "JFFC.CTL");
                     c.Equal(Read(o, "JF/JFFC.BAK"), "old bak\n", "JFFC.BAK");
                     ExpectEntries(o, "", {"JF", "PB", "REQUEST.LST", "REQ_CD.LST", "WORK"}, c);
                     ExpectEntries(o, "WORK", {"REQUEST.BAK"}, c);
                     ExpectEntries(o, "JF", {"JFFC.BAK", "JFFC.CTL"}, c);
                     ExpectEntries(o, "PB", {"FILECFG.PRO"}, c);
                   },
                   Where::kFreedosOnly, kNeedsMonitor});

  // Ctrl-C at the end of the scan, with BREAK ON so that DOS looks for it
  // at every call, mostly while a large old list is copied to the backup
  // and the lists are put in place: wherever the key lands, the lists and
  // the backup are all as found or all as a complete run leaves them.
  static const char* const kLateArgs[] = {"", "/R=XOR"};
  for (const char* args : kLateArgs) {
    const bool xor_target = *args != '\0';
    cases.push_back({std::string("ZARLO.COM: Ctrl-C while the lists are put in place") +
                         (xor_target ? " (XOR)" : "") + ": the old state or the new, never a mix",
                     [&b, args](Setup& s) {
                       Standard(s, LongRun()).files["REQUEST.LST"] = BigList();
                       s.files["WORK/REQUEST.BAK"] = "older backup\n";
                       s.files["REQ_CD.LST"] = "old cd\n";
                       s.runs = {RunOf(b, args)};
                       s.runs[0].to_screen = true;
                       s.runs[0].before = {"break on"};
                       // The echo reaches the screen a block at a time: the
                       // names from 2800 on are there once the last block
                       // before the commit is, and stay while it runs.
                       s.runs[0].ctrl_c_on = "Late 28";
                     },
                     [xor_target](const Outcome& o, Check& c) {
                       const RunResult& run = o.runs[0];
                       c.True(run.ctrl_c_sent, "Ctrl-C was never pressed");
                       c.Equal(run.status, run.ctrl_c_after_end ? 0 : 1, "ERRORLEVEL");
                       const model::Expected want =
                           model::Expect(LongRun(), {xor_target ? model::Target::kXor : model::Target::kPlain});
                       const std::string now = Read(o, "REQUEST.LST") + "|" + Read(o, "WORK/REQUEST.BAK") + "|" +
                                               Read(o, "REQ_CD.LST");
                       const std::string old_state = BigList() + "|older backup\n|old cd\n";
                       const std::string new_state =
                           want.main + "|" + BigList() + "|" + (xor_target ? want.second : "old cd\n");
                       c.True(now == old_state || now == new_state,
                              "REQUEST.LST, REQUEST.BAK and REQ_CD.LST are neither as found nor as a complete "
                              "run leaves them (sizes " + std::to_string(Read(o, "REQUEST.LST").size()) + ", " +
                                  std::to_string(Read(o, "WORK/REQUEST.BAK").size()) + ", " +
                                  std::to_string(Read(o, "REQ_CD.LST").size()) + ")");
                       ExpectEntries(o, "", {"PB", "REQUEST.LST", "REQ_CD.LST", "WORK"}, c);
                       ExpectEntries(o, "WORK", {"REQUEST.BAK"}, c);
                       std::printf("  Ctrl-C at the end of the scan%s: status %d, %s\n", xor_target ? " (XOR)" : "",
                                   run.status,
                                   run.ctrl_c_after_end ? "the key came after the run"
                                   : now == old_state  ? "every file as found"
                                                       : "the new lists in place");
                     },
                     Where::kFreedosOnly, kNeedsMonitor});
  }

  // B: is a floppy drive with no disk: every access is a critical error,
  // which must fail the call at once; "Abort, Retry, Fail?" would wait for
  // a key (the harness stops a machine that asks).
  cases.push_back({"ZARLO.COM: a drive that is not ready fails the run without a question",
                   [&b](Setup& s) {
                     Standard(s).files["REQUEST.LST"] = OldList();
                     s.runs = {RunOf(b, "/A=B:\\OUT.LST"), RunOf(b, "/A=B:OUT.LST"), RunOf(b, "/R=JFREQ"),
                               RunOf(b)};
                     s.runs[2].env = {{"JFREQ", "B:"}};
                     s.runs[3].env = {{"PB", "B:\\PB"}};
                   },
                   [&b](const Outcome& o, Check& c) {
                     ExpectRun(o.runs[0], 1, b, Format(b.cannot_create, "B:\\OUT.LST"), c);
                     ExpectRun(o.runs[1], 1, b, Format(b.cannot_create, "B:OUT.LST"), c);
                     ExpectRun(o.runs[2], 1, b, Format(b.cannot_create, "B:\\JFFC.CTL"), c);
                     ExpectRun(o.runs[3], 1, b, Format(b.input_missing, "B:\\PB\\FILECFG.PRO") + UsageScreen(b), c);
                     c.Equal(Read(o, "REQUEST.LST"), OldList(), "REQUEST.LST");
                     ExpectEntries(o, "", {"PB", "REQUEST.LST", "WORK"}, c);
                     ExpectEntries(o, "WORK", {}, c);
                   },
                   Where::kFreedosOnly, kNeedsEmptyDrive});
}

const dos_harness::Registration kRegistration(AddCases);

}  // namespace
