// The DOS end-to-end suite: ZARLO.COM and ZARLOEN.COM run in headless
// DOSBox, or on FreeDOS under qemu, on configurations built here.
//
//   zarlo_dos_suite PROGRAM_DIR [--freedos] [-v] [-t SECONDS] [-k TEXT]
//
// PROGRAM_DIR holds the DOS build's .COM files. --freedos boots the floppy
// that ZARLO_FREEDOS_IMAGE names (.img or .img.gz) in qemu-system-i386, its
// disks made with mtools; without the variable the FreeDOS cases are
// skipped with the reason and the status is 77, without the tools the run
// fails. Prints a line per failed case (-v: per case)
// and closes with "BACKEND: N passed, N failed"; the status is 1 when any
// case failed. Each DOSBox instance (each FreeDOS boot) is stopped after
// SECONDS (120; 90 for a boot). -k runs only the cases whose label holds TEXT.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "commit_cases.h"
#include "dos_suite.h"
#include "fat_image.h"
#include "expected_texts.h"
#include "test_util.h"

namespace dos_suite {

// ---------------------------------------------------------------------------
// The programs and the texts they show (expected_texts.h).

const Build kSpanish(texts::kSpanish, texts::kSpanishDos, "ZARLO.COM", "ZARLOT.COM");
const Build kEnglish(texts::kEnglish, texts::kEnglishDos, "ZARLOEN.COM", "ZARLOENT.COM");
// AddSuiteCases walks this array to add the shared cases once per program. The elements are
// pointers to the two constants above, so a case can hold a reference to its Build long after the
// function that added it has returned.
const Build* const kBuilds[2] = {&kSpanish, &kEnglish};

// Standard output as a DOS text stream must be: every line feed preceded
// by a carriage return and no other carriage return. Returns the text with
// LF line ends and the build stamp replaced by its mark.
std::string Canonical(const Build& build, const std::string& out, Check& check) {
  // The check reports each faulty line end but goes on, so one run shows them all and the text
  // comparison still takes place. For "a\r\nb\n" it records a failure at byte 4, whose neighbour
  // before it is 'b', and passes "a\nb\n" on.
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The test for the end of the output comes first: a CR as the last byte is a lone one, and
    // out[i + 1] must not be read there.
    if (out[i] == '\r') {
      if (i + 1 >= out.size() || out[i + 1] != '\n') check.Fail("standard output: lone CR at " + std::to_string(i));
      // A CR is dropped whether it was paired or not, which leaves bare LF line ends, the form the
      // expected texts are written in.
      continue;
    }
    if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r'))
      check.Fail("standard output: LF without CR at byte " + std::to_string(i));
    text += out[i];
  }
  return texts::Canonical(build, text);
}

// ---------------------------------------------------------------------------
// Configurations.

// The sample configuration (test_util.h) with its fourth area named in
// CP437: 0xA3 is u acute, which the screen shows as it is.
const AreaRow kMusicArea = {"M\xA3sica", "C:\\PB\\LISTS\\MUSIC.LST", "D:\\FILES\\MUSIC\\", 65534, 0};
// The leading :: is needed: inside this namespace the plain name would mean the vector being
// initialised here. The lambda copies the shared rows and swaps row 3 before the constant is
// fixed.
const std::vector<AreaRow> kSampleAreas = [] {
  std::vector<AreaRow> rows = ::kSampleAreas;
  rows[3] = kMusicArea;
  return rows;
}();
// The music area is row 3 of the configuration but entry 1 of the echo and of the directory list,
// because those hold just the areas that get listed. A change to the sample's rows has to be
// carried into these indices too.
const Names kSampleEcho = {::kSampleEcho[0], kMusicArea.name, ::kSampleEcho[2], ::kSampleEcho[3]};
const Names kSampleDirs = {::kSampleDirs[0], kMusicArea.filepath, ::kSampleDirs[2], ::kSampleDirs[3]};

// Shaped like a real BBS's configuration: an empty first slot, then areas
// on drive J: with their FILES.BBS, all at level 0.
std::vector<AreaRow> RealShapedAreas() {
  // The result has 17 rows: the empty slot at index 0 and one for each of the 16 names below.
  std::vector<AreaRow> rows = {{"", "", "", 0, 0}};
  for (const char* name : {"ARCHIVER", "BBSUTIL", "DOORGAME", "DOORS", "ECHOTOSS", "FIDOUTIL",
                           "INFO", "MAILER", "OFFLINE", "PB-NL", "PB_BETA", "PEX", "PROBOARD",
                           "TERMINAL", "UTILS", "UPLOADS"}) {
    // The directory is stored without a closing backslash, for instance J:\PROBOARD\FILES\INFO
    // with the list J:\PROBOARD\FILES\INFO\FILES.BBS. The example area below has the backslash, so
    // the two configurations cover both forms.
    const std::string dir = std::string("J:\\PROBOARD\\FILES\\") + name;
    rows.push_back({name, dir + "\\FILES.BBS", dir, 0, 0});
  }
  return rows;
}

// The one-area example a BBS ships: level 10, a directory ending in '\'.
const std::vector<AreaRow> kExampleArea = {
    {"Example File Area", "C:\\PB\\FILES\\EXAMPLE\\FILES.BBS", "C:\\PB\\FILES\\EXAMPLE\\", 10, 0}};

// Builds `count` areas whose levels cycle through 0 to 49. Rows with an odd index carry `type`,
// those with an even one carry 0. The 60-letter directory makes each path at least 71 characters
// long, so the size of the resulting list can be set through `count`: 300 rows come to 21,790
// bytes of paths before line ends.
std::vector<AreaRow> ManyAreas(int count, std::int8_t type) {
  std::vector<AreaRow> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back({"Area " + std::to_string(i), "C:\\PB\\L\\" + std::to_string(i) + ".LST",
                    "D:\\FILES\\" + std::string(60, 'D') + "\\" + std::to_string(i),
                    static_cast<std::uint16_t>(i % 50), static_cast<std::int8_t>(i % 2 ? type : 0)});
  return rows;
}

// A text that no run produces. Finding it later in a list shows that the list was left alone;
// finding it in a backup shows that the backup was made from the list that stood there before.
std::string OldList() { return "OLD\\LIST\\LINE\n"; }

// The two short files take one 512-byte cluster each and the filler 309, together 311 of the
// floppy's 313. That leaves 1,024 bytes, far less than the list of a large configuration needs.
std::map<std::string, std::string> FullFloppyFiles() {
  return {{"REQUEST.LST", OldList()},
          {"REQUEST.BAK", "older backup\n"},
          {"FILL.BIN", std::string(309 * 512, 'F')}};
}

// A case's default setup: FILECFG.PRO holding `rows`, PB set, the runs
// in C:\WORK.
Setup& Standard(Setup& setup, const std::vector<AreaRow>& rows) {
  // Only this one entry of the file map is set, so files added before the call stay.
  // EncodeAreaFile turns the rows into the bytes of the configuration file.
  setup.files["PB/FILECFG.PRO"] = EncodeAreaFile(rows);
  // The environment is assigned, not extended. A case that needs more variables adds them after
  // this call, and one that needs PB unset clears or replaces the list after it.
  setup.env = {{"PB", "C:\\PB"}};
  return setup;
}

// The remaining fields keep their defaults, so the run has its standard output sent to the
// harness's file and starts on a cleared screen. Cases change single fields afterwards.
Run RunOf(const Build& build, const std::string& args) {
  Run run;
  run.program = build.program;
  run.args = args;
  return run;
}

// `path` is relative to C:'s root and uses the host's forward slashes, as in "WORK/REQUEST.BAK".
std::string Read(const Outcome& outcome, const std::string& path) {
  return ReadFile(outcome.c_dir + "/" + path);
}

// Turns a list of names into one string, so that two lists can be compared and shown with a single
// Equal. {"PB", "WORK"} becomes "{PB WORK}" and an empty list "{}".
std::string Joined(const Names& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return "{" + text + "}";
}

// Compares the complete contents of a directory, so a leftover temporary file fails the case just
// as a missing file does. `expected` must be in the sorted order of Entries: REQUEST.LST goes
// before REQ_CD.LST, since 'U' sorts before '_'.
void ExpectEntries(const Outcome& outcome, const std::string& dir, const Names& expected, Check& check) {
  // An empty `dir` stands for the root of C: and adds no slash to the host path.
  check.Equal(Joined(dos_harness::Entries(outcome.c_dir + (dir.empty() ? "" : "/" + dir))),
              Joined(expected), "entries of C:\\" + dir);
}

// Runs are counted from 0 in the code and from 1 in messages: Which(0) gives "run 1: ".
std::string Which(std::size_t index) { return "run " + std::to_string(index + 1) + ": "; }

// Gives a marker text for an absent file, so that a comparison tells it apart from an empty one.
// The marker is static because the function returns a reference, which must stay valid after the
// return; a found file's reference is valid as long as `files` is.
const std::string& FileOf(const Files& files, const std::string& name) {
  static const std::string none = "(missing)";
  const auto found = files.find(name);
  return found == files.end() ? none : found->second;
}

// The names are compared first, which catches files that should not be there. The contents are
// then compared for the expected files, where an absent one shows up as the marker of FileOf.
void ExpectFiles(const Files& found, const Files& expected, const std::string& where, Check& check) {
  Names names, wanted;
  for (const auto& entry : found) names.push_back(entry.first);
  for (const auto& entry : expected) wanted.push_back(entry.first);
  check.Equal(Joined(names), Joined(wanted), "files on " + where);
  for (const auto& [name, bytes] : expected) check.Equal(FileOf(found, name), bytes, where + "\\" + name);
}

// Usable only in a case that set Setup::floppy, since the optional is dereferenced without a test.
// The allocation is checked as well as the files, because files can read back correctly while the
// disk's allocation is damaged; an empty string from AllocationProblem means that no problem was
// found.
void ExpectFloppy(const Outcome& outcome, const Files& expected, Check& check) {
  ExpectFiles(fat::ReadImage(*outcome.floppy), expected, "E:", check);
  check.Equal(fat::AllocationProblem(*outcome.floppy), "", "E:'s allocation");
}

// One line per file with its size instead of its bytes, to keep failure messages readable for
// large files. An empty set yields a line of its own rather than nothing.
std::string Listed(const Files& files) {
  std::string text;
  for (const auto& [name, bytes] : files) text += "  " + name + ": " + std::to_string(bytes.size()) + " bytes\n";
  return text.empty() ? "  (none)\n" : text;
}

// The opposite of what Canonical does to line ends. The text must have plain LF ends: a CR already
// in front of a LF would come out doubled.
std::string DosText(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Prepares a message text for a search on the screen. Rows of the screen hold no line ends, so a
// text that kept its closing one could not be found.
std::string ScreenLine(const std::string& text) {
  std::string line = texts::Bare(text);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

// The direct console's text `text` on the screen, every cell of it in
// `attribute`.
void ExpectOnScreen(const Screen& screen, const std::string& text, unsigned char attribute,
                    Check& check) {
  // Find works row by row, so this check suits texts that fit on one row. OnScreen is the one for
  // texts that wrap, though it does not look at attributes.
  const int row = screen.Find(text);
  if (row < 0) {
    check.Fail("not on the screen: \"" + text + "\"\n" + screen.Dump());
    // Without a row there are no cells to look at; -1 must not reach Row or Attribute.
    return;
  }
  // Row removes blanks at the right end alone, so a position in its text is also the column on the
  // screen. The search succeeds here because Find has just matched this row.
  const int column = static_cast<int>(screen.Row(row).find(text));
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    if (screen.Attribute(row, column + i) != attribute) {
      char message[96];
      std::snprintf(message, sizeof message, "attribute %02Xh at row %d column %d, expected %02Xh",
                    screen.Attribute(row, column + i), row, column + i, attribute);
      check.Fail(message);
      // One wrong colour would otherwise be reported once per character of the text.
      return;
    }
  }
}

// The screen as one text, rows padded to 80 columns: for texts that wrap.
std::string ScreenText(const Screen& screen) {
  // The rows are joined without separators into 2,000 characters, where the cell at a row and
  // column sits at row * 80 + column. A message that starts at column 70 of one row and goes on in
  // the next is thus found in one piece.
  std::string text;
  for (int row = 0; row < 25; ++row) {
    std::string line = screen.Row(row);
    // Row has cut the trailing blanks; without the padding, the later rows would move up against
    // the text before them.
    line.resize(80, ' ');
    text += line;
  }
  return text;
}

// A match may also span the end of one row and the start of the next. That is wanted for long
// error messages that include a path and a reason.
bool OnScreen(const Screen& screen, const std::string& text) {
  return ScreenText(screen).find(text) != std::string::npos;
}

void ExpectRun(const RunResult& run, int status, const Build& build, const std::string& out,
               Check& check) {
  // Both checks are made even when the status is wrong, so the output that explains the status is
  // compared as well. Canonical adds its own failures about line ends to the same Check.
  check.Equal(run.status, status, "ERRORLEVEL");
  check.Equal(Canonical(build, run.out, check), out, "standard output");
}

}  // namespace dos_suite

namespace {

using namespace dos_suite;
// The suite's samples, not test_util.h's (their fourth area is in CP437).
using dos_suite::kSampleAreas;
using dos_suite::kSampleDirs;
using dos_suite::kSampleEcho;

// ---------------------------------------------------------------------------
// The cases.

void AddBothBuildCases(std::vector<Case>& cases, const Build& b) {
  // The lambdas below run after this function has returned. They refer to `b`, one of the two
  // namespace-level Build objects, which lives until the program ends, whereas this local name is
  // copied into each label.
  const std::string name = b.label;

  cases.push_back({name + ": default run writes the plain list; summary on the screen",
                   [&b](Setup& s) {
                     // There is no REQUEST.LST beforehand, which is why the checks find no backup
                     // in C:\WORK.
                     Standard(s).runs = {RunOf(b)};
                   },
                   [&b](const Outcome& o, Check& c) {
                     const RunResult& run = o.runs[0];
                     // The summary is missing from the expected output on purpose: it goes
                     // directly to the screen and so does not end up in a redirected file.
                     ExpectRun(run, 0, b, Lines(kSampleEcho) + UsageScreen(b) + texts::Frame(), c);
                     c.Equal(Read(o, "REQUEST.LST"), Lines(kSampleDirs), "REQUEST.LST");
                     // The list is created in the root of the current drive, while a backup would
                     // go to the current directory. Checking both directories exactly pins down
                     // those two places.
                     ExpectEntries(o, "", {"PB", "REQUEST.LST", "WORK"}, c);
                     ExpectEntries(o, "WORK", {}, c);
                     // Redirected output does not share the screen: the summary
                     // stands alone at the top, in the screen's own colours.
                     c.Equal(run.screen.Row(0), b.summary_all, "screen row 0");
                     ExpectOnScreen(run.screen, b.summary_all, 0x07, c);
                   }});

  cases.push_back({name + ": /N=10 lists levels 0 to 9 and shows the summary below a level",
                   [&b](Setup& s) {
                     // Levels 9 and 10 lie on either side of the limit: with /N=10 the first is
                     // listed and the second is not, as a level must be below the limit. With /n=0
                     // no level qualifies. The lower-case switch shows that case does not matter.
                     Standard(s, {{"Nine", "", "D:\\NINE\\", 9, 0}, {"Ten", "", "D:\\TEN\\", 10, 0}})
                         .runs = {RunOf(b, "/N=10"), RunOf(b, "/n=0")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     ExpectRun(o.runs[0], 0, b, Lines({"Nine"}) + UsageScreen(b) + texts::Frame(), c);
                     ExpectOnScreen(o.runs[0].screen, Format(b.summary_below, 10u), 0x07, c);
                     ExpectRun(o.runs[1], 0, b, UsageScreen(b) + texts::Frame(), c);
                     ExpectOnScreen(o.runs[1].screen, Format(b.summary_below, 0u), 0x07, c);
                     c.Equal(Read(o, "REQUEST.LST"), "", "REQUEST.LST after /N=0");
                     // The second run moved the first run's list into the backup before putting
                     // its own empty list in place, so the line for level 9 is found here.
                     c.Equal(Read(o, "WORK/REQUEST.BAK"), "D:\\NINE\\\n", "REQUEST.BAK");
                   }});

  cases.push_back({name + ": JFreq without and with /D; JFFC.BAK replaced",
                   [&b](Setup& s) {
                     // The variable is added after Standard, which would overwrite the environment
                     // if it were called later.
                     Standard(s).env.push_back({"JFREQ", "C:\\JF"});
                     s.files["JF/JFFC.CTL"] = "old ctl\n";
                     s.files["JF/JFFC.BAK"] = "old bak\n";
                     // The two runs form a chain. The first replaces "old ctl" and turns it into
                     // the backup; the second does the same with the first run's list. Neither old
                     // text is left at the end, and both variants of the list can be read.
                     s.runs = {RunOf(b, "/R=JFREQ"), RunOf(b, "/r=jfreq /d")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     for (const RunResult& run : o.runs)
                       ExpectRun(run, 0, b, Lines(kSampleEcho) + UsageScreen(b) + texts::Frame(), c);
                     // Without /D the last column is 0 for each area, whatever its level.
                     const std::string without_d =
                         "D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0\n"
                         "D:\\FILES\\MUSIC\\  C:\\PB\\LISTS\\MUSIC.LST  0\n"
                         "E:\\SHARE\\  C:\\PB\\LISTS\\CD.LST  0\n"
                         "D:\\FILES\\NODES\\  C:\\PB\\LISTS\\NODES.LST  0\n";
                     // With /D the last column is the area's level. The values 65534 and 32768
                     // also show that levels are printed as unsigned: as signed 16-bit numbers
                     // they would appear as -2 and -32768.
                     c.Equal(Read(o, "JF/JFFC.CTL"),
                             "D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0\n"
                             "D:\\FILES\\MUSIC\\  C:\\PB\\LISTS\\MUSIC.LST  65534\n"
                             "E:\\SHARE\\  C:\\PB\\LISTS\\CD.LST  100\n"
                             "D:\\FILES\\NODES\\  C:\\PB\\LISTS\\NODES.LST  32768\n",
                             "JFFC.CTL with /D");
                     c.Equal(Read(o, "JF/JFFC.BAK"), without_d, "JFFC.BAK (the list of the first run)");
                     ExpectEntries(o, "JF", {"JFFC.BAK", "JFFC.CTL"}, c);
                     // No REQUEST.LST in the root: the JFreq target writes its control file
                     // instead of the plain list.
                     ExpectEntries(o, "", {"JF", "PB", "WORK"}, c);
                   }});

  cases.push_back({name + ": XOR writes both lists; only the main list is backed up",
                   [&b](Setup& s) {
                     // Both lists exist beforehand with different texts, so the backup shows which
                     // of the two it was made from.
                     Standard(s).files["REQUEST.LST"] = OldList();
                     s.files["REQ_CD.LST"] = "old cd\n";
                     s.runs = {RunOf(b, "/R=XOR")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     ExpectRun(o.runs[0], 0, b, Lines(kSampleEcho) + UsageScreen(b) + texts::Frame(), c);
                     // The area on E:\SHARE is absent here and stands alone in REQ_CD.LST, while
                     // the echo above still names all four areas.
                     c.Equal(Read(o, "REQUEST.LST"),
                             Lines({"D:\\FILES\\UTIL\\", "D:\\FILES\\MUSIC\\", "D:\\FILES\\NODES\\"}),
                             "REQUEST.LST");
                     c.Equal(Read(o, "REQ_CD.LST"), "E:\\SHARE\\\n", "REQ_CD.LST");
                     c.Equal(Read(o, "WORK/REQUEST.BAK"), OldList(), "REQUEST.BAK");
                     ExpectEntries(o, "", {"PB", "REQUEST.LST", "REQ_CD.LST", "WORK"}, c);
                     ExpectEntries(o, "WORK", {"REQUEST.BAK"}, c);
                   }});

  cases.push_back({name + ": the backup replaces an old REQUEST.BAK; /F keeps none",
                   [&b](Setup& s) {
                     Standard(s).files["REQUEST.LST"] = OldList();
                     s.files["WORK/REQUEST.BAK"] = "older backup\n";
                     s.files["OUT/MY.LST"] = "old my\n";
                     // The second run writes elsewhere with /F. Had it made a backup, REQUEST.BAK
                     // would hold "old my" at the end instead of the list that the first run
                     // replaced.
                     s.runs = {RunOf(b), RunOf(b, "/A=\\OUT\\MY.LST /F")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     for (const RunResult& run : o.runs)
                       ExpectRun(run, 0, b, Lines(kSampleEcho) + UsageScreen(b) + texts::Frame(), c);
                     c.Equal(Read(o, "REQUEST.LST"), Lines(kSampleDirs), "REQUEST.LST");
                     c.Equal(Read(o, "WORK/REQUEST.BAK"), OldList(), "REQUEST.BAK");
                     c.Equal(Read(o, "OUT/MY.LST"), Lines(kSampleDirs), "OUT\\MY.LST");
                     ExpectEntries(o, "OUT", {"MY.LST"}, c);
                     ExpectEntries(o, "WORK", {"REQUEST.BAK"}, c);
                   }});

  cases.push_back({name + ": PB missing: red line on the screen, usage screen, status 1",
                   [&b](Setup& s) {
                     // Standard has set PB, so it is taken out again here.
                     Standard(s).env.clear();
                     s.files["REQUEST.LST"] = OldList();
                     // The second run lacks JFREQ as well; the message must still name PB, which
                     // is looked at first.
                     s.runs = {RunOf(b), RunOf(b, "/R=JFREQ")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     for (const RunResult& run : o.runs) {
                       // Nothing is echoed before the usage screen, since without PB there is no
                       // configuration to read areas from. The red line bypasses the redirected
                       // output and is looked for on the screen.
                       ExpectRun(run, 1, b, UsageScreen(b), c);
                       // The line starts with "\n": the row below the cleared top.
                       c.Equal(run.screen.Row(1), Format(b.env_error, "PB"), "screen row 1");
                       // In a text-mode attribute the high four bits are the background and the
                       // low four the character: 4Fh is bright white on red, 07h the usual light
                       // grey on black.
                       ExpectOnScreen(run.screen, Format(b.env_error, "PB"), 0x4F, c);
                     }
                     c.Equal(Read(o, "REQUEST.LST"), OldList(), "REQUEST.LST");
                     ExpectEntries(o, "WORK", {}, c);
                   }});

  // PB is set this time, so the run gets as far as needing JFREQ and the red line names that
  // variable.
  cases.push_back({name + ": JFREQ missing for the JFreq target",
                   [&b](Setup& s) { Standard(s).runs = {RunOf(b, "/R=JFREQ")}; },
                   [&b](const Outcome& o, Check& c) {
                     ExpectRun(o.runs[0], 1, b, UsageScreen(b), c);
                     ExpectOnScreen(o.runs[0].screen, Format(b.env_error, "JFREQ"), 0x4F, c);
                     ExpectEntries(o, "", {"PB", "WORK"}, c);
                   }});

  cases.push_back({name + ": FILECFG.PRO missing: input-missing text, then the PB line",
                   [&b](Setup& s) {
                     // This replaces the PB entry that Standard made. The directory then comes
                     // from PROBOARD, as the path in the expected message shows, and C:\NOWHERE
                     // does not exist.
                     Standard(s).env = {{"PROBOARD", "C:\\NOWHERE"}};
                     s.files["REQUEST.LST"] = OldList();
                     s.runs = {RunOf(b)};
                   },
                   [&b](const Outcome& o, Check& c) {
                     ExpectRun(o.runs[0], 1, b,
                               Format(b.input_missing, "C:\\NOWHERE\\FILECFG.PRO") + UsageScreen(b), c);
                     // The red line names PB even though PROBOARD supplied the directory.
                     ExpectOnScreen(o.runs[0].screen, Format(b.env_error, "PB"), 0x4F, c);
                     c.Equal(Read(o, "REQUEST.LST"), OldList(), "REQUEST.LST");
                     ExpectEntries(o, "WORK", {}, c);
                   }});

  cases.push_back({name + ": standard output on the screen: usage, frame and summary in order",
                   [&b](Setup& s) {
                     // A single area keeps the echo to one line. The byte A3h in its name makes
                     // the check of the untranslated output possible.
                     Standard(s, {{"M\xA3sica", "", "D:\\MUSIC\\", 0, 0}}).runs = {RunOf(b)};
                     s.runs[0].to_screen = true;
                   },
                   [&b](const Outcome& o, Check& c) {
                     const Screen& screen = o.runs[0].screen;
                     c.Equal(o.runs[0].status, 0, "ERRORLEVEL");
                     // The searched text leaves out the line's first character, a tab, which
                     // reaches the screen as blanks and not as a character.
                     const int options = screen.Find(std::string(b.options.back()).substr(1));
                     const int stamp = screen.Find(std::string(b.stamp_pattern).substr(4, 9));
                     const int summary = screen.Find(b.summary_all);
                     // `stamp > options` together with `options >= 0` also proves that the stamp
                     // was found, as Find returns -1 for a missing text.
                     c.True(options >= 0 && stamp > options && summary >= 0,
                            "usage or summary missing\n" + screen.Dump());
                     // The stamp's row, the frame's row (a tab), then the summary.
                     c.Equal(summary - stamp, 2, "rows from the build stamp to the summary");
                     ExpectOnScreen(screen, b.summary_all, 0x07, c);
                     // The screen shows CP437 itself: the name's bytes go as they are.
                     c.True(screen.Find("M\xA3sica") >= 0, "echo of the name missing\n" + screen.Dump());
                     c.Equal(Read(o, "REQUEST.LST"), "D:\\MUSIC\\\n", "REQUEST.LST");
                   }});

  cases.push_back({name + ": PB missing with standard output on the screen: usage keeps its colours",
                   [&b](Setup& s) {
                     Standard(s).env.clear();
                     s.runs = {RunOf(b)};
                     s.runs[0].to_screen = true;
                   },
                   [&b](const Outcome& o, Check& c) {
                     const Screen& screen = o.runs[0].screen;
                     c.Equal(o.runs[0].status, 1, "ERRORLEVEL");
                     ExpectOnScreen(screen, Format(b.env_error, "PB"), 0x4F, c);
                     // The screen shows the usage lines without their leading tab.
                     const std::string first_target = std::string(texts::kUsageTargets[0]).substr(1);
                     ExpectOnScreen(screen, first_target, 0x07, c);
                     ExpectOnScreen(screen, std::string(b.options.front()).substr(1), 0x07, c);
                     // A missing red line would give -1 and pass this comparison; the check of its
                     // colour above has already reported that case.
                     c.True(screen.Find(Format(b.env_error, "PB")) < screen.Find(first_target),
                            "the red line comes before the usage screen");
                   }});

  cases.push_back({name + ": /? and the early ends clear the screen first",
                   [&b](Setup& s) {
                     // The order matters, since each run meets the screen of the one before. The
                     // first leaves its summary in row 0 for /? to clear, the third leaves a full
                     // screen for the failing fourth run to clear.
                     Standard(s).runs = {RunOf(b), RunOf(b, "/?"), RunOf(b), RunOf(b, "/R=JFREQ")};
                     // The harness would otherwise clear the screen between runs and hide whether
                     // the program does it.
                     for (std::size_t i = 1; i < s.runs.size(); ++i) s.runs[i].keep_screen = true;
                     s.runs[2].to_screen = true;  // leaves the screen full
                   },
                   [&b](const Outcome& o, Check& c) {
                     c.Equal(o.runs[0].screen.Row(0), b.summary_all, "screen row 0 after a run");
                     // With its output redirected, /? leaves nothing on the screen, so each of the
                     // 25 rows must be blank.
                     for (int row = 0; row < 25; ++row)
                       c.Equal(o.runs[1].screen.Row(row), "", "row " + std::to_string(row) + " after /?");
                     c.True(o.runs[2].screen.Find(std::string(texts::kUsageTargets[0]).substr(1)) >= 0,
                            "usage on the screen");
                     const Screen& error = o.runs[3].screen;
                     c.Equal(error.Row(0), "", "row 0 of the error screen");
                     c.Equal(error.Row(1), Format(b.env_error, "JFREQ"), "row 1 of the error screen");
                     for (int row = 2; row < 25; ++row)
                       c.Equal(error.Row(row), "", "row " + std::to_string(row) + " of the error screen");
                   }});

  cases.push_back({name + ": a list that is FILECFG.PRO is refused, whatever its spelling",
                   [&b](Setup& s) {
                     // The same file is named from the current drive's root in lower case, through
                     // a detour with "..", and with the XOR target. Comparing the names as typed
                     // would let all three through.
                     Standard(s).runs = {RunOf(b, "/A=\\pb\\filecfg.pro"),
                                         RunOf(b, "/A=C:\\PB\\..\\PB\\FILECFG.PRO"),
                                         RunOf(b, "/R=XOR /A=\\WORK\\..\\PB\\FILECFG.PRO")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     // The message shows the path in capitals but otherwise as given, with the
                     // ".." kept. No echo comes before it, so the refusal happens before areas are
                     // listed.
                     ExpectRun(o.runs[0], 1, b, Format(b.cannot_create, "\\PB\\FILECFG.PRO"), c);
                     ExpectRun(o.runs[1], 1, b, Format(b.cannot_create, "C:\\PB\\..\\PB\\FILECFG.PRO"), c);
                     ExpectRun(o.runs[2], 1, b, Format(b.cannot_create, "\\WORK\\..\\PB\\FILECFG.PRO"), c);
                     // Compared byte for byte with a fresh encoding, as an opened and truncated
                     // configuration would be the damage this case is about.
                     c.Equal(Read(o, "PB/FILECFG.PRO"), EncodeAreaFile(kSampleAreas), "FILECFG.PRO");
                     ExpectEntries(o, "PB", {"FILECFG.PRO"}, c);
                     ExpectEntries(o, "", {"PB", "WORK"}, c);
                     ExpectEntries(o, "WORK", {}, c);
                   }});

  cases.push_back({name + ": /?, -?, --help and --version touch no file",
                   [&b](Setup& s) {
                     Standard(s).files["REQUEST.LST"] = OldList();
                     // The fourth run mixes /? with switches that would write lists; the help must
                     // win over them.
                     s.runs = {RunOf(b, "/?"), RunOf(b, "-?"), RunOf(b, "--help"),
                               RunOf(b, "/N=5 /R=XOR /?"), RunOf(b, "--version")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     for (int i = 0; i < 4; ++i) ExpectRun(o.runs[i], 0, b, UsageScreen(b), c);
                     ExpectRun(o.runs[4], 0, b, texts::VersionLine(), c);
                     c.Equal(Read(o, "REQUEST.LST"), OldList(), "REQUEST.LST");
                     ExpectEntries(o, "", {"PB", "REQUEST.LST", "WORK"}, c);
                     ExpectEntries(o, "WORK", {}, c);
                   }});

  cases.push_back({name + ": disk full while writing the list, twice: old list and backup kept",
                   [&b](Setup& s) {
                     // The list needs more than 21,000 bytes and the floppy has two free clusters,
                     // so writing breaks off part of the way through.
                     Standard(s, ManyAreas(300, 0));
                     s.floppy = fat::MakeImage(FullFloppyFiles());
                     s.cwd = "E:\\";
                     // The second run starts from whatever the first one left. Space lost or a
                     // file left behind by the first failure would show in its result or in the
                     // files on the disk.
                     s.runs = {RunOf(b), RunOf(b)};
                   },
                   [&b](const Outcome& o, Check& c) {
                     for (const RunResult& run : o.runs) {
                       c.Equal(run.status, 1, "ERRORLEVEL");
                       // The write error goes to standard error, which DOS keeps on the screen.
                       const std::string error = Format(b.write_error, "\\REQUEST.LST", b.dos->Reason(texts::kDiskFull));
                       // The path and the reason can make the message longer than a row, hence the
                       // search across row ends.
                       c.True(OnScreen(run.screen, error),
                              "write error not on the screen: " + error + "\n" + run.screen.Dump());
                       c.True(run.out.find(b.summary_all) == std::string::npos, "summary after a failure");
                     }
                     const auto files = fat::ReadImage(*o.floppy);
                     c.Equal(static_cast<long>(files.size()), 3, "files on E: (no temporary file left)");
                     // `at` throws for a missing name, so the count is asked first. A missing file
                     // then compares as an empty text and fails the check with its own message.
                     c.Equal(files.count("REQUEST.LST") ? files.at("REQUEST.LST") : "", OldList(), "E:\\REQUEST.LST");
                     c.Equal(files.count("REQUEST.BAK") ? files.at("REQUEST.BAK") : "", "older backup\n", "E:\\REQUEST.BAK");
                   }});
}

void AddSpanishCases(std::vector<Case>& cases) {
  // The cases below refer to this namespace-level object, not to a copy, so they may run after the
  // function has returned.
  const Build& b = kSpanish;
  cases.push_back({"ZARLO.COM: JFreq target without JFFC.CTL deletes the old JFFC.BAK",
                   [&b](Setup& s) {
                     Standard(s).env.push_back({"JFREQ", "C:\\JF"});
                     // A backup without a control file next to it. As the run replaces no list,
                     // there is nothing to back up, and the old JFFC.BAK must not stay behind as
                     // if it belonged to the new list. REQUEST.BAK is treated differently: the
                     // next case expects it to be kept when the list is new.
                     s.files["JF/JFFC.BAK"] = "old bak\n";
                     s.runs = {RunOf(b, "/R=JFREQ")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     ExpectRun(o.runs[0], 0, b, Lines(kSampleEcho) + UsageScreen(b) + texts::Frame(), c);
                     ExpectEntries(o, "JF", {"JFFC.CTL"}, c);
                   }});

  cases.push_back({"ZARLO.COM: both XOR lists under one name share it; the backup as list is refused",
                   [&b](Setup& s) {
                     Standard(s).files["WORK/REQUEST.BAK"] = "older backup\n";
                     // /A gives the main list the very name of the CD list. The other two runs
                     // name the backup file itself as the list, once relative to C:\WORK and once
                     // with its full path.
                     s.runs = {RunOf(b, "/R=XOR /A=\\req_cd.lst"), RunOf(b, "/A=request.bak"),
                               RunOf(b, "/A=\\WORK\\REQUEST.BAK")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     ExpectRun(o.runs[0], 0, b, Lines(kSampleEcho) + UsageScreen(b) + texts::Frame(), c);
                     // The shared file holds all four directories in the order of the
                     // configuration; neither list has overwritten the other.
                     c.Equal(Read(o, "REQ_CD.LST"), Lines(kSampleDirs), "REQ_CD.LST");
                     ExpectRun(o.runs[1], 1, b, Format(b.cannot_create, "request.bak"), c);
                     // The message names the backup as the program calls it, not the path that was
                     // typed. The typed path was in capitals.
                     ExpectRun(o.runs[2], 1, b, Format(b.cannot_create, "request.bak"), c);
                     c.Equal(Read(o, "WORK/REQUEST.BAK"), "older backup\n", "REQUEST.BAK");
                     ExpectEntries(o, "WORK", {"REQUEST.BAK"}, c);
                     ExpectEntries(o, "", {"PB", "REQ_CD.LST", "WORK"}, c);
                   }});

  cases.push_back({"ZARLO.COM: a list on another drive: the backup is copied, the list replaced",
                   [&b](Setup& s) {
                     // The list is on F: and the current directory on C:. DOS can't rename a file
                     // from one drive to another, so the old contents have to be copied to reach
                     // REQUEST.BAK.
                     Standard(s).drive_f = std::map<std::string, std::string>{{"OUT.LST", OldList()}};
                     s.files["WORK/REQUEST.BAK"] = "older backup\n";
                     s.runs = {RunOf(b, "/A=F:\\OUT.LST")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     ExpectRun(o.runs[0], 0, b, Lines(kSampleEcho) + UsageScreen(b) + texts::Frame(), c);
                     c.Equal(ReadFile(o.f_dir + "/OUT.LST"), Lines(kSampleDirs), "F:\\OUT.LST");
                     // F: must hold the new list and nothing else, such as a temporary file.
                     c.Equal(Joined(dos_harness::Entries(o.f_dir)), Joined({"OUT.LST"}), "entries of F:\\");
                     c.Equal(Read(o, "WORK/REQUEST.BAK"), OldList(), "REQUEST.BAK");
                     ExpectEntries(o, "WORK", {"REQUEST.BAK"}, c);
                   }});

  cases.push_back({"ZARLO.COM: disk full while copying the backup: nothing changed",
                   [&b](Setup& s) {
                     Standard(s);
                     // An old list of 40 clusters and 6 clusters free: the new
                     // list fits, a copy of the old one does not.
                     s.floppy = fat::MakeImage({{"REQUEST.LST", std::string(40 * 512, 'L')},
                                                {"REQUEST.BAK", "older backup\n"},
                                                {"FILL.BIN", std::string(266 * 512, 'F')}});
                     s.cwd = "E:\\";
                     s.runs = {RunOf(b)};
                   },
                   [&b](const Outcome& o, Check& c) {
                     // The echo is there but the usage screen is not: the areas were processed
                     // before the backup failed, and the run ended at that point.
                     ExpectRun(o.runs[0], 1, b, Lines(kSampleEcho) + Format(b.cannot_create, "request.bak"), c);
                     const auto files = fat::ReadImage(*o.floppy);
                     c.Equal(static_cast<long>(files.size()), 3, "files on E: (no temporary file left)");
                     // The old list has to survive in full length, all 20,480 bytes, although its
                     // replacement had already been prepared.
                     c.Equal(files.count("REQUEST.LST") ? files.at("REQUEST.LST") : "",
                             std::string(40 * 512, 'L'), "E:\\REQUEST.LST");
                     c.Equal(files.count("REQUEST.BAK") ? files.at("REQUEST.BAK") : "", "older backup\n",
                             "E:\\REQUEST.BAK");
                   }});

  cases.push_back({"ZARLO.COM: standard output on a full disk: status 2, the new lists in place",
                   [&b](Setup& s) {
                     Standard(s);
                     // The filler takes all 313 clusters. Just the redirected output goes to this
                     // disk; the lists are written to C:, which has room.
                     s.floppy = fat::MakeImage({{"FILL.BIN", std::string(313 * 512, 'F')}});
                     // DOSBox takes a write of less than a sector to a full
                     // floppy (it fails only when a sector is full), so each run
                     // writes more than /? does: once over old lists and backup,
                     // once with /F onto a name not taken yet.
                     s.files["REQUEST.LST"] = OldList();
                     s.files["REQ_CD.LST"] = "old cd\n";
                     s.files["WORK/REQUEST.BAK"] = "older backup\n";
                     s.runs = {RunOf(b, "/R=XOR"), RunOf(b, "/R=XOR /F /A=\\NEW.LST")};
                     s.runs[0].out_path = "E:\\OUT.TXT";
                     s.runs[1].out_path = "E:\\OUT2.TXT";
                   },
                   [](const Outcome& o, Check& c) {
                     for (std::size_t i = 0; i < o.runs.size(); ++i) {
                       const RunResult& run = o.runs[i];
                       const std::string which = Which(i);
                       // Status 2 keeps this outcome apart from status 1, which the other cases
                       // expect when the lists were not written.
                       c.Equal(run.status, 2, which + "ERRORLEVEL");
                       const std::string error =
                           Format(texts::Bare(texts::kSpanish.stdout_error_kept).c_str(),
                                  texts::kSpanishDos.Reason(texts::kDiskFull));
                       c.True(OnScreen(run.screen, error),
                              which + "no standard-output error on the screen\n" + run.screen.Dump());
                     }
                     // The lists are what the run is for: they stand all the same.
                     const std::string main =
                         Lines({"D:\\FILES\\UTIL\\", "D:\\FILES\\MUSIC\\", "D:\\FILES\\NODES\\"});
                     // This list comes from the first run and NEW.LST from the second, so both the
                     // replacing of a file and the creating of one are covered.
                     c.Equal(Read(o, "REQUEST.LST"), main, "REQUEST.LST");
                     c.Equal(Read(o, "NEW.LST"), main, "NEW.LST");
                     c.Equal(Read(o, "REQ_CD.LST"), "E:\\SHARE\\\n", "REQ_CD.LST");
                     // The second run used /F, so the backup is still the one the first run made
                     // from the old list.
                     c.Equal(Read(o, "WORK/REQUEST.BAK"), OldList(), "REQUEST.BAK");
                     ExpectEntries(o, "", {"NEW.LST", "PB", "REQUEST.LST", "REQ_CD.LST", "WORK"}, c);
                     ExpectEntries(o, "WORK", {"REQUEST.BAK"}, c);
                   }});

  cases.push_back({"ZARLO.COM: a read-only old list is refused with nothing changed",
                   [&b](Setup& s) {
                     Standard(s);
                     // The second argument names the files that get the read-only attribute in the
                     // image.
                     s.floppy = fat::MakeImage({{"REQUEST.LST", OldList()}, {"REQUEST.BAK", "older backup\n"}},
                                               {"REQUEST.LST"});
                     s.cwd = "E:\\";
                     s.runs = {RunOf(b)};
                   },
                   [&b](const Outcome& o, Check& c) {
                     // The refusal comes after the echo and names the list, where a failing backup
                     // would name request.bak.
                     ExpectRun(o.runs[0], 1, b, Lines(kSampleEcho) + Format(b.cannot_create, "\\REQUEST.LST"), c);
                     const auto files = fat::ReadImage(*o.floppy);
                     c.Equal(static_cast<long>(files.size()), 2, "files on E: (no temporary file left)");
                     c.Equal(files.count("REQUEST.LST") ? files.at("REQUEST.LST") : "", OldList(), "E:\\REQUEST.LST");
                     c.Equal(files.count("REQUEST.BAK") ? files.at("REQUEST.BAK") : "", "older backup\n",
                             "E:\\REQUEST.BAK");
                   }});

  cases.push_back({"ZARLO.COM: a configuration shaped like a real BBS's, PB in lower case ending in \\",
                   [&b](Setup& s) {
                     // The assignment replaces the PB that Standard set. A trailing backslash must
                     // not lead to a doubled one when FILECFG.PRO is appended, and the JFreq
                     // directory is given as well.
                     Standard(s, RealShapedAreas()).env = {{"PB", "c:\\pb\\"}, {"JFREQ", "C:\\JF"}};
                     // No file of this case lies in JF, so the directory has to be asked for.
                     s.directories = {"JF"};
                     s.runs = {RunOf(b, "/R=JFREQ /D"), RunOf(b, "/N=11")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     // The expected texts are computed by the model instead of being written out.
                     // The limit 65535 stands for a run without /N, and `true` for /D.
                     const model::Expected control =
                         model::Expect(RealShapedAreas(), {model::Target::kJfreq, 65535, true});
                     const model::Expected plain = model::Expect(RealShapedAreas(), {model::Target::kPlain, 11});
                     ExpectRun(o.runs[0], 0, b, control.echo + UsageScreen(b) + texts::Frame(), c);
                     c.Equal(Read(o, "JF/JFFC.CTL"), control.main, "JFFC.CTL");
                     ExpectRun(o.runs[1], 0, b, plain.echo + UsageScreen(b) + texts::Frame(), c);
                     c.Equal(Read(o, "REQUEST.LST"), plain.main, "REQUEST.LST");
                   }});

  cases.push_back({"ZARLO.COM: the example area (level 10) below /N=11 and /N=10",
                   [&b](Setup& s) {
                     // The pair checks the limit from both sides: 10 is below 11 and gets listed,
                     // but is not below 10. The second run writes to another name so that the
                     // first list can still be read.
                     Standard(s, kExampleArea).runs = {RunOf(b, "/N=11"), RunOf(b, "/N=10 /A=\\NONE.LST")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     ExpectRun(o.runs[0], 0, b, Lines({"Example File Area"}) + UsageScreen(b) + texts::Frame(), c);
                     c.Equal(Read(o, "REQUEST.LST"), "C:\\PB\\FILES\\EXAMPLE\\\n", "REQUEST.LST");
                     ExpectRun(o.runs[1], 0, b, UsageScreen(b) + texts::Frame(), c);
                     c.Equal(Read(o, "NONE.LST"), "", "NONE.LST");
                   }});

  cases.push_back({"ZARLO.COM: empty FILECFG.PRO, a device as the list, lists missing their directory or drive",
                   [&b](Setup& s) {
                     // One run per special case: a configuration without areas, the device NUL, a
                     // directory that does not exist, a switch without a name and a drive that
                     // does not exist. The first two must succeed.
                     Standard(s, {}).runs = {RunOf(b), RunOf(b, "/A=NUL"), RunOf(b, "/A=\\NODIR\\OUT.LST"),
                                             RunOf(b, "/A="), RunOf(b, "/A=Q:\\OUT.LST")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     ExpectRun(o.runs[0], 0, b, UsageScreen(b) + texts::Frame(), c);
                     c.Equal(Read(o, "REQUEST.LST"), "", "REQUEST.LST");
                     ExpectRun(o.runs[1], 0, b, UsageScreen(b) + texts::Frame(), c);
                     ExpectRun(o.runs[2], 1, b, Format(b.cannot_create, "\\NODIR\\OUT.LST"), c);
                     ExpectRun(o.runs[3], 1, b, Format(b.cannot_create, ""), c);
                     ExpectRun(o.runs[4], 1, b, Format(b.cannot_create, "Q:\\OUT.LST"), c);
                     // REQUEST.LST comes from the first run. The exact listing also shows that no
                     // file called NUL and no temporary file was created.
                     ExpectEntries(o, "", {"PB", "REQUEST.LST", "WORK"}, c);
                     ExpectEntries(o, "WORK", {}, c);
                   }});

  cases.push_back({"RTTEST.COM: the runtime's start-up, environment, memory and arithmetic",
                   [](Setup& s) {
                     // Standard isn't used, since this program tests the runtime and reads no
                     // configuration. One name is a prefix of the other, so a lookup that compares
                     // too few characters would find the wrong variable.
                     s.env = {{"ZARLO_RT", "a value"}, {"ZARLO_R", ""}};
                     Run run;
                     run.program = "RTTEST.COM";
                     // The tail has a quoted argument with two blanks inside, one that ends in a
                     // backslash and an empty quoted one.
                     run.args = "one \"two  three\" C:\\X\\ \"\"";
                     s.runs = {run};
                   },
                   [](const Outcome& o, Check& c) {
                     // The raw bytes are compared here, CR included, without going through
                     // Canonical.
                     c.Equal(o.runs[0].out, "runtime: all checks passed\r\n", "RTTEST's output");
                     c.Equal(o.runs[0].status, 0, "ERRORLEVEL (failed checks)");
                   }});

  cases.push_back({"ZARLO.COM: quoted switches on the command line",
                   [&b](Setup& s) {
                     // The limit 65000 leaves out the music area alone, whose level is 65534.
                     // Level 32768 stays in, which holds only if levels and limit are compared as
                     // unsigned: as a signed 16-bit number, 65000 would be -536.
                     Standard(s).runs = {RunOf(b, "\"/A=\\QUOTED.LST\" \"/N=65000\"")};
                   },
                   [&b](const Outcome& o, Check& c) {
                     ExpectRun(o.runs[0], 0, b, Lines({"Utilidades", "CD Shareware", "Nodelist"}) +
                                                    UsageScreen(b) + texts::Frame(), c);
                     c.Equal(Read(o, "QUOTED.LST"),
                             Lines({"D:\\FILES\\UTIL\\", "E:\\SHARE\\", "D:\\FILES\\NODES\\"}),
                             "QUOTED.LST");
                     ExpectOnScreen(o.runs[0].screen, Format(b.summary_below, 65000u), 0x07, c);
                   }});

  // The test build reports the stack's high-water mark and the heap's peak:
  // the stack (at least 4 KB) never reaches its guard, and the heap holds
  // the same whatever the number of areas.
  cases.push_back({"ZARLOT.COM: stack within its 4 KB or more, heap independent of the areas",
                   [](Setup& s) {
                     // P3 holds three areas, PB a thousand: paths of the same length.
                     Standard(s, ManyAreas(1000, 1)).files["P3/FILECFG.PRO"] =
                         EncodeAreaFile(ManyAreas(3, 1));
                     // The variable is set for the whole case, so the runs with the JFreq target
                     // find it while PB changes from run to run.
                     s.env.push_back({"JFREQ", "C:\\JF"});
                     s.directories = {"JF"};
                     // Eight runs: the fifth fails for its missing directory. The sixth sees to it
                     // that the seventh and eighth both meet existing lists and an existing
                     // backup, since these two are compared with each other.
                     for (const char* args : {"/R=XOR", "/R=JFREQ /D", "/N=7 /A=\\OTHER.LST",
                                              "/R=XOR /A=NUL", "/A=\\NODIR\\X.LST", "/R=XOR", "/R=XOR", "/R=XOR"}) {
                       Run run;
                       run.program = kSpanish.report_program;
                       run.args = args;
                       run.usage_report = true;
                       s.runs.push_back(run);
                     }
                     // The same XOR run on three areas and on a thousand, both with
                     // old lists and an old backup, PB set anew for each (SET
                     // moves it to the end of the environment the program copies).
                     s.runs[6].env = {{"PB", "C:\\P3"}};
                     // Needed because a SET lasts for the later runs: without it this run would
                     // read the three areas of P3 again.
                     s.runs[7].env = {{"PB", "C:\\PB"}};
                     // No PB: the error screen's path.
                     s.runs.push_back(s.runs[0]);
                     // SET with nothing after the equals sign removes a variable in DOS. This run
                     // comes last, as later ones would also be without PB.
                     s.runs.back().env = {{"PB", ""}};
                   },
                   [](const Outcome& o, Check& c) {
                     // Indexed like the runs. The two failures are the list in a missing directory
                     // and the run without PB.
                     const int statuses[] = {0, 0, 0, 0, 1, 0, 0, 0, 1};
                     std::vector<unsigned long> peaks;
                     for (std::size_t i = 0; i < o.runs.size(); ++i) {
                       const RunResult& run = o.runs[i];
                       unsigned long used = 0, size = 0, peak = 0, heap = 0;
                       // sscanf returns the number of values it stored, so 4 means a complete
                       // report. The line end in the format matches whitespace of whatever kind.
                       const bool parsed = std::sscanf(run.usage.c_str(), "stack %lu %lu\r\nheap %lu %lu",
                                                       &used, &size, &peak, &heap) == 4;
                       c.True(parsed, "run " + std::to_string(i + 1) + ": no usage report: " + run.usage);
                       // A run without a report adds nothing to `peaks`, and its zeros would make
                       // the checks below misleading.
                       if (!parsed) continue;
                       std::printf("  usage, run %zu: stack %lu of %lu bytes, heap peak %lu of %lu\n",
                                   i + 1, used, size, peak, heap);
                       c.Equal(run.status, statuses[i], "ERRORLEVEL of run " + std::to_string(i + 1));
                       c.True(size >= 4096, "stack smaller than 4 KB");
                       // At least 257 bytes must remain unused: with a stack of 4,096 bytes, 3,839
                       // used would pass and 3,840 would fail.
                       c.True(used + 256 < size, "stack reached its guard");
                       peaks.push_back(peak);
                     }
                     // With a report missing, the later peaks would have moved to lower indices,
                     // and 6 and 7 would no longer mean the runs on three and on a thousand areas.
                     if (peaks.size() == o.runs.size())
                       c.Equal(static_cast<long>(peaks[6]), static_cast<long>(peaks[7]),
                               "heap peak, 3 areas against 1000");
                   }});
}

void AddSuiteCases(std::vector<Case>& cases) {
  // The dereferenced pointers lead to the namespace-level objects, whose lifetime the lambdas in
  // the cases depend on.
  for (const Build* build : kBuilds) AddBothBuildCases(cases, *build);
  AddSpanishCases(cases);
  AddCommitCases(cases);
}

// The constructor of this static object runs before main and registers the function above, so main
// gets the cases through RegisteredCases without naming AddSuiteCases.
const dos_harness::Registration kRegistration(AddSuiteCases);

// Status of a run whose cases were all skipped (ctest's SKIP_RETURN_CODE).
constexpr int kSkipped = 77;

// Goes through the directories of PATH and asks whether one has an executable file of that name.
// The tool itself is not started.
bool OnPath(const char* tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  // For "/bin:/usr/bin", 13 characters long, the loop looks at 0 to 4 and 5 to 13; then `at`
  // becomes 14 and ends it. Without the step past the colon it would not move on.
  for (std::size_t at = 0; at <= dirs.size();) {
    // After the last colon find returns npos; taking the smaller value turns that into the end of
    // the string.
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    if (::access((dirs.substr(at, end - at) + "/" + tool).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

// The exit status tells the outcomes apart: 0 when the cases passed, 1 when one failed, 2 for
// wrong usage or a fault in the set-up, and 77 when FreeDOS was asked for without an image.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM_DIR [--freedos] [-v] [-t SECONDS] [-k TEXT]\n", argv[0]);
    return 2;
  }
  dos_harness::Options options;
  options.programs = argv[1];
  // Remembers that -t was given. The value alone can't tell, since a user may ask for exactly the
  // default of 120, which must not be turned into the shorter FreeDOS limit.
  bool timeout_given = false;
  std::string only;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0) {
      options.verbose = true;
    } else if (std::strcmp(argv[i], "--freedos") == 0) {
      options.backend = dos_harness::Backend::kFreedos;
    } else if (std::strcmp(argv[i], "-k") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else if (std::strcmp(argv[i], "-t") == 0 && i + 1 < argc) {
      options.timeout_seconds = std::atoi(argv[++i]);
      timeout_given = true;
    }
  }
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  // Keeps the number of machines between 2 and 8: 16 cores give 8, 4 give 4 and 1 gives 2. The -1
  // that sysconf returns when it has no answer also ends up as 2.
  options.instances = static_cast<int>(cores > 8 ? 8 : cores < 2 ? 2 : cores);
  if (options.backend == dos_harness::Backend::kFreedos) {
    // The boot floppy comes from outside the project: without it the
    // FreeDOS cases are skipped. Once it is named, FreeDOS must run.
    const char* image = std::getenv("ZARLO_FREEDOS_IMAGE");
    // A variable that is set but empty counts as not set, so it leads to a skip rather than to an
    // error.
    if (image == nullptr || *image == '\0') {
      std::printf("FreeDOS cases skipped: ZARLO_FREEDOS_IMAGE is not set (a FreeDOS boot floppy, "
                  ".img or .img.gz)\n");
      return kSkipped;
    }
    // Holds the first problem found, in the order image, emulator, disk tools, or stays null when
    // all are there.
    const char* missing = nullptr;
    if (!PathExists(image))
      missing = "ZARLO_FREEDOS_IMAGE names no file";
    else if (!OnPath("qemu-system-i386"))
      missing = "qemu-system-i386 not found: install qemu-system-x86";
    else if (!OnPath("mcopy") || !OnPath("mformat"))
      missing = "mcopy or mformat not found: install mtools";
    // This ends with 2 and not with the skip status: once an image is named, a missing tool must
    // not pass for a skipped suite.
    if (missing != nullptr) {
      std::fprintf(stderr, "setup: %s (ZARLO_FREEDOS_IMAGE=%s)\n", missing, image);
      return 2;
    }
    options.freedos_image = image;
    if (!timeout_given) options.timeout_seconds = 90;  // per boot
  }
  try {
    std::vector<Case> cases = dos_harness::RegisteredCases();
    // The filter keeps the order of registration. A text that no label contains leaves an empty
    // list.
    if (!only.empty())
      cases.erase(std::remove_if(cases.begin(), cases.end(),
                                 [&](const Case& c) { return c.label.find(only) == std::string::npos; }),
                  cases.end());
    // The count is reduced to 0 or 1, because an exit status keeps only its low eight bits: 256
    // failed cases would otherwise be reported as success.
    return dos_harness::RunAll(cases, options) == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    // A fault of the harness itself, never a result of the programs.
    std::fprintf(stderr, "setup: %s\n", error.what());
    return 2;
  }
}
