#ifndef ZARLO_HOST_FILE_IO_H_
#define ZARLO_HOST_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <string>

// Reading and writing open files on the host, named by host paths (see
// ResolveDosPath), through plain handles: the core does its own buffering in
// blocks of the sizes below and hands whole blocks to the host. A call that
// fails sets `error` to the system's reason, for ErrorText.

namespace host {

/// Standard output's and standard error's handles; the host makes them text
/// streams where the platform wants CR LF line ends.
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

/// Bytes the core reads from a file per call, and gathers before each write
/// of a list or of standard output: what the host affords. The DOS program
/// shares one 64 KB segment with its data; elsewhere large blocks mean few
/// system calls, with memory flat in the file's size.
#ifdef ZARLO_HOST_DOS
constexpr std::size_t kReadBlockBytes = 4096;
constexpr std::size_t kWriteBlockBytes = 1024;
#else
constexpr std::size_t kReadBlockBytes = 1 << 18;
constexpr std::size_t kWriteBlockBytes = 1 << 17;
#endif

/// Opens a regular file for binary reading. Returns -1, with `error` set,
/// when it is missing, unreadable or not a regular file.
int OpenForReading(const std::string& path, int& error);

/// Size in bytes of an open file; -1, with `error` set, when the system
/// cannot tell it.
std::int64_t FileSize(int handle, int& error);

/// Reads up to `size` bytes. Returns the count (0 at the end of the file),
/// or -1 with `error` set.
long ReadSome(int handle, void* buffer, std::size_t size, int& error);

/// Closes a handle opened for reading.
void CloseFile(int handle);

/// Writes all `size` bytes. False, with `error` set, when any write fails.
bool WriteAll(int handle, const char* data, std::size_t size, int& error);

/// The system's explanation of `error`; an I/O error's text for 0, so a
/// failure is never explained as success.
const char* ErrorText(int error);

}  // namespace host

#endif  // ZARLO_HOST_FILE_IO_H_
