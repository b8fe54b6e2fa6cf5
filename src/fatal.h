#ifndef ZARLO_FATAL_H_
#define ZARLO_FATAL_H_

#include <string>

/// The conditions that end a run early.
enum class Failure {
  kNoProBoardDirectory,  ///< Neither PB nor PROBOARD is set.
  kNoJfreqDirectory,     ///< The JFreq target without JFREQ.
  kInputMissing,         ///< The area file cannot be opened; `path` names it.
  kReadError,            ///< The area file cannot be read; `path` names it.
  kCannotCreate,         ///< An output or its backup cannot be made; `path` names it.
  kWriteError,           ///< A list could not be written in full; `path` names it.
};

/// Clears the screen, shows the failure's texts and ends the process with
/// status 1. A failure that names a file keeps its text on standard output
/// and also writes one line on standard error with `path` (the DOS path as
/// given) and `reason`: the system's explanation (host::ErrorText of the
/// failing call's error) or one of the program's own (texts::kReason...).
/// A null or empty reason is shown as the host's text for an I/O error.
[[noreturn]] void Fatal(Failure failure, const std::string& path = std::string(),
                        const char* reason = nullptr);

/// Fatal's texts alone, for a failure whose end comes after more is said.
void ShowFailure(Failure failure, const std::string& path, const char* reason);

/// Fatal's end alone: no temporary file stays, standard output is flushed,
/// and the process ends with status 1.
[[noreturn]] void EndFailedRun();

#endif  // ZARLO_FATAL_H_
