#ifndef ZARLO_TESTS_DOS_DOS_HARNESS_H_
#define ZARLO_TESTS_DOS_DOS_HARNESS_H_

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Runs DOS programs in headless DOSBox, many cases per DOSBox start. Each
// case gets a directory of its own mounted as C: (remounted per case), the
// programs on X:, and the harness's files on Y:, where a small batch file
// per case sets the environment, runs the program, and records its
// ERRORLEVEL (through an IF ERRORLEVEL chain), its redirected standard
// output and the text screen afterwards.
namespace dos_harness {

/// One run of a program within a case.
struct Run {
  std::string program;  ///< File name on X:, e.g. "ZARLO.COM".
  std::string args;     ///< The command tail, as typed.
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
  /// "ver set 2 11" and "ver set 5 0").
  std::vector<std::string> before, after;
};

/// What a case is given before DOSBox starts.
struct Setup {
  /// Files below C:'s directory, by relative host path ("PB/FILECFG.PRO").
  std::map<std::string, std::string> files;
  /// Directories below C: to create (empty ones).
  std::vector<std::string> directories;
  /// The environment, set with SET in this order; PB, PROBOARD, JFREQ and
  /// ZARLO_USAGE are cleared first.
  std::vector<std::pair<std::string, std::string>> env;
  /// Current drive and directory of the runs.
  std::string cwd = "C:\\WORK";
  std::vector<Run> runs;
  /// A 160 KB floppy image mounted as E: (see fat_image.h).
  std::optional<std::string> floppy;
  /// Files of a directory mounted as F:, by relative host path.
  std::optional<std::map<std::string, std::string>> drive_f;
  /// F: mounted as a CD-ROM drive: nothing on it can be written.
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
  Screen screen;
  std::string usage;      ///< The usage report, when asked for.
};

/// What a case left behind.
struct Outcome {
  bool finished = false;        ///< The case's batch ran to its end.
  std::vector<RunResult> runs;
  std::string c_dir;            ///< Host directory of C:.
  std::string f_dir;            ///< Host directory of F:, when mounted.
  std::optional<std::string> floppy;  ///< The image after the runs.
  std::string log;              ///< DOSBox's own output, for failures.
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

struct Case {
  std::string label;
  std::function<void(Setup&)> prepare;
  std::function<void(const Outcome&, Check&)> check;
};

struct Options {
  std::string programs;  ///< Host directory with the .COM files.
  std::string dosbox = "dosbox";
  int instances = 4;     ///< DOSBox processes at once.
  int timeout_seconds = 120;
  bool verbose = false;
};

/// Runs every case and prints one line per case and the closing line
/// "N passed, N failed". Returns the number of failed cases.
int RunAll(const std::vector<Case>& cases, const Options& options);

/// Names in a host directory, sorted; "" entries never appear.
std::vector<std::string> Entries(const std::string& directory);

}  // namespace dos_harness

#endif  // ZARLO_TESTS_DOS_DOS_HARNESS_H_
