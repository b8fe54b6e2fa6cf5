// The commit's steps on POSIX hosts: temporary files beside a name, hard
// links or complete copies as second names, rename(2) to put them in place,
// fdatasync(2) and fsync(2) so that what takes a name is on the disk.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "host/commit_steps.h"
#include "host/file_io.h"
#include "host/posix_file_io.h"
#include "host/posix_interrupts.h"
#include "host/posix_path.h"
#include "host/posix_permissions.h"

namespace host {
namespace {

// Names tried before a temporary name is given up: with a random part,
// more than one try means someone planted names.
constexpr int kNameTries = 100;

// Names: ".zarlo-" <pid> "-" <16 random hexadecimal digits> and ".tmp" for
// a temporary file (swept once its process is gone) or ".old" for an old
// file kept aside (never swept: it may be the only copy left).
constexpr char kTempPrefix[] = ".zarlo-";
constexpr char kTempSuffix[] = ".tmp";
constexpr char kAsideSuffix[] = ".old";
constexpr std::size_t kRandomDigits = 16;
constexpr char kHexDigits[] = "0123456789abcdef";

void Unregister(const std::string& path) { Temporaries().Drop(path.c_str()); }

// A random part for a name, from the system's random source.
bool RandomPart(char (&text)[kRandomDigits + 1], int& error) {
  unsigned char bytes[kRandomDigits / 2];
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
    text[2 * i] = kHexDigits[bytes[i] >> 4];
    text[2 * i + 1] = kHexDigits[bytes[i] & 15];
  }
  text[kRandomDigits] = '\0';
  return true;
}

// Tries fresh names with `suffix` beside `beside` until `make` takes one:
// `make` returns 0 when it made the file, EEXIST when the name is taken,
// or the error that ends the tries. With `registered`, a name is tried only
// where it can be registered, and registered once made; the caller holds
// interrupts back meanwhile.
template <typename Make>
bool WithFreshName(const std::string& beside, const char* suffix, bool registered,
                   std::string& name, int& error, Make make) {
  const std::string directory = DirectoryOf(beside);
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    char random[kRandomDigits + 1];
    if (!RandomPart(random, error)) break;
    char leaf[64];
    std::snprintf(leaf, sizeof leaf, "%s%ld-%s%s", kTempPrefix, static_cast<long>(::getpid()),
                  random, suffix);
    name = JoinPath(directory, leaf);
    if (registered && (error = Temporaries().Fits(name.size())) != 0) break;
    error = make(name);
    if (error == 0) {
      if (registered) Temporaries().Add(name.c_str(), name.size());
      return true;
    }
    if (error != EEXIST) break;
  }
  name.clear();
  return false;
}

// True when `leaf` is exactly a temporary name this program makes,
// ".zarlo-<pid>-<16 hexadecimal digits>.tmp", with its pid: decimal, no
// leading zero. A set-aside ".old" name never is.
bool IsTempName(const char* leaf, long& pid) {
  const std::size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
  const std::size_t length = std::strlen(leaf);
  if (length <= prefix + 1 + kRandomDigits + suffix || std::strncmp(leaf, kTempPrefix, prefix) != 0)
    return false;
  const char* at = leaf + prefix;
  const char* const random = leaf + length - suffix - kRandomDigits;
  if (std::strcmp(random + kRandomDigits, kTempSuffix) != 0 || random[-1] != '-' || *at == '0')
    return false;
  pid = 0;
  for (; at < random - 1; ++at) {
    if (*at < '0' || *at > '9' || pid >= 100000000) return false;
    pid = pid * 10 + (*at - '0');
  }
  for (at = random; at < random + kRandomDigits; ++at)
    if (std::strchr(kHexDigits, *at) == nullptr || *at == '\0') return false;
  return pid > 0;
}

bool CopyInto(int in, int out, int& error) {
  static char buffer[kWriteBlockBytes];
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

// The copy's content: the permissions of the file open as `in`, its bytes,
// forced to the disk, and the copy closed.
bool FillCopy(int in, int out, int& error) {
  PosixPermissions like;
  bool ok = PermissionsOfHandle(in, like, error) && GivePermissions(out, like, error) &&
            CopyInto(in, out, error) && ForceToDisk(out, error);
  if (::close(out) != 0 && ok) {
    error = errno;
    ok = false;
  }
  return ok;
}

// A complete copy of the regular file `from` (a name that holds no link:
// one found there now is refused) under a fresh temporary name beside
// `beside`, private until it has the file's permissions; `of` is the
// identity of what was read.
bool CopyBeside(const std::string& from, const std::string& beside, const char* suffix,
                bool registered, std::string& name, FileId& of, int& error) {
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (in < 0 || ::fstat(in, &info) != 0) {
    error = errno == ELOOP ? kNameChanged : errno;
    if (in >= 0) ::close(in);
    return false;
  }
  of = IdOf(info);
  int out = -1;
  if (S_ISREG(info.st_mode)) {
    InterruptsHeld held;
    WithFreshName(beside, suffix, registered, name, error, [&](const std::string& candidate) {
      out = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      return out >= 0 ? 0 : errno;
    });
  } else {
    error = kNameChanged;
  }
  const bool ok = out >= 0 && FillCopy(in, out, error);
  ::close(in);
  if (!ok && out >= 0) {
    ::unlink(name.c_str());
    Unregister(name);
  }
  if (!ok) name.clear();
  return ok;
}

// A second name for the regular file `file` beside `beside`: a hard link,
// or a complete copy where the file system gives none (`copied`). `of` is
// what the new name holds, as lstat(2) shows it: a symbolic link that stood
// at `file` when link(2) ran has its own identity.
bool SecondNameOf(const std::string& file, const std::string& beside, const char* suffix,
                  bool registered, std::string& name, FileId& of, int& error, bool& copied) {
  copied = false;
  int link_error = 0;
  {
    InterruptsHeld held;
    if (WithFreshName(beside, suffix, registered, name, link_error,
                      [&](const std::string& candidate) {
                        return ::link(file.c_str(), candidate.c_str()) == 0 ? 0 : errno;
                      })) {
      struct stat info;
      if (::lstat(name.c_str(), &info) == 0) {
        of = IdOf(info);
        return true;
      }
      error = errno;
      ::unlink(name.c_str());
      Unregister(name);
      name.clear();
      return false;
    }
  }
  // ENOENT while a file stands at `file`: another file took its name as
  // link(2) ran; the one the run checked is gone.
  struct stat info;
  if (link_error == ENOENT && ::lstat(file.c_str(), &info) == 0) link_error = kNameChanged;
  // No link (another file system, none there, not the runner's file under
  // protected hard links): a copy, unless the file itself is missing or no
  // name can be had at all.
  if (link_error == kNameChanged || link_error == ENOENT || link_error == ENOTDIR || link_error == ELOOP ||
      link_error == EMFILE || link_error == ENAMETOOLONG) {
    error = link_error;
    return false;
  }
  copied = true;
  return CopyBeside(file, beside, suffix, registered, name, of, error);
}

// Old files kept aside as copies, where no link could be made: the name
// each stood under, its copy's name, and the identity of the file copied.
// A copy a runner without privileges makes is the runner's, so before a
// step replaces or removes such a name, the original itself takes its
// copy's name (PutOriginalAside): an undo then gives back the very file
// that was found, owner, group and all, not the runner's copy.
struct KeptCopy {
  std::string name, aside;
  FileId of;
};
std::vector<KeptCopy> kept_copies;

std::optional<KeptCopy> TakeKeptCopy(const std::string& name) {
  for (auto it = kept_copies.begin(); it != kept_copies.end(); ++it) {
    if (it->name != name) continue;
    KeptCopy kept = *it;
    kept_copies.erase(it);
    return kept;
  }
  return std::nullopt;
}

bool Exchange(const std::string& a, const std::string& b) {
#ifdef RENAME_EXCHANGE
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
#else
  (void)a, (void)b;
  return false;
#endif
}

// Where `name` holds an old file kept aside as a copy, swaps the two names
// so that the copy stands at `name` and the original under the set-aside
// name; the swap is taken back where the set-aside name would then hold
// another file than the one copied (`name` changed meanwhile). The copy's
// name, for a swap back, where the swap stands; else empty, nothing changed
// (no copy, or the system cannot swap names: the copy stays the kept file).
std::string PutOriginalAside(const std::string& name) {
  const std::optional<KeptCopy> kept = TakeKeptCopy(name);
  if (!kept || !Exchange(name, kept->aside)) return std::string();
  struct stat info;
  if (::lstat(kept->aside.c_str(), &info) == 0 && IdOf(info) == kept->of) return kept->aside;
  Exchange(name, kept->aside);
  return std::string();
}

// `from` onto `to`, which held nothing when the run looked, never over what
// stands there since: renameat2's RENAME_NOREPLACE where the kernel and the
// file system have it, else a link and an unlink, which never replace
// either. Where neither can be had (a file system without links), a rename
// after a look: the one case left to chance.
bool MoveOntoFree(const std::string& from, const std::string& to, int& error) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    error = errno == EEXIST ? kNameChanged : errno;
    return false;
  }
#endif
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) {
    error = kNameChanged;
    return false;
  }
  struct stat info;
  if (::lstat(to.c_str(), &info) == 0 || errno != ENOENT) {
    error = errno == ENOENT ? kNameChanged : errno;
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  error = errno;
  return false;
}

}  // namespace

FileKind KindOf(const std::string& path, int& error) {
  struct stat info;
  int reason = 0;
  const FileKind kind = KindAt(path, true, info, reason);
  // A name that is simply not there has no reason to give.
  if (reason != 0 && reason != ENOENT) error = reason;
  return kind;
}

bool OpenInPlace(const std::string& path, int& handle, int& error) {
  // A FIFO with no reader fails at once (ENXIO) instead of waiting for one.
  handle = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (handle < 0) {
    error = errno;
    return false;
  }
  if (ClearNonBlocking(handle, error)) return true;
  ::close(handle);
  handle = -1;
  return false;
}

bool CreateTemporary(const std::string& beside, int& handle, std::string& name, int& error) {
  InterruptsHeld held;
  handle = -1;
  return WithFreshName(beside, kTempSuffix, true, name, error, [&](const std::string& candidate) {
    handle = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return handle >= 0 ? 0 : errno;
  });
}

bool MatchOwnership(int handle, const NameFacts* like, int& error) {
  if (like != nullptr && like->kind == FileKind::kRegular) {
    PosixPermissions old;
    return PermissionsOf(*like, old, error) && GivePermissions(handle, old, error);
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

bool ForceToDisk(int handle, int& error) {
  // EINVAL: a file system that keeps nothing to force.
  if (::fdatasync(handle) == 0 || errno == EINVAL) return true;
  error = errno;
  return false;
}

bool CloseOutput(int handle, int& error) {
  if (::close(handle) == 0) return true;
  error = errno;
  return false;
}

bool SecondName(const std::string& file, const std::string& beside, std::string& name,
                FileId& of, int& error) {
  bool copied = false;
  return SecondNameOf(file, beside, kTempSuffix, true, name, of, error, copied);
}

bool KeepAside(const std::string& name, std::string& aside, FileId& of, int& error) {
  bool copied = false;
  if (!SecondNameOf(name, name, kAsideSuffix, false, aside, of, error, copied)) return false;
  if (copied) kept_copies.push_back({name, aside, of});
  return true;
}

bool Replace(const std::string& from, const std::string& to, bool to_free, int& error) {
  if (to_free) {
    if (!MoveOntoFree(from, to, error)) return false;
  } else {
    const std::string copy = PutOriginalAside(to);
    if (::rename(from.c_str(), to.c_str()) != 0) {
      error = errno;
      if (!copy.empty()) Exchange(to, copy);
      return false;
    }
  }
  // A rename between two names of one file does nothing: the first goes.
  struct stat info;
  if (::lstat(from.c_str(), &info) == 0) ::unlink(from.c_str());
  Unregister(from);
  return true;
}

bool Remove(const std::string& path, int& error) {
  const std::string copy = PutOriginalAside(path);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    if (!copy.empty()) Exchange(path, copy);
    error = errno;
    return false;
  }
  Unregister(path);
  return true;
}

bool ForceDirectory(const std::string& name, int& error) {
  const int directory =
      ::open(DirectoryOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (directory < 0 && errno == EACCES) {
    // A directory the runner may write but not read (mode 300) gives no
    // handle to force: everything, then.
    ::sync();
    return true;
  }
  // EINVAL: a file system that keeps nothing to force.
  const bool ok = directory >= 0 && (::fsync(directory) == 0 || errno == EINVAL);
  if (!ok) error = errno;
  if (directory >= 0) ::close(directory);
  return ok;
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
    // Only a regular file, and only the runner's own, or any for root
    // (whose runs give a temporary the old list's owner at once), or a
    // second name of a file that keeps another name (losing it loses
    // nothing; a link keeps the file's owner, not its maker's).
    struct stat info;
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || (info.st_uid != runner && runner != 0 && info.st_nlink < 2))
      continue;
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace host
