// End-to-end: what both builds show and how they end a run, on standard
// output, standard error and a terminal, for complete runs, usage requests
// and failed writes. The sandbox (sandbox.h) is a drive root, ProBoard's
// directory inside it and a separate working directory, with an environment
// built from nothing; on Windows the drive root is a test drive of its own.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_suite.h"

void MakeFifo(const std::string& path) {
#ifdef _WIN32
  throw cli::SetupError("no FIFOs on Windows: " + path);
#else
  if (::mkfifo(path.c_str(), 0600) != 0) throw cli::SetupError("mkfifo failed");
#endif
}

void ExpectOldListUntouched(const Sandbox& box) {
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), OldList());
  EXPECT_FALSE(PathExists(box.Cwd("request.bak")));
}

bool RunsHere(const char* label, const char* posix_only) {
  if (!kWindowsHost || posix_only == nullptr) return true;
  std::printf("[ NOT RUN  ] %s: POSIX only (%s)\n", label, posix_only);
  return false;
}

INSTANTIATE_TEST_SUITE_P(Cli, BothBuilds, ::testing::Values(&kSpanish, &kEnglish),
                         [](const auto& info) { return std::string(info.param->label); });

namespace {

// A fault in the harness is reported as one, not as a program failure.
TEST(CliRunner, SetupFaultsAreNotProgramResults) {
  Sandbox box;
  cli::RunOptions missing_binary = box.Options(kSpanish, {});
  missing_binary.binary = box.Base("no-such-program");
  EXPECT_THROW(cli::Run(missing_binary), cli::SetupError);
  cli::RunOptions missing_cwd = box.Options(kSpanish, {});
  missing_cwd.cwd = box.Base("no-such-dir");
  EXPECT_THROW(cli::Run(missing_cwd), cli::SetupError);
}

#ifndef _WIN32
// A test process killed before its destructors ran (ctest's time limit
// sends SIGKILL) leaves its directories; the next one to make a directory
// in the same place removes them, and nothing it cannot tell is abandoned:
// a live process's, one with no record, one whose record is half written.
TEST(CliRunner, AKilledTestsDirectoriesGoWithTheNextOne) {
  ScopedTempDir base;
  const auto start_time = [](pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int number = 3; number <= 22 && fields >> field; ++number) {
    }
    return field;
  };
  // A process that has ended, with the start time it had.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t dead = ::fork();
  if (dead == 0) {
    ::close(ends[1]);
    char go;
    ::_exit(::read(ends[0], &go, 1) < 0 ? 1 : 0);
  }
  const std::string dead_start = start_time(dead);
  ::close(ends[1]);
  ::waitpid(dead, nullptr, 0);
  ::close(ends[0]);
  const struct {
    const char* name;
    std::string record;  // "<name>.owner"; none where empty
    bool goes;
  } dirs[] = {
      {"zarlo-test-gone0001", std::to_string(dead) + " " + dead_start + "\n", true},
      {"zarlo-test-alive001", std::to_string(::getpid()) + " " + start_time(::getpid()) + "\n",
       false},
      {"zarlo-test-reused01", std::to_string(::getpid()) + " 1\n", true},  // the pid reused
      {"zarlo-test-norecord", "", false},
      {"zarlo-test-halfwrit", std::to_string(dead), false},
  };
  for (const auto& dir : dirs) {
    WriteFile(base / (std::string(dir.name) + "/sub/file"), "bytes");
    ::chmod((base / (std::string(dir.name) + "/sub")).c_str(), 0500);
    if (!dir.record.empty()) WriteFile(base / dir.name + ".owner", dir.record);
  }
  { ScopedTempDir next(base.path()); }
  for (const auto& dir : dirs) {
    SCOPED_TRACE(dir.name);
    EXPECT_EQ(PathExists(base / dir.name), !dir.goes);
    EXPECT_EQ(PathExists(base / dir.name + ".owner"), !dir.goes && !dir.record.empty());
  }
}
#endif

// ---------------------------------------------------------------------------
// Both builds.

TEST_P(BothBuilds, DefaultRunWritesThePlainListAndEndsWithUsageAndSummary) {
  box.WriteAreas(kSampleAreas);
  const std::string area_bytes = ReadFile(box.AreaFile());

  const cli::RunResult result = box.Run(build());

  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(Canonical(build(), result.out),
            Lines(kSampleEcho) + UsageScreen(build()) + Ending(build()));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
  EXPECT_EQ(ReadFile(box.AreaFile()), area_bytes);
  // Nothing else is touched: no backup without an old list, nothing in cwd.
  EXPECT_EQ(Entries(box.root()), (Names{"PB", "REQUEST.LST"}));
  EXPECT_EQ(Entries(box.cwd()), Names{});
}

TEST_P(BothBuilds, VersionAndHelpTouchNoFile) {
  WriteFile(box.Root("REQUEST.LST"), "old\n");
  box.WriteAreas(kSampleAreas);

  const cli::RunResult version = box.Run(build(), {"--version"});
  EXPECT_TRUE(EndedWith(version, 0));
  EXPECT_EQ(version.out, texts::VersionLine());

  for (const char* help : {"/?", "-?", "--help", "--HELP", "--Help"}) {
    SCOPED_TRACE(help);
    const cli::RunResult result = box.Run(build(), {help});
    EXPECT_TRUE(EndedWith(result, 0));
    EXPECT_EQ(Canonical(build(), result.out), UsageScreen(build()));
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), "old\n");
  EXPECT_EQ(Entries(box.root()), (Names{"PB", "REQUEST.LST"}));
  EXPECT_EQ(Entries(box.cwd()), Names{});
}

TEST_P(BothBuilds, SummaryBelowALevelIsUnsigned) {
  box.WriteAreas({{"Low", "", "D:\\LOW\\", 39999, 0}, {"High", "", "D:\\HIGH\\", 40000, 0}});
  const cli::RunResult result = box.Run(build(), {"/N=40000"});
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(Canonical(build(), result.out),
            Lines({"Low"}) + UsageScreen(build()) + Ending(build(), 40000));
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines({"D:\\LOW\\"}));
}

// Every early end: status 1, exactly the texts below on standard output,
// A full disk, played by a file-size limit: standard error carries the
// write-error text with the list's DOS path and the system's reason.
TEST_P(BothBuilds, WriteErrorTextNamesTheListAndTheReason) {
  if (kWindowsHost) GTEST_SKIP() << "a full disk is played by RLIMIT_FSIZE, POSIX only";
  std::vector<AreaRow> rows;
  for (int i = 0; i < 300; ++i) rows.push_back({"A", "", std::string(79, 'D'), 0, 0});
  box.WriteAreas(rows);
  cli::RunOptions options = box.Options(build(), {"/A=\\FULL.LST"});
  options.file_size_limit = 8192;
  const cli::RunResult result = cli::Run(options);
  EXPECT_TRUE(EndedWith(result, 1));
  EXPECT_EQ(result.err, Format(build().write_error, "\\FULL.LST",
                               HostReason(box.Root("FULL.LST"), std::strerror(EFBIG)).c_str()));
  EXPECT_EQ(Canonical(build(), result.out).find(kStampMark), std::string::npos) << result.out;
}

// Standard output on a full disk, played by a file-size limit that the short
// list passes and the echo of long names does not: the list is put in place
// all the same, and the run ends with status 2, naming standard output and
// the reason.
TEST_P(BothBuilds, StandardOutputWriteErrorIsReported) {
  if (kWindowsHost) GTEST_SKIP() << "a full disk is played by RLIMIT_FSIZE, POSIX only";
  const std::vector<AreaRow> rows(300, AreaRow{std::string(79, 'N'), "", "D", 0, 0});
  box.WriteAreas(rows);
  cli::RunOptions options = box.Options(build(), {});
  options.file_size_limit = 8192;
  const cli::RunResult result = cli::Run(options);
  // The list is what the run is for: it stands, and the status says the
  // output was lost.
  EXPECT_TRUE(EndedWith(result, 2));
  EXPECT_EQ(result.err, Format(build().stdout_error_kept, std::strerror(EFBIG)));
  EXPECT_EQ(Entries(box.root()), (Names{"PB", "REQUEST.LST"}));
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(std::vector<std::string>(300, "D")));
  EXPECT_EQ(Entries(box.cwd()), Names{});
}

// Standard output is a text stream: on Windows its lines end in CR LF, as on
// DOS. The lists are binary, LF only, on every host.
TEST(CliStreams, StandardOutputIsTextAndListsAreBinary) {
  Sandbox box;
  box.WriteAreas(kSampleAreas);
  cli::RunOptions options = box.Options(kSpanish, {});
  options.raw_output = true;
  const cli::RunResult result = cli::Run(options);
  ASSERT_TRUE(EndedWith(result, 0));
  const std::string eol = kWindowsHost ? "\r\n" : "\n";
  std::string echo;
  for (const std::string& name : kSampleEcho) echo += name + eol;
  EXPECT_EQ(result.out.substr(0, echo.size()), echo);
  for (std::size_t at = result.out.find('\n'); at != std::string::npos;
       at = result.out.find('\n', at + 1))
    EXPECT_EQ(at > 0 && result.out[at - 1] == '\r', kWindowsHost) << "line feed at " << at;
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
}

// The description line of the usage screen is one plain line, the same in
// both builds; the stamp shows a two-digit day.
TEST(CliUsage, DescriptionLineAndBuildStamp) {
  Sandbox box;
  std::string about[2];
  const Build* builds[2] = {&kSpanish, &kEnglish};
  for (int i = 0; i < 2; ++i) {
    const cli::RunResult result = box.Run(*builds[i], {"/?"});
    ASSERT_TRUE(EndedWith(result, 0));
    std::smatch match;
    const std::string pattern = std::string("\n\t\t\t\t([^\n]*)(") + builds[i]->stamp_pattern + ")$";
    ASSERT_TRUE(std::regex_search(result.out, match, std::regex(pattern))) << result.out;
    about[i] = match[1];
    const std::regex month(" (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ");
    EXPECT_TRUE(std::regex_search(match[2].str(), month)) << match[2];
  }
  EXPECT_EQ(about[0], about[1]);
  EXPECT_FALSE(about[0].empty());
  for (char c : about[0]) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << about[0];
}

// The pair built with SOURCE_DATE_EPOCH shows that moment, in UTC, with the
// day of one digit padded.
TEST_P(BothBuilds, BuildStampFollowsSourceDateEpoch) {
  const cli::RunResult result = cli::Run([&] {
    cli::RunOptions options = box.Options(build(), {"/?"});
    options.binary = build().stamped_binary;
    return options;
  }());
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(result.out, texts::StampedUsageScreen(build()));
}

// ---------------------------------------------------------------------------
// Under a terminal: the direct console is the terminal, standard output a file.

bool HasColourSequence(const std::string& text) {
  return std::regex_search(text, std::regex("\x1b\\[[0-9;]*m"));
}

TEST(CliTerminal, SummaryReachesTheTerminalAndTheUsageTheFile) {
  if (kWindowsHost) GTEST_SKIP() << "needs a pseudo-terminal, POSIX only";
  Sandbox box;
  box.WriteAreas(kSampleAreas);
  cli::RunOptions options = box.Options(kSpanish, {});
  options.with_terminal = true;
  const cli::RunResult result = cli::Run(options);
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(Canonical(kSpanish, result.out), Lines(kSampleEcho) + UsageScreen(kSpanish) + texts::Frame());
  EXPECT_NE(result.terminal.find(kSpanish.summary_all), std::string::npos) << result.terminal;
  for (const std::string& usage :
       {Format(kSpanish.usage_title, texts::kProgram, texts::kVersion), texts::Bare(kSpanish.usage_heading)})
    EXPECT_EQ(result.terminal.find(texts::Bare(usage)), std::string::npos) << result.terminal;
  EXPECT_EQ(result.terminal.find("Utilidades"), std::string::npos) << result.terminal;

  options.args = {"/N=10"};
  const cli::RunResult below = cli::Run(options);
  EXPECT_TRUE(EndedWith(below, 0));
  EXPECT_NE(below.terminal.find(Format(kSpanish.summary_below, 10u)),
            std::string::npos)
      << ::testing::PrintToString(below.terminal);
  EXPECT_EQ(Canonical(kSpanish, below.out),
            Lines({"Utilidades"}) + UsageScreen(kSpanish) + texts::Frame());
}

// Where the first clear-screen sequence in `terminal` starts and how long it
// is: ANSI erase-display (CSI 2J) and cursor-home (CSI H) in either order.
// {npos, 0} when there is none.
std::pair<std::size_t, std::size_t> FindClear(const std::string& terminal) {
  const std::regex sequence("(?:\x1b\\[(?:2J|3J|H|1;1H))+");
  for (auto it = std::sregex_iterator(terminal.begin(), terminal.end(), sequence);
       it != std::sregex_iterator(); ++it) {
    const std::string clear = it->str();
    if (clear.find("\x1b[2J") != std::string::npos &&
        std::regex_search(clear, std::regex("\x1b\\[(?:1;1)?H")))
      return {static_cast<std::size_t>(it->position()), clear.size()};
  }
  return {std::string::npos, 0};
}

// /? and every early end clear the screen, once, before their texts: at the
// start, or after the echo when the run fails once the scan has begun. A
// complete run and --version never clear it. Standard output is the terminal
// too, so the order of the clear and the texts shows.
TEST(CliTerminal, UsageRequestsAndEarlyEndsClearTheScreenFirst) {
  if (kWindowsHost) GTEST_SKIP() << "needs a pseudo-terminal, POSIX only";
  struct ClearCase {
    const char* label;
    std::vector<std::string> args;
    std::function<void(Sandbox&)> prepare;
    int status;
    bool clears;
    std::string before_clear;  // what the terminal shows before the clear
    long file_size_limit = 0;
  };
  const std::vector<AreaRow> many(300, AreaRow{"A", "", std::string(79, 'D'), 0, 0});
  std::string many_echo;
  for (std::size_t i = 0; i < many.size(); ++i) many_echo += "A\n";
  const std::vector<ClearCase> cases = {
      {"UsageRequest", {"/?"}, [](Sandbox&) {}, 0, true, ""},
      {"HelpRequest", {"--help"}, [](Sandbox&) {}, 0, true, ""},
      {"NoProBoardVariable", {}, [](Sandbox& box) { box.UnsetEnv("PB"); }, 1, true, ""},
      {"NoJfreqVariable", {"/R=JFREQ"}, [](Sandbox&) {}, 1, true, ""},
      {"AreaFileMissing", {}, [](Sandbox&) {}, 1, true, ""},
      {"ListCannotBeCreated", {"/A=\\NODIR\\X.LST"},
       [](Sandbox& box) { box.WriteAreas(kSampleAreas); }, 1, true, ""},
      {"WriteError", {}, [&](Sandbox& box) { box.WriteAreas(many); }, 1, true, many_echo, 8192},
      {"CompleteRun", {}, [](Sandbox& box) { box.WriteAreas(kSampleAreas); }, 0, false, ""},
      {"Version", {"--version"}, [](Sandbox&) {}, 0, false, ""},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    c.prepare(box);
    box.SetEnv("TERM", "xterm");
    cli::RunOptions options = box.Options(kSpanish, c.args);
    options.with_terminal = true;
    options.stdout_on_terminal = true;
    options.file_size_limit = c.file_size_limit;
    const cli::RunResult result = cli::Run(options);
    EXPECT_TRUE(EndedWith(result, c.status));
    const auto [at, length] = FindClear(result.terminal);
    if (!c.clears) {
      EXPECT_EQ(at, std::string::npos) << ::testing::PrintToString(result.terminal);
      continue;
    }
    ASSERT_NE(at, std::string::npos) << ::testing::PrintToString(result.terminal);
    EXPECT_TRUE(result.terminal.substr(0, at) == c.before_clear)
        << ::testing::PrintToString(result.terminal.substr(0, at));
    EXPECT_EQ(FindClear(result.terminal.substr(at + length)).first, std::string::npos)
        << "cleared twice: " << ::testing::PrintToString(result.terminal);
  }
}

TEST(CliTerminal, EnvironmentErrorIsColouredUnlessNoColor) {
  if (kWindowsHost) GTEST_SKIP() << "needs a pseudo-terminal, POSIX only";
  Sandbox box;
  box.UnsetEnv("PB");
  box.SetEnv("TERM", "xterm");
  cli::RunOptions options = box.Options(kEnglish, {});
  options.with_terminal = true;
  const std::string line = Format(kEnglish.env_error, "PB");

  const cli::RunResult coloured = cli::Run(options);
  EXPECT_TRUE(EndedWith(coloured, 1));
  EXPECT_EQ(Canonical(kEnglish, coloured.out), UsageScreen(kEnglish));
  std::smatch match;
  ASSERT_TRUE(std::regex_search(coloured.terminal, match,
                                std::regex("\x1b\\[([0-9;]*)m" + line + "\x1b\\[0?m")))
      << ::testing::PrintToString(coloured.terminal);
  std::set<std::string> codes;
  std::stringstream parameters(match[1].str());
  for (std::string code; std::getline(parameters, code, ';');) codes.insert(code);
  EXPECT_TRUE(codes.count("41")) << match[1] << ": red background";
  EXPECT_TRUE(codes.count("97") || (codes.count("37") && codes.count("1")))
      << match[1] << ": bright white foreground";

  // An empty NO_COLOR asks for nothing.
  options.env.emplace_back("NO_COLOR", "");
  EXPECT_TRUE(HasColourSequence(cli::Run(options).terminal));

  options.env.back().second = "1";
  const cli::RunResult plain = cli::Run(options);
  EXPECT_TRUE(EndedWith(plain, 1));
  EXPECT_EQ(Canonical(kEnglish, plain.out), UsageScreen(kEnglish));
  EXPECT_NE(plain.terminal.find(line), std::string::npos)
      << ::testing::PrintToString(plain.terminal);
  EXPECT_FALSE(HasColourSequence(plain.terminal)) << ::testing::PrintToString(plain.terminal);
}

// A terminal that TERM does not name, or names "dumb", gets no sequence at
// all: the texts of a run that clears the screen and colours a line, as
// they are.
TEST(CliTerminal, NoSequencesForADumbOrUnnamedTerminal) {
  if (kWindowsHost) GTEST_SKIP() << "needs a pseudo-terminal, POSIX only";
  for (const char* term : {static_cast<const char*>(nullptr), "", "dumb"}) {
    SCOPED_TRACE(term == nullptr ? "TERM unset" : term);
    Sandbox box;
    box.UnsetEnv("PB");
    if (term != nullptr) box.SetEnv("TERM", term);
    cli::RunOptions options = box.Options(kEnglish, {});
    options.with_terminal = true;
    options.stdout_on_terminal = true;
    const cli::RunResult result = cli::Run(options);
    EXPECT_TRUE(EndedWith(result, 1));
    EXPECT_EQ(Canonical(kEnglish, result.terminal),
              Format(kEnglish.env_error, "PB") + UsageScreen(kEnglish));
  }
}

}  // namespace
