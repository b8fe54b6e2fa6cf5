#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/dos_path.h"
#include "test_util.h"

// On Windows DOS paths are the host's own: only runs of separators are
// folded, so that "C:\PB\" + "\FILECFG.PRO" names C:\PB\FILECFG.PRO.

namespace {

TEST(ResolveDosPathWin32, NearlyPassedThrough) {
  const struct {
    const char* dos;
    std::optional<std::string> host;
  } cases[] = {
      {"", std::nullopt},
      {"\\REQUEST.LST", "\\REQUEST.LST"},
      {"request.bak", "request.bak"},
      {"C:\\PB\\FILECFG.PRO", "C:\\PB\\FILECFG.PRO"},
      {"c:\\pb\\\\filecfg.pro", "c:\\pb\\filecfg.pro"},
      {"C:/PB//LISTS/", "C:\\PB\\LISTS\\"},
      {"D:FILES", "D:FILES"},
      {"\\\\FILECFG.PRO", "\\FILECFG.PRO"},
      {"\\\\\\X", "\\X"},
      {"\\\\SERVER\\BBS\\PB\\\\FILECFG.PRO", "\\\\SERVER\\BBS\\PB\\FILECFG.PRO"},
      {"//PB//\\FILECFG.PRO", "\\PB\\FILECFG.PRO"},
      {"\\\\SERVER", "\\SERVER"},
      {"..\\X", "..\\X"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::ResolveDosPath(c.dos), c.host) << c.dos;
  // A NUL would cut the host path short and name another file.
  EXPECT_FALSE(host::ResolveDosPath(std::string("\\REQUEST.LST\0X", 14)).has_value());
}

TEST(ResolveDosPathWin32, PosixMappingVariablesAreIgnored) {
  ::_putenv_s("ZARLO_ROOT", "C:\\ELSEWHERE");
  ::_putenv_s("ZARLO_DRIVE_C", "D:\\");
  EXPECT_EQ(host::ResolveDosPath("\\REQUEST.LST").value(), "\\REQUEST.LST");
  EXPECT_EQ(host::ResolveDosPath("C:\\PB").value(), "C:\\PB");
  ::_putenv_s("ZARLO_ROOT", "");
  ::_putenv_s("ZARLO_DRIVE_C", "");
}

// Every byte but the separators and NUL passes into a name unchanged, at
// its start, inside it and at its end; a run of any length of separators
// of either kind is one backslash, except the two that open a network path.
TEST(ResolveDosPathWin32, EveryByteAndEveryRunOfSeparators) {
  for (int byte = 1; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const bool separator = c == '\\' || c == '/';
    for (const std::string& dos : {"C:\\A" + std::string(1, c) + "B", std::string(1, c) + "AB",
                                   "C:\\AB" + std::string(1, c)}) {
      std::string want = dos;
      if (separator) {
        want.clear();
        for (char k : dos) {
          if (k == '/') k = '\\';
          if (k == '\\' && !want.empty() && want.back() == '\\') continue;
          want += k;
        }
      }
      EXPECT_EQ(host::ResolveDosPath(dos), want) << "byte " << byte;
    }
  }
  for (int run = 1; run <= 8; ++run) {
    for (const char* kinds : {"\\", "/", "\\/"}) {
      std::string separators;
      for (int i = 0; i < run; ++i) separators += kinds[i % std::string(kinds).size()];
      SCOPED_TRACE(separators);
      EXPECT_EQ(host::ResolveDosPath("C:" + separators + "PB" + separators + "FILECFG.PRO"),
                "C:\\PB\\FILECFG.PRO");
      EXPECT_EQ(host::ResolveDosPath("\\\\SERVER" + separators + "BBS" + separators + "X"),
                "\\\\SERVER\\BBS\\X");
      EXPECT_EQ(host::ResolveDosPath(separators + "X"), "\\X");
      // Only exactly two backslashes open a network path.
      EXPECT_EQ(host::ResolveDosPath(separators + "SERVER\\SHARE"),
                separators == "\\\\" ? "\\\\SERVER\\SHARE" : "\\SERVER\\SHARE");
    }
  }
}

}  // namespace
