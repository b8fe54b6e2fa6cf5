// Names on DOS. DOS matches names without regard to case and knows no
// links: two paths name one file exactly when DOS gives them the same
// canonical name (INT 21h AH=60h), and a file is told from another put
// under its name by its directory entry.
#include <string.h>

#include <string>
#include <vector>

#include "host/dos_host.h"
#include "host/file_names.h"

namespace host {
namespace {

// Identities are numbers given to canonical names in the order they are
// first asked for; a run asks for a handful.
std::vector<std::string>& KnownNames() {
  static std::vector<std::string> names;
  return names;
}

// The directory that holds `path`: DOS's current one, a drive's root, or
// one DOS finds as a directory.
void DirectoryFacts(NameFacts& facts) {
  char directory[kNameBytes];
  if (!NameBeside(facts.name, "", directory)) return;
  std::size_t length = strlen(directory);
  if (length > 0 && directory[length - 1] == '\\') directory[--length] = '\0';
  facts.directory = directory;
  uint16_t attributes = 0;
  if (length == 0 || directory[length - 1] == ':' ||
      (Attributes(directory, attributes) && (attributes & kAttributeDirectory) != 0))
    facts.directory_kind = FileKind::kDirectory;
}

}  // namespace

FileId IdOfTrueName(const std::string& true_name) { return IdOfFileAt(true_name, true_name); }

FileId IdOfFileAt(const std::string& true_name, const std::string& path) {
  std::vector<std::string>& names = KnownNames();
  std::size_t index = 0;
  while (index < names.size() && names[index] != true_name) ++index;
  if (index == names.size()) names.push_back(true_name);
  FoundEntry found;
  std::uint64_t entry = 0;
  if (!path.empty() && FindFirst(path.c_str(), kAttributeReadOnly | kAttributeHidden | kAttributeSystem, found))
    entry = (static_cast<std::uint64_t>(found.size) << 32) | (static_cast<std::uint32_t>(found.date) << 16) |
            found.time;
  return FileId{index + 1, entry};
}

NameFacts FactsOf(const std::string& path) {
  NameFacts facts;
  facts.name = path;
  facts.followed = !path.empty();
  uint16_t attributes = 0;
  const bool exists = Attributes(path.c_str(), attributes);
  facts.kind = KindFrom(path, exists, attributes);
  facts.entry = TrueName(path);
  // The identity of what the name holds, where the look found anything.
  if (facts.kind != FileKind::kMissing && !facts.entry.empty()) facts.id = IdOfTrueName(facts.entry);
  DirectoryFacts(facts);
  return facts;
}

std::optional<FileId> IdOfHandle(int handle) {
  const std::string& name = OpenName(handle);
  if (name.empty()) return std::nullopt;
  return IdOfTrueName(name);
}

bool NameOneFile(const NameFacts& a, const NameFacts& b) {
  return !a.entry.empty() && a.entry == b.entry;
}

bool ResolveName(const std::string& path, std::string& target) {
  if (path.empty()) return false;
  target = path;
  return true;
}

bool CanCreateAt(const NameFacts& facts, int& error) {
  error = kAccessDenied;
  if (facts.name.empty() || facts.kind == FileKind::kDirectory) return false;
  error = kPathNotFound;
  return facts.directory_kind == FileKind::kDirectory;
}

bool ForeignInSharedDirectory(const NameFacts&) { return false; }

}  // namespace host
