#ifndef ZARLO_TESTS_TEST_UTIL_H_
#define ZARLO_TESTS_TEST_UTIL_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "area_file.h"
#include "host/commit_steps.h"
#include "host/file_io.h"
#include "host/file_names.h"
#include "host/interrupts.h"
#include "list_model.h"
#include "output.h"

inline bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

inline bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/// host::NameOneFile of the facts of two paths.
inline bool NamesOneFile(const std::string& a, const std::string& b) {
  return host::NameOneFile(host::FactsOf(a), host::FactsOf(b));
}

/// A configuration with every kind of record the selection treats apart,
/// the names it echoes and the directories of its plain list. Columns:
/// name, listpath, filepath, level, type.
inline const std::vector<AreaRow> kSampleAreas = {
    {"Utilidades", "C:\\PB\\LISTS\\UTIL.LST", "D:\\FILES\\UTIL\\", 0, 0},
    {"", "C:\\PB\\LISTS\\EMPTY.LST", "D:\\FILES\\EMPTY\\", 0, 0},  // empty slot
    {"Sysop", "C:\\PB\\LISTS\\SYSOP.LST", "D:\\FILES\\SYSOP\\", 65535, 0},
    {"Juegos", "C:\\PB\\LISTS\\GAMES.LST", "D:\\FILES\\GAMES\\", 65534, 0},
    {"CD Shareware", "C:\\PB\\LISTS\\CD.LST", "E:\\SHARE\\", 100, 1},
    {"Nodelist", "C:\\PB\\LISTS\\NODES.LST", "D:\\FILES\\NODES\\", 32768, 0},
};
inline const std::vector<std::string> kSampleEcho = {"Utilidades", "Juegos", "CD Shareware",
                                                     "Nodelist"};
inline const std::vector<std::string> kSampleDirs = {"D:\\FILES\\UTIL\\", "D:\\FILES\\GAMES\\",
                                                     "E:\\SHARE\\", "D:\\FILES\\NODES\\"};

/// A fresh directory under the system's temporary directory (or under
/// `base`), removed with everything in it when the object goes. Where a
/// test process was killed before that, a later one removes it (POSIX).
class ScopedTempDir {
 public:
  ScopedTempDir();
  explicit ScopedTempDir(const std::string& base);
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  /// The directory's path.
  const std::string& path() const { return path_; }
  /// `path()` joined with the relative name `name`.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// Writes `bytes` to `path`, creating missing parent directories.
void WriteFile(const std::string& path, const std::string& bytes);

/// The whole content of `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);

/// True when `path` names an existing file or directory.
bool PathExists(const std::string& path);

/// Every file below `directory` with its bytes, by path relative to it with
/// '/'; empty when it cannot be read.
std::map<std::string, std::string> FilesBelow(const std::string& directory);

/// Writes `text` as a new list for the host path `path` and puts it in
/// place through the run's commit, keeping an old list as `backup` when that
/// is not empty. False when the commit failed (everything as it was).
bool WriteWholeList(const std::string& path, const std::string& text, const std::string& backup);

/// An output block on a scratch file whose bytes can be read back.
class ScratchOutput {
 public:
  ScratchOutput();
  ~ScratchOutput();
  ScratchOutput(const ScratchOutput&) = delete;
  ScratchOutput& operator=(const ScratchOutput&) = delete;

  OutputBlock& block() { return block_; }
  /// Everything written so far (the block is flushed first).
  std::string text();

 private:
  ScopedTempDir dir_;
  int handle_ = -1;
  std::string name_;
  OutputBlock block_;
};

/// A scratch file holding `bytes`, open for reading through the host layer.
class ScratchInput {
 public:
  explicit ScratchInput(const std::string& bytes);
  ~ScratchInput();
  ScratchInput(const ScratchInput&) = delete;
  ScratchInput& operator=(const ScratchInput&) = delete;

  int handle() const { return handle_; }

 private:
  ScopedTempDir dir_;
  int handle_ = -1;
};

#endif  // ZARLO_TESTS_TEST_UTIL_H_
