// Fuzzes the DOS path mapping with arbitrary strings, inside a temporary tree
// that stands for the root of the current drive (ZARLO_ROOT) and for drive C:
// (ZARLO_DRIVE_C); drive D: is set but empty, so it counts as unmapped. The
// tree holds names that differ only in case and names that start like
// others (REQUEST.LST beside Request.Lst, REQUEST.LST.OLD and REQUEST.LS).
//
// Checked: a rooted or drive path always resolves, and to its base or below
// it, with no "." or ".." left to climb out; an unmapped drive resolves to
// nothing, and so does a path holding a NUL; a relative path stays relative.
// Each component of the result names the component asked for: the same
// name but for ASCII case, never a longer or shorter one; the exact name
// when it exists, else the first in byte order of the entries that differ
// only in case, else the name as given.
//
// The harness leaves the fuzzer's working directory alone (relative corpus
// paths and -jobs logs live there; relative DOS paths are only looked up,
// never written) and the tree goes on every exit: a helper process removes
// it once the fuzzer has gone, whether it returned, crashed or was killed.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "host/dos_path.h"

namespace {

std::string g_root;   // ZARLO_ROOT
std::string g_drive;  // ZARLO_DRIVE_C

// Directories and files of each base; files are "x", directories end in '/'.
const char* const kTree[] = {
    "PB/",          "PB/FILECFG.PRO",     "PB/filecfg.pro",  "Pb/",
    "Pb/FileCfg.Pro", "pb/",              "pb/FILECFG.PRO.OLD",
    "Files/",       "Files/Sub/",         "Files/Sub/Area.Txt", "Files/sub/",
    "Files/sub/AREA.TXT", "FILES.OLD/",   "files/",          "lower/",
    "REQUEST.LST",  "Request.Lst",        "request.lst",     "REQUEST.LST.OLD",
    "REQUEST.LS",   "requestXlst",        "NEW.LST.OLD",     "new.ls",
    "mixed",        "MiXeD",              "mIXED",           "Mixed",
    "aB",           "Ab",                 "AB.",             "ab..",
};

void MakeTree(const std::string& base) {
  ::mkdir(base.c_str(), 0700);
  for (const char* entry : kTree) {
    const std::string path = base + "/" + entry;
    if (path.back() == '/')
      ::mkdir(path.c_str(), 0700);
    else
      std::ofstream(path) << "x";
  }
}

// Starts a process that waits for this one to end, however it ends, and
// then removes `tree`. It holds the read end of a pipe whose only write end
// this process keeps (closed on exec, so spawned jobs do not inherit it).
void RemoveWhenGone(const std::string& tree) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid > 0) {
    ::close(ends[0]);
    return;
  }
  // An interrupt meant for the fuzzer must not stop the cleanup.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal_number, SIG_IGN);
  for (int fd = 0; fd < 1024; ++fd)
    if (fd != ends[0]) ::close(fd);
  char byte;
  while (::read(ends[0], &byte, 1) != 0) {
  }
  std::error_code ignored;
  std::filesystem::remove_all(tree, ignored);
  ::_exit(0);
}

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if ('a' <= x && x <= 'z') x = static_cast<char>(x - 32);
    if ('a' <= y && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The entry of `directory` that must stand for `name`.
std::string ExpectedEntry(const std::string& directory, const std::string& name) {
  struct stat info;
  if (name == "." || name == ".." || ::lstat((directory + "/" + name).c_str(), &info) == 0)
    return name;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return name;
  std::optional<std::string> first;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (SameIgnoringAsciiCase(candidate, name) && (!first || candidate < *first)) first = candidate;
  }
  ::closedir(dir);
  return first.value_or(name);
}

// The components of `path` after `base` ("" when they are equal).
std::vector<std::string> ComponentsAfter(const std::string& path, const std::string& base) {
  std::vector<std::string> names;
  std::size_t start = base.size();
  while (start < path.size()) {
    const std::size_t end = path.find('/', start + 1);
    names.push_back(
        path.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
    if (end == std::string::npos) break;
    start = end;
  }
  return names;
}

bool Below(const std::string& path, const std::string& base) {
  return path == base || path.compare(0, base.size() + 1, base + "/") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/zarlo-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  RemoveWhenGone(pattern);
  g_root = pattern + "/root";
  g_drive = pattern + "/drive-c";
  MakeTree(g_root);
  MakeTree(g_drive);
  ::setenv("ZARLO_ROOT", g_root.c_str(), 1);
  ::setenv("ZARLO_DRIVE_C", g_drive.c_str(), 1);
  ::setenv("ZARLO_DRIVE_D", "", 1);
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
    // Relative to the fuzzer's own directory, whose entries are not known
    // here: one component per name, each the name but for case.
    FUZZ_CHECK(resolved.has_value() == !parsed.components.empty());
    if (!resolved) return 0;
    FUZZ_CHECK(resolved->front() != '/');
    const std::vector<std::string> names = ComponentsAfter("/" + *resolved, "");
    FUZZ_CHECK(names.size() == parsed.components.size());
    for (std::size_t i = 0; i < names.size(); ++i)
      FUZZ_CHECK(SameIgnoringAsciiCase(names[i], parsed.components[i]));
    return 0;
  }

  const std::string& base = parsed.drive == 'C' ? g_drive : g_root;
  FUZZ_CHECK(resolved.has_value());
  FUZZ_CHECK(Below(*resolved, base));
  const std::vector<std::string> wanted = host::NormalizeBelowBase(parsed.components);
  const std::vector<std::string> names = ComponentsAfter(*resolved, base);
  FUZZ_CHECK(names.size() == wanted.size());
  std::string directory = base;
  for (std::size_t i = 0; i < names.size(); ++i) {
    FUZZ_CHECK(names[i] != "." && names[i] != ".." && !names[i].empty());
    FUZZ_CHECK(SameIgnoringAsciiCase(names[i], wanted[i]));
    FUZZ_CHECK(names[i] == ExpectedEntry(directory, wanted[i]));
    directory += "/" + names[i];
  }
  return 0;
}
