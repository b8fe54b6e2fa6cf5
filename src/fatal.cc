#include "fatal.h"

#include "host/host_file.h"
#include "host/process.h"
#include "output.h"
#include "screens.h"

void Fatal(Failure failure, const std::string& path, const char* reason) {
  // Whatever ends the run, no temporary file of it stays behind and every
  // list keeps what it held.
  host::RemoveTemporaryFiles();
  ClearScreen();
  switch (failure) {
    case Failure::kNoProBoardDirectory:
      UsoError(1);
      break;
    case Failure::kNoJfreqDirectory:
      UsoError(2);
      break;
    case Failure::kInputMissing:
      ShowInputMissing(path);
      UsoError(1);
      break;
    case Failure::kCannotCreate:
      ShowCannotCreate(path);
      // The system's reason, where there is one, as a write error gives it.
      if (*reason != '\0') ShowWriteError(path, reason);
      break;
    case Failure::kWriteError:
      ShowWriteError(path, reason);
      break;
  }
  StandardOutput().Flush();
  host::ExitProcess(1);
}
