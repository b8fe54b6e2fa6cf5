#ifndef ZARLO_TESTS_COMMAND_LINE_MODEL_H_
#define ZARLO_TESTS_COMMAND_LINE_MODEL_H_

// The command-line pass as a sysop's manual states it, written apart from
// the program: every argument upper-cased (a to z only) first, then examined
// by the character at positions 2, 4 and 5 (1-based; past the end matches
// nothing), the value being the text from position 4 on; a later switch
// wins; --help, --version and a '?' in position 2 stop the pass. Each
// argument examined that does nothing meant is noted, with why. The unit
// tests and the command-line fuzzer hold the program to it.

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"

namespace model {

/// What the switches ask for.
struct CommandLine {
  CommandLineAction action = CommandLineAction::kRun;
  unsigned nivel = 65535;
  int request = 0;                     ///< 0 plain list, 1 JFreq, 2 XOR.
  bool backups = true;                 ///< Off after F.
  bool levels = false;                 ///< JFreq's levels, after D.
  std::string list = "\\REQUEST.LST";  ///< The main list's name, after A.
  /// The arguments examined that do nothing meant, by place (1 for the
  /// first after the program's name), in order.
  std::vector<NotedArgument> notes;

  /// True when the program ended its pass with `action` and `settings` (the
  /// settings only matter for a run).
  bool Matches(CommandLineAction got, const RunSettings& settings) const;
};

/// The pass over `args`, the arguments after the program's name.
CommandLine CommandLineOf(const std::vector<std::string>& args);

/// Why the upper-cased argument `arg` does nothing meant; none when it works
/// as a switch or is empty. An N switch with no digit after white space and
/// a sign; an R switch that no test picks; and, for an argument that no
/// switch takes, a help or version word (after any '-' and '/'), a switch
/// typed with its letter first that "/" before it would make work, or no
/// switch at all.
std::optional<ArgumentNote> NoteOf(const std::string& arg);

/// Notes as one text, "(place note)" each, for comparing and showing them.
std::string NotesText(const std::vector<NotedArgument>& notes);

/// The program's own pass (ApplyCommandLine) over `args`, the arguments
/// after the program's name, into `settings`, and its notes into `notes`
/// when given.
CommandLineAction ApplyArgs(const std::vector<std::string>& args, RunSettings& settings,
                            std::vector<NotedArgument>* notes = nullptr);

/// A level as N reads it: leading white space, one optional sign, decimal
/// digits up to the first other character, modulo 65536.
unsigned LevelOf(const std::string& text);

}  // namespace model

#endif  // ZARLO_TESTS_COMMAND_LINE_MODEL_H_
