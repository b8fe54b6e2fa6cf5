// End-to-end: where the programs find ProBoard's and JFreq's directories,
// what each target and switch writes, and configurations that are damaged or
// unusual (Spanish build: the texts of both are checked in
// cli_outputs_test.cc).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_suite.h"

namespace {

// ---------------------------------------------------------------------------
// Environment and DOS paths.

struct LocationCase {
  const char* label;
  std::function<std::string(Sandbox&)> place;  // sets the environment, returns FILECFG.PRO's host path
};

// Each case prepares its own sandbox and says where FILECFG.PRO must be found. The wanted file is
// written to that path afterwards, so a program that looks elsewhere either finds no file or
// echoes "Decoy" in place of "Wanted".
TEST(CliEnvironment, ProBoardDirectoryIsFoundWhereverTheVariablesPoint) {
  const std::vector<AreaRow> wanted = {{"Wanted", "", "D:\\WANTED\\", 0, 0}};
  const std::vector<AreaRow> decoy = {{"Decoy", "", "D:\\DECOY\\", 0, 0}};
  const std::vector<LocationCase> cases = {
      {"PbWinsOverProboard",
       [&](Sandbox& box) {
         // The decoy sits where the losing variable points. Without it a wrong choice would show
         // as a missing file; with it the run would succeed and list D:\DECOY\, which the
         // comparison of the list catches.
         WriteFile(box.Root("OTHER/FILECFG.PRO"), EncodeAreaFile(decoy));
         box.SetEnv("PROBOARD", "\\OTHER");
         return box.AreaFile();
       }},
      {"ProboardAlone",
       [](Sandbox& box) {
         // PB takes precedence and the sandbox starts with it set, so it has to be removed before
         // PROBOARD can count.
         box.UnsetEnv("PB");
         box.SetEnv("PROBOARD", "\\OTHER");
         return box.Root("OTHER/FILECFG.PRO");
       }},
      {"EmptyPbCountsAsSetAndNamesTheRoot",
       [&](Sandbox& box) {
         WriteFile(box.Root("OTHER/FILECFG.PRO"), EncodeAreaFile(decoy));
         box.SetEnv("PB", "");
         box.SetEnv("PROBOARD", "\\OTHER");
         return box.Root("FILECFG.PRO");
       }},
      {"PbEndingInBackslash",
       [](Sandbox& box) {
         // The separator added before FILECFG.PRO makes this \PB\\FILECFG.PRO, and the doubled
         // backslash must still open the same file.
         box.SetEnv("PB", "\\PB\\");
         return box.AreaFile();
       }},
#ifdef _WIN32
      // Drive letters are the host's own.
      {"PbOnADrive",
       [](Sandbox& box) {
         box.SetEnv("PB", std::string(1, box.drive()) + ":\\PB");
         return box.AreaFile();
       }},
      {"PbOnADriveInLowerCase",
       [](Sandbox& box) {
         // Setting bit 0x20 turns an ASCII capital into its small letter, for example 'C' (0x43)
         // into 'c' (0x63). The directory is in lower case too, so drive and path are both matched
         // without regard to case.
         box.SetEnv("PB", std::string(1, static_cast<char>(box.drive() | 0x20)) + ":\\pb");
         return box.AreaFile();
       }},
#else
      {"PbOnMappedDrive",
       [](Sandbox& box) {
         // ZARLO_DRIVE_C gives the host directory that stands for C:. It lies beside the sandbox's
         // root, not in it, so the file belongs under cdrive/PB and box.AreaFile() would be the
         // wrong place.
         box.SetEnv("ZARLO_DRIVE_C", box.Base("cdrive"));
         box.SetEnv("PB", "C:\\PB");
         return box.Base("cdrive/PB/FILECFG.PRO");
       }},
      {"PbOnMappedDriveInLowerCase",
       [](Sandbox& box) {
         box.SetEnv("ZARLO_DRIVE_C", box.Base("cdrive"));
         box.SetEnv("PB", "c:\\pb");
         return box.Base("cdrive/PB/FILECFG.PRO");
       }},
#endif
      {"PbRelativeToTheWorkingDirectory",
       [](Sandbox& box) {
         // The path has no leading backslash, so it is resolved from the directory the program is
         // started in and has to climb from there to the sandbox's root.
         box.SetEnv("PB", Sandbox::RootFromCwd() + "\\PB");
         return box.AreaFile();
       }},
      {"PbWithForwardSlashesAndRuns",
       [](Sandbox& box) {
         // Forward slashes count as separators and a run of them as one, so //PB// names the same
         // directory as \PB.
         box.SetEnv("PB", "//PB//");
         return box.AreaFile();
       }},
      {"DotDotStaysOnTheDriveRoot",
       [](Sandbox& box) {
         // There is nothing above the root of a drive, so both ".." steps stay there and \..\..\PB
         // comes out as \PB. If they climbed on the host, the path would leave the sandbox.
         box.SetEnv("PB", "\\..\\..\\PB");
         return box.AreaFile();
       }},
      {"AreaFileStoredInLowerCase", [](Sandbox& box) { return box.Root("PB/filecfg.pro"); }},
      {"DirectoryStoredInOtherCase",
       [](Sandbox& box) {
         box.SetEnv("PB", "\\Pb");
         return box.AreaFile();
       }},
  };
  for (const LocationCase& location : cases) {
    SCOPED_TRACE(location.label);
    // A new sandbox for each case keeps variables and decoy files of one case from deciding the
    // next.
    Sandbox box;
    // place() has to run before the file is written, because it returns the path to write to as
    // well as setting the variables.
    const std::string area_file = location.place(box);
    WriteFile(area_file, EncodeAreaFile(wanted));
    const cli::RunResult result = box.Run(kSpanish);
    EXPECT_TRUE(EndedWith(result, 0));
    // A complete run shows the names of the listed areas first, then the usage screen, then the
    // closing summary. The other tests of complete runs build their expected output in the same
    // order.
    EXPECT_EQ(Canonical(kSpanish, result.out),
              Lines({"Wanted"}) + UsageScreen(kSpanish) + Ending(kSpanish));
    EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines({"D:\\WANTED\\"}));
  }
}

TEST(CliEnvironment, DoubledSeparatorIsKeptInTheMessage) {
  Sandbox box;
  box.SetEnv("PB", "\\MISSING\\");
  const cli::RunResult result = box.Run(kSpanish);
  EXPECT_TRUE(EndedWith(result, 1));
  EXPECT_EQ(Canonical(kSpanish, result.out),
            InputMissingScreen(kSpanish, "\\MISSING\\\\FILECFG.PRO"));
}

// This is a plain TEST with its own sandbox because the CliRun fixture would call UseJfreq, and
// the point is that these targets succeed without that call.
TEST(CliEnvironment, JfreqIsNotNeededByOtherTargets) {
  Sandbox box;
  box.WriteAreas(kSampleAreas);
  for (const char* target : {"/R=FD", "/R=XOR"}) {
    SCOPED_TRACE(target);
    EXPECT_TRUE(EndedWith(box.Run(kSpanish, {target}), 0));
  }
}

// ---------------------------------------------------------------------------
// Targets and switches.

TEST_F(CliRun, JfreqControlFileCarriesLevelsOnlyWithD) {
  // The second row also spells its arguments differently: /r=jf and -d must work like /R=JFREQ and
  // /D. Both rows share one sandbox, so the second run finds the first one's JFFC.CTL in place and
  // has to back it up.
  const struct {
    std::vector<std::string> args;
    const char* levels[4];  // the last field of each line
  } cases[] = {{{"/R=JFREQ"}, {"0", "0", "0", "0"}},
               {{"/r=jf", "-d"}, {"0", "65534", "100", "32768"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const cli::RunResult result = box.Run(kSpanish, c.args);
    EXPECT_TRUE(EndedWith(result, 0));
    EXPECT_EQ(Canonical(kSpanish, result.out),
              Lines(kSampleEcho) + UsageScreen(kSpanish) + Ending(kSpanish));
    // A line holds filepath, listpath and level, separated by two spaces. Without /D the level
    // column stays and holds 0; it is not left out. Levels above 32767, such as 65534, must be
    // printed as unsigned numbers.
    EXPECT_EQ(ReadFile(box.Root("JF/JFFC.CTL")),
              Lines({"D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  " + std::string(c.levels[0]),
                     "D:\\FILES\\GAMES\\  C:\\PB\\LISTS\\GAMES.LST  " + std::string(c.levels[1]),
                     "E:\\SHARE\\  C:\\PB\\LISTS\\CD.LST  " + std::string(c.levels[2]),
                     "D:\\FILES\\NODES\\  C:\\PB\\LISTS\\NODES.LST  " + std::string(c.levels[3])}));
  }
  // The first run's control file is the second run's backup.
  EXPECT_NE(ReadFile(box.Root("JF/JFFC.BAK")).find("  0\n"), std::string::npos);
  // With this target the output goes to JFreq's directory alone: no request list appears in the
  // root and nothing is left in the working directory.
  EXPECT_FALSE(PathExists(box.Root("REQUEST.LST")));
  EXPECT_EQ(Entries(box.cwd()), Names{});
}

TEST_F(CliRun, XorSplitsByTypeAndEchoesEachNameOnce) {
  // These rows replace the sample areas from SetUp. The last field is the type: 0 goes to the disk
  // list and any other value, here 1, -1 and 5, to the CD list. "Hidden CD" has level 65535, which
  // is not below the default limit of 65535, so it is missing from both lists and from the echo.
  box.WriteAreas({
      {"Disk A", "", "D:\\A\\", 0, 0},
      {"CD One", "", "R:\\ONE\\", 0, 1},
      {"Disk B", "", "D:\\B\\", 10, 0},
      {"CD Neg", "", "R:\\NEG\\", 0, -1},
      {"CD Five", "", "R:\\FIVE\\", 0, 5},
      {"Hidden CD", "", "R:\\HIDDEN\\", 65535, 1},
  });
  const cli::RunResult result = box.Run(kSpanish, {"/R=XOR"});
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(Canonical(kSpanish, result.out),
            Lines({"Disk A", "CD One", "Disk B", "CD Neg", "CD Five"}) + UsageScreen(kSpanish) +
                Ending(kSpanish));
  // Within each file the areas keep their record order, although disk and CD records alternate in
  // the configuration.
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines({"D:\\A\\", "D:\\B\\"}));
  EXPECT_EQ(ReadFile(box.Root("REQ_CD.LST")), Lines({"R:\\ONE\\", "R:\\NEG\\", "R:\\FIVE\\"}));
}

TEST_F(CliRun, PlainTargetsAllWriteTheSameList) {
  // Small letters and the form -R: make no difference, and even /R=XD and /R=QQ end in the plain
  // list instead of stopping the run.
  for (const char* target : {"/R=FD", "/R=MD", "/R=PU", "/r=md", "-R:FD", "/R=XD", "/R=QQ"}) {
    SCOPED_TRACE(target);
    const cli::RunResult result = box.Run(kSpanish, {target, "/F"});
    EXPECT_TRUE(EndedWith(result, 0));
    EXPECT_EQ(Canonical(kSpanish, result.out),
              Lines(kSampleEcho) + UsageScreen(kSpanish) + Ending(kSpanish));
    EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
    // From the second target on, REQUEST.LST already exists. The exact directory listing shows
    // that a run with /F replaces it and leaves no backup or second list beside it.
    EXPECT_EQ(Entries(box.root()), (Names{"JF", "PB", "REQUEST.LST"}));
  }
}

struct LevelCase {
  std::vector<std::string> args;
  Names listed;     // filepaths, in record order
  unsigned summary; // nivel as shown; 65535 is the all-areas summary
};

TEST_F(CliRun, LevelLimitSelectsAreasStrictlyBelowIt) {
  std::vector<AreaRow> rows;
  // The levels lie on both sides of the limits tried below, for example 9, 10 and 11 around /N=10.
  // Those from 40000 up do not fit a signed 16-bit number; read as negative they would wrongly
  // pass as below 10.
  for (unsigned level : {0u, 5u, 9u, 10u, 11u, 39999u, 40000u, 65534u, 65535u})
    rows.push_back({"L" + std::to_string(level), "", "D:\\" + std::to_string(level) + "\\",
                    static_cast<std::uint16_t>(level), 0});
  box.WriteAreas(rows);
  // Area 65535 is in no expected list: the highest limit is 65535 and the comparison is strict, so
  // no limit can reach it.
  const Names below_65535 = {"D:\\0\\",     "D:\\5\\",     "D:\\9\\",    "D:\\10\\",
                             "D:\\11\\",    "D:\\39999\\", "D:\\40000\\", "D:\\65534\\"};
  // The results are those of a number reduced to 16 bits: -1 acts as 65535 and 65536 as 0. A limit
  // of 0 lists nothing, since no level is below it, and /N= without a number does the same. When
  // the switch is repeated the last one counts, so /N=5 /N=11 still lists level 10.
  const std::vector<LevelCase> cases = {
      {{"/N=10"}, {"D:\\0\\", "D:\\5\\", "D:\\9\\"}, 10},
      {{"/N=65535"}, below_65535, 65535},
      {{"/N=-1"}, below_65535, 65535},
      {{"/N=40000"}, {"D:\\0\\", "D:\\5\\", "D:\\9\\", "D:\\10\\", "D:\\11\\", "D:\\39999\\"}, 40000},
      {{"/N=65534"}, {"D:\\0\\", "D:\\5\\", "D:\\9\\", "D:\\10\\", "D:\\11\\", "D:\\39999\\",
                      "D:\\40000\\"}, 65534},
      {{"/N=0"}, {}, 0},
      {{"/N="}, {}, 0},
      {{"/N=65536"}, {}, 0},
      {{"/N=5", "/N=11"}, {"D:\\0\\", "D:\\5\\", "D:\\9\\", "D:\\10\\"}, 11},
  };
  for (const LevelCase& level : cases) {
    SCOPED_TRACE(level.args.back());
    const cli::RunResult result = box.Run(kSpanish, level.args);
    EXPECT_TRUE(EndedWith(result, 0));
    Names echo;
    // The area's name is rebuilt from its path by dropping "D:\" in front and the backslash at the
    // end. "D:\39999\" has 9 characters, so substr(3, 5) gives "39999" and the name is "L39999".
    for (const std::string& dir : level.listed) echo.push_back("L" + dir.substr(3, dir.size() - 4));
    EXPECT_EQ(Canonical(kSpanish, result.out),
              Lines(echo) + UsageScreen(kSpanish) + Ending(kSpanish, level.summary));
    // For a limit of 0 the expected content is empty, so the existence of the file is checked
    // separately: a run that selects no area still has to create its list.
    EXPECT_TRUE(PathExists(box.Root("REQUEST.LST")));
    EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(level.listed));
  }
}

TEST_F(CliRun, SummaryTextForTenIsExact) {
  const cli::RunResult result = box.Run(kSpanish, {"/N=10"});
  EXPECT_TRUE(EndedWith(result, 0));
  // The other tests pass the output through Canonical before comparing; here the end of the output
  // is compared exactly as the program wrote it.
  const std::string tail = Ending(kSpanish, 10);
  // This has to stop the test, not just note a failure: with output shorter than the tail the
  // subtraction below would wrap around and substr would throw.
  ASSERT_GE(result.out.size(), tail.size());
  EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
}

TEST_F(CliRun, ListNameIsUpperCasedAndUsedAsGiven) {
  // The directory must exist beforehand, because a list in a missing directory is refused and not
  // created along with it.
  Sandbox::MakeDir(box.Root("LISTS"));
  const cli::RunResult rooted = box.Run(kSpanish, {"/a=\\lists\\freq.lst"});
  EXPECT_TRUE(EndedWith(rooted, 0));
  EXPECT_EQ(Entries(box.Root("LISTS")), Names{"FREQ.LST"});
  EXPECT_EQ(ReadFile(box.Root("LISTS/FREQ.LST")), Lines(kSampleDirs));

  // /N=1 keeps just the sample area of level 0, Utilidades, which makes the expected list one line
  // long. A name without a leading backslash is taken from the working directory.
  const cli::RunResult relative = box.Run(kSpanish, {"/N=1", "/A=mine.lst"});
  EXPECT_TRUE(EndedWith(relative, 0));
  EXPECT_EQ(ReadFile(box.Cwd("MINE.LST")), Lines({"D:\\FILES\\UTIL\\"}));
  EXPECT_EQ(Canonical(kSpanish, relative.out),
            Lines({"Utilidades"}) + UsageScreen(kSpanish) + Ending(kSpanish, 1));
  // A name given with /A replaces the default one, so neither run may have written REQUEST.LST as
  // well.
  EXPECT_FALSE(PathExists(box.Root("REQUEST.LST")));

#ifdef _WIN32
  // The sandbox's own drive, named in lower case.
  Sandbox::MakeDir(box.Root("Out"));
  const std::string drive(1, static_cast<char>(box.drive() | 0x20));
  const cli::RunResult on_drive = box.Run(kSpanish, {"/N=1", "/A=" + drive + ":\\out\\x.lst"});
  EXPECT_TRUE(EndedWith(on_drive, 0));
  EXPECT_EQ(ReadFile(box.Root("Out/X.LST")), Lines({"D:\\FILES\\UTIL\\"}));
#else
  box.SetEnv("ZARLO_DRIVE_E", box.Base("edrive"));
  // The directory is stored as "Out" while the switch names it "out". An existing directory is
  // found whatever its case, but the new file gets its name in capitals, X.LST.
  Sandbox::MakeDir(box.Base("edrive/Out"));
  const cli::RunResult on_drive = box.Run(kSpanish, {"/N=1", "/A=e:\\out\\x.lst"});
  EXPECT_TRUE(EndedWith(on_drive, 0));
  EXPECT_EQ(ReadFile(box.Base("edrive/Out/X.LST")), Lines({"D:\\FILES\\UTIL\\"}));
#endif
}

TEST_F(CliRun, EmptyJfreqCountsAsSetAndNamesTheRoot) {
  // SetUp pointed the variable at the JF directory. The control file must now appear in the root
  // instead, with one line because /N=1 selects one area.
  box.SetEnv("JFREQ", "");
  EXPECT_TRUE(EndedWith(box.Run(kSpanish, {"/R=JFREQ", "/N=1"}), 0));
  EXPECT_EQ(ReadFile(box.Root("JFFC.CTL")), "D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0\n");
}

// Without ZARLO_ROOT a leading backslash is the host's root. Only paths into
// the sandbox are used, and the list is named relative to the working
// directory, so nothing outside the sandbox is touched.
TEST_F(CliRun, HostRootIsTheDriveRootByDefault) {
  box.UnsetEnv("ZARLO_ROOT");
  std::string pb = box.Root("PB");
  // PB gets the host path in DOS form; on POSIX /a/b/PB becomes \a\b\PB. With ZARLO_ROOT gone its
  // leading backslash has to lead to the host's root, or the configuration would not be found.
  std::replace(pb.begin(), pb.end(), '/', '\\');
  box.SetEnv("PB", pb);
  const cli::RunResult result = box.Run(kSpanish, {"/A=OUT.LST", "/F"});
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(ReadFile(box.Cwd("OUT.LST")), Lines(kSampleDirs));
}

TEST_F(CliRun, UsageRequestAfterOtherSwitchesWins) {
  // With JFREQ unset, a run that acted on /R=JFREQ would have no directory to write to. The usage
  // request has to win before targets and list names are put to use, so the run ends with 0 and
  // the root is unchanged.
  box.UnsetEnv("JFREQ");
  const cli::RunResult result = box.Run(kSpanish, {"/N=10", "/R=JFREQ", "/A=\\X.LST", "/?", "/F"});
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(Canonical(kSpanish, result.out), UsageScreen(kSpanish));
  EXPECT_EQ(Entries(box.root()), (Names{"JF", "PB"}));
}

// Each argument that does nothing meant gets a line on standard error, in
// the build's language, after everything else the run shows; the run itself
// is the one the other arguments make. Arguments that work, the empty
// argument and those after a usage request get none.
TEST_P(BothBuilds, ArgumentsThatDoNothingAreNamedOnStandardError) {
  using texts::Note;
  // The three ways a run can end here: with the full default list; with an empty list and level 0
  // in the summary, after an /N that gives no number; or with the usage screen alone and no list
  // at all.
  enum class Ends { kComplete, kAtLevelZero, kUsage };
  // Notes are expected in argument order. An argument that is noted must also have no effect: n=10
  // lacks its switch character, so that run lists all the sample areas and does not stop at level
  // 10. In the last row -v and /R=MAIN come before /? and are named, while the -h after it is not.
  const struct {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, Note>> notes;
    Ends ends;
  } cases[] = {
      {{"A=\\X.LST"}, {{"A=\\X.LST", Note::kLetterFirst}}, Ends::kComplete},
      {{"n=10", "F"}, {{"n=10", Note::kLetterFirst}, {"F", Note::kLetterFirst}}, Ends::kComplete},
      {{"-h", "-help", "/H"},
       {{"-h", Note::kHelpWord}, {"-help", Note::kHelpWord}, {"/H", Note::kHelpWord}},
       Ends::kComplete},
      {{"-v", "-version"}, {{"-v", Note::kVersionWord}, {"-version", Note::kVersionWord}},
       Ends::kComplete},
      {{"/N="}, {{"/N=", Note::kNoLevel}}, Ends::kAtLevelZero},
      {{"/N=abc"}, {{"/N=abc", Note::kNoLevel}}, Ends::kAtLevelZero},
      {{"/R=FRONTDOOR", "/R=MAIN"},
       {{"/R=FRONTDOOR", Note::kUnknownTarget}, {"/R=MAIN", Note::kUnknownTarget}},
       Ends::kComplete},
      {{"X", "/X=1", "--helpme"},
       {{"X", Note::kNotASwitch}, {"/X=1", Note::kNotASwitch}, {"--helpme", Note::kNotASwitch}},
       Ends::kComplete},
      // A byte outside ASCII goes as it is to standard error that is a file.
      {{"-\xe9t\xe9"}, {{"-\xe9t\xe9", Note::kNotASwitch}}, Ends::kComplete},
      {{"/N=65535", "/R=FD", "/F", "/D", "-r:pu", "/A=\\REQUEST.LST"}, {}, Ends::kComplete},
      {{"", "/F", ""}, {}, Ends::kComplete},
      {{"/?", "-h", "A=X", "/N="}, {}, Ends::kUsage},
      {{"-v", "/R=MAIN", "/?", "-h"},
       {{"-v", Note::kVersionWord}, {"/R=MAIN", Note::kUnknownTarget}},
       Ends::kUsage},
  };
  box.WriteAreas(kSampleAreas);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The cases share one sandbox. A list left by an earlier case would make the usage cases fail,
    // since they require that none exists, and would hide a run that failed to write its own.
    std::filesystem::remove(box.Root("REQUEST.LST"));
    const cli::RunResult result = box.Run(build(), c.args);
    EXPECT_TRUE(EndedWith(result, 0));
    EXPECT_EQ(result.err, texts::Notes(build(), c.notes));
    switch (c.ends) {
      case Ends::kComplete:
        EXPECT_EQ(Canonical(build(), result.out),
                  Lines(kSampleEcho) + UsageScreen(build()) + Ending(build()));
        EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
        break;
      case Ends::kAtLevelZero:
        EXPECT_EQ(Canonical(build(), result.out), UsageScreen(build()) + Ending(build(), 0));
        EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), "");
        break;
      case Ends::kUsage:
        EXPECT_EQ(Canonical(build(), result.out), UsageScreen(build()));
        EXPECT_FALSE(PathExists(box.Root("REQUEST.LST")));
        break;
    }
    // Comparing the whole directory also catches a file created from an argument that should do
    // nothing, such as X.LST from A=\X.LST. There is no JF here because this fixture does not call
    // UseJfreq.
    EXPECT_EQ(Entries(box.root()), (c.ends == Ends::kUsage ? Names{"PB"} : Names{"PB", "REQUEST.LST"}));
    EXPECT_EQ(Entries(box.cwd()), Names{});
  }
}

// Noted arguments come after a failure's texts too, whatever made it fail.
TEST_P(BothBuilds, ArgumentsThatDoNothingAreNamedAfterAFailure) {
  using texts::Note;
  // The first failure comes before any configuration is read: without PB the run ends with the
  // environment error on standard output, and standard error holds just the note.
  box.UnsetEnv("PB");
  const cli::RunResult no_pb = box.Run(build(), {"-h"});
  EXPECT_TRUE(EndedWith(no_pb, 1));
  EXPECT_EQ(Canonical(build(), no_pb.out), EnvErrorScreen(build(), "PB"));
  EXPECT_EQ(no_pb.err, texts::Notes(build(), {{"-h", Note::kHelpWord}}));

  box.SetEnv("PB", "\\PB");
  box.WriteAreas(kSampleAreas);
  // The first argument lacks its switch character and is merely noted; the second is the real list
  // name and points into a directory that does not exist.
  const cli::RunResult refused = box.Run(build(), {"A=\\X.LST", "/A=\\NODIR\\X.LST"});
  EXPECT_TRUE(EndedWith(refused, 1));
  EXPECT_EQ(refused.out, CannotCreate(build(), "\\NODIR\\X.LST"));
  // The reason for the failure comes first and the notes follow it. HostReason allows for the
  // hosts' different wording: on POSIX the reason is preceded by the name of the host file.
  EXPECT_EQ(refused.err, Format(build().create_error, "\\NODIR\\X.LST",
                                HostReason(box.Root("NODIR/X.LST"), std::strerror(ENOENT)).c_str()) +
                             texts::Notes(build(), {{"A=\\X.LST", Note::kLetterFirst}}));
  // No X.LST in the root proves that A=\X.LST was not used as a list name, and no NODIR that the
  // missing directory was not created.
  EXPECT_EQ(Entries(box.root()), Names{"PB"});
}

// ---------------------------------------------------------------------------
// Damaged or unusual configurations and outputs.

TEST_F(CliRun, TrailingPartialRecordIsIgnored) {
  const std::vector<AreaRow> rows = {{"One", "", "D:\\ONE\\", 0, 0},
                                     {"Two", "", "D:\\TWO\\", 0, 0}};
  const std::string partial_source = EncodeArea({"Partial", "", "D:\\PARTIAL\\", 0, 0});
  // The record is cut at several lengths, from a single byte to nearly all of it. Even the longest
  // piece must not count as an area, and the two whole records before it must still be listed
  // without an error.
  for (std::size_t tail : {1u, 100u, 241u, 265u}) {
    SCOPED_TRACE(tail);
    WriteFile(box.AreaFile(), EncodeAreaFile(rows) + partial_source.substr(0, tail));
    const cli::RunResult result = box.Run(kSpanish);
    EXPECT_TRUE(EndedWith(result, 0));
    EXPECT_EQ(Canonical(kSpanish, result.out),
              Lines({"One", "Two"}) + UsageScreen(kSpanish) + Ending(kSpanish));
    EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines({"D:\\ONE\\", "D:\\TWO\\"}));
  }
}

TEST_F(CliRun, EmptyAreaFileGivesEmptyLists) {
  // This overwrites the sample areas from SetUp. A configuration without records is not an error:
  // the run ends with 0 and still creates both files of the XOR target.
  WriteFile(box.AreaFile(), "");
  const cli::RunResult result = box.Run(kSpanish, {"/R=XOR"});
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(Canonical(kSpanish, result.out), UsageScreen(kSpanish) + Ending(kSpanish));
  EXPECT_TRUE(PathExists(box.Root("REQUEST.LST")));
  EXPECT_TRUE(PathExists(box.Root("REQ_CD.LST")));
  // The two contents joined are empty just when each of them is.
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")) + ReadFile(box.Root("REQ_CD.LST")), "");
}

TEST_F(CliRun, FullWidthTextFieldsStopAtTheirEightyBytes) {
  const std::string name(80, 'N'), listpath(80, 'L'), filepath(80, 'F');
  // The level and type bytes right after filepath would show if it ran on.
  box.WriteAreas({{name, listpath, filepath, 0x4141, 0x42}, {"Next", "l", "f", 1, 0}});
  // The second area shows that reading goes on at the right place after a record whose text fields
  // are completely filled.
  const cli::RunResult plain = box.Run(kSpanish, {"/R=FD"});
  EXPECT_TRUE(EndedWith(plain, 0));
  EXPECT_EQ(Canonical(kSpanish, plain.out),
            Lines({name, "Next"}) + UsageScreen(kSpanish) + Ending(kSpanish));
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines({filepath, "f"}));

  // /D makes the level visible as well: 0x4141 is 16705 in decimal, so the bytes behind filepath
  // are read as a number and not as more text.
  EXPECT_TRUE(EndedWith(box.Run(kSpanish, {"/R=JFREQ", "/D"}), 0));
  EXPECT_EQ(ReadFile(box.Root("JF/JFFC.CTL")),
            Lines({filepath + "  " + listpath + "  16705", "f  l  1"}));
}

TEST_F(CliRun, XorListsNamingOneFileGetEveryLineOnce) {
  box.WriteAreas({{"A", "", "D:\\A\\", 0, 0},
                  {"B", "", "R:\\B\\", 0, 1},
                  {"C", "", "D:\\C\\", 0, 0},
                  {"D", "", "R:\\D\\", 0, 2}});
  // In capitals the given name is \REQ_CD.LST, the very file the CD list goes to. Both kinds of
  // area then have to end up in it in record order; two independent writers would overwrite each
  // other's lines.
  const cli::RunResult result = box.Run(kSpanish, {"/R=XOR", "/A=\\req_cd.lst"});
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(Canonical(kSpanish, result.out),
            Lines({"A", "B", "C", "D"}) + UsageScreen(kSpanish) + Ending(kSpanish));
  EXPECT_EQ(ReadFile(box.Root("REQ_CD.LST")), Lines({"D:\\A\\", "R:\\B\\", "D:\\C\\", "R:\\D\\"}));
  EXPECT_EQ(Entries(box.root()), (Names{"JF", "PB", "REQ_CD.LST"}));
}

TEST_F(CliRun, LongNamesAndPathsAreUsedWhole) {
  // A list name of well over 79 characters and directories whose paths pass
  // 254 characters.
  std::string deep_dos, deep_host;
  for (int i = 0; i < 9; ++i) {
    // Each part has 31 characters, 16 for the prefix, 1 for the digit and 14 for the X's. With its
    // backslash that makes 32, and nine of them give a path of 288 characters.
    const std::string part = "DIRECTORY_LEVEL_" + std::to_string(i) + std::string(14, 'X');
    deep_dos += "\\" + part;
    deep_host += "/" + part;
  }
  // This guards the test itself: if the parts were shortened, the runs below would pass without
  // trying a long path.
  ASSERT_GT(deep_dos.size(), 254u);
  // substr(1) drops the leading slash, because Root takes names relative to the sandbox's root.
  WriteFile(box.Root(deep_host.substr(1) + "/FILECFG.PRO"),
            EncodeAreaFile({{"Deep", "L", "D:\\DEEP\\", 7, 0}}));
  box.SetEnv("PB", deep_dos);
  box.SetEnv("JFREQ", deep_dos);

  const std::string list_name = "\\" + std::string(100, 'Q') + ".LST";
  const cli::RunResult plain = box.Run(kSpanish, {"/A=" + list_name});
  EXPECT_TRUE(EndedWith(plain, 0));
  EXPECT_EQ(ReadFile(box.Root(list_name.substr(1))), "D:\\DEEP\\\n");

  const cli::RunResult jfreq = box.Run(kSpanish, {"/R=JFREQ", "/D"});
  EXPECT_TRUE(EndedWith(jfreq, 0));
  EXPECT_EQ(ReadFile(box.Root(deep_host.substr(1) + "/JFFC.CTL")), "D:\\DEEP\\  L  7\n");

  // The error messages must carry long paths whole too, both for a list that cannot be created
  // and, further down, for a configuration that is not there.
  const std::string missing = deep_dos + "\\NOT_THERE\\OUT.LST";
  const cli::RunResult failed = box.Run(kSpanish, {"/A=" + missing});
  EXPECT_TRUE(EndedWith(failed, 1));
  EXPECT_EQ(failed.out, CannotCreate(kSpanish, missing));

  box.SetEnv("PB", deep_dos + "\\GONE");
  const cli::RunResult gone = box.Run(kSpanish);
  EXPECT_TRUE(EndedWith(gone, 1));
  EXPECT_EQ(Canonical(kSpanish, gone.out),
            InputMissingScreen(kSpanish, deep_dos + "\\GONE\\FILECFG.PRO"));
}
}  // namespace
