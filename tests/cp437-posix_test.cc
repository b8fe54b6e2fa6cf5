// The whole CP437 table checked against glibc's own conversion, an
// independent source: iconv's "CP437" gives the same glyph for every byte
// but the 33 control bytes (0x00 to 0x1F and 0x7F), which it maps to control
// characters. For those the table must hold the glyphs a DOS screen shows,
// written out below.
#include <iconv.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "cp437.h"

namespace {

// The screen glyphs of the control bytes, from the IBM PC character set.
constexpr char32_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00 blank ☺ ☻ ♥ ♦ ♣ ♠ •
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08 ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10 ► ◄ ↕ ‼ ¶ § ▬ ↨
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18 ↑ ↓ → ← ∟ ↔ ▲ ▼
};
constexpr char32_t kDeleteGlyph = 0x2302;  // 7F ⌂

// Converts `in` with iconv from `from` to `to`; throws when glibc lacks
// either character set (its gconv modules are part of libc6).
std::string Convert(const char* to, const char* from, const std::string& in) {
  const iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  std::string input = in;
  std::string output(16 * input.size() + 16, '\0');
  char* in_at = input.data();
  char* out_at = output.data();
  std::size_t in_left = input.size(), out_left = output.size();
  const std::size_t done = ::iconv(cd, &in_at, &in_left, &out_at, &out_left);
  ::iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || in_left != 0)
    throw std::runtime_error(std::string("iconv failed on a byte of ") + from);
  output.resize(output.size() - out_left);
  return output;
}

char32_t CodePointOf(const std::string& utf32le) {
  if (utf32le.size() != 4) return 0xFFFFFFFF;
  char32_t c = 0;
  for (int i = 3; i >= 0; --i) c = (c << 8) | static_cast<unsigned char>(utf32le[i]);
  return c;
}

std::string Utf32le(char32_t c) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((c >> (8 * i)) & 0xFF);
  return bytes;
}

TEST(Cp437Table, EveryByteMatchesAnIndependentSource) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const bool control = b < 0x20 || b == 0x7F;
    const char32_t expected = b < 0x20   ? kControlGlyphs[b]
                              : b == 0x7F ? kDeleteGlyph
                                          : CodePointOf(Convert("UTF-32LE", "CP437", byte));
    EXPECT_EQ(cp437::kToUnicode[b], expected) << "byte 0x" << std::hex << b;
    // The UTF-8 bytes as glibc encodes the same glyph.
    const std::string utf8 = control ? Convert("UTF-8", "UTF-32LE", Utf32le(expected))
                                     : Convert("UTF-8", "CP437", byte);
    const cp437::Utf8Glyph& glyph = cp437::kToUtf8[b];
    EXPECT_EQ(std::string(glyph.bytes, glyph.length), utf8) << "byte 0x" << std::hex << b;
  }
}

}  // namespace
