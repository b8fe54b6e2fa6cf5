#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/commit_steps.h"
#include "host/file_io.h"
#include "host/file_names.h"
#include "host/interrupts.h"
#include "list_commit.h"
#include "test_util.h"

// Windows kinds of files: devices, names without case, long paths, drives.

namespace {

TEST(HostFileWin32, DevicesAreNotRegularFiles) {
  int error = 0;
  EXPECT_EQ(host::OpenForReading("NUL", error), -1);
  EXPECT_EQ(error, EINVAL) << std::strerror(error);
  EXPECT_EQ(host::KindOf("NUL"), host::FileKind::kOther);
  // A device is written in place: nothing to rename, nothing backed up.
  ListCommit lists;
  lists.SetBackup(host::FactsOf("request.bak"), false);
  int handle = -1;
  ASSERT_EQ(lists.Add(host::FactsOf("NUL"), handle, error), ListCommit::Start::kStarted);
  EXPECT_TRUE(host::WriteAll(handle, "x\n", 2, error));
  EXPECT_TRUE(lists.Close(0, error));
  EXPECT_TRUE(lists.Commit());
  EXPECT_TRUE(lists.Settle());
}

TEST(HostFileWin32, NamesMatchWithoutCase) {
  ScopedTempDir dir;
  WriteFile(dir / "FileCfg.Pro", std::string(266, 'x'));
  int error = 0;
  const int file = host::OpenForReading(dir / "FILECFG.PRO", error);
  ASSERT_GE(file, 0);
  EXPECT_EQ(host::IdOfHandle(file), host::FactsOf(dir / "filecfg.pro").id);
  host::CloseFile(file);
  EXPECT_TRUE(NamesOneFile(dir / "REQUEST.LST", dir / "request.lst"));

  // An old REQUEST.BAK is the same file as request.bak, and is replaced.
  WriteFile(dir / "REQUEST.LST", "old\n");
  WriteFile(dir / "REQUEST.BAK", "older\n");
  EXPECT_TRUE(WriteWholeList(dir / "request.lst", "new\n", dir / "request.bak"));
  EXPECT_EQ(ReadFile(dir / "REQUEST.BAK"), "old\n");
  EXPECT_EQ(ReadFile(dir / "REQUEST.LST"), "new\n");
}

// A backup that is already another name of the old list (a hard link):
// moving the list's new second name onto it is a move between two names of
// one file, which wine carries out by doing nothing. The run's name goes
// all the same.
TEST(HostFileWin32, ABackupThatIsALinkOfTheListLeavesNoNameBehind) {
  ScopedTempDir dir;
  WriteFile(dir / "REQUEST.LST", "old\n");
  ASSERT_TRUE(::CreateHardLinkA((dir / "request.bak").c_str(), (dir / "REQUEST.LST").c_str(), nullptr));
  EXPECT_TRUE(WriteWholeList(dir / "REQUEST.LST", "new\n", dir / "request.bak"));
  EXPECT_EQ(ReadFile(dir / "REQUEST.LST"), "new\n");
  EXPECT_EQ(ReadFile(dir / "request.bak"), "old\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"REQUEST.LST", "request.bak"}));
}

TEST(HostFileWin32, PathsLongerThanMaxPathAreUsedWhole) {
  ScopedTempDir dir;
  std::string deep = dir.path();
  while (deep.size() < 300) deep += "\\" + std::string(40, 'd');
  ASSERT_TRUE(std::filesystem::create_directories(L"\\\\?\\" + std::filesystem::path(deep).wstring()));
  const std::string list = deep + "\\REQUEST.LST";
  ASSERT_TRUE(WriteWholeList(list, "C:\\PB\n", "")) << list.size();
  int error = 0;
  const int in = host::OpenForReading(list, error);
  ASSERT_GE(in, 0);
  EXPECT_EQ(host::FileSize(in, error), 6);
  host::CloseFile(in);
  EXPECT_TRUE(WriteWholeList(list, "C:\\PB\\2\n", deep + "\\request.bak"));
  EXPECT_TRUE(host::FactsOf(deep + "\\request.bak").id.has_value());
  ASSERT_TRUE(host::Remove(deep + "\\request.bak", error));
  EXPECT_FALSE(host::FactsOf(deep + "\\request.bak").id.has_value());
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
  EXPECT_TRUE(WriteWholeList(dir / "REQUEST.LST", "new\n", backup));
  EXPECT_EQ(ReadFile(backup), "old list\n");
  EXPECT_EQ(ReadFile(dir / "REQUEST.LST"), "new\n");
  int error = 0;
  EXPECT_TRUE(host::Remove(backup, error));
}

}  // namespace
