// Fuzzes the DOS path mapping with arbitrary strings, inside a temporary tree
// that stands for the root of the current drive (ZARLO_ROOT) and for drive C:
// (ZARLO_DRIVE_C); drive D: is set but empty, so it counts as unmapped.
//
// Checked: a rooted or drive path always resolves, and to its base or below
// it, with no "." or ".." left to climb out; an unmapped drive resolves to
// nothing, and so does a path holding a NUL; a relative path stays relative; the result has one component per
// name left after "." and ".." are applied; and letter case does not matter
// for names that exist.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "host/dos_path.h"

namespace {

std::string g_tree;   // The temporary tree, removed at exit.
std::string g_root;   // ZARLO_ROOT
std::string g_drive;  // ZARLO_DRIVE_C

void MakeTree(const std::string& base) {
  ::mkdir(base.c_str(), 0700);
  for (const char* dir : {"/PB", "/Files", "/Files/Sub", "/lower"})
    ::mkdir((base + dir).c_str(), 0700);
  for (const char* file : {"/PB/FILECFG.PRO", "/Files/Sub/Area.Txt", "/REQUEST.LST"})
    std::ofstream(base + file) << "x";
}

std::string AsciiUpper(std::string text) {
  for (char& c : text)
    if ('a' <= c && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

bool Below(const std::string& path, const std::string& base) {
  return path == base || path.compare(0, base.size() + 1, base + "/") == 0;
}

// Host components of `path` after `base`.
std::size_t ComponentsAfter(const std::string& path, const std::string& base, bool* climbs) {
  std::size_t count = 0;
  std::size_t start = base.size();
  while (start < path.size()) {
    const std::size_t end = path.find('/', start + 1);
    const std::string name =
        path.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    if (name == "." || name == ".." || name.empty()) *climbs = true;
    ++count;
    if (end == std::string::npos) break;
    start = end;
  }
  return count;
}

void RemoveTree() {
  std::error_code ignored;
  std::filesystem::remove_all(g_tree, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/zarlo-fuzz-XXXXXX";
  const char* tmp = ::mkdtemp(pattern);
  if (tmp == nullptr) std::abort();
  g_tree = tmp;
  std::atexit(RemoveTree);
  g_root = std::string(tmp) + "/root";
  g_drive = std::string(tmp) + "/drive-c";
  MakeTree(g_root);
  MakeTree(g_drive);
  ::setenv("ZARLO_ROOT", g_root.c_str(), 1);
  ::setenv("ZARLO_DRIVE_C", g_drive.c_str(), 1);
  ::setenv("ZARLO_DRIVE_D", "", 1);
  // Relative paths resolve against the tree's root too, so no run touches
  // the fuzzer's own directory.
  if (::chdir(g_root.c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  const host::DosPath parsed = host::ParseDosPath(path);
  for (const std::string& component : parsed.components) {
    FUZZ_CHECK(!component.empty());
    FUZZ_CHECK(component.find_first_of("\\/") == std::string::npos);
  }
  const std::optional<std::string> resolved = host::ResolveDosPath(path);
  if (path.find('\0') != std::string::npos) {
    // No host name holds a NUL.
    FUZZ_CHECK(!resolved);
    return 0;
  }

  if (parsed.drive != '\0' && parsed.drive != 'C') {
    FUZZ_CHECK(!resolved);
    return 0;
  }
  if (parsed.drive == '\0' && !parsed.rooted) {
    FUZZ_CHECK(resolved.has_value() == !parsed.components.empty());
    if (resolved) FUZZ_CHECK(resolved->front() != '/');
    return 0;
  }

  const std::string& base = parsed.drive == 'C' ? g_drive : g_root;
  FUZZ_CHECK(resolved.has_value());
  FUZZ_CHECK(Below(*resolved, base));
  bool climbs = false;
  const std::size_t count = ComponentsAfter(*resolved, base, &climbs);
  FUZZ_CHECK(!climbs);
  FUZZ_CHECK(count == host::NormalizeBelowBase(parsed.components).size());

  // An existing file is found whatever the case of the name typed.
  struct stat info;
  if (::lstat(resolved->c_str(), &info) == 0) {
    const std::optional<std::string> upper = host::ResolveDosPath(AsciiUpper(path));
    FUZZ_CHECK(upper && *upper == *resolved);
  }
  return 0;
}
