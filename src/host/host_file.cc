// The parts of the file layer that standard C covers on every host.
#include <cerrno>
#include <cstdio>

#include "host/host_file.h"

namespace host {

bool CloseList(std::FILE* stream) {
  // A write that failed earlier leaves the error flag set (and, with glibc,
  // its bytes in the buffer, so the flush reports the reason again).
  errno = 0;
  const bool ok = std::fflush(stream) == 0 && std::ferror(stream) == 0;
  const int reason = errno != 0 ? errno : EIO;
  if (std::fclose(stream) != 0) return false;
  if (!ok) errno = reason;
  return ok;
}

}  // namespace host
