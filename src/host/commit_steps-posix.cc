// The commit's steps on POSIX hosts: temporary files beside a name, hard
// links or complete copies as second names, rename(2) to put them in place.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/commit_steps.h"
#include "host/file_io.h"
#include "host/posix_interrupts.h"
#include "host/posix_path.h"

namespace host {
namespace {

// Names tried before a temporary name is given up: with a random part,
// more than one try means someone planted names.
constexpr int kNameTries = 100;

// Temporary names: ".zarlo-" <pid> "-" <random hexadecimal> ".tmp".
constexpr char kTempPrefix[] = ".zarlo-";
constexpr char kTempSuffix[] = ".tmp";

void Unregister(const std::string& path) { Temporaries().Drop(path.c_str()); }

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
// or the error that ends the tries. With `registered`, a name is tried only
// where it can be registered, and registered once made; the caller holds
// interrupts back meanwhile.
template <typename Make>
bool WithFreshName(const std::string& beside, bool registered, std::string& name, int& error,
                   Make make) {
  const std::string directory = DirectoryOf(beside);
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    char random[17];
    if (!RandomPart(random, error)) break;
    char leaf[64];
    std::snprintf(leaf, sizeof leaf, "%s%ld-%s%s", kTempPrefix, static_cast<long>(::getpid()),
                  random, kTempSuffix);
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

// Mode, owner and group `owner`, `group`, `mode` (permissions only, no
// set-id bits) for the open file `handle`, as far as the runner may set them.
bool MatchInfo(int handle, uid_t owner, gid_t group, mode_t mode, int& error) {
  struct stat mine;
  if (::fstat(handle, &mine) == 0 && (mine.st_uid != owner || mine.st_gid != group)) {
    // Owner and group where allowed (root), else the group alone (a member
    // of it), else ours.
    if (::fchown(handle, owner, group) != 0 && mine.st_gid != group &&
        ::fchown(handle, static_cast<uid_t>(-1), group) != 0) {
      // Neither: the file stays ours, with the old list's permissions.
    }
  }
  if (::fchmod(handle, mode & 0777) != 0) {
    error = errno;
    return false;
  }
  return true;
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
    WithFreshName(beside, registered, name, error, [&](const std::string& candidate) {
      out = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      return out >= 0 ? 0 : errno;
    });
  }
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = MatchInfo(out, info.st_uid, info.st_gid, info.st_mode, error) &&
            CopyInto(in, out, error);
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
// or a complete copy where the file system gives none.
bool SecondNameOf(const std::string& file, const std::string& beside, bool registered,
                  std::string& name, int& error) {
  int link_error = 0;
  // link(2) fails with ENOENT when another run renames its new file onto
  // `file` at that moment; the name still holds a file then: again.
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    {
      InterruptsHeld held;
      if (WithFreshName(beside, registered, name, link_error, [&](const std::string& candidate) {
            return ::link(file.c_str(), candidate.c_str()) == 0 ? 0 : errno;
          }))
        return true;
    }
    struct stat info;
    if (link_error != ENOENT || ::stat(file.c_str(), &info) != 0) break;
  }
  // No link (another file system, none there, not the runner's file under
  // protected hard links): a copy, unless the file itself is missing or no
  // name can be had at all.
  if (link_error == ENOENT || link_error == ENOTDIR || link_error == ELOOP ||
      link_error == EMFILE || link_error == ENAMETOOLONG) {
    error = link_error;
    return false;
  }
  return CopyBeside(file, beside, registered, name, error);
}

}  // namespace

FileKind KindOf(const std::string& path) {
  struct stat info;
  return KindAt(path, true, info);
}

bool OpenInPlace(const std::string& path, int& handle, int& error) {
  // A FIFO with no reader fails at once (ENXIO) instead of waiting for one.
  handle = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (handle < 0) {
    error = errno;
    return false;
  }
  ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
  return true;
}

bool CreateTemporary(const std::string& beside, int& handle, std::string& name, int& error) {
  InterruptsHeld held;
  handle = -1;
  return WithFreshName(beside, true, name, error, [&](const std::string& candidate) {
    handle = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return handle >= 0 ? 0 : errno;
  });
}

bool MatchOwnership(int handle, const NameFacts* like, int& error) {
  if (like != nullptr && like->kind == FileKind::kRegular)
    return MatchInfo(handle, static_cast<uid_t>(like->owner), static_cast<gid_t>(like->group),
                     static_cast<mode_t>(like->mode), error);
  // No old file: the mode any new file gets here.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(handle, 0666 & ~mask) != 0) {
    error = errno;
    return false;
  }
  return true;
}

bool ForceToDisk(int, int&) { return true; }

bool CloseOutput(int handle, int& error) {
  if (::close(handle) == 0) return true;
  error = errno;
  return false;
}

bool SecondName(const std::string& file, const std::string& beside, std::string& name,
                FileId& of, int& error) {
  if (!SecondNameOf(file, beside, true, name, error)) return false;
  struct stat info;
  if (::stat(file.c_str(), &info) == 0) of = FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
}

bool KeepAside(const std::string& name, std::string& aside, FileId& of, int& error) {
  if (!SecondNameOf(name, name, false, aside, error)) return false;
  struct stat info;
  if (::stat(name.c_str(), &info) == 0) of = FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
}

bool Replace(const std::string& from, const std::string& to, bool, int& error) {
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
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = errno;
    return false;
  }
  Unregister(path);
  return true;
}

bool ForceDirectory(const std::string&, int&) { return true; }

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
    struct stat info;
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != runner)
      continue;
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace host
