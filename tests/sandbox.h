#ifndef ZARLO_TESTS_SANDBOX_H_
#define ZARLO_TESTS_SANDBOX_H_

// The sandbox every end-to-end test runs the programs in: a tree, an
// environment built from nothing, runs through cli_runner, and the files
// read back.
//
//   base/root          the drive root (ZARLO_ROOT); "\" in DOS paths
//   base/root/PB       ProBoard's directory (PB=\PB), FILECFG.PRO in it
//   base/root/JF       JFreq's directory, after UseJfreq() (JFREQ=\JF)
//   base/cwd           the working directory: request.bak
//
// On Windows the drive root is a test drive of its own (test_drive.h) and
// the working directory lies on it, as root/~cwd, which Entries() leaves out.
//
//   Sandbox box;
//   box.WriteAreas({{"Utilidades", "", "D:\\UTIL\\", 0, 0}});
//   const cli::RunResult run = box.Run(ZARLO_ES_BINARY, {"/R=XOR"});
//   EXPECT_TRUE(EndedWith(run, 0));
//   EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), "D:\\UTIL\\\n");

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli_runner.h"
#include "expected_texts.h"
#include "list_model.h"
#include "test_util.h"
#ifdef _WIN32
#include "test_drive.h"
#endif

using Names = std::vector<std::string>;

class Sandbox {
 public:
  Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  /// Host paths: below the sandbox's own directory ("root/REQUEST.LST"),
  /// below the drive root, below the working directory.
  std::string Base(const std::string& relative) const { return dir_ / relative; }
  std::string Root(const std::string& relative) const;
  std::string Cwd(const std::string& relative) const { return cwd_ + "/" + relative; }
  const std::string& base() const { return dir_.path(); }
  const std::string& root() const { return root_; }
  const std::string& cwd() const { return cwd_; }
  /// The drive root as a DOS path relative to the working directory.
  static std::string RootFromCwd();
#ifdef _WIN32
  /// The sandbox's drive letter.
  char drive() const { return drive_.letter(); }
#endif

  /// root/PB/FILECFG.PRO.
  std::string AreaFile() const { return Root("PB/FILECFG.PRO"); }
  /// Writes FILECFG.PRO with `rows`; returns its bytes.
  std::string WriteAreas(const std::vector<AreaRow>& rows);
  /// Makes root/JF and sets JFREQ=\JF.
  void UseJfreq();

  /// The environment of every run: ZARLO_ROOT and PB to begin with.
  void SetEnv(const std::string& name, const std::string& value);
  void UnsetEnv(const std::string& name);
  const std::vector<std::pair<std::string, std::string>>& env() const { return env_; }

  /// A run of `binary` with `args` in the working directory with the
  /// sandbox's environment; change the options further before cli::Run.
  cli::RunOptions Options(const std::string& binary, const std::vector<std::string>& args = {}) const;
  cli::RunResult Run(const std::string& binary, const std::vector<std::string>& args = {}) const;

  /// Names in a host directory, sorted (the Windows working directory left out).
  static Names Entries(const std::string& directory);
  /// Makes a directory and its parents.
  static void MakeDir(const std::string& path);

  /// One entry of the tree as read back.
  struct Node {
    enum Kind { kFile, kDir, kLink, kFifo, kOther } kind = kFile;
    std::string data;  ///< The bytes of a file, the target of a link.
    bool operator==(const Node& other) const { return kind == other.kind && data == other.data; }
    bool operator!=(const Node& other) const { return !(*this == other); }
  };
  /// Every entry below the sandbox's directory, by relative path
  /// ("root/REQUEST.LST"), links not followed.
  using Tree = std::map<std::string, Node>;
  Tree Snapshot() const;
  /// What differs from `want` in `got`, one line per entry; "" when equal.
  static std::string Difference(const Tree& want, const Tree& got);

  /// Temporary files of a run (".zarlo-" names) in root, root/JF and cwd,
  /// by path relative to the sandbox's directory, with their bytes.
  std::map<std::string, std::string> TempFiles() const;

 private:
  ScopedTempDir dir_;
#ifdef _WIN32
  ScopedTestDrive drive_;
#endif
  std::string root_;
  std::string cwd_;
  std::vector<std::pair<std::string, std::string>> env_;
};

/// Success when the run exited with `status`; otherwise says how it ended,
/// with what it wrote.
::testing::AssertionResult EndedWith(const cli::RunResult& result, int status);

/// The target a run is given, as the model of the lists (list_model.h)
/// knows it: model::Expect(rows, {Target::kXor}) is what an XOR run writes.
using model::Target;

/// One program under test: its texts and where it is. Converts to its
/// path, so `box.Run(kSpanish, {"/?"})` and `texts::Canonical(kSpanish, out)`
/// both read.
struct Build : texts::Language {
  const char* binary;
  const char* stamped_binary;  ///< Built with a fixed stamp (fixed_stamp); "" where not built.
  operator std::string() const { return binary; }
};

// The builds a suite names with ZARLO_ES_BINARY and ZARLO_EN_BINARY (and
// the stamped pair, for the suite that has it).
#ifndef ZARLO_ES_STAMPED_BINARY
#define ZARLO_ES_STAMPED_BINARY ""
#endif
#ifndef ZARLO_EN_STAMPED_BINARY
#define ZARLO_EN_STAMPED_BINARY ""
#endif
#ifdef ZARLO_ES_BINARY
inline const Build kSpanish = {texts::kSpanish, ZARLO_ES_BINARY, ZARLO_ES_STAMPED_BINARY};
#endif
#ifdef ZARLO_EN_BINARY
inline const Build kEnglish = {texts::kEnglish, ZARLO_EN_BINARY, ZARLO_EN_STAMPED_BINARY};
#endif

#endif  // ZARLO_TESTS_SANDBOX_H_
