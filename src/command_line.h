#ifndef ZARLO_COMMAND_LINE_H_
#define ZARLO_COMMAND_LINE_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "run_settings.h"

/// What the command line asks for once every switch has been applied.
enum class CommandLineAction {
  kRun,          ///< Go on with the run.
  kShowUsage,    ///< /? or --help: clear the screen, show the usage screen, status 0.
  kShowVersion,  ///< --version: print the name and version, status 0.
};

/// Why an argument the pass examined does nothing the sysop may have meant;
/// each such argument is named on standard error.
enum class ArgumentNote {
  kNotASwitch,     ///< Skipped: under two characters, or no switch's letter second.
  kLetterFirst,    ///< Skipped, but with "/" before it it would work ("A=X" for "/A=X").
  kHelpWord,       ///< Skipped: -h, -help, what other tools answer with help (/? here).
  kVersionWord,    ///< Skipped: -v, -version, what other tools answer with their version.
  kUnknownTarget,  ///< An R switch whose processor name sets no target.
  kNoLevel,        ///< An N switch whose value holds no number: the level is 0.
};

/// An argument the pass noted: its place in argv and why.
struct NotedArgument {
  int index;
  ArgumentNote note;
};

/// Applies the switches of `argv[1..argc)` to `settings`. Every argument is
/// upper-cased first; a switch is known by its second character and its value
/// starts at the fourth. Unknown arguments are ignored. A usage or version
/// request stops the pass; the switches before it then do not matter. With
/// `notes`, each examined argument that does nothing meant is added to it
/// (empty arguments never are).
CommandLineAction ApplyCommandLine(int argc, const char* const* argv, RunSettings& settings,
                                   std::vector<NotedArgument>* notes = nullptr);

/// Reads a level the way the N switch does: leading white space, one optional
/// sign, decimal digits up to the first non-digit, kept modulo 65536.
std::uint16_t ParseLevel(std::string_view text);

#endif  // ZARLO_COMMAND_LINE_H_
