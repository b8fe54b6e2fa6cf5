// End-to-end tests: both executables run in a sandbox of temporary
// directories (a drive root, ProBoard's directory inside it, a separate
// working directory) with an environment built from nothing. On Windows the
// drive root is a test drive of its own (see test_drive.h) and the working
// directory lies on it.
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

#include "cli_runner.h"
#include "test_util.h"
#ifdef _WIN32
#include <process.h>

#include "test_drive.h"
#endif

namespace {

#ifdef _WIN32
constexpr bool kWindowsHost = true;
#else
constexpr bool kWindowsHost = false;
#endif

// On Windows the working directory has to lie on the current drive, so it
// sits in the drive root under this name, which Entries() leaves out.
constexpr char kCwdInRoot[] = "~cwd";

// A FIFO for the cases that need one (POSIX hosts only).
void MakeFifo(const std::string& path) {
#ifdef _WIN32
  throw cli::SetupError("no FIFOs on Windows: " + path);
#else
  if (::mkfifo(path.c_str(), 0600) != 0) throw cli::SetupError("mkfifo failed");
#endif
}

// ---------------------------------------------------------------------------
// The texts each build shows, written out here so the program's catalogue is
// checked against them rather than against itself.

struct Build {
  const char* label;
  const char* binary;
  const char* input_missing;
  const char* cannot_create;
  const char* env_error;
  const char* summary_all;
  const char* summary_below;
  const char* usage_title;
  const char* usage_heading;
  const char* options[4];
  const char* stamp_pattern;
  const char* write_error;
  const char* stdout_error;
  const char* stamped_binary;  ///< Built with SOURCE_DATE_EPOCH 2026-02-09 10:05:28 UTC.
  const char* fixed_stamp;     ///< The stamp that build shows.
};

const Build kSpanish = {
    "Spanish",
    ZARLO_ES_BINARY,
    "\n\n\a***ERROR    No existe el fichero  %s\n\n",
    "\n\n\n\n  No se puede crear el fichero %s",
    "\nFalta de definir la variable de entorno -> %s",
    " Usando TODAS las areas de ProBoard",
    " Usando areas Proboard con Nivel inferior a %u\n\n",
    "\n\t Uso de %s: \tVersion %s",
    "\n\n    Generador de listas areas ProBoard para:\n",
    {"\tN     -> Nivel Maximo area a exportar", "\tA     -> Nombre fichero a generar",
     "\tD     -> Solo en JFREQ exporta nivel Area", "\tF     -> NO GUARDA COPIA antigua lista"},
    "\n\n\t Compilado el [A-Z][a-z]{2} [0-9]{2} [0-9]{4} a las [0-9]{2}:[0-9]{2}:[0-9]{2} horas",
    "\n\n\a***ERROR    No se pudo escribir el fichero  %s  (%s)\n\n",
    "\n\n\a***ERROR    No se pudo escribir la salida estandar  (%s)\n\n",
    ZARLO_ES_STAMPED_BINARY,
    "\n\n\t Compilado el Feb 09 2026 a las 10:05:28 horas",
};

const Build kEnglish = {
    "English",
    ZARLO_EN_BINARY,
    "\n\n\a***ERROR   Not found File   %s\n\n",
    "\n\n\n\n  Not open filename %s",
    "\nNot Found Var of entorno -> %s",
    " Use ALL fileareas of ProBoard",
    " Use fileareas of Proboard Nivel < %u\n\n",
    "\n\t Use of %s: \tVersion %s",
    "\n\n    Create FileList to Request Procesor from ProBoard to:\n",
    {"\tN     -> Max Nivel to export", "\tA     -> Filename to create",
     "\tD     -> Only on JFREQ export nivel Area", "\tF     -> NO BACKUP old file"},
    "\n\n\t Compiled on [A-Z][a-z]{2} [0-9]{2} [0-9]{4} to [0-9]{2}:[0-9]{2}:[0-9]{2} hour",
    "\n\n\a***ERROR   Cannot write File   %s  (%s)\n\n",
    "\n\n\a***ERROR   Cannot write standard output  (%s)\n\n",
    ZARLO_EN_STAMPED_BINARY,
    "\n\n\t Compiled on Feb 09 2026 to 10:05:28 hour",
};

constexpr char kUsageSyntax[] =
    "\n\n\t   %s [/?] [/N=nivel] [A=file] [/R=|FD|MD|JFREQ|XOR|PU] [/D] [/F]";
const char* const kUsageTargets[] = {"\tFD    -> FrontDoor", "\tMD    -> MainDoor",
                                     "\tJFREQ -> JFreq", "\tXOR   -> XOR", "\tPU    -> ProUni"};

// The description line of the usage screen, the same in both builds.
constexpr char kUsageAbout[] = "\n\t\t\t\tFile areas of ProBoard as file-request lists";
// Stands in for the part of the usage screen that varies: the build stamp.
constexpr char kStampMark[] = "<stamp>";

template <typename... Args>
std::string Format(const char* format, Args... args) {
  const int length = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

// Standard output with the build stamp replaced by its mark; everything else
// stays as written.
std::string Canonical(const Build& build, const std::string& out) {
  return std::regex_replace(out, std::regex(build.stamp_pattern), kStampMark);
}

// The usage screen as Canonical shows it.
std::string UsageScreen(const Build& build) {
  std::string text = Format(build.usage_title, "ZARLO", "1.2") + Format(kUsageSyntax, "ZARLO");
  text += std::string(build.usage_heading) + "\n";
  for (const char* line : kUsageTargets) text += std::string(line) + "\n";
  for (const char* line : build.options) text += std::string(line) + "\n";
  return text + kUsageAbout + kStampMark;
}

// What follows the usage screen after a complete run.
std::string Ending(const Build& build, unsigned nivel = 65535) {
  const std::string summary =
      nivel == 65535 ? std::string(build.summary_all) : Format(build.summary_below, nivel);
  return "\n\t\n" + summary + "\n";
}

std::string EnvErrorScreen(const Build& build, const char* variable) {
  return Format(build.env_error, variable) + UsageScreen(build);
}

std::string InputMissingScreen(const Build& build, const std::string& dos_path) {
  return Format(build.input_missing, dos_path.c_str()) + EnvErrorScreen(build, "PB");
}

std::string CannotCreateText(const Build& build, const std::string& dos_path) {
  return Format(build.cannot_create, dos_path.c_str());
}

// Each text followed by a line feed.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// ---------------------------------------------------------------------------
// The sandbox.

class Sandbox {
 public:
#ifdef _WIN32
  Sandbox() : root_(drive_.root()), cwd_(root_ + kCwdInRoot) {
#else
  Sandbox() : root_(dir_ / "root"), cwd_(dir_ / "cwd") {
#endif
    MakeDir(Root("PB"));
    MakeDir(cwd_);
    env_ = {{"ZARLO_ROOT", root_}, {"PB", "\\PB"}};
  }

  /// Host path below the base, the drive root or the working directory.
  std::string Base(const std::string& relative) const { return dir_ / relative; }
  std::string Root(const std::string& relative) const {
    return root_.back() == '/' ? root_ + relative : root_ + "/" + relative;
  }
  std::string Cwd(const std::string& relative) const { return cwd_ + "/" + relative; }
  const std::string& root() const { return root_; }
  const std::string& cwd() const { return cwd_; }
  /// The drive root as a DOS path relative to the working directory.
  static std::string RootFromCwd() { return kWindowsHost ? ".." : "..\\root"; }
#ifdef _WIN32
  /// The sandbox's drive letter.
  char drive() const { return drive_.letter(); }
#endif

  std::string AreaFile() const { return Root("PB/FILECFG.PRO"); }
  void WriteAreas(const std::vector<AreaRow>& rows) { WriteFile(AreaFile(), EncodeAreaFile(rows)); }

  void SetEnv(const std::string& name, const std::string& value) {
    UnsetEnv(name);
    env_.emplace_back(name, value);
  }
  void UnsetEnv(const std::string& name) {
    env_.erase(std::remove_if(env_.begin(), env_.end(),
                              [&](const auto& entry) { return entry.first == name; }),
               env_.end());
  }

  cli::RunOptions Options(const Build& build, const std::vector<std::string>& args) const {
    cli::RunOptions options;
    options.binary = build.binary;
    options.args = args;
    options.env = env_;
    options.cwd = cwd_;
    return options;
  }
  cli::RunResult Run(const Build& build, const std::vector<std::string>& args = {}) const {
    return cli::Run(Options(build, args));
  }

  static void MakeDir(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) throw cli::SetupError("cannot create " + path + ": " + error.message());
  }

 private:
  ScopedTempDir dir_;
#ifdef _WIN32
  ScopedTestDrive drive_;
#endif
  std::string root_;
  std::string cwd_;
  std::vector<std::pair<std::string, std::string>> env_;
};

/// Names in a directory, sorted.
std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (!kWindowsHost || name != kCwdInRoot) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

using Names = std::vector<std::string>;

::testing::AssertionResult EndedWith(const cli::RunResult& result, int status) {
  if (result.exited && result.status == status) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected exit " << status << ", got "
                                       << cli::Describe(result) << "\nstdout: " << result.out
                                       << "\nstderr: " << result.err;
}

// A configuration with every kind of record the selection treats apart.
// Columns: name, listpath, filepath, level, type.
const std::vector<AreaRow> kSampleAreas = {
    {"Utilidades", "C:\\PB\\LISTS\\UTIL.LST", "D:\\FILES\\UTIL\\", 0, 0},
    {"", "C:\\PB\\LISTS\\EMPTY.LST", "D:\\FILES\\EMPTY\\", 0, 0},  // empty slot
    {"Sysop", "C:\\PB\\LISTS\\SYSOP.LST", "D:\\FILES\\SYSOP\\", 65535, 0},
    {"Juegos", "C:\\PB\\LISTS\\GAMES.LST", "D:\\FILES\\GAMES\\", 65534, 0},
    {"CD Shareware", "C:\\PB\\LISTS\\CD.LST", "E:\\SHARE\\", 100, 1},
    {"Nodelist", "C:\\PB\\LISTS\\NODES.LST", "D:\\FILES\\NODES\\", 32768, 0},
};
const Names kSampleEcho = {"Utilidades", "Juegos", "CD Shareware", "Nodelist"};
const Names kSampleDirs = {"D:\\FILES\\UTIL\\", "D:\\FILES\\GAMES\\", "E:\\SHARE\\",
                           "D:\\FILES\\NODES\\"};

// A fault in the harness is reported as one, not as a program failure.
TEST(CliRunner, SetupFaultsAreNotProgramResults) {
  Sandbox box;
  cli::RunOptions missing_binary = box.Options(kSpanish, {});
  missing_binary.binary = box.Base("no-such-program");
  EXPECT_THROW(cli::Run(missing_binary), cli::SetupError);
  cli::RunOptions missing_cwd = box.Options(kSpanish, {});
  missing_cwd.cwd = box.Base("no-such-dir");
  EXPECT_THROW(cli::Run(missing_cwd), cli::SetupError);
}

// ---------------------------------------------------------------------------
// Both builds.

class BothBuilds : public ::testing::TestWithParam<const Build*> {
 protected:
  const Build& build() const { return *GetParam(); }
  Sandbox box;
};

INSTANTIATE_TEST_SUITE_P(Cli, BothBuilds, ::testing::Values(&kSpanish, &kEnglish),
                         [](const auto& info) { return std::string(info.param->label); });

TEST_P(BothBuilds, DefaultRunWritesThePlainListAndEndsWithUsageAndSummary) {
  box.WriteAreas(kSampleAreas);
  const std::string area_bytes = ReadFile(box.AreaFile());

  const cli::RunResult result = box.Run(build());

  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(Canonical(build(), result.out),
            Lines(kSampleEcho) + UsageScreen(build()) + Ending(build()));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
  EXPECT_EQ(ReadFile(box.AreaFile()), area_bytes);
  // Nothing else is touched: no backup without an old list, nothing in cwd.
  EXPECT_EQ(Entries(box.root()), (Names{"PB", "REQUEST.LST"}));
  EXPECT_EQ(Entries(box.cwd()), Names{});
}

TEST_P(BothBuilds, VersionAndHelpTouchNoFile) {
  WriteFile(box.Root("REQUEST.LST"), "old\n");
  box.WriteAreas(kSampleAreas);

  const cli::RunResult version = box.Run(build(), {"--version"});
  EXPECT_TRUE(EndedWith(version, 0));
  EXPECT_EQ(version.out, "ZARLO 1.2\n");

  for (const char* help : {"/?", "-?", "--help", "--HELP", "--Help"}) {
    SCOPED_TRACE(help);
    const cli::RunResult result = box.Run(build(), {help});
    EXPECT_TRUE(EndedWith(result, 0));
    EXPECT_EQ(Canonical(build(), result.out), UsageScreen(build()));
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), "old\n");
  EXPECT_EQ(Entries(box.root()), (Names{"PB", "REQUEST.LST"}));
  EXPECT_EQ(Entries(box.cwd()), Names{});
}

TEST_P(BothBuilds, SummaryBelowALevelIsUnsigned) {
  box.WriteAreas({{"Low", "", "D:\\LOW\\", 39999, 0}, {"High", "", "D:\\HIGH\\", 40000, 0}});
  const cli::RunResult result = box.Run(build(), {"/N=40000"});
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(Canonical(build(), result.out),
            Lines({"Low"}) + UsageScreen(build()) + Ending(build(), 40000));
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines({"D:\\LOW\\"}));
}

// Every early end: status 1, exactly the texts below on standard output,
// nothing on standard error, and the files as `check` expects them.
// The system's reasons some cases give, as the C library words them.
constexpr char kNoSuchFileText[] = "No such file or directory";
constexpr char kTooManyFilesText[] = "Too many open files";

struct ErrorCase {
  const char* label;
  std::vector<std::string> args;
  std::function<void(Sandbox&)> prepare;
  std::function<std::string(const Build&)> expected_out;
  std::function<void(const Sandbox&)> check;
  long open_files_limit = 0;
  const char* posix_only = nullptr;  ///< Why the case cannot be made on Windows.
  /// Standard error: nothing, or where no file could be made for the list,
  /// the write-error line with the system's reason.
  std::function<std::string(const Build&)> expected_err = [](const Build&) { return ""; };
};

std::string OldList() { return "OLD\\LIST\\LINE\n"; }

void WriteOldList(Sandbox& box) { WriteFile(box.Root("REQUEST.LST"), OldList()); }

void ExpectOldListUntouched(const Sandbox& box) {
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), OldList());
  EXPECT_FALSE(PathExists(box.Cwd("request.bak")));
}

const std::vector<ErrorCase>& ErrorCases() {
  static const std::vector<ErrorCase> cases = {
      {"NoProBoardVariable",
       {},
       [](Sandbox& box) {
         box.UnsetEnv("PB");
         WriteOldList(box);
       },
       [](const Build& b) { return EnvErrorScreen(b, "PB"); },
       ExpectOldListUntouched},
      {"JfreqTargetWithoutJfreq",
       {"/R=JFREQ"},
       [](Sandbox&) {},
       [](const Build& b) { return EnvErrorScreen(b, "JFREQ"); },
       [](const Sandbox& box) { EXPECT_EQ(Entries(box.root()), Names{"PB"}); }},
      {"JfreqTargetWithNeitherVariableNamesOnlyPb",
       {"/R=JFREQ"},
       [](Sandbox& box) { box.UnsetEnv("PB"); },
       [](const Build& b) { return EnvErrorScreen(b, "PB"); },
       [](const Sandbox&) {}},
      {"AreaFileMissing",
       {},
       [](Sandbox& box) {
         std::filesystem::remove(box.AreaFile());
         WriteOldList(box);
       },
       [](const Build& b) { return InputMissingScreen(b, "\\PB\\FILECFG.PRO"); },
       ExpectOldListUntouched},
      {"AreaFileMissingUnderProboardStillNamesPb",
       {},
       [](Sandbox& box) {
         box.UnsetEnv("PB");
         box.SetEnv("PROBOARD", "\\NOWHERE");
         WriteOldList(box);
       },
       [](const Build& b) { return InputMissingScreen(b, "\\NOWHERE\\FILECFG.PRO"); },
       ExpectOldListUntouched},
      {"AreaFileIsADirectory",
       {},
       [](Sandbox& box) {
         Sandbox::MakeDir(box.AreaFile());
         WriteOldList(box);
       },
       [](const Build& b) { return InputMissingScreen(b, "\\PB\\FILECFG.PRO"); },
       ExpectOldListUntouched},
      {"AreaFileIsAFifo",
       {},
       [](Sandbox& box) {
         MakeFifo(box.AreaFile());
         WriteOldList(box);
       },
       [](const Build& b) { return InputMissingScreen(b, "\\PB\\FILECFG.PRO"); },
       ExpectOldListUntouched, 0, "no FIFOs"},
      {"AreaFileOnUnmappedDrive",
       {},
       [](Sandbox& box) {
         box.SetEnv("PB", "D:\\PB");
         WriteOldList(box);
       },
       [](const Build& b) { return InputMissingScreen(b, "D:\\PB\\FILECFG.PRO"); },
       ExpectOldListUntouched},
      {"AreaFileOnDriveWhoseVariableIsEmpty",
       {},
       [](Sandbox& box) {
         // Were the drive mapped to "", the path would name cwd/PB/FILECFG.PRO.
         box.SetEnv("ZARLO_DRIVE_D", "");
         box.SetEnv("PB", "D:\\PB");
         WriteFile(box.Cwd("PB/FILECFG.PRO"), EncodeAreaFile(kSampleAreas));
         WriteOldList(box);
       },
       [](const Build& b) { return InputMissingScreen(b, "D:\\PB\\FILECFG.PRO"); },
       [](const Sandbox& box) {
         ExpectOldListUntouched(box);
         EXPECT_EQ(Entries(box.cwd()), Names{"PB"});
       },
       0, "ZARLO_DRIVE_x is for POSIX hosts"},
      {"ListDirectoryMissing",
       {"/A=\\NODIR\\OUT.LST"},
       [](Sandbox& box) { box.WriteAreas(kSampleAreas); },
       [](const Build& b) { return CannotCreateText(b, "\\NODIR\\OUT.LST"); },
       [](const Sandbox& box) {
         EXPECT_EQ(Entries(box.root()), Names{"PB"});
         EXPECT_EQ(Entries(box.cwd()), Names{});
       }, 0, nullptr,
       [](const Build& b) {
         return Format(b.write_error, "\\NODIR\\OUT.LST", kNoSuchFileText);
       }},
      {"ListIsADirectory",
       {},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         Sandbox::MakeDir(box.Root("REQUEST.LST"));
       },
       [](const Build& b) { return CannotCreateText(b, "\\REQUEST.LST"); },
       [](const Sandbox& box) { EXPECT_EQ(Entries(box.cwd()), Names{}); }},
      {"ListOnUnmappedDrive",
       {"/A=Q:\\OUT.LST"},
       [](Sandbox& box) { box.WriteAreas(kSampleAreas); },
       [](const Build& b) { return CannotCreateText(b, "Q:\\OUT.LST"); },
       [](const Sandbox& box) { EXPECT_EQ(Entries(box.cwd()), Names{}); }, 0, nullptr,
       // POSIX maps no drive Q: and refuses the name; Windows finds no such
       // drive when it makes the list's file, and says so.
       [](const Build& b) {
         return kWindowsHost ? Format(b.write_error, "Q:\\OUT.LST", kNoSuchFileText) : "";
       }},
      {"EmptyListName",
       {"/A="},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         WriteOldList(box);
       },
       [](const Build& b) { return CannotCreateText(b, ""); },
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
       [](const Build& b) { return CannotCreateText(b, "\\REQUEST.LST"); },
       [](const Sandbox& box) {
         ExpectOldListUntouched(box);
         EXPECT_EQ(Entries(box.cwd()), Names{});
       },
       // Descriptors 0-2 and FILECFG.PRO fill the table: the list cannot open.
       4, "no limit on open files",
       [](const Build& b) { return Format(b.write_error, "\\REQUEST.LST", kTooManyFilesText); }},
      {"XorSecondListCannotBeCreated",
       {"/R=XOR"},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         WriteOldList(box);
         Sandbox::MakeDir(box.Root("REQ_CD.LST"));
       },
       [](const Build& b) { return CannotCreateText(b, "\\REQ_CD.LST"); },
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
       [](const Build& b) { return CannotCreateText(b, "request.bak"); },
       [](const Sandbox& box) {
         EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), OldList());
         EXPECT_EQ(Entries(box.Cwd("request.bak")), Names{});
       }},
      {"ListNamedAsTheAreaFile",
       {"/A=\\pb\\filecfg.pro"},
       [](Sandbox& box) { box.WriteAreas(kSampleAreas); },
       [](const Build& b) { return CannotCreateText(b, "\\PB\\FILECFG.PRO"); },
       [](const Sandbox& box) {
         EXPECT_EQ(ReadFile(box.AreaFile()), EncodeAreaFile(kSampleAreas));
         EXPECT_EQ(Entries(box.Root("PB")), Names{"FILECFG.PRO"});
         EXPECT_EQ(Entries(box.cwd()), Names{});
       }},
      {"LowerCaseVariableNamesDoNotCount",
       {},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         box.UnsetEnv("PB");
         box.SetEnv("pb", "\\PB");
         box.SetEnv("Proboard", "\\PB");
       },
       [](const Build& b) { return EnvErrorScreen(b, "PB"); },
       [](const Sandbox& box) { EXPECT_EQ(Entries(box.root()), Names{"PB"}); }, 0,
       "environment names have no case"},
      {"JfreqBackupNameIsADirectory",
       {"/R=JFREQ"},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         box.SetEnv("JFREQ", "\\JF");
         WriteFile(box.Root("JF/JFFC.CTL"), OldList());
         Sandbox::MakeDir(box.Root("JF/JFFC.BAK"));
       },
       [](const Build& b) { return CannotCreateText(b, "\\JF\\JFFC.BAK"); },
       [](const Sandbox& box) {
         EXPECT_EQ(ReadFile(box.Root("JF/JFFC.CTL")), OldList());
         EXPECT_EQ(Entries(box.Root("JF/JFFC.BAK")), Names{});
       }},
      {"ListIsAHardLinkToTheAreaFile",
       {},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         std::filesystem::create_hard_link(box.AreaFile(), box.Root("REQUEST.LST"));
       },
       [](const Build& b) { return CannotCreateText(b, "\\REQUEST.LST"); },
       [](const Sandbox& box) {
         EXPECT_EQ(ReadFile(box.AreaFile()), EncodeAreaFile(kSampleAreas));
         EXPECT_EQ(Entries(box.cwd()), Names{});
       }},
      {"JfreqControlFileIsALinkToTheAreaFile",
       {"/R=JFREQ"},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         box.SetEnv("JFREQ", "\\PB");
         WriteFile(box.Root("PB/JFFC.BAK"), OldList());
         std::filesystem::create_symlink("FILECFG.PRO", box.Root("PB/JFFC.CTL"));
       },
       [](const Build& b) { return CannotCreateText(b, "\\PB\\JFFC.CTL"); },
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
         std::filesystem::create_symlink("JFFC.BAK", box.Root("JF/JFFC.CTL"));
       },
       [](const Build& b) { return CannotCreateText(b, "\\JF\\JFFC.BAK"); },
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
         std::filesystem::create_symlink("JFFC.BAK", box.Root("JF/JFFC.CTL"));
       },
       [](const Build& b) { return CannotCreateText(b, "\\JF\\JFFC.BAK"); },
       [](const Sandbox& box) {
         EXPECT_TRUE(std::filesystem::is_symlink(box.Root("JF/JFFC.CTL")));
         EXPECT_EQ(Entries(box.Root("JF")), Names{"JFFC.CTL"});
       }, 0, "wine cannot make symbolic links"},
      // A FIFO is written in place, but with no reader it is refused at once
      // instead of waiting for one.
      {"ListIsAFifoWithNoReader",
       {},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         MakeFifo(box.Root("REQUEST.LST"));
       },
       [](const Build& b) { return CannotCreateText(b, "\\REQUEST.LST"); },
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
       [](const Build& b) { return CannotCreateText(b, "\\REQUEST.LST"); },
       [](const Sandbox& box) {
         EXPECT_EQ(ReadFile(box.AreaFile()), EncodeAreaFile(kSampleAreas));
         EXPECT_TRUE(std::filesystem::is_symlink(box.Root("REQUEST.LST")));
         EXPECT_EQ(Entries(box.cwd()), Names{});
       }, 0, "wine cannot make symbolic links"},
      {"XorSecondListIsALinkToTheAreaFile",
       {"/R=XOR"},
       [](Sandbox& box) {
         box.WriteAreas(kSampleAreas);
         WriteOldList(box);
         std::filesystem::create_symlink("PB/FILECFG.PRO", box.Root("REQ_CD.LST"));
       },
       [](const Build& b) { return CannotCreateText(b, "\\REQ_CD.LST"); },
       [](const Sandbox& box) {
         EXPECT_EQ(ReadFile(box.AreaFile()), EncodeAreaFile(kSampleAreas));
         ExpectOldListUntouched(box);
       }, 0, "wine cannot make symbolic links"},
  };
  return cases;
}

TEST_P(BothBuilds, EarlyEndsShowTheirTextsAndEndWithStatusOne) {
  for (const ErrorCase& error : ErrorCases()) {
    SCOPED_TRACE(error.label);
    if (kWindowsHost && error.posix_only) {
      std::printf("[ NOT RUN  ] %s: POSIX only (%s)\n", error.label, error.posix_only);
      continue;
    }
    Sandbox box;
    error.prepare(box);
    cli::RunOptions options = box.Options(build(), error.args);
    options.open_files_limit = error.open_files_limit;
    const cli::RunResult result = cli::Run(options);
    EXPECT_TRUE(EndedWith(result, 1));
    EXPECT_EQ(Canonical(build(), result.out), error.expected_out(build()));
    EXPECT_EQ(result.err, error.expected_err(build()));
    error.check(box);
  }
}

// A full disk, played by a file-size limit: standard error carries the
// write-error text with the list's DOS path and the system's reason.
TEST_P(BothBuilds, WriteErrorTextNamesTheListAndTheReason) {
  if (kWindowsHost) GTEST_SKIP() << "a full disk is played by RLIMIT_FSIZE, POSIX only";
  std::vector<AreaRow> rows;
  for (int i = 0; i < 300; ++i) rows.push_back({"A", "", std::string(79, 'D'), 0, 0});
  box.WriteAreas(rows);
  cli::RunOptions options = box.Options(build(), {"/A=\\FULL.LST"});
  options.file_size_limit = 8192;
  const cli::RunResult result = cli::Run(options);
  EXPECT_TRUE(EndedWith(result, 1));
  EXPECT_EQ(result.err, Format(build().write_error, "\\FULL.LST", std::strerror(EFBIG)));
  EXPECT_EQ(Canonical(build(), result.out).find(kStampMark), std::string::npos) << result.out;
}

// Standard output on a full disk, played by a file-size limit that the short
// list passes and the echo of long names does not: the run fails naming
// standard output and the reason, and, as its status says, no list is put
// in place.
TEST_P(BothBuilds, StandardOutputWriteErrorIsReported) {
  if (kWindowsHost) GTEST_SKIP() << "a full disk is played by RLIMIT_FSIZE, POSIX only";
  const std::vector<AreaRow> rows(300, AreaRow{std::string(79, 'N'), "", "D", 0, 0});
  box.WriteAreas(rows);
  cli::RunOptions options = box.Options(build(), {});
  options.file_size_limit = 8192;
  const cli::RunResult result = cli::Run(options);
  EXPECT_TRUE(EndedWith(result, 1));
  EXPECT_EQ(result.err, Format(build().stdout_error, std::strerror(EFBIG)));
  EXPECT_EQ(Entries(box.root()), Names{"PB"});
  EXPECT_EQ(Entries(box.cwd()), Names{});
}

TEST_P(BothBuilds, UnreadableAreaFileIsMissing) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permissions";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  box.WriteAreas(kSampleAreas);
  WriteOldList(box);
  ::chmod(box.AreaFile().c_str(), 0);
  const cli::RunResult result = box.Run(build());
  EXPECT_TRUE(EndedWith(result, 1));
  EXPECT_EQ(Canonical(build(), result.out), InputMissingScreen(build(), "\\PB\\FILECFG.PRO"));
  ExpectOldListUntouched(box);
#endif
}

// Standard output is a text stream: on Windows its lines end in CR LF, as on
// DOS. The lists are binary, LF only, on every host.
TEST(CliStreams, StandardOutputIsTextAndListsAreBinary) {
  Sandbox box;
  box.WriteAreas(kSampleAreas);
  cli::RunOptions options = box.Options(kSpanish, {});
  options.raw_output = true;
  const cli::RunResult result = cli::Run(options);
  ASSERT_TRUE(EndedWith(result, 0));
  const std::string eol = kWindowsHost ? "\r\n" : "\n";
  std::string echo;
  for (const std::string& name : kSampleEcho) echo += name + eol;
  EXPECT_EQ(result.out.substr(0, echo.size()), echo);
  for (std::size_t at = result.out.find('\n'); at != std::string::npos;
       at = result.out.find('\n', at + 1))
    EXPECT_EQ(at > 0 && result.out[at - 1] == '\r', kWindowsHost) << "line feed at " << at;
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
}

// The description line of the usage screen is one plain line, the same in
// both builds; the stamp shows a two-digit day.
TEST(CliUsage, DescriptionLineAndBuildStamp) {
  Sandbox box;
  std::string about[2];
  const Build* builds[2] = {&kSpanish, &kEnglish};
  for (int i = 0; i < 2; ++i) {
    const cli::RunResult result = box.Run(*builds[i], {"/?"});
    ASSERT_TRUE(EndedWith(result, 0));
    std::smatch match;
    const std::string pattern = std::string("\n\t\t\t\t([^\n]*)(") + builds[i]->stamp_pattern + ")$";
    ASSERT_TRUE(std::regex_search(result.out, match, std::regex(pattern))) << result.out;
    about[i] = match[1];
    const std::regex month(" (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ");
    EXPECT_TRUE(std::regex_search(match[2].str(), month)) << match[2];
  }
  EXPECT_EQ(about[0], about[1]);
  EXPECT_FALSE(about[0].empty());
  for (char c : about[0]) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << about[0];
}

// The pair built with SOURCE_DATE_EPOCH shows that moment, in UTC, with the
// day of one digit padded.
TEST_P(BothBuilds, BuildStampFollowsSourceDateEpoch) {
  const cli::RunResult result = cli::Run([&] {
    cli::RunOptions options = box.Options(build(), {"/?"});
    options.binary = build().stamped_binary;
    return options;
  }());
  EXPECT_TRUE(EndedWith(result, 0));
  std::string screen = UsageScreen(build());
  screen.replace(screen.find(kStampMark), std::strlen(kStampMark), build().fixed_stamp);
  EXPECT_EQ(result.out, screen);
}

// ---------------------------------------------------------------------------
// Environment and DOS paths (Spanish build: the texts are checked above).

struct LocationCase {
  const char* label;
  std::function<std::string(Sandbox&)> place;  // sets the environment, returns FILECFG.PRO's host path
};

TEST(CliEnvironment, ProBoardDirectoryIsFoundWhereverTheVariablesPoint) {
  const std::vector<AreaRow> wanted = {{"Wanted", "", "D:\\WANTED\\", 0, 0}};
  const std::vector<AreaRow> decoy = {{"Decoy", "", "D:\\DECOY\\", 0, 0}};
  const std::vector<LocationCase> cases = {
      {"PbWinsOverProboard",
       [&](Sandbox& box) {
         WriteFile(box.Root("OTHER/FILECFG.PRO"), EncodeAreaFile(decoy));
         box.SetEnv("PROBOARD", "\\OTHER");
         return box.AreaFile();
       }},
      {"ProboardAlone",
       [](Sandbox& box) {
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
         box.SetEnv("PB", std::string(1, static_cast<char>(box.drive() | 0x20)) + ":\\pb");
         return box.AreaFile();
       }},
#else
      {"PbOnMappedDrive",
       [](Sandbox& box) {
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
         box.SetEnv("PB", Sandbox::RootFromCwd() + "\\PB");
         return box.AreaFile();
       }},
      {"PbWithForwardSlashesAndRuns",
       [](Sandbox& box) {
         box.SetEnv("PB", "//PB//");
         return box.AreaFile();
       }},
      {"DotDotStaysOnTheDriveRoot",
       [](Sandbox& box) {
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
    Sandbox box;
    const std::string area_file = location.place(box);
    WriteFile(area_file, EncodeAreaFile(wanted));
    const cli::RunResult result = box.Run(kSpanish);
    EXPECT_TRUE(EndedWith(result, 0));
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

class CliRun : public ::testing::Test {
 protected:
  void SetUp() override {
    box.WriteAreas(kSampleAreas);
    Sandbox::MakeDir(box.Root("JF"));
    box.SetEnv("JFREQ", "\\JF");
  }
  Sandbox box;
};

TEST_F(CliRun, JfreqControlFileCarriesLevelsOnlyWithD) {
  const cli::RunResult plain = box.Run(kSpanish, {"/R=JFREQ"});
  EXPECT_TRUE(EndedWith(plain, 0));
  EXPECT_EQ(Canonical(kSpanish, plain.out),
            Lines(kSampleEcho) + UsageScreen(kSpanish) + Ending(kSpanish));
  EXPECT_EQ(ReadFile(box.Root("JF/JFFC.CTL")),
            Lines({"D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0",
                   "D:\\FILES\\GAMES\\  C:\\PB\\LISTS\\GAMES.LST  0",
                   "E:\\SHARE\\  C:\\PB\\LISTS\\CD.LST  0",
                   "D:\\FILES\\NODES\\  C:\\PB\\LISTS\\NODES.LST  0"}));

  const cli::RunResult levels = box.Run(kSpanish, {"/r=jf", "-d"});
  EXPECT_TRUE(EndedWith(levels, 0));
  EXPECT_EQ(Canonical(kSpanish, levels.out),
            Lines(kSampleEcho) + UsageScreen(kSpanish) + Ending(kSpanish));
  EXPECT_EQ(ReadFile(box.Root("JF/JFFC.CTL")),
            Lines({"D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0",
                   "D:\\FILES\\GAMES\\  C:\\PB\\LISTS\\GAMES.LST  65534",
                   "E:\\SHARE\\  C:\\PB\\LISTS\\CD.LST  100",
                   "D:\\FILES\\NODES\\  C:\\PB\\LISTS\\NODES.LST  32768"}));
  // The first run's control file is the second run's backup.
  EXPECT_NE(ReadFile(box.Root("JF/JFFC.BAK")).find("  0\n"), std::string::npos);
  EXPECT_FALSE(PathExists(box.Root("REQUEST.LST")));
  EXPECT_EQ(Entries(box.cwd()), Names{});
}

TEST_F(CliRun, XorSplitsByTypeAndEchoesEachNameOnce) {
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
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines({"D:\\A\\", "D:\\B\\"}));
  EXPECT_EQ(ReadFile(box.Root("REQ_CD.LST")), Lines({"R:\\ONE\\", "R:\\NEG\\", "R:\\FIVE\\"}));
}

TEST_F(CliRun, PlainTargetsAllWriteTheSameList) {
  for (const char* target : {"/R=FD", "/R=MD", "/R=PU", "/r=md", "-R:FD", "/R=XD", "/R=QQ"}) {
    SCOPED_TRACE(target);
    const cli::RunResult result = box.Run(kSpanish, {target, "/F"});
    EXPECT_TRUE(EndedWith(result, 0));
    EXPECT_EQ(Canonical(kSpanish, result.out),
              Lines(kSampleEcho) + UsageScreen(kSpanish) + Ending(kSpanish));
    EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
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
  for (unsigned level : {0u, 5u, 9u, 10u, 11u, 39999u, 40000u, 65534u, 65535u})
    rows.push_back({"L" + std::to_string(level), "", "D:\\" + std::to_string(level) + "\\",
                    static_cast<std::uint16_t>(level), 0});
  box.WriteAreas(rows);
  const Names below_65535 = {"D:\\0\\",     "D:\\5\\",     "D:\\9\\",    "D:\\10\\",
                             "D:\\11\\",    "D:\\39999\\", "D:\\40000\\", "D:\\65534\\"};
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
    for (const std::string& dir : level.listed) echo.push_back("L" + dir.substr(3, dir.size() - 4));
    EXPECT_EQ(Canonical(kSpanish, result.out),
              Lines(echo) + UsageScreen(kSpanish) + Ending(kSpanish, level.summary));
    EXPECT_TRUE(PathExists(box.Root("REQUEST.LST")));
    EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(level.listed));
  }
}

TEST_F(CliRun, SummaryTextForTenIsExact) {
  const cli::RunResult result = box.Run(kSpanish, {"/N=10"});
  EXPECT_TRUE(EndedWith(result, 0));
  const std::string tail = "\n\t\n Usando areas Proboard con Nivel inferior a 10\n\n\n";
  ASSERT_GE(result.out.size(), tail.size());
  EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
}

TEST_F(CliRun, ListNameIsUpperCasedAndUsedAsGiven) {
  Sandbox::MakeDir(box.Root("LISTS"));
  const cli::RunResult rooted = box.Run(kSpanish, {"/a=\\lists\\freq.lst"});
  EXPECT_TRUE(EndedWith(rooted, 0));
  EXPECT_EQ(Entries(box.Root("LISTS")), Names{"FREQ.LST"});
  EXPECT_EQ(ReadFile(box.Root("LISTS/FREQ.LST")), Lines(kSampleDirs));

  const cli::RunResult relative = box.Run(kSpanish, {"/N=1", "/A=mine.lst"});
  EXPECT_TRUE(EndedWith(relative, 0));
  EXPECT_EQ(ReadFile(box.Cwd("MINE.LST")), Lines({"D:\\FILES\\UTIL\\"}));
  EXPECT_EQ(Canonical(kSpanish, relative.out),
            Lines({"Utilidades"}) + UsageScreen(kSpanish) + Ending(kSpanish, 1));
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
  Sandbox::MakeDir(box.Base("edrive/Out"));
  const cli::RunResult on_drive = box.Run(kSpanish, {"/N=1", "/A=e:\\out\\x.lst"});
  EXPECT_TRUE(EndedWith(on_drive, 0));
  EXPECT_EQ(ReadFile(box.Base("edrive/Out/X.LST")), Lines({"D:\\FILES\\UTIL\\"}));
#endif
}

TEST_F(CliRun, EmptyJfreqCountsAsSetAndNamesTheRoot) {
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
  std::replace(pb.begin(), pb.end(), '/', '\\');
  box.SetEnv("PB", pb);
  const cli::RunResult result = box.Run(kSpanish, {"/A=OUT.LST", "/F"});
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(ReadFile(box.Cwd("OUT.LST")), Lines(kSampleDirs));
}

TEST_F(CliRun, UsageRequestAfterOtherSwitchesWins) {
  box.UnsetEnv("JFREQ");
  const cli::RunResult result = box.Run(kSpanish, {"/N=10", "/R=JFREQ", "/A=\\X.LST", "/?", "/F"});
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(Canonical(kSpanish, result.out), UsageScreen(kSpanish));
  EXPECT_EQ(Entries(box.root()), (Names{"JF", "PB"}));
}

// ---------------------------------------------------------------------------
// Backups.

TEST_F(CliRun, PlainBackupReplacesRequestBakInWhateverCase) {
  struct BackupCase {
    const char* label;
    const char* existing_backup;  // name in cwd, or nullptr
  };
  for (const BackupCase& backup : {BackupCase{"NoBackupYet", nullptr},
                                   BackupCase{"LowerCase", "request.bak"},
                                   BackupCase{"UpperCase", "REQUEST.BAK"}}) {
    SCOPED_TRACE(backup.label);
    Sandbox box;
    box.WriteAreas(kSampleAreas);
    WriteOldList(box);
    if (backup.existing_backup) WriteFile(box.Cwd(backup.existing_backup), "older\n");
    const cli::RunResult result = box.Run(kSpanish);
    EXPECT_TRUE(EndedWith(result, 0));
    const std::string name = backup.existing_backup ? backup.existing_backup : "request.bak";
    EXPECT_EQ(Entries(box.cwd()), Names{name});
    EXPECT_EQ(ReadFile(box.Cwd(name)), OldList());
    EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
  }
}

// With no old list there is nothing to save: a request.bak already there is
// left as it is by every target that uses it.
TEST_F(CliRun, OldBackupWithoutAnOldListIsKept) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"/R=XOR"}, {"/R=FD", "/A=\\OTHER.LST"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Sandbox box;
    box.WriteAreas(kSampleAreas);
    WriteFile(box.Cwd("request.bak"), "older\n");
    const cli::RunResult result = box.Run(kSpanish, args);
    EXPECT_TRUE(EndedWith(result, 0));
    EXPECT_EQ(Entries(box.cwd()), Names{"request.bak"});
    EXPECT_EQ(ReadFile(box.Cwd("request.bak")), "older\n");
  }
}

// An old list whose name only looks like the list's is no old list: it is
// neither saved nor written.
TEST_F(CliRun, LookAlikeOfTheListIsNotTheOldList) {
  WriteFile(box.Root("REQUEST.LST.OLD"), OldList());
  WriteFile(box.Root("request.ls"), OldList());
  const cli::RunResult result = box.Run(kSpanish);
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(Entries(box.cwd()), Names{});
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST.OLD")), OldList());
  EXPECT_EQ(ReadFile(box.Root("request.ls")), OldList());
}

TEST_F(CliRun, OldListStoredInLowerCaseIsTheOneSaved) {
  WriteFile(box.Root("request.lst"), OldList());
  const cli::RunResult result = box.Run(kSpanish);
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(ReadFile(box.Cwd("request.bak")), OldList());
  const Names root = Entries(box.root());
  EXPECT_EQ(root.size(), 3u) << ::testing::PrintToString(root);  // JF, PB and one list
  const std::string list = std::count(root.begin(), root.end(), "request.lst") ? "request.lst"
                                                                              : "REQUEST.LST";
  EXPECT_EQ(ReadFile(box.Root(list)), Lines(kSampleDirs));
}

TEST_F(CliRun, JfreqBackupDeletesTheOldBackupFirst) {
  // With an old control file: it becomes the backup.
  WriteFile(box.Root("JF/JFFC.CTL"), "old ctl\n");
  WriteFile(box.Root("JF/JFFC.BAK"), "old bak\n");
  EXPECT_TRUE(EndedWith(box.Run(kSpanish, {"/R=JFREQ", "/N=1"}), 0));
  EXPECT_EQ(ReadFile(box.Root("JF/JFFC.BAK")), "old ctl\n");
  EXPECT_EQ(ReadFile(box.Root("JF/JFFC.CTL")), "D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0\n");

  // Without one: the old backup is gone and no new one is made.
  std::filesystem::remove(box.Root("JF/JFFC.CTL"));
  EXPECT_TRUE(EndedWith(box.Run(kSpanish, {"/R=JFREQ", "/N=1"}), 0));
  EXPECT_EQ(Entries(box.Root("JF")), Names{"JFFC.CTL"});

  // request.bak belongs to the other targets only.
  EXPECT_EQ(Entries(box.cwd()), Names{});
}

TEST_F(CliRun, XorSecondListIsNeverBackedUp) {
  WriteOldList(box);
  WriteFile(box.Root("REQ_CD.LST"), "old cd\n");
  EXPECT_TRUE(EndedWith(box.Run(kSpanish, {"/R=XOR"}), 0));
  EXPECT_EQ(Entries(box.cwd()), Names{"request.bak"});
  EXPECT_EQ(ReadFile(box.Cwd("request.bak")), OldList());
  EXPECT_EQ(ReadFile(box.Root("REQ_CD.LST")), Lines({"E:\\SHARE\\"}));
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")),
            Lines({"D:\\FILES\\UTIL\\", "D:\\FILES\\GAMES\\", "D:\\FILES\\NODES\\"}));
}

// Whatever XOR's second list turns out to be, writing it never empties or
// overwrites the backup just made of the old main list.
TEST_F(CliRun, XorSecondListNeverOverwritesTheBackup) {
  struct LinkCase {
    const char* label;
    std::function<void(const Sandbox&)> link;
    const char* posix_only = nullptr;  ///< Why the case cannot be made on Windows.
  };
  const std::vector<LinkCase> cases = {
      {"SecondListIsAHardLinkOfTheOldList",
       [](const Sandbox& box) {
         std::filesystem::create_hard_link(box.Root("REQUEST.LST"), box.Root("REQ_CD.LST"));
       }},
      {"SecondListIsALinkToTheBackupName",
       [](const Sandbox& box) {
         std::filesystem::create_symlink(box.Cwd("request.bak"), box.Root("REQ_CD.LST"));
       },
       "wine cannot make symbolic links"},
  };
  for (const LinkCase& link : cases) {
    SCOPED_TRACE(link.label);
    if (kWindowsHost && link.posix_only) {
      std::printf("[ NOT RUN  ] %s: POSIX only (%s)\n", link.label, link.posix_only);
      continue;
    }
    Sandbox box;
    box.WriteAreas(kSampleAreas);
    WriteOldList(box);
    link.link(box);
    const cli::RunResult result = box.Run(kSpanish, {"/R=XOR"});
    // Refused like a second list that cannot be created, before anything
    // is touched: the old list stays in place and no backup is made.
    EXPECT_TRUE(EndedWith(result, 1));
    EXPECT_EQ(result.out, "\n\n\n\n  No se puede crear el fichero \\REQ_CD.LST");
    EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), OldList());
    EXPECT_FALSE(PathExists(box.Cwd("request.bak")));
  }
}

TEST_F(CliRun, NoBackupSwitchRewritesInPlace) {
  WriteOldList(box);
  WriteFile(box.Cwd("request.bak"), "older\n");
  EXPECT_TRUE(EndedWith(box.Run(kSpanish, {"/F"}), 0));
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
  EXPECT_EQ(ReadFile(box.Cwd("request.bak")), "older\n");

  WriteFile(box.Root("JF/JFFC.CTL"), "old ctl\n");
  WriteFile(box.Root("JF/JFFC.BAK"), "old bak\n");
  EXPECT_TRUE(EndedWith(box.Run(kSpanish, {"/R=JFREQ", "-FX", "/N=1"}), 0));
  EXPECT_EQ(ReadFile(box.Root("JF/JFFC.BAK")), "old bak\n");
  EXPECT_EQ(ReadFile(box.Root("JF/JFFC.CTL")), "D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0\n");
}

// An old list larger than any buffer the program could copy it through
// (9 MiB and a bit), with numbered lines so that a piece copied twice or left
// out shows, and no line feed at its end.
std::string LargeOldList() {
  std::string list;
  for (int i = 0; list.size() < (9u << 20); ++i)
    list += "C:\\FILES\\AREA" + std::to_string(i) + "\\\n";
  return list + "C:\\LAST";
}

// Names of an existing backup that a copied list replaces (keeping the name).
const char* const kOldBackups[] = {"request.bak", "REQUEST.BAK"};

#ifdef _WIN32
// A list on another volume cannot be renamed into the working directory: it
// is copied. ZARLO_TEST_OTHER_VOLUME names such a drive (e.g. "S:").
TEST_F(CliRun, BackupAcrossFileSystemsIsCopied) {
  const char* other = std::getenv("ZARLO_TEST_OTHER_VOLUME");
  if (other == nullptr || *other == '\0')
    GTEST_SKIP() << "ZARLO_TEST_OTHER_VOLUME names no drive on another volume";
  const std::string list = std::string(other) + "\\ZARLO-" + std::to_string(::_getpid()) + "-" +
                           std::string(1, box.drive()) + ".LST";
  WriteFile(list, OldList());
  const cli::RunResult result = box.Run(kSpanish, {"/A=" + list});
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(ReadFile(box.Cwd("request.bak")), OldList());
  EXPECT_EQ(ReadFile(list), Lines(kSampleDirs));
  std::filesystem::remove(list);
}

TEST_F(CliRun, LargeListCopiedAcrossFileSystemsReplacesTheOldBackup) {
  const char* other = std::getenv("ZARLO_TEST_OTHER_VOLUME");
  if (other == nullptr || *other == '\0')
    GTEST_SKIP() << "ZARLO_TEST_OTHER_VOLUME names no drive on another volume";
  const std::string old_list = LargeOldList();
  for (const char* backup : kOldBackups) {
    SCOPED_TRACE(backup);
    Sandbox box;
    box.WriteAreas(kSampleAreas);
    const std::string list = std::string(other) + "\\ZARLO-" + std::to_string(::_getpid()) + "-" +
                             std::string(1, box.drive()) + ".LST";
    WriteFile(list, old_list);
    WriteFile(box.Cwd(backup), "older\n");
    const cli::RunResult result = box.Run(kSpanish, {"/A=" + list});
    EXPECT_TRUE(EndedWith(result, 0));
    EXPECT_EQ(Entries(box.cwd()).size(), 1u) << ::testing::PrintToString(Entries(box.cwd()));
    EXPECT_TRUE(ReadFile(box.Cwd("request.bak")) == old_list) << "the backup is not the old list";
    EXPECT_EQ(ReadFile(list), Lines(kSampleDirs));
    std::filesystem::remove(list);
  }
}
#else
// A directory on another file system (tmpfs), removed with its contents.
class OtherFileSystemDir {
 public:
  OtherFileSystemDir() {
    std::string pattern = "/dev/shm/zarlo-test-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~OtherFileSystemDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST_F(CliRun, BackupAcrossFileSystemsIsCopied) {
  OtherFileSystemDir other;
  struct stat a, b;
  if (other.path().empty() || ::stat(other.path().c_str(), &a) != 0 ||
      ::stat(box.root().c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system for the working directory";
  WriteOldList(box);
  cli::RunOptions options = box.Options(kSpanish, {});
  options.cwd = other.path();
  const cli::RunResult result = cli::Run(options);
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(ReadFile(other.path() + "/request.bak"), OldList());
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
}

TEST_F(CliRun, LargeListCopiedAcrossFileSystemsReplacesTheOldBackup) {
  const std::string old_list = LargeOldList();
  for (const char* backup : kOldBackups) {
    SCOPED_TRACE(backup);
    OtherFileSystemDir other;
    struct stat a, b;
    if (other.path().empty() || ::stat(other.path().c_str(), &a) != 0 ||
        ::stat(box.root().c_str(), &b) != 0 || a.st_dev == b.st_dev)
      GTEST_SKIP() << "no second file system for the working directory";
    WriteFile(box.Root("REQUEST.LST"), old_list);
    WriteFile(other.path() + "/" + backup, "older\n");
    cli::RunOptions options = box.Options(kSpanish, {});
    options.cwd = other.path();
    const cli::RunResult result = cli::Run(options);
    EXPECT_TRUE(EndedWith(result, 0));
    EXPECT_EQ(Entries(other.path()), Names{backup});
    EXPECT_TRUE(ReadFile(other.path() + "/" + backup) == old_list)
        << "the backup is not the old list";
    EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines(kSampleDirs));
  }
}
#endif

#ifdef _WIN32
TEST_F(CliRun, OnlyRegularFilesAreBackedUp) {
  // A list that is a device is written to, never moved.
  const cli::RunResult device = box.Run(kSpanish, {"/A=NUL"});
  EXPECT_TRUE(EndedWith(device, 0));
  EXPECT_EQ(Entries(box.cwd()), Names{});
  EXPECT_EQ(Entries(box.root()), (Names{"JF", "PB"}));
}
#else
TEST_F(CliRun, OnlyRegularFilesAreBackedUp) {
  // A list that is a device is written to, never moved.
  std::filesystem::create_symlink("/dev/null", box.Root("REQUEST.LST"));
  const cli::RunResult device = box.Run(kSpanish);
  EXPECT_TRUE(EndedWith(device, 0));
  EXPECT_TRUE(std::filesystem::is_symlink(box.Root("REQUEST.LST")));
  EXPECT_EQ(Entries(box.cwd()), Names{});

  // Nor is a FIFO; the test holds its reading end so the program can write.
  const std::string fifo = box.Root("FIFO.LST");
  if (::mkfifo(fifo.c_str(), 0600) != 0) throw cli::SetupError("mkfifo failed");
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  if (reader < 0) throw cli::SetupError("cannot open the FIFO for reading");
  const cli::RunResult piped = box.Run(kSpanish, {"/A=\\FIFO.LST"});
  std::string through(4096, '\0');
  const ssize_t got = ::read(reader, through.data(), through.size());
  ::close(reader);
  through.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  EXPECT_TRUE(EndedWith(piped, 0));
  EXPECT_EQ(through, Lines(kSampleDirs));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(Entries(box.cwd()), Names{});
}
#endif

TEST_F(CliRun, JfreqFilesMatchInAnyCase) {
  Sandbox::MakeDir(box.Root("jf"));
  std::filesystem::remove(box.Root("JF"));
  WriteFile(box.Root("jf/jffc.ctl"), "old ctl\n");
  WriteFile(box.Root("jf/jffc.bak"), "old bak\n");
  box.SetEnv("JFREQ", "\\Jf");
  EXPECT_TRUE(EndedWith(box.Run(kSpanish, {"/R=JFREQ", "/N=1"}), 0));
  // The new control file and the backup are renamed onto the old names,
  // which keep their case.
  EXPECT_EQ(Entries(box.Root("jf")), (Names{"jffc.bak", "jffc.ctl"}));
  EXPECT_EQ(ReadFile(box.Root("jf/jffc.bak")), "old ctl\n");
  EXPECT_EQ(ReadFile(box.Root("jf/jffc.ctl")), "D:\\FILES\\UTIL\\  C:\\PB\\LISTS\\UTIL.LST  0\n");
}

// ---------------------------------------------------------------------------
// Damaged or unusual configurations and outputs.

TEST_F(CliRun, TrailingPartialRecordIsIgnored) {
  const std::vector<AreaRow> rows = {{"One", "", "D:\\ONE\\", 0, 0},
                                     {"Two", "", "D:\\TWO\\", 0, 0}};
  const std::string partial_source = EncodeArea({"Partial", "", "D:\\PARTIAL\\", 0, 0});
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
  WriteFile(box.AreaFile(), "");
  const cli::RunResult result = box.Run(kSpanish, {"/R=XOR"});
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(Canonical(kSpanish, result.out), UsageScreen(kSpanish) + Ending(kSpanish));
  EXPECT_TRUE(PathExists(box.Root("REQUEST.LST")));
  EXPECT_TRUE(PathExists(box.Root("REQ_CD.LST")));
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")) + ReadFile(box.Root("REQ_CD.LST")), "");
}

TEST_F(CliRun, FullWidthTextFieldsStopAtTheirEightyBytes) {
  const std::string name(80, 'N'), listpath(80, 'L'), filepath(80, 'F');
  // The level and type bytes right after filepath would show if it ran on.
  box.WriteAreas({{name, listpath, filepath, 0x4141, 0x42}, {"Next", "l", "f", 1, 0}});
  const cli::RunResult plain = box.Run(kSpanish, {"/R=FD"});
  EXPECT_TRUE(EndedWith(plain, 0));
  EXPECT_EQ(Canonical(kSpanish, plain.out),
            Lines({name, "Next"}) + UsageScreen(kSpanish) + Ending(kSpanish));
  EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), Lines({filepath, "f"}));

  EXPECT_TRUE(EndedWith(box.Run(kSpanish, {"/R=JFREQ", "/D"}), 0));
  EXPECT_EQ(ReadFile(box.Root("JF/JFFC.CTL")),
            Lines({filepath + "  " + listpath + "  16705", "f  l  1"}));
}

TEST_F(CliRun, XorListsNamingOneFileGetEveryLineOnce) {
  box.WriteAreas({{"A", "", "D:\\A\\", 0, 0},
                  {"B", "", "R:\\B\\", 0, 1},
                  {"C", "", "D:\\C\\", 0, 0},
                  {"D", "", "R:\\D\\", 0, 2}});
  const cli::RunResult result = box.Run(kSpanish, {"/R=XOR", "/A=\\req_cd.lst"});
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(Canonical(kSpanish, result.out),
            Lines({"A", "B", "C", "D"}) + UsageScreen(kSpanish) + Ending(kSpanish));
  EXPECT_EQ(ReadFile(box.Root("REQ_CD.LST")), Lines({"D:\\A\\", "R:\\B\\", "D:\\C\\", "R:\\D\\"}));
  EXPECT_EQ(Entries(box.root()), (Names{"JF", "PB", "REQ_CD.LST"}));
}

// A full disk, played by a file-size limit: the run fails, names the list
// on standard error, and leaves the old list in place and the old backup as
// it was.
TEST_F(CliRun, WriteErrorFailsTheRunAndKeepsTheOldList) {
  if (kWindowsHost) GTEST_SKIP() << "a full disk is played by RLIMIT_FSIZE, POSIX only";
  struct WriteCase {
    const char* label;
    std::vector<std::string> args;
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
  constexpr long kLimit = 8192;
  for (const WriteCase& write : cases) {
    SCOPED_TRACE(write.label);
    Sandbox box;
    Sandbox::MakeDir(box.Root("JF"));
    box.SetEnv("JFREQ", "\\JF");
    std::vector<AreaRow> rows;
    for (int i = 0; i < 300; ++i) rows.push_back({"A", "", std::string(79, 'D'), 0, write.type});
    box.WriteAreas(rows);
    WriteFile(box.Base(write.list), OldList());
    WriteFile(box.Base(write.backup), "older backup\n");
    const Names root_before = Entries(box.root()), cwd_before = Entries(box.cwd());
    cli::RunOptions options = box.Options(kSpanish, write.args);
    options.file_size_limit = kLimit;
    // Two failures in a row: the last good list is never lost.
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      const cli::RunResult result = cli::Run(options);
      EXPECT_TRUE(EndedWith(result, 1));
      EXPECT_NE(result.err.find(write.named), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("(File too large)"), std::string::npos) << result.err;
      EXPECT_EQ(result.err.find(box.root()), std::string::npos) << "host path shown: " << result.err;
      EXPECT_EQ(result.out.find(kSpanish.summary_all), std::string::npos) << result.out;
      EXPECT_EQ(ReadFile(box.Base(write.list)), OldList());
      EXPECT_EQ(ReadFile(box.Base(write.backup)), "older backup\n");
      // No temporary file is left behind.
      EXPECT_EQ(Entries(box.root()), root_before);
      EXPECT_EQ(Entries(box.cwd()), cwd_before);
    }
  }
}

TEST_F(CliRun, LongNamesAndPathsAreUsedWhole) {
  // A list name of well over 79 characters and directories whose paths pass
  // 254 characters.
  std::string deep_dos, deep_host;
  for (int i = 0; i < 9; ++i) {
    const std::string part = "DIRECTORY_LEVEL_" + std::to_string(i) + std::string(14, 'X');
    deep_dos += "\\" + part;
    deep_host += "/" + part;
  }
  ASSERT_GT(deep_dos.size(), 254u);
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

  const std::string missing = deep_dos + "\\NOT_THERE\\OUT.LST";
  const cli::RunResult failed = box.Run(kSpanish, {"/A=" + missing});
  EXPECT_TRUE(EndedWith(failed, 1));
  EXPECT_EQ(failed.out, CannotCreateText(kSpanish, missing));

  box.SetEnv("PB", deep_dos + "\\GONE");
  const cli::RunResult gone = box.Run(kSpanish);
  EXPECT_TRUE(EndedWith(gone, 1));
  EXPECT_EQ(Canonical(kSpanish, gone.out),
            InputMissingScreen(kSpanish, deep_dos + "\\GONE\\FILECFG.PRO"));
}

// ---------------------------------------------------------------------------
// Under a terminal: the direct console is the terminal, standard output a file.

bool HasColourSequence(const std::string& text) {
  return std::regex_search(text, std::regex("\x1b\\[[0-9;]*m"));
}

TEST(CliTerminal, SummaryReachesTheTerminalAndTheUsageTheFile) {
  if (kWindowsHost) GTEST_SKIP() << "needs a pseudo-terminal, POSIX only";
  Sandbox box;
  box.WriteAreas(kSampleAreas);
  cli::RunOptions options = box.Options(kSpanish, {});
  options.with_terminal = true;
  const cli::RunResult result = cli::Run(options);
  EXPECT_TRUE(EndedWith(result, 0));
  EXPECT_EQ(Canonical(kSpanish, result.out), Lines(kSampleEcho) + UsageScreen(kSpanish) + "\n\t\n\n");
  EXPECT_NE(result.terminal.find(kSpanish.summary_all), std::string::npos) << result.terminal;
  EXPECT_EQ(result.terminal.find("Uso de"), std::string::npos) << result.terminal;
  EXPECT_EQ(result.terminal.find("Utilidades"), std::string::npos) << result.terminal;

  options.args = {"/N=10"};
  const cli::RunResult below = cli::Run(options);
  EXPECT_TRUE(EndedWith(below, 0));
  EXPECT_NE(below.terminal.find(" Usando areas Proboard con Nivel inferior a 10\n\n"),
            std::string::npos)
      << ::testing::PrintToString(below.terminal);
  EXPECT_EQ(Canonical(kSpanish, below.out),
            Lines({"Utilidades"}) + UsageScreen(kSpanish) + "\n\t\n\n");
}

// Where the first clear-screen sequence in `terminal` starts and how long it
// is: ANSI erase-display (CSI 2J) and cursor-home (CSI H) in either order.
// {npos, 0} when there is none.
std::pair<std::size_t, std::size_t> FindClear(const std::string& terminal) {
  const std::regex sequence("(?:\x1b\\[(?:2J|3J|H|1;1H))+");
  for (auto it = std::sregex_iterator(terminal.begin(), terminal.end(), sequence);
       it != std::sregex_iterator(); ++it) {
    const std::string clear = it->str();
    if (clear.find("\x1b[2J") != std::string::npos &&
        std::regex_search(clear, std::regex("\x1b\\[(?:1;1)?H")))
      return {static_cast<std::size_t>(it->position()), clear.size()};
  }
  return {std::string::npos, 0};
}

// /? and every early end clear the screen, once, before their texts: at the
// start, or after the echo when the run fails once the scan has begun. A
// complete run and --version never clear it. Standard output is the terminal
// too, so the order of the clear and the texts shows.
TEST(CliTerminal, UsageRequestsAndEarlyEndsClearTheScreenFirst) {
  if (kWindowsHost) GTEST_SKIP() << "needs a pseudo-terminal, POSIX only";
  struct ClearCase {
    const char* label;
    std::vector<std::string> args;
    std::function<void(Sandbox&)> prepare;
    int status;
    bool clears;
    std::string before_clear;  // what the terminal shows before the clear
    long file_size_limit = 0;
  };
  const std::vector<AreaRow> many(300, AreaRow{"A", "", std::string(79, 'D'), 0, 0});
  std::string many_echo;
  for (std::size_t i = 0; i < many.size(); ++i) many_echo += "A\n";
  const std::vector<ClearCase> cases = {
      {"UsageRequest", {"/?"}, [](Sandbox&) {}, 0, true, ""},
      {"HelpRequest", {"--help"}, [](Sandbox&) {}, 0, true, ""},
      {"NoProBoardVariable", {}, [](Sandbox& box) { box.UnsetEnv("PB"); }, 1, true, ""},
      {"NoJfreqVariable", {"/R=JFREQ"}, [](Sandbox&) {}, 1, true, ""},
      {"AreaFileMissing", {}, [](Sandbox&) {}, 1, true, ""},
      {"ListCannotBeCreated", {"/A=\\NODIR\\X.LST"},
       [](Sandbox& box) { box.WriteAreas(kSampleAreas); }, 1, true, ""},
      {"WriteError", {}, [&](Sandbox& box) { box.WriteAreas(many); }, 1, true, many_echo, 8192},
      {"CompleteRun", {}, [](Sandbox& box) { box.WriteAreas(kSampleAreas); }, 0, false, ""},
      {"Version", {"--version"}, [](Sandbox&) {}, 0, false, ""},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    c.prepare(box);
    cli::RunOptions options = box.Options(kSpanish, c.args);
    options.with_terminal = true;
    options.stdout_on_terminal = true;
    options.file_size_limit = c.file_size_limit;
    const cli::RunResult result = cli::Run(options);
    EXPECT_TRUE(EndedWith(result, c.status));
    const auto [at, length] = FindClear(result.terminal);
    if (!c.clears) {
      EXPECT_EQ(at, std::string::npos) << ::testing::PrintToString(result.terminal);
      continue;
    }
    ASSERT_NE(at, std::string::npos) << ::testing::PrintToString(result.terminal);
    EXPECT_TRUE(result.terminal.substr(0, at) == c.before_clear)
        << ::testing::PrintToString(result.terminal.substr(0, at));
    EXPECT_EQ(FindClear(result.terminal.substr(at + length)).first, std::string::npos)
        << "cleared twice: " << ::testing::PrintToString(result.terminal);
  }
}

TEST(CliTerminal, EnvironmentErrorIsColouredUnlessNoColor) {
  if (kWindowsHost) GTEST_SKIP() << "needs a pseudo-terminal, POSIX only";
  Sandbox box;
  box.UnsetEnv("PB");
  cli::RunOptions options = box.Options(kEnglish, {});
  options.with_terminal = true;
  const std::string line = "\nNot Found Var of entorno -> PB";

  const cli::RunResult coloured = cli::Run(options);
  EXPECT_TRUE(EndedWith(coloured, 1));
  EXPECT_EQ(Canonical(kEnglish, coloured.out), UsageScreen(kEnglish));
  std::smatch match;
  ASSERT_TRUE(std::regex_search(coloured.terminal, match,
                                std::regex("\x1b\\[([0-9;]*)m" + line + "\x1b\\[0?m")))
      << ::testing::PrintToString(coloured.terminal);
  std::set<std::string> codes;
  std::stringstream parameters(match[1].str());
  for (std::string code; std::getline(parameters, code, ';');) codes.insert(code);
  EXPECT_TRUE(codes.count("41")) << match[1] << ": red background";
  EXPECT_TRUE(codes.count("97") || (codes.count("37") && codes.count("1")))
      << match[1] << ": bright white foreground";

  // An empty NO_COLOR asks for nothing.
  options.env.emplace_back("NO_COLOR", "");
  EXPECT_TRUE(HasColourSequence(cli::Run(options).terminal));

  options.env.back().second = "1";
  const cli::RunResult plain = cli::Run(options);
  EXPECT_TRUE(EndedWith(plain, 1));
  EXPECT_EQ(Canonical(kEnglish, plain.out), UsageScreen(kEnglish));
  EXPECT_NE(plain.terminal.find(line), std::string::npos)
      << ::testing::PrintToString(plain.terminal);
  EXPECT_FALSE(HasColourSequence(plain.terminal)) << ::testing::PrintToString(plain.terminal);
}

}  // namespace
