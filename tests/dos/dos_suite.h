#ifndef ZARLO_TESTS_DOS_DOS_SUITE_H_
#define ZARLO_TESTS_DOS_DOS_SUITE_H_

// What the DOS suite's case files share: the programs and the texts they
// show (expected_texts.h), the sample configurations and the checks. A file of cases adds them through
// a static dos_harness::Registration; CMake takes every tests/dos/*_cases.cc.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "dos_harness.h"
#include "expected_texts.h"
#include "test_util.h"

namespace dos_suite {

using dos_harness::Case;
using dos_harness::Check;
using dos_harness::Outcome;
using dos_harness::Run;
using dos_harness::RunResult;
using dos_harness::Screen;
using dos_harness::Setup;
using Names = std::vector<std::string>;

struct Build : texts::Language {
  const char* program;
  const char* report_program;  // the test build, which reports stack and heap use
  const texts::DosTexts* dos;  // the DOS programs' own texts
  Build(const texts::Language& language, const texts::DosTexts& dos_texts, const char* program_name,
        const char* report)
      : texts::Language(language), program(program_name), report_program(report), dos(&dos_texts),
        env_line_(texts::Bare(language.env_error)), write_line_(texts::Bare(language.write_error)),
        below_line_(texts::Bare(language.summary_below)) {
    label = program_name;
    // The screen shows these texts on one line of their own, without the
    // line feeds and bell around them.
    env_error = env_line_.c_str();
    write_error = write_line_.c_str();
    summary_below = below_line_.c_str();
  }
  Build(const Build&) = delete;
  Build& operator=(const Build&) = delete;

 private:
  std::string env_line_, write_line_, below_line_;
};

extern const Build kSpanish;
extern const Build kEnglish;
extern const Build* const kBuilds[2];


/// Standard output as a DOS text stream must be (CR LF line ends, checked),
/// with LF line ends and the build stamp and the line before it as marks.
std::string Canonical(const Build& build, const std::string& out, Check& check);
/// The usage screen as Canonical gives it.
std::string UsageScreen(const Build& build);
/// Standard output after the usage screen of a complete run.
std::string Ending();

/// Every kind of record the selection treats apart; their echo and the
/// plain list they give.
extern const std::vector<AreaRow> kSampleAreas;
extern const Names kSampleEcho;
extern const Names kSampleDirs;
/// `count` areas with long directories, levels 0..49, every other one of
/// type `type`.
std::vector<AreaRow> ManyAreas(int count, std::int8_t type);
std::string OldList();
/// The files of a floppy with an old list and an older backup that is
/// full but for a few sectors: too little room for a 300-area list.
std::map<std::string, std::string> FullFloppyFiles();

/// A case's default setup: FILECFG.PRO holding `rows`, PB set, the runs
/// in C:\WORK.
Setup& Standard(Setup& setup, const std::vector<AreaRow>& rows = kSampleAreas);
Run RunOf(const Build& build, const std::string& args = "");
/// A file below C:, as the run left it.
std::string Read(const Outcome& outcome, const std::string& path);
std::string Joined(const Names& names);
void ExpectEntries(const Outcome& outcome, const std::string& dir, const Names& expected, Check& check);
/// The direct console's text on the screen, every cell of it in `attribute`.
void ExpectOnScreen(const Screen& screen, const std::string& text, unsigned char attribute,
                    Check& check);
/// The screen as one text, rows padded to 80 columns: for texts that wrap.
std::string ScreenText(const Screen& screen);
void ExpectRun(const RunResult& run, int status, const Build& build, const std::string& out,
               Check& check);

/// A text as DOS's text streams write it: CR LF for each line feed.
inline std::string DosText(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

/// The plain list a run makes of `rows` with no level limit: the directory
/// of every named area; with `type` 0 or 1 only XOR's first or second list.
inline std::string PlainList(const std::vector<AreaRow>& rows, int type = -1) {
  std::string text;
  for (const AreaRow& row : rows)
    if (!row.name.empty() && row.level < 65535 && (type < 0 || (type == 0) == (row.type == 0)))
      text += row.filepath + "\n";
  return text;
}

/// The names a run with no level limit echoes for `rows`.
inline Names EchoOf(const std::vector<AreaRow>& rows) {
  Names names;
  for (const AreaRow& row : rows)
    if (!row.name.empty() && row.level < 65535) names.push_back(row.name);
  return names;
}

/// A moment in UTC, for the dates and times DOS keeps on files.
inline std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm when = {};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  return ::timegm(&when);
}

/// A file's moment as a case's message shows it; "(no file)" for none.
inline std::string ShownTime(std::time_t when) {
  if (when < 0) return "(no file)";
  char text[32];
  std::tm parts;
  ::gmtime_r(&when, &parts);
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

}  // namespace dos_suite

#endif  // ZARLO_TESTS_DOS_DOS_SUITE_H_
