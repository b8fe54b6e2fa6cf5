/*
 * Works out from raw arguments which action and settings a command line should give, so that a
 * result of ApplyCommandLine can be compared with it. CommandLineOf upper-cases each argument,
 * asks NoteOf whether it is worth a note, then applies its switch to a CommandLine. Matches checks
 * that expectation against the settings that ApplyArgs had the program fill in. NoteOf and
 * SkippedNote call each other, one level deep at most.
 */
#include "command_line_model.h"

#include <algorithm>
#include <cstring>

namespace model {

namespace {

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The character at 1-based `position`, NUL past the end.
char At(const std::string& arg, std::size_t position) {
  return position <= arg.size() ? arg[position - 1] : '\0';
}

bool Space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// strchr also finds the terminating NUL of `set`, so without the first test a position past the
// end would match every set.
bool OneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// An N switch's value holds a number: a digit after white space and a sign.
bool HasNumber(const std::string& value) {
  std::size_t i = 0;
  while (i < value.size() && Space(value[i])) ++i;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
  return i < value.size() && value[i] >= '0' && value[i] <= '9';
}

// The note of an argument that no switch takes.
ArgumentNote SkippedNote(const std::string& arg) {
  // An argument made only of '-' and '/' gives npos, which min clamps to the size; substr then
  // returns an empty word instead of throwing.
  const std::string word = arg.substr(std::min(arg.find_first_not_of("-/"), arg.size()));
  if (word == "H" || word == "HELP" || word == "?") return ArgumentNote::kHelpWord;
  if (word == "V" || word == "VERSION") return ArgumentNote::kVersionWord;
  const char second = At(arg, 2);
  const bool letter_or_digit = (second >= 'A' && second <= 'Z') || (second >= '0' && second <= '9');
  // "D" is retried as "/D", which works, so it gets kLetterFirst; "DIR" is ruled out by its second
  // letter. The retry has one of these letters in position 2, so it cannot come back here.
  if (OneOf(At(arg, 1), "NRDFA?") && !letter_or_digit && !NoteOf("/" + arg)) return ArgumentNote::kLetterFirst;
  return ArgumentNote::kNotASwitch;
}

}  // namespace

std::optional<ArgumentNote> NoteOf(const std::string& arg) {
  if (arg.empty()) return std::nullopt;
  switch (At(arg, 2)) {
    case 'N':
      if (HasNumber(arg.size() >= 4 ? arg.substr(3) : std::string())) return std::nullopt;
      return ArgumentNote::kNoLevel;
    case 'R':
      if (OneOf(At(arg, 4), "XJP") || At(arg, 5) == 'D') return std::nullopt;
      return ArgumentNote::kUnknownTarget;
    default:
      if (OneOf(At(arg, 2), "?DFA")) return std::nullopt;
      return SkippedNote(arg);
  }
}

std::string NotesText(const std::vector<NotedArgument>& notes) {
  std::string text;
  for (const NotedArgument& noted : notes)
    text += "(" + std::to_string(noted.index) + " " + std::to_string(static_cast<int>(noted.note)) + ")";
  return text;
}

bool CommandLine::Matches(CommandLineAction got, const RunSettings& settings) const {
  if (got != action) return false;
  // For help or version the action alone decides, and the settings are not compared.
  return action != CommandLineAction::kRun ||
         (settings.nivel == nivel && settings.request == request && BackupsOn(settings) == backups &&
          (settings.nivel_jfreq != 0) == levels && settings.FreqSalida == list);
}

CommandLineAction ApplyArgs(const std::vector<std::string>& args, RunSettings& settings,
                            std::vector<NotedArgument>* notes) {
  // The array borrows the strings' buffers, so `args` must outlive it. The count passed below
  // includes the program's name but not the closing null.
  std::vector<const char*> argv = {"zarlo"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  return ApplyCommandLine(static_cast<int>(args.size() + 1), argv.data(), settings, notes);
}

unsigned LevelOf(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && Space(text[i])) ++i;
  bool minus = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
  unsigned value = 0;
  // Reducing at every digit keeps long numbers from overflowing: "65537" gives 1, and "-1" ends as
  // 65535.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    value = (value * 10 + static_cast<unsigned>(text[i++] - '0')) % 65536;
  return minus ? (65536 - value) % 65536 : value;
}

CommandLine CommandLineOf(const std::vector<std::string>& args) {
  CommandLine m;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string arg = Upper(args[i]);
    // Returning here keeps the switches and notes gathered so far, while the stopping argument
    // itself gets no note.
    if (arg == "--HELP" || At(arg, 2) == '?') return m.action = CommandLineAction::kShowUsage, m;
    if (arg == "--VERSION") return m.action = CommandLineAction::kShowVersion, m;
    if (const std::optional<ArgumentNote> note = NoteOf(arg)) m.notes.push_back({static_cast<int>(i) + 1, *note});
    const std::string value = arg.size() >= 4 ? arg.substr(3) : std::string();
    switch (At(arg, 2)) {
      // Without digits this still sets 0, replacing the default or an earlier level, even though
      // the argument is noted.
      case 'N': m.nivel = LevelOf(value); break;
      case 'R':
        if (At(arg, 4) == 'X') m.request = 2;
        if (At(arg, 4) == 'J') m.request = 1;
        // Tested last, so a 'D' in position 5 overrides the letter before it: "/R:XD" sets 2, then
        // 0.
        if (At(arg, 4) == 'P' || At(arg, 5) == 'D') m.request = 0;
        break;
      case 'D': m.levels = true; break;
      case 'F': m.backups = false; break;
      case 'A': m.list = value; break;
      default: break;
    }
  }
  return m;
}

}  // namespace model
