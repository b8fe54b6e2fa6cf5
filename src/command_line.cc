/*
 * Turns the program's arguments into changed settings and a verdict on what to do next. A first
 * loop copies and upper-cases the arguments; a second tests each by character position, so a
 * switch's lead character is not checked. Later switches overwrite earlier ones, and a help or
 * version request returns at once with earlier changes kept.
 */
#include "command_line.h"

#include <string>
#include <vector>

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Character at 1-based position `pos`, or NUL beyond the end.
char At(std::string_view arg, std::size_t pos) { return pos <= arg.size() ? arg[pos - 1] : '\0'; }

// The argument's text from its fourth character on (empty when shorter).
std::string_view ValueOf(std::string_view arg) {
  return arg.size() > 3 ? arg.substr(3) : std::string_view();
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// Text without digits gives 0. "70000" wraps to 4464 and "-1" to 65535.
std::uint16_t ParseLevel(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = (value * 10 + static_cast<std::uint32_t>(text[i] - '0')) % 65536u;
  // The outer modulo keeps a negated zero at 0 instead of 65536.
  if (negative) value = (65536u - value) % 65536u;
  return static_cast<std::uint16_t>(value);
}

CommandLineAction ApplyCommandLine(int argc, const char* const* argv, RunSettings& settings) {
  // All arguments are upper-cased before any is examined.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    for (char& c : arg) c = UpperAscii(c);
    args.push_back(std::move(arg));
  }
  for (const std::string& arg : args) {
    if (arg == "--HELP") return CommandLineAction::kShowUsage;
    if (arg == "--VERSION") return CommandLineAction::kShowVersion;
    const char second = At(arg, 2);
    if (second == 'N') settings.nivel = ParseLevel(ValueOf(arg));
    if (second == '?') return CommandLineAction::kShowUsage;
    if (second == 'R') {
      if (At(arg, 4) == 'X') settings.request = kTargetXor;
      if (At(arg, 4) == 'J') settings.request = kTargetJfreq;
      if (At(arg, 4) == 'P') settings.request = kTargetPlain;
      // Tested last, so a D in fifth place overrides the fourth character: "/R:XD" ends as
      // kTargetPlain.
      if (At(arg, 5) == 'D') settings.request = kTargetPlain;
    }
    if (second == 'D') settings.nivel_jfreq = 1;
    if (second == 'F') settings.NoBak = 0;
    // The value is stored upper-cased; "/A" alone stores an empty string.
    if (second == 'A') settings.FreqSalida = std::string(ValueOf(arg));
  }
  return CommandLineAction::kRun;
}
