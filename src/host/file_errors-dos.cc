// The DOS host's open of the area file with the reason it failed: the call
// of host_file-dos.cc, then the error of the last DOS call that failed in
// it. A refusal of the host's own, with no failed call (a device as the
// area file), reads as DOS's "access denied", what DOS answers when a
// device is opened where a file must be.
#include "dos.h"
#include "host/host_file.h"

namespace host {

// In host_file-dos.cc.
int OpenAreaFile(const std::string& path);

int OpenAreaFile(const std::string& path, int& error) {
  constexpr int kFileNotFound = 0x02;
  constexpr int kAccessDenied = 0x05;
  dos::ClearLastError();
  const int handle = OpenAreaFile(path);
  if (handle >= 0) return handle;
  const int last = dos::LastError();
  error = path.empty() ? kFileNotFound : last != 0 ? last : kAccessDenied;
  return -1;
}

}  // namespace host
