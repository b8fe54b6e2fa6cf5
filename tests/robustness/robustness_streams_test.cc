// Robustness on POSIX: the programs with standard streams that are closed,
// full or cut short, under a shell's file-size limit, and interrupted by a
// signal while their lists are written.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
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
    return model::Expect(rows).main;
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
// touch no file, fail with status 1. One message each, then the note on an
// argument that did nothing.
TEST_P(Streams, FullStandardOutputFailsWithOneMessage) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  const std::vector<AreaRow> rows = WriteManyAreas(300);
  const std::vector<std::string> cases[] = {{"-h"}, {"-h", "--version"}, {"-h", "/?"}};
  for (const auto& args : cases) {
    const bool run = args.size() == 1;
    SCOPED_TRACE(run ? "a run" : args[1]);
    WriteFile(box_.Base("root/REQUEST.LST"), OldList(0));
    fs::remove(box_.Base("cwd/request.bak"));
    cli::RunOptions options = box_.Options(build(), args);
    options.out = full;
    const cli::RunResult result = cli::Run(options);
    EXPECT_TRUE(EndedWith(result, run ? 2 : 1));
    EXPECT_EQ(result.err, Format(run ? build().stdout_error_kept : build().stdout_error,
                                 "No space left on device") +
                              texts::Notes(build(), {{"-h", texts::Note::kHelpWord}}));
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
// A list that is a FIFO is written in place, through the pipe's 64 KB: a
// reader that takes the bytes slowly gets every one of them, and the run
// waits for it instead of failing or dropping any.

// Reads the FIFO at `path` a little at a time, pausing between reads, from
// before the run opens it until the run closes it (or `ended` is set).
class SlowReader {
 public:
  explicit SlowReader(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw cli::SetupError("cannot open the FIFO for reading");
    thread_ = std::thread([this] { Read(); });
  }
  ~SlowReader() {
    ended_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  /// Everything read, once the run has ended.
  std::string Finish() {
    ended_ = true;
    thread_.join();
    return bytes_;
  }
  int pauses() const { return pauses_; }

 private:
  void Read() {
    char piece[1000];
    for (;;) {
      const ssize_t got = ::read(fd_, piece, sizeof piece);
      if (got > 0) {
        bytes_.append(piece, static_cast<std::size_t>(got));
        ++pauses_;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      } else if (got == 0 && !bytes_.empty()) {
        return;  // the run closed its end
      } else if (ended_) {
        return;  // the run ended without writing (or never opened it)
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
  }

  int fd_ = -1;
  std::atomic<bool> ended_{false};
  std::string bytes_;
  int pauses_ = 0;
  std::thread thread_;
};

TEST(SlowFifo, EveryByteReachesAReaderThatTakesThemSlowly) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    Target target;
    const char* fifo;   // the list that is a FIFO, relative to the sandbox
    bool second;        // it is XOR's second list
  } cases[] = {
      {"plain", {}, Target::kPlain, "root/REQUEST.LST", false},
      {"XOR's second list", {"/R=XOR"}, Target::kXor, "root/REQ_CD.LST", true},
      {"JFreq", {"/R=JFREQ", "/D"}, Target::kJfreq, "root/JF/JFFC.CTL", false},
  };
  int index = 0;
  for (const auto& c : cases) {
    const Build& build = index++ % 2 ? kEnglish : kSpanish;
    SCOPED_TRACE(std::string(c.label) + ", " + build.label);
    Sandbox box;
    box.UseJfreq();
    // Some 240 KB or more for each list: the pipe's buffer three times over, and
    // more than one of the program's output blocks.
    std::vector<AreaRow> rows;
    for (int i = 0; i < 6000; ++i) {
      const std::string n = std::to_string(i);
      rows.push_back({"Area " + n, "C:\\L\\" + n, "D:\\" + std::string(70, 'F') + "\\" + n + "\\",
                      static_cast<std::uint16_t>(i % 300), static_cast<std::int8_t>(i % 2)});
    }
    box.WriteAreas(rows);
    if (::mkfifo(box.Base(c.fifo).c_str(), 0640) != 0) throw cli::SetupError("mkfifo failed");
    WriteFile(box.Base("cwd/request.bak"), kOldBackup);
    const model::Expected lists = model::Expect(rows, {c.target, 65535, true});
    const std::string& through_fifo = c.second ? lists.second : lists.main;
    ASSERT_GT(through_fifo.size(), 3 * 65536u);

    SlowReader reader(box.Base(c.fifo));
    const cli::RunResult result = box.Run(build, c.args);
    const std::string got = reader.Finish();

    EXPECT_TRUE(EndedWith(result, 0));
    EXPECT_EQ(result.err, "");
    Names names;
    for (const AreaRow& row : rows) names.push_back(row.name);
    EXPECT_TRUE(texts::Canonical(build, result.out) ==
                Lines(names) + texts::UsageScreen(build) + texts::Ending(build))
        << "the echo or the closing screens are not whole";
    EXPECT_EQ(got.size(), through_fifo.size());
    EXPECT_TRUE(got == through_fifo) << "the reader did not get the list byte for byte";
    EXPECT_TRUE(fs::is_fifo(box.Base(c.fifo))) << "the FIFO was replaced";
    if (c.second) {
      EXPECT_TRUE(ReadFile(box.Base("root/REQUEST.LST")) == lists.main);
    }
    // A FIFO has nothing to back up: the old backup stays.
    EXPECT_EQ(ReadFile(box.Base("cwd/request.bak")), kOldBackup);
    EXPECT_TRUE(box.TempFiles().empty());
    EXPECT_GT(reader.pauses(), 200) << "the reader was not slow";
  }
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
    // What reached the pipe: the first names of the echo, and nothing else.
    std::string shown;
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
      shown.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    Names names;
    for (const AreaRow& row : rows) names.push_back(row.name);
    const std::string echo = Lines(names);

    // Ended by the signal itself (a shell shows 128 + its number), with no
    // message.
    EXPECT_FALSE(result.exited) << cli::Describe(result);
    EXPECT_EQ(result.signal, signal_number) << cli::Describe(result);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(shown.empty());
    EXPECT_TRUE(StartsWith(echo, shown) && shown.size() < echo.size())
        << "not the start of the echo: "
        << ::testing::PrintToString(shown.substr(shown.size() > 200 ? shown.size() - 200 : 0));
    EXPECT_TRUE(box.TempFiles().empty()) << "a temporary file was left";
    EXPECT_TRUE(box.Snapshot() == before) << Sandbox::Difference(before, box.Snapshot());
  }
}

}  // namespace
