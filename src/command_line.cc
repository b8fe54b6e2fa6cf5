#include "command_line.h"

#include <optional>
#include <string>

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Character at 1-based position `pos`, or NUL beyond the end.
char At(std::string_view arg, std::size_t pos) { return pos <= arg.size() ? arg[pos - 1] : '\0'; }

// The argument's text from its fourth character on (empty when shorter).
std::string_view ValueOf(std::string_view arg) {
  return arg.size() > 3 ? arg.substr(3) : std::string_view();
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// For upper-cased text.
bool IsLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || IsDigit(c); }

// Where a level's digits would start: after leading white space and one sign.
std::size_t LevelDigitsStart(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  return i;
}

bool HasLevelNumber(std::string_view text) {
  const std::size_t start = LevelDigitsStart(text);
  return start < text.size() && IsDigit(text[start]);
}

// An R switch's name sets a target when one of the pass's tests matches it.
bool SetsTarget(std::string_view arg) {
  const char fourth = At(arg, 4);
  return fourth == 'X' || fourth == 'J' || fourth == 'P' || At(arg, 5) == 'D';
}

std::optional<ArgumentNote> NoteOf(std::string_view arg);

// What a skipped argument most likely meant: a help or version word of
// other tools, or a switch typed with its letter first.
ArgumentNote SkippedNote(std::string_view arg) {
  std::string_view word = arg;
  while (!word.empty() && (word.front() == '-' || word.front() == '/')) word.remove_prefix(1);
  if (word == "H" || word == "HELP" || word == "?") return ArgumentNote::kHelpWord;
  if (word == "V" || word == "VERSION") return ArgumentNote::kVersionWord;
  // "A=FILE" is "/A=FILE" with the letter first; "DEBUG" is no "/DEBUG".
  const char first = At(arg, 1);
  const bool letter = first == 'N' || first == '?' || first == 'R' || first == 'D' ||
                      first == 'F' || first == 'A';
  if (letter && !IsLetterOrDigit(At(arg, 2)) && !NoteOf("/" + std::string(arg)))
    return ArgumentNote::kLetterFirst;
  return ArgumentNote::kNotASwitch;
}

// Why an upper-cased, non-empty argument does nothing meant; nothing when
// it works as a switch.
std::optional<ArgumentNote> NoteOf(std::string_view arg) {
  switch (At(arg, 2)) {
    case 'N':
      if (!HasLevelNumber(ValueOf(arg))) return ArgumentNote::kNoLevel;
      return std::nullopt;
    case 'R':
      if (!SetsTarget(arg)) return ArgumentNote::kUnknownTarget;
      return std::nullopt;
    case '?':
    case 'D':
    case 'F':
    case 'A':
      return std::nullopt;
    default:
      return SkippedNote(arg);
  }
}

}  // namespace

std::uint16_t ParseLevel(std::string_view text) {
  std::size_t i = LevelDigitsStart(text);
  const bool negative = i > 0 && text[i - 1] == '-';
  std::uint32_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i)
    value = (value * 10 + static_cast<std::uint32_t>(text[i] - '0')) % 65536u;
  if (negative) value = (65536u - value) % 65536u;
  return static_cast<std::uint16_t>(value);
}

CommandLineAction ApplyCommandLine(int argc, const char* const* argv, RunSettings& settings,
                                   std::vector<NotedArgument>* notes) {
  // All arguments are upper-cased before any is examined.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    for (char& c : arg) c = UpperAscii(c);
    args.push_back(std::move(arg));
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--HELP") return CommandLineAction::kShowUsage;
    if (arg == "--VERSION") return CommandLineAction::kShowVersion;
    if (notes != nullptr && !arg.empty()) {
      if (const std::optional<ArgumentNote> note = NoteOf(arg))
        notes->push_back({static_cast<int>(i) + 1, *note});
    }
    const char second = At(arg, 2);
    if (second == 'N') settings.nivel = ParseLevel(ValueOf(arg));
    if (second == '?') return CommandLineAction::kShowUsage;
    if (second == 'R') {
      if (At(arg, 4) == 'X') settings.request = kTargetXor;
      if (At(arg, 4) == 'J') settings.request = kTargetJfreq;
      if (At(arg, 4) == 'P') settings.request = kTargetPlain;
      if (At(arg, 5) == 'D') settings.request = kTargetPlain;
    }
    if (second == 'D') settings.nivel_jfreq = 1;
    if (second == 'F') settings.NoBak = 0;
    if (second == 'A') settings.FreqSalida = std::string(ValueOf(arg));
  }
  return CommandLineAction::kRun;
}
