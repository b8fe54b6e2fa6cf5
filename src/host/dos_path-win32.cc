// DOS paths on Windows are the host's own: drive letters, a leading separator
// for the root of the current drive and names without case are all handled
// by the file system. Runs of separators are folded into one, as DOS does,
// so that a directory value ending in '\' still names the same file; only a
// leading "\\server\share" is kept as the network path it is.
#include <string>

#include "host/dos_path.h"

namespace host {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "\\server\share\..." names a network share: two backslashes (not
// slashes, which only ever fold) followed by a server and a share component.
bool IsUncPath(std::string_view path) {
  if (path.size() < 3 || path[0] != '\\' || path[1] != '\\' || IsSeparator(path[2]))
    return false;
  const DosPath parsed = ParseDosPath(path);
  return parsed.drive == '\0' && parsed.components.size() >= 2;
}

}  // namespace

std::optional<std::string> ResolveDosPath(std::string_view path) {
  // A host path ends at a NUL: a name holding one would reach a different file.
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string resolved;
  if (IsUncPath(path)) {
    resolved = "\\\\";
    path.remove_prefix(2);
  }
  AppendFoldingSeparators(path, resolved);
  return resolved;
}

// The path is the host's own: a reason has nothing to add.
HostMapping MappingOf(std::string_view) { return HostMapping(); }

}  // namespace host
