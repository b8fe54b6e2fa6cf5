// Files on POSIX hosts.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "host/host_file.h"

namespace host {
namespace {

// FILECFG.PRO is read in blocks of whole records' worth and the lists are
// written in large blocks: few system calls, memory flat in the file's size.
constexpr std::size_t kReadBlock = 1 << 18;
constexpr std::size_t kWriteBlock = 1 << 17;

FileId IdOf(const struct stat& info) {
  return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Temporary files of this run, in fixed storage so that an interrupt can
// remove them without taking memory or locks.
constexpr int kTempSlots = 4;
char temp_names[kTempSlots][PATH_MAX];
volatile std::sig_atomic_t temp_used[kTempSlots];

int RegisterTemp(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int slot = 0; slot < kTempSlots; ++slot) {
    if (temp_used[slot]) continue;
    std::memcpy(temp_names[slot], path.c_str(), path.size() + 1);
    temp_used[slot] = 1;
    return slot;
  }
  return -1;
}

void ForgetTemp(int slot) {
  if (slot >= 0) temp_used[slot] = 0;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory == ".") return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// The file a path ends at once symbolic links are followed (a dangling
// link gives the name it points to). Empty when the links go round.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) return std::string();
    const std::string link(buffer, static_cast<std::size_t>(length));
    path = link[0] == '/' ? link : Join(DirectoryOf(path), link);
  }
  return std::string();
}

// A name beside `near` that is this run's own: ".zarlo-<pid>-<kind><n>.tmp".
std::string TempName(const std::string& near, const char* kind) {
  static unsigned counter = 0;
  char leaf[64];
  std::snprintf(leaf, sizeof leaf, ".zarlo-%ld-%s%u.tmp", static_cast<long>(::getpid()), kind,
                counter++);
  return Join(DirectoryOf(near), leaf);
}

// Creates a new file beside `near` under a name no other file has, never
// through a link. Returns its handle, or -1 (errno set).
int CreateTemp(const std::string& near, mode_t mode, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TempName(near, "");
    const int fd =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool CopyInto(int in, int out) {
  static char buffer[kWriteBlock];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    int error = 0;
    if (!WriteAll(out, buffer, static_cast<std::size_t>(got), error)) return false;
  }
}

// A complete copy of the regular file `from` under a new temporary name
// beside `near`, with the same permissions. Empty when it cannot be made.
std::string CopyBeside(const std::string& from, const std::string& near) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::string();
  struct stat info;
  std::string name;
  int out = -1;
  if (::fstat(in, &info) == 0 && S_ISREG(info.st_mode))
    out = CreateTemp(near, info.st_mode & 0777, name);
  if (out < 0) {
    ::close(in);
    return std::string();
  }
  const int slot = RegisterTemp(name);
  bool ok = CopyInto(in, out);
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) ::unlink(name.c_str());
  ForgetTemp(slot);
  return ok ? name : std::string();
}

// A second name for the old list beside the backup: a hard link when the
// file system allows it, else a complete copy.
std::string OldListBeside(const std::string& list, const std::string& backup) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempName(backup, "b");
    if (::link(list.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) break;
  }
  return CopyBeside(list, backup);
}

// Swaps what two names hold. False when the system cannot (an old kernel,
// a file system without the call) or `b` does not exist.
bool Exchange(const std::string& a, const std::string& b) {
#ifdef RENAME_EXCHANGE
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
#else
  (void)a;
  (void)b;
  errno = EINVAL;
  return false;
#endif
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
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = ::fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::int64_t FileSize(int handle) {
  struct stat info;
  if (::fstat(handle, &info) != 0) return 0;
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
  const std::optional<FileId> directory_a = IdOfPath(DirectoryOf(target_a));
  return directory_a && directory_a == IdOfPath(DirectoryOf(target_b));
}

bool BeginList(const std::string& path, PendingList& list, int& error) {
  list = PendingList();
  error = ENOENT;
  if (path.empty()) return false;
  list.target = FollowLinks(path);
  error = ELOOP;
  if (list.target.empty()) return false;
  struct stat info;
  if (::stat(list.target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    error = EISDIR;
    if (S_ISDIR(info.st_mode)) return false;
    // A device or FIFO is written in place; a FIFO with no reader fails at
    // once (ENXIO) instead of waiting for one.
    list.handle = ::open(list.target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (list.handle < 0) {
      error = errno;
      return false;
    }
    ::fcntl(list.handle, F_SETFL, ::fcntl(list.handle, F_GETFL) & ~O_NONBLOCK);
    return true;
  }
  list.old_list = ::stat(list.target.c_str(), &info) == 0;
  list.handle = CreateTemp(list.target, 0666, list.temp);
  if (list.handle < 0) {
    error = errno;
    list.temp.clear();
    return false;
  }
  list.slot = RegisterTemp(list.temp);
  if (list.old_list) {
    // The new list keeps the old one's permissions and, where allowed, owner.
    ::fchmod(list.handle, info.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID));
    if (::fchown(list.handle, info.st_uid, info.st_gid) != 0) {
      // Only the owner's own files, or root, can be given away: keep ours.
    }
  }
  return true;
}

bool CloseList(PendingList& list, int& error) {
  if (list.handle < 0) return true;
  const int result = ::close(list.handle);
  list.handle = -1;
  if (result != 0) {
    error = errno;
    return false;
  }
  return true;
}

CommitOutcome CommitList(PendingList& list, const std::string& backup) {
  if (list.temp.empty()) return CommitOutcome::kDone;  // written in place
  std::string saved;
  if (!backup.empty() && list.old_list && IsRegularFile(list.target)) {
    saved = OldListBeside(list.target, backup);
    if (saved.empty()) {
      AbandonList(list);
      return CommitOutcome::kBackupFailed;
    }
  }
  const int saved_slot = saved.empty() ? -1 : RegisterTemp(saved);
  // The backup first: the old list's second name takes the backup's place,
  // swapped with the older backup, which is removed at once: removed after
  // the list's rename, it would wait for the new list's writing. Only a
  // rename that fails in the directory where the list's temporary file was
  // just made could then find the older backup gone.
  enum class Backup { kNone, kSwapped, kNew, kAfterList } made = Backup::kNone;
  if (!saved.empty()) {
    if (Exchange(saved, backup))
      made = Backup::kSwapped;
    else if (errno == ENOENT && ::rename(saved.c_str(), backup.c_str()) == 0)
      made = Backup::kNew;
    else
      made = Backup::kAfterList;  // no swap here: rename it once the list is in place
  }
  if (made == Backup::kSwapped) ::unlink(saved.c_str());
  if (made != Backup::kAfterList) ForgetTemp(saved_slot);
  // The list is renamed over the old one, not swapped: on ext4 that also
  // starts writing the new list out, so that a crash soon after finds the
  // complete old list or the complete new one under its name.
  if (::rename(list.temp.c_str(), list.target.c_str()) != 0) {
    // The old list's second name goes again: under the backup's name when
    // there was no older backup, else where it waits.
    if (made == Backup::kNew) ::unlink(backup.c_str());
    if (made == Backup::kAfterList) ::unlink(saved.c_str());
    ForgetTemp(saved_slot);
    AbandonList(list);
    return CommitOutcome::kReplaceFailed;
  }
  ForgetTemp(list.slot);
  list.slot = -1;
  list.temp.clear();
  if (made != Backup::kAfterList) return CommitOutcome::kDone;
  if (::rename(saved.c_str(), backup.c_str()) != 0) {
    // Put the old list back: the run fails with everything as it was.
    ::rename(saved.c_str(), list.target.c_str());
    ForgetTemp(saved_slot);
    return CommitOutcome::kBackupFailed;
  }
  // A rename between two names of one file does nothing (another run made
  // the same backup a moment ago): the second name is ours to remove.
  ::unlink(saved.c_str());
  ForgetTemp(saved_slot);
  return CommitOutcome::kDone;
}

void AbandonList(PendingList& list) {
  if (list.handle >= 0) ::close(list.handle);
  list.handle = -1;
  if (!list.temp.empty()) ::unlink(list.temp.c_str());
  ForgetTemp(list.slot);
  list.slot = -1;
  list.temp.clear();
}

void RemoveTemporaryFiles() {
  for (int slot = 0; slot < kTempSlots; ++slot) {
    if (!temp_used[slot]) continue;
    ::unlink(temp_names[slot]);
    temp_used[slot] = 0;
  }
}

bool CanMakeBackup(const std::string& path, int& error) {
  error = ENOENT;
  if (path.empty()) return false;
  struct stat info;
  error = EISDIR;
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
  // The backup's name itself is replaced (a link there included), so its
  // own directory must take a new file.
  if (::access(DirectoryOf(path).c_str(), W_OK | X_OK) == 0) return true;
  error = errno;
  return false;
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void DeleteFile(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace host
