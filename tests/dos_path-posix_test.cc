#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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
  {
    // A variable set to nothing maps no drive either.
    ScopedEnv empty_drive("ZARLO_DRIVE_D", "");
    for (const char* dos : {"D:\\FILES", "d:x", "D:\\"})
      EXPECT_FALSE(ResolveDosPath(dos).has_value()) << dos;
  }
  // A NUL would cut the host path short and name another file.
  EXPECT_FALSE(ResolveDosPath(std::string("\\REQUEST.LST\0X", 14)).has_value());
  EXPECT_FALSE(ResolveDosPath(std::string("C:\\PB\0", 6)).has_value());
}

// Climbs above a drive or the root stop there, wherever they come.
TEST_F(ResolveTest, DotDotNeverLeavesTheBase) {
  const std::string root = dir_.path();
  const struct {
    const char* dos;
    std::string host;
  } cases[] = {
      {"\\..", root},
      {"\\..\\REQUEST.LST", root + "/REQUEST.LST"},
      {"\\..\\..\\..\\..\\Lists\\..\\..\\REQUEST.LST", root + "/REQUEST.LST"},
      {"\\LISTS\\..\\..\\LISTS\\REQUEST.LST", root + "/Lists/request.lst"},
      {"\\LISTS\\NEW\\..\\REQUEST.LST", root + "/Lists/request.lst"},
      {"/./../LISTS/./../REQUEST.LST", root + "/REQUEST.LST"},
      {"C:\\..", root + "/drive-c"},
      {"C:..\\PB\\FILECFG.PRO", root + "/drive-c/Pb/FileCfg.Pro"},
      {"C:\\PB\\..\\..\\..\\PB\\FILECFG.PRO", root + "/drive-c/Pb/FileCfg.Pro"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> resolved = ResolveDosPath(c.dos);
    ASSERT_TRUE(resolved.has_value()) << c.dos;
    EXPECT_EQ(*resolved, c.host) << c.dos;
  }
}

// Names that differ only in case, none of them the name asked for: the first
// in byte order is used, whatever order the directory lists them in. The
// sets are created in different orders and hold their first name in
// different places.
TEST_F(ResolveTest, OfSeveralCaseVariantsTheFirstInByteOrderIsUsed) {
  const struct {
    std::vector<const char*> entries;  // created in this order
    const char* asked;
    const char* used;
  } cases[] = {
      {{"request.lst", "Request.Lst", "REQUEST.lst"}, "REQUEST.LST", "REQUEST.lst"},
      {{"REQUEST.lst", "Request.Lst", "request.lst"}, "request.LST", "REQUEST.lst"},
      {{"aa", "aA", "Aa"}, "AA", "Aa"},
      {{"Bb", "bB", "bb"}, "BB", "Bb"},
      {{"xY.z", "XY.z", "Xy.Z", "xy.z"}, "XY.Z", "XY.z"},
      {{"files", "Files"}, "FILES", "Files"},
      {{"Files", "files"}, "FILES", "Files"},
  };
  int set = 0;
  for (const auto& c : cases) {
    const std::string dir = "set" + std::to_string(set++);
    for (const char* entry : c.entries) WriteFile(dir_ / (dir + "/" + entry), entry);
    const std::string wanted = dir_.path() + "/" + dir + "/" + c.used;
    EXPECT_EQ(ResolveDosPath("\\" + dir + "\\" + c.asked).value(), wanted) << c.asked;
    // Each name given exactly is itself.
    for (const char* entry : c.entries)
      EXPECT_EQ(ResolveDosPath("\\" + dir + "\\" + entry).value(),
                dir_.path() + "/" + dir + "/" + entry);
  }
  // A directory among the variants is walked into the same way.
  WriteFile(dir_ / "tree/sub/x", "lower");
  WriteFile(dir_ / "tree/Sub/x", "mixed");
  WriteFile(dir_ / "tree/sUB/x", "odd");
  EXPECT_EQ(ResolveDosPath("\\TREE\\SUB\\X").value(), dir_.path() + "/tree/Sub/x");
}

// Only whole names match: a longer or shorter name that starts the same way
// never stands for the name asked for.
TEST_F(ResolveTest, LookAlikeNamesDoNotMatch) {
  for (const char* entry : {"NEW.LST.OLD", "new.lst~", "NEW.LS", "new.l", "XNEW.LST", "NEW",
                            "NEW.LSTNEW.LST"})
    WriteFile(dir_ / (std::string("look/") + entry), entry);
  const std::string look = dir_.path() + "/look/";
  const struct {
    const char* asked;
    std::string host;
  } cases[] = {
      {"\\LOOK\\NEW.LST", look + "NEW.LST"},
      {"\\look\\new.lst", look + "new.lst"},
      {"\\LOOK\\new.ls", look + "NEW.LS"},
      {"\\LOOK\\NEW.L", look + "new.l"},
      {"\\LOOK\\new", look + "NEW"},
      {"\\LOOK\\NE", look + "NE"},
      {"\\LOOK\\NEW.LST.OL", look + "NEW.LST.OL"},
      {"\\LOOK\\NEW.LST.OLD\\X", look + "NEW.LST.OLD/X"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveDosPath(c.asked).value(), c.host) << c.asked;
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
