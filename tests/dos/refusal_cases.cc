#include <cstdio>
#include <string>
#include <vector>

#include "dos_harness.h"
#include "dos_suite.h"
#include "expected_texts.h"
#include "fat_image.h"
#include "test_util.h"

// A sysop's batch sends standard output to NUL or a log; what a failed run
// says must still reach the screen, in the program's language: a DOS too
// old, too little memory, and the reason of each failure that names a file
// (standard error, which DOS leaves on the screen).

namespace {

using dos_harness::Case;
using dos_harness::Check;
using dos_harness::Outcome;
using dos_harness::Run;
using dos_harness::Screen;
using dos_harness::Setup;
using dos_harness::Where;
using dos_suite::DosText;
using dos_suite::ScreenText;

// A DOS program and its texts (expected_texts.h).
struct Language {
  const char* program;
  const texts::Language& texts;
  const texts::DosTexts& dos;
};

const Language kSpanish = {"ZARLO.COM", texts::kSpanish, texts::kSpanishDos};
const Language kEnglish = {"ZARLOEN.COM", texts::kEnglish, texts::kEnglishDos};

// A text as its one line on the screen.
std::string Shown(const std::string& text) {
  std::string line = texts::Bare(text);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

const std::vector<AreaRow> kAreas = {
    {"Utilidades", "C:\\PB\\LISTS\\UTIL.LST", "D:\\FILES\\UTIL\\", 0, 0},
    {"Juegos", "C:\\PB\\LISTS\\GAMES.LST", "D:\\FILES\\GAMES\\", 10, 0},
};
constexpr char kOldList[] = "OLD\\LIST\r\n";
constexpr char kNewList[] = "D:\\FILES\\UTIL\\\nD:\\FILES\\GAMES\\\n";

Setup& Standard(Setup& setup) {
  setup.files["PB/FILECFG.PRO"] = EncodeAreaFile(kAreas);
  setup.files["REQUEST.LST"] = kOldList;
  setup.env = {{"PB", "C:\\PB"}};
  return setup;
}

Run RunOf(const Language& language, const std::string& args, std::vector<std::string> before = {},
          std::vector<std::string> after = {}) {
  Run run;
  run.program = language.program;
  run.args = args;
  run.before = std::move(before);
  run.after = std::move(after);
  return run;
}

void ExpectShown(const Screen& screen, const std::string& text, Check& check) {
  check.True(ScreenText(screen).find(text) != std::string::npos,
             "not on the screen: \"" + text + "\"\n" + screen.Dump());
}

std::string Read(const Outcome& outcome, const std::string& path) {
  return ReadFile(outcome.c_dir + "/" + path);
}

void ExpectUntouched(const Outcome& outcome, Check& check) {
  check.Equal(Read(outcome, "REQUEST.LST"), kOldList, "REQUEST.LST");
  check.True(dos_harness::Entries(outcome.c_dir + "/WORK").empty(), "files left in C:\\WORK");
}

void AddCases(std::vector<Case>& cases, const Language& l) {
  const std::string name = l.program;

  cases.push_back({name + ": DOS 2.11 gets one line on the screen with > NUL, ERRORLEVEL 1; DOS 3.0 runs",
                   [&l](Setup& s) {
                     Standard(s).runs = {RunOf(l, "", {"ver set 2 11"}, {"ver set 5 0"}),
                                         RunOf(l, "/F", {"ver set 3 0"}, {"ver set 5 0"})};
                   },
                   [&l](const Outcome& o, Check& c) {
                     c.Equal(o.runs[0].status, 1, "ERRORLEVEL on DOS 2.11");
                     c.Equal(o.runs[0].out, "", "standard output on DOS 2.11");
                     c.Equal(o.runs[0].screen.Row(0), Shown(l.dos.needs_dos3), "the screen's first row");
                     c.Equal(o.runs[0].screen.Row(1), "", "the screen's second row");
                     c.Equal(o.runs[1].status, 0, "ERRORLEVEL on DOS 3.00");
                     ExpectShown(o.runs[1].screen, l.texts.summary_all, c);
                     c.Equal(Read(o, "REQUEST.LST"), kNewList, "REQUEST.LST after DOS 3.00");
                   },
                   Where::kDosboxOnly, "VER SET is DOSBox's"});

  // DOSBox leaves about 632 KB free: LOADFIX takes 575 of them, so that the
  // program still loads (its image is under 50 KB) but DOS cannot give it
  // its 64 KB segment.
  cases.push_back({name + ": with less than 64 KB free (LOADFIX) one line on the screen, ERRORLEVEL 1",
                   [&l](Setup& s) {
                     Standard(s).runs = {RunOf(l, "", {"loadfix -575 >NUL"}, {"loadfix -d >NUL"})};
                   },
                   [&l](const Outcome& o, Check& c) {
                     c.Equal(o.runs[0].status, 1, "ERRORLEVEL");
                     c.Equal(o.runs[0].out, "", "standard output");
                     c.Equal(o.runs[0].screen.Row(0), Shown(l.dos.needs_memory), "the screen's first row");
                     ExpectUntouched(o, c);
                   },
                   Where::kDosboxOnly, "LOADFIX is DOSBox's"});

  // A list that the commit cannot put in place: a read-only old list (DOS
  // could rename it aside but never remove it). The reason is DOS's, in the
  // build's language.
  cases.push_back({name + ": a commit that fails gives DOS's reason on the screen with > NUL",
                   [&l](Setup& s) {
                     Standard(s);
                     s.floppy = fat::MakeImage({{"REQUEST.LST", kOldList}}, {"REQUEST.LST"});
                     s.runs = {RunOf(l, "/A=E:\\REQUEST.LST")};
                   },
                   [&l](const Outcome& o, Check& c) {
                     c.Equal(o.runs[0].status, 1, "read-only list: ERRORLEVEL");
                     ExpectShown(o.runs[0].screen,
                                 Shown(Format(l.texts.create_error, "E:\\REQUEST.LST", l.dos.access_denied)), c);
                     const auto files = fat::ReadImage(*o.floppy);
                     c.Equal(files.count("REQUEST.LST") ? files.at("REQUEST.LST") : "", kOldList,
                             "E:\\REQUEST.LST");
                     c.Equal(static_cast<long>(files.size()), 1, "files on E: (no temporary file left)");
                   }});

  // Each failure that names a file: its text on standard output as always,
  // and the file with DOS's reason (or the program's own) on the screen.
  cases.push_back({name + ": with > NUL each named failure's reason is on the screen, in the build's language",
                   [&l](Setup& s) {
                     Standard(s).runs = {RunOf(l, "/A=\\NODIR\\OUT.LST"), RunOf(l, "/A=Q:\\OUT.LST"),
                                         RunOf(l, "/A=C:\\PB\\FILECFG.PRO"),
                                         RunOf(l, "/R=XOR /A=REQUEST.BAK"),
                                         RunOf(l, "", {"set PB=C:\\NOPB"}, {"set PB=C:\\PB"})};
                   },
                   [&l](const Outcome& o, Check& c) {
                     const struct {
                       const char* path;
                       const char* stdout_path;
                       const char* reason;
                     } creates[] = {{"\\NODIR\\OUT.LST", "\\NODIR\\OUT.LST", l.dos.path_not_found},
                                    {"Q:\\OUT.LST", "Q:\\OUT.LST", l.dos.path_not_found},
                                    {"C:\\PB\\FILECFG.PRO", "C:\\PB\\FILECFG.PRO", l.texts.reason_area_file},
                                    {"request.bak", "request.bak", l.texts.reason_list}};
                     for (int i = 0; i < 4; ++i) {
                       const std::string run = "run " + std::to_string(i + 1);
                       c.Equal(o.runs[i].status, 1, run + ": ERRORLEVEL");
                       c.Equal(o.runs[i].out, DosText(Format(l.texts.cannot_create, creates[i].stdout_path)),
                               run + ": standard output");
                       ExpectShown(o.runs[i].screen,
                                   Shown(Format(l.texts.create_error, creates[i].path, creates[i].reason)), c);
                     }
                     c.Equal(o.runs[4].status, 1, "run 5: ERRORLEVEL");
                     const std::string missing = DosText(Format(l.texts.input_missing, "C:\\NOPB\\FILECFG.PRO"));
                     c.Equal(o.runs[4].out.substr(0, missing.size()), missing, "run 5: standard output");
                     ExpectShown(o.runs[4].screen,
                                 Shown(Format(l.texts.open_error, "C:\\NOPB\\FILECFG.PRO", l.dos.path_not_found)), c);
                     ExpectUntouched(o, c);
                   }});
}

void AddRefusalCases(std::vector<Case>& cases) {
  for (const Language* language : {&kSpanish, &kEnglish}) AddCases(cases, *language);
}

const dos_harness::Registration kRegistration(AddRefusalCases);

}  // namespace
