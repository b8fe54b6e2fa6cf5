#include <windows.h>
// The host layer's DeleteFile, not <windows.h>'s macro.
#undef DeleteFile

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/host_file.h"
#include "test_util.h"

// Windows kinds of files: devices, names without case, long paths, drives.

namespace {

using host::CommitOutcome;

TEST(HostFileWin32, DevicesAreNotRegularFiles) {
  int error = 0;
  EXPECT_EQ(host::OpenAreaFile("NUL", error), -1);
  EXPECT_EQ(error, EINVAL) << std::strerror(error);
  EXPECT_FALSE(host::IsRegularFile("NUL"));
  // A device is written in place: no temporary file, nothing to rename.
  host::PendingList list;
  ASSERT_TRUE(host::BeginList("NUL", list, error));
  EXPECT_TRUE(list.temp.empty());
  EXPECT_TRUE(host::CloseList(list, error));
  EXPECT_EQ(host::CommitList(list, "request.bak"), CommitOutcome::kDone);
}

TEST(HostFileWin32, NamesMatchWithoutCase) {
  ScopedTempDir dir;
  WriteFile(dir / "FileCfg.Pro", std::string(266, 'x'));
  int error = 0;
  const int file = host::OpenAreaFile(dir / "FILECFG.PRO", error);
  ASSERT_GE(file, 0);
  EXPECT_EQ(host::IdOfHandle(file), host::IdOfPath(dir / "filecfg.pro"));
  host::CloseFile(file);
  EXPECT_TRUE(host::NameOneFile(dir / "REQUEST.LST", dir / "request.lst"));

  // An old REQUEST.BAK is the same file as request.bak, and is replaced.
  WriteFile(dir / "REQUEST.LST", "old\n");
  WriteFile(dir / "REQUEST.BAK", "older\n");
  EXPECT_EQ(WriteWholeList(dir / "request.lst", "new\n", dir / "request.bak"), CommitOutcome::kDone);
  EXPECT_EQ(ReadFile(dir / "REQUEST.BAK"), "old\n");
  EXPECT_EQ(ReadFile(dir / "REQUEST.LST"), "new\n");
}

TEST(HostFileWin32, PathsLongerThanMaxPathAreUsedWhole) {
  ScopedTempDir dir;
  std::string deep = dir.path();
  while (deep.size() < 300) deep += "\\" + std::string(40, 'd');
  ASSERT_TRUE(std::filesystem::create_directories(L"\\\\?\\" + std::filesystem::path(deep).wstring()));
  const std::string list = deep + "\\REQUEST.LST";
  ASSERT_EQ(WriteWholeList(list, "C:\\PB\n", ""), CommitOutcome::kDone) << list.size();
  int error = 0;
  const int in = host::OpenAreaFile(list, error);
  ASSERT_GE(in, 0);
  EXPECT_EQ(host::FileSize(in), 6);
  host::CloseFile(in);
  EXPECT_EQ(WriteWholeList(list, "C:\\PB\\2\n", deep + "\\request.bak"), CommitOutcome::kDone);
  EXPECT_TRUE(host::IdOfPath(deep + "\\request.bak").has_value());
  host::DeleteFile(deep + "\\request.bak");
  EXPECT_FALSE(host::IdOfPath(deep + "\\request.bak").has_value());
}

// A backup on another drive cannot be a second name of the old list; it is
// copied there, then put in place. Needs a drive on another volume, named by
// ZARLO_TEST_OTHER_VOLUME (e.g. "S:").
TEST(HostFileWin32, BackupOnAnotherVolumeIsACopy) {
  const char* other = std::getenv("ZARLO_TEST_OTHER_VOLUME");
  if (other == nullptr || *other == '\0')
    GTEST_SKIP() << "ZARLO_TEST_OTHER_VOLUME names no drive on another volume";
  ScopedTempDir dir;
  const std::string backup = std::string(other) + "\\zarlo-" +
                             std::to_string(::GetCurrentProcessId()) + ".bak";
  WriteFile(dir / "REQUEST.LST", "old list\n");
  WriteFile(backup, "older backup\n");
  EXPECT_EQ(WriteWholeList(dir / "REQUEST.LST", "new\n", backup), CommitOutcome::kDone);
  EXPECT_EQ(ReadFile(backup), "old list\n");
  EXPECT_EQ(ReadFile(dir / "REQUEST.LST"), "new\n");
  host::DeleteFile(backup);
}

}  // namespace
