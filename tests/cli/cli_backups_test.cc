// End-to-end: the backups the runs make, keep and replace: request.bak in
// the working directory, JFFC.BAK beside the control file, across file
// systems and for files that are not regular.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_suite.h"
#ifdef _WIN32
#include <process.h>
#endif

namespace {

// ---------------------------------------------------------------------------
// Backups.

TEST_F(CliRun, PlainBackupReplacesRequestBakInWhateverCase) {
  struct BackupCase {
    const char* label;
    const char* existing_backup;  // name in cwd, or nullptr
  };
  for (const BackupCase& backup : {BackupCase{"NoBackupYet", nullptr},
                                   BackupCase{"LowerCase", "request.bak"},
                                   BackupCase{"UpperCase", "REQUEST.BAK"}}) {
    SCOPED_TRACE(backup.label);
    Sandbox box;
    box.WriteAreas(kSampleAreas);
    WriteOldList(box);
    if (backup.existing_backup) WriteFile(box.Cwd(backup.existing_backup), "older\n");
    const cli::RunResult result = box.Run(kSpanish);
    EXPECT_TRUE(EndedWith(result, 0));
    const std::string name = backup.existing_backup ? backup.existing_backup : "request.bak";
    EXPECT_EQ(Entries(box.cwd()), Names{name});
    EXPECT_EQ(ReadFile(box.Cwd(name)), OldList());
    EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
  }
}

// With no old list there is nothing to save: a request.bak already there is
// left as it is by every target that uses it.
TEST_F(CliRun, OldBackupWithoutAnOldListIsKept) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"/R=XOR"}, {"/R=FD", "/A=\\OTHER.LST"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Sandbox box;
    box.WriteAreas(kSampleAreas);
    WriteFile(box.Cwd("request.bak"), "older\n");
    const cli::RunResult result = box.Run(kSpanish, args);
    EXPECT_TRUE(EndedWith(result, 0));
    EXPECT_EQ(Entries(box.cwd()), Names{"request.bak"});
    EXPECT_EQ(ReadFile(box.Cwd("request.bak")), "older\n");
  }
}

// An old list whose name only looks like the list's is no old list: it is
// neither saved nor written.
TEST_F(CliRun, LookAlikeOfTheListIsNotTheOldList) {
  WriteFile(box.Root("REQUEST.LST.OLD"), OldList());
  WriteFile(box.Root("request.ls"), OldList());
  const cli::RunResult result = box.Run(kSpanish);
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(Entries(box.cwd()), Names{});
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST.OLD")), OldList());
  EXPECT_EQ(ReadFile(box.Root("request.ls")), OldList());
}

TEST_F(CliRun, OldListStoredInLowerCaseIsTheOneSaved) {
  WriteFile(box.Root("request.lst"), OldList());
  const cli::RunResult result = box.Run(kSpanish);
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(ReadFile(box.Cwd("request.bak")), OldList());
  const Names root = Entries(box.root());
  EXPECT_EQ(root.size(), 3u) << ::testing::PrintToString(root);  // JF, PB and one list
  const std::string list = std::count(root.begin(), root.end(), "request.lst") ? "request.lst"
                                                                              : "REQUEST.LST";
  EXPECT_EQ(ReadFile(box.Root(list)), Lines(kSampleDirs));
}

TEST_F(CliRun, JfreqBackupDeletesTheOldBackupFirst) {
  // With an old control file: it becomes the backup.
  WriteFile(box.Root("JF/JFFC.CTL"), "old ctl\n");
  WriteFile(box.Root("JF/JFFC.BAK"), "old bak\n");
  EXPECT_TRUE(EndedWith(box.Run(kSpanish, {"/R=JFREQ", "/N=1"}), 0));
  EXPECT_EQ(ReadFile(box.Root("JF/JFFC.BAK")), "old ctl\n");
  EXPECT_EQ(ReadFile(box.Root("JF/JFFC.CTL")), "D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0\n");

  // Without one: the old backup is gone and no new one is made.
  std::filesystem::remove(box.Root("JF/JFFC.CTL"));
  EXPECT_TRUE(EndedWith(box.Run(kSpanish, {"/R=JFREQ", "/N=1"}), 0));
  EXPECT_EQ(Entries(box.Root("JF")), Names{"JFFC.CTL"});

  // request.bak belongs to the other targets only.
  EXPECT_EQ(Entries(box.cwd()), Names{});
}

TEST_F(CliRun, XorSecondListIsNeverBackedUp) {
  WriteOldList(box);
  WriteFile(box.Root("REQ_CD.LST"), "old cd\n");
  EXPECT_TRUE(EndedWith(box.Run(kSpanish, {"/R=XOR"}), 0));
  EXPECT_EQ(Entries(box.cwd()), Names{"request.bak"});
  EXPECT_EQ(ReadFile(box.Cwd("request.bak")), OldList());
  EXPECT_EQ(ReadFile(box.Root("REQ_CD.LST")), Lines({"E:\\SHARE\\"}));
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")),
            Lines({"D:\\FILES\\UTIL\\", "D:\\FILES\\GAMES\\", "D:\\FILES\\NODES\\"}));
}

// Whatever XOR's second list turns out to be, writing it never empties or
// overwrites the backup just made of the old main list.
TEST_F(CliRun, XorSecondListNeverOverwritesTheBackup) {
  struct LinkCase {
    const char* label;
    std::function<void(const Sandbox&)> link;
    const char* posix_only = nullptr;  ///< Why the case cannot be made on Windows.
  };
  const std::vector<LinkCase> cases = {
      {"SecondListIsAHardLinkOfTheOldList",
       [](const Sandbox& box) {
         std::filesystem::create_hard_link(box.Root("REQUEST.LST"), box.Root("REQ_CD.LST"));
       }},
      {"SecondListIsALinkToTheBackupName",
       [](const Sandbox& box) {
         std::filesystem::create_symlink(box.Cwd("request.bak"), box.Root("REQ_CD.LST"));
       },
       "wine cannot make symbolic links"},
  };
  for (const LinkCase& link : cases) {
    SCOPED_TRACE(link.label);
    if (!RunsHere(link.label, link.posix_only)) continue;
    Sandbox box;
    box.WriteAreas(kSampleAreas);
    WriteOldList(box);
    link.link(box);
    const cli::RunResult result = box.Run(kSpanish, {"/R=XOR"});
    // Refused like a second list that cannot be created, before anything
    // is touched: the old list stays in place and no backup is made.
    EXPECT_TRUE(EndedWith(result, 1));
    EXPECT_EQ(result.out, CannotCreate(kSpanish, "\\REQ_CD.LST"));
    EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), OldList());
    EXPECT_FALSE(PathExists(box.Cwd("request.bak")));
  }
}

TEST_F(CliRun, NoBackupSwitchRewritesInPlace) {
  WriteOldList(box);
  WriteFile(box.Cwd("request.bak"), "older\n");
  EXPECT_TRUE(EndedWith(box.Run(kSpanish, {"/F"}), 0));
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
  EXPECT_EQ(ReadFile(box.Cwd("request.bak")), "older\n");

  WriteFile(box.Root("JF/JFFC.CTL"), "old ctl\n");
  WriteFile(box.Root("JF/JFFC.BAK"), "old bak\n");
  EXPECT_TRUE(EndedWith(box.Run(kSpanish, {"/R=JFREQ", "-FX", "/N=1"}), 0));
  EXPECT_EQ(ReadFile(box.Root("JF/JFFC.BAK")), "old bak\n");
  EXPECT_EQ(ReadFile(box.Root("JF/JFFC.CTL")), "D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0\n");
}

// An old list larger than any buffer the program could copy it through
// (9 MiB and a bit), with numbered lines so that a piece copied twice or left
// out shows, and no line feed at its end.
std::string LargeOldList() {
  std::string list;
  for (int i = 0; list.size() < (9u << 20); ++i)
    list += "C:\\FILES\\AREA" + std::to_string(i) + "\\\n";
  return list + "C:\\LAST";
}

// Names of an existing backup that a copied list replaces (keeping the name).
const char* const kOldBackups[] = {"request.bak", "REQUEST.BAK"};

#ifdef _WIN32
// Dates the file at `path` three years back, so that a copy dated by its
// making shows; gives the date as the file system keeps it.
std::filesystem::file_time_type DateBack(const std::string& path) {
  const auto now = std::filesystem::last_write_time(path);
  std::filesystem::last_write_time(path, now - std::chrono::hours(3 * 365 * 24));
  return std::filesystem::last_write_time(path);
}

// A list on another volume cannot be renamed into the working directory: it
// is copied, keeping the old list's time of last change, as a second name
// of it would. ZARLO_TEST_OTHER_VOLUME names such a drive (e.g. "S:").
TEST_F(CliRun, BackupAcrossFileSystemsIsCopied) {
  const char* other = std::getenv("ZARLO_TEST_OTHER_VOLUME");
  if (other == nullptr || *other == '\0')
    GTEST_SKIP() << "ZARLO_TEST_OTHER_VOLUME names no drive on another volume";
  const std::string list = std::string(other) + "\\ZARLO-" + std::to_string(::_getpid()) + "-" +
                           std::string(1, box.drive()) + ".LST";
  WriteFile(list, OldList());
  const auto changed = DateBack(list);
  const cli::RunResult result = box.Run(kSpanish, {"/A=" + list});
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(ReadFile(box.Cwd("request.bak")), OldList());
  EXPECT_TRUE(std::filesystem::last_write_time(box.Cwd("request.bak")) == changed)
      << "the backup is not dated as the old list";
  EXPECT_EQ(ReadFile(list), Lines(kSampleDirs));
  std::filesystem::remove(list);
}

TEST_F(CliRun, LargeListCopiedAcrossFileSystemsReplacesTheOldBackup) {
  const char* other = std::getenv("ZARLO_TEST_OTHER_VOLUME");
  if (other == nullptr || *other == '\0')
    GTEST_SKIP() << "ZARLO_TEST_OTHER_VOLUME names no drive on another volume";
  const std::string old_list = LargeOldList();
  for (const char* backup : kOldBackups) {
    SCOPED_TRACE(backup);
    Sandbox box;
    box.WriteAreas(kSampleAreas);
    const std::string list = std::string(other) + "\\ZARLO-" + std::to_string(::_getpid()) + "-" +
                             std::string(1, box.drive()) + ".LST";
    WriteFile(list, old_list);
    const auto changed = DateBack(list);
    WriteFile(box.Cwd(backup), "older\n");
    const cli::RunResult result = box.Run(kSpanish, {"/A=" + list});
    EXPECT_TRUE(EndedWith(result, 0));
    EXPECT_EQ(Entries(box.cwd()).size(), 1u) << ::testing::PrintToString(Entries(box.cwd()));
    EXPECT_TRUE(ReadFile(box.Cwd("request.bak")) == old_list) << "the backup is not the old list";
    EXPECT_TRUE(std::filesystem::last_write_time(box.Cwd("request.bak")) == changed)
        << "the backup is not dated as the old list";
    EXPECT_EQ(ReadFile(list), Lines(kSampleDirs));
    std::filesystem::remove(list);
  }
}
#else
// A directory on another file system (tmpfs), removed with its contents;
// empty where /dev/shm takes none.
class OtherFileSystemDir {
 public:
  OtherFileSystemDir() {
    try {
      dir_ = std::make_unique<ScopedTempDir>("/dev/shm");
    } catch (const std::exception&) {
    }
  }
  std::string path() const { return dir_ ? dir_->path() : std::string(); }

 private:
  std::unique_ptr<ScopedTempDir> dir_;
};

TEST_F(CliRun, BackupAcrossFileSystemsIsCopied) {
  OtherFileSystemDir other;
  struct stat a, b;
  if (other.path().empty() || ::stat(other.path().c_str(), &a) != 0 ||
      ::stat(box.root().c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system for the working directory";
  WriteOldList(box);
  cli::RunOptions options = box.Options(kSpanish, {});
  options.cwd = other.path();
  const cli::RunResult result = cli::Run(options);
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(ReadFile(other.path() + "/request.bak"), OldList());
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
}

TEST_F(CliRun, LargeListCopiedAcrossFileSystemsReplacesTheOldBackup) {
  const std::string old_list = LargeOldList();
  for (const char* backup : kOldBackups) {
    SCOPED_TRACE(backup);
    OtherFileSystemDir other;
    struct stat a, b;
    if (other.path().empty() || ::stat(other.path().c_str(), &a) != 0 ||
        ::stat(box.root().c_str(), &b) != 0 || a.st_dev == b.st_dev)
      GTEST_SKIP() << "no second file system for the working directory";
    WriteFile(box.Root("REQUEST.LST"), old_list);
    WriteFile(other.path() + "/" + backup, "older\n");
    cli::RunOptions options = box.Options(kSpanish, {});
    options.cwd = other.path();
    const cli::RunResult result = cli::Run(options);
    EXPECT_TRUE(EndedWith(result, 0));
    EXPECT_EQ(Entries(other.path()), Names{backup});
    EXPECT_TRUE(ReadFile(other.path() + "/" + backup) == old_list)
        << "the backup is not the old list";
    EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
  }
}
#endif

#ifdef _WIN32
TEST_F(CliRun, OnlyRegularFilesAreBackedUp) {
  // A list that is a device is written to, never moved.
  const cli::RunResult device = box.Run(kSpanish, {"/A=NUL"});
  EXPECT_TRUE(EndedWith(device, 0));
  EXPECT_EQ(Entries(box.cwd()), Names{});
  EXPECT_EQ(Entries(box.root()), (Names{"JF", "PB"}));
}
#else
TEST_F(CliRun, OnlyRegularFilesAreBackedUp) {
  // A list that is a device is written to, never moved.
  std::filesystem::create_symlink("/dev/null", box.Root("REQUEST.LST"));
  const cli::RunResult device = box.Run(kSpanish);
  EXPECT_TRUE(EndedWith(device, 0));
  EXPECT_TRUE(std::filesystem::is_symlink(box.Root("REQUEST.LST")));
  EXPECT_EQ(Entries(box.cwd()), Names{});

  // Nor is a FIFO; the test holds its reading end so the program can write.
  const std::string fifo = box.Root("FIFO.LST");
  if (::mkfifo(fifo.c_str(), 0600) != 0) throw cli::SetupError("mkfifo failed");
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  if (reader < 0) throw cli::SetupError("cannot open the FIFO for reading");
  const cli::RunResult piped = box.Run(kSpanish, {"/A=\\FIFO.LST"});
  std::string through(4096, '\0');
  const ssize_t got = ::read(reader, through.data(), through.size());
  ::close(reader);
  through.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  EXPECT_TRUE(EndedWith(piped, 0));
  EXPECT_EQ(through, Lines(kSampleDirs));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(Entries(box.cwd()), Names{});
}

// The new list and the backup, linked or copied to another file system,
// take the old list's mode, owner and group, whatever the umask.
TEST_F(CliRun, NewListAndBackupKeepTheOldListsModeOwnerAndGroup) {
  const bool root = ::geteuid() == 0;
  OtherFileSystemDir other;
  for (const bool across : {false, true}) {
    SCOPED_TRACE(across ? "backup on another file system" : "backup beside it");
    struct stat a, b;
    if (across && (other.path().empty() || ::stat(other.path().c_str(), &a) != 0 ||
                   ::stat(box.root().c_str(), &b) != 0 || a.st_dev == b.st_dev))
      continue;
    const std::string cwd = across ? other.path() : box.cwd();
    std::filesystem::remove(cwd + "/request.bak");
    WriteOldList(box);
    ::chmod(box.Root("REQUEST.LST").c_str(), 0640);
    if (root) ::chown(box.Root("REQUEST.LST").c_str(), 65534, 65534);
    cli::RunOptions options = box.Options(kSpanish, {});
    options.cwd = cwd;
    const mode_t mask = ::umask(077);
    const cli::RunResult result = cli::Run(options);
    ::umask(mask);
    EXPECT_TRUE(EndedWith(result, 0));
    for (const std::string& path : {box.Root("REQUEST.LST"), cwd + "/request.bak"}) {
      struct stat info;
      ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
      EXPECT_EQ(info.st_mode & 07777, 0640u) << path;
      if (root) {
        EXPECT_EQ(info.st_uid, 65534u) << path;
        EXPECT_EQ(info.st_gid, 65534u) << path;
      }
    }
    EXPECT_EQ(ReadFile(cwd + "/request.bak"), OldList());
  }
}

// A list or backup name that another user made a link in a directory
// everyone may write (sticky, as /tmp) is refused, as Linux's protected
// links would refuse it, with that reason on standard error, and nothing is
// changed.
TEST_F(CliRun, LinksAnotherUserPlantedAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's link";
  const std::string victim = box.Base("victim");
  WriteFile(victim, "secret\n");
  ::chmod(victim.c_str(), 0600);
  const struct {
    const char* label;
    std::string directory, name;
    const char* dos_path;
  } cases[] = {
      {"the list", box.root(), "REQUEST.LST", "\\REQUEST.LST"},
      {"the backup", box.cwd(), "request.bak", "request.bak"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteOldList(box);
    ::chmod(c.directory.c_str(), 01777);
    const std::string link = c.directory + "/" + c.name;
    std::filesystem::remove(link);
    std::filesystem::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    const Sandbox::Tree before = box.Snapshot();
    const cli::RunResult result = box.Run(kEnglish);
    EXPECT_TRUE(EndedWith(result, 1));
    EXPECT_EQ(result.out, CannotCreate(kEnglish, c.dos_path));
    EXPECT_EQ(result.err, Format(kEnglish.create_error, c.dos_path,
                                 HostReason(link, kEnglish.reason_link).c_str()));
    const Sandbox::Tree after = box.Snapshot();
    EXPECT_TRUE(after == before) << Sandbox::Difference(before, after);
    EXPECT_EQ(ReadFile(victim), "secret\n");
    std::filesystem::remove(link);
    ::chmod(c.directory.c_str(), 0755);
  }
}

// A plain list, XOR's second list or a backup that another user owns in a
// directory everyone may write (sticky, as /tmp) may be hers to change at
// any time: it is refused, as Linux's protected_regular rule refuses it,
// whatever the system's setting, with that reason, and nothing is changed.
// The directory's owner's file, and another user's file in a directory
// that is not shared, are written as any other.
TEST_F(CliRun, FilesAnotherUserOwnsInASharedDirectoryAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's file";
  const struct {
    const char* label;
    std::string directory, name;
    const char* dos_path;
    mode_t mode;
    uid_t directory_owner;
    bool refused;
  } cases[] = {
      {"the list", box.root(), "REQUEST.LST", "\\REQUEST.LST", 01777, 0, true},
      {"the second list", box.root(), "REQ_CD.LST", "\\REQ_CD.LST", 01777, 0, true},
      {"the backup", box.cwd(), "request.bak", "request.bak", 01777, 0, true},
      {"the directory owner's list", box.root(), "REQUEST.LST", "", 01777, 65534, false},
      {"a list in a directory that is not sticky", box.root(), "REQUEST.LST", "", 0777, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteOldList(box);
    std::filesystem::remove(box.cwd() + "/request.bak");
    WriteFile(box.Root("REQ_CD.LST"), "old cd\n");
    for (const char* name : {"REQUEST.LST", "REQ_CD.LST"}) ::chown(box.Root(name).c_str(), 0, 0);
    const std::string file = c.directory + "/" + c.name;
    WriteFile(file, "hers\n");
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(c.directory.c_str(), c.directory_owner, 0), 0);
    ::chmod(c.directory.c_str(), c.mode);
    const Sandbox::Tree before = box.Snapshot();
    const cli::RunResult result = box.Run(kEnglish, {"/R=XOR"});
    if (c.refused) {
      EXPECT_TRUE(EndedWith(result, 1));
      EXPECT_EQ(result.out, CannotCreate(kEnglish, c.dos_path));
      EXPECT_EQ(result.err, Format(kEnglish.create_error, c.dos_path,
                                   HostReason(file, kEnglish.reason_foreign).c_str()));
      const Sandbox::Tree after = box.Snapshot();
      EXPECT_TRUE(after == before) << Sandbox::Difference(before, after);
    } else {
      EXPECT_TRUE(EndedWith(result, 0));
      EXPECT_NE(ReadFile(file), "hers\n");
    }
    ::chmod(c.directory.c_str(), 0755);
    ::chown(c.directory.c_str(), 0, 0);
  }
}
#endif

TEST_F(CliRun, JfreqFilesMatchInAnyCase) {
  Sandbox::MakeDir(box.Root("jf"));
  std::filesystem::remove(box.Root("JF"));
  WriteFile(box.Root("jf/jffc.ctl"), "old ctl\n");
  WriteFile(box.Root("jf/jffc.bak"), "old bak\n");
  box.SetEnv("JFREQ", "\\Jf");
  EXPECT_TRUE(EndedWith(box.Run(kSpanish, {"/R=JFREQ", "/N=1"}), 0));
  // The new control file and the backup are renamed onto the old names,
  // which keep their case.
  EXPECT_EQ(Entries(box.Root("jf")), (Names{"jffc.bak", "jffc.ctl"}));
  EXPECT_EQ(ReadFile(box.Root("jf/jffc.bak")), "old ctl\n");
  EXPECT_EQ(ReadFile(box.Root("jf/jffc.ctl")), "D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0\n");
}
}  // namespace
