// Preloaded into the program by the fault-injection tests (LD_PRELOAD) to
// make reading one file fail as a failing disk does: once
// ZARLO_FAIL_READ_AFTER reads of the file named by ZARLO_FAIL_READ_PATH have
// succeeded, every further read(2) of it returns -1 with EIO, or with the
// error number ZARLO_FAIL_READ_ERRNO gives. With
// ZARLO_READ_PIECE set, each read of it returns at most that many bytes, as
// a network file system may, so the failure can come in the middle of a
// block the program is gathering. Other files and descriptors read as
// usual. The file is recognised by its identity, so any name or descriptor
// of it counts.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

struct Target {
  bool known = false;
  bool wanted = false;
  dev_t device = 0;
  ino_t inode = 0;
  long allowed = 0;  // reads that still succeed
  int error = EIO;   // what the failing reads give
  size_t piece = 0;  // the most one read returns; 0 for no limit
};

Target& TheTarget() {
  static Target target;
  if (!target.known) {
    target.known = true;
    const char* path = std::getenv("ZARLO_FAIL_READ_PATH");
    const char* after = std::getenv("ZARLO_FAIL_READ_AFTER");
    struct stat info;
    if (path != nullptr && after != nullptr && ::stat(path, &info) == 0) {
      target.wanted = true;
      target.device = info.st_dev;
      target.inode = info.st_ino;
      target.allowed = std::strtol(after, nullptr, 10);
      if (const char* error = std::getenv("ZARLO_FAIL_READ_ERRNO"))
        target.error = static_cast<int>(std::strtol(error, nullptr, 10));
      const char* piece = std::getenv("ZARLO_READ_PIECE");
      if (piece != nullptr) target.piece = std::strtoul(piece, nullptr, 10);
    }
  }
  return target;
}

bool IsTarget(int fd) {
  const Target& target = TheTarget();
  struct stat info;
  return target.wanted && ::fstat(fd, &info) == 0 && info.st_dev == target.device &&
         info.st_ino == target.inode;
}

ssize_t RealRead(int fd, void* buffer, size_t size) {
  return static_cast<ssize_t>(::syscall(SYS_read, fd, buffer, size));
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  if (!IsTarget(fd)) return RealRead(fd, buffer, size);
  Target& target = TheTarget();
  if (target.allowed == 0) {
    errno = target.error;
    return -1;
  }
  --target.allowed;
  if (target.piece > 0 && size > target.piece) size = target.piece;
  return RealRead(fd, buffer, size);
}

// The fortified form a build with _FORTIFY_SOURCE may call instead.
extern "C" ssize_t __read_chk(int fd, void* buffer, size_t size, size_t buffer_size) {
  if (size > buffer_size) std::abort();
  return read(fd, buffer, size);
}
