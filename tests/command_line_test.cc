#include "command_line.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "command_line_model.h"

namespace {

struct Case {
  std::vector<std::string> args;
  std::uint16_t nivel;
  std::int16_t request;
  std::int16_t NoBak;
  std::int16_t nivel_jfreq;
  std::string FreqSalida;
};

using model::ApplyArgs;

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
    std::string shown;
    for (const std::string& arg : c.args) shown += "[" + arg + "]";
    RunSettings settings;
    EXPECT_EQ(ApplyArgs(c.args, settings), CommandLineAction::kRun) << shown;
    EXPECT_EQ(settings.nivel, c.nivel) << shown;
    EXPECT_EQ(settings.request, c.request) << shown;
    EXPECT_EQ(settings.NoBak, c.NoBak) << shown;
    EXPECT_EQ(settings.nivel_jfreq, c.nivel_jfreq) << shown;
    EXPECT_EQ(settings.FreqSalida, c.FreqSalida) << shown;
  }
}

// The program's notes on `args`, as model::NotesText writes them.
std::string NotesOf(const std::vector<std::string>& args) {
  RunSettings settings;
  std::vector<NotedArgument> notes;
  ApplyArgs(args, settings, &notes);
  return model::NotesText(notes);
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
    EXPECT_EQ(NotesOf(c.args), model::NotesText(c.notes)) << args;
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
    EXPECT_EQ(ApplyArgs(c.args, settings), c.action) << (c.args.empty() ? "" : c.args.back());
  }
}

TEST(CommandLine, ArgumentsAfterAUsageRequestAreNotExamined) {
  RunSettings settings;
  EXPECT_EQ(ApplyArgs({"/?", "/N=3", "/F"}, settings), CommandLineAction::kShowUsage);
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

// Every argument of up to four characters over an alphabet that holds each
// switch letter in both cases, the usage mark, separators, a sign, a blank
// and a digit, and of five and six over a smaller one (position 5 is the
// last one examined), after each of three sets of earlier switches (the
// defaults, every setting away from its default, JFreq): the settings and
// the action, and the notes, match the model (command_line_model.h). So a
// test at the wrong position, a setting that ignores an earlier one, a value
// cut one character off, or a note on the wrong argument shows.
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
        std::vector<NotedArgument> noted;
        const CommandLineAction action = ApplyArgs(args, settings, &noted);
        const model::CommandLine want = model::CommandLineOf(args);
        const std::string notes = model::NotesText(noted), want_notes = model::NotesText(want.notes);
        ++tried;
        if (notes != want_notes && ++failed <= 10)
          ADD_FAILURE() << "after " << start.size() << " switches, argument \"" << arg << "\": notes " << notes
                        << ", want " << want_notes;
        if (!want.Matches(action, settings) && ++failed <= 10)
          ADD_FAILURE() << "after " << start.size() << " switches, argument \"" << arg << "\": got nivel "
                        << settings.nivel << " request " << settings.request << " NoBak "
                        << settings.NoBak << " nivel_jfreq " << settings.nivel_jfreq << " FreqSalida \""
                        << settings.FreqSalida << "\"; want nivel " << want.nivel << " request "
                        << want.request << " backups " << want.backups << " levels " << want.levels
                        << " list \"" << want.list << "\"";
      }
      std::size_t i = 0;
      while (i < length && ++index[i] == alphabet.size()) index[i++] = 0;
      if (i == length) break;
    }
  }
  EXPECT_EQ(failed, 0u) << "of " << tried;
}

}  // namespace
