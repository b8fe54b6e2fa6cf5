#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/dos_path.h"
#include "test_util.h"

// ZARLO_ROOT, ZARLO_DRIVE_x and the case-insensitive lookup of the POSIX host.

namespace {

using host::ResolveDosPath;

// Sets (or with nullptr unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) old_ = old, had_ = true;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
    else ::unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

class ResolveTest : public ::testing::Test {
 protected:
  ResolveTest()
      : root_("ZARLO_ROOT", dir_.path().c_str()),
        drive_c_("ZARLO_DRIVE_C", (dir_ / "drive-c").c_str()),
        drive_d_("ZARLO_DRIVE_D", nullptr) {
    WriteFile(dir_ / "drive-c/Pb/FileCfg.Pro", "x");
    WriteFile(dir_ / "REQUEST.LST", "x");
    WriteFile(dir_ / "Lists/request.lst", "x");
  }
  ScopedTempDir dir_;
  ScopedEnv root_, drive_c_, drive_d_;
};

TEST_F(ResolveTest, MapsRootsDrivesAndCase) {
  const std::string root = dir_.path();
  const struct {
    const char* dos;
    std::string host;
  } cases[] = {
      {"\\REQUEST.LST", root + "/REQUEST.LST"},
      {"\\request.lst", root + "/REQUEST.LST"},
      {"/LISTS\\REQUEST.LST", root + "/Lists/request.lst"},
      {"\\LISTS\\NEW.LST", root + "/Lists/NEW.LST"},
      {"\\MISSING\\DIR\\NEW.LST", root + "/MISSING/DIR/NEW.LST"},
      {"C:\\PB\\FILECFG.PRO", root + "/drive-c/Pb/FileCfg.Pro"},
      {"c:/pb//filecfg.pro", root + "/drive-c/Pb/FileCfg.Pro"},
      {"C:PB\\FILECFG.PRO", root + "/drive-c/Pb/FileCfg.Pro"},
      {"C:\\PB\\\\FILECFG.PRO", root + "/drive-c/Pb/FileCfg.Pro"},
      {"\\..\\..\\REQUEST.LST", root + "/REQUEST.LST"},
      {"C:\\..\\..\\PB\\.\\FILECFG.PRO", root + "/drive-c/Pb/FileCfg.Pro"},
      {"\\", root},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> resolved = ResolveDosPath(c.dos);
    ASSERT_TRUE(resolved.has_value()) << c.dos;
    EXPECT_EQ(*resolved, c.host) << c.dos;
  }
}

TEST_F(ResolveTest, NothingForEmptyPathsAndUnmappedDrives) {
  for (const char* dos : {"", "D:\\FILES", "d:", "Q:\\X"})
    EXPECT_FALSE(ResolveDosPath(dos).has_value()) << dos;
  // A NUL would cut the host path short and name another file.
  EXPECT_FALSE(ResolveDosPath(std::string("\\REQUEST.LST\0X", 14)).has_value());
  EXPECT_FALSE(ResolveDosPath(std::string("C:\\PB\0", 6)).has_value());
}

TEST_F(ResolveTest, ExactNameWinsOverACaseVariant) {
  WriteFile(dir_ / "Lists/REQUEST.LST", "exact");
  EXPECT_EQ(ResolveDosPath("\\LISTS\\REQUEST.LST").value(), dir_.path() + "/Lists/REQUEST.LST");
  EXPECT_EQ(ResolveDosPath("\\LISTS\\request.lst").value(), dir_.path() + "/Lists/request.lst");
}

TEST_F(ResolveTest, RelativePathsStayInTheCurrentDirectory) {
  EXPECT_EQ(ResolveDosPath("request.bak").value(), "request.bak");
  EXPECT_EQ(ResolveDosPath("..\\x").value(), "../x");
}

TEST(ResolveDefaultRoot, RootIsSlashWhenUnset) {
  ScopedEnv root("ZARLO_ROOT", nullptr);
  EXPECT_EQ(ResolveDosPath("\\").value(), "/");
  EXPECT_EQ(ResolveDosPath("\\tmp").value(), "/tmp");
  ScopedEnv empty("ZARLO_ROOT", "");
  EXPECT_EQ(ResolveDosPath("\\tmp").value(), "/tmp");
}

}  // namespace
