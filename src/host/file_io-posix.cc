// Reading and writing open files on POSIX hosts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/file_io.h"
#include "host/posix_file_io.h"

namespace host {

int OpenForReading(const std::string& path, int& error) {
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

bool ClearNonBlocking(int fd, int& error) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
    return false;
  }
  return true;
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

}  // namespace host
