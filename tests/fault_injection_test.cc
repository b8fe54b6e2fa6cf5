// Fault injection from outside the program: the Spanish build (both, where
// reading FILECFG.PRO fails) runs as a child while the disk fills,
// permissions are missing, the backup name is taken by a directory, reading
// FILECFG.PRO fails, or FILECFG.PRO shrinks, is replaced, is empty, cut
// short, huge, or has fields without a NUL. After every run FILECFG.PRO must hold
// exactly what the test left there, and the old list must survive, in place
// or as its backup, with the status and text that say what happened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "sandbox.h"

namespace {

// The sandbox (sandbox.h) with an old list \REQUEST.LST.
class FaultTest : public ::testing::Test {
 protected:
  FaultTest() : root_(box_.root()), cwd_(box_.cwd()) { WriteFile(Root("REQUEST.LST"), kOldList); }

  std::string Root(const std::string& name) const { return box_.Root(name); }
  std::string Cwd(const std::string& name) const { return box_.Cwd(name); }
  std::string AreaFile() const { return box_.AreaFile(); }

  void WriteAreaFile(const std::string& bytes) {
    WriteFile(AreaFile(), bytes);
    area_bytes_ = bytes;
  }

  // The Spanish build in a new session (no controlling terminal, so the
  // console texts join standard output).
  cli::RunOptions Options(std::vector<std::string> args = {}) const {
    return box_.Options(kSpanish, args);
  }

  // Lets the unprivileged user (see cli::RunOptions) traverse and read the
  // sandbox and write the working directory; `root_mode` is the mode of the
  // list's directory.
  void ShareWithNobody(mode_t root_mode) {
    for (const std::string& dir : {box_.base(), Root("PB")}) ::chmod(dir.c_str(), 0755);
    ::chmod(root_.c_str(), root_mode);
    ::chmod(cwd_.c_str(), 0777);
    ::chmod(AreaFile().c_str(), 0644);
    ::chmod(Root("REQUEST.LST").c_str(), 0644);
  }

  // Options for a run as the unprivileged user. The build tree may lie where
  // other users cannot enter (a checkout in a private directory), so the
  // program is copied into the sandbox, which ShareWithNobody opened to
  // them. Empty `binary`, with the reason in `why`, when the sandbox itself
  // lies beyond their reach.
  cli::RunOptions OptionsAsNobody(std::vector<std::string> args, std::string& why) const {
    cli::RunOptions options = Options(std::move(args));
    options.as_unprivileged_user = true;  // as root, run as nobody so the modes apply
    if (::geteuid() != 0) return options;
    for (std::filesystem::path dir = box_.base(); !dir.empty(); dir = dir.parent_path()) {
      struct stat info;
      if (::stat(dir.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
        why = "other users cannot enter " + dir.string() + ", which holds the sandbox";
        options.binary.clear();
        return options;
      }
      if (dir == dir.parent_path()) break;
    }
    const std::string copy = box_.Base("bin/zarlo");
    Sandbox::MakeDir(box_.Base("bin"));
    std::filesystem::copy_file(ZARLO_ES_BINARY, copy,
                               std::filesystem::copy_options::overwrite_existing);
    ::chmod(box_.Base("bin").c_str(), 0755);
    ::chmod(copy.c_str(), 0755);
    options.binary = copy;
    return options;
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
  Sandbox box_;
  std::string root_, cwd_;
  std::string area_bytes_;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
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

TEST_F(FaultTest, FullDiskWhileWritingTheListFailsAndKeepsTheOldList) {
  std::vector<AreaRow> rows;
  for (int i = 0; i < 2000; ++i) rows.push_back({"Area", "", std::string(79, 'D'), 0, 0});
  WriteAreaFile(EncodeAreaFile(rows));
  cli::RunOptions options = Options();
  options.file_size_limit = 16384;
  const cli::RunResult outcome = cli::Run(options);
  EXPECT_TRUE(EndedWith(outcome, 1));
  EXPECT_EQ(outcome.err, Format(kSpanish.write_error, "\\REQUEST.LST",
                                texts::OnHostFile(Root("REQUEST.LST"), std::strerror(EFBIG)).c_str()));
  EXPECT_FALSE(Contains(outcome.out, kSpanish.summary_all));
  ExpectAreaFileUnchanged();
  ExpectOldListInPlace();
}

TEST_F(FaultTest, ListDirectoryNotWritableKeepsTheOldList) {
  // No new list can be made beside the old one, with or without backups:
  // it stays as it was.
  const struct {
    const char* label;
    std::vector<std::string> args;
    const char* named;
  } cases[] = {
      {"backup on", {}, "\\REQUEST.LST"},
      {"backup off", {"/F"}, "\\REQUEST.LST"},
  };
  WriteAreaFile(EncodeAreaFile({{"Utilidades", "", "D:\\UTIL\\", 0, 0}}));
  ShareWithNobody(0555);
  if (::geteuid() != 0 && ::access(root_.c_str(), W_OK) == 0)
    GTEST_SKIP() << "this user can write a directory of mode 0555";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string why;
    const cli::RunOptions options = OptionsAsNobody(c.args, why);
    if (options.binary.empty()) GTEST_SKIP() << why;
    const cli::RunResult outcome = cli::Run(options);
    EXPECT_TRUE(EndedWith(outcome, 1));
    EXPECT_EQ(outcome.out, Format(kSpanish.cannot_create, c.named));
    ExpectAreaFileUnchanged();
    ExpectOldListInPlace();
  }
}

TEST_F(FaultTest, BackupNameTakenByADirectoryStopsBeforeTheListIsTouched) {
  WriteAreaFile(EncodeAreaFile({{"Utilidades", "", "D:\\UTIL\\", 0, 0}}));
  for (const char* name : {"request.bak", "REQUEST.BAK"}) {
    SCOPED_TRACE(name);
    WriteFile(Cwd(name) + "/inside", "kept");
    const cli::RunResult outcome = cli::Run(Options());
    EXPECT_TRUE(EndedWith(outcome, 1));
    EXPECT_EQ(outcome.out, Format(kSpanish.cannot_create, "request.bak"));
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
  std::string why;
  const cli::RunOptions options = OptionsAsNobody({}, why);
  if (options.binary.empty()) GTEST_SKIP() << why;
  const cli::RunResult outcome = cli::Run(options);
  EXPECT_TRUE(EndedWith(outcome, 1));
  EXPECT_EQ(texts::Canonical(kSpanish, outcome.out),
            texts::InputMissingScreen(kSpanish, "\\PB\\FILECFG.PRO"));
  ::chmod(AreaFile().c_str(), 0644);
  ExpectAreaFileUnchanged();
  ExpectOldListInPlace();
}

// The disk fails while FILECFG.PRO is read (read(2) failing, made by a
// preloaded library): at the first read, after one block, deep into the
// file, or, with reads that return less than asked, in the middle of a
// block; with each error a disk or file system gives, in both builds by
// turns. The run fails with the input-missing texts after the names it had
// echoed, the file and the system's own text for that error on standard
// error, and every list and backup stays as it was.
TEST_F(FaultTest, ReadErrorDuringTheScanFailsAndTouchesNoList) {
  const std::vector<AreaRow> rows = ManyAreas(40000, "AREA");  // about 10 MB
  WriteAreaFile(EncodeAreaFile(rows));
  WriteFile(Cwd("request.bak"), "older\n");
  const struct {
    const char* reads_before;
    const char* piece;  // bytes one read returns at most; "" for no limit
  } cases[] = {{"0", ""}, {"1", ""}, {"20", ""}, {"3", "1000"}, {"40", "4099"}};
  int turn = 0;
  for (const auto& c : cases) {
    for (const auto& reason : texts::kSystemReasons) {
      const Build& build = turn++ % 2 ? kEnglish : kSpanish;
      const std::string reads_before = c.reads_before;
      SCOPED_TRACE("failing after " + reads_before + " reads of at most " + c.piece +
                   " bytes with " + reason.text + ", " + build.label);
      cli::RunOptions options = box_.Options(build, {"/R=XOR"});
      options.env.emplace_back("LD_PRELOAD", ZARLO_READ_FAULT_SHIM);
      options.env.emplace_back("ZARLO_FAIL_READ_PATH", AreaFile());
      options.env.emplace_back("ZARLO_FAIL_READ_AFTER", reads_before);
      options.env.emplace_back("ZARLO_FAIL_READ_ERRNO", std::to_string(reason.error));
      if (*c.piece != '\0') options.env.emplace_back("ZARLO_READ_PIECE", c.piece);
      // A sanitizer build wants its runtime first; the library comes first.
      options.env.emplace_back("ASAN_OPTIONS", "verify_asan_link_order=0");
      const cli::RunResult outcome = cli::Run(options);
      EXPECT_TRUE(EndedWith(outcome, 1));
      const std::size_t shown =
          outcome.out.find(Format(build.input_missing, "\\PB\\FILECFG.PRO"));
      ASSERT_NE(shown, std::string::npos) << outcome.out.substr(0, 200);
      EXPECT_EQ(texts::Canonical(build, outcome.out.substr(shown)),
                texts::InputMissingScreen(build, "\\PB\\FILECFG.PRO"));
      // The names echoed before are the first areas, whole lines, in order.
      const std::string echoed = outcome.out.substr(0, shown);
      std::string expected;
      for (std::size_t i = 0; expected.size() < echoed.size() && i < rows.size(); ++i)
        expected += rows[i].name + "\n";
      EXPECT_TRUE(echoed == expected) << "the echo before the error is not the first areas";
      EXPECT_EQ(echoed.empty(), reads_before == "0") << echoed.size() << " bytes";
      EXPECT_FALSE(Contains(outcome.out, build.summary_all));
      EXPECT_EQ(outcome.err, Format(build.read_error, "\\PB\\FILECFG.PRO",
                                    texts::OnHostFile(AreaFile(), reason.text).c_str()));
      ExpectAreaFileUnchanged();
      EXPECT_EQ(ReadFile(Root("REQUEST.LST")), kOldList);
      EXPECT_EQ(ReadFile(Cwd("request.bak")), "older\n");
      EXPECT_FALSE(PathExists(Root("REQ_CD.LST")));
      // No temporary file is left beside the lists or the backup.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_),
                              std::filesystem::directory_iterator()),
                2);  // PB and REQUEST.LST
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cwd_),
                              std::filesystem::directory_iterator()),
                1);  // request.bak
      if (HasFailure()) return;
    }
  }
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
    cli::RunOptions options = Options(c.args);
    options.env.emplace_back("JFREQ", "\\JF");
    const cli::RunResult outcome = cli::Run(options);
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

  const cli::RunResult outcome = cli::Run(Options());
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
  cli::RunOptions options = Options();
  options.on_first_output = [&] {
    // Cut in the middle of a record: the partial record is not listed.
    ASSERT_EQ(::truncate(AreaFile().c_str(), kKept * 266 + 100), 0);
    area_bytes_.resize(kKept * 266 + 100);
  };
  const cli::RunResult outcome = cli::Run(options);
  EXPECT_TRUE(EndedWith(outcome, 0));
  EXPECT_TRUE(ReadFile(Root("REQUEST.LST")) == Lines(Directories(rows, kKept)))
      << "the list is not the first " << kKept << " areas";
  EXPECT_TRUE(Contains(outcome.out, kSpanish.summary_all));
  ExpectAreaFileUnchanged();
  ExpectOldListInBackup();
}

TEST_F(FaultTest, AreaFileReplacedDuringTheRunIsReadAsOpened) {
  const std::vector<AreaRow> rows = ManyAreas(40000, "OLD");
  WriteAreaFile(EncodeAreaFile(rows));
  const std::string replacement = EncodeAreaFile(ManyAreas(10, "NEW"));
  cli::RunOptions options = Options();
  options.on_first_output = [&] {
    WriteFile(AreaFile() + ".new", replacement);
    ASSERT_EQ(::rename((AreaFile() + ".new").c_str(), AreaFile().c_str()), 0);
    area_bytes_ = replacement;
  };
  const cli::RunResult outcome = cli::Run(options);
  EXPECT_TRUE(EndedWith(outcome, 0));
  EXPECT_TRUE(ReadFile(Root("REQUEST.LST")) == Lines(Directories(rows, rows.size())))
      << "the list is not every area of the file as it was opened";
  ExpectAreaFileUnchanged();
  ExpectOldListInBackup();
}

// ---------------------------------------------------------------------------
// Permissions as a runner without privileges meets them: the program run as
// user and group 65534 against every mode of the list's directory, of the
// backup's directory and of FILECFG.PRO, with the runner as their owner, in
// their group or as any other user. What it may do comes from the POSIX rule
// itself, here: the runner's class (owner, else group, else other) and that
// class's bits. A run it allows makes the new list and backup; any other is
// refused before a file is touched, naming the file it cannot have.

enum class Who { kOwner, kGroup, kOther };
constexpr const char* kWhoNames[] = {"owner", "group member", "other user"};
constexpr uid_t kRunner = 65534;

// The POSIX permission rule: the class the runner is in, then its bits.
bool Allows(mode_t mode, Who who, mode_t wanted) {
  const int shift = who == Who::kOwner ? 6 : who == Who::kGroup ? 3 : 0;
  return ((mode >> shift) & wanted) == wanted;
}

void Give(const std::string& path, Who who, mode_t mode) {
  const uid_t owner = who == Who::kOwner ? kRunner : 0;
  const gid_t group = who == Who::kGroup ? kRunner : 0;
  ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

struct timespec ChangedAt(const std::string& path) {
  struct stat info;
  ::stat(path.c_str(), &info);
  return info.st_mtim;
}

// What is varied: the plain list's directory (root), the backup's (the
// working directory), FILECFG.PRO, or JFreq's directory, which holds both
// its list and its backup.
enum Varied { kListDirectory, kBackupDirectory, kAreaFile, kJfreqDirectory };

class PermissionTest : public FaultTest, public ::testing::WithParamInterface<Varied> {};

std::string VariedName(const ::testing::TestParamInfo<Varied>& info) {
  const char* const names[] = {"ListDirectory", "BackupDirectory", "AreaFile", "JfreqDirectory"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Modes, PermissionTest,
                         ::testing::Values(kListDirectory, kBackupDirectory, kAreaFile,
                                           kJfreqDirectory),
                         VariedName);

// The modes tried: for a directory every combination of the write and
// search bits of the three classes, each with a different set of read bits
// (which never matter there), so every read bit is set and clear often; for
// FILECFG.PRO every combination of the read bits.
std::vector<mode_t> ModesFor(Varied varied) {
  std::vector<mode_t> modes;
  for (mode_t n = 0; n < (varied == kAreaFile ? 8u : 64u); ++n) {
    if (varied == kAreaFile) {
      modes.push_back((n & 4 ? 0400 : 0) | (n & 2 ? 040 : 0) | (n & 1 ? 04 : 0));
      continue;
    }
    const mode_t read = (n * 5) % 8;
    modes.push_back((n & 040 ? 0200 : 0) | (n & 020 ? 0100 : 0) | (n & 010 ? 020 : 0) |
                    (n & 04 ? 010 : 0) | (n & 02 ? 02 : 0) | (n & 01 ? 01 : 0) |
                    (read & 4 ? 0400 : 0) | (read & 2 ? 040 : 0) | (read & 1 ? 04 : 0));
  }
  return modes;
}

TEST_P(PermissionTest, AsAnUnprivilegedRunnerMeetsThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run the program as another user here";
  const Varied varied = GetParam();
  const bool jfreq = varied == kJfreqDirectory;
  if (jfreq) box_.UseJfreq();
  const std::vector<AreaRow> rows = {{"Utilidades", "", "D:\\UTIL\\", 0, 0},
                                     {"Juegos", "", "D:\\GAMES\\", 0, 0}};
  WriteAreaFile(EncodeAreaFile(rows));
  ShareWithNobody(0777);
  std::string why;
  const cli::RunOptions options = OptionsAsNobody(jfreq ? Names{"/R=JFREQ"} : Names{}, why);
  if (options.binary.empty()) GTEST_SKIP() << why;
  const std::string new_list = model::Expect(rows, {jfreq ? Target::kJfreq : Target::kPlain}).main;
  const std::string list = jfreq ? Root("JF/JFFC.CTL") : Root("REQUEST.LST");
  const std::string backup = jfreq ? Root("JF/JFFC.BAK") : Cwd("request.bak");
  const char* const list_name = jfreq ? "\\JF\\JFFC.CTL" : "\\REQUEST.LST";
  const char* const backup_name = jfreq ? "\\JF\\JFFC.BAK" : "request.bak";
  const std::string list_dir = jfreq ? Root("JF") : root_;
  const std::string backup_dir = jfreq ? Root("JF") : cwd_;
  const std::string varied_path = varied == kListDirectory     ? root_
                                  : varied == kBackupDirectory ? cwd_
                                  : varied == kAreaFile        ? AreaFile()
                                                               : Root("JF");
  const mode_t saved_mask = ::umask(022);
  int runs = 0, made = 0;
  for (const bool old_list : {true, false}) {
    // Without an old list the plain list's directory meets the same rule.
    if (varied == kListDirectory && !old_list) continue;
    for (const Who who : {Who::kOwner, Who::kGroup, Who::kOther}) {
      for (const mode_t mode : ModesFor(varied)) {
        // The rest as open as can be, owned by root.
        for (const std::string& dir : {root_, cwd_, list_dir}) Give(dir, Who::kOther, 0777);
        Give(AreaFile(), Who::kOther, 0644);
        for (const auto& [path, bytes] : box_.TempFiles()) std::filesystem::remove(box_.Base(path));
        std::filesystem::remove(Root("REQUEST.LST"));
        std::filesystem::remove(list);
        if (old_list) WriteFile(list, kOldList);
        WriteFile(backup, "older\n");
        Give(varied_path, who, mode);
        if (HasFatalFailure()) return;
        // The POSIX rule for each step: reaching FILECFG.PRO takes searching
        // root, its parent, and reading the file; the list takes writing and
        // searching its directory, the backup of an old list the same on its.
        // A refusal names FILECFG.PRO, else the backup, else the list.
        const auto may = [&](const std::string& path, mode_t fixed, mode_t wanted) {
          return path == varied_path ? Allows(mode, who, wanted)
                                     : Allows(fixed, Who::kOther, wanted);
        };
        const bool area_ok = may(root_, 0777, S_IXOTH) && may(AreaFile(), 0644, S_IROTH);
        const bool list_ok = may(list_dir, 0777, S_IWOTH | S_IXOTH);
        // The old list is there for a runner that may search its directory.
        const bool sees_old_list = old_list && may(list_dir, 0777, S_IXOTH);
        const bool backup_ok = !sees_old_list || may(backup_dir, 0777, S_IWOTH | S_IXOTH);
        char label[160];
        std::snprintf(label, sizeof label, "%s of mode %03o, the runner its %s, %s",
                      varied_path.c_str(), static_cast<unsigned>(mode),
                      kWhoNames[static_cast<int>(who)], old_list ? "an old list" : "no old list");
        SCOPED_TRACE(label);
        const Sandbox::Tree before = box_.Snapshot();
        const struct timespec list_time = ChangedAt(list_dir), backup_time = ChangedAt(backup_dir);
        const cli::RunResult outcome = cli::Run(options);
        ++runs;
        ::chmod(varied_path.c_str(), varied == kAreaFile ? 0644 : 0777);
        if (area_ok && list_ok && backup_ok) {
          ++made;
          EXPECT_TRUE(EndedWith(outcome, 0));
          EXPECT_EQ(ReadFile(list), new_list);
          // JFreq's old backup goes where there was no list to save.
          if (old_list || !jfreq)
            EXPECT_EQ(ReadFile(backup), old_list ? kOldList : "older\n");
          else
            EXPECT_FALSE(PathExists(backup));
          struct stat info;
          ASSERT_EQ(::stat(list.c_str(), &info), 0);
          EXPECT_EQ(info.st_mode & 07777, 0644u);
          EXPECT_EQ(info.st_uid, kRunner);
          EXPECT_EQ(info.st_gid, kRunner);
          EXPECT_TRUE(box_.TempFiles().empty());
        } else {
          EXPECT_TRUE(EndedWith(outcome, 1));
          // Refused before any file was made: no name came or went.
          const Sandbox::Tree after = box_.Snapshot();
          EXPECT_TRUE(after == before) << Sandbox::Difference(before, after);
          const struct timespec list_now = ChangedAt(list_dir), backup_now = ChangedAt(backup_dir);
          EXPECT_TRUE(list_now.tv_sec == list_time.tv_sec &&
                      list_now.tv_nsec == list_time.tv_nsec &&
                      backup_now.tv_sec == backup_time.tv_sec &&
                      backup_now.tv_nsec == backup_time.tv_nsec)
              << "a file was made and removed before the refusal";
          // The system's reason: no permission.
          const char* const named = !backup_ok ? backup_name : list_name;
          const std::string& named_file = !backup_ok ? backup : list;
          if (!area_ok) {
            EXPECT_EQ(texts::Canonical(kSpanish, outcome.out),
                      texts::InputMissingScreen(kSpanish, "\\PB\\FILECFG.PRO"));
            EXPECT_EQ(outcome.err,
                      Format(kSpanish.open_error, "\\PB\\FILECFG.PRO",
                             texts::OnHostFile(AreaFile(), std::strerror(EACCES)).c_str()));
          } else {
            EXPECT_EQ(outcome.out, Format(kSpanish.cannot_create, named));
            EXPECT_EQ(outcome.err,
                      Format(kSpanish.create_error, named,
                             texts::OnHostFile(named_file, std::strerror(EACCES)).c_str()));
          }
        }
        if (HasFailure()) {
          ::umask(saved_mask);
          return;
        }
      }
    }
  }
  ::umask(saved_mask);
  EXPECT_GT(made, 0);
  EXPECT_GT(runs, made);
  std::printf("[ MODES    ] %d runs as user 65534: %d made the list, %d were refused\n", runs, made,
              runs - made);
}

// The new list's mode and owner for a runner without privileges: where
// there was no list, what a new file gets under the umask; else the old
// list's mode, the owner and group staying the runner's where it may not
// give them away.
TEST_F(FaultTest, NewListModeAndOwnerAsAnUnprivilegedRunner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run the program as another user here";
  WriteAreaFile(EncodeAreaFile({{"Utilidades", "", "D:\\UTIL\\", 0, 0}}));
  ShareWithNobody(0777);
  std::string why;
  const cli::RunOptions options = OptionsAsNobody({}, why);
  if (options.binary.empty()) GTEST_SKIP() << why;
  const struct {
    mode_t umask;
    bool old_list;
    mode_t old_mode;
    gid_t old_group;
    mode_t expected;
  } cases[] = {
      {022, false, 0, 0, 0644},          {077, false, 0, 0, 0600},
      {002, false, 0, 0, 0664},          {027, false, 0, 0, 0640},
      {000, false, 0, 0, 0666},          {022, true, 0640, kRunner, 0640},
      {077, true, 0604, 0, 0604},        {000, true, 0660, kRunner, 0660},
      {027, true, 0644, 0, 0644},
  };
  for (const auto& c : cases) {
    char label[96];
    std::snprintf(label, sizeof label, "umask %03o, %s %03o", static_cast<unsigned>(c.umask),
                  c.old_list ? "an old list of mode" : "no old list, expected",
                  static_cast<unsigned>(c.old_list ? c.old_mode : c.expected));
    SCOPED_TRACE(label);
    std::filesystem::remove(Root("REQUEST.LST"));
    std::filesystem::remove(Cwd("request.bak"));
    if (c.old_list) {
      WriteFile(Root("REQUEST.LST"), kOldList);
      ASSERT_EQ(::chown(Root("REQUEST.LST").c_str(), 0, c.old_group), 0);
      ASSERT_EQ(::chmod(Root("REQUEST.LST").c_str(), c.old_mode), 0);
    }
    const mode_t saved = ::umask(c.umask);
    const cli::RunResult outcome = cli::Run(options);
    ::umask(saved);
    EXPECT_TRUE(EndedWith(outcome, 0));
    struct stat info;
    ASSERT_EQ(::stat(Root("REQUEST.LST").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.expected) << std::oct << (info.st_mode & 07777);
    EXPECT_EQ(info.st_uid, kRunner);
    EXPECT_EQ(info.st_gid, kRunner);
    EXPECT_EQ(ReadFile(Root("REQUEST.LST")), "D:\\UTIL\\\n");
  }
}

}  // namespace
