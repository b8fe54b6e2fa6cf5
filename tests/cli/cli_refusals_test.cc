// End-to-end: every early end of a run, with both builds: status 1, the
// exact texts, and the files as they were.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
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

using Text = std::function<std::string(const Build&)>;
using ReasonText = std::function<std::string(const Build&, const Sandbox&)>;

// Standard error when a failure names no file: nothing.
std::string NoReason(const Build&, const Sandbox&) { return std::string(); }

// `reason` for the host file `host_file` below the sandbox's directory; for
// none ("") the reason alone.
std::string ReasonFor(const Sandbox& box, const std::string& host_file, const char* reason) {
  // An empty `host_file` serves cases with no sandbox path to show: an empty list name, or on
  // Windows a path on a drive such as D: or Q:.
  return host_file.empty() ? std::string(reason) : HostReason(box.Base(host_file), reason);
}

// Standard error's reason line `line` (open_error, create_error) for the
// file at `path`, the host file `host_file`: with the system's text for
// `error`, or with one of the program's own reasons; or, for a drive no
// variable maps, the variable to set.
ReasonText SystemReason(const char* texts::Language::*line, std::string path, int error,
                        std::string host_file) {
  // The captures must be copies: the returned function is kept in the static table of ErrorCases
  // and called long after `path` and `host_file` are gone. The text for `error` is looked up at
  // that call, and the temporaries behind both c_str() calls live until Format has returned.
  return [=](const Build& b, const Sandbox& box) {
    return Format(b.*line, path.c_str(), ReasonFor(box, host_file, std::strerror(error)).c_str());
  };
}
// Differs from SystemReason in taking the reason as a member pointer too. Both texts are then read
// from the build under test, so one table entry yields the right wording for either build.
ReasonText OwnReason(const char* texts::Language::*line, std::string path,
                     const char* texts::Language::*reason, std::string host_file) {
  return [=](const Build& b, const Sandbox& box) {
    return Format(b.*line, path.c_str(), ReasonFor(box, host_file, b.*reason).c_str());
  };
}
// `drive` is passed apart from `path` because their case can differ: JfreqOnUnmappedDrive shows
// the path as "e:\jf\JFFC.CTL" but passes 'E', so the reason names "E:" and ZARLO_DRIVE_E.
ReasonText UnmappedReason(const char* texts::Language::*line, std::string path, char drive) {
  return [=](const Build& b, const Sandbox&) {
    // Two steps of formatting: for 'D' the reason is filled with "D:" and "ZARLO_DRIVE_D", then
    // goes as the second argument into the outer line. The named string keeps the reason's
    // characters alive for the next statement.
    const std::string reason = Format(b.reason_unmapped, (std::string(1, drive) + ":").c_str(),
                                      (std::string("ZARLO_DRIVE_") + drive).c_str());
    return Format(b.*line, path.c_str(), reason.c_str());
  };
}
// Pointers to members, not texts: the table is built once, before any build is chosen, and each
// pointer is applied to a Build only when the expected text is made.
constexpr auto kOpen = &texts::Language::open_error;
constexpr auto kCreate = &texts::Language::create_error;
constexpr auto kIsAreaFile = &texts::Language::reason_area_file;
constexpr auto kIsList = &texts::Language::reason_list;
constexpr auto kIsBackup = &texts::Language::reason_backup;
constexpr auto kIsDirectory = &texts::Language::reason_directory;
constexpr auto kIsDevice = &texts::Language::reason_device;
constexpr auto kNamesNoFile = &texts::Language::reason_no_file;

// Every early end: status 1, exactly the texts below on standard output and
// on standard error, and the files as `check` expects them.
struct ErrorCase {
  // Goes into the trace of a failure, which is what tells the cases apart, since they share one
  // test body.
  const char* label;
  std::vector<std::string> args;
  // Must hold a callable even when there is nothing to set up, hence the empty lambdas in the
  // table: calling an empty std::function throws std::bad_function_call. The same goes for
  // `check`.
  std::function<void(Sandbox&)> prepare;
  Text expected_out;
  // Takes the sandbox as well as the build because the reason can quote a host path, which depends
  // on where this case's sandbox lies.
  ReasonText expected_err;
  std::function<void(const Sandbox&)> check;
  // Copied into the run's options. The initializers are positional, so a case that gives
  // `posix_only` has to write this 0 out before it.
  long open_files_limit = 0;
  const char* posix_only = nullptr;  ///< Why the case cannot be made on Windows.
};
// Built on the first call and shared by the runs for both builds. The entries get their sandbox as
// an argument and keep no state of their own, so a case added here must not rely on what another
// one left behind.
const std::vector<ErrorCase>& ErrorCases() {
  static const std::vector<ErrorCase> cases = {
      {"NoProBoardVariable",
       {},
       [](Sandbox& box) {
         box.UnsetEnv("PB");
         WriteOldList(box);
       },
       [](const Build& b) { return EnvErrorScreen(b, "PB"); },
       NoReason,
       ExpectOldListUntouched},
      {"JfreqTargetWithoutJfreq",
       {"/R=JFREQ"},
       [](Sandbox&) {},
       [](const Build& b) { return EnvErrorScreen(b, "JFREQ"); },
       NoReason,
       [](const Sandbox& box) { EXPECT_EQ(Entries(box.root()), Names{"PB"}); }},
      {"JfreqTargetWithNeitherVariableNamesOnlyPb",
       {"/R=JFREQ"},
       [](Sandbox& box) { box.UnsetEnv("PB"); },
       [](const Build& b) { return EnvErrorScreen(b, "PB"); },
       NoReason,
       [](const Sandbox&) {}},
      {"AreaFileMissing",
       {},
       [](Sandbox& box) {
         // std::filesystem::remove returns false instead of throwing when there is nothing to
         // delete, so the file is absent afterwards whether or not the sandbox began with one.
         std::filesystem::remove(box.AreaFile());
         WriteOldList(box);
       },
       [](const Build& b) { return InputMissingScreen(b, "\\PB\\FILECFG.PRO"); },
       SystemReason(kOpen, "\\PB\\FILECFG.PRO", ENOENT, "root/PB/FILECFG.PRO"),
       ExpectOldListUntouched},
      {"AreaFileMissingUnderProboardStillNamesPb",
       {},
       [](Sandbox& box) {
         box.UnsetEnv("PB");
         // With PB gone the path expected below comes from PROBOARD. The leading backslash stands
         // for the sandbox's root directory, so "\NOWHERE\FILECFG.PRO" is reported with the host
         // file root/NOWHERE/FILECFG.PRO, whose directory was not made here.
         box.SetEnv("PROBOARD", "\\NOWHERE");
         WriteOldList(box);
       },
       [](const Build& b) { return InputMissingScreen(b, "\\NOWHERE\\FILECFG.PRO"); },
       SystemReason(kOpen, "\\NOWHERE\\FILECFG.PRO", ENOENT, "root/NOWHERE/FILECFG.PRO"),
       ExpectOldListUntouched},
      {"AreaFileIsADirectory",
       {},
       [](Sandbox& box) {
         // On POSIX a directory can be opened for reading and only the read fails with EISDIR. The
         // case demands that this is still reported with the open error's line and the screen for
         // a missing input.
         Sandbox::MakeDir(box.AreaFile());
         WriteOldList(box);
       },
       [](const Build& b) { return InputMissingScreen(b, "\\PB\\FILECFG.PRO"); },
       SystemReason(kOpen, "\\PB\\FILECFG.PRO", EISDIR, "root/PB/FILECFG.PRO"),
       ExpectOldListUntouched},
      {"AreaFileIsAFifo",
       {},
       [](Sandbox& box) {
         // A plain blocking open of a FIFO for reading waits for a writer, and there is none here,
         // so a program that simply opened the file would hang. The expected end is an immediate
         // one with the text for EINVAL.
         MakeFifo(box.AreaFile());
         WriteOldList(box);
       },
       [](const Build& b) { return InputMissingScreen(b, "\\PB\\FILECFG.PRO"); },
       SystemReason(kOpen, "\\PB\\FILECFG.PRO", EINVAL, "root/PB/FILECFG.PRO"),
       ExpectOldListUntouched, 0, "no FIFOs"},
      {"AreaFileOnUnmappedDrive",
       {},
       [](Sandbox& box) {
         // The same input ends differently by host: on POSIX the drive has no variable that maps
         // it, and the reason says which one to set; on Windows the system itself answers ENOENT,
         // shown without a host path.
         box.SetEnv("PB", "D:\\PB");
         WriteOldList(box);
       },
       [](const Build& b) { return InputMissingScreen(b, "D:\\PB\\FILECFG.PRO"); },
       kWindowsHost ? SystemReason(kOpen, "D:\\PB\\FILECFG.PRO", ENOENT, "")
                    : UnmappedReason(kOpen, "D:\\PB\\FILECFG.PRO", 'D'),
       ExpectOldListUntouched},
      {"AreaFileOnDriveWhoseVariableIsEmpty",
       {},
       [](Sandbox& box) {
         // Were the drive mapped to "", the path would name cwd/PB/FILECFG.PRO.
         box.SetEnv("ZARLO_DRIVE_D", "");
         box.SetEnv("PB", "D:\\PB");
         // A decoy with valid areas: if the empty variable were taken as a mapping, the program
         // would find this file and carry on, and the checks on status and texts would fail.
         WriteFile(box.Cwd("PB/FILECFG.PRO"), EncodeAreaFile(kSampleAreas));
         WriteOldList(box);
       },
       [](const Build& b) { return InputMissingScreen(b, "D:\\PB\\FILECFG.PRO"); },
       UnmappedReason(kOpen, "D:\\PB\\FILECFG.PRO", 'D'),
       [](const Sandbox& box) {
         ExpectOldListUntouched(box);
         // The decoy's directory is the sole entry, so the run left neither a backup nor a
         // temporary file in the working directory.
         EXPECT_EQ(Entries(box.cwd()), Names{"PB"});
       },
       0, "ZARLO_DRIVE_x is for POSIX hosts"},
      {"ListDirectoryMissing",
       {"/A=\\NODIR\\OUT.LST"},
       [](Sandbox& box) { box.WriteAreas(kSampleAreas); },
       [](const Build& b) { return CannotCreate(b, "\\NODIR\\OUT.LST"); },
       SystemReason(kCreate, "\\NODIR\\OUT.LST", ENOENT, "root/NODIR/OUT.LST"),
       [](const Sandbox& box) {
         // PB alone in the root shows that the missing directory was not created on the way to the
         // refusal.
         EXPECT_EQ(Entries(box.root()), Names{"PB"});
         EXPECT_EQ(Entries(box.cwd()), Names{});
       }},
      {"ListIsADirectory",
       {},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         Sandbox::MakeDir(box.Root("REQUEST.LST"));
       },
       [](const Build& b) { return CannotCreate(b, "\\REQUEST.LST"); },
       OwnReason(kCreate, "\\REQUEST.LST", kIsDirectory, "root/REQUEST.LST"),
       [](const Sandbox& box) { EXPECT_EQ(Entries(box.cwd()), Names{}); }},
      {"ListOnUnmappedDrive",
       {"/A=Q:\\OUT.LST"},
       [](Sandbox& box) { box.WriteAreas(kSampleAreas); },
       [](const Build& b) { return CannotCreate(b, "Q:\\OUT.LST"); },
       // POSIX maps no drive Q: and says which variable would; Windows
       // finds no such drive when it makes the list's file, and says so.
       kWindowsHost ? SystemReason(kCreate, "Q:\\OUT.LST", ENOENT, "")
                    : UnmappedReason(kCreate, "Q:\\OUT.LST", 'Q'),
       [](const Sandbox& box) { EXPECT_EQ(Entries(box.cwd()), Names{}); }},
      // A relative name is shown with the working directory it lies in.
      {"RelativeListDirectoryMissing",
       {"/A=nodir\\out.lst"},
       [](Sandbox& box) { box.WriteAreas(kSampleAreas); },
       [](const Build& b) { return CannotCreate(b, "NODIR\\OUT.LST"); },
       SystemReason(kCreate, "NODIR\\OUT.LST", ENOENT, "cwd/NODIR/OUT.LST"),
       [](const Sandbox& box) { EXPECT_EQ(Entries(box.cwd()), Names{}); }},
      {"JfreqOnUnmappedDrive",
       {"/R=JFREQ"},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         // Lower case on purpose: the path is to be shown as the variable gives it, while the
         // reason names the drive and its variable in upper case.
         box.SetEnv("JFREQ", "e:\\jf");
       },
       [](const Build& b) { return CannotCreate(b, "e:\\jf\\JFFC.CTL"); },
       UnmappedReason(kCreate, "e:\\jf\\JFFC.CTL", 'E'),
       [](const Sandbox& box) { EXPECT_EQ(Entries(box.root()), Names{"PB"}); }, 0,
       "ZARLO_DRIVE_x is for POSIX hosts"},
      {"EmptyListName",
       {"/A="},
       [](Sandbox& box) {
         // With nothing after "/A=" the shown path is empty and so is the host file, so the reason
         // stands alone. The old list at the default name must survive, which shows that an empty
         // name does not fall back to the default.
         box.WriteAreas(kSampleAreas);
         WriteOldList(box);
       },
       [](const Build& b) { return CannotCreate(b, ""); },
       OwnReason(kCreate, "", kNamesNoFile, ""),
       [](const Sandbox& box) {
         ExpectOldListUntouched(box);
         EXPECT_EQ(Entries(box.cwd()), Names{});
       }},
      {"ListCannotBeCreated",
       {},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         WriteOldList(box);
       },
       [](const Build& b) { return CannotCreate(b, "\\REQUEST.LST"); },
       SystemReason(kCreate, "\\REQUEST.LST", EMFILE, "root/REQUEST.LST"),
       [](const Sandbox& box) {
         ExpectOldListUntouched(box);
         EXPECT_EQ(Entries(box.cwd()), Names{});
       },
       // Descriptors 0-2 and FILECFG.PRO fill the table: the list cannot open.
       4, "no limit on open files"},
      {"XorSecondListCannotBeCreated",
       {"/R=XOR"},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         WriteOldList(box);
         // Only the second list's name is blocked; the first could be written. The check that the
         // old list is untouched therefore holds the program to testing both names before it
         // replaces either.
         Sandbox::MakeDir(box.Root("REQ_CD.LST"));
       },
       [](const Build& b) { return CannotCreate(b, "\\REQ_CD.LST"); },
       OwnReason(kCreate, "\\REQ_CD.LST", kIsDirectory, "root/REQ_CD.LST"),
       [](const Sandbox& box) {
         ExpectOldListUntouched(box);
         EXPECT_EQ(Entries(box.cwd()), Names{});
       }},
      {"BackupNameIsADirectory",
       {},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         WriteOldList(box);
         Sandbox::MakeDir(box.Cwd("request.bak"));
       },
       [](const Build& b) { return CannotCreate(b, "request.bak"); },
       OwnReason(kCreate, "request.bak", kIsDirectory, "cwd/request.bak"),
       [](const Sandbox& box) {
         EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), OldList());
         // The directory must still be empty: moving or copying the old list to a target that is a
         // directory could otherwise put it inside.
         EXPECT_EQ(Entries(box.Cwd("request.bak")), Names{});
       }},
      // A backup name that is neither a file nor a directory: the program's
      // own reason, before any file is touched.
      {"BackupNameIsAFifo",
       {},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         WriteOldList(box);
         MakeFifo(box.Cwd("request.bak"));
       },
       [](const Build& b) { return CannotCreate(b, "request.bak"); },
       OwnReason(kCreate, "request.bak", kIsDevice, "cwd/request.bak"),
       [](const Sandbox& box) {
         EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), OldList());
         EXPECT_TRUE(std::filesystem::is_fifo(box.Cwd("request.bak")));
         EXPECT_EQ(Entries(box.cwd()), Names{"request.bak"});
       }, 0, "no FIFOs"},
      {"JfreqBackupNameIsAFifo",
       {"/R=JFREQ"},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         // For this target the backup lies beside the control file, as JFFC.BAK in the same
         // directory, and not in the working directory as request.bak does.
         box.SetEnv("JFREQ", "\\JF");
         WriteFile(box.Root("JF/JFFC.CTL"), OldList());
         MakeFifo(box.Root("JF/JFFC.BAK"));
       },
       [](const Build& b) { return CannotCreate(b, "\\JF\\JFFC.BAK"); },
       OwnReason(kCreate, "\\JF\\JFFC.BAK", kIsDevice, "root/JF/JFFC.BAK"),
       [](const Sandbox& box) {
         EXPECT_EQ(ReadFile(box.Root("JF/JFFC.CTL")), OldList());
         // The extra parentheses are needed: the preprocessor does not treat braces as grouping,
         // so the comma between the two names would split the macro's arguments. A list of one
         // name does without them.
         EXPECT_EQ(Entries(box.Root("JF")), (Names{"JFFC.BAK", "JFFC.CTL"}));
       }, 0, "no FIFOs"},
      {"ListNamedAsTheAreaFile",
       {"/A=\\pb\\filecfg.pro"},
       [](Sandbox& box) { box.WriteAreas(kSampleAreas); },
       [](const Build& b) { return CannotCreate(b, "\\PB\\FILECFG.PRO"); },
       OwnReason(kCreate, "\\PB\\FILECFG.PRO", kIsAreaFile, "root/PB/FILECFG.PRO"),
       [](const Sandbox& box) {
         // The argument is given in lower case but expected in upper case in the messages, so the
         // name is folded before it is shown, and the folded name must still be recognised as the
         // input. Unchanged bytes prove that the areas were not written over.
         EXPECT_EQ(ReadFile(box.AreaFile()), EncodeAreaFile(kSampleAreas));
         EXPECT_EQ(Entries(box.Root("PB")), Names{"FILECFG.PRO"});
         EXPECT_EQ(Entries(box.cwd()), Names{});
       }},
      {"LowerCaseVariableNamesDoNotCount",
       {},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         box.UnsetEnv("PB");
         // Both variables point to the directory with the valid area file, so if either were
         // accepted in this spelling, the run would get past the environment check and not show
         // the screen for a missing PB.
         box.SetEnv("pb", "\\PB");
         box.SetEnv("Proboard", "\\PB");
       },
       [](const Build& b) { return EnvErrorScreen(b, "PB"); },
       NoReason,
       [](const Sandbox& box) { EXPECT_EQ(Entries(box.root()), Names{"PB"}); }, 0,
       "environment names have no case"},
      {"JfreqBackupNameIsADirectory",
       {"/R=JFREQ"},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         box.SetEnv("JFREQ", "\\JF");
         // An old control file gives the run something to back up, so the backup name matters.
         WriteFile(box.Root("JF/JFFC.CTL"), OldList());
         Sandbox::MakeDir(box.Root("JF/JFFC.BAK"));
       },
       [](const Build& b) { return CannotCreate(b, "\\JF\\JFFC.BAK"); },
       OwnReason(kCreate, "\\JF\\JFFC.BAK", kIsDirectory, "root/JF/JFFC.BAK"),
       [](const Sandbox& box) {
         EXPECT_EQ(ReadFile(box.Root("JF/JFFC.CTL")), OldList());
         EXPECT_EQ(Entries(box.Root("JF/JFFC.BAK")), Names{});
       }},
      {"ListIsAHardLinkToTheAreaFile",
       {},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         // A hard link is a second name for the same file, with nothing in either path to show it.
         // Comparing names cannot find this; the identity of the file has to be compared.
         std::filesystem::create_hard_link(box.AreaFile(), box.Root("REQUEST.LST"));
       },
       [](const Build& b) { return CannotCreate(b, "\\REQUEST.LST"); },
       OwnReason(kCreate, "\\REQUEST.LST", kIsAreaFile, "root/REQUEST.LST"),
       [](const Sandbox& box) {
         EXPECT_EQ(ReadFile(box.AreaFile()), EncodeAreaFile(kSampleAreas));
         EXPECT_EQ(Entries(box.cwd()), Names{});
       }},
      {"JfreqControlFileIsALinkToTheAreaFile",
       {"/R=JFREQ"},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         // Puts the control file into the directory of the area file, so that both can be joined
         // by a link there. The existing JFFC.BAK must keep its bytes, which shows that the
         // refusal comes before the backup step.
         box.SetEnv("JFREQ", "\\PB");
         WriteFile(box.Root("PB/JFFC.BAK"), OldList());
         // A relative link target is resolved from the link's own directory, so the bare name
         // means PB/FILECFG.PRO.
         std::filesystem::create_symlink("FILECFG.PRO", box.Root("PB/JFFC.CTL"));
       },
       [](const Build& b) { return CannotCreate(b, "\\PB\\JFFC.CTL"); },
       OwnReason(kCreate, "\\PB\\JFFC.CTL", kIsAreaFile, "root/PB/JFFC.CTL"),
       [](const Sandbox& box) {
         EXPECT_EQ(ReadFile(box.AreaFile()), EncodeAreaFile(kSampleAreas));
         EXPECT_EQ(ReadFile(box.Root("PB/JFFC.BAK")), OldList());
       }, 0, "wine cannot make symbolic links"},
      {"JfreqControlFileIsALinkToItsBackup",
       {"/R=JFREQ"},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         box.SetEnv("JFREQ", "\\JF");
         WriteFile(box.Root("JF/JFFC.BAK"), OldList());
         // Control file and backup are one file here. The refusal names the backup, with the
         // reason that it is the list, and not the control file.
         std::filesystem::create_symlink("JFFC.BAK", box.Root("JF/JFFC.CTL"));
       },
       [](const Build& b) { return CannotCreate(b, "\\JF\\JFFC.BAK"); },
       OwnReason(kCreate, "\\JF\\JFFC.BAK", kIsList, "root/JF/JFFC.BAK"),
       [](const Sandbox& box) {
         EXPECT_EQ(ReadFile(box.Root("JF/JFFC.BAK")), OldList());
         EXPECT_TRUE(std::filesystem::is_symlink(box.Root("JF/JFFC.CTL")));
         EXPECT_EQ(Entries(box.Root("JF")), (Names{"JFFC.BAK", "JFFC.CTL"}));
       }, 0, "wine cannot make symbolic links"},
      // Refused before it exists too: the new control file would be written
      // through the link as JFFC.BAK and then deleted as the old backup.
      {"JfreqControlFileIsALinkToItsMissingBackup",
       {"/R=JFREQ"},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         box.SetEnv("JFREQ", "\\JF");
         Sandbox::MakeDir(box.Root("JF"));
         // The link dangles, as nothing creates JFFC.BAK. A check that needs both files to exist,
         // such as std::filesystem::equivalent, cannot detect the clash; the link's target has to
         // be worked out by name.
         std::filesystem::create_symlink("JFFC.BAK", box.Root("JF/JFFC.CTL"));
       },
       [](const Build& b) { return CannotCreate(b, "\\JF\\JFFC.BAK"); },
       OwnReason(kCreate, "\\JF\\JFFC.BAK", kIsList, "root/JF/JFFC.BAK"),
       [](const Sandbox& box) {
         // is_symlink looks at the link itself and does not follow it, so it holds for a dangling
         // link. The entries below then show that no JFFC.BAK was created through it.
         EXPECT_TRUE(std::filesystem::is_symlink(box.Root("JF/JFFC.CTL")));
         EXPECT_EQ(Entries(box.Root("JF")), Names{"JFFC.CTL"});
       }, 0, "wine cannot make symbolic links"},
      // A FIFO is written in place, but with no reader it is refused at once
      // instead of waiting for one.
      {"ListIsAFifoWithNoReader",
       {},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         // ENXIO is what POSIX returns for a non-blocking, write-only open of a FIFO that nobody
         // reads. A blocking open would wait without end, and the case with it.
         MakeFifo(box.Root("REQUEST.LST"));
       },
       [](const Build& b) { return CannotCreate(b, "\\REQUEST.LST"); },
       SystemReason(kCreate, "\\REQUEST.LST", ENXIO, "root/REQUEST.LST"),
       [](const Sandbox& box) {
         EXPECT_TRUE(std::filesystem::is_fifo(box.Root("REQUEST.LST")));
         EXPECT_EQ(Entries(box.root()), (Names{"PB", "REQUEST.LST"}));
         EXPECT_EQ(Entries(box.cwd()), Names{});
       }, 0, "no FIFOs"},
      {"ListIsALinkToTheAreaFile",
       {},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         std::filesystem::create_symlink("PB/FILECFG.PRO", box.Root("REQUEST.LST"));
       },
       [](const Build& b) { return CannotCreate(b, "\\REQUEST.LST"); },
       OwnReason(kCreate, "\\REQUEST.LST", kIsAreaFile, "root/REQUEST.LST"),
       [](const Sandbox& box) {
         EXPECT_EQ(ReadFile(box.AreaFile()), EncodeAreaFile(kSampleAreas));
         // Replacing the link with a regular file would leave the area file's bytes intact, so the
         // link is checked separately.
         EXPECT_TRUE(std::filesystem::is_symlink(box.Root("REQUEST.LST")));
         EXPECT_EQ(Entries(box.cwd()), Names{});
       }, 0, "wine cannot make symbolic links"},
      // The second XOR list may not be the backup: the old list's copy
      // would be written over.
      {"XorSecondListIsAHardLinkToTheBackup",
       {"/R=XOR"},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         WriteOldList(box);
         WriteFile(box.Cwd("request.bak"), "older backup\n");
         // Both names now lead to one file. The old list's copy written to request.bak would
         // appear as REQ_CD.LST too, and the other way round, so the check reads both names and
         // expects the older text in each.
         std::filesystem::create_hard_link(box.Cwd("request.bak"), box.Root("REQ_CD.LST"));
       },
       [](const Build& b) { return CannotCreate(b, "\\REQ_CD.LST"); },
       OwnReason(kCreate, "\\REQ_CD.LST", kIsBackup, "root/REQ_CD.LST"),
       [](const Sandbox& box) {
         EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), OldList());
         EXPECT_EQ(ReadFile(box.Cwd("request.bak")), "older backup\n");
         EXPECT_EQ(ReadFile(box.Root("REQ_CD.LST")), "older backup\n");
         // The names stand in byte order: 'U' (85) sorts before '_' (95), so REQUEST.LST precedes
         // REQ_CD.LST.
         EXPECT_EQ(Entries(box.root()), (Names{"PB", "REQUEST.LST", "REQ_CD.LST"}));
         EXPECT_EQ(Entries(box.cwd()), Names{"request.bak"});
       }},
      {"XorSecondListIsALinkToTheAreaFile",
       {"/R=XOR"},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         WriteOldList(box);
         std::filesystem::create_symlink("PB/FILECFG.PRO", box.Root("REQ_CD.LST"));
       },
       [](const Build& b) { return CannotCreate(b, "\\REQ_CD.LST"); },
       OwnReason(kCreate, "\\REQ_CD.LST", kIsAreaFile, "root/REQ_CD.LST"),
       [](const Sandbox& box) {
         EXPECT_EQ(ReadFile(box.AreaFile()), EncodeAreaFile(kSampleAreas));
         ExpectOldListUntouched(box);
       }, 0, "wine cannot make symbolic links"},
  };
  return cases;
}

// Runs the whole table for the build given by the parameter. The checks are EXPECT and not ASSERT,
// so a case that fails does not keep the later ones from running.
TEST_P(BothBuilds, EarlyEndsShowTheirTextsAndEndWithStatusOne) {
  for (const ErrorCase& error : ErrorCases()) {
    SCOPED_TRACE(error.label);
    // A case that cannot be made on this host is passed over with `continue`; GTEST_SKIP would
    // return from the test and drop the cases after it.
    if (!RunsHere(error.label, error.posix_only)) continue;
    // Hides the fixture's `box` on purpose or not, the effect matters: a new sandbox for each case
    // keeps files and variables from leaking into the next.
    Sandbox box;
    // Has to come before the run, since it sets the variables and files the program is to meet.
    error.prepare(box);
    cli::RunOptions options = box.Options(build(), error.args);
    options.open_files_limit = error.open_files_limit;
    const cli::RunResult result = cli::Run(options);
    EXPECT_TRUE(EndedWith(result, 1));
    EXPECT_EQ(Canonical(build(), result.out), error.expected_out(build()));
    // Needs the sandbox the program ran in, as the expected reason can contain its host path.
    // Standard error is compared as it came, while standard output goes through Canonical first.
    EXPECT_EQ(result.err, error.expected_err(build(), box));
    error.check(box);
  }
}

TEST_P(BothBuilds, UnreadableAreaFileIsMissing) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permissions";
#else
  // The superuser passes permission checks, so a file of mode 0 would open and the run would not
  // fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  box.WriteAreas(kSampleAreas);
  WriteOldList(box);
  ::chmod(box.AreaFile().c_str(), 0);
  const cli::RunResult result = box.Run(build());
  EXPECT_TRUE(EndedWith(result, 1));
  EXPECT_EQ(Canonical(build(), result.out), InputMissingScreen(build(), "\\PB\\FILECFG.PRO"));
  EXPECT_EQ(result.err, Format(build().open_error, "\\PB\\FILECFG.PRO", std::strerror(EACCES)));
  ExpectOldListUntouched(box);
#endif
}

// A full disk, played by a file-size limit: the run fails, names the list
// on standard error, and leaves the old list in place and the old backup as
// it was.
TEST_F(CliRun, WriteErrorFailsTheRunAndKeepsTheOldList) {
  if (kWindowsHost) GTEST_SKIP() << "a full disk is played by RLIMIT_FSIZE, POSIX only";
  struct WriteCase {
    const char* label;
    std::vector<std::string> args;
    // Given to every row of the area file. The XOR case uses 1 so that the rows go to the second
    // list and that one outgrows the limit, while the first list stays small enough to be written.
    std::int8_t type;
    const char* named;   // the list the message names
    const char* list;    // the list that fails, below the sandbox
    const char* backup;  // its backup, below the sandbox
  };
  const std::vector<WriteCase> cases = {
      {"MainList", {}, 0, "\\REQUEST.LST", "root/REQUEST.LST", "cwd/request.bak"},
      {"XorSecondList", {"/R=XOR"}, 1, "\\REQ_CD.LST", "root/REQ_CD.LST", "cwd/request.bak"},
      {"JfreqControlFile", {"/R=JFREQ"}, 0, "\\JF\\JFFC.CTL", "root/JF/JFFC.CTL",
       "root/JF/JFFC.BAK"},
  };
  // In bytes. The descriptions below alone come to 300 * 79 = 23700 characters, nearly three times
  // this limit, so the failure comes while the list is being written and not when it is opened.
  constexpr long kLimit = 8192;
  for (const WriteCase& write : cases) {
    SCOPED_TRACE(write.label);
    Sandbox box;
    box.UseJfreq();
    std::vector<AreaRow> rows;
    for (int i = 0; i < 300; ++i) rows.push_back({"A", "", std::string(79, 'D'), 0, write.type});
    box.WriteAreas(rows);
    // In the XOR case this plants REQ_CD.LST and no REQUEST.LST, so the later comparison of the
    // root's entries also catches a first list that was put in place although the second failed.
    WriteFile(box.Base(write.list), OldList());
    WriteFile(box.Base(write.backup), "older backup\n");
    // Taken after the files are planted and before the first run; both runs are compared with this
    // same state.
    const Names root_before = Entries(box.root()), cwd_before = Entries(box.cwd());
    cli::RunOptions options = box.Options(kSpanish, write.args);
    // Passing RLIMIT_FSIZE raises SIGXFSZ, which by default kills the process. The expected exit
    // with status 1 therefore also requires that the signal is not left to its default, so that
    // the write returns EFBIG, "File too large".
    options.file_size_limit = kLimit;
    // Two failures in a row: the last good list is never lost.
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      // The second run uses the same sandbox and options, so it starts from whatever the first one
      // left.
      const cli::RunResult result = cli::Run(options);
      EXPECT_TRUE(EndedWith(result, 1));
      EXPECT_EQ(result.err, Format(kSpanish.write_error, write.named,
                                   HostReason(box.Base(write.list), "File too large").c_str()));
      // The summary must be missing from standard output, as it would report a completed run; on
      // failure the whole output is printed.
      EXPECT_EQ(result.out.find(kSpanish.summary_all), std::string::npos) << result.out;
      EXPECT_EQ(ReadFile(box.Base(write.list)), OldList());
      // The backup's text differs from the old list's, so a run that made the backup before it
      // noticed the write error would be caught here.
      EXPECT_EQ(ReadFile(box.Base(write.backup)), "older backup\n");
      // No temporary file is left behind.
      EXPECT_EQ(Entries(box.root()), root_before);
      EXPECT_EQ(Entries(box.cwd()), cwd_before);
    }
  }
}

}  // namespace
