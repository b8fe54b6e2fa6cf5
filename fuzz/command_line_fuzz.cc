// Fuzzes the command-line pass with arbitrary argument vectors: the input is
// split at NUL bytes into the arguments after the program name.
//
// Checked: the settings match a model of the positional rules (letter in the
// second character, value from the fourth, later switches win, /? --help and
// --version stop the pass); a level agrees with strtoll modulo 65536; the
// list name is stored upper-cased; the settings written back as switches
// and read again come out the same; and the noted arguments are non-empty,
// in order, and, but for a level without a number, change nothing when left
// out.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"
#include "fuzz_check.h"

namespace {

constexpr std::size_t kMaxArgs = 64;

struct Model {
  CommandLineAction action = CommandLineAction::kRun;
  RunSettings settings;
};

std::string Upper(std::string text) {
  for (char& c : text)
    if ('a' <= c && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// 1-based character, NUL past the end.
char Pos(const std::string& arg, std::size_t n) { return arg.size() >= n ? arg[n - 1] : '\0'; }

std::string Value(const std::string& arg) { return arg.size() >= 4 ? arg.substr(3) : ""; }

// Level by long division of the digit string, modulo 65536.
std::uint16_t ModelLevel(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string::npos) return 0;
  const bool minus = text[i] == '-';
  if (text[i] == '+' || text[i] == '-') ++i;
  unsigned remainder = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    remainder = (remainder * 10 + static_cast<unsigned>(text[i++] - '0')) & 0xffff;
  return static_cast<std::uint16_t>(minus ? (0x10000 - remainder) & 0xffff : remainder);
}

Model Expect(const std::vector<std::string>& args) {
  Model model;
  RunSettings& s = model.settings;
  for (const std::string& raw : args) {
    const std::string arg = Upper(raw);
    if (arg == "--HELP" || Pos(arg, 2) == '?') {
      model.action = CommandLineAction::kShowUsage;
      return model;
    }
    if (arg == "--VERSION") {
      model.action = CommandLineAction::kShowVersion;
      return model;
    }
    switch (Pos(arg, 2)) {
      case 'N': s.nivel = ModelLevel(Value(arg)); break;
      case 'R':
        if (Pos(arg, 5) == 'D') s.request = kTargetPlain;
        else if (Pos(arg, 4) == 'X') s.request = kTargetXor;
        else if (Pos(arg, 4) == 'J') s.request = kTargetJfreq;
        else if (Pos(arg, 4) == 'P') s.request = kTargetPlain;
        break;
      case 'D': s.nivel_jfreq = 1; break;
      case 'F': s.NoBak = 0; break;
      case 'A': s.FreqSalida = Value(arg); break;
      default: break;
    }
  }
  return model;
}

bool Same(const RunSettings& a, const RunSettings& b) {
  return a.nivel == b.nivel && a.request == b.request && a.NoBak == b.NoBak &&
         a.nivel_jfreq == b.nivel_jfreq && a.FreqSalida == b.FreqSalida;
}

CommandLineAction Apply(const std::vector<std::string>& args, RunSettings& settings,
                        std::vector<NotedArgument>* notes = nullptr) {
  std::vector<const char*> argv{"zarlo"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  return ApplyCommandLine(static_cast<int>(args.size() + 1), argv.data(), settings, notes);
}

// The arguments without those noted as doing nothing.
std::vector<std::string> WithoutNoted(const std::vector<std::string>& args,
                                      const std::vector<NotedArgument>& notes) {
  std::vector<std::string> kept;
  std::size_t next = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool noted = next < notes.size() && notes[next].index == static_cast<int>(i) + 1;
    if (noted && notes[next++].note == ArgumentNote::kNoLevel) kept.push_back(args[i]);
    if (!noted) kept.push_back(args[i]);
  }
  return kept;
}

// Settings written back as switches.
std::vector<std::string> AsSwitches(const RunSettings& s) {
  static const char* const kTargets[] = {"/R=PU", "/R=JFREQ", "/R=XOR"};
  std::vector<std::string> args{"/N=" + std::to_string(s.nivel), kTargets[s.request],
                                "/A=" + s.FreqSalida};
  if (s.nivel_jfreq) args.push_back("/D");
  if (!BackupsOn(s)) args.push_back("-f");
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  if (size > 0) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (args.size() < kMaxArgs) {
      const std::size_t nul = bytes.find('\0', start);
      args.push_back(bytes.substr(start, nul == std::string::npos ? nul : nul - start));
      if (nul == std::string::npos) break;
      start = nul + 1;
    }
  }

  RunSettings settings;
  std::vector<NotedArgument> notes;
  const CommandLineAction action = Apply(args, settings, &notes);
  const Model want = Expect(args);
  FUZZ_CHECK(action == want.action);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    FUZZ_CHECK(notes[i].index >= 1 && notes[i].index <= static_cast<int>(args.size()));
    FUZZ_CHECK(i == 0 || notes[i - 1].index < notes[i].index);
    FUZZ_CHECK(!args[static_cast<std::size_t>(notes[i].index) - 1].empty());
  }
  RunSettings without;
  FUZZ_CHECK(Apply(WithoutNoted(args, notes), without) == action);
  if (action == CommandLineAction::kRun) FUZZ_CHECK(Same(settings, without));
  if (action != CommandLineAction::kRun) return 0;
  FUZZ_CHECK(Same(settings, want.settings));
  FUZZ_CHECK(settings.request >= kTargetPlain && settings.request <= kTargetXor);
  FUZZ_CHECK(Upper(settings.FreqSalida) == settings.FreqSalida);

  for (const std::string& arg : args) {
    // Short digit strings: the level is what strtoll reads, modulo 65536.
    const std::string value = Value(Upper(arg));
    if (value.size() > 18) continue;
    errno = 0;
    const long long read = std::strtoll(value.c_str(), nullptr, 10);
    if (errno == 0) FUZZ_CHECK(ParseLevel(value) == static_cast<std::uint16_t>(read));
  }

  RunSettings again;
  FUZZ_CHECK(Apply(AsSwitches(settings), again) == CommandLineAction::kRun);
  FUZZ_CHECK(Same(settings, again));
  return 0;
}
