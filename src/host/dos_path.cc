// Host-independent handling of DOS path text.
#include "host/dos_path.h"

namespace host {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// "C:FILE" yields a drive without being rooted, because the separator test runs after the drive is
// removed.
DosPath ParseDosPath(std::string_view path) {
  DosPath parsed;
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
    // Clearing bit 0x20 upper-cases an ASCII letter, so 'c' (0x63) becomes 'C' (0x43).
    parsed.drive = static_cast<char>(path[0] & ~0x20);
    path.remove_prefix(2);
  }
  parsed.rooted = !path.empty() && IsSeparator(path.front());
  std::size_t start = 0;
  while (start < path.size()) {
    while (start < path.size() && IsSeparator(path[start])) ++start;
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    // After a trailing separator end equals start, so "\PB\" yields just "PB".
    if (end > start) parsed.components.emplace_back(path.substr(start, end - start));
    start = end;
  }
  return parsed;
}

// Comparing with the end of out folds mixed runs too: "A/\B" appends as "A\B".
void AppendFoldingSeparators(std::string_view path, std::string& out) {
  for (const char c : path) {
    if (!IsSeparator(c))
      out += c;
    else if (out.empty() || out.back() != '\\')
      out += '\\';
  }
}

std::vector<std::string> NormalizeBelowBase(const std::vector<std::string>& components) {
  std::vector<std::string> kept;
  for (const std::string& component : components) {
    if (component == ".") continue;
    if (component == "..") {
      // With {"A", "..", "..", "B"} the second ".." finds kept empty and is dropped, leaving
      // {"B"}.
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(component);
  }
  return kept;
}

}  // namespace host
