// DOS paths on a POSIX host. The root of the current drive is $ZARLO_ROOT (or
// "/"), drive X: is $ZARLO_DRIVE_X, and names match without regard to ASCII
// case, as they do on DOS.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/dos_path.h"
#include "host/posix_path.h"

namespace host {
namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

bool EqualIgnoringAsciiCase(const char* a, const std::string& b) {
  std::size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return a[i] == '\0' && i == b.size();
}

// The entry of `directory` that is `name`: the exact name when it exists,
// else the first (by byte order) that differs only in case, else `name`.
std::string MatchEntry(const std::string& directory, const std::string& name) {
  std::string exact = JoinPath(directory, name);
  if (name == "." || name == ".." || Exists(exact)) return exact;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return exact;
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    if (EqualIgnoringAsciiCase(entry->d_name, name) && (best.empty() || best > entry->d_name))
      best = entry->d_name;
  }
  ::closedir(dir);
  return best.empty() ? exact : JoinPath(directory, best);
}

const char* NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

std::string DriveVariable(char drive) { return std::string("ZARLO_DRIVE_") + drive; }

// `path` from the root: relative paths lie in the working directory.
std::string Absolute(const std::string& path) {
  if (path.front() == '/') return path;
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return path;
  std::string absolute = JoinPath(cwd, path);
  std::free(cwd);
  return absolute;
}

}  // namespace

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::optional<std::string> ResolveDosPath(std::string_view path) {
  // A host path ends at a NUL: a name holding one would reach a different file.
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  const DosPath parsed = ParseDosPath(path);
  std::string base;
  std::vector<std::string> components = parsed.components;
  if (parsed.drive != '\0') {
    const char* drive_root = NonEmptyEnv(DriveVariable(parsed.drive).c_str());
    if (drive_root == nullptr) return std::nullopt;
    base = drive_root;
    components = NormalizeBelowBase(components);
  } else if (parsed.rooted) {
    const char* root = NonEmptyEnv("ZARLO_ROOT");
    base = root != nullptr ? root : "/";
    components = NormalizeBelowBase(components);
  } else if (components.empty()) {
    return std::nullopt;
  }
  std::string resolved = base;
  for (const std::string& component : components) resolved = MatchEntry(resolved, component);
  if (resolved.empty()) return std::nullopt;
  return resolved;
}

HostMapping MappingOf(std::string_view path) {
  HostMapping mapping;
  if (path.find('\0') != std::string_view::npos) return mapping;
  const DosPath parsed = ParseDosPath(path);
  if (parsed.drive != '\0' && NonEmptyEnv(DriveVariable(parsed.drive).c_str()) == nullptr) {
    mapping.unmapped_drive = parsed.drive;
    mapping.drive_variable = DriveVariable(parsed.drive);
    return mapping;
  }
  const std::optional<std::string> resolved = ResolveDosPath(path);
  if (resolved) mapping.host_file = Absolute(*resolved);
  return mapping;
}

}  // namespace host
