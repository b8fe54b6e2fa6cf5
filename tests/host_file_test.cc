#include "host/host_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "test_util.h"

namespace {

using host::BackupOutcome;
using host::SaveBackup;

TEST(SaveBackup, MovesTheOldListAndReplacesAnOldBackup) {
  ScopedTempDir dir;
  WriteFile(dir / "REQUEST.LST", "new old list\n");
  WriteFile(dir / "request.bak", "older backup\n");
  EXPECT_EQ(SaveBackup(dir / "REQUEST.LST", dir / "request.bak"), BackupOutcome::kSaved);
  EXPECT_FALSE(PathExists(dir / "REQUEST.LST"));
  EXPECT_EQ(ReadFile(dir / "request.bak"), "new old list\n");
}

TEST(SaveBackup, NothingToSaveWhenThereIsNoRegularOldList) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir / "dir").c_str(), 0700), 0);
  for (const char* name : {"missing", "fifo", "dir"}) {
    EXPECT_EQ(SaveBackup(dir / name, dir / "request.bak"), BackupOutcome::kNothingToSave) << name;
    EXPECT_FALSE(PathExists(dir / "request.bak")) << name;
  }
  EXPECT_EQ(SaveBackup("", dir / "request.bak"), BackupOutcome::kNothingToSave);
}

TEST(SaveBackup, FailsWithoutTouchingTheListWhenNoBackupCanBeMade) {
  ScopedTempDir dir;
  WriteFile(dir / "REQUEST.LST", "keep me\n");
  ASSERT_EQ(::mkdir((dir / "request.bak").c_str(), 0700), 0);
  WriteFile(dir / "request.bak/inside", "x");
  ASSERT_EQ(::symlink("REQUEST.LST", (dir / "alias.bak").c_str()), 0);
  const struct {
    const char* what;
    std::string to;
  } cases[] = {
      {"backup is a directory", dir / "request.bak"},
      {"backup is the list itself", dir / "REQUEST.LST"},
      {"backup is a link to the list", dir / "alias.bak"},
      {"backup directory missing", dir / "no/such/dir/request.bak"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SaveBackup(dir / "REQUEST.LST", c.to), BackupOutcome::kFailed) << c.what;
    EXPECT_EQ(ReadFile(dir / "REQUEST.LST"), "keep me\n") << c.what;
  }
}

TEST(OpenAreaFile, OnlyReadableRegularFiles) {
  ScopedTempDir dir;
  WriteFile(dir / "FILECFG.PRO", std::string(532, 'x'));
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::FILE* file = host::OpenAreaFile(dir / "FILECFG.PRO");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(host::StreamSize(file), 532);
  std::fclose(file);
  for (const std::string& path : {dir.path(), dir / "fifo", dir / "missing", std::string()})
    EXPECT_EQ(host::OpenAreaFile(path), nullptr) << path;
}

TEST(SameFile, OneIdentityForEveryNameOfAFile) {
  ScopedTempDir dir;
  WriteFile(dir / "a", "x");
  WriteFile(dir / "b", "x");
  ASSERT_EQ(::symlink("a", (dir / "link").c_str()), 0);
  ASSERT_EQ(::link((dir / "a").c_str(), (dir / "hard").c_str()), 0);
  std::FILE* a = std::fopen((dir / "a").c_str(), "rb");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(host::IdOfStream(a), host::IdOfPath(dir / "a"));
  EXPECT_EQ(host::IdOfStream(a), host::IdOfPath(dir / "link"));
  EXPECT_EQ(host::IdOfStream(a), host::IdOfPath(dir / "hard"));
  EXPECT_FALSE(host::IdOfStream(a) == host::IdOfPath(dir / "b"));
  EXPECT_FALSE(host::IdOfPath(dir / "missing").has_value());
  std::fclose(a);
}

TEST(CloseList, ReportsAWriteThatDidNotReachTheDisk) {
  std::FILE* full = host::CreateList("/dev/full");
  ASSERT_NE(full, nullptr);
  std::fputs("C:\\PB\\FILES\n", full);
  errno = 0;
  EXPECT_FALSE(host::CloseList(full));
  EXPECT_EQ(errno, ENOSPC);

  ScopedTempDir dir;
  std::FILE* ok = host::CreateList(dir / "REQUEST.LST");
  ASSERT_NE(ok, nullptr);
  std::fputs("C:\\PB\\FILES\n", ok);
  EXPECT_TRUE(host::CloseList(ok));
  EXPECT_EQ(ReadFile(dir / "REQUEST.LST"), "C:\\PB\\FILES\n");
}

}  // namespace
