/*
 * Turns a failure into texts on a cleared screen and an exit with status 1. Fatal chains the two
 * halves, ShowFailure and EndFailedRun, which can also be called apart when more must be said in
 * between.
 */
#include "fatal.h"

#include "host/file_io.h"
#include "host/interrupts.h"
#include "host/process.h"
#include "output.h"
#include "screens.h"
#include "texts/texts.h"

void Fatal(Failure failure, const std::string& path, const char* reason) {
  // Whatever ends the run, no temporary file of it stays behind and every
  // list keeps what it held.
  host::RemoveTemporaryFiles();
  ShowFailure(failure, path, reason);
  EndFailedRun();
}

void ShowFailure(Failure failure, const std::string& path, const char* reason) {
  // The null test has to come first, because the second test reads through the pointer.
  if (reason == nullptr || *reason == '\0') reason = host::ErrorText(0);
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
      ShowReason(texts::kOpenError, path, reason);
      UsoError(1);
      break;
    case Failure::kReadError:
      ShowInputMissing(path);
      ShowReason(texts::kReadError, path, reason);
      UsoError(1);
      break;
    case Failure::kCannotCreate:
      ShowCannotCreate(path);
      ShowReason(texts::kCreateError, path, reason);
      break;
    // Only the reason line is shown here, with no screen text before it.
    case Failure::kWriteError:
      ShowReason(texts::kWriteError, path, reason);
      break;
  }
}

void EndFailedRun() {
  // Needed for callers that reach this without Fatal, which has already done it once.
  host::RemoveTemporaryFiles();
  // Flushed before the notes so that buffered screen text goes out ahead of them.
  StandardOutput().Flush();
  ShowArgumentNotes();
  host::ExitProcess(1);
}
