#include "command_line_model.h"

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

}  // namespace

bool CommandLine::Matches(CommandLineAction got, const RunSettings& settings) const {
  if (got != action) return false;
  return action != CommandLineAction::kRun ||
         (settings.nivel == nivel && settings.request == request && (settings.NoBak != 0) == backups &&
          (settings.nivel_jfreq != 0) == levels && settings.FreqSalida == list);
}

CommandLineAction ApplyArgs(const std::vector<std::string>& args, RunSettings& settings) {
  std::vector<const char*> argv = {"zarlo"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  return ApplyCommandLine(static_cast<int>(args.size() + 1), argv.data(), settings);
}

unsigned LevelOf(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && Space(text[i])) ++i;
  bool minus = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
  unsigned value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    value = (value * 10 + static_cast<unsigned>(text[i++] - '0')) % 65536;
  return minus ? (65536 - value) % 65536 : value;
}

CommandLine CommandLineOf(const std::vector<std::string>& args) {
  CommandLine m;
  for (const std::string& given : args) {
    const std::string arg = Upper(given);
    if (arg == "--HELP" || At(arg, 2) == '?') return m.action = CommandLineAction::kShowUsage, m;
    if (arg == "--VERSION") return m.action = CommandLineAction::kShowVersion, m;
    const std::string value = arg.size() >= 4 ? arg.substr(3) : std::string();
    switch (At(arg, 2)) {
      case 'N': m.nivel = LevelOf(value); break;
      case 'R':
        if (At(arg, 4) == 'X') m.request = 2;
        if (At(arg, 4) == 'J') m.request = 1;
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
