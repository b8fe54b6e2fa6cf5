#ifndef ZARLO_RUN_H_
#define ZARLO_RUN_H_

#include <string>

#include "run_settings.h"

/// The DOS paths a run works on, built from the settings and the environment.
struct RunPaths {
  std::string PbBuffer;       ///< The area file: ProBoard's directory + "\FILECFG.PRO".
  std::string FreqBuffer;     ///< The main list.
  std::string FreqBak;        ///< JFreq only: the backup of the control file.
  std::string FreqBufferXor;  ///< XOR only: the second list.
  std::string Backup;         ///< Where the old main list is saved.
};

/// Builds the paths by appending the fixed names to the directory values
/// unchanged (a trailing backslash gives a doubled separator).
RunPaths BuildPaths(const RunSettings& settings, const char* pb, const char* jfreq);

/// The whole run: command line, environment, paths, backup, lists, scan and
/// the closing screens. Returns the exit status; fatal conditions exit(1).
int RunZarlo(int argc, const char* const* argv);

#endif  // ZARLO_RUN_H_
