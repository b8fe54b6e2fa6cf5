// The process on Windows.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdlib>

#include "host/file_io.h"
#include "host/process.h"

namespace host {

void PrepareStandardStreams() {
  // A stream the process was given no handle for reads -1, or -2 where the
  // C runtime marks a standard stream without one (a program started with
  // no console and no redirection), or a null handle: each becomes NUL.
  for (int fd = 0; fd <= 2; ++fd) {
    const intptr_t handle = ::_get_osfhandle(fd);
    if (handle != -1 && handle != -2 && handle != 0) continue;
    const int opened = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::_dup2(opened, fd);
      ::_close(opened);
    }
  }
  // Standard output is a text stream: LF becomes CR LF.
  ::_setmode(kStandardOutput, _O_TEXT);
}

void ExitProcess(int status) { std::exit(status); }

}  // namespace host
