// Robustness on POSIX: the programs with standard streams that are closed,
// full or cut short, under a shell's file-size limit, and interrupted by a
// signal while their lists are written.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "robustness.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Standard streams: closed, full, cut short.

class Streams : public ::testing::TestWithParam<const Build*> {
 protected:
  const Build& build() const { return *GetParam(); }

  // Areas with long names, so the echo is far larger than a pipe holds.
  std::vector<AreaRow> WriteManyAreas(int count) {
    std::vector<AreaRow> rows;
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      rows.push_back({"Area " + n + std::string(60, '.'), "", "D:\\FILES\\" + n + "\\", 0, 0});
    }
    area_bytes_ = box_.WriteAreas(rows);
    WriteFile(box_.Base("root/REQUEST.LST"), OldList(0));
    return rows;
  }
  std::string NewList(const std::vector<AreaRow>& rows) const {
    return ListsFor(rows, Target::kPlain).main;
  }
  void ExpectAreaFileUnchanged() const {
    EXPECT_TRUE(ReadFile(box_.Base("root/PB/FILECFG.PRO")) == area_bytes_);
  }

  Sandbox box_;
  std::string area_bytes_;
};

INSTANTIATE_TEST_SUITE_P(Robustness, Streams, ::testing::Values(&kSpanish, &kEnglish),
                         [](const auto& info) { return std::string(info.param->label); });

// As `zarlo | head -1`: the reader takes one line and goes. The lists are
// what the run is for: they are put in place all the same, and the run ends
// with status 2, saying standard output was lost.
TEST_P(Streams, PipeClosedAfterTheFirstLineKeepsTheNewLists) {
  const std::vector<AreaRow> rows = WriteManyAreas(3000);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  cli::RunOptions options = box_.Options(build());
  options.out = ends[1];
  cli::Child child = cli::Start(options);
  ::close(ends[1]);
  std::string first;
  char buffer[4096];
  while (first.find('\n') == std::string::npos) {
    const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
    if (got <= 0) break;
    first.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  const cli::RunResult result = child.Wait();

  EXPECT_TRUE(EndedWith(result, 2));
  EXPECT_EQ(first.substr(0, first.find('\n')), rows[0].name);
  EXPECT_EQ(result.err, Format(build().stdout_error_kept, "Broken pipe"));
  EXPECT_TRUE(ReadFile(box_.Base("root/REQUEST.LST")) == NewList(rows));
  EXPECT_EQ(ReadFile(box_.Base("cwd/request.bak")), OldList(0));
  EXPECT_TRUE(box_.TempFiles().empty());
  ExpectAreaFileUnchanged();
}

// As `zarlo <&- >&-`: no file of the run may take the place of a closed
// standard stream, so the echo never lands in a list.
TEST_P(Streams, ClosedStandardStreamsKeepTheEchoOutOfTheLists) {
  // More echo than one output block, so it is written during the scan.
  const std::vector<AreaRow> rows = WriteManyAreas(3000);
  const struct {
    const char* label;
    bool in, out, err;  // closed
  } cases[] = {
      {"<&- >&-", true, true, false},
      {">&-", false, true, false},
      {"<&-", true, false, false},
      {"<&- >&- 2>&-", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(box_.Base("root/REQUEST.LST"), OldList(0));
    fs::remove(box_.Base("cwd/request.bak"));
    cli::RunOptions options = box_.Options(build(), {"/R=XOR"});
    if (c.in) options.in = cli::RunOptions::kClosed;
    if (c.out) options.out = cli::RunOptions::kClosed;
    if (c.err) options.err = cli::RunOptions::kClosed;
    const cli::RunResult result = cli::Run(options);
    EXPECT_TRUE(EndedWith(result, 0));
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(ReadFile(box_.Base("root/REQUEST.LST")) == NewList(rows))
        << "the list holds more than the areas' directories";
    EXPECT_TRUE(PathExists(box_.Base("root/REQ_CD.LST")));
    EXPECT_EQ(ReadFile(box_.Base("root/REQ_CD.LST")), "");
    EXPECT_EQ(ReadFile(box_.Base("cwd/request.bak")), OldList(0));
    if (!c.out) {
      EXPECT_EQ(result.out.substr(0, rows[0].name.size() + 1), rows[0].name + "\n");
    }
    EXPECT_TRUE(box_.TempFiles().empty());
    ExpectAreaFileUnchanged();
  }
}

// Standard output on a full disk (a cron job whose log disk is full): a run
// puts its lists in place and ends with status 2; --version and /?, which
// touch no file, fail with status 1. One message each.
TEST_P(Streams, FullStandardOutputFailsWithOneMessage) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  const std::vector<AreaRow> rows = WriteManyAreas(300);
  const std::vector<std::string> cases[] = {{}, {"--version"}, {"/?"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "a run" : args[0]);
    WriteFile(box_.Base("root/REQUEST.LST"), OldList(0));
    fs::remove(box_.Base("cwd/request.bak"));
    cli::RunOptions options = box_.Options(build(), args);
    options.out = full;
    const cli::RunResult result = cli::Run(options);
    const bool run = args.empty();
    EXPECT_TRUE(EndedWith(result, run ? 2 : 1));
    EXPECT_EQ(result.err, Format(run ? build().stdout_error_kept : build().stdout_error,
                                 "No space left on device"));
    EXPECT_TRUE(ReadFile(box_.Base("root/REQUEST.LST")) == (run ? NewList(rows) : OldList(0)));
    EXPECT_EQ(PathExists(box_.Base("cwd/request.bak")), run);
    if (run) {
      EXPECT_EQ(ReadFile(box_.Base("cwd/request.bak")), OldList(0));
    }
    EXPECT_TRUE(box_.TempFiles().empty());
  }
  ::close(full);
  ExpectAreaFileUnchanged();
}

// As `ulimit -f 8` in a shell, which leaves SIGXFSZ at its default: the
// program is not killed by it but fails with the list's write error.
TEST_P(Streams, FileSizeLimitFailsTheRunWithoutTheSignal) {
  WriteManyAreas(2000);
  WriteFile(box_.Base("cwd/request.bak"), kOldBackup);
  cli::RunOptions options = box_.Options(build());
  options.file_size_limit = 8192;
  options.default_file_size_signal = true;
  const cli::RunResult result = cli::Run(options);
  EXPECT_TRUE(EndedWith(result, 1));
  EXPECT_EQ(result.err,
            Format(build().write_error, "\\REQUEST.LST",
                   texts::OnHostFile(box_.Base("root/REQUEST.LST"), "File too large").c_str()));
  EXPECT_EQ(ReadFile(box_.Base("root/REQUEST.LST")), OldList(0));
  EXPECT_EQ(ReadFile(box_.Base("cwd/request.bak")), kOldBackup);
  EXPECT_TRUE(box_.TempFiles().empty());
  ExpectAreaFileUnchanged();
}

// ---------------------------------------------------------------------------
// A run interrupted while its lists are being written: the signal ends it,
// its temporary files go, every list and backup stays as it was.

TEST(Interrupted, SignalRemovesTheTemporaryFilesAndLeavesTheLists) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    Sandbox box;
    std::vector<AreaRow> rows;
    for (int i = 0; i < 40000; ++i)
      rows.push_back({"Area " + std::to_string(i) + std::string(60, '.'), "", "D:\\F\\",
                      0, static_cast<std::int8_t>(i % 2)});
    box.WriteAreas(rows);
    WriteFile(box.Base("root/REQUEST.LST"), OldList(0));
    WriteFile(box.Base("root/REQ_CD.LST"), OldList(1));
    WriteFile(box.Base("cwd/request.bak"), kOldBackup);
    const Sandbox::Tree before = box.Snapshot();

    // Standard output is a pipe nobody reads: at its first bytes the run
    // is in its scan, blocked on the full pipe, with both lists begun.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    cli::RunOptions options = box.Options(kSpanish, {"/R=XOR"});
    options.out = ends[1];
    cli::Child child = cli::Start(options);
    ::close(ends[1]);
    struct pollfd watch = {ends[0], POLLIN, 0};
    ASSERT_EQ(::poll(&watch, 1, 30000), 1);
    EXPECT_EQ(box.TempFiles().size(), 2u) << "the run had not begun its two lists";
    ::kill(child.pid(), signal_number);
    const cli::RunResult result = child.Wait();
    ::close(ends[0]);

    EXPECT_FALSE(result.exited) << cli::Describe(result);
    EXPECT_EQ(result.signal, signal_number) << cli::Describe(result);
    EXPECT_TRUE(box.TempFiles().empty()) << "a temporary file was left";
    EXPECT_TRUE(box.Snapshot() == before) << Sandbox::Difference(before, box.Snapshot());
  }
}

}  // namespace
