#ifndef ZARLO_HOST_CRLF_WRITER_H_
#define ZARLO_HOST_CRLF_WRITER_H_

#include <cstddef>

#include "host/file_io.h"

// Standard output and error as text streams on Windows and DOS: each line
// feed goes out as CR LF, to a screen and to a file alike.

namespace host {

/// Writes `size` bytes to `handle` through `write(data, size, error)`: as
/// they are to a file, with each LF as CR LF, in pieces of at most
/// `kBuffer` bytes, to standard output and error. False, with `error` set,
/// when a write fails.
template <std::size_t kBuffer, typename Write>
bool WriteTextStreams(int handle, const char* data, std::size_t size, int& error, Write write) {
  if (handle != kStandardOutput && handle != kStandardError) return write(data, size, error);
  char text[kBuffer];
  std::size_t used = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (used + 2 > sizeof text) {
      if (!write(text, used, error)) return false;
      used = 0;
    }
    if (data[i] == '\n') text[used++] = '\r';
    text[used++] = data[i];
  }
  return write(text, used, error);
}

}  // namespace host

#endif  // ZARLO_HOST_CRLF_WRITER_H_
