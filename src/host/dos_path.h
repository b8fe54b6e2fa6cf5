#ifndef ZARLO_HOST_DOS_PATH_H_
#define ZARLO_HOST_DOS_PATH_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

/// A DOS path taken apart: "C:\PB\FILECFG.PRO" is drive 'C', rooted,
/// components {"PB", "FILECFG.PRO"}.
struct DosPath {
  char drive = '\0';  ///< Upper-case drive letter, or NUL when none is given.
  bool rooted = false;  ///< Starts (after any drive) with a separator.
  std::vector<std::string> components;  ///< Names between separators, none empty.
};

/// Splits a DOS path. Both '\' and '/' separate components and runs of them
/// count as one.
DosPath ParseDosPath(std::string_view path);

/// The components of a path that lies below a base directory (a drive's root
/// or the root of the current drive), normalized: "." dropped and each ".."
/// taking away the component before it, never climbing above the base (a
/// ".." with nothing before it is dropped).
std::vector<std::string> NormalizeBelowBase(const std::vector<std::string>& components);

/// Appends `path` to `out` with each run of separators ('\' or '/') as one
/// '\', also where the run meets a '\' that `out` already ends in.
void AppendFoldingSeparators(std::string_view path, std::string& out);

/// Maps a DOS path to the host file it names, matching each existing
/// component without regard to ASCII case. Returns nothing when the path
/// cannot name a host file (an empty path, an unmapped drive, a NUL byte).
std::optional<std::string> ResolveDosPath(std::string_view path);

/// What a failure's reason adds about a DOS path on this host: the host file
/// it names, where that is not the DOS path itself, or the drive that no
/// variable maps and the variable that would. Empty on hosts whose paths are
/// DOS's own (Windows, DOS).
struct HostMapping {
  std::string host_file;       ///< An absolute host path (POSIX), or empty.
  char unmapped_drive = '\0';  ///< The drive letter, upper case, or NUL.
  std::string drive_variable;  ///< With `unmapped_drive`: "ZARLO_DRIVE_C".
};
HostMapping MappingOf(std::string_view path);

}  // namespace host

#endif  // ZARLO_HOST_DOS_PATH_H_
