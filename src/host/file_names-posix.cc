// Names on POSIX hosts: what they lead to and hold, whether two are one.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/file_names.h"
#include "host/posix_path.h"

namespace host {
namespace {

// Symbolic links followed in one name before it counts as a loop, as the
// kernel's own limit.
constexpr int kMaxLinks = 40;

// Linux's protected-symlink rule: a link in a sticky world-writable
// directory is followed only when the runner or the directory's owner owns it.
bool MayFollow(const std::string& directory, const struct stat& link) {
  struct stat info;
  if (::stat(directory.empty() ? "." : directory.c_str(), &info) != 0) return false;
  const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == info.st_uid;
}

// Appends the names of `path` to `pending`, last name first, so that the
// first name is taken next.
void PushNames(const std::string& path, std::vector<std::string>& pending) {
  std::size_t end = path.size();
  while (end > 0) {
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    if (end > begin) pending.push_back(path.substr(begin, end - begin));
    if (slash == std::string::npos) break;
    end = slash;
  }
}

// Follows the symbolic links in the last name of `facts.entry`, with one
// lstat(2) of each name on the way; `info` is then what the entry holds,
// and `facts.error` the reason where the system cannot tell. The entry is
// left empty when the links go round.
FileKind FollowLastLinks(NameFacts& facts, struct stat& info) {
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    const FileKind kind = KindAt(facts.entry, false, info, facts.error);
    if (kind != FileKind::kOther || !S_ISLNK(info.st_mode)) return kind;
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(facts.entry.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) break;
    const std::string link(buffer, static_cast<std::size_t>(length));
    facts.entry = link[0] == '/' ? link : JoinPath(DirectoryOf(facts.entry), link);
  }
  facts.entry.clear();
  // What stat(2) makes of the name: links that go round, or the like.
  return KindAt(facts.name, true, info, facts.error);
}

std::string LeafOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ResolveName's walk: every name of `path` in turn, each link followed
// where MayFollow allows. `kind` and `info` are what the last name holds,
// from the walk's own lstat(2) (`error`: its reason where it failed), or
// kUnknown where the walk ended on "." or "..".
bool Walk(const std::string& path, std::string& target, struct stat& info, FileKind& kind,
          int& error) {
  if (path.empty()) return false;
  // `done` holds no link; the names still to walk wait in `pending`.
  std::string done = path[0] == '/' ? "/" : "";
  std::vector<std::string> pending;
  PushNames(path, pending);
  int links = 0;
  kind = FileKind::kUnknown;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    kind = FileKind::kUnknown;
    if (name == ".") continue;
    if (name == "..") {
      // The parent of a directory that holds no link is its name's parent.
      const std::size_t slash = done.rfind('/');
      const std::string last = slash == std::string::npos ? done : done.substr(slash + 1);
      if (done.empty() || last == "..")
        done = JoinPath(done, "..");
      else if (done != "/")
        done = slash == std::string::npos ? "" : slash == 0 ? "/" : done.substr(0, slash);
      continue;
    }
    const std::string next = JoinPath(done, name);
    error = 0;
    kind = KindAt(next, false, info, error);
    if (kind != FileKind::kOther || !S_ISLNK(info.st_mode)) {
      done = next;
      continue;
    }
    if (++links > kMaxLinks || !MayFollow(done, info)) return false;
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(next.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) return false;
    const std::string link(buffer, static_cast<std::size_t>(length));
    if (link[0] == '/') done = "/";
    PushNames(link, pending);
    kind = FileKind::kUnknown;
  }
  target = done.empty() ? "." : done;
  return true;
}

}  // namespace

FileKind KindAt(const std::string& path, bool follow, struct stat& info, int& error) {
  if (path.empty()) return FileKind::kMissing;
  if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
    const bool unreachable = errno == ENOENT || errno == ENOTDIR || errno == EACCES ||
                             errno == ENAMETOOLONG || errno == ELOOP;
    error = errno;
    return unreachable ? FileKind::kMissing : FileKind::kUnknown;
  }
  if (S_ISREG(info.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(info.st_mode)) return FileKind::kDirectory;
  return FileKind::kOther;
}

NameFacts FactsOf(const std::string& path) {
  NameFacts facts;
  struct stat info;
  FileKind walked = FileKind::kUnknown;
  facts.followed = Walk(path, facts.name, info, walked, facts.error);
  if (!facts.followed) facts.name = path;
  facts.entry = facts.name;
  // The walk's last look holds when it ended on a name that is no link.
  facts.kind = facts.followed && walked != FileKind::kUnknown ? walked
                                                              : FollowLastLinks(facts, info);
  if (facts.error == ENOENT) facts.error = 0;  // simply not there: no reason to give
  if (facts.kind != FileKind::kMissing && facts.kind != FileKind::kUnknown) {
    facts.error = 0;  // a look on the way failed, not the last
    facts.id = IdOf(info);
    facts.owner = static_cast<std::uint32_t>(info.st_uid);
    facts.group = static_cast<std::uint32_t>(info.st_gid);
    facts.mode = static_cast<std::uint32_t>(info.st_mode);
  }
  if (facts.entry.empty()) return facts;
  facts.directory = DirectoryOf(facts.entry);
  struct stat directory;
  int ignored = 0;
  facts.directory_kind = KindAt(facts.directory, true, directory, ignored);
  if (facts.directory_kind == FileKind::kMissing || facts.directory_kind == FileKind::kUnknown)
    return facts;
  facts.directory_id = IdOf(directory);
  facts.directory_owner = static_cast<std::uint32_t>(directory.st_uid);
  facts.directory_shared = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
  return facts;
}

std::optional<FileId> IdOfHandle(int handle) {
  struct stat info;
  if (handle < 0 || ::fstat(handle, &info) != 0) return std::nullopt;
  return IdOf(info);
}

bool NameOneFile(const NameFacts& a, const NameFacts& b) {
  if (a.entry.empty() || b.entry.empty() || LeafOf(a.entry) != LeafOf(b.entry)) return false;
  // One directory name is one directory, even where the system cannot say.
  if (a.directory == b.directory) return true;
  return a.directory_id && a.directory_id == b.directory_id;
}

bool ResolveName(const std::string& path, std::string& target) {
  struct stat info;
  FileKind kind;
  int error = 0;
  return Walk(path, target, info, kind, error);
}

bool ForeignInSharedDirectory(const NameFacts& facts) {
  if (!facts.directory_shared || !facts.id || facts.kind == FileKind::kDirectory) return false;
  return facts.owner != static_cast<std::uint32_t>(::geteuid()) &&
         facts.owner != facts.directory_owner;
}

bool CanCreateAt(const NameFacts& facts, int& error) {
  if (facts.name.empty()) {
    error = ENOENT;
    return false;
  }
  if (facts.kind == FileKind::kDirectory) {
    error = EISDIR;
    return false;
  }
  // The name itself is replaced, so its own directory must take a new file.
  if (::access(DirectoryOf(facts.name).c_str(), W_OK | X_OK) == 0) return true;
  error = errno;
  return false;
}

}  // namespace host
