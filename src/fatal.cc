#include "fatal.h"

#include <cstdio>
#include <cstdlib>

#include "host/console.h"
#include "screens.h"

void Fatal(Failure failure, const std::string& path, const char* reason) {
  host::ConsoleClearScreen();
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
      break;
    case Failure::kWriteError:
      ShowWriteError(path, reason);
      break;
  }
  // exit() flushes and closes every stream still open.
  std::exit(1);
}
