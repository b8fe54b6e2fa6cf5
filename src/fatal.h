#ifndef ZARLO_FATAL_H_
#define ZARLO_FATAL_H_

#include <string>

/// The conditions that end a run early.
enum class Failure {
  kNoProBoardDirectory,  ///< Neither PB nor PROBOARD is set.
  kNoJfreqDirectory,     ///< The JFreq target without JFREQ.
  kInputMissing,         ///< The area file cannot be opened or read; `path` names it.
  kCannotCreate,         ///< An output or its backup cannot be made; `path` names it.
  kWriteError,           ///< A list could not be written in full; `path` names it.
};

/// Clears the screen, shows the failure's texts and ends the process with
/// status 1. `reason` is the system's explanation for a write error, or for
/// an output or backup that could not be made (shown when not empty).
[[noreturn]] void Fatal(Failure failure, const std::string& path = std::string(),
                        const char* reason = "");

#endif  // ZARLO_FATAL_H_
