#include "cp437.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Decodes one UTF-8 sequence of 1 to 3 bytes; 0xFFFFFFFF when malformed.
char32_t DecodeUtf8(const cp437::Utf8Glyph& glyph) {
  const auto byte = [&](int i) { return static_cast<unsigned char>(glyph.bytes[i]); };
  const auto tail = [&](int i) { return (byte(i) & 0xC0) == 0x80; };
  switch (glyph.length) {
    case 1:
      if (byte(0) < 0x80) return byte(0);
      break;
    case 2:
      if ((byte(0) & 0xE0) == 0xC0 && tail(1)) return ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
      break;
    case 3:
      if ((byte(0) & 0xF0) == 0xE0 && tail(1) && tail(2))
        return ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
      break;
  }
  return 0xFFFFFFFF;
}

TEST(Cp437, KnownGlyphs) {
  const struct {
    unsigned char byte;
    char32_t code_point;
    const char* utf8;
  } cases[] = {
      {0x01, 0x263A, "\u263a"},  // smiling face
      {0x1B, 0x2190, "\u2190"},  // ESC shows as a left arrow
      {0x0A, 0x25D9, "\u25d9"},  // a line feed inside a name stays on the line
      {0x7F, 0x2302, "\u2302"},  // house
      {0x80, 0x00C7, "\u00c7"},  // Ç
      {0x9B, 0x00A2, "\u00a2"},  // ¢, not the C1 control CSI
      {0xA0, 0x00E1, "\u00e1"},  // á
      {0xA3, 0x00FA, "\u00fa"},  // ú
      {0xA4, 0x00F1, "\u00f1"},  // ñ
      {0xDB, 0x2588, "\u2588"},  // full block
      {0xE1, 0x00DF, "\u00df"},  // ß
      {0xFF, 0x00A0, "\u00a0"},  // no-break space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437::kToUnicode[c.byte], c.code_point) << int{c.byte};
    const cp437::Utf8Glyph& glyph = cp437::kToUtf8[c.byte];
    EXPECT_EQ(std::string(glyph.bytes, glyph.length), c.utf8) << int{c.byte};
  }
}

TEST(Cp437, PrintableAsciiIsUnchanged) {
  for (int b = 0x20; b < 0x7F; ++b) {
    EXPECT_EQ(cp437::kToUnicode[b], static_cast<char32_t>(b)) << b;
    EXPECT_EQ(std::string(cp437::kToUtf8[b].bytes, cp437::kToUtf8[b].length),
              std::string(1, static_cast<char>(b)))
        << b;
  }
}

// No byte of a name can become a control character on the terminal, and the
// UTF-8 table is the code point table, well encoded.
TEST(Cp437, EveryByteBecomesAPrintableGlyph) {
  for (int b = 0; b < 256; ++b) {
    const char32_t c = cp437::kToUnicode[b];
    EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << b;
    EXPECT_EQ(DecodeUtf8(cp437::kToUtf8[b]), c) << b;
  }
}

TEST(Cp437, PutAsUtf8WritesTheGlyphsInOrder) {
  ScratchOutput out;
  cp437::PutAsUtf8("Utilidades Gr\xa0" "ficas \x1b[31m\xdb", out.block());
  EXPECT_EQ(out.text(), "Utilidades Gr\u00e1ficas \u2190[31m\u2588");
}

// Text longer than a name is converted in pieces; no glyph is lost or doubled
// where one piece ends and the next begins.
TEST(Cp437, PutAsUtf8TakesLongTextInPieces) {
  std::string text, expected;
  for (int i = 0; i < 250; ++i) {
    text += i % 3 == 0 ? "\xdb" : i % 3 == 1 ? "\xa4" : "a";
    expected += i % 3 == 0 ? "\u2588" : i % 3 == 1 ? "\u00f1" : "a";
  }
  ScratchOutput out;
  cp437::PutAsUtf8(text, out.block());
  EXPECT_EQ(out.text(), expected);
}

}  // namespace
