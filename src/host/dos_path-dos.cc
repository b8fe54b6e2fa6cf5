// DOS paths on DOS are the system's own: DOS itself knows the drives and the
// current directory and matches names without regard to case. Only runs of
// separators are folded into one (and '/' becomes '\'), so that a directory
// value ending in '\' still names the same file, as on the other hosts.
#include <string>

#include "host/dos_path.h"

namespace host {

std::optional<std::string> ResolveDosPath(std::string_view path) {
  // DOS ends a name at a NUL: a name holding one would reach a different file.
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string resolved;
  AppendFoldingSeparators(path, resolved);
  return resolved;
}

// The path is the host's own: a reason has nothing to add.
HostMapping MappingOf(std::string_view) { return HostMapping(); }

}  // namespace host
