// Reading and writing open files on DOS, through INT 21h handles.
#include "host/crlf_writer.h"
#include "host/dos_host.h"
#include "host/file_io.h"

namespace host {

int OpenForReading(const std::string& path, int& error) {
  if (path.empty()) {
    error = kFileNotFound;
    return -1;
  }
  dos::Registers r;
  r.ax = 0x3D00;  // read only
  r.dx = dos::Near(path.c_str());
  if (!Call(r, &error)) return -1;
  const int handle = r.ax;
  // A device where a file must be: what DOS itself answers then.
  if (IsDevice(handle)) {
    Close(handle);
    error = kAccessDenied;
    return -1;
  }
  OpenName(handle) = TrueName(path);
  return handle;
}

std::int64_t FileSize(int handle, int& error) {
  // Where the file is now, its end, and back.
  dos::Registers r;
  r.ax = 0x4201;
  r.bx = static_cast<uint16_t>(handle);
  if (!Call(r, &error)) return -1;
  const uint16_t here_high = r.dx, here_low = r.ax;
  r = dos::Registers();
  r.ax = 0x4202;
  r.bx = static_cast<uint16_t>(handle);
  if (!Call(r, &error)) return -1;
  const std::int64_t size = (static_cast<std::int64_t>(r.dx) << 16) | r.ax;
  r = dos::Registers();
  r.ax = 0x4200;
  r.bx = static_cast<uint16_t>(handle);
  r.cx = here_high;
  r.dx = here_low;
  Call(r);
  return size;
}

long ReadSome(int handle, void* buffer, std::size_t size, int& error) {
  dos::Registers r;
  r.ax = 0x3F00;
  r.bx = static_cast<uint16_t>(handle);
  r.cx = size > 0x8000 ? 0x8000 : static_cast<uint16_t>(size);
  r.dx = dos::Near(buffer);
  if (!Call(r, &error)) return -1;
  return r.ax;
}

// Forgotten once closed: the end of the run closes what is still open,
// after a Ctrl-C on entry to the close too.
void CloseFile(int handle) {
  if (handle >= 0 && Close(handle)) OpenName(handle).clear();
}

bool WriteAll(int handle, const char* data, std::size_t size, int& error) {
  return WriteTextStreams<256>(handle, data, size, error,
                               [handle](const char* bytes, std::size_t count, int& failure) {
                                 return WriteRaw(handle, bytes, count, failure);
                               });
}

}  // namespace host
