#include "shown_text.h"

#include "cp437.h"

namespace {

bool IsPrintableAscii(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// One byte of an outside text as a stream of kind `shown` gets it: any other
// terminal than UTF-8 printable ASCII only, a UTF-8 terminal no control byte.
char OutsideByte(char c, host::StdoutKind shown) {
  const auto byte = static_cast<unsigned char>(c);
  switch (shown) {
    case host::StdoutKind::kTerminal:
      return IsPrintableAscii(byte) ? c : '?';
    case host::StdoutKind::kUtf8Terminal:
      return byte < 0x20 || byte == 0x7F ? '?' : c;
    default:
      return c;
  }
}

void ShowByteByByte(OutputBlock& out, std::string_view text, host::StdoutKind shown) {
  AppendConverted(out, text, 1, [shown](char* at, char c) {
    *at = OutsideByte(c, shown);
    return at + 1;
  });
}

// The decimal digits of `number`, with a sign when negative; returns the length.
std::size_t Decimal(int number, char (&text)[12]) {
  char digits[12];
  std::size_t count = 0, length = 0;
  // Negating as unsigned avoids the overflow that the lowest int would cause.
  unsigned magnitude = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
  // The body runs once even for 0, which gives "0". Digits arrive lowest first: 305 is stored as
  // 5, 0, 3 and then copied backwards.
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) text[length++] = '-';
  while (count > 0) text[length++] = digits[--count];
  return length;
}

// A percent sign before any other character, or at the end of the format, is ordinary text; there
// is no "%%" escape.
bool IsConversion(const char* c) { return c[0] == '%' && (c[1] == 's' || c[1] == 'd'); }

}  // namespace

host::StdoutKind StandardOutputKind() {
  static const host::StdoutKind kind = host::KindOfStandardOutput();
  return kind;
}

host::StdoutKind StandardErrorKind() {
  static const host::StdoutKind kind = host::KindOfStandardError();
  return kind;
}

void ShowName(OutputBlock& out, std::string_view name, host::StdoutKind shown) {
  switch (shown) {
    case host::StdoutKind::kRedirected:
    case host::StdoutKind::kCp437Terminal:
      out.Append(name.data(), name.size());
      break;
    case host::StdoutKind::kUtf8Terminal:
      cp437::PutAsUtf8(name, out);
      break;
    case host::StdoutKind::kTerminal:
      ShowByteByByte(out, name, shown);
      break;
  }
}

void ShowOutside(OutputBlock& out, std::string_view text, host::StdoutKind shown) {
  if (shown != host::StdoutKind::kUtf8Terminal) {
    ShowName(out, text, shown);
    return;
  }
  ShowByteByByte(out, text, shown);
}

namespace {

// A text gathered in a string, taking what Print's walk hands it.
struct StringSink {
  void Append(const char* data, std::size_t size) { text.append(data, size); }
  void Append(const char* data) { text += data; }
  std::string text;
};

// Outside texts as `ShowOutside` shows them on a block; none is a name.
void ShowOutside(StringSink& out, std::string_view text, host::StdoutKind shown) {
  for (const char c : text) out.text += OutsideByte(c, shown);
}

// Writes `format` to `out` with its conversions replaced by `args` in order.
template <typename Sink>
void FillIn(Sink& out, const char* format, std::initializer_list<FormatArg> args,
            host::StdoutKind shown) {
  const FormatArg* next = args.begin();
  const char* plain = format;
  for (const char* c = format; *c != '\0'; ++c) {
    // Once the arguments run out, remaining conversions are copied literally. The argument's own
    // type decides how it is written, not the letter after the percent sign.
    if (!IsConversion(c) || next == args.end()) continue;
    out.Append(plain, static_cast<std::size_t>(c - plain));
    if (next->is_number) {
      char digits[12];
      out.Append(digits, Decimal(next->number, digits));
    } else if (next->outside) {
      ShowOutside(out, next->text, shown);
    } else {
      out.Append(next->text);
    }
    ++next;
    // Steps onto the conversion letter and restarts the plain text behind it. In "< %d!" the
    // percent sign is at index 2, so c becomes 3 and plain points at index 4.
    plain = ++c + 1;
  }
  out.Append(plain);
}

}  // namespace

void Print(OutputBlock& out, const char* format, std::initializer_list<FormatArg> args,
           host::StdoutKind shown) {
  FillIn(out, format, args, shown);
}

std::string Formatted(const char* format, std::initializer_list<FormatArg> args,
                      host::StdoutKind shown) {
  StringSink text;
  FillIn(text, format, args, shown);
  return text.text;
}
