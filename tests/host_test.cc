/*
 * These tests run the host file calls and the list commit built on them against real files in
 * scratch directories. Most build a small starting state, make one or more calls, then check both
 * the results and the directory's full listing, so a stray or missing file fails the test as
 * surely as wrong contents. Failures are checked through the error out-parameter, which carries
 * errno values. The temporary-file tests also depend on a table of names kept between calls, so
 * the order of creating, removing and cleaning up matters there.
 */
#include "host/commit_steps.h"
#include "host/file_io.h"
#include "host/file_names.h"
#include "host/interrupts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "list_commit.h"
#include "test_util.h"

// Cases every host shares; host-posix_test.cc and host-win32_test.cc
// hold those that need one host's kinds of files.

namespace {

// Iteration order is unspecified, so the names are sorted before anything is compared. The sort
// goes by character value, which puts capitals first: "REQUEST.LST" comes before "request.bak",
// and expected lists must be written in that order. Subdirectories are listed by name but not
// entered.
std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each row gives the files present beforehand and the contents expected afterwards. In the first
// row "old list" moves into the backup and "old backup" is lost. In the third there is no list to
// save, so the earlier backup must survive.
TEST(ListCommit, ReplacesTheListAndKeepsTheOldOneAsTheBackup) {
  const struct {
    const char* what;
    bool old_list, old_backup, backup_wanted;
    const char* list_after;
    const char* backup_after;  // nullptr: no backup file
  } cases[] = {
      {"old list and old backup", true, true, true, "new\n", "old list\n"},
      {"old list, no backup yet", true, false, true, "new\n", "old list\n"},
      {"no old list: the backup stays", false, true, true, "new\n", "old backup\n"},
      {"no old list, no backup", false, false, true, "new\n", nullptr},
      {"no backup wanted", true, true, false, "new\n", "old backup\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each row keeps one row's files from satisfying the next row's checks.
    ScopedTempDir dir;
    if (c.old_list) WriteFile(dir / "REQUEST.LST", "old list\n");
    if (c.old_backup) WriteFile(dir / "request.bak", "old backup\n");
    EXPECT_TRUE(
        WriteWholeList(dir / "REQUEST.LST", "new\n", c.backup_wanted ? dir / "request.bak" : ""));
    EXPECT_EQ(ReadFile(dir / "REQUEST.LST"), c.list_after);
    if (c.backup_after)
      EXPECT_EQ(ReadFile(dir / "request.bak"), c.backup_after);
    else
      EXPECT_FALSE(PathExists(dir / "request.bak"));
    // No temporary file is left behind.
    const std::vector<std::string> expected =
        c.backup_after ? std::vector<std::string>{"REQUEST.LST", "request.bak"}
                       : std::vector<std::string>{"REQUEST.LST"};
    EXPECT_EQ(Names(dir.path()), expected);
  }
}

TEST(ListCommit, ABackupThatCannotBeMadeChangesNothing) {
  ScopedTempDir dir;
  WriteFile(dir / "REQUEST.LST", "old list\n");
  // The backup's directory does not exist, so the backup step fails. The list must still hold its
  // old text, which means the new text may not take its place before the backup has succeeded.
  EXPECT_FALSE(WriteWholeList(dir / "REQUEST.LST", "new\n", dir / "no/such/dir/request.bak"));
  EXPECT_EQ(ReadFile(dir / "REQUEST.LST"), "old list\n");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"REQUEST.LST"});
}

TEST(CreateTemporary, MakesANewFileBesideTheNameThatRemoveTakesAway) {
  ScopedTempDir dir;
  WriteFile(dir / "REQUEST.LST", "old list\n");
  int handle = -1, error = 0;
  std::string first, second;
  ASSERT_TRUE(host::CreateTemporary(dir / "REQUEST.LST", handle, first, error));
  ASSERT_TRUE(host::WriteAll(handle, "half", 4, error));
  // The handle is closed before the variable is reused for the second file; otherwise the first
  // handle would be lost while still open.
  ASSERT_TRUE(host::CloseOutput(handle, error));
  ASSERT_TRUE(host::CreateTemporary(dir / "REQUEST.LST", handle, second, error));
  ASSERT_TRUE(host::CloseOutput(handle, error));
  EXPECT_NE(first, second);
  // Beside the list, never in it.
  EXPECT_EQ(ReadFile(dir / "REQUEST.LST"), "old list\n");
  EXPECT_EQ(ReadFile(first), "half");
  // The list and the two temporary files make three.
  EXPECT_EQ(Names(dir.path()).size(), 3u);
  ASSERT_TRUE(host::Remove(first, error));
  // The first file was removed by name, so this call has only the second left to delete. The list
  // stays, since it is not a temporary name.
  host::RemoveTemporaryFiles();  // the second one
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"REQUEST.LST"});
  // A name already gone counts as removed.
  EXPECT_TRUE(host::Remove(first, error));
}

// The run's temporary names are held for removal on an interrupt in a
// table of a fixed size: once it is full, no further name is made (a file
// an interrupt could not remove), and the step says why. SecondName takes
// from the same table; a name given back makes room again.
TEST(CreateTemporary, NoFileIsMadeThatCannotBeRegistered) {
  ScopedTempDir dir;
  WriteFile(dir / "REQUEST.LST", "old list\n");
  std::vector<std::string> made;
  int handle = -1, error = 0;
  std::string name;
  // The limit of 64 stops the loop if creation never fails. Each handle is closed at once, so that
  // open handles do not pile up and cause the EMFILE expected below.
  while (made.size() < 64 && host::CreateTemporary(dir / "REQUEST.LST", handle, name, error)) {
    ASSERT_TRUE(host::CloseOutput(handle, error));
    made.push_back(name);
  }
  // Fewer than 64 means the loop ended on a failed call, so error and name below come from that
  // failure.
  ASSERT_LT(made.size(), 64u) << "the table never filled";
  ASSERT_GT(made.size(), 1u);
  EXPECT_EQ(error, EMFILE) << std::strerror(error);
  // The variable held the last good name before the failing call, so the call itself must have
  // cleared it.
  EXPECT_EQ(name, "");
  error = 0;
  host::FileId of;
  EXPECT_FALSE(host::SecondName(dir / "REQUEST.LST", dir / "request.bak", name, of, error));
  EXPECT_EQ(error, EMFILE) << std::strerror(error);
  // The extra one is the list: with 10 names made, 11 entries are expected. Both failed calls must
  // have added nothing.
  EXPECT_EQ(Names(dir.path()).size(), made.size() + 1) << "a file was made unregistered";
  // One name given back: one more can be had, and the early end removes all.
  ASSERT_TRUE(host::Remove(made.back(), error));
  EXPECT_TRUE(host::SecondName(dir / "REQUEST.LST", dir / "request.bak", name, of, error))
      << std::strerror(error);
  host::RemoveTemporaryFiles();
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"REQUEST.LST"});
}

TEST(ListCommit, RefusesWhereNoListCanBeMade) {
  ScopedTempDir dir;
  std::filesystem::create_directory(dir / "dir");
  const struct {
    std::string path;
    ListCommit::Start start;
  } cases[] = {
      {dir / "dir", ListCommit::Start::kRefused},
      {std::string(), ListCommit::Start::kRefused},
      {dir / "no/such/dir/REQUEST.LST", ListCommit::Start::kFailed},
  };
  // A refusal and a failure are kept apart: a directory or an empty path is refused, while a
  // missing parent directory is a failure that must also set error.
  for (const auto& c : cases) {
    ListCommit lists;
    int handle = -1, error = 0;
    EXPECT_EQ(lists.Add(host::FactsOf(c.path), handle, error), c.start) << c.path;
    if (c.start == ListCommit::Start::kFailed) {
      EXPECT_NE(error, 0) << c.path;
    }
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"dir"});
}

// Where a name cannot be used, and the reason each call gives.
struct Refusal {
  std::string path;
  int error;
};

TEST(OpenForReading, OnlyReadableRegularFilesAndSaysWhy) {
  ScopedTempDir dir;
  WriteFile(dir / "FILECFG.PRO", std::string(532, 'x'));
  int error = 0;
  const int file = host::OpenForReading(dir / "FILECFG.PRO", error);
  ASSERT_GE(file, 0);
  EXPECT_EQ(host::FileSize(file, error), 532);
  char buffer[600];
  // The buffer is larger than the file's 532 bytes, so one read is expected to take everything and
  // the next to return 0 for end of file.
  EXPECT_EQ(host::ReadSome(file, buffer, sizeof buffer, error), 532);
  EXPECT_EQ(host::ReadSome(file, buffer, sizeof buffer, error), 0);
  host::CloseFile(file);
  const Refusal refusals[] = {{dir.path(), EISDIR}, {dir / "missing", ENOENT}, {"", ENOENT}};
  for (const Refusal& refusal : refusals) {
    // Cleared each time so that a code left from the previous path cannot pass for this one's.
    error = 0;
    EXPECT_EQ(host::OpenForReading(refusal.path, error), -1) << refusal.path;
    EXPECT_EQ(error, refusal.error) << refusal.path << ": " << std::strerror(error);
  }
}

TEST(CanCreateAt, RefusesADirectoryAndAMissingDirectoryAndSaysWhy) {
  ScopedTempDir dir;
  std::filesystem::create_directory(dir / "dir");
  int error = 0;
  EXPECT_TRUE(host::CanCreateAt(host::FactsOf(dir / "request.bak"), error));
  const Refusal refusals[] = {{dir / "dir", EISDIR}, {dir / "no/such/dir/request.bak", ENOENT}};
  for (const Refusal& refusal : refusals) {
    error = 0;
    EXPECT_FALSE(host::CanCreateAt(host::FactsOf(refusal.path), error)) << refusal.path;
    EXPECT_EQ(error, refusal.error) << refusal.path << ": " << std::strerror(error);
  }
}

TEST(SameFile, OneIdentityForEveryNameOfAFile) {
  ScopedTempDir dir;
  WriteFile(dir / "a", "x");
  WriteFile(dir / "b", "x");
  std::filesystem::create_hard_link(dir / "a", dir / "hard");
  int error = 0;
  const int a = host::OpenForReading(dir / "a", error);
  ASSERT_GE(a, 0);
  // Two empty optionals compare equal, so without this check the comparisons below could pass with
  // no identity found at all.
  ASSERT_TRUE(host::IdOfHandle(a).has_value());
  EXPECT_EQ(host::IdOfHandle(a), host::FactsOf(dir / "a").id);
  EXPECT_EQ(host::IdOfHandle(a), host::FactsOf(dir / "hard").id);
  // Both files hold "x", so equal contents must not count as the same file.
  EXPECT_FALSE(host::IdOfHandle(a) == host::FactsOf(dir / "b").id);
  EXPECT_FALSE(host::FactsOf(dir / "missing").id.has_value());
  EXPECT_FALSE(host::FactsOf("").id.has_value());
  host::CloseFile(a);
  // One name is one file whether or not it exists; a hard link is a name of its own.
  EXPECT_TRUE(NamesOneFile(dir / "a", dir / "./a"));
  // Neither path exists, so the answer cannot come from comparing file identities.
  EXPECT_TRUE(NamesOneFile(dir / "new", dir / "new"));
  EXPECT_FALSE(NamesOneFile(dir / "a", dir / "hard"));
  EXPECT_FALSE(NamesOneFile(dir / "a", ""));
}

TEST(ErrorText, NeverExplainsAFailureAsSuccess) {
  EXPECT_STRNE(host::ErrorText(0), "Success");
  // Zero means no error was recorded, yet the text is shown for a failure, so it must read the
  // same as a general I/O error.
  EXPECT_STREQ(host::ErrorText(0), host::ErrorText(EIO));
}

}  // namespace
