// Names on Windows (win32_host.h): names match without case, and a
// symbolic link at a name is followed to its file.
#include <windows.h>

#include <cerrno>

#include "host/file_names.h"
#include "host/win32_host.h"

namespace host {
namespace {

constexpr DWORD kMaxFinalPath = 32768;

// The file a symbolic link ends at, so that the link itself is kept; other
// paths as they are.
std::string FollowLink(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return path;
  HANDLE handle = OpenForInfo(path);
  if (handle == INVALID_HANDLE_VALUE) return path;
  wchar_t final_path[kMaxFinalPath];
  const DWORD length = ::GetFinalPathNameByHandleW(handle, final_path, kMaxFinalPath, 0);
  ::CloseHandle(handle);
  if (length == 0 || length >= kMaxFinalPath) return path;
  const std::string target = Narrow(std::wstring(final_path, length));
  // A name the ANSI code page cannot spell would name another file.
  return Widen(target) == std::wstring(final_path, length) ? target : path;
}

// What `path` holds, and its identity, from one open for information.
FileKind KindAndId(const std::string& path, std::optional<FileId>& id) {
  HANDLE handle = OpenForInfo(path);
  const FileKind kind = KindOfHandle(handle);
  id = IdOfWinHandle(handle);
  if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  return kind;
}

}  // namespace

NameFacts FactsOf(const std::string& path) {
  NameFacts facts;
  facts.followed = ResolveName(path, facts.name);
  if (!facts.followed) facts.name = path;
  facts.entry = facts.name;
  facts.kind = KindAndId(facts.name, facts.id);
  std::string leaf;
  Split(facts.name, facts.directory, leaf);
  facts.directory_kind =
      KindAndId(facts.directory.empty() ? "." : facts.directory, facts.directory_id);
  return facts;
}

std::optional<FileId> IdOfHandle(int handle) {
  if (handle < 0) return std::nullopt;
  return IdOfWinHandle(WinHandleOf(handle));
}

bool NameOneFile(const NameFacts& a, const NameFacts& b) {
  if (a.entry.empty() || b.entry.empty()) return false;
  // The same name, without case, in one directory (a hard link is a name
  // of its own).
  std::string directory, leaf_a, leaf_b;
  Split(a.entry, directory, leaf_a);
  Split(b.entry, directory, leaf_b);
  const std::wstring wide_a = Widen(leaf_a), wide_b = Widen(leaf_b);
  if (::CompareStringOrdinal(wide_a.c_str(), static_cast<int>(wide_a.size()), wide_b.c_str(),
                             static_cast<int>(wide_b.size()), TRUE) != CSTR_EQUAL)
    return false;
  return a.directory_id && a.directory_id == b.directory_id;
}

// Creating a symbolic link takes a privilege that Windows gives to
// administrators only (or to everyone in developer mode), so a link at a
// list's name is followed to its file, as the user who made it meant.
bool ResolveName(const std::string& path, std::string& target) {
  if (path.empty()) return false;
  target = FollowLink(path);
  return true;
}

bool CanCreateAt(const NameFacts& facts, int& error) {
  error = EISDIR;
  if (facts.name.empty() || facts.kind == FileKind::kDirectory) return false;
  error = ENOENT;
  return facts.directory.empty() || facts.directory_kind == FileKind::kDirectory;
}

bool ForeignInSharedDirectory(const NameFacts&) { return false; }

}  // namespace host
