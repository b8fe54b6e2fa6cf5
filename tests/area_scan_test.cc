/*
 * Runs ScanAreas on area files built in memory and compares the lists, the echoed names and the
 * record count with what each target should give. Scan wires scratch streams to one call and
 * collects their text afterwards, while Target builds the settings. Small cases state their
 * expected text outright; the long lists and the block-end case take it from the reference
 * functions in the model namespace. The cases cover list formats, level limits, incomplete files,
 * fields without a NUL, block boundaries and character conversion.
 */
#include "area_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// With same_stream, fp2 and fp3 point at one block, so both XOR lists land in out.list and
// out.second stays empty. The scratch objects are local and must outlive the scan, which reaches
// them only through pointers and a handle; their text is copied out before they go.
ScanOutput Scan(const std::string& bytes, const RunSettings& settings, bool same_stream = false,
                bool echo_utf8 = false) {
  ScratchInput input(bytes);
  ScratchOutput list, second, echo;
  ScanStreams streams;
  streams.fp1 = input.handle();
  // The size is given in bytes, not records; the scan is told it beforehand, which is why a test
  // can also promise more than the file holds.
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

// The default limit of 65535 is exclusive, so it admits levels 0 to 65534. The levels argument
// matters to JFREQ lines alone: with 0 each line ends in 0 whatever the area's level.
RunSettings Target(std::int16_t request, std::uint16_t nivel = 65535, std::int16_t levels = 0) {
  RunSettings settings;
  settings.request = request;
  settings.nivel = nivel;
  settings.nivel_jfreq = levels;
  return settings;
}

// Each row has its reason: the one with an empty name is skipped, level 65534 is the highest that
// can be listed, and 65535 is below no limit. The last field sends an area to XOR's second list
// when it is not zero, for 1 and -1 alike.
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
    // Records counts what was read, not what was listed: the nameless area and the level 65535 one
    // are included, even when the limit is 0 and nothing is listed.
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

// Targets of both lists alternate in kAreas, so text held back separately for either list would
// show up here as lines out of order.
TEST(AreaScan, XorListsSharingOneStreamKeepRecordOrder) {
  const ScanOutput out = Scan(EncodeAreaFile(kAreas), Target(kTargetXor), true);
  EXPECT_EQ(out.list, "C:\\PB\\UTIL\nC:\\PB\\JUEGOS\nD:\\\nC:\\PB\\ALTO\n");
}

// A record takes 266 bytes, so 265 bytes hold none, and two records plus 265 bytes (797 in all)
// hold two. The incomplete tail is dropped without being reported as a read failure.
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

// Text of 80 bytes fills each field and leaves no room for a NUL, so the scan must stop at the
// field's width or it would run on into the next field.
TEST(AreaScan, FieldsWithoutNulAreWrittenWhole) {
  const std::string name(80, 'n'), listpath(80, 'l'), filepath(80, 'f');
  const ScanOutput out =
      Scan(EncodeArea({name, listpath, filepath, 7, 0}), Target(kTargetJfreq, 65535, 1));
  EXPECT_EQ(out.echo, name + "\n");
  EXPECT_EQ(out.list, filepath + "  " + listpath + "  7\n");
}

// The values sit on both sides of each change in digit count. 105, 1009 and 10203 have zeros
// inside that must not be lost, and 32768 would turn negative in a signed 16-bit type.
TEST(AreaScan, JfreqLevelsOfEveryWidth) {
  const struct {
    std::uint16_t level;
    const char* line;
  } cases[] = {
      {0, "D  L  0\n"},          {9, "D  L  9\n"},          {10, "D  L  10\n"},
      {99, "D  L  99\n"},        {100, "D  L  100\n"},      {105, "D  L  105\n"},
      {999, "D  L  999\n"},      {1000, "D  L  1000\n"},    {1009, "D  L  1009\n"},
      {4321, "D  L  4321\n"},    {9999, "D  L  9999\n"},    {10000, "D  L  10000\n"},
      {10203, "D  L  10203\n"},  {32768, "D  L  32768\n"},  {65534, "D  L  65534\n"},
  };
  for (const auto& c : cases) {
    const ScanOutput out = Scan(EncodeArea({"N", "L", "D", c.level, 0}), Target(kTargetJfreq, 65535, 1));
    EXPECT_EQ(out.list, c.line) << c.level;
  }
}

// A list longer than several read and write blocks: every line once, in
// record order, whatever block it falls in.
TEST(AreaScan, ListsLongerThanTheBlocks) {
  // Plain lines average 41 bytes.
  const std::size_t records =
      std::max(3 * host::kReadBlockBytes / kAreaRecordSize, 3 * host::kWriteBlockBytes / 41) + 7;
  std::vector<AreaRow> rows;
  for (std::size_t i = 0; i < records; ++i) {
    // Texts of 1 to 80 bytes, so line ends fall everywhere in a block.
    const std::string number = std::to_string(i);
    // The length is 1 + i % 80: record 79 gets 80 bytes, record 80 gets one, the "8" of its
    // number.
    const std::string filepath = (number + std::string(80, 'f')).substr(0, 1 + i % 80);
    // Since 7 and 80 share no factor, this length also runs through all values from 1 to 80, but
    // out of step with the other path.
    const std::string listpath = (number + std::string(80, 'l')).substr(0, 1 + (i * 7) % 80);
    // The remainder is at most 65534, below the default limit, so no record is left out for its
    // level.
    const auto level = static_cast<std::uint16_t>(i * 37 % 65535);
    rows.push_back({"A" + number, listpath, filepath, level, static_cast<std::int8_t>(i % 3 == 0 ? 1 : 0)});
  }
  const std::string bytes = EncodeAreaFile(rows);
  const model::Expected plain = model::Expect(bytes);
  // Guards the test itself: if the block size grew or the lines shrank, the list might no longer
  // cross several blocks and the comparisons would prove little.
  ASSERT_GT(plain.main.size(), 2 * host::kWriteBlockBytes);
  const ScanOutput out_plain = Scan(bytes, Target(kTargetPlain));
  EXPECT_EQ(out_plain.list, plain.main);
  EXPECT_EQ(out_plain.echo, plain.echo);
  EXPECT_EQ(out_plain.result.records, static_cast<std::int64_t>(records));
  EXPECT_EQ(Scan(bytes, Target(kTargetJfreq, 65535, 1)).list,
            model::Expect(bytes, {model::Target::kJfreq, 65535, true}).main);
  const model::Expected xor_lists = model::Expect(bytes, {model::Target::kXor});
  const ScanOutput out_xor = Scan(bytes, Target(kTargetXor));
  EXPECT_EQ(out_xor.list, xor_lists.main);
  EXPECT_EQ(out_xor.second, xor_lists.second);
  EXPECT_EQ(Scan(bytes, Target(kTargetXor), true).list, xor_lists.all);
}

// JFreq's longest line (two 80-byte fields without a NUL, five digits: 170
// bytes) where a block has 168, 169 or 170 bytes left: it must never be
// written past the block's end (AddressSanitizer sees the overflow).
TEST(AreaScan, LongestJfreqLineAtTheEndOfABlock) {
  const std::string full_filepath(80, 'F'), full_listpath(80, 'L');
  for (const std::size_t left : {168, 169, 170}) {
    const std::size_t fill = host::kWriteBlockBytes - left;
    std::vector<AreaRow> rows;
    // Lines of level 0 are the two fields, four spaces, "0" and LF: 6 to 166 bytes.
    auto add_line = [&](std::size_t length) {
      // The 6 fixed bytes come off first, then filepath takes up to 80 and listpath the rest:
      // length 100 gives 80 and 14, length 50 gives 44 and 0. A length under 6 would wrap round,
      // as the type is unsigned.
      const std::size_t text = length - 6;
      const std::string filepath(text < 80 ? text : 80, 'f');
      rows.push_back({"A", std::string(text - filepath.size(), 'l'), filepath, 0, 0});
    };
    std::size_t used = 0;
    // Stopping at 332 or less leaves 167 to 332 bytes after a pass, which two lines of 83 to 166
    // bytes can fill exactly. Filling to the end with whole lines could leave a remainder too
    // short for a line.
    while (fill - used > 2 * 166) {
      add_line(166);
      used += 166;
    }
    const std::size_t rest = fill - used;
    add_line(rest / 2);
    add_line(rest - rest / 2);
    rows.push_back({"A", full_listpath, full_filepath, 65534, 0});
    const std::string expected = model::Expect(rows, {model::Target::kJfreq, 65535, true}).main;
    // Confirms that the filler came out at exactly the planned length, so that the 170-byte line
    // does start with the intended room left.
    ASSERT_EQ(expected.size(), fill + 170);
    EXPECT_EQ(Scan(EncodeAreaFile(rows), Target(kTargetJfreq, 65535, 1)).list, expected) << left;
  }
}

TEST(AreaScan, BytesAboveAsciiPassUnchanged) {
  const ScanOutput out =
      Scan(EncodeArea({"M\xa3sica", "", "C:\\M\xa3SICA", 0, 0}), Target(kTargetPlain));
  EXPECT_EQ(out.echo, "M\xa3sica\n");
  EXPECT_EQ(out.list, "C:\\M\xa3SICA\n");
}

// On a UTF-8 terminal byte A3 becomes U+00FA and the escape byte 1B becomes the arrow U+2190,
// while the list files keep their raw bytes.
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
    // Without this check the two comparisons above would also pass if both scans had written
    // nothing.
    EXPECT_NE(out.list + out.second, "") << request;
  }
}

// The scan is promised 1000 records and finds one. It must count what it really read and treat the
// early end as the end of the file, not as a read error.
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
