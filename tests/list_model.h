#ifndef ZARLO_TESTS_LIST_MODEL_H_
#define ZARLO_TESTS_LIST_MODEL_H_

// What a run must write and echo for a FILECFG.PRO, built from the rules of
// the record and of the three list formats alone, never from the program's
// code: every suite (unit, property, end-to-end, DOS, Windows, fuzzers)
// takes its expected lists and echo from here.
//
//   const model::Expected want = model::Expect(rows, {model::Target::kJfreq, 65535, true});
//   want.main     JFFC.CTL: "filepath  listpath  level\n" per listed area
//   want.echo     "name\n" per listed area, in record order
//
// The rules: a file holds as many whole records of 266 bytes as its size
// gives (a trailing part of one is no record). A text field is its bytes up
// to the first NUL, or all 80 when it holds none. An area is listed when its
// name is not empty and its level (little-endian at 240) is strictly below
// the limit. Plain and XOR lines are the directory and a line feed; XOR
// sends an area whose type byte (246) is not zero to its second list; a
// JFreq line is the directory, two blanks, the list path, two blanks and the
// level in unsigned decimal (0 unless asked for levels) and a line feed.
// Only standard-library code, so that the fuzzers can link it too.

#include <cstdint>
#include <string>
#include <vector>

/// One area as a test writes it: readable fields, the rest zero.
struct AreaRow {
  std::string name;
  std::string listpath;
  std::string filepath;
  std::uint16_t level = 0;
  std::int8_t type = 0;
};

/// The 266 bytes of one record. Texts longer than 80 bytes are cut at 80
/// (so a text of exactly 80 bytes has no NUL).
std::string EncodeArea(const AreaRow& row);

/// The bytes of a FILECFG.PRO holding `rows` in order.
std::string EncodeAreaFile(const std::vector<AreaRow>& rows);

namespace model {

constexpr std::size_t kRecordBytes = 266;

/// The list a run writes: /R=FD, MD or PU; /R=JFREQ; /R=XOR.
enum class Target { kPlain, kJfreq, kXor };

/// What the switches choose: the target, the level limit (/N) and, for
/// JFreq, the areas' levels on their lines (/D).
struct Switches {
  Target target = Target::kPlain;
  unsigned nivel = 65535;
  bool levels = false;
};

/// How standard output shows what it is given: the bytes as they are (a
/// file, a pipe, a screen that shows CP437 itself), the UTF-8 of the glyphs
/// a DOS screen shows (a UTF-8 terminal), or printable ASCII with '?' for
/// every other byte (any other terminal).
enum class Shown { kBytes, kUtf8, kAscii };

/// What a run writes and echoes.
struct Expected {
  std::string main;    ///< The plain list, XOR's main list or JFFC.CTL.
  std::string second;  ///< XOR's second list (REQ_CD.LST).
  std::string all;     ///< Every list line in record order: XOR's two lists under one name.
  std::string echo;    ///< Each listed area's name and a line feed, as shown.
  std::int64_t records = 0;  ///< Whole records in the file.
  std::int64_t listed = 0;   ///< Areas listed.
};

/// The lists and echo for the bytes of a FILECFG.PRO.
Expected Expect(const std::string& file, const Switches& switches = {}, Shown shown = Shown::kBytes);
/// The same for a file of `rows`.
Expected Expect(const std::vector<AreaRow>& rows, const Switches& switches = {},
                Shown shown = Shown::kBytes);

/// The UTF-8 of the glyph a DOS screen shows for `byte` (00h as a blank).
std::string Glyph(unsigned char byte);

/// An area name as `shown` shows it: every byte as its screen glyph on a
/// UTF-8 terminal, so no control byte reaches it.
std::string ShownName(const std::string& name, Shown shown);

/// A text from outside the program (a path in a message) as `shown` shows
/// it: a UTF-8 terminal gets '?' for control bytes only, other bytes as
/// they are.
std::string ShownOutside(const std::string& text, Shown shown);

}  // namespace model

#endif  // ZARLO_TESTS_LIST_MODEL_H_
