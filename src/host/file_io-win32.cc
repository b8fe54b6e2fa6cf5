// Reading and writing open files on Windows (win32_host.h).
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>

#include "host/commit_steps.h"
#include "host/crlf_writer.h"
#include "host/file_io.h"
#include "host/win32_host.h"

namespace host {
// Opens files through Win32, accepts only regular ones and wraps the handle in a C runtime
// descriptor, the int the other functions take. Reads and closes use that descriptor, while sizes
// and writes go to the Win32 handle. Failures come back as errno numbers, which ErrorText can
// explain.
int OpenForReading(const std::string& path, int& error) {
  if (path.empty()) {
    error = ENOENT;
    return -1;
  }
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened at all;
  // devices (CON, NUL, COM1) open but are not disk files.
  HANDLE handle = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // A directory gives "access denied" here.
    const DWORD failure = ::GetLastError();
    // The code was saved first, since KindOf may make system calls that replace it.
    error = failure == ERROR_ACCESS_DENIED && KindOf(path) == FileKind::kDirectory ? EISDIR
                                                                                    : ErrnoOf(failure);
    return -1;
  }
  if (KindOfHandle(handle) != FileKind::kRegular) {
    error = EINVAL;
    ::CloseHandle(handle);
    return -1;
  }
  // On success the descriptor owns the handle, so CloseFile releases both; on failure the handle
  // must still be closed here.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    error = EMFILE;
    ::CloseHandle(handle);
  }
  return fd;
}

std::int64_t FileSize(int handle, int& error) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(WinHandleOf(handle), &size)) {
    error = EIO;
    return -1;
  }
  return static_cast<std::int64_t>(size.QuadPart);
}

long ReadSome(int handle, void* buffer, std::size_t size, int& error) {
  // _read returns an int, so a 3 GiB request yields at most 2147483647 bytes and the caller has to
  // read on.
  if (size > INT_MAX) size = INT_MAX;
  // Cleared so that an older error is not reported for this read.
  errno = 0;
  const int got = ::_read(handle, buffer, static_cast<unsigned>(size));
  if (got >= 0) return got;
  error = errno != 0 ? errno : EIO;
  return -1;
}

void CloseFile(int handle) {
  if (handle >= 0) ::_close(handle);
}

bool WriteAll(int handle, const char* data, std::size_t size, int& error) {
  HANDLE file = WinHandleOf(handle);
  if (file == INVALID_HANDLE_VALUE) {
    error = EBADF;
    return false;
  }
  // For standard output a piece is flushed once 4095 bytes are held, as the next byte may need
  // two.
  return WriteTextStreams<4096>(handle, data, size, error,
                                [file](const char* bytes, std::size_t count, int& failure) {
                                  return WriteWholly(file, bytes, count, failure);
                                });
}

}  // namespace host
