#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/commit_steps.h"
#include "host/file_io.h"
#include "host/file_names.h"
#include "host/interrupts.h"
#include "list_commit.h"
#include "test_util.h"

// POSIX kinds of files: FIFOs, symbolic links, permissions, a device that is
// always full.

namespace {

TEST(OpenForReadingPosix, RefusesAFifo) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  int error = 0;
  EXPECT_EQ(host::OpenForReading(dir / "fifo", error), -1);
  EXPECT_EQ(error, EINVAL) << std::strerror(error);
}

TEST(ListCommitPosix, AFifoWithNoReaderIsRefusedAtOnce) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ListCommit lists;
  int handle = -1, error = 0;
  EXPECT_EQ(lists.Add(host::FactsOf(dir / "fifo"), handle, error), ListCommit::Start::kRefused);
}

TEST(ListCommitPosix, ALinkedListHasItsTargetReplacedAndKeepsTheLink) {
  ScopedTempDir dir;
  WriteFile(dir / "lists/REAL.LST", "old list\n");
  ASSERT_EQ(::symlink("lists/REAL.LST", (dir / "REQUEST.LST").c_str()), 0);
  ASSERT_TRUE(WriteWholeList(dir / "REQUEST.LST", "new\n", dir / "request.bak"));
  struct stat info;
  ASSERT_EQ(::lstat((dir / "REQUEST.LST").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadFile(dir / "lists/REAL.LST"), "new\n");
  EXPECT_EQ(ReadFile(dir / "request.bak"), "old list\n");
}

TEST(ListCommitPosix, TheNewListKeepsTheOldOnesPermissions) {
  ScopedTempDir dir;
  WriteFile(dir / "REQUEST.LST", "old list\n");
  ASSERT_EQ(::chmod((dir / "REQUEST.LST").c_str(), 0640), 0);
  ASSERT_TRUE(WriteWholeList(dir / "REQUEST.LST", "new\n", ""));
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

namespace {

// An unprivileged user and group for the cases only root can set up.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

mode_t ModeOf(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A directory anyone may write, with the sticky bit, as /tmp.
std::string SharedDir(const ScopedTempDir& dir) {
  const std::string shared = dir / "shared";
  std::filesystem::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  return shared;
}

TEST(ResolveNamePosix, FollowsALinkOnlyWhereAPlantedOneCouldNotLeadAnywhere) {
  ScopedTempDir dir;
  const std::string shared = SharedDir(dir);
  WriteFile(dir / "victim", "secret\n");
  WriteFile(dir / "lists/REAL.LST", "list\n");
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
    std::string link;  // in `shared` or `dir`
    std::string to;
    uid_t owner;       // of the link; the runner when it is not root
    uid_t dir_owner;   // of `shared`
    bool followed;
  } cases[] = {
      {"the runner's own link in a sticky shared directory", shared + "/MINE.LST",
       dir / "lists/REAL.LST", ::geteuid(), ::geteuid(), true},
      {"the runner's own link in a sticky directory another user owns", shared + "/OWN.LST",
       dir / "lists/REAL.LST", ::geteuid(), kNobody, true},
      {"another user's link in a sticky shared directory", shared + "/REQUEST.LST",
       dir / "victim", kNobody, ::geteuid(), false},
      {"the directory owner's link there", shared + "/OWNER.LST", dir / "victim", kNobody,
       kNobody, true},
      {"another user's link in a private directory", dir / "PRIVATE.LST", dir / "victim",
       kNobody, ::geteuid(), true},
      {"another user's link to a directory on the way", shared + "/sub", dir / "lists",
       kNobody, ::geteuid(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!root && (c.owner != ::geteuid() || c.dir_owner != ::geteuid())) continue;
    ASSERT_EQ(::symlink(c.to.c_str(), c.link.c_str()), 0);
    ASSERT_EQ(::lchown(c.link.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.dir_owner, static_cast<gid_t>(-1)), 0);
    const std::string name = c.link == shared + "/sub" ? c.link + "/REAL.LST" : c.link;
    std::string target;
    EXPECT_EQ(host::ResolveName(name, target), c.followed);
    if (c.followed) {
      EXPECT_EQ(target, c.link == dir / "PRIVATE.LST" || c.link == shared + "/OWNER.LST"
                            ? dir / "victim"
                            : dir / "lists/REAL.LST");
    }
    // The facts are of the name ResolveName gives, or of the link itself.
    const host::NameFacts facts = host::FactsOf(name);
    EXPECT_EQ(facts.followed, c.followed);
    EXPECT_EQ(facts.name, c.followed ? target : name);
    ::chown(shared.c_str(), ::geteuid(), static_cast<gid_t>(-1));
  }
  // A file another user left in the shared directory, and what is known of
  // the directory: owner, sticky and writable by everyone.
  if (root) {
    WriteFile(shared + "/PLANTED.LST", "x\n");
    ASSERT_EQ(::chown((shared + "/PLANTED.LST").c_str(), kNobody, kNogroup), 0);
    ASSERT_EQ(::chmod((shared + "/PLANTED.LST").c_str(), 0604), 0);
    const host::NameFacts planted = host::FactsOf(shared + "/PLANTED.LST");
    EXPECT_EQ(planted.kind, host::FileKind::kRegular);
    EXPECT_EQ(planted.owner, kNobody);
    EXPECT_EQ(planted.group, kNogroup);
    EXPECT_EQ(planted.mode & 07777, 0604u);
    EXPECT_EQ(planted.directory, shared);
    EXPECT_TRUE(planted.directory_shared);
    EXPECT_EQ(planted.directory_owner, ::geteuid());
    EXPECT_FALSE(host::FactsOf(dir / "victim").directory_shared);
  }
  // Names without links, relative names and links that go round.
  std::string target;
  EXPECT_TRUE(host::ResolveName(dir / "lists/../lists/./REAL.LST", target));
  EXPECT_EQ(target, dir / "lists/REAL.LST");
  ASSERT_EQ(::symlink("round", (dir / "round").c_str()), 0);
  EXPECT_FALSE(host::ResolveName(dir / "round", target));
  EXPECT_FALSE(host::ResolveName("", target));
  EXPECT_TRUE(host::ResolveName("request.bak", target));
  EXPECT_EQ(target, "request.bak");
}

// Names through a tree of links the runner made in private directories
// (relative ones with "..", absolute ones, links to directories on the way,
// chains of every length up to past the system's limit of 40), walked from
// a working directory two levels down so that relative names climb: each
// resolves to the name the system itself ends at (realpath), or fails where
// the system finds a loop or too many links.
TEST(ResolveNamePosix, EveryNameEndsWhereTheSystemWouldEndIt) {
  ScopedTempDir dir;
  const std::string base = std::filesystem::canonical(dir.path()).string();
  for (const char* d : {"a", "a/b", "a/b/c", "x", "x/y", "ch"})
    ASSERT_TRUE(std::filesystem::create_directories(base + "/" + d) ||
                std::filesystem::is_directory(base + "/" + d));
  for (const char* f : {"a/F", "a/b/F", "a/b/c/F", "x/F", "x/y/F", "G"})
    WriteFile(base + "/" + f, "file\n");
  const struct {
    const char* link;
    std::string to;
  } links[] = {
      {"a/up", ".."},           {"a/b/upup", "../.."},   {"a/b/c/toX", "../../../x"},
      {"x/toB", "../a/b"},      {"x/y/abs", base + "/a/b/c"}, {"a/b/F2", "F"},
      {"a/b/dotdotF", "../F"},  {"x/here", "."},         {"x/y/loopA", "loopB"},
      {"x/y/loopB", "loopA"},   {"a/dangling", "nothing/F"}, {"a/b/c/self", "self"},
      {"x/viaUp", "toB/../F"},  {"a/b/c/G", "../../../G"},
  };
  for (const auto& l : links)
    ASSERT_EQ(::symlink(l.to.c_str(), (base + "/" + l.link).c_str()), 0) << l.link;
  // Chains in ch/: chainN -> chain(N-1) -> ... -> chain0 -> G, N + 1 links
  // in all; x/chain39 and x/chain40 lead into them.
  constexpr int kLongest = 44;
  ASSERT_EQ(::symlink("../G", (base + "/ch/chain0").c_str()), 0);
  for (int n = 1; n <= kLongest; ++n)
    ASSERT_EQ(::symlink(("chain" + std::to_string(n - 1)).c_str(),
                        (base + "/ch/chain" + std::to_string(n)).c_str()),
              0);
  ASSERT_EQ(::symlink("../ch/chain38", (base + "/x/chain39").c_str()), 0);
  ASSERT_EQ(::symlink("../ch/chain39", (base + "/x/chain40").c_str()), 0);

  const std::string cwd_before = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir((base + "/a/b").c_str()), 0);
  std::mt19937 random(15);
  int compared = 0, failed = 0;
  auto check = [&](const std::string& name) {
    char real[PATH_MAX];
    errno = 0;
    const bool exists = ::realpath(name.c_str(), real) != nullptr;
    const int why = errno;
    std::string target;
    const bool resolved = host::ResolveName(name, target);
    bool same;
    if (exists) {
      char again[PATH_MAX];
      same = resolved && ::realpath(target.c_str(), again) != nullptr &&
             std::string(again) == real;
    } else if (why == ELOOP) {
      same = !resolved;
    } else {
      return;  // a missing name: what it would be made as is another matter
    }
    // FactsOf walks the same way, and its facts are of the file the system
    // ends at.
    const host::NameFacts facts = host::FactsOf(name);
    struct stat info;
    if (facts.followed != resolved || (resolved && facts.name != target) ||
        (exists && (::stat(real, &info) != 0 || !facts.id ||
                    *facts.id != host::FileId{static_cast<std::uint64_t>(info.st_dev),
                                              static_cast<std::uint64_t>(info.st_ino)})))
      same = false;
    ++compared;
    if (!same && ++failed <= 10)
      ADD_FAILURE() << "\"" << name << "\": the system ends at "
                    << (exists ? std::string(real) : "a loop") << ", ResolveName "
                    << (resolved ? "at \"" + target + "\"" : std::string("refused"));
  };
  for (int n = 0; n <= kLongest; ++n) check(base + "/ch/chain" + std::to_string(n));
  // Climbing past the root stays there, from an absolute name and from a
  // relative one.
  check("/.." + base + "/G");
  check("/../../.." + base + "/x/../G");
  std::string climb;
  for (int i = 0; i < 40; ++i) climb += "../";
  check(climb + base.substr(1) + "/a/F");
  // Random walks: each step takes a name found in the directory reached so
  // far, or ".", "..", or a name that is not there, so that most names
  // exist.
  for (int trial = 0; trial < 3000; ++trial) {
    std::string name = trial % 3 == 0 ? base : trial % 3 == 1 ? "" : "..";
    const int count = 1 + static_cast<int>(random() % 7);
    for (int i = 0; i < count; ++i) {
      char real[PATH_MAX];
      std::vector<std::string> here = {".", "..", "missing"};
      // The walk stays inside the tree: outside it lie other users' files.
      if (::realpath(name.empty() ? "." : name.c_str(), real) == nullptr ||
          !std::filesystem::is_directory(real) || std::string(real).rfind(base, 0) != 0)
        break;
      for (const auto& entry : std::filesystem::directory_iterator(real))
        here.push_back(entry.path().filename().string());
      if (!name.empty()) name += '/';
      name += here[random() % here.size()];
    }
    check(name);
  }
  ASSERT_EQ(::chdir(cwd_before.c_str()), 0);
  EXPECT_EQ(failed, 0) << "of " << compared << " names compared";
  EXPECT_GT(compared, 1000);
}

// Every pair of names, existing or not, through links and "..": they name
// one file exactly when the system takes them to one name (the directory
// each ends in, and the last name).
TEST(NameOneFilePosix, EveryPairAgreesWithWhereTheSystemEndsEach) {
  ScopedTempDir dir;
  const std::string base = std::filesystem::canonical(dir.path()).string();
  for (const char* d : {"a/b", "x"}) std::filesystem::create_directories(base + "/" + d);
  WriteFile(base + "/a/F", "file\n");
  WriteFile(base + "/a/b/F", "file\n");
  WriteFile(base + "/x/f", "file\n");
  ASSERT_EQ(::symlink("../a/b", (base + "/x/toB").c_str()), 0);
  ASSERT_EQ(::symlink("F", (base + "/a/L").c_str()), 0);
  ASSERT_EQ(::symlink("../a/b/NEW", (base + "/x/toNew").c_str()), 0);
  const std::vector<std::string> names = {
      base + "/a/F",   base + "/a/b/../F",  base + "/x/toB/../F", base + "/a/L",
      base + "/a/b/F", base + "/x/toB/F",   base + "/x/f",        base + "/x/F",
      base + "/a/NEW", base + "/a/b/NEW",   base + "/x/toNew",    base + "/x/toB/NEW",
      base + "/x/toB/../NEW"};
  // Where the system ends a name: the whole name where it exists, else its
  // directory's real name and its last name.
  auto ends = [](const std::string& name) {
    char real[PATH_MAX];
    if (::realpath(name.c_str(), real) != nullptr) return std::string(real);
    std::string link = name;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(name.c_str(), target, sizeof target - 1);
    if (length > 0) {
      const std::string to(target, static_cast<std::size_t>(length));
      link = to[0] == '/' ? to : name.substr(0, name.rfind('/') + 1) + to;
    }
    const std::size_t slash = link.rfind('/');
    if (::realpath(link.substr(0, slash).c_str(), real) == nullptr) return std::string();
    return std::string(real) + link.substr(slash);
  };
  for (const std::string& a : names)
    for (const std::string& b : names)
      EXPECT_EQ(NamesOneFile(a, b), !ends(a).empty() && ends(a) == ends(b))
          << a << " and " << b;
}

TEST(CreateTemporaryPosix, PrivateUnpredictableAndPastPlantedNames) {
  ScopedTempDir dir;
  // Links at every name the earlier versions would have tried.
  for (int n = 0; n < 100; ++n) {
    const std::string name = dir / (".zarlo-" + std::to_string(::getpid()) + "-" +
                                    std::to_string(n) + ".tmp");
    ASSERT_EQ(::symlink((dir / "victim").c_str(), name.c_str()), 0);
  }
  const mode_t mask = ::umask(0);
  int handle = -1, error = 0;
  std::string first, second;
  EXPECT_TRUE(host::CreateTemporary(dir / "REQUEST.LST", handle, first, error));
  host::CloseOutput(handle, error);
  EXPECT_TRUE(host::CreateTemporary(dir / "REQUEST.LST", handle, second, error));
  host::CloseOutput(handle, error);
  ::umask(mask);
  EXPECT_EQ(ModeOf(first), 0600u) << "readable by others before it has the list's mode";
  EXPECT_FALSE(PathExists(dir / "victim"));
  const std::string prefix = dir / (".zarlo-" + std::to_string(::getpid()) + "-");
  for (const std::string& name : {first, second}) {
    ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0) << name;
    const std::string part = name.substr(prefix.size());
    EXPECT_EQ(part.size(), 16u + 4u) << name;
    EXPECT_EQ(part.find_first_not_of("0123456789abcdef"), 16u) << name;
  }
  EXPECT_NE(first, second);
  host::RemoveTemporaryFiles();
}

TEST(MatchOwnershipPosix, TheOldFilesModeOwnerAndGroupOrTheDefault) {
  ScopedTempDir dir;
  const bool root = ::geteuid() == 0;
  int handle = -1, error = 0;
  std::string name;
  // Set-user-ID, set-group-ID and sticky bits are never given, whether or
  // not a change of owner would clear them.
  const struct {
    mode_t old_mode, mode;
  } kOldModes[] = {{04751, 0751}, {02640, 0640}, {01644, 0644}, {06755, 0755}, {0600, 0600}};
  for (const auto& [old_mode, mode] : kOldModes) {
    WriteFile(dir / "OLD.LST", "old\n");
    ASSERT_EQ(::chmod((dir / "OLD.LST").c_str(), old_mode), 0);
    if (root) {
      ASSERT_EQ(::chown((dir / "OLD.LST").c_str(), kNobody, kNogroup), 0);
      ASSERT_EQ(::chmod((dir / "OLD.LST").c_str(), old_mode), 0);
    }
    ASSERT_TRUE(host::CreateTemporary(dir / "OLD.LST", handle, name, error));
    const host::NameFacts old = host::FactsOf(dir / "OLD.LST");
    EXPECT_TRUE(host::MatchOwnership(handle, &old, error));
    host::CloseOutput(handle, error);
    struct stat info;
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode) << "old list " << std::oct << old_mode;
    if (root) {
      EXPECT_EQ(info.st_uid, kNobody);
      EXPECT_EQ(info.st_gid, kNogroup);
    }
    host::RemoveTemporaryFiles();
  }
  // No old file: what a new file gets under the umask (0666 less the mask).
  const struct {
    mode_t mask, mode;
  } kMasks[] = {{027, 0640}, {022, 0644}, {002, 0664}, {0, 0666}, {077, 0600}};
  for (const auto& [mask, mode] : kMasks) {
    const mode_t saved = ::umask(mask);
    ASSERT_TRUE(host::CreateTemporary(dir / "NEW.LST", handle, name, error));
    EXPECT_TRUE(host::MatchOwnership(handle, nullptr, error));
    host::CloseOutput(handle, error);
    ::umask(saved);
    EXPECT_EQ(ModeOf(name), mode) << "umask " << std::oct << mask;
  }
  host::RemoveTemporaryFiles();
}

// A runner in the old list's group, not its owner, keeps the group.
TEST(MatchOwnershipPosix, AMemberOfTheListsGroupKeepsTheGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play a user in another group";
  ScopedTempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  WriteFile(dir / "REQUEST.LST", "old\n");
  ::chown((dir / "REQUEST.LST").c_str(), 0, kNogroup);
  ::chmod((dir / "REQUEST.LST").c_str(), 0660);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // nobody, in group nogroup only as a supplementary group.
    const gid_t groups[] = {kNogroup};
    if (::setgroups(1, groups) != 0 || ::setgid(kNobody - 1) != 0 || ::setuid(kNobody) != 0)
      ::_exit(2);
    int handle = -1, error = 0;
    std::string name;
    const host::NameFacts old = host::FactsOf(dir / "REQUEST.LST");
    if (!host::CreateTemporary(dir / "REQUEST.LST", handle, name, error) ||
        !host::MatchOwnership(handle, &old, error) ||
        ::rename(name.c_str(), (dir / "NEW.LST").c_str()) != 0)
      ::_exit(3);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  struct stat info;
  ASSERT_EQ(::stat((dir / "NEW.LST").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kNogroup);
  EXPECT_EQ(info.st_mode & 0777, 0660u);
}

// A backup copied to another file system carries the old list's mode,
// owner and group, whatever the umask.
TEST(SecondNamePosix, ACopyOnAnotherFileSystemKeepsModeOwnerAndGroup) {
  ScopedTempDir dir;
  std::unique_ptr<ScopedTempDir> shm;
  try {
    shm = std::make_unique<ScopedTempDir>("/dev/shm");
  } catch (const std::exception&) {
    GTEST_SKIP() << "no /dev/shm";
  }
  const std::string other = shm->path();
  struct stat a, b;
  if (::stat(other.c_str(), &a) != 0 ||
      ::stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system";
  WriteFile(dir / "REQUEST.LST", std::string(300000, 'x'));
  ::chmod((dir / "REQUEST.LST").c_str(), 0640);
  const bool root = ::geteuid() == 0;
  if (root) ::chown((dir / "REQUEST.LST").c_str(), kNobody, kNogroup);
  const mode_t mask = ::umask(077);
  std::string name;
  host::FileId of;
  int error = 0;
  EXPECT_TRUE(host::SecondName(dir / "REQUEST.LST", other + "/request.bak", name, of, error));
  ::umask(mask);
  struct stat info;
  ASSERT_EQ(::stat(name.c_str(), &info), 0);
  EXPECT_NE(info.st_ino, b.st_ino);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  if (root) {
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_gid, kNogroup);
  }
  EXPECT_TRUE(ReadFile(name) == std::string(300000, 'x'));
  host::RemoveTemporaryFiles();
}

// A POSIX access list as the kernel keeps it in system.posix_acl_access:
// version 2, then each entry's tag, permissions and id (little-endian).
std::string AclBytes(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
  std::string bytes;
  const auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  put(2, 4);
  for (const auto& [tag, permissions, id] : entries) put(tag, 2), put(permissions, 2), put(id, 4);
  return bytes;
}

std::string AclOf(const std::string& path) {
  char buffer[1024];
  const ssize_t got = ::getxattr(path.c_str(), "system.posix_acl_access", buffer, sizeof buffer);
  return got < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(got));
}

// The old list's access list (the mailer's account may read it) goes with
// it: onto the new list, and onto a backup copied to another file system.
// An old list with none gives the new one none, whatever the directory's
// default would give a new file.
TEST(MatchOwnershipPosix, TheOldFilesAccessListAndNoOther) {
  ScopedTempDir dir;
  constexpr std::uint32_t kNone = 0xffffffff;
  // user::rw-, user:nobody:r--, group::r--, mask::r--, other::---
  const std::string acl = AclBytes(
      {{0x01, 6, kNone}, {0x02, 4, kNobody}, {0x04, 4, kNone}, {0x10, 4, kNone}, {0x20, 0, kNone}});
  WriteFile(dir / "REQUEST.LST", "old\n");
  if (::setxattr((dir / "REQUEST.LST").c_str(), "system.posix_acl_access", acl.data(), acl.size(),
                 0) != 0)
    GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
  int handle = -1, error = 0;
  std::string name;
  ASSERT_TRUE(host::CreateTemporary(dir / "REQUEST.LST", handle, name, error));
  const host::NameFacts old = host::FactsOf(dir / "REQUEST.LST");
  EXPECT_TRUE(host::MatchOwnership(handle, &old, error)) << std::strerror(error);
  host::CloseOutput(handle, error);
  EXPECT_EQ(AclOf(name), acl);
  EXPECT_EQ(ModeOf(name), 0640u);

  std::string other = "/dev/shm/zarlo-test-XXXXXX";
  if (::mkdtemp(other.data()) != nullptr) {
    std::string copy;
    host::FileId of;
    // The shared memory file system keeps no access list on some kernels:
    // then the copy fails, as the list could not go with it.
    const bool made = host::SecondName(dir / "REQUEST.LST", other + "/request.bak", copy, of, error);
    if (made) {
      EXPECT_EQ(AclOf(copy), acl);
    } else {
      EXPECT_EQ(error, ENOTSUP) << std::strerror(error);
    }
    host::RemoveTemporaryFiles();
    std::filesystem::remove_all(other);
  }

  // A directory whose default gives every new file an access list.
  ASSERT_EQ(::setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0),
            0);
  WriteFile(dir / "PLAIN.LST", "old\n");
  ASSERT_EQ(::removexattr((dir / "PLAIN.LST").c_str(), "system.posix_acl_access"), 0);
  ::chmod((dir / "PLAIN.LST").c_str(), 0644);
  ASSERT_TRUE(host::CreateTemporary(dir / "PLAIN.LST", handle, name, error));
  ASSERT_FALSE(AclOf(name).empty()) << "the directory's default gave no access list";
  const host::NameFacts plain = host::FactsOf(dir / "PLAIN.LST");
  EXPECT_TRUE(host::MatchOwnership(handle, &plain, error)) << std::strerror(error);
  host::CloseOutput(handle, error);
  EXPECT_EQ(AclOf(name), "");
  EXPECT_EQ(ModeOf(name), 0644u);
  host::RemoveTemporaryFiles();
}

// What a second name is of, as the commit confirms it: a link to a regular
// file has the file's identity; a symbolic link at the name has its own,
// and a copy of one is refused as a changed name. A set-aside name has its
// own pattern. A replace onto a name that must be free never replaces.
TEST(SecondNamePosix, ItsIdentityTheSetAsideNameAndAReplaceOntoAFreeName) {
  ScopedTempDir dir;
  WriteFile(dir / "REQUEST.LST", "old\n");
  WriteFile(dir / "victim", "secret\n");
  struct stat list, victim, link;
  ASSERT_EQ(::stat((dir / "REQUEST.LST").c_str(), &list), 0);
  ASSERT_EQ(::stat((dir / "victim").c_str(), &victim), 0);
  std::string name, aside;
  host::FileId of;
  int error = 0;
  ASSERT_TRUE(host::SecondName(dir / "REQUEST.LST", dir / "request.bak", name, of, error));
  EXPECT_EQ(of, (host::FileId{list.st_dev, list.st_ino}));
  ASSERT_TRUE(host::KeepAside(dir / "REQUEST.LST", aside, of, error));
  EXPECT_EQ(of, (host::FileId{list.st_dev, list.st_ino}));
  const std::string leaf = aside.substr(aside.rfind('/') + 1);
  const std::string pattern = ".zarlo-" + std::to_string(::getpid()) + "-";
  EXPECT_EQ(leaf.substr(0, pattern.size()), pattern) << leaf;
  EXPECT_EQ(leaf.size(), pattern.size() + 16 + 4) << leaf;
  EXPECT_EQ(leaf.substr(leaf.size() - 4), ".old") << leaf;
  ::unlink(aside.c_str());

  std::filesystem::remove(dir / "REQUEST.LST");
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "REQUEST.LST").c_str()), 0);
  ASSERT_EQ(::lstat((dir / "REQUEST.LST").c_str(), &link), 0);
  std::string linked;
  ASSERT_TRUE(host::SecondName(dir / "REQUEST.LST", dir / "request.bak", linked, of, error));
  EXPECT_EQ(of, (host::FileId{link.st_dev, link.st_ino}));
  EXPECT_NE(of, (host::FileId{victim.st_dev, victim.st_ino}));
  std::string other = "/dev/shm/zarlo-test-XXXXXX";
  if (::mkdtemp(other.data()) != nullptr) {
    std::string copy;
    EXPECT_FALSE(host::SecondName(dir / "REQUEST.LST", other + "/request.bak", copy, of, error));
    EXPECT_EQ(error, host::kNameChanged);
    EXPECT_TRUE(std::filesystem::is_empty(other)) << "the refused copy stays";
    std::filesystem::remove_all(other);
  }

  // Onto a free name: moved; onto a name that holds a file: refused, both
  // names as they were.
  EXPECT_TRUE(host::Replace(name, dir / "FREE.LST", true, error)) << std::strerror(error);
  EXPECT_EQ(ReadFile(dir / "FREE.LST"), "old\n");
  EXPECT_FALSE(host::Replace(linked, dir / "FREE.LST", true, error));
  EXPECT_EQ(error, host::kNameChanged);
  EXPECT_EQ(ReadFile(dir / "FREE.LST"), "old\n");
  EXPECT_TRUE(std::filesystem::is_symlink(linked));
  host::RemoveTemporaryFiles();
}

// An old list kept aside as a copy (a runner without privileges may not
// link another user's file): when the new list takes its name, the
// original itself goes under the set-aside name, so that an undo gives back
// that very file, owner and group; where another file stands at the name by
// then, the copy stays the kept file and the new list replaces that file as
// a rename does. No other name is left either way.
TEST(KeepAsidePosix, ACopyKeptAsideGivesWayToTheOriginalItWasMadeOf) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run a child as another user here";
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "another file at the name" : "the original at the name");
    ScopedTempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string list = dir / "REQUEST.LST";
    WriteFile(list, "old\n");
    ASSERT_EQ(::chown(list.c_str(), 65533, 65533), 0);
    struct stat original;
    ASSERT_EQ(::stat(list.c_str(), &original), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
        ::_exit(2);
      std::string aside, temp;
      host::FileId of;
      int error = 0, handle = -1;
      struct stat info;
      if (!host::KeepAside(list, aside, of, error)) ::_exit(3);
      if (::stat(list.c_str(), &info) != 0 || info.st_nlink != 1) ::_exit(4);  // linked
      if (changed) {
        WriteFile(dir / "OTHER.LST", "other\n");
        if (::rename((dir / "OTHER.LST").c_str(), list.c_str()) != 0) ::_exit(5);
      }
      if (!host::CreateTemporary(list, handle, temp, error)) ::_exit(6);
      host::CloseOutput(handle, error);
      ::_exit(host::Replace(temp, list, false, error) ? 0 : 7);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "the runner could link the file";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 2u) << "another name than the list and the kept file";
    const std::string kept = dir / (names[0] == "REQUEST.LST" ? names[1] : names[0]);
    struct stat info;
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_EQ(ReadFile(kept), "old\n");
    EXPECT_EQ(info.st_ino == original.st_ino, !changed) << "which file is kept";
    EXPECT_EQ(info.st_uid, changed ? kNobody : 65533u);
    EXPECT_EQ(ReadFile(list), "");
  }
}

// Only the exact temporary names a run makes: the pid as written (no leading
// zero), sixteen lowercase hexadecimal digits, ".tmp". An old file kept
// aside (".old") may be the only copy left and is never removed.
TEST(RemoveStaleTemporariesPosix, OnlyTheExactNamesOfRunsThatAreGone) {
  ScopedTempDir dir;
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone), alive = std::to_string(::getppid());
  const bool root = ::geteuid() == 0;
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {".zarlo-" + dead + "-0123456789abcdef.tmp", true},
      {".zarlo-" + dead + "-ffffffffffffffff.tmp", true},
      {".zarlo-" + alive + "-0123456789abcdef.tmp", false},
      {".zarlo-" + dead + "-0123456789abcdef.old", false},
      {".zarlo-0" + dead + "-0123456789abcdef.tmp", false},
      {".zarlo-" + dead + "-0123456789abcde.tmp", false},
      {".zarlo-" + dead + "-0123456789abcdef0.tmp", false},
      {".zarlo-" + dead + "-0123456789ABCDEF.tmp", false},
      {".zarlo-" + dead + "-0123456789abcdeg.tmp", false},
      {".zarlo-" + dead + "-notes.tmp", false},
      {".zarlo-" + dead + "-b1.tmp", false},
      {".zarlo-" + dead + "-7.tmp", false},
      {".zarlo--0123456789abcdef.tmp", false},
      {".zarlo-" + dead + "x-0123456789abcdef.tmp", false},
      {".zarlo-" + dead + ".tmp", false},
      {"zarlo-" + dead + "-0123456789abcdef.tmp", false},
      {".zarlo-" + dead + "-0123456789abcdef.tmpx", false},
      {"REQUEST.LST", false},
  };
  for (const auto& c : cases) WriteFile(dir / c.name, "x");
  // Not a regular file: a symbolic link stays. Another user's file goes for
  // root, whose runs give their temporary files the old list's owner.
  const std::string link = ".zarlo-" + dead + "-1111111111111111.tmp";
  ASSERT_EQ(::symlink("REQUEST.LST", (dir / link).c_str()), 0);
  const std::string foreign = ".zarlo-" + dead + "-2222222222222222.tmp";
  WriteFile(dir / foreign, "x");
  if (root) ::chown((dir / foreign).c_str(), kNobody, kNogroup);
  host::RemoveStaleTemporaries(dir / "REQUEST.LST");
  for (const auto& c : cases) EXPECT_EQ(PathExists(dir / c.name), !c.removed) << c.name;
  EXPECT_TRUE(PathExists(dir / link));
  EXPECT_FALSE(PathExists(dir / foreign));
}

// A runner without privileges (a child as user and group 65534) leaves
// another user's leftover that is the file's only name, which may hold the
// only copy of an old list, and removes its own and any second name of a
// file that keeps another.
TEST(RemoveStaleTemporariesPosix, AnotherUsersLeftoverStaysUnlessItIsASecondName) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run a child as another user here";
  ScopedTempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  const std::string only = ".zarlo-" + dead + "-000000000000000a.tmp",
                    second = ".zarlo-" + dead + "-000000000000000b.tmp",
                    own = ".zarlo-" + dead + "-000000000000000c.tmp";
  WriteFile(dir / only, "the only copy");
  WriteFile(dir / "OTHER.LST", "another name");
  ASSERT_EQ(::link((dir / "OTHER.LST").c_str(), (dir / second).c_str()), 0);
  WriteFile(dir / own, "mine");
  for (const std::string& name : {only, std::string("OTHER.LST")})
    ASSERT_EQ(::chown((dir / name).c_str(), 65533, 65533), 0);
  ASSERT_EQ(::chown((dir / own).c_str(), kNobody, kNogroup), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
      ::_exit(2);
    host::RemoveStaleTemporaries(dir / "REQUEST.LST");
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(dir / only), "the only copy");
  EXPECT_FALSE(PathExists(dir / second));
  EXPECT_EQ(ReadFile(dir / "OTHER.LST"), "another name");
  EXPECT_FALSE(PathExists(dir / own));
}

}  // namespace

namespace {

// A size the system cannot tell is -1 with the reason, never an empty file.
TEST(FileSize, FailsWithTheReasonOnABadHandle) {
  int error = 0;
  EXPECT_EQ(host::FileSize(-1, error), -1);
  EXPECT_EQ(error, EBADF);
}

// CanCreateAt for a runner without privileges (a child as user and group
// 65534), for every combination of the write and search bits of the
// backup's directory with the runner as its owner, in its group or other,
// against the permission rule: a file can be made there only with both.
TEST(CanCreateAtPosix, FollowsThePermissionRuleForAnUnprivilegedRunner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run a child as another user here";
  ScopedTempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string backups = dir / "bak";
  ASSERT_EQ(::mkdir(backups.c_str(), 0700), 0);
  constexpr uid_t kRunner = 65534;
  int checked = 0;
  for (int who = 0; who < 3; ++who) {  // owner, group member, other
    for (mode_t n = 0; n < 64; ++n) {
      const mode_t mode = (n & 040 ? 0200 : 0) | (n & 020 ? 0100 : 0) | (n & 010 ? 020 : 0) |
                          (n & 04 ? 010 : 0) | (n & 02 ? 02 : 0) | (n & 01 ? 01 : 0) | 0444;
      ASSERT_EQ(::chown(backups.c_str(), who == 0 ? kRunner : 0, who == 1 ? kRunner : 0), 0);
      ASSERT_EQ(::chmod(backups.c_str(), mode), 0);
      const int shift = who == 0 ? 6 : who == 1 ? 3 : 0;
      const bool allowed = ((mode >> shift) & 03) == 03;
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kRunner) != 0 || ::setuid(kRunner) != 0)
          ::_exit(3);
        int error = 0;
        const bool can = host::CanCreateAt(host::FactsOf(backups + "/JFFC.BAK"), error);
        ::_exit(can ? 0 : error == EACCES ? 1 : 2);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), allowed ? 0 : 1)
          << "mode " << std::oct << mode << ", the runner "
          << (who == 0 ? "owner" : who == 1 ? "in the group" : "other")
          << " (2: refused with another reason, 3: no user switch)";
      ++checked;
    }
  }
  EXPECT_EQ(checked, 192);
}

}  // namespace
