/*
 * Drives the host layer with real FIFOs, symbolic links and permission bits in a scratch
 * directory, plus the full device. A list passes through begin, write on its handle, close and
 * commit, and the commit is what the tests inspect on disk. Failures come back as false or -1 with
 * an errno in `error`.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/host_file.h"
#include "test_util.h"

// POSIX kinds of files: FIFOs, symbolic links, permissions, a device that is
// always full.

namespace {

TEST(OpenAreaFilePosix, RefusesAFifo) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  int error = 0;
  EXPECT_EQ(host::OpenAreaFile(dir / "fifo", error), -1);
  EXPECT_EQ(error, EINVAL) << std::strerror(error);
}

// A non-blocking open for writing gives ENXIO when no one reads the FIFO; a blocking one would
// hang the test here.
TEST(BeginListPosix, AFifoWithNoReaderIsRefusedAtOnce) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  host::PendingList list;
  int error = 0;
  EXPECT_FALSE(host::BeginList(dir / "fifo", list, error));
  EXPECT_EQ(error, ENXIO) << std::strerror(error);
}

TEST(CommitListPosix, ALinkedListHasItsTargetReplacedAndKeepsTheLink) {
  ScopedTempDir dir;
  WriteFile(dir / "lists/REAL.LST", "old list\n");
  // The target is relative, so it resolves from the link's own directory, not the working
  // directory.
  ASSERT_EQ(::symlink("lists/REAL.LST", (dir / "REQUEST.LST").c_str()), 0);
  host::PendingList list;
  int error = 0;
  ASSERT_TRUE(host::BeginList(dir / "REQUEST.LST", list, error));
  ASSERT_TRUE(host::WriteAll(list.handle, "new\n", 4, error));
  ASSERT_TRUE(host::CloseList(list, error));
  ASSERT_EQ(host::CommitList(list, dir / "request.bak"), host::CommitOutcome::kDone);
  struct stat info;
  // lstat looks at the link itself; stat would follow it and S_ISLNK could not hold.
  ASSERT_EQ(::lstat((dir / "REQUEST.LST").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadFile(dir / "lists/REAL.LST"), "new\n");
  EXPECT_EQ(ReadFile(dir / "request.bak"), "old list\n");
}

TEST(CommitListPosix, TheNewListKeepsTheOldOnesPermissions) {
  ScopedTempDir dir;
  WriteFile(dir / "REQUEST.LST", "old list\n");
  // 0640 differs from what a new file usually gets: 0666 under umask 022 gives 0644.
  ASSERT_EQ(::chmod((dir / "REQUEST.LST").c_str(), 0640), 0);
  host::PendingList list;
  int error = 0;
  ASSERT_TRUE(host::BeginList(dir / "REQUEST.LST", list, error));
  ASSERT_TRUE(host::CloseList(list, error));
  ASSERT_EQ(host::CommitList(list, ""), host::CommitOutcome::kDone);
  struct stat info;
  ASSERT_EQ(::stat((dir / "REQUEST.LST").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(WriteAllPosix, ReportsAWriteThatDidNotReachTheDisk) {
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  int error = 0;
  EXPECT_FALSE(host::WriteAll(full, "C:\\PB\\FILES\n", 12, error));
  EXPECT_EQ(error, ENOSPC);
  ::close(full);
}

}  // namespace
