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

}  // namespace
