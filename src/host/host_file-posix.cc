// Files on POSIX hosts.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host_file.h"
#include "host/posix_path.h"

namespace host {
namespace {

// FILECFG.PRO is read in blocks of whole records' worth and the lists are
// written in large blocks: few system calls, memory flat in the file's size.
constexpr std::size_t kReadBlock = 1 << 18;
constexpr std::size_t kWriteBlock = 1 << 17;

// Names tried before a temporary name is given up: with a random part,
// more than one try means someone planted names.
constexpr int kNameTries = 100;

// Symbolic links followed in one name before it counts as a loop, as the
// kernel's own limit.
constexpr int kMaxLinks = 40;

// Temporary names: ".zarlo-" <pid> "-" <random hexadecimal> ".tmp".
constexpr char kTempPrefix[] = ".zarlo-";
constexpr char kTempSuffix[] = ".tmp";

FileId IdOf(const struct stat& info) {
  return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Temporary files of this run, in fixed storage so that an interrupt can
// remove them without taking memory or locks.
constexpr int kTempSlots = 8;
char temp_names[kTempSlots][PATH_MAX];
volatile sig_atomic_t temp_used[kTempSlots];

void Register(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (int slot = 0; slot < kTempSlots; ++slot) {
    if (temp_used[slot]) continue;
    std::memcpy(temp_names[slot], path.c_str(), path.size() + 1);
    temp_used[slot] = 1;
    return;
  }
}

void Unregister(const std::string& path) {
  for (int slot = 0; slot < kTempSlots; ++slot)
    if (temp_used[slot] && path == temp_names[slot]) temp_used[slot] = 0;
}

// Holds back SIGINT, SIGTERM and SIGHUP while a file is made and
// registered, so that an interrupt finds it registered or not made.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal_number);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~InterruptsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t old_;
};

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a path ends at once symbolic links in its last name are followed
// (a dangling link gives the name it points to). Empty when they go round.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) return std::string();
    const std::string link(buffer, static_cast<std::size_t>(length));
    path = link[0] == '/' ? link : JoinPath(DirectoryOf(path), link);
  }
  return std::string();
}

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

// A random part for a temporary name, from the system's random source.
bool RandomPart(char (&text)[17], int& error) {
  unsigned char bytes[8];
  ssize_t got = ::getrandom(bytes, sizeof bytes, 0);
  if (got != static_cast<ssize_t>(sizeof bytes)) {
    // Kernels before 3.17 have no getrandom: the device then.
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    got = fd < 0 ? -1 : ::read(fd, bytes, sizeof bytes);
    if (fd >= 0) ::close(fd);
    if (got != static_cast<ssize_t>(sizeof bytes)) {
      error = got < 0 ? errno : EIO;
      return false;
    }
  }
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    text[2 * i] = "0123456789abcdef"[bytes[i] >> 4];
    text[2 * i + 1] = "0123456789abcdef"[bytes[i] & 15];
  }
  text[16] = '\0';
  return true;
}

// Tries fresh temporary names beside `beside` until `make` takes one:
// `make` returns 0 when it made the file, EEXIST when the name is taken,
// or the error that ends the tries.
template <typename Make>
bool WithFreshName(const std::string& beside, std::string& name, int& error, Make make) {
  const std::string directory = DirectoryOf(beside);
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    char random[17];
    if (!RandomPart(random, error)) return false;
    char leaf[64];
    std::snprintf(leaf, sizeof leaf, "%s%ld-%s%s", kTempPrefix, static_cast<long>(::getpid()),
                  random, kTempSuffix);
    name = JoinPath(directory, leaf);
    error = make(name);
    if (error == 0) return true;
    if (error != EEXIST) break;
  }
  name.clear();
  return false;
}

// True when `leaf` is a temporary name of ZARLO's, of this version or of
// earlier ones (".zarlo-<pid>-<n>.tmp", "-b<n>"), with its pid.
bool IsTempName(const char* leaf, long& pid) {
  const std::size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
  const std::size_t length = std::strlen(leaf);
  if (length <= prefix + suffix || std::strncmp(leaf, kTempPrefix, prefix) != 0 ||
      std::strcmp(leaf + length - suffix, kTempSuffix) != 0)
    return false;
  const char* at = leaf + prefix;
  const char* const end = leaf + length - suffix;
  pid = 0;
  const char* digits = at;
  while (at < end && *at >= '0' && *at <= '9' && pid < 100000000) pid = pid * 10 + (*at++ - '0');
  if (at == digits || at == end || *at++ != '-' || at == end) return false;
  for (; at < end; ++at)
    if (!((*at >= '0' && *at <= '9') || (*at >= 'a' && *at <= 'z'))) return false;
  return pid > 0;
}

// Mode, owner and group of `like` (permissions only, no set-id bits) for
// the open file `handle`, as far as the runner may set them.
bool MatchInfo(int handle, const struct stat& like, int& error) {
  struct stat mine;
  if (::fstat(handle, &mine) != 0) {
    error = errno;
    return false;
  }
  // Owner and group where allowed (root), else the group alone (a member
  // of it), else ours, with the old list's permissions. Only a refusal
  // (EPERM) leaves them ours: any other failure fails the file.
  if ((mine.st_uid != like.st_uid || mine.st_gid != like.st_gid) &&
      ::fchown(handle, like.st_uid, like.st_gid) != 0 &&
      (errno != EPERM || (mine.st_gid != like.st_gid &&
                          ::fchown(handle, static_cast<uid_t>(-1), like.st_gid) != 0 &&
                          errno != EPERM))) {
    error = errno;
    return false;
  }
  if (::fchmod(handle, like.st_mode & 0777) != 0) {
    error = errno;
    return false;
  }
  return true;
}

bool CopyInto(int in, int out, int& error) {
  static char buffer[kWriteBlock];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (!WriteAll(out, buffer, static_cast<std::size_t>(got), error)) return false;
  }
}

// A complete copy of the regular file `from` under a fresh temporary name
// beside `beside`, private until it has the file's mode, owner and group.
bool CopyBeside(const std::string& from, const std::string& beside, bool registered,
                std::string& name, int& error) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = errno;
    return false;
  }
  struct stat info;
  int out = -1;
  if (::fstat(in, &info) != 0) {
    error = errno;
  } else {
    InterruptsHeld held;
    if (WithFreshName(beside, name, error, [&](const std::string& candidate) {
          out = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0600);
          return out >= 0 ? 0 : errno;
        }) &&
        registered)
      Register(name);
  }
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = MatchInfo(out, info, error) && CopyInto(in, out, error);
  ::close(in);
  if (::close(out) != 0 && ok) {
    error = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(name.c_str());
    Unregister(name);
    name.clear();
  }
  return ok;
}

// A second name for the regular file `file` beside `beside`: a hard link,
// or a complete copy where the file system gives none (`copied`).
bool SecondNameOf(const std::string& file, const std::string& beside, bool registered,
                  std::string& name, int& error, bool& copied) {
  copied = false;
  int link_error = 0;
  // link(2) fails with ENOENT when another run renames its new file onto
  // `file` at that moment; the name still holds a file then: again.
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    {
      InterruptsHeld held;
      if (WithFreshName(beside, name, link_error, [&](const std::string& candidate) {
            return ::link(file.c_str(), candidate.c_str()) == 0 ? 0 : errno;
          })) {
        if (registered) Register(name);
        return true;
      }
    }
    struct stat info;
    if (link_error != ENOENT || ::stat(file.c_str(), &info) != 0) break;
  }
  // No link (another file system, none there, not the runner's file under
  // protected hard links): a copy, unless the file itself is missing.
  if (link_error == ENOENT || link_error == ENOTDIR || link_error == ELOOP) {
    error = link_error;
    return false;
  }
  copied = true;
  return CopyBeside(file, beside, registered, name, error);
}

// Old files kept aside as copies, where no link could be made: the name
// each stood under and its copy's name. A copy made by a runner without
// privileges is the runner's, so when the new file takes such a name the
// original itself is swapped out and put where its copy was: an undo then
// gives back the very file that was found, owner and group included.
struct KeptCopy {
  std::string name, aside;
};
std::vector<KeptCopy> kept_copies;

// Where `path` holds a file kept aside as a copy, removes the name by
// moving the original onto its copy's name. False where there is no such
// copy or the move fails (the name is then unlinked, the copy kept).
bool MoveOntoCopy(const std::string& path) {
  for (auto it = kept_copies.begin(); it != kept_copies.end(); ++it) {
    if (it->name != path) continue;
    const std::string aside = it->aside;
    kept_copies.erase(it);
    return ::rename(path.c_str(), aside.c_str()) == 0;
  }
  return false;
}

// Moves `from` onto `to`, which holds a file kept aside as a copy, by
// swapping the two (RENAME_EXCHANGE), then moves the original onto its
// copy's name. False, changing nothing, where there is no such copy or the
// system cannot swap names: the copy then stays the kept file.
bool SwapOutOriginal(const std::string& from, const std::string& to) {
  for (auto it = kept_copies.begin(); it != kept_copies.end(); ++it) {
    if (it->name != to) continue;
    const std::string aside = it->aside;
    kept_copies.erase(it);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0)
      return false;
    // Where the original cannot take its copy's name, the copy stays kept.
    if (::rename(from.c_str(), aside.c_str()) != 0) ::unlink(from.c_str());
    return true;
  }
  return false;
}

// Makes reads and writes on `fd` wait again (it was opened without waiting,
// so that a FIFO could not stall the open). A failed F_GETFL must not set
// flags of its own, so its error ends the open.
bool ClearNonBlocking(int fd, int& error) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
    return false;
  }
  return true;
}

}  // namespace

std::size_t ReadBlockBytes() { return kReadBlock; }
std::size_t WriteBlockBytes() { return kWriteBlock; }

int OpenAreaFile(const std::string& path, int& error) {
  if (path.empty()) {
    error = ENOENT;
    return -1;
  }
  // O_NONBLOCK keeps a FIFO from stalling the open; only regular files pass.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat info;
  const bool known = ::fstat(fd, &info) == 0;
  if (!known || !S_ISREG(info.st_mode)) {
    // The system's reason where it could not tell; else what the file is.
    error = !known ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return -1;
  }
  if (!ClearNonBlocking(fd, error)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::int64_t FileSize(int handle, int& error) {
  struct stat info;
  if (::fstat(handle, &info) != 0) {
    error = errno;
    return -1;
  }
  return static_cast<std::int64_t>(info.st_size);
}

long ReadSome(int handle, void* buffer, std::size_t size, int& error) {
  for (;;) {
    const ssize_t got = ::read(handle, buffer, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    error = errno;
    return -1;
  }
}

void CloseFile(int handle) {
  if (handle >= 0) ::close(handle);
}

bool WriteAll(int handle, const char* data, std::size_t size, int& error) {
  while (size > 0) {
    const ssize_t put = ::write(handle, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that puts nothing without an error number is still a failure.
      error = put < 0 ? errno : EIO;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

const char* ErrorText(int error) { return std::strerror(error != 0 ? error : EIO); }

std::optional<FileId> IdOfHandle(int handle) {
  struct stat info;
  if (handle < 0 || ::fstat(handle, &info) != 0) return std::nullopt;
  return IdOf(info);
}

std::optional<FileId> IdOfPath(const std::string& path) {
  struct stat info;
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdOf(info);
}

bool NameOneFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  const std::string target_a = FollowLinks(a), target_b = FollowLinks(b);
  if (target_a.empty() || target_b.empty()) return false;
  const std::size_t slash_a = target_a.rfind('/'), slash_b = target_b.rfind('/');
  const std::string leaf_a = slash_a == std::string::npos ? target_a : target_a.substr(slash_a + 1);
  const std::string leaf_b = slash_b == std::string::npos ? target_b : target_b.substr(slash_b + 1);
  if (leaf_a != leaf_b) return false;
  // One directory name is one directory, even where the system cannot say.
  const std::string directory_a = DirectoryOf(target_a), directory_b = DirectoryOf(target_b);
  if (directory_a == directory_b) return true;
  const std::optional<FileId> id_a = IdOfPath(directory_a);
  return id_a && id_a == IdOfPath(directory_b);
}

bool ResolveName(const std::string& path, std::string& target) {
  if (path.empty()) return false;
  // `done` holds no link; the names still to walk wait in `pending`.
  std::string done = path[0] == '/' ? "/" : "";
  std::vector<std::string> pending;
  PushNames(path, pending);
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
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
    struct stat info;
    if (::lstat(next.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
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
  }
  target = done.empty() ? "." : done;
  return true;
}

FileKind KindOf(const std::string& path, int& error) {
  struct stat info;
  if (path.empty()) return FileKind::kMissing;
  if (::stat(path.c_str(), &info) != 0) {
    // A name that cannot be reached holds nothing this runner could use;
    // making a file there then fails with the reason.
    const bool unreachable = errno == ENOENT || errno == ENOTDIR || errno == EACCES ||
                             errno == ENAMETOOLONG || errno == ELOOP;
    if (unreachable) return FileKind::kMissing;
    error = errno;
    return FileKind::kUnknown;
  }
  if (S_ISREG(info.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(info.st_mode)) return FileKind::kDirectory;
  return FileKind::kOther;
}

bool CanMakeBackup(const std::string& path, int& error) {
  if (path.empty()) {
    error = ENOENT;
    return false;
  }
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = EISDIR;
    return false;
  }
  // The backup's name itself is replaced, so its own directory must take a
  // new file.
  if (::access(DirectoryOf(path).c_str(), W_OK | X_OK) == 0) return true;
  error = errno;
  return false;
}

bool OpenInPlace(const std::string& path, int& handle, int& error) {
  // A FIFO with no reader fails at once (ENXIO) instead of waiting for one.
  handle = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (handle < 0) {
    error = errno;
    return false;
  }
  if (!ClearNonBlocking(handle, error)) {
    ::close(handle);
    handle = -1;
    return false;
  }
  return true;
}

bool CreateTemporary(const std::string& beside, int& handle, std::string& name, int& error) {
  InterruptsHeld held;
  handle = -1;
  if (!WithFreshName(beside, name, error, [&](const std::string& candidate) {
        handle = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
        return handle >= 0 ? 0 : errno;
      }))
    return false;
  Register(name);
  return true;
}

bool MatchOwnership(int handle, const std::string& like, int& error) {
  struct stat info;
  if (!like.empty() && ::stat(like.c_str(), &info) == 0) return MatchInfo(handle, info, error);
  // An old file the system cannot tell about must not pass for none: its
  // list would get the mode and owner any new file gets.
  if (!like.empty() && errno != ENOENT) {
    error = errno;
    return false;
  }
  // No old file: the mode any new file gets here.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(handle, 0666 & ~mask) != 0) {
    error = errno;
    return false;
  }
  return true;
}

bool CloseOutput(int handle, int& error) {
  if (::close(handle) == 0) return true;
  error = errno;
  return false;
}

bool SecondName(const std::string& file, const std::string& beside, std::string& name,
                int& error) {
  bool copied = false;
  return SecondNameOf(file, beside, true, name, error, copied);
}

bool KeepAside(const std::string& name, std::string& aside, int& error) {
  bool copied = false;
  if (!SecondNameOf(name, name, false, aside, error, copied)) return false;
  if (copied) kept_copies.push_back({name, aside});
  return true;
}

bool Replace(const std::string& from, const std::string& to, int& error) {
  if (SwapOutOriginal(from, to)) {
    Unregister(from);
    return true;
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    error = errno;
    return false;
  }
  // A rename between two names of one file does nothing: the first goes.
  struct stat info;
  if (::lstat(from.c_str(), &info) == 0) ::unlink(from.c_str());
  Unregister(from);
  return true;
}

bool Remove(const std::string& path, int& error) {
  if (MoveOntoCopy(path)) {
    Unregister(path);
    return true;
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = errno;
    return false;
  }
  Unregister(path);
  return true;
}

void RemoveTemporaryFiles() {
  for (int slot = 0; slot < kTempSlots; ++slot) {
    if (!temp_used[slot]) continue;
    ::unlink(temp_names[slot]);
    temp_used[slot] = 0;
  }
}

void RemoveStaleTemporaries(const std::string& beside) {
  // Each directory once a run.
  static std::vector<std::string> cleaned;
  const std::string directory = DirectoryOf(beside);
  for (const std::string& done : cleaned)
    if (done == directory) return;
  cleaned.push_back(directory);
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  const long own_pid = static_cast<long>(::getpid());
  const uid_t runner = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    long pid = 0;
    if (!IsTempName(entry->d_name, pid) || pid == own_pid) continue;
    // The process that made it is gone (EPERM: it lives, as another user).
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    // Only a regular file, and only the runner's own, or one that root's
    // runs gave the old list's owner, or a second name of a file that keeps
    // another name (losing it loses nothing).
    struct stat info;
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || (info.st_uid != runner && runner != 0 && info.st_nlink < 2))
      continue;
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace host
