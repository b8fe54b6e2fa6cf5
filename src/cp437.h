#ifndef ZARLO_CP437_H_
#define ZARLO_CP437_H_

#include <array>
#include <string_view>

class OutputBlock;

// DOS code page 437, the character set ProBoard stores area names in, and
// its conversion to UTF-8 for a terminal that expects UTF-8.

namespace cp437 {

/// The Unicode code point of the glyph a DOS screen shows for each byte.
/// Bytes below 32 and 0x7F map to their screen glyphs (U+263A, U+2302, ...),
/// never to control characters; 0x00 shows as a blank.
extern const char32_t kToUnicode[256];

/// One byte's glyph encoded in UTF-8: `length` bytes (1 to 3) of `bytes`.
struct Utf8Glyph {
  unsigned char length;
  char bytes[3];
};

/// `kToUnicode` encoded in UTF-8, one entry per byte.
extern const std::array<Utf8Glyph, 256> kToUtf8;

/// Writes `text`, read as CP437, to `out` in UTF-8.
void PutAsUtf8(std::string_view text, OutputBlock& out);

}  // namespace cp437

#endif  // ZARLO_CP437_H_
