#ifndef ZARLO_SCREENS_H_
#define ZARLO_SCREENS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "version.h"

// Every console text besides the echo of area names. Standard output is the
// run's own block (output.h); texts for the direct console flush it first.

/// Program name and version shown on the usage screen and by --version.
constexpr char kProgramName[] = "ZARLO";
constexpr char kProgramVersion[] = ZARLO_VERSION;

/// Shows the usage screen on standard output. Returns 0.
int Uso();

/// Shows the environment-error line for variable `i` (1 "PB", 2 "JFREQ") on
/// the direct console in bright white on red, then the usage screen. Returns 0.
int UsoError(int i);

/// Shows the closing summary for the level limit `nivel`. Returns 0.
int fin(std::uint16_t nivel);

/// Clears the screen, after what standard output holds has been shown.
void ClearScreen();

/// Prints the program name, a space, the version and a newline on standard
/// output.
void ShowVersion();

/// Prints the input-missing text for the area file `path` on standard output.
void ShowInputMissing(const std::string& path);

/// Prints the cannot-create text for the output file `path` on standard output.
void ShowCannotCreate(const std::string& path);

/// Prints a failure's reason line on standard error: `text` (a catalogue
/// text with "%s" for the path, then "%s" for the reason) with `path` and
/// `reason`; where the host maps DOS paths, the reason names the host file
/// first ("/srv/bbs/c/REQUEST.LST: Permission denied"), or, for a drive
/// that nothing maps, is the variable to set.
void ShowReason(const char* text, const std::string& path, const char* reason);

/// Keeps the command line's notes on `argv` for ShowArgumentNotes.
void HoldArgumentNotes(std::vector<NotedArgument> notes, const char* const* argv);

/// Shows the held notes on standard error, once, as the run's last texts,
/// so that no clearing of the screen hides them: a line feed that ends the
/// screen's line, then one line per argument, naming it as typed.
void ShowArgumentNotes();

/// Prints the text for a failed write on standard output, with the system's
/// reason, on standard error.
void ShowStdoutError(const char* reason);

/// The same, for a run whose new lists are in place all the same.
void ShowStdoutErrorListsKept(const char* reason);

/// Prints on standard error that the old file of the output `path` could
/// not be put back and stands whole as the host file `kept`.
void ShowRestoreError(const std::string& path, const std::string& kept);

#endif  // ZARLO_SCREENS_H_
