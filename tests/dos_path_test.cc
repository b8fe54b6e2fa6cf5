/*
 * Table-driven checks of the text steps behind a DOS path, none of which needs a file on disk
 * here. A path is split into drive, rooted flag and names; a list of names has its "." and ".."
 * resolved; and a path is appended to a string with its separators folded. Each table row stands
 * alone, so rows can be added or reordered freely.
 */
#include "host/dos_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::DosPath;
using host::ParseDosPath;

// For "c:\PB\\FILECFG.PRO" the drive comes back in upper case, the separator right after the colon
// makes it rooted, and the doubled separator yields no empty name. "D:FILES" has a drive but is
// not rooted.
TEST(DosPath, Parse) {
  const struct {
    const char* path;
    char drive;
    bool rooted;
    std::vector<std::string> components;
  } cases[] = {
      {"", '\0', false, {}},
      {"\\", '\0', true, {}},
      {"\\\\//\\", '\0', true, {}},
      {"\\REQUEST.LST", '\0', true, {"REQUEST.LST"}},
      {"/REQUEST.LST", '\0', true, {"REQUEST.LST"}},
      {"request.bak", '\0', false, {"request.bak"}},
      {"C:\\PB\\FILECFG.PRO", 'C', true, {"PB", "FILECFG.PRO"}},
      {"c:\\PB\\\\FILECFG.PRO", 'C', true, {"PB", "FILECFG.PRO"}},
      {"d:", 'D', false, {}},
      {"D:FILES", 'D', false, {"FILES"}},
      {"PB\\/\\LISTS/", '\0', false, {"PB", "LISTS"}},
      {"1:\\X", '\0', false, {"1:", "X"}},
      {"::", '\0', false, {"::"}},
  };
  for (const auto& c : cases) {
    const DosPath parsed = ParseDosPath(c.path);
    EXPECT_EQ(parsed.drive, c.drive) << c.path;
    EXPECT_EQ(parsed.rooted, c.rooted) << c.path;
    EXPECT_EQ(parsed.components, c.components) << c.path;
  }
}

// In the last row the leading ".." finds nothing to remove, the next one removes A, the third
// again finds nothing, and the final one removes C, which leaves B.
TEST(DosPath, NormalizeNeverClimbsAboveTheBase) {
  const struct {
    std::vector<std::string> in, out;
  } cases[] = {
      {{"A", "B"}, {"A", "B"}},
      {{".", "A", ".", "B"}, {"A", "B"}},
      {{"A", "..", "B"}, {"B"}},
      {{"..", "..", "ETC", "passwd"}, {"ETC", "passwd"}},
      {{"A", "..", "..", ".."}, {}},
      {{"A", "B", "..", "C"}, {"A", "C"}},
      {{"A", "B", "C", "..", "..", "D"}, {"A", "D"}},
      {{"..", "A", "..", "..", "B", ".", "C", ".."}, {"B"}},
  };
  for (const auto& c : cases) EXPECT_EQ(host::NormalizeBelowBase(c.in), c.out);
}

TEST(DosPath, FoldingSeparatorsLeavesOneBackslashPerRun) {
  const struct {
    const char* before;
    const char* path;
    const char* out;
  } cases[] = {
      {"", "", ""},
      {"", "C:\\PB\\\\FILECFG.PRO", "C:\\PB\\FILECFG.PRO"},
      {"", "/a//b\\/c/", "\\a\\b\\c\\"},
      {"", "\\\\", "\\"},
      {"", "name", "name"},
      {"", "a\\", "a\\"},
      {"\\\\", "server\\\\share", "\\\\server\\share"},  // after a kept UNC prefix
      {"D:\\", "\\x", "D:\\x"},  // a run that meets the end of `out`
      {"D:", "/x", "D:\\x"},
  };
  for (const auto& c : cases) {
    // The string starts with `before` because folding must look at what is already there: "D:\"
    // plus "\x" gives one backslash, yet the two of a network prefix stay.
    std::string out = c.before;
    host::AppendFoldingSeparators(c.path, out);
    EXPECT_EQ(out, c.out) << c.before << " + " << c.path;
  }
}

}  // namespace
