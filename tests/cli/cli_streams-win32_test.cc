// End-to-end on Windows: a parent that gives the program no standard input,
// output or error handle (as a GUI program or a service may). The program
// makes the missing ones the NUL device: a complete run still writes the
// exact lists and ends with 0, a failing one still ends with 1 and every
// file as found, and whatever stream is there gets its texts.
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
        if (c.out != RunOptions::kClosed) {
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
        if (c.out != RunOptions::kClosed) {
          EXPECT_EQ(Canonical(*build, result.out), CannotCreate(*build, "\\REQ_CD.LST"));
        }
        if (c.err != RunOptions::kClosed) {
          EXPECT_EQ(result.err, Format(build->create_error, "\\REQ_CD.LST", build->reason_directory));
        }
        EXPECT_EQ(Sandbox::Difference(found, box.Snapshot()), "");
      }
    }
  }
}

}  // namespace
