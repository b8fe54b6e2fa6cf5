#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/host_file.h"
#include "test_util.h"

// POSIX kinds of files: FIFOs, symbolic links, a device that is always full.

namespace {

using host::BackupOutcome;
using host::SaveBackup;

TEST(SaveBackupPosix, NothingToSaveFromAFifo) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(SaveBackup(dir / "fifo", dir / "request.bak"), BackupOutcome::kNothingToSave);
  EXPECT_FALSE(PathExists(dir / "request.bak"));
}

TEST(SaveBackupPosix, FailsWhenTheBackupIsALinkToTheList) {
  ScopedTempDir dir;
  WriteFile(dir / "REQUEST.LST", "keep me\n");
  ASSERT_EQ(::symlink("REQUEST.LST", (dir / "alias.bak").c_str()), 0);
  EXPECT_EQ(SaveBackup(dir / "REQUEST.LST", dir / "alias.bak"), BackupOutcome::kFailed);
  EXPECT_EQ(ReadFile(dir / "REQUEST.LST"), "keep me\n");
}

TEST(OpenAreaFilePosix, RefusesAFifo) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(host::OpenAreaFile(dir / "fifo"), nullptr);
}

TEST(SameFilePosix, ASymbolicLinkIsFollowed) {
  ScopedTempDir dir;
  WriteFile(dir / "a", "x");
  ASSERT_EQ(::symlink("a", (dir / "link").c_str()), 0);
  EXPECT_EQ(host::IdOfPath(dir / "a"), host::IdOfPath(dir / "link"));
}

TEST(CloseListPosix, ReportsAWriteThatDidNotReachTheDisk) {
  std::FILE* full = host::CreateList("/dev/full");
  ASSERT_NE(full, nullptr);
  std::fputs("C:\\PB\\FILES\n", full);
  errno = 0;
  EXPECT_FALSE(host::CloseList(full));
  EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
