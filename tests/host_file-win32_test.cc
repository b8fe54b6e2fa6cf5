#include <windows.h>
// The host layer's DeleteFile, not <windows.h>'s macro.
#undef DeleteFile

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/host_file.h"
#include "test_util.h"

// Windows kinds of files: devices, names without case, long paths, drives.

namespace {

using host::BackupOutcome;
using host::SaveBackup;

TEST(HostFileWin32, DevicesAreNotRegularFiles) {
  ScopedTempDir dir;
  EXPECT_EQ(host::OpenAreaFile("NUL"), nullptr);
  EXPECT_EQ(SaveBackup("NUL", dir / "request.bak"), BackupOutcome::kNothingToSave);
  EXPECT_FALSE(PathExists(dir / "request.bak"));
}

TEST(HostFileWin32, NamesMatchWithoutCase) {
  ScopedTempDir dir;
  WriteFile(dir / "FileCfg.Pro", std::string(266, 'x'));
  std::FILE* file = host::OpenAreaFile(dir / "FILECFG.PRO");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(host::IdOfStream(file), host::IdOfPath(dir / "filecfg.pro"));
  std::fclose(file);

  // An old REQUEST.BAK is the same file as request.bak, and is replaced.
  WriteFile(dir / "REQUEST.LST", "new\n");
  WriteFile(dir / "REQUEST.BAK", "old\n");
  EXPECT_EQ(SaveBackup(dir / "request.lst", dir / "request.bak"), BackupOutcome::kSaved);
  EXPECT_EQ(ReadFile(dir / "REQUEST.BAK"), "new\n");
  EXPECT_FALSE(PathExists(dir / "REQUEST.LST"));
  EXPECT_EQ(SaveBackup(dir / "request.bak", dir / "REQUEST.BAK"), BackupOutcome::kFailed);
}

TEST(HostFileWin32, PathsLongerThanMaxPathAreUsedWhole) {
  ScopedTempDir dir;
  std::string deep = dir.path();
  while (deep.size() < 300) deep += "\\" + std::string(40, 'd');
  ASSERT_TRUE(std::filesystem::create_directories(L"\\\\?\\" + std::filesystem::path(deep).wstring()));
  const std::string list = deep + "\\REQUEST.LST";
  std::FILE* out = host::CreateList(list);
  ASSERT_NE(out, nullptr) << list.size();
  std::fputs("C:\\PB\n", out);
  ASSERT_TRUE(host::CloseList(out));
  std::FILE* in = host::OpenAreaFile(list);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(host::StreamSize(in), 6);
  std::fclose(in);
  EXPECT_EQ(SaveBackup(list, deep + "\\request.bak"), BackupOutcome::kSaved);
  EXPECT_TRUE(host::IdOfPath(deep + "\\request.bak").has_value());
  host::DeleteFile(deep + "\\request.bak");
  EXPECT_FALSE(host::IdOfPath(deep + "\\request.bak").has_value());
}

// A backup on another drive cannot be a rename; the list is copied. Needs a
// drive on another volume, named by ZARLO_TEST_OTHER_VOLUME (e.g. "S:").
TEST(HostFileWin32, BackupOnAnotherVolumeIsACopy) {
  const char* other = std::getenv("ZARLO_TEST_OTHER_VOLUME");
  if (other == nullptr || *other == '\0')
    GTEST_SKIP() << "ZARLO_TEST_OTHER_VOLUME names no drive on another volume";
  ScopedTempDir dir;
  const std::string backup = std::string(other) + "\\zarlo-" +
                             std::to_string(::GetCurrentProcessId()) + ".bak";
  WriteFile(dir / "REQUEST.LST", "old list\n");
  WriteFile(backup, "older backup\n");
  EXPECT_EQ(SaveBackup(dir / "REQUEST.LST", backup), BackupOutcome::kSaved);
  EXPECT_EQ(ReadFile(backup), "old list\n");
  EXPECT_EQ(ReadFile(dir / "REQUEST.LST"), "old list\n");
  host::DeleteFile(backup);
}

}  // namespace
