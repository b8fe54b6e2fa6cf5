/*
 * Encodes area rows into fixed-size records and works out from such bytes the list texts, echo and
 * counts a run must give. Rows are encoded first and then read back as bytes, so both forms of
 * input pass through the same record walk. That walk cuts fields at their NUL, filters by level,
 * and sends echoed names through the glyph table or the ASCII filter.
 */
#include "list_model.h"

namespace {

// The record's layout.
constexpr std::size_t kField = 80;
// Level takes bytes 240 and 241; bytes 242 to 245 and those after 246 stay zero in encoded records
// and are not read here.
constexpr std::size_t kName = 0, kListpath = 80, kFilepath = 160, kLevel = 240, kType = 246;

// Replaces as many bytes as it inserts, so the record keeps its length and later offsets hold: a
// 90-byte text overwrites 80 bytes with its first 80.
void PutText(std::string& record, std::size_t offset, const std::string& text) {
  record.replace(offset, text.size() < kField ? text.size() : kField, text.substr(0, kField));
}

// A text field: its bytes up to the first NUL, or all of them.
std::string Text(const std::string& record, std::size_t offset) {
  const std::string field = record.substr(offset, kField);
  // With no NUL, find gives npos and substr keeps the whole field.
  return field.substr(0, field.find('\0'));
}

unsigned Level(const std::string& record) {
  // The unsigned char casts stop a byte above 7Fh from being sign-extended where char is signed:
  // bytes FFh 01h give 511.
  return static_cast<unsigned char>(record[kLevel]) |
         static_cast<unsigned>(static_cast<unsigned char>(record[kLevel + 1])) << 8;
}

// The glyphs a DOS screen shows for each byte, in UTF-8, a row of 32 bytes
// per text (the first row's blank stands for byte 00h, which no name holds).
const char* const kCp437Rows[8] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼",       // 00h
    " !\"#$%&'()*+,-./0123456789:;<=>?",      // 20h
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_",      // 40h
    "`abcdefghijklmnopqrstuvwxyz{|}~⌂",       // 60h
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ",       // 80h
    "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",       // A0h
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",       // C0h
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0",  // E0h
};

bool Continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool Control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }
bool PrintableAscii(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

}  // namespace

std::string EncodeArea(const AreaRow& row) {
  std::string record(model::kRecordBytes, '\0');
  PutText(record, kName, row.name);
  PutText(record, kListpath, row.listpath);
  PutText(record, kFilepath, row.filepath);
  record[kLevel] = static_cast<char>(row.level & 0xff);
  record[kLevel + 1] = static_cast<char>(row.level >> 8);
  record[kType] = static_cast<char>(row.type);
  return record;
}

std::string EncodeAreaFile(const std::vector<AreaRow>& rows) {
  std::string bytes;
  for (const AreaRow& row : rows) bytes += EncodeArea(row);
  return bytes;
}

namespace model {

Expected Expect(const std::string& file, const Switches& switches, Shown shown) {
  Expected want;
  // A 600-byte file yields records at 0 and 266; the 68 bytes left over end the loop.
  for (std::size_t at = 0; at + kRecordBytes <= file.size(); at += kRecordBytes) {
    const std::string record = file.substr(at, kRecordBytes);
    ++want.records;
    // Skipped records are already counted in records. A level equal to the limit is skipped too,
    // so the default limit leaves out an area at 65535.
    if (record[kName] == '\0' || Level(record) >= switches.nivel) continue;
    ++want.listed;
    want.echo += ShownName(Text(record, kName), shown) + "\n";
    const std::string directory = Text(record, kFilepath) + "\n";
    if (switches.target == Target::kJfreq) {
      const unsigned level = switches.levels ? Level(record) : 0;
      want.main += Text(record, kFilepath) + "  " + Text(record, kListpath) + "  " +
                   std::to_string(level) + "\n";
      want.all = want.main;
    } else {
      const bool second = switches.target == Target::kXor && record[kType] != '\0';
      (second ? want.second : want.main) += directory;
      // Joining main and second afterwards would lose the record order, so each line is added here
      // as well.
      want.all += directory;
    }
  }
  return want;
}

Expected Expect(const std::vector<AreaRow>& rows, const Switches& switches, Shown shown) {
  return Expect(EncodeAreaFile(rows), switches, shown);
}

// Steps over whole UTF-8 characters, not bytes: 81h takes row 4, skips one character and returns
// the two bytes of ü. Each row must therefore hold exactly 32 characters.
std::string Glyph(unsigned char byte) {
  const std::string row = kCp437Rows[byte / 32];
  std::size_t at = 0;
  for (int skip = byte % 32; skip > 0; --skip) {
    ++at;
    while (at < row.size() && Continues(row[at])) ++at;
  }
  std::size_t end = at + 1;
  while (end < row.size() && Continues(row[end])) ++end;
  return row.substr(at, end - at);
}

std::string ShownName(const std::string& name, Shown shown) {
  if (shown == Shown::kBytes) return name;
  std::string text;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (shown == Shown::kUtf8)
      text += Glyph(byte);
    else
      text += PrintableAscii(byte) ? c : '?';
  }
  return text;
}

// Unlike ShownName, this keeps bytes from 80h up on a UTF-8 terminal, so multi-byte characters in
// a path survive; in ASCII each of their bytes becomes its own '?'.
std::string ShownOutside(const std::string& text, Shown shown) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (shown == Shown::kUtf8)
      out += Control(byte) ? '?' : c;
    else if (shown == Shown::kAscii)
      out += PrintableAscii(byte) ? c : '?';
    else
      out += c;
  }
  return out;
}

}  // namespace model
