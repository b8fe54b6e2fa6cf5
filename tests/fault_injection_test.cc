// Fault injection from outside the program: the Spanish build runs as a child
// while the disk fills, permissions are missing, the backup name is taken by
// a directory, or FILECFG.PRO shrinks, is replaced, is empty, cut short,
// huge, or has fields without a NUL. After every run FILECFG.PRO must hold
// exactly what the test left there, and the old list must survive, in place
// or as its backup, with the status and text that say what happened.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "test_util.h"
#include "texts/texts.h"

namespace {

// The user that permission faults run as when the tests run as root, for
// whom permission bits do not apply.
constexpr uid_t kNobody = 65534;

struct ChildOptions {
  std::vector<std::string> args;
  std::vector<std::string> env;  ///< NAME=value, the whole environment.
  std::string cwd;
  long file_size_limit = 0;  ///< RLIMIT_FSIZE when positive, SIGXFSZ ignored.
  bool drop_root = false;    ///< Run as kNobody when the test runs as root.
  /// Called once, as soon as the first bytes of standard output arrive: the
  /// child is then in the middle of its scan and can only go on as far as
  /// the pipe lets it, until the test reads again.
  std::function<void()> on_first_output;
};

struct Outcome {
  bool exited = false;
  int status = -1;
  std::string out, err;
};

std::string Format(const char* format, const char* a, const char* b = "") {
  char text[512];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Runs the Spanish build in a new session (no controlling terminal, so the
// console texts join standard output) with standard output and error on pipes.
Outcome RunZarloChild(const ChildOptions& options) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("setup: pipe failed");
  std::vector<std::string> argv_text{ZARLO_ES_BINARY};
  argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv, envp;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = options.env;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("setup: fork failed");
  if (pid == 0) {
    ::setsid();
    const int null_in = ::open("/dev/null", O_RDONLY);
    ::dup2(null_in, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    if (::chdir(options.cwd.c_str()) != 0) _exit(126);
    ::signal(SIGPIPE, SIG_DFL);
    if (options.file_size_limit > 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.drop_root && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        _exit(126);
    }
    ::execve(argv[0], argv.data(), envp.data());
    const char message[] = "setup: exec failed\n";
    (void)!::write(2, message, sizeof message - 1);
    _exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  Outcome outcome;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  bool first_output = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int open_fds = 2;
  while (open_fds > 0 && std::chrono::steady_clock::now() < deadline) {
    if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[1 << 16];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
        continue;
      }
      sinks[i]->append(buffer, static_cast<std::size_t>(got));
      if (i == 0 && first_output && options.on_first_output) {
        first_output = false;
        options.on_first_output();
      }
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  if (open_fds > 0) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (outcome.err.find("setup: exec failed") != std::string::npos ||
      (WIFEXITED(status) && WEXITSTATUS(status) == 126))
    throw std::runtime_error("setup: the child could not be started as asked");
  outcome.exited = WIFEXITED(status);
  outcome.status = outcome.exited ? WEXITSTATUS(status) : -1;
  return outcome;
}

// A ProBoard directory at \PB on a drive root inside a temporary directory,
// an old list \REQUEST.LST, and a working directory for request.bak.
class FaultTest : public ::testing::Test {
 protected:
  FaultTest() : root_(dir_ / "root"), cwd_(dir_ / "cwd") {
    WriteFile(Root("REQUEST.LST"), kOldList);
    ::mkdir(cwd_.c_str(), 0700);
  }

  std::string Root(const std::string& name) const { return root_ + "/" + name; }
  std::string Cwd(const std::string& name) const { return cwd_ + "/" + name; }
  std::string AreaFile() const { return Root("PB/FILECFG.PRO"); }

  void WriteAreaFile(const std::string& bytes) {
    WriteFile(AreaFile(), bytes);
    area_bytes_ = bytes;
  }

  ChildOptions Options(std::vector<std::string> args = {}) const {
    ChildOptions options;
    options.args = std::move(args);
    options.env = {"PB=\\PB", "ZARLO_ROOT=" + root_};
    options.cwd = cwd_;
    return options;
  }

  // Lets kNobody traverse and read the sandbox and write the working
  // directory; `root_mode` is the mode of the list's directory.
  void ShareWithNobody(mode_t root_mode) {
    for (const std::string& dir : {dir_.path(), Root("PB")}) ::chmod(dir.c_str(), 0755);
    ::chmod(root_.c_str(), root_mode);
    ::chmod(cwd_.c_str(), 0777);
    ::chmod(AreaFile().c_str(), 0644);
    ::chmod(Root("REQUEST.LST").c_str(), 0644);
  }

  void ExpectAreaFileUnchanged() const {
    EXPECT_TRUE(ReadFile(AreaFile()) == area_bytes_) << "FILECFG.PRO was changed";
  }
  void ExpectOldListInPlace() const {
    EXPECT_EQ(ReadFile(Root("REQUEST.LST")), kOldList);
    EXPECT_FALSE(PathExists(Cwd("request.bak")));
  }
  void ExpectOldListInBackup() const { EXPECT_EQ(ReadFile(Cwd("request.bak")), kOldList); }

  static constexpr const char* kOldList = "C:\\OLD\\LIST\\\n";
  ScopedTempDir dir_;
  std::string root_, cwd_;
  std::string area_bytes_;
};

::testing::AssertionResult EndedWith(const Outcome& outcome, int status) {
  if (outcome.exited && outcome.status == status) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected status " << status << ", got "
         << (outcome.exited ? std::to_string(outcome.status) : "a signal")
         << "\nstdout: " << outcome.out << "\nstderr: " << outcome.err;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Areas with long names, so that the echo fills a pipe long before the scan
// is done: area i lists directory "D:\FILES\<i>\".
std::vector<AreaRow> ManyAreas(int count, const std::string& tag) {
  std::vector<AreaRow> rows;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    rows.push_back({tag + " area " + n + std::string(60, '.'), "", "D:\\" + tag + "\\" + n + "\\",
                    0, 0});
  }
  return rows;
}

std::vector<std::string> Directories(const std::vector<AreaRow>& rows, std::size_t count) {
  std::vector<std::string> dirs;
  for (std::size_t i = 0; i < count; ++i) dirs.push_back(rows[i].filepath);
  return dirs;
}

TEST_F(FaultTest, FullDiskWhileWritingTheListFailsAndKeepsTheBackup) {
  std::vector<AreaRow> rows;
  for (int i = 0; i < 2000; ++i) rows.push_back({"Area", "", std::string(79, 'D'), 0, 0});
  WriteAreaFile(EncodeAreaFile(rows));
  ChildOptions options = Options();
  options.file_size_limit = 16384;
  const Outcome outcome = RunZarloChild(options);
  EXPECT_TRUE(EndedWith(outcome, 1));
  EXPECT_EQ(outcome.err, Format(texts::kWriteError, "\\REQUEST.LST", std::strerror(EFBIG)));
  EXPECT_FALSE(Contains(outcome.out, texts::kSummaryAll));
  ExpectAreaFileUnchanged();
  ExpectOldListInBackup();
}

TEST_F(FaultTest, ListDirectoryNotWritableKeepsTheOldList) {
  // Without backups the old list cannot be emptied; with them it cannot be
  // moved out of its directory. Either way it stays as it was.
  const struct {
    const char* label;
    std::vector<std::string> args;
    const char* named;
  } cases[] = {
      {"backup on", {}, "request.bak"},
      {"backup off", {"/F"}, "\\REQUEST.LST"},
  };
  WriteAreaFile(EncodeAreaFile({{"Utilidades", "", "D:\\UTIL\\", 0, 0}}));
  ShareWithNobody(0555);
  if (::geteuid() != 0 && ::access(root_.c_str(), W_OK) == 0)
    GTEST_SKIP() << "this user can write a directory of mode 0555";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ChildOptions options = Options(c.args);
    options.drop_root = true;  // as root, run as nobody so the mode applies
    const Outcome outcome = RunZarloChild(options);
    EXPECT_TRUE(EndedWith(outcome, 1));
    EXPECT_TRUE(Contains(outcome.out, Format(texts::kCannotCreate, c.named))) << outcome.out;
    ExpectAreaFileUnchanged();
    ExpectOldListInPlace();
  }
}

TEST_F(FaultTest, BackupNameTakenByADirectoryStopsBeforeTheListIsTouched) {
  WriteAreaFile(EncodeAreaFile({{"Utilidades", "", "D:\\UTIL\\", 0, 0}}));
  for (const char* name : {"request.bak", "REQUEST.BAK"}) {
    SCOPED_TRACE(name);
    WriteFile(Cwd(name) + "/inside", "kept");
    const Outcome outcome = RunZarloChild(Options());
    EXPECT_TRUE(EndedWith(outcome, 1));
    EXPECT_TRUE(Contains(outcome.out, Format(texts::kCannotCreate, "request.bak"))) << outcome.out;
    EXPECT_EQ(ReadFile(Cwd(name) + "/inside"), "kept");
    EXPECT_EQ(ReadFile(Root("REQUEST.LST")), kOldList);
    ExpectAreaFileUnchanged();
    std::filesystem::remove_all(Cwd(name));
  }
}

TEST_F(FaultTest, UnreadableAreaFileIsMissingAndNothingIsMoved) {
  WriteAreaFile(EncodeAreaFile({{"Utilidades", "", "D:\\UTIL\\", 0, 0}}));
  ShareWithNobody(0777);
  ::chmod(AreaFile().c_str(), 0);
  if (::geteuid() != 0 && ::access(AreaFile().c_str(), R_OK) == 0)
    GTEST_SKIP() << "this user can read a file of mode 0";
  ChildOptions options = Options();
  options.drop_root = true;  // as root, run as nobody so the mode applies
  const Outcome outcome = RunZarloChild(options);
  EXPECT_TRUE(EndedWith(outcome, 1));
  EXPECT_TRUE(Contains(outcome.out, Format(texts::kInputMissing, "\\PB\\FILECFG.PRO")))
      << outcome.out;
  ::chmod(AreaFile().c_str(), 0644);
  ExpectAreaFileUnchanged();
  ExpectOldListInPlace();
}

TEST_F(FaultTest, OddAreaFilesEndTheRunNormally) {
  const std::string record = EncodeArea({"Utilidades", "C:\\PB\\UTIL.LST", "D:\\UTIL\\", 0, 0});
  const std::string full = EncodeArea({std::string(80, 'N'), std::string(80, 'L'),
                                       std::string(80, 'F'), 7, 0});
  const struct {
    const char* label;
    std::string bytes;
    std::vector<std::string> args;
    std::string list;
    std::string echo;  // the name lines at the start of standard output
  } cases[] = {
      {"0 bytes", "", {}, "", ""},
      {"265 bytes", record.substr(0, 265), {}, "", ""},
      {"one record and 265 bytes", record + record.substr(0, 265), {}, "D:\\UTIL\\\n",
       "Utilidades\n"},
      {"no NUL in any text field", full, {"/R=JFREQ", "/D"},
       std::string(80, 'F') + "  " + std::string(80, 'L') + "  7\n", std::string(80, 'N') + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(Root("REQUEST.LST"), kOldList);
    WriteFile(Root("JF/JFFC.CTL"), kOldList);
    std::filesystem::remove(Cwd("request.bak"));
    WriteAreaFile(c.bytes);
    ChildOptions options = Options(c.args);
    options.env.push_back("JFREQ=\\JF");
    const Outcome outcome = RunZarloChild(options);
    EXPECT_TRUE(EndedWith(outcome, 0));
    EXPECT_EQ(outcome.out.substr(0, c.echo.size()), c.echo);
    ExpectAreaFileUnchanged();
    if (c.args.empty()) {
      EXPECT_EQ(ReadFile(Root("REQUEST.LST")), c.list);
      ExpectOldListInBackup();
    } else {
      EXPECT_EQ(ReadFile(Root("JF/JFFC.CTL")), c.list);
      EXPECT_EQ(ReadFile(Root("JF/JFFC.BAK")), kOldList);
    }
  }
}

// 10^6 records (266 MB), written sparse: named areas only at the first, the
// middle and the last slot, holes of empty slots between them.
TEST_F(FaultTest, AMillionRecordsAreScannedToTheEnd) {
  constexpr long long kRecords = 1000000;
  const std::vector<std::pair<long long, AreaRow>> named = {
      {0, {"First", "", "D:\\FIRST\\", 0, 0}},
      {kRecords / 2, {"Middle", "", "D:\\MIDDLE\\", 0, 0}},
      {kRecords - 1, {"Last", "", "D:\\LAST\\", 0, 0}},
  };
  WriteFile(AreaFile(), "");
  const int fd = ::open(AreaFile().c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  for (const auto& [index, row] : named) {
    const std::string bytes = EncodeArea(row);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(index * 266)),
              static_cast<ssize_t>(bytes.size()));
  }
  ::close(fd);
  struct stat info;
  ASSERT_EQ(::stat(AreaFile().c_str(), &info), 0);
  ASSERT_EQ(info.st_size, kRecords * 266);

  const Outcome outcome = RunZarloChild(Options());
  EXPECT_TRUE(EndedWith(outcome, 0));
  EXPECT_EQ(outcome.out.substr(0, 18), "First\nMiddle\nLast\n");
  EXPECT_EQ(ReadFile(Root("REQUEST.LST")), "D:\\FIRST\\\nD:\\MIDDLE\\\nD:\\LAST\\\n");
  ExpectOldListInBackup();

  // Byte for byte: the three records where they were, zeros everywhere else.
  std::FILE* in = std::fopen(AreaFile().c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::string chunk(266 * 4096, '\0');
  long long record = 0;
  std::size_t got;
  std::size_t next = 0;
  bool identical = true;
  while (identical && (got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
    for (std::size_t at = 0; at + 266 <= got; at += 266, ++record) {
      const bool is_named = next < named.size() && named[next].first == record;
      const std::string want = is_named ? EncodeArea(named[next++].second) : std::string(266, '\0');
      if (chunk.compare(at, 266, want) != 0) identical = false;
    }
  }
  std::fclose(in);
  EXPECT_TRUE(identical) << "record " << record << " changed";
  EXPECT_EQ(record, kRecords);
}

// The child blocks on its full standard-output pipe until the test reads;
// the area file is changed at the first output, when the child has read at
// most a few thousand of the 40,000 records.
TEST_F(FaultTest, AreaFileThatShrinksDuringTheRunEndsTheScan) {
  const std::vector<AreaRow> rows = ManyAreas(40000, "OLD");
  WriteAreaFile(EncodeAreaFile(rows));
  constexpr std::size_t kKept = 20000;
  ChildOptions options = Options();
  options.on_first_output = [&] {
    // Cut in the middle of a record: the partial record is not listed.
    ASSERT_EQ(::truncate(AreaFile().c_str(), kKept * 266 + 100), 0);
    area_bytes_.resize(kKept * 266 + 100);
  };
  const Outcome outcome = RunZarloChild(options);
  EXPECT_TRUE(EndedWith(outcome, 0));
  EXPECT_TRUE(ReadFile(Root("REQUEST.LST")) == Lines(Directories(rows, kKept)))
      << "the list is not the first " << kKept << " areas";
  EXPECT_TRUE(Contains(outcome.out, texts::kSummaryAll));
  ExpectAreaFileUnchanged();
  ExpectOldListInBackup();
}

TEST_F(FaultTest, AreaFileReplacedDuringTheRunIsReadAsOpened) {
  const std::vector<AreaRow> rows = ManyAreas(40000, "OLD");
  WriteAreaFile(EncodeAreaFile(rows));
  const std::string replacement = EncodeAreaFile(ManyAreas(10, "NEW"));
  ChildOptions options = Options();
  options.on_first_output = [&] {
    WriteFile(AreaFile() + ".new", replacement);
    ASSERT_EQ(::rename((AreaFile() + ".new").c_str(), AreaFile().c_str()), 0);
    area_bytes_ = replacement;
  };
  const Outcome outcome = RunZarloChild(options);
  EXPECT_TRUE(EndedWith(outcome, 0));
  EXPECT_TRUE(ReadFile(Root("REQUEST.LST")) == Lines(Directories(rows, rows.size())))
      << "the list is not every area of the file as it was opened";
  ExpectAreaFileUnchanged();
  ExpectOldListInBackup();
}

}  // namespace
