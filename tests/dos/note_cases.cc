// Arguments that do nothing, on DOS: each gets its line on standard error
// as the run ends, in the program's language, naming it as typed (its bytes
// as they are: the screen shows CP437 itself); the run is the one the other
// arguments make. Standard error goes to a file where the parent put it
// there, and otherwise to the screen, after the summary and after a cleared
// screen's texts.
#include <string>
#include <utility>
#include <vector>

#include "dos_suite.h"
#include "expected_texts.h"

namespace {

using namespace dos_suite;
using dos_suite::kSampleAreas;
using dos_suite::kSampleDirs;
using dos_suite::kSampleEcho;
using texts::Note;
using Noted = std::vector<std::pair<std::string, Note>>;

enum class Ends { kComplete, kAtLevelZero, kUsage };

struct NoteRun {
  const char* tail;  // the command tail, byte for byte
  Noted notes;
  Ends ends;
};

const std::vector<NoteRun>& NoteRuns() {
  static const std::vector<NoteRun> runs = {
      {"A=\\X.LST", {{"A=\\X.LST", Note::kLetterFirst}}, Ends::kComplete},
      {"-h -help /H -v -version",
       {{"-h", Note::kHelpWord},
        {"-help", Note::kHelpWord},
        {"/H", Note::kHelpWord},
        {"-v", Note::kVersionWord},
        {"-version", Note::kVersionWord}},
       Ends::kComplete},
      {"/N=abc /N=", {{"/N=abc", Note::kNoLevel}, {"/N=", Note::kNoLevel}}, Ends::kAtLevelZero},
      {"/R=FRONTDOOR /R=MAIN X",
       {{"/R=FRONTDOOR", Note::kUnknownTarget},
        {"/R=MAIN", Note::kUnknownTarget},
        {"X", Note::kNotASwitch}},
       Ends::kComplete},
      // e acute in CP437.
      {"-\x82t\x82", {{"-\x82t\x82", Note::kNotASwitch}}, Ends::kComplete},
      {"/N=65535 /R=FD /F /D -r:pu", {}, Ends::kComplete},
      {"\"\" /F \"\"", {}, Ends::kComplete},
      {"/? -h A=X /N=", {}, Ends::kUsage},
      {"-v /R=MAIN /? -h", {{"-v", Note::kVersionWord}, {"/R=MAIN", Note::kUnknownTarget}},
       Ends::kUsage},
  };
  return runs;
}

std::string OutOf(const Build& b, Ends ends) {
  switch (ends) {
    case Ends::kComplete:
      return Lines(kSampleEcho) + UsageScreen(b) + Ending();
    case Ends::kAtLevelZero:
      return UsageScreen(b) + Ending();
    case Ends::kUsage:
      break;
  }
  return UsageScreen(b);
}

void AddNoteCases(std::vector<Case>& cases) {
  for (const Build* build : kBuilds) {
    const Build& b = *build;
    cases.push_back(
        {std::string(b.program) + ": arguments that do nothing named on standard error",
         [&b](Setup& s) {
           Standard(s);
           for (const NoteRun& note : NoteRuns()) {
             s.runs.push_back(RunOf(b, note.tail));
             s.runs.back().err_to_file = true;
           }
         },
         [&b](const Outcome& o, Check& c) {
           const std::vector<NoteRun>& runs = NoteRuns();
           for (std::size_t i = 0; i < runs.size(); ++i) {
             const RunResult& run = o.runs[i];
             const std::string which = std::string("run \"") + runs[i].tail + "\": ";
             c.Equal(run.status, 0, which + "ERRORLEVEL");
             c.Equal(Canonical(b, run.out, c), OutOf(b, runs[i].ends), which + "standard output");
             c.Equal(run.err, DosText(texts::Notes(b, runs[i].notes)), which + "standard error");
           }
           c.Equal(Read(o, "REQUEST.LST"), Lines(kSampleDirs), "REQUEST.LST");
           ExpectEntries(o, "", {"PB", "REQUEST.LST", "WORK"}, c);
         }});

    cases.push_back(
        {std::string(b.program) + ": arguments that do nothing named on the screen and after a failure",
         [&b](Setup& s) {
           // Standard error on the screen: after the summary, and after the
           // usage screen that cleared it.
           Standard(s).runs = {RunOf(b, "A=\\X.LST"), RunOf(b, "-h /?"), RunOf(b, "-h")};
           // A failure's texts come first.
           s.runs.back().err_to_file = true;
           s.runs.back().env = {{"PB", ""}};
         },
         [&b](const Outcome& o, Check& c) {
           const Noted help = {{"-h", Note::kHelpWord}};
           const RunResult& complete = o.runs[0];
           ExpectRun(complete, 0, b, OutOf(b, Ends::kComplete), c);
           c.Equal(complete.screen.Row(0), b.summary_all, "screen row 0 of a complete run");
           const std::string letter_first = texts::Bare(texts::Notes(b, {{"A=\\X.LST", Note::kLetterFirst}}));
           c.True(ScreenText(complete.screen).find(letter_first) == 80,
                  "the note not on the row below the summary\n" + complete.screen.Dump());
           const RunResult& usage = o.runs[1];
           ExpectRun(usage, 0, b, UsageScreen(b), c);
           c.Equal(usage.screen.Row(1), texts::Bare(texts::Notes(b, help)), "screen row 1 after /?");
           const RunResult& failed = o.runs[2];
           ExpectRun(failed, 1, b, UsageScreen(b), c);
           ExpectOnScreen(failed.screen, Format(b.env_error, "PB"), 0x4F, c);
           c.Equal(failed.err, DosText(texts::Notes(b, help)), "standard error after the PB line");
         }});
  }
}

const dos_harness::Registration kRegistration(AddNoteCases);

}  // namespace
