// The DOS path rules over every byte: which bytes name a drive or separate
// names, and which pairs of bytes a name lookup takes for one another (only the letters a..z
// and A..Z, each with its other case).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <optional>
#include <string>

#include "host/dos_path.h"
#include "test_util.h"

namespace {

bool IsLetter(int b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// Bytes that can stand in a host name and are no DOS separator.
bool IsNameByte(int b) { return b != 0 && b != '/' && b != '\\'; }

std::string Hex(int b) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", b);
  return text;
}

TEST(DosPathBytes, OnlyALetterNamesADrive) {
  for (int b = 1; b < 256; ++b) {
    const std::string path = std::string(1, static_cast<char>(b)) + ":\\X";
    const host::DosPath parsed = host::ParseDosPath(path);
    if (IsLetter(b)) {
      EXPECT_EQ(parsed.drive, static_cast<char>(b >= 'a' ? b - 'a' + 'A' : b)) << b;
      EXPECT_TRUE(parsed.rooted) << b;
      EXPECT_EQ(parsed.components, std::vector<std::string>{"X"}) << b;
    } else if (b == '/' || b == '\\') {
      EXPECT_EQ(parsed.drive, '\0') << b;
      EXPECT_TRUE(parsed.rooted) << b;
    } else {
      EXPECT_EQ(parsed.drive, '\0') << b;
      EXPECT_FALSE(parsed.rooted) << b;
      const std::vector<std::string> components = {path.substr(0, 2), "X"};
      EXPECT_EQ(parsed.components, components) << b;
    }
  }
}

TEST(DosPathBytes, OnlyBackslashAndSlashSeparate) {
  for (int b = 1; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const host::DosPath parsed = host::ParseDosPath(std::string("\\A") + c + "B");
    const std::vector<std::string> components =
        b == '/' || b == '\\' ? std::vector<std::string>{"A", "B"}
                               : std::vector<std::string>{std::string("A") + c + "B"};
    EXPECT_EQ(parsed.components, components) << b;
  }
}

// Each directory holds one entry, "n" and a byte; each is asked for with
// every byte. The entry is found for its own byte and, for a letter, for the
// same letter in the other case; any other name is new and keeps its bytes.
TEST(DosPathBytes, OnlyLettersMatchTheirOtherCase) {
  ScopedTempDir root;
  for (int b = 1; b < 256; ++b)
    if (IsNameByte(b)) WriteFile(root / ("d" + Hex(b) + "/n" + static_cast<char>(b)), "");
  const char* old_root = std::getenv("ZARLO_ROOT");
  const std::string kept = old_root ? old_root : "";
  ::setenv("ZARLO_ROOT", root.path().c_str(), 1);
  int mismatches = 0;
  for (int b = 1; b < 256 && mismatches < 20; ++b) {
    if (!IsNameByte(b)) continue;
    const std::string dir = root / ("d" + Hex(b)) + "/";
    for (int c = 1; c < 256; ++c) {
      if (!IsNameByte(c)) continue;
      const bool same = c == b || (IsLetter(b) && IsLetter(c) && (b ^ c) == 0x20);
      const std::string want = dir + "n" + static_cast<char>(same ? b : c);
      const std::optional<std::string> got =
          host::ResolveDosPath("\\d" + Hex(b) + "\\n" + static_cast<char>(c));
      if (got != want) {
        ADD_FAILURE() << "entry byte " << b << " asked for as byte " << c << ": "
                      << got.value_or("nothing");
        ++mismatches;
      }
    }
  }
  if (old_root) ::setenv("ZARLO_ROOT", kept.c_str(), 1);
  else ::unsetenv("ZARLO_ROOT");
}

}  // namespace
