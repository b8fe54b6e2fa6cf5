// The tests' model of the lists and the echo (list_model.h) against bytes
// written out by hand, so that a model that misreads a rule the same way as
// the program fails here.
#include "list_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using model::Shown;
using model::Target;

// Each row tests one rule: a row with an empty name is skipped although it has paths, 40000 would
// turn negative if read as a signed 16-bit level, -1 sends a row to XOR's second list, and 65535
// is not below even the highest limit, so Sysop is left out.
const std::vector<AreaRow> kAreas = {
    {"Utilidades", "C:\\PB\\UTIL.BBS", "C:\\UTIL", 7, 0},
    {"", "C:\\PB\\GONE.BBS", "C:\\GONE", 0, 0},
    {"CD", "D:\\CD.BBS", "D:\\", 40000, -1},
    {"Sysop", "C:\\PB\\SYSOP.BBS", "C:\\SYSOP", 65535, 0},
};

TEST(ListModel, FormatsPerTarget) {
  const struct {
    const char* what;
    // Target, then the level limit, then whether JFreq lines carry the real level instead of 0.
    // The limit is exclusive: with 8, level 7 is listed and 40000 is not.
    model::Switches switches;
    const char* main;
    const char* second;
  } cases[] = {
      {"plain", {Target::kPlain}, "C:\\UTIL\nD:\\\n", ""},
      {"plain below 8", {Target::kPlain, 8}, "C:\\UTIL\n", ""},
      {"jfreq", {Target::kJfreq}, "C:\\UTIL  C:\\PB\\UTIL.BBS  0\nD:\\  D:\\CD.BBS  0\n", ""},
      {"jfreq with levels", {Target::kJfreq, 65535, true},
       "C:\\UTIL  C:\\PB\\UTIL.BBS  7\nD:\\  D:\\CD.BBS  40000\n", ""},
      {"xor", {Target::kXor}, "C:\\UTIL\n", "D:\\\n"},
      {"nothing below 0", {Target::kXor, 0}, "", ""},
  };
  for (const auto& c : cases) {
    const model::Expected want = model::Expect(kAreas, c.switches);
    EXPECT_EQ(want.main, c.main) << c.what;
    EXPECT_EQ(want.second, c.second) << c.what;
    // Counts the skipped and filtered rows too, so it stays 4 even when nothing is listed.
    EXPECT_EQ(want.records, 4) << c.what;
  }
  const model::Expected xor_lists = model::Expect(kAreas, {Target::kXor});
  EXPECT_EQ(xor_lists.all, "C:\\UTIL\nD:\\\n");
  EXPECT_EQ(xor_lists.echo, "Utilidades\nCD\n");
  EXPECT_EQ(xor_lists.listed, 2);
}

TEST(ListModel, WholeRecordsAndWholeFields) {
  const std::string full(80, 'F');
  std::string record = EncodeArea({"N", "L", full + "cut", 1, 0});
  EXPECT_EQ(record.size(), 266u);
  record[2] = 'x';  // after the name's NUL: not the name's
  // One byte short of a second 266-byte record: the tail must be ignored, not read as an area.
  const std::string file = record + record.substr(0, 265);
  const model::Expected want = model::Expect(file, {Target::kJfreq, 65535, true});
  EXPECT_EQ(want.records, 1);
  // Of the 83 characters given, the 80 F's remain and "cut" is lost.
  EXPECT_EQ(want.main, full + "  L  1\n");
  EXPECT_EQ(want.echo, "N\n");
}

TEST(ListModel, TheGlyphRowsHoldOneGlyphPerByte) {
  for (int b = 0; b < 256; ++b) {
    const std::string glyph = model::Glyph(static_cast<unsigned char>(b));
    ASSERT_FALSE(glyph.empty()) << "byte " << b;
    const auto lead = static_cast<unsigned char>(glyph[0]);
    // UTF-8 length from the lead byte: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3. Two glyphs under
    // one byte would exceed it.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    EXPECT_EQ(glyph.size(), length) << "byte " << b;
  }
  // The last of each row, where a glyph too many or too few would show.
  const char* const last[8] = {"\u25bc", "?", "_", "\u2302", "\u0192", "\u2510", "\u2580", "\u00a0"};
  // Row 3, for example, ends at byte 3 * 32 + 31 = 127.
  for (int row = 0; row < 8; ++row) EXPECT_EQ(model::Glyph(static_cast<unsigned char>(row * 32 + 31)), last[row]);
  EXPECT_EQ(model::Glyph(0x41), "A");
  EXPECT_EQ(model::Glyph(0x1B), "\u2190");
  EXPECT_EQ(model::Glyph(0xA4), "\u00f1");
}

TEST(ListModel, ShownTexts) {
  const std::string text = "a\x1b\xa4~";
  EXPECT_EQ(model::ShownName(text, Shown::kBytes), text);
  EXPECT_EQ(model::ShownName(text, Shown::kUtf8), "a\u2190\u00f1~");
  EXPECT_EQ(model::ShownName(text, Shown::kAscii), "a??~");
  EXPECT_EQ(model::ShownOutside(text, Shown::kBytes), text);
  // Unlike in ShownName, the high byte passes through untranslated; only the control byte is
  // replaced.
  EXPECT_EQ(model::ShownOutside(text, Shown::kUtf8), "a?\xa4~");
  EXPECT_EQ(model::ShownOutside(text, Shown::kAscii), "a??~");
}

}  // namespace
