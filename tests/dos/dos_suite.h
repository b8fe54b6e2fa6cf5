#ifndef ZARLO_TESTS_DOS_DOS_SUITE_H_
#define ZARLO_TESTS_DOS_DOS_SUITE_H_

// What the DOS suite's case files share: the texts each program shows, the
// sample configurations and the checks. A file of cases adds them through
// a static dos_harness::Registration; CMake takes every tests/dos/*_cases.cc.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dos_harness.h"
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

struct Build {
  const char* label;
  const char* program;
  const char* report_program;  // the test build, which reports stack and heap use
  const char* input_missing;
  const char* cannot_create;
  const char* write_error;
  const char* env_error;
  const char* summary_all;
  const char* summary_below;
  const char* usage_title;
  const char* usage_heading;
  const char* options[4];
  const char* stamp_pattern;
};

extern const Build kSpanish;
extern const Build kEnglish;
extern const Build* const kBuilds[2];

template <typename... Args>
std::string Format(const char* format, Args... args) {
  const int length = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

/// Standard output as a DOS text stream must be (CR LF line ends, checked),
/// with LF line ends and the build stamp and the line before it as marks.
std::string Canonical(const Build& build, const std::string& out, Check& check);
/// The usage screen as Canonical gives it.
std::string UsageScreen(const Build& build);
/// Standard output after the usage screen of a complete run.
std::string Ending();
/// Each line followed by "\n".
std::string Lines(const std::vector<std::string>& lines);

/// Every kind of record the selection treats apart; their echo and the
/// plain list they give.
extern const std::vector<AreaRow> kSampleAreas;
extern const Names kSampleEcho;
extern const Names kSampleDirs;
/// `count` areas with long directories, levels 0..49, every other one of
/// type `type`.
std::vector<AreaRow> ManyAreas(int count, std::int8_t type);
std::string OldList();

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

}  // namespace dos_suite

#endif  // ZARLO_TESTS_DOS_DOS_SUITE_H_
