#ifndef ZARLO_HOST_POSIX_FILE_IO_H_
#define ZARLO_HOST_POSIX_FILE_IO_H_

// Open files on POSIX, for the POSIX host files (file_io-posix.cc).

namespace host {

/// Makes reads and writes on `fd` wait again once it was opened with
/// O_NONBLOCK (so that a FIFO could not stall the open). False, with the
/// reason, where the flags cannot be read or set: a failed F_GETFL must not
/// set flags of its own.
bool ClearNonBlocking(int fd, int& error);

}  // namespace host

#endif  // ZARLO_HOST_POSIX_FILE_IO_H_
