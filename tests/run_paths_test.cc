/*
 * Compares what BuildPaths returns with path sets written out in full, then checks the shipped
 * example FILECFG.PRO against rows encoded here. Target() makes the settings a path case starts
 * from. The example test calls no path code and needs only the directory in ZARLO_EXAMPLE_DIR.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "run.h"
#include "test_util.h"

namespace {

RunSettings Target(std::int16_t request, const char* list = "\\REQUEST.LST") {
  RunSettings settings;
  settings.request = request;
  settings.FreqSalida = list;
  return settings;
}

// The fixed name brings its own backslash and the directory's end is not examined: "C:\\PB\\"
// gives a doubled backslash, and an empty directory gives "\\FILECFG.PRO". The JFreq row shows
// that its list setting is not used.
TEST(RunPaths, BuiltByAppendingFixedNames) {
  const struct {
    RunSettings settings;
    const char* pb;
    const char* jfreq;
    RunPaths paths;
    const char* backup;
  } cases[] = {
      {Target(kTargetPlain), "C:\\PB", nullptr,
       {"C:\\PB\\FILECFG.PRO", "\\REQUEST.LST", "", ""}, "request.bak"},
      {Target(kTargetPlain, "D:\\OUT.LST"), "C:\\PB\\", nullptr,
       {"C:\\PB\\\\FILECFG.PRO", "D:\\OUT.LST", "", ""}, "request.bak"},
      {Target(kTargetPlain, ""), "", nullptr, {"\\FILECFG.PRO", "", "", ""}, "request.bak"},
      {Target(kTargetJfreq, "IGNORED"), "/srv/pb", "C:\\JFREQ",
       {"/srv/pb\\FILECFG.PRO", "C:\\JFREQ\\JFFC.CTL", "C:\\JFREQ\\JFFC.BAK", ""},
       "C:\\JFREQ\\JFFC.BAK"},
      {Target(kTargetXor), "PB", nullptr,
       {"PB\\FILECFG.PRO", "\\REQUEST.LST", "", "\\REQ_CD.LST"}, "request.bak"},
  };
  for (const auto& c : cases) {
    const RunPaths paths = BuildPaths(c.settings, c.pb, c.jfreq);
    EXPECT_EQ(paths.PbBuffer, c.paths.PbBuffer);
    EXPECT_EQ(paths.FreqBuffer, c.paths.FreqBuffer);
    EXPECT_EQ(paths.FreqBak, c.paths.FreqBak);
    EXPECT_EQ(paths.FreqBufferXor, c.paths.FreqBufferXor);
    EXPECT_EQ(paths.Backup(), c.backup);
  }
}

// 300 characters and the 12 of "\\FILECFG.PRO" must come back as 312, so a fixed-size path buffer
// would fail here.
TEST(RunPaths, LongDirectoriesAreKeptWhole) {
  const std::string pb(300, 'd');
  EXPECT_EQ(BuildPaths(Target(kTargetPlain), pb.c_str(), nullptr).PbBuffer,
            pb + "\\FILECFG.PRO");
}

// The example directory shipped for new users holds the areas its README shows.
TEST(ExampleConfiguration, HoldsTheDocumentedAreas) {
  // The first name is split after \xa0 because a hex escape takes every hex digit that follows,
  // and the "f" of "ficas" is one.
  const std::string expected = EncodeAreaFile({
      {"Utilidades Gr\xa0" "ficas", "C:\\PB\\FILES\\UTIL\\FILES.BBS", "C:\\PB\\FILES\\UTIL", 0, 0},
      {"M\xa3sica", "C:\\PB\\FILES\\MUSICA\\FILES.BBS", "C:\\PB\\FILES\\MUSICA", 10, 0},
      {"", "C:\\PB\\FILES\\BORRADA\\FILES.BBS", "C:\\PB\\FILES\\BORRADA", 0, 0},
      {"Juegos", "C:\\PB\\FILES\\JUEGOS\\FILES.BBS", "C:\\PB\\FILES\\JUEGOS", 20, 0},
      {"CD-ROM Shareware", "D:\\CDROM\\FILES.BBS", "D:\\CDROM", 10, 1},
      {"Sysop", "C:\\PB\\FILES\\SYSOP\\FILES.BBS", "C:\\PB\\FILES\\SYSOP", 65535, 0},
  });
  std::string actual = ReadFile(std::string(ZARLO_EXAMPLE_DIR) + "/PB/FILECFG.PRO");
  // Must stop the test on a mismatch: substr below throws when a record starts past the end of a
  // shorter file.
  ASSERT_EQ(actual.size(), expected.size());
  // Only the fields the program reads are compared; the rest may hold anything.
  for (std::size_t record = 0; record < expected.size() / kAreaRecordSize; ++record) {
    const std::size_t at = record * kAreaRecordSize;
    // 247 bytes cover offsets 0 to 246.
    EXPECT_EQ(actual.substr(at, 247), expected.substr(at, 247)) << "record " << record;
  }
}

}  // namespace
