// End-to-end on Windows: a parent that gives the program no standard input,
// output or error handle, or a null one (as a GUI program or a service may).
// The program makes the missing ones the NUL device: a complete run still
// writes the exact lists and ends with 0, a failing one still ends with 1
// and every file as found, and whatever stream is there gets its texts.
// Standard output that takes nothing loses the texts, never the lists
// (status 2).
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <string>

#include "cli_suite.h"

namespace {

TEST(CliMissingStreams, ARunWithoutAStandardHandleStillEndsAsItShould) {
  using cli::RunOptions;
  const struct {
    const char* label;
    int in, out, err;
  } cases[] = {
      {"no standard output", RunOptions::kCaptured, RunOptions::kClosed, RunOptions::kCaptured},
      {"no standard error", RunOptions::kCaptured, RunOptions::kCaptured, RunOptions::kClosed},
      {"no standard input", RunOptions::kClosed, RunOptions::kCaptured, RunOptions::kCaptured},
      {"none at all", RunOptions::kClosed, RunOptions::kClosed, RunOptions::kClosed},
      {"null standard output", RunOptions::kCaptured, RunOptions::kNullHandle,
       RunOptions::kCaptured},
      {"null handles only", RunOptions::kNullHandle, RunOptions::kNullHandle,
       RunOptions::kNullHandle},
  };
  const model::Expected lists = model::Expect(kSampleAreas, {Target::kXor});
  for (const auto& c : cases) {
    for (const Build* build : {&kSpanish, &kEnglish}) {
      SCOPED_TRACE(std::string(c.label) + ", " + build->label);
      // An XOR run over an old list, with the case's standard handles.
      const auto run = [&](const Sandbox& box) {
        cli::RunOptions options = box.Options(*build, {"/R=XOR"});
        options.in = c.in;
        options.out = c.out;
        options.err = c.err;
        return cli::Run(options);
      };
      {
        Sandbox box;
        box.WriteAreas(kSampleAreas);
        WriteOldList(box);
        const cli::RunResult result = run(box);
        EXPECT_TRUE(EndedWith(result, 0));
        if (c.out == RunOptions::kCaptured) {
          EXPECT_EQ(Canonical(*build, result.out),
                    Lines(kSampleEcho) + UsageScreen(*build) + Ending(*build));
        }
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), lists.main);
        EXPECT_EQ(ReadFile(box.Root("REQ_CD.LST")), lists.second);
        EXPECT_EQ(ReadFile(box.Cwd("request.bak")), OldList());
      }
      {
        // The second list cannot be made (a directory holds its name).
        Sandbox box;
        box.WriteAreas(kSampleAreas);
        WriteOldList(box);
        Sandbox::MakeDir(box.Root("REQ_CD.LST"));
        const Sandbox::Tree found = box.Snapshot();
        const cli::RunResult result = run(box);
        EXPECT_TRUE(EndedWith(result, 1));
        if (c.out == RunOptions::kCaptured) {
          EXPECT_EQ(Canonical(*build, result.out), CannotCreate(*build, "\\REQ_CD.LST"));
        }
        if (c.err == RunOptions::kCaptured) {
          EXPECT_EQ(result.err, Format(build->create_error, "\\REQ_CD.LST", build->reason_directory));
        }
        EXPECT_EQ(Sandbox::Difference(found, box.Snapshot()), "");
      }
    }
  }
}

// Standard output a pipe whose reader is gone, as `zarlo | more` once more
// has ended: every list and the backup are put in place all the same, and
// the run ends with status 2, saying so on standard error.
TEST(CliLostOutput, APipeWithNoReaderLosesTheTextsButNotTheLists) {
  const model::Expected lists = model::Expect(kSampleAreas, {Target::kXor});
  for (const Build* build : {&kSpanish, &kEnglish}) {
    SCOPED_TRACE(build->label);
    Sandbox box;
    box.WriteAreas(kSampleAreas);
    WriteFile(box.Root("REQUEST.LST"), "old list\n");
    WriteFile(box.Cwd("request.bak"), "old backup\n");
    int ends[2];
    ASSERT_EQ(::_pipe(ends, 4096, _O_BINARY), 0);
    ::_close(ends[0]);
    cli::RunOptions options = box.Options(*build, {"/R=XOR"});
    options.out = ends[1];
    const cli::RunResult result = cli::Run(options);
    ::_close(ends[1]);
    EXPECT_TRUE(EndedWith(result, 2));
    EXPECT_EQ(result.err, Format(build->stdout_error_kept, "Broken pipe"));
    EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), lists.main);
    EXPECT_EQ(ReadFile(box.Root("REQ_CD.LST")), lists.second);
    EXPECT_EQ(ReadFile(box.Cwd("request.bak")), "old list\n");
    EXPECT_EQ(Entries(box.root()), (Names{"PB", "REQUEST.LST", "REQ_CD.LST"}));
    EXPECT_EQ(Entries(box.cwd()), Names{"request.bak"});
  }
}

}  // namespace
