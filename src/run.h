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

  /// Where the old main list is saved: FreqBak for JFreq, else "request.bak".
  std::string Backup() const;
};

/// Builds the paths by appending the fixed names to the directory values
/// unchanged (a trailing backslash gives a doubled separator).
RunPaths BuildPaths(const RunSettings& settings, const char* pb, const char* jfreq);

/// What the host says about the run's output names, before any is touched.
struct OutputFacts {
  bool list_is_input = false;         ///< The main list is the area file.
  bool second_is_input = false;       ///< XOR's second list is the area file.
  /// Another user's file in a shared directory (host::ForeignInSharedDirectory)
  /// stands at the main list's, XOR's second list's or the backup's name.
  bool list_foreign = false;
  bool second_foreign = false;
  bool backup_foreign = false;
  bool list_names_backup = false;     ///< The main list's name leads to the backup's.
  bool old_list = false;              ///< A regular old main list stands.
  bool backup_followed = true;        ///< The backup's name may be followed (host::ResolveName).
  bool backup_creatable = true;       ///< A backup can be made under its name: not a directory
                                      ///< nor a device, in a directory that takes a new file.
  bool second_shares_list = false;    ///< Both XOR lists lead to one name.
  bool second_names_backup = false;   ///< XOR's second list leads to the backup's name.
  bool second_is_list_file = false;   ///< XOR's second list is the main list under another name.
  bool second_is_backup_file = false; ///< XOR's second list is the backup under another name.
};

/// Which output a run refuses before touching any file.
enum class Refusal { kNone, kList, kSecondList, kBackup };

/// The refusal the facts call for, checked in this order: a list that is
/// the area file, or another user's file in a shared directory; a backup
/// that is the list, another user's file in a shared directory, or that
/// cannot be made or followed; a second XOR list that is the backup or
/// another name of the main list (two names for one file cannot both be
/// replaced).
Refusal RefusalOf(const OutputFacts& facts, bool xor_target, bool backups);

/// The whole run: command line, environment, paths, backup, lists, scan and
/// the closing screens. Returns the exit status; fatal conditions exit(1).
int RunZarlo(int argc, const char* const* argv);

#endif  // ZARLO_RUN_H_
