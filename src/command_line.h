#ifndef ZARLO_COMMAND_LINE_H_
#define ZARLO_COMMAND_LINE_H_

#include <cstdint>
#include <string_view>

#include "run_settings.h"

/// What the command line asks for once every switch has been applied.
enum class CommandLineAction {
  kRun,          ///< Go on with the run.
  kShowUsage,    ///< /? or --help: clear the screen, show the usage screen, status 0.
  kShowVersion,  ///< --version: print the name and version, status 0.
};

/// Applies the switches of `argv[1..argc)` to `settings`. Every argument is
/// upper-cased first; a switch is known by its second character and its value
/// starts at the fourth. Unknown arguments are ignored. A usage or version
/// request stops the pass; the switches before it then do not matter.
CommandLineAction ApplyCommandLine(int argc, const char* const* argv, RunSettings& settings);

/// Reads a level the way the N switch does: leading white space, one optional
/// sign, decimal digits up to the first non-digit, kept modulo 65536.
std::uint16_t ParseLevel(std::string_view text);

#endif  // ZARLO_COMMAND_LINE_H_
