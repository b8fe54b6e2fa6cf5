#ifndef ZARLO_TESTS_DOS_FAULT_LOG_H_
#define ZARLO_TESTS_DOS_FAULT_LOG_H_

// FAULT.COM's trace of a run (modes F+, C+, E..+, R+, O and W), read back from its
// standard output, and the rules a run's file calls keep on DOS.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace fault_log {

struct Call {
  int ah = 0, al = 0, bx = 0, cx = 0;
  char outcome = '?';  ///< '+' done, '-' DOS's error, '!' refused (open), '?' never came back
  int result = 0;      ///< AX after the call: a handle, a count or the error
  std::string name, name2;
  bool Counted() const;  ///< one of the calls FAULT.COM counts for its Nth
};

struct Trace {
  std::vector<Call> calls;
  /// Handle and name of each file still open when the program ended.
  std::vector<std::pair<int, std::string>> open_at_end;
  bool found = false;  ///< any trace line at all
  bool full = false;   ///< calls past the trace's room
  /// Mode C: whether the program's INT 23h handler returned at the Nth call.
  std::optional<bool> ctrl_c_returned;
  /// Mode W: the index in `calls` of the call another program changed a
  /// file just before, and that file's name as DOS gives it.
  std::optional<std::size_t> change;
  std::string changed;
};

Trace Parse(const std::string& out);

/// The trace as text, for a failure message.
std::string Shown(const Trace& trace);

/// Renames and removals of open files, files left open at the end.
std::vector<std::string> OpenFileProblems(const Trace& trace);

/// Each new file renamed into place (ZAR?????.$$$) was committed once
/// (AH=68h, done or answered 01h: no such function) after its last write
/// and closed before the rename; with
/// `has_commit` false, no commit call was made at all.
std::vector<std::string> DurabilityProblems(const Trace& trace, bool has_commit);

/// Index in `calls` of the Nth counted call (1-based), or -1.
int NthCounted(const Trace& trace, int n);

/// Index in `calls` of the first call of the commit: the first call after
/// the lists written by the scan are committed and closed and the echo is
/// flushed; -1 when the trace never got there.
int CommitStart(const Trace& trace);

/// Index in `calls` of the first call after the last rename and the
/// closing screen's lines: the old files' second names removed, or what
/// follows the run's end; -1 when there is none.
int SettleStart(const Trace& trace);

}  // namespace fault_log

#endif  // ZARLO_TESTS_DOS_FAULT_LOG_H_
