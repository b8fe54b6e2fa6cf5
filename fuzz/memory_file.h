#ifndef ZARLO_FUZZ_MEMORY_FILE_H_
#define ZARLO_FUZZ_MEMORY_FILE_H_

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "fuzz_check.h"

/// A file in memory whose bytes can be read back: what the fuzz targets
/// hand the scan as the area file and as each list.
struct MemoryFile {
  int fd = ::memfd_create("zarlo-fuzz", 0);
  MemoryFile() = default;
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() {
    if (fd >= 0) ::close(fd);
  }
  std::string Text() const {
    std::string text(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    if (!text.empty())
      FUZZ_CHECK(::pread(fd, &text[0], text.size(), 0) == static_cast<ssize_t>(text.size()));
    return text;
  }
};

#endif  // ZARLO_FUZZ_MEMORY_FILE_H_
