// The DOS host's file calls that report why they failed: each runs the call
// of host_file-dos.cc and takes the error of the last DOS call that failed
// in it. A refusal of the host's own, with no failed call (a directory where
// a file must go, a device as the area file), reads as DOS's "access denied",
// what DOS answers when such a name is opened or created as a file.
#include "dos.h"
#include "host/host_file.h"

namespace host {

// In host_file-dos.cc.
int OpenAreaFile(const std::string& path);
bool BeginList(const std::string& path, PendingList& list);
bool CanMakeBackup(const std::string& path);

namespace {

constexpr int kFileNotFound = 0x02;
constexpr int kAccessDenied = 0x05;

// Out of line: the segment is small.
__attribute__((noinline)) int FailedCallError(const std::string& path) {
  if (path.empty()) return kFileNotFound;  // a name that names no file
  const int error = dos::LastError();
  return error != 0 ? error : kAccessDenied;
}

}  // namespace

int OpenAreaFile(const std::string& path, int& error) {
  dos::ClearLastError();
  const int handle = OpenAreaFile(path);
  if (handle < 0) error = FailedCallError(path);
  return handle;
}

bool BeginList(const std::string& path, PendingList& list, int& error) {
  dos::ClearLastError();
  if (BeginList(path, list)) return true;
  error = FailedCallError(path);
  return false;
}

bool CanMakeBackup(const std::string& path, int& error) {
  dos::ClearLastError();
  if (CanMakeBackup(path)) return true;
  error = FailedCallError(path);
  return false;
}

}  // namespace host
