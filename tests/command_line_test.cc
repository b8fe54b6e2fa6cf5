#include "command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The arguments in the order given, then the value of every compared setting after the pass.
// Listing settings the switch should leave alone makes a stray write to one of them fail too.
struct Case {
  std::vector<std::string> args;
  std::uint16_t nivel;
  std::int16_t request;
  std::int16_t NoBak;
  std::int16_t nivel_jfreq;
  std::string FreqSalida;
};

// Puts a program name in slot 0, so real arguments start at index 1 and argc is one more than the
// number given. The pointers borrow the strings in `args`, which must outlive the call. `settings`
// is updated in place, so a caller can inspect it even when the pass stops early.
CommandLineAction Apply(const std::vector<std::string>& args, RunSettings& settings) {
  std::vector<const char*> argv = {"zarlo"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return ApplyCommandLine(static_cast<int>(argv.size()), argv.data(), settings);
}

TEST(CommandLine, SwitchesSetTheRunSettings) {
  const std::string kDefault = "\\REQUEST.LST";
  const std::vector<Case> cases = {
      {{}, 65535, 0, 1, 0, kDefault},
      {{"/N=10"}, 10, 0, 1, 0, kDefault},
      {{"-n:10"}, 10, 0, 1, 0, kDefault},
      {{"XNX10"}, 10, 0, 1, 0, kDefault},
      {{"/N="}, 0, 0, 1, 0, kDefault},
      {{"/N"}, 0, 0, 1, 0, kDefault},
      {{"/N=-1"}, 65535, 0, 1, 0, kDefault},
      {{"/N=65536"}, 0, 0, 1, 0, kDefault},
      {{"/N=65535"}, 65535, 0, 1, 0, kDefault},
      {{"/N=12abc"}, 12, 0, 1, 0, kDefault},
      {{"/N=abc"}, 0, 0, 1, 0, kDefault},
      {{"/N= \t+7"}, 7, 0, 1, 0, kDefault},
      {{"/N=99999999999999999999"}, 65535, 0, 1, 0, kDefault},  // 10^20 - 1 modulo 65536
      {{"/R=JFREQ"}, 65535, 1, 1, 0, kDefault},
      {{"/r=xor"}, 65535, 2, 1, 0, kDefault},
      {{"/R=PU"}, 65535, 0, 1, 0, kDefault},
      {{"/R=XOR", "/R=FD"}, 65535, 0, 1, 0, kDefault},
      {{"/R=XOR", "/R=MD"}, 65535, 0, 1, 0, kDefault},
      {{"/R=XD"}, 65535, 0, 1, 0, kDefault},
      {{"/R=XOR", "/R=ZZ"}, 65535, 2, 1, 0, kDefault},
      {{"/R=JFREQ", "/R"}, 65535, 1, 1, 0, kDefault},
      {{"/D"}, 65535, 0, 1, 1, kDefault},
      {{"/Dxyz"}, 65535, 0, 1, 1, kDefault},
      {{"/f"}, 65535, 0, 0, 0, kDefault},
      {{"/A=c:\\lists\\out.lst"}, 65535, 0, 1, 0, "C:\\LISTS\\OUT.LST"},
      {{"/A="}, 65535, 0, 1, 0, ""},
      {{"A=file"}, 65535, 0, 1, 0, kDefault},
      {{"/A=ONE", "/A=TWO"}, 65535, 0, 1, 0, "TWO"},
      {{"/N=5", "/A=X"}, 5, 0, 1, 0, "X"},
      {{"/A=X", "/N=5"}, 5, 0, 1, 0, "X"},
      {{"N"}, 65535, 0, 1, 0, kDefault},
      {{""}, 65535, 0, 1, 0, kDefault},
      {{"/A=" + std::string(100, 'p')}, 65535, 0, 1, 0, std::string(100, 'P')},
      {{"/A=\xe1x"}, 65535, 0, 1, 0, "\xe1X"},
      // Every letter, and the bytes on either side of each range.
      {{"/A=abcdefghijklmnopqrstuvwxyz"}, 65535, 0, 1, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {{"/A=ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, 65535, 0, 1, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {{"/A=`{@[09\x7f\xc1\xe1 _"}, 65535, 0, 1, 0, "`{@[09\x7f\xc1\xe1 _"},
  };
  for (const Case& c : cases) {
    // Brackets keep argument boundaries visible in a failure: no arguments print nothing, while
    // one empty argument prints "[]".
    std::string shown;
    for (const std::string& arg : c.args) shown += "[" + arg + "]";
    RunSettings settings;
    EXPECT_EQ(Apply(c.args, settings), CommandLineAction::kRun) << shown;
    EXPECT_EQ(settings.nivel, c.nivel) << shown;
    EXPECT_EQ(settings.request, c.request) << shown;
    EXPECT_EQ(settings.NoBak, c.NoBak) << shown;
    EXPECT_EQ(settings.nivel_jfreq, c.nivel_jfreq) << shown;
    EXPECT_EQ(settings.FreqSalida, c.FreqSalida) << shown;
  }
}

std::vector<NotedArgument> NotesOf(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"zarlo"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  RunSettings settings;
  std::vector<NotedArgument> notes;
  ApplyCommandLine(static_cast<int>(argv.size()), argv.data(), settings, &notes);
  return notes;
}

std::string Shown(const std::vector<NotedArgument>& notes) {
  std::string text;
  for (const NotedArgument& noted : notes)
    text += "(" + std::to_string(noted.index) + " " + std::to_string(static_cast<int>(noted.note)) + ")";
  return text;
}

// Which arguments are noted, and why: each argument that the pass skips, an
// R switch that sets no target, an N switch without a number; never one
// that works, an empty one, or one after a usage or version request.
TEST(CommandLine, ArgumentsThatDoNothingAreNoted) {
  using N = ArgumentNote;
  const struct {
    std::vector<std::string> args;
    std::vector<NotedArgument> notes;
  } cases[] = {
      // Not switches at all.
      {{"X"}, {{1, N::kNotASwitch}}},
      {{"/"}, {{1, N::kNotASwitch}}},
      {{"--"}, {{1, N::kNotASwitch}}},
      {{"/X=1"}, {{1, N::kNotASwitch}}},
      {{"--helpme"}, {{1, N::kNotASwitch}}},
      {{"--versions"}, {{1, N::kNotASwitch}}},
      {{"NOBAK"}, {{1, N::kNotASwitch}}},  // "/NOBAK" would set level 0
      {{"DEBUG"}, {{1, N::kNotASwitch}}},  // a letter second: no switch meant
      {{"N"}, {{1, N::kNotASwitch}}},      // "/N" would set level 0
      {{"R=MAIN"}, {{1, N::kNotASwitch}}}, // "/R=MAIN" would set nothing
      {{"\xe1\xe9"}, {{1, N::kNotASwitch}}},
      {{"/\xa4=1"}, {{1, N::kNotASwitch}}},
      // Switches typed with their letter first.
      {{"A=C:\\X.LST"}, {{1, N::kLetterFirst}}},
      {{"a=c:\\x.lst"}, {{1, N::kLetterFirst}}},
      {{"N=10"}, {{1, N::kLetterFirst}}},
      {{"n:10"}, {{1, N::kLetterFirst}}},
      {{"R=FD"}, {{1, N::kLetterFirst}}},
      {{"F"}, {{1, N::kLetterFirst}}},
      {{"d"}, {{1, N::kLetterFirst}}},
      {{"A=\xe1"}, {{1, N::kLetterFirst}}},
      // What other tools answer with help or their version.
      {{"-h"}, {{1, N::kHelpWord}}},
      {{"-H"}, {{1, N::kHelpWord}}},
      {{"-help"}, {{1, N::kHelpWord}}},
      {{"/help"}, {{1, N::kHelpWord}}},
      {{"---help"}, {{1, N::kHelpWord}}},
      {{"h"}, {{1, N::kHelpWord}}},
      {{"?"}, {{1, N::kHelpWord}}},
      {{"--?"}, {{1, N::kHelpWord}}},
      {{"-v"}, {{1, N::kVersionWord}}},
      {{"/V"}, {{1, N::kVersionWord}}},
      {{"-version"}, {{1, N::kVersionWord}}},
      {{"version"}, {{1, N::kVersionWord}}},
      // An R switch that names no processor.
      {{"/R=FRONTDOOR"}, {{1, N::kUnknownTarget}}},
      {{"/R=MAIN"}, {{1, N::kUnknownTarget}}},
      {{"/R=QQ"}, {{1, N::kUnknownTarget}}},
      {{"/R"}, {{1, N::kUnknownTarget}}},
      {{"/R="}, {{1, N::kUnknownTarget}}},
      {{"/R=\xd8" "X"}, {{1, N::kUnknownTarget}}},
      // An N switch with no number.
      {{"/N="}, {{1, N::kNoLevel}}},
      {{"/N"}, {{1, N::kNoLevel}}},
      {{"/N=abc"}, {{1, N::kNoLevel}}},
      {{"/N=abc5"}, {{1, N::kNoLevel}}},
      {{"/N=-"}, {{1, N::kNoLevel}}},
      {{"/N= +"}, {{1, N::kNoLevel}}},
      {{"/N=--1"}, {{1, N::kNoLevel}}},
      {{"/N=\xb9"}, {{1, N::kNoLevel}}},
      // Switches that work.
      {{"/N=10", "-n:0", "/N=1abc", "/N= \t+7", "/N=-1", "XNX10"}, {}},
      {{"/R=FD", "/R=MD", "/R=PU", "/R=JFREQ", "/r=xor", "/R=XD", "-R:PX"}, {}},
      {{"/D", "/Dxyz", "/f", "-F", "/A=\\X.LST", "/A=", "xAx\xe1"}, {}},
      {{"/?"}, {}},
      {{"-?"}, {}},
      {{"--help"}, {}},
      {{"--VERSION"}, {}},
      // The empty argument, and what follows a usage or version request.
      {{""}, {}},
      {{"", "-h", ""}, {{2, N::kHelpWord}}},
      {{"/?", "-h", "A=X"}, {}},
      {{"-h", "/?", "A=X"}, {{1, N::kHelpWord}}},
      {{"--help", "/R=MAIN"}, {}},
      {{"--version", "/N="}, {}},
      // Each noted argument once, by its place, in order.
      {{"/N=5", "A=X", "/R=MAIN", "/F", "-v", "/N=", "A=X"},
       {{2, N::kLetterFirst}, {3, N::kUnknownTarget}, {5, N::kVersionWord}, {6, N::kNoLevel},
        {7, N::kLetterFirst}}},
  };
  for (const auto& c : cases) {
    std::string args;
    for (const std::string& arg : c.args) args += "[" + arg + "]";
    EXPECT_EQ(Shown(NotesOf(c.args)), Shown(c.notes)) << args;
  }
}

TEST(CommandLine, UsageAndVersionRequestsStopThePass) {
  const struct {
    std::vector<std::string> args;
    CommandLineAction action;
  } cases[] = {
      {{"/?"}, CommandLineAction::kShowUsage},
      {{"-?"}, CommandLineAction::kShowUsage},
      {{"/N=3", "/R=XOR", "/?"}, CommandLineAction::kShowUsage},
      {{"--help"}, CommandLineAction::kShowUsage},
      {{"--HeLp"}, CommandLineAction::kShowUsage},
      {{"--version"}, CommandLineAction::kShowVersion},
      {{"--VERSION", "/?"}, CommandLineAction::kShowVersion},
      {{"--helpme"}, CommandLineAction::kRun},
      {{"?"}, CommandLineAction::kRun},
  };
  for (const auto& c : cases) {
    RunSettings settings;
    // The last argument labels a failure; the empty check is needed because back() on an empty
    // vector is undefined.
    EXPECT_EQ(Apply(c.args, settings), c.action) << (c.args.empty() ? "" : c.args.back());
  }
}

TEST(CommandLine, ArgumentsAfterAUsageRequestAreNotExamined) {
  RunSettings settings;
  EXPECT_EQ(Apply({"/?", "/N=3", "/F"}, settings), CommandLineAction::kShowUsage);
  EXPECT_EQ(settings.nivel, 65535);
  EXPECT_TRUE(BackupsOn(settings));
}

TEST(ParseLevel, ReadsLikeTheNSwitch) {
  const struct {
    const char* text;
    std::uint16_t value;
  } cases[] = {
      {"", 0},          {"0", 0},         {"10", 10},       {"+10", 10},
      {"-10", 65526},   {"-0", 0},        {"65535", 65535}, {"65536", 0},
      {"131077", 5},    {"\n\v\f\r 9", 9}, {"--1", 0},      {"+-1", 0},
      {"1 2", 1},       {"x1", 0},        {"-65536", 0},    {"-65537", 65535},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLevel(c.text), c.value) << '"' << c.text << '"';
}

// The pass as a sysop's manual states it, written out on its own: every
// argument upper-cased (a to z only) first, then examined by the character
// at positions 2, 4 and 5 (1-based; past the end matches nothing), the
// value being the text from position 4 on.
struct Model {
  CommandLineAction action = CommandLineAction::kRun;
  unsigned nivel = 65535;
  int request = 0;
  int NoBak = 1;
  int nivel_jfreq = 0;
  std::string FreqSalida = "\\REQUEST.LST";
  std::string notes;  // as Shown() writes them
};

// Skips blanks and control characters 9 to 13, takes at most one sign, then reads digits up to the
// first other character. No digits give 0, so "--1" is 0 because the second sign ends the number.
unsigned ModelLevel(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13))) ++i;
  bool minus = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
  // Reducing modulo 65536 after each digit keeps the value small however long the number is:
  // "131077" runs 1, 13, 131, 1310, 13107, then 131077 % 65536 = 5.
  unsigned long long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = (value * 10 + (text[i++] - '0')) % 65536;
  // A negative number wraps around: "-10" gives 65536 - 10 = 65526. The second modulo turns the
  // 65536 that "-0" would give into 0.
  return minus ? static_cast<unsigned>((65536 - value) % 65536) : static_cast<unsigned>(value);
}

// The note of an upper-cased argument, -1 for none: a level without digits,
// a target no test picks, or, for an argument no switch takes, a help or
// version word, a switch letter first that "/" would make work, or nothing.
int ModelNote(const std::string& arg) {
  auto at = [&](std::size_t position) { return position <= arg.size() ? arg[position - 1] : '\0'; };
  const std::string value = arg.size() >= 4 ? arg.substr(3) : std::string();
  if (arg.empty()) return -1;
  if (at(2) == 'N') {
    std::size_t i = std::min(value.find_first_not_of(" \t\n\v\f\r"), value.size());
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
    const bool number = i < value.size() && value[i] >= '0' && value[i] <= '9';
    return number ? -1 : static_cast<int>(ArgumentNote::kNoLevel);
  }
  const auto one_of = [](char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; };
  if (at(2) == 'R')
    return one_of(at(4), "XJP") || at(5) == 'D' ? -1 : static_cast<int>(ArgumentNote::kUnknownTarget);
  if (one_of(at(2), "?DFA")) return -1;
  const std::string word = arg.substr(std::min(arg.find_first_not_of("-/"), arg.size()));
  if (word == "H" || word == "HELP" || word == "?") return static_cast<int>(ArgumentNote::kHelpWord);
  if (word == "V" || word == "VERSION") return static_cast<int>(ArgumentNote::kVersionWord);
  const bool alnum = (at(2) >= 'A' && at(2) <= 'Z') || (at(2) >= '0' && at(2) <= '9');
  if (one_of(at(1), "NRDFA?") && !alnum && ModelNote("/" + arg) < 0)
    return static_cast<int>(ArgumentNote::kLetterFirst);
  return static_cast<int>(ArgumentNote::kNotASwitch);
}

Model ModelOf(const std::vector<std::string>& given) {
  Model m;
  std::vector<std::string> args = given;
  for (std::string& arg : args)
    for (char& c : arg)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--HELP") return m.action = CommandLineAction::kShowUsage, m;
    if (arg == "--VERSION") return m.action = CommandLineAction::kShowVersion, m;
    if (ModelNote(arg) >= 0)
      m.notes += "(" + std::to_string(i + 1) + " " + std::to_string(ModelNote(arg)) + ")";
    auto at = [&](std::size_t position) { return position <= arg.size() ? arg[position - 1] : '\0'; };
    const std::string value = arg.size() >= 4 ? arg.substr(3) : std::string();
    if (at(2) == 'N') m.nivel = ModelLevel(value);
    if (at(2) == '?') return m.action = CommandLineAction::kShowUsage, m;
    if (at(2) == 'R') {
      if (at(4) == 'X') m.request = 2;
      if (at(4) == 'J') m.request = 1;
      if (at(4) == 'P') m.request = 0;
      if (at(5) == 'D') m.request = 0;
    }
    if (at(2) == 'D') m.nivel_jfreq = 1;
    if (at(2) == 'F') m.NoBak = 0;
    if (at(2) == 'A') m.FreqSalida = value;
  }
  return m;
}

// Every argument of up to four characters over an alphabet that holds each
// switch letter in both cases, the usage mark, separators, a sign, a blank
// and a digit, and of five and six over a smaller one (position 5 is the
// last one examined), after each of three sets of earlier switches (the
// defaults, every setting away from its default, JFreq): the settings and
// the action match the model. So a test at the wrong position, a setting
// that ignores an earlier one, or a value cut one character off shows.
TEST(CommandLine, EveryShortArgumentAfterEachStartingPointMatchesTheRules) {
  const struct {
    std::size_t length;
    std::string alphabet;
  } shapes[] = {{0, ""},
                {1, "/NnRrDdFfAaXxJjPp?=:- 5"},
                {2, "/NnRrDdFfAaXxJjPp?=:- 5"},
                {3, "/NnRrDdFfAaXxJjPp?=:- 5"},
                {4, "/NnRrDdFfAaXxJjPp?=:- 5"},
                {5, "/RNAXPDd5-"},
                {6, "/RNADd5"}};
  const std::vector<std::vector<std::string>> before = {
      {}, {"/R=XOR", "/N=7", "/D", "/F", "/A=Q"}, {"/R=JFREQ"}};
  std::vector<std::string> args;
  std::size_t tried = 0, failed = 0;
  for (const auto& shape : shapes) {
    const std::size_t length = shape.length;
    const std::string& alphabet = shape.alphabet;
    std::vector<std::size_t> index(length, 0);
    for (;;) {
      std::string arg;
      for (std::size_t i : index) arg += alphabet[i];
      for (const std::vector<std::string>& start : before) {
        args = start;
        args.push_back(arg);
        RunSettings settings;
        const CommandLineAction action = Apply(args, settings);
        const Model want = ModelOf(args);
        ++tried;
        const std::string notes = Shown(NotesOf(args));
        if (notes != want.notes && ++failed <= 10)
          ADD_FAILURE() << "argument \"" << arg << "\": notes " << notes << ", want " << want.notes;
        const bool same = action == want.action &&
                          (action != CommandLineAction::kRun ||
                           (settings.nivel == want.nivel && settings.request == want.request &&
                            settings.NoBak == want.NoBak && settings.nivel_jfreq == want.nivel_jfreq &&
                            settings.FreqSalida == want.FreqSalida));
        if (!same && ++failed <= 10)
          ADD_FAILURE() << "after " << start.size() << " switches, argument \"" << arg << "\": got nivel "
                        << settings.nivel << " request " << settings.request << " NoBak "
                        << settings.NoBak << " nivel_jfreq " << settings.nivel_jfreq << " FreqSalida \""
                        << settings.FreqSalida << "\"; want nivel " << want.nivel << " request "
                        << want.request << " NoBak " << want.NoBak << " nivel_jfreq "
                        << want.nivel_jfreq << " FreqSalida \"" << want.FreqSalida << "\"";
      }
      std::size_t i = 0;
      while (i < length && ++index[i] == alphabet.size()) index[i++] = 0;
      if (i == length) break;
    }
  }
  EXPECT_EQ(failed, 0u) << "of " << tried;
}

}  // namespace
