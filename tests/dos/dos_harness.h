#ifndef ZARLO_TESTS_DOS_DOS_HARNESS_H_
#define ZARLO_TESTS_DOS_DOS_HARNESS_H_

#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Runs DOS programs on two machines, each case as a batch of runs:
//
// - DOSBox (headless), many cases per DOSBox start: each case's directory
//   is mounted as C: (remounted per case), the programs on X:, the
//   harness's files on Y:.
// - FreeDOS under qemu, one boot per case, many boots at once: C: is a FAT16
//   hard disk holding the case's files, D: the harness's disk (programs,
//   batch files, results), E: the case's small floppy image as a partition
//   of its own, F: a disk with the case's files for F:, B: a floppy drive
//   with no disk in it. The text screen is read through qemu's monitor while
//   the batch runs, which also presses Ctrl-C when a run asks for it. A
//   case needs a C: of its own and DOS gives out drive letters at boot, so
//   each case boots once; a boot takes about half a second.
//
// On both, a small batch file per case sets the environment, runs the
// programs and records each run's ERRORLEVEL (through an IF ERRORLEVEL
// chain), its redirected standard output and the text screen afterwards.
namespace dos_harness {

enum class Backend { kDosbox, kFreedos };

/// "DOSBox" or "FreeDOS".
const char* BackendName(Backend backend);

/// One run of a program within a case.
struct Run {
  std::string program;  ///< File name among the programs, e.g. "ZARLO.COM".
  /// The command tail, as typed; "X:\\" in it names the programs'
  /// directory on either machine (D:\\ on FreeDOS).
  std::string args;
  /// Standard output to the screen instead of a file.
  bool to_screen = false;
  /// Standard output to this DOS path instead of the harness's file.
  std::string out_path;
  /// Leave the screen as the previous run left it (it is cleared otherwise).
  bool keep_screen = false;
  /// Set ZARLO_USAGE for the run (the test builds report stack and heap there).
  bool usage_report = false;
  /// Variables set with SET before this run (and kept for later runs).
  std::vector<std::pair<std::string, std::string>> env;
  /// DOS commands just before the program, and just after its status is
  /// recorded, before the screen is read ("loadfix -600" and "loadfix -d",
  /// "ver set 2 11" and "ver set 5 0", "break on"); "X:\\" in them is the
  /// programs' directory, as in `args`.
  std::vector<std::string> before, after;

  // A parent program between the batch and the program (the launcher):
  // it passes `args` as the command tail byte for byte (a tab stays a tab),
  // and can close a standard handle or redirect standard error first.
  bool launcher = false;
  /// The launcher closes this handle (1 or 2) before it starts the program.
  int closed_handle = -1;
  /// The launcher sends standard error to the harness's file (RunResult::err).
  bool err_to_file = false;
  /// With the launcher: the command tail's bytes as the parent hands them
  /// over (its length byte, the text, a CR or none), up to 130 bytes, in
  /// place of `args`.
  std::string raw_tail;

  /// FreeDOS: Ctrl-C is pressed once this text is on the screen.
  std::string ctrl_c_on;
};

/// What a case is given before the machine starts.
struct Setup {
  /// Files below C:'s directory, by relative host path ("PB/FILECFG.PRO").
  std::map<std::string, std::string> files;
  /// Date and time (UTC) of some of those files; the others get the time
  /// of the set-up.
  std::map<std::string, std::time_t> times;
  /// Directories below C: to create (empty ones).
  std::vector<std::string> directories;
  /// The environment, set with SET in this order; PB, PROBOARD, JFREQ and
  /// ZARLO_USAGE are cleared first.
  std::vector<std::pair<std::string, std::string>> env;
  /// Current drive and directory of the runs.
  std::string cwd = "C:\\WORK";
  std::vector<Run> runs;
  /// A 160 KB floppy image as E: (see fat_image.h).
  std::optional<std::string> floppy;
  /// Files of a drive F:, by relative host path.
  std::optional<std::map<std::string, std::string>> drive_f;
  /// F: mounted as a CD-ROM drive: nothing on it can be written. (FreeDOS:
  /// a write-protected disk, which fails writes with another error.)
  bool drive_f_cdrom = false;
};

/// The 80x25 text screen: a character and an attribute per cell.
struct Screen {
  std::string cells;  ///< 4000 bytes as in video memory; empty when not read.
  /// Row `row` as text, trailing blanks removed.
  std::string Row(int row) const;
  /// Attribute of the cell at `row`, `column`.
  unsigned char Attribute(int row, int column) const;
  /// First row whose text contains `text`, or -1.
  int Find(const std::string& text) const;
  /// Every row, for failure messages.
  std::string Dump() const;
};

struct RunResult {
  bool finished = false;  ///< The batch got past this run.
  int status = -1;        ///< ERRORLEVEL; -1 when not recorded.
  std::string out;        ///< Redirected standard output, raw bytes.
  std::string err;        ///< Standard error, when the launcher redirected it.
  Screen screen;
  std::string usage;      ///< The usage report, when asked for.
  bool ctrl_c_sent = false;  ///< FreeDOS: Ctrl-C was pressed during the run.
  /// FreeDOS: the key came after the run had ended: the shell asked whether
  /// to end the batch and the harness answered No.
  bool ctrl_c_after_end = false;
};

/// What a case left behind.
struct Outcome {
  Backend backend = Backend::kDosbox;
  bool finished = false;        ///< The case's batch ran to its end.
  std::vector<RunResult> runs;
  std::string c_dir;            ///< Host directory with C:'s files.
  std::string f_dir;            ///< Host directory with F:'s files, when there is F:.
  std::optional<std::string> floppy;  ///< The image after the runs.
  std::string serial;           ///< FreeDOS: the bytes the machine sent to COM1 (AUX).
  std::string log;              ///< The machine's own output, for failures.
};

/// Failures a check found; empty when the case passed.
class Check {
 public:
  void Fail(const std::string& message) { failures_.push_back(message); }
  void True(bool condition, const std::string& message) {
    if (!condition) Fail(message);
  }
  void Equal(const std::string& actual, const std::string& expected, const std::string& what);
  void Equal(long actual, long expected, const std::string& what);
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  std::vector<std::string> failures_;
};

/// Where a case runs.
enum class Where { kBoth, kDosboxOnly, kFreedosOnly };

struct Case {
  Case(std::string label_, std::function<void(Setup&)> prepare_,
       std::function<void(const Outcome&, Check&)> check_, Where where_ = Where::kBoth,
       std::string why_ = std::string())
      : label(std::move(label_)), prepare(std::move(prepare_)), check(std::move(check_)),
        where(where_), why(std::move(why_)) {}
  std::string label;
  std::function<void(Setup&)> prepare;
  std::function<void(const Outcome&, Check&)> check;
  Where where = Where::kBoth;
  /// Why a case runs on one machine only.
  std::string why;
};

/// Cases come from several source files: each registers a function that
/// adds its cases, with a static `Registration`.
using CaseAdder = void (*)(std::vector<Case>&);
struct Registration {
  explicit Registration(CaseAdder add);
};
/// Every registered function's cases, in the order of registration.
std::vector<Case> RegisteredCases();

struct Options {
  std::string programs;  ///< Host directory with the .COM files.
  Backend backend = Backend::kDosbox;
  std::string dosbox = "dosbox";
  std::string qemu = "qemu-system-i386";
  /// FreeDOS boot floppy (.img, or .img.gz).
  std::string freedos_image;
  int instances = 4;     ///< Machines at once.
  /// DOSBox: each instance is stopped after this; FreeDOS: each boot.
  int timeout_seconds = 120;
  bool verbose = false;
};

/// Runs every case meant for `options.backend` and prints one line per
/// case run elsewhere or failed, and the closing line
/// "BACKEND: N passed, N failed". Returns the number of failed cases.
int RunAll(const std::vector<Case>& cases, const Options& options);

/// Names in a host directory, sorted; "" entries never appear.
std::vector<std::string> Entries(const std::string& directory);

/// Modification time of a host file (what DOS showed as its date and
/// time, UTC), or -1.
std::time_t FileTime(const std::string& path);

}  // namespace dos_harness

#endif  // ZARLO_TESTS_DOS_DOS_HARNESS_H_
