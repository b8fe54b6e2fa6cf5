// The process on Windows.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <cstdlib>

#include "host/host_file.h"
#include "host/process.h"

namespace host {
namespace {

BOOL WINAPI OnConsoleInterrupt(DWORD) {
  RemoveTemporaryFiles();
  return FALSE;
}

}  // namespace

void PrepareStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::_get_osfhandle(fd) != -1) continue;
    const int opened = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::_dup2(opened, fd);
      ::_close(opened);
    }
  }
  // Standard output is a text stream: LF becomes CR LF.
  ::_setmode(kStandardOutput, _O_TEXT);
  ::SetConsoleCtrlHandler(OnConsoleInterrupt, TRUE);
}

void ExitProcess(int status) { std::exit(status); }

}  // namespace host
