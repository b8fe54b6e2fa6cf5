/*
 * Checks backup, open, identity and list-writing calls against real files, each test in its own
 * scratch directory. Saving a backup moves the old list away, which leaves its name free, and a
 * failed save must leave the list as it was. Streams that cannot be opened come back null, and
 * files without an identity as an empty optional.
 */
#include "host/host_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_util.h"

// Cases every host shares; host_file-posix_test.cc and host_file-win32_test.cc
// hold those that need one host's kinds of files.

namespace {

using host::BackupOutcome;
using host::SaveBackup;

// A directory that already exists fails too, since create_directory then returns false. The
// assertion leaves only this helper, so the calling test runs on.
void MakeDirectory(const std::string& path) {
  ASSERT_TRUE(std::filesystem::create_directory(path)) << path;
}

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
  MakeDirectory(dir / "dir");
  // A directory exists but is no list, so it counts like a missing name and not as a failure.
  for (const char* name : {"missing", "dir"}) {
    EXPECT_EQ(SaveBackup(dir / name, dir / "request.bak"), BackupOutcome::kNothingToSave) << name;
    EXPECT_FALSE(PathExists(dir / "request.bak")) << name;
  }
  EXPECT_EQ(SaveBackup("", dir / "request.bak"), BackupOutcome::kNothingToSave);
}

TEST(SaveBackup, FailsWithoutTouchingTheListWhenNoBackupCanBeMade) {
  ScopedTempDir dir;
  WriteFile(dir / "REQUEST.LST", "keep me\n");
  MakeDirectory(dir / "request.bak");
  WriteFile(dir / "request.bak/inside", "x");
  const struct {
    const char* what;
    std::string to;
  } cases[] = {
      {"backup is a directory", dir / "request.bak"},
      {"backup is the list itself", dir / "REQUEST.LST"},
      {"backup directory missing", dir / "no/such/dir/request.bak"},
      {"no backup name", ""},
  };
  // One list serves all the cases in turn, so a case that moved or emptied it would also break
  // those after it.
  for (const auto& c : cases) {
    EXPECT_EQ(SaveBackup(dir / "REQUEST.LST", c.to), BackupOutcome::kFailed) << c.what;
    EXPECT_EQ(ReadFile(dir / "REQUEST.LST"), "keep me\n") << c.what;
  }
}

TEST(OpenAreaFile, OnlyReadableRegularFiles) {
  ScopedTempDir dir;
  WriteFile(dir / "FILECFG.PRO", std::string(532, 'x'));
  std::FILE* file = host::OpenAreaFile(dir / "FILECFG.PRO");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(host::StreamSize(file), 532);
  std::fclose(file);
  // On Linux fopen opens a directory for reading without complaint, so the null for dir.path() has
  // to come from a check of the file's kind.
  for (const std::string& path : {dir.path(), dir / "missing", std::string()})
    EXPECT_EQ(host::OpenAreaFile(path), nullptr) << path;
}

TEST(SameFile, OneIdentityForEveryNameOfAFile) {
  ScopedTempDir dir;
  // Both files hold the same byte, so only identity, not content, can tell them apart.
  WriteFile(dir / "a", "x");
  WriteFile(dir / "b", "x");
  std::filesystem::create_hard_link(dir / "a", dir / "hard");
  std::FILE* a = std::fopen((dir / "a").c_str(), "rb");
  ASSERT_NE(a, nullptr);
  // Two empty optionals compare equal, so without this check the comparisons below could pass with
  // no identity found at all.
  ASSERT_TRUE(host::IdOfStream(a).has_value());
  EXPECT_EQ(host::IdOfStream(a), host::IdOfPath(dir / "a"));
  EXPECT_EQ(host::IdOfStream(a), host::IdOfPath(dir / "hard"));
  EXPECT_FALSE(host::IdOfStream(a) == host::IdOfPath(dir / "b"));
  EXPECT_FALSE(host::IdOfPath(dir / "missing").has_value());
  EXPECT_FALSE(host::IdOfPath("").has_value());
  std::fclose(a);
}

TEST(CloseList, WritesTheListByteForByte) {
  ScopedTempDir dir;
  std::FILE* ok = host::CreateList(dir / "REQUEST.LST");
  ASSERT_NE(ok, nullptr);
  std::fputs("C:\\PB\\FILES\n", ok);
  // The text may sit in the stream's buffer until the close, so the file is read back only after
  // it.
  EXPECT_TRUE(host::CloseList(ok));
  // Binary: LF only, on every host.
  EXPECT_EQ(ReadFile(dir / "REQUEST.LST"), "C:\\PB\\FILES\n");
  EXPECT_EQ(host::CreateList(""), nullptr);
  EXPECT_EQ(host::CreateList(dir / "no/such/dir/REQUEST.LST"), nullptr);
}

}  // namespace
