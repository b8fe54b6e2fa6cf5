#include "area_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

struct ScanOutput {
  std::string list, second, echo;
  ScanResult result;
};

ScanOutput Scan(const std::string& bytes, const RunSettings& settings, bool same_stream = false,
                bool echo_utf8 = false) {
  ScratchInput input(bytes);
  ScratchOutput list, second, echo;
  ScanStreams streams;
  streams.fp1 = input.handle();
  streams.fp1_final = static_cast<std::int64_t>(bytes.size());
  streams.fp2 = &list.block();
  streams.fp3 = same_stream ? &list.block() : &second.block();
  streams.echo = &echo.block();
  streams.echo_kind = echo_utf8 ? host::StdoutKind::kUtf8Terminal : host::StdoutKind::kRedirected;
  ScanOutput out;
  out.result = ScanAreas(streams, settings);
  out.list = list.text();
  out.second = second.text();
  out.echo = echo.text();
  return out;
}

RunSettings Target(std::int16_t request, std::uint16_t nivel = 65535, std::int16_t levels = 0) {
  RunSettings settings;
  settings.request = request;
  settings.nivel = nivel;
  settings.nivel_jfreq = levels;
  return settings;
}

const std::vector<AreaRow> kAreas = {
    {"Utilidades", "C:\\PB\\UTIL\\FILES.BBS", "C:\\PB\\UTIL", 0, 0},
    {"", "C:\\PB\\GONE\\FILES.BBS", "C:\\PB\\GONE", 0, 0},
    {"Juegos", "C:\\PB\\JUEGOS\\FILES.BBS", "C:\\PB\\JUEGOS", 20, 0},
    {"CD-ROM", "D:\\FILES.BBS", "D:\\", 5, 1},
    {"Alto", "C:\\PB\\ALTO\\FILES.BBS", "C:\\PB\\ALTO", 65534, -1},
    {"Sysop", "C:\\PB\\SYSOP\\FILES.BBS", "C:\\PB\\SYSOP", 65535, 0},
};

TEST(AreaScan, ListFormatsPerTarget) {
  const struct {
    const char* what;
    RunSettings settings;
    const char* list;
    const char* second;
  } cases[] = {
      {"plain", Target(kTargetPlain),
       "C:\\PB\\UTIL\nC:\\PB\\JUEGOS\nD:\\\nC:\\PB\\ALTO\n", ""},
      {"plain below 10", Target(kTargetPlain, 10), "C:\\PB\\UTIL\nD:\\\n", ""},
      {"jfreq without levels", Target(kTargetJfreq),
       "C:\\PB\\UTIL  C:\\PB\\UTIL\\FILES.BBS  0\n"
       "C:\\PB\\JUEGOS  C:\\PB\\JUEGOS\\FILES.BBS  0\n"
       "D:\\  D:\\FILES.BBS  0\n"
       "C:\\PB\\ALTO  C:\\PB\\ALTO\\FILES.BBS  0\n",
       ""},
      {"jfreq with levels", Target(kTargetJfreq, 65535, 1),
       "C:\\PB\\UTIL  C:\\PB\\UTIL\\FILES.BBS  0\n"
       "C:\\PB\\JUEGOS  C:\\PB\\JUEGOS\\FILES.BBS  20\n"
       "D:\\  D:\\FILES.BBS  5\n"
       "C:\\PB\\ALTO  C:\\PB\\ALTO\\FILES.BBS  65534\n",
       ""},
      {"xor", Target(kTargetXor), "C:\\PB\\UTIL\nC:\\PB\\JUEGOS\n", "D:\\\nC:\\PB\\ALTO\n"},
      {"xor below 6", Target(kTargetXor, 6), "C:\\PB\\UTIL\n", "D:\\\n"},
      {"nothing below 0", Target(kTargetXor, 0), "", ""},
  };
  for (const auto& c : cases) {
    const ScanOutput out = Scan(EncodeAreaFile(kAreas), c.settings);
    EXPECT_EQ(out.list, c.list) << c.what;
    EXPECT_EQ(out.second, c.second) << c.what;
    EXPECT_EQ(out.result.records, 6) << c.what;
  }
}

TEST(AreaScan, EchoesEachListedNameOnceInRecordOrder) {
  for (std::int16_t request : {kTargetPlain, kTargetJfreq, kTargetXor}) {
    const ScanOutput out = Scan(EncodeAreaFile(kAreas), Target(request));
    EXPECT_EQ(out.echo, "Utilidades\nJuegos\nCD-ROM\nAlto\n") << request;
    EXPECT_EQ(out.result.listed, 4) << request;
  }
}

TEST(AreaScan, XorListsSharingOneStreamKeepRecordOrder) {
  const ScanOutput out = Scan(EncodeAreaFile(kAreas), Target(kTargetXor), true);
  EXPECT_EQ(out.list, "C:\\PB\\UTIL\nC:\\PB\\JUEGOS\nD:\\\nC:\\PB\\ALTO\n");
}

TEST(AreaScan, FileSizesThatAreNotWholeRecords) {
  const std::string two = EncodeAreaFile({{"A", "", "DIR-A", 0, 0}, {"B", "", "DIR-B", 0, 0}});
  const std::string third = EncodeArea({"C", "", "DIR-C", 0, 0});
  const struct {
    const char* what;
    std::string bytes;
    std::int64_t records;
    const char* list;
  } cases[] = {
      {"empty file", "", 0, ""},
      {"shorter than a record", third.substr(0, 265), 0, ""},
      {"trailing partial record", two + third.substr(0, 100), 2, "DIR-A\nDIR-B\n"},
      {"one byte short of three", two + third.substr(0, 265), 2, "DIR-A\nDIR-B\n"},
      {"whole records", two + third, 3, "DIR-A\nDIR-B\nDIR-C\n"},
  };
  for (const auto& c : cases) {
    const ScanOutput out = Scan(c.bytes, Target(kTargetPlain));
    EXPECT_EQ(out.result.records, c.records) << c.what;
    EXPECT_EQ(out.list, c.list) << c.what;
    EXPECT_FALSE(out.result.read_failed) << c.what;
  }
}

TEST(AreaScan, FieldsWithoutNulAreWrittenWhole) {
  const std::string name(80, 'n'), listpath(80, 'l'), filepath(80, 'f');
  const ScanOutput out =
      Scan(EncodeArea({name, listpath, filepath, 7, 0}), Target(kTargetJfreq, 65535, 1));
  EXPECT_EQ(out.echo, name + "\n");
  EXPECT_EQ(out.list, filepath + "  " + listpath + "  7\n");
}

TEST(AreaScan, BytesAboveAsciiPassUnchanged) {
  const ScanOutput out =
      Scan(EncodeArea({"M\xa3sica", "", "C:\\M\xa3SICA", 0, 0}), Target(kTargetPlain));
  EXPECT_EQ(out.echo, "M\xa3sica\n");
  EXPECT_EQ(out.list, "C:\\M\xa3SICA\n");
}

TEST(AreaScan, Utf8EchoConvertsOnlyTheNames) {
  // An escape sequence in a name reaches the terminal as harmless glyphs.
  const std::string bytes =
      EncodeAreaFile({{"M\xa3sica\x1b[2J", "C:\\M\xa3SICA\\FILES.BBS", "C:\\M\xa3SICA", 3, 1}});
  for (std::int16_t request : {kTargetPlain, kTargetJfreq, kTargetXor}) {
    const ScanOutput raw = Scan(bytes, Target(request, 65535, 1));
    const ScanOutput out = Scan(bytes, Target(request, 65535, 1), false, true);
    EXPECT_EQ(out.echo, "M\u00fasica\u2190[2J\n") << request;
    EXPECT_EQ(out.list, raw.list) << request;
    EXPECT_EQ(out.second, raw.second) << request;
    EXPECT_NE(out.list + out.second, "") << request;
  }
}

TEST(AreaScan, AFileThatShrankEndsTheScan) {
  // The size measured before the scan promises more than the file holds.
  const std::string bytes = EncodeAreaFile({{"A", "", "DIR-A", 0, 0}});
  ScratchInput input(bytes);
  ScratchOutput list, echo;
  ScanStreams streams;
  streams.fp1 = input.handle();
  streams.fp1_final = 1000 * static_cast<std::int64_t>(kAreaRecordSize);
  streams.fp2 = &list.block();
  streams.echo = &echo.block();
  const ScanResult result = ScanAreas(streams, Target(kTargetPlain));
  EXPECT_EQ(result.records, 1);
  EXPECT_FALSE(result.read_failed);
  EXPECT_EQ(list.text(), "DIR-A\n");
}

}  // namespace
