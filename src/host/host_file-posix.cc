// Files on POSIX hosts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/host_file.h"

namespace host {
namespace {

constexpr std::size_t kStreamBuffer = 1 << 16;

FileId IdOf(const struct stat& info) {
  return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::FILE* WithBuffer(std::FILE* stream) {
  if (stream != nullptr) std::setvbuf(stream, nullptr, _IOFBF, kStreamBuffer);
  return stream;
}

// Copies `from` into a new file `to` (an old `to` is deleted first, so a link
// there is replaced rather than written through).
bool CopyFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info;
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    return false;
  }
  struct stat old;
  if (::lstat(to.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode) || ::unlink(to.c_str()) != 0) {
      ::close(in);
      return false;
    }
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        ok = false;
        break;
      }
      done += put;
    }
    if (!ok) break;
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) ::unlink(to.c_str());
  return ok;
}

}  // namespace

std::FILE* OpenAreaFile(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from stalling the open; only regular files pass.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* stream = ::fdopen(fd, "rb");
  if (stream == nullptr) ::close(fd);
  return WithBuffer(stream);
}

std::int64_t StreamSize(std::FILE* stream) {
  struct stat info;
  if (::fstat(::fileno(stream), &info) != 0) return 0;
  return static_cast<std::int64_t>(info.st_size);
}

std::optional<FileId> IdOfStream(std::FILE* stream) {
  struct stat info;
  if (::fstat(::fileno(stream), &info) != 0) return std::nullopt;
  return IdOf(info);
}

std::optional<FileId> IdOfPath(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdOf(info);
}

std::FILE* CreateList(const std::string& path) {
  return WithBuffer(std::fopen(path.c_str(), "wb"));
}

void DeleteFile(const std::string& path) { ::unlink(path.c_str()); }

BackupOutcome SaveBackup(const std::string& from, const std::string& to) {
  struct stat info;
  if (::stat(from.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return BackupOutcome::kNothingToSave;
  // A backup name that is the list itself would leave no copy once the list
  // is emptied.
  struct stat target;
  if (::stat(to.c_str(), &target) == 0 && IdOf(target) == IdOf(info)) return BackupOutcome::kFailed;
  if (::rename(from.c_str(), to.c_str()) == 0) return BackupOutcome::kSaved;
  if (errno == EXDEV && CopyFile(from, to)) return BackupOutcome::kSaved;
  return BackupOutcome::kFailed;
}

}  // namespace host
