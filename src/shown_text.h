#ifndef ZARLO_SHOWN_TEXT_H_
#define ZARLO_SHOWN_TEXT_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include "host/console.h"
#include "output.h"

// Console texts: the catalogue's formats filled in, and bytes from outside
// the program (area names, paths) shown so that a terminal can never take
// them for control sequences.

/// What standard output is, asked of the host once per run.
host::StdoutKind StandardOutputKind();
/// The same for standard error.
host::StdoutKind StandardErrorKind();

/// One argument of a format: a text for "%s" or a number for "%d".
struct FormatArg {
  FormatArg(const char* text) : text(text) {}  // NOLINT: reads as the printf argument it stands for
  FormatArg(int number) : number(number), is_number(true) {}  // NOLINT: as above
  /// A text from outside the program, shown the way `ShowOutside` shows it.
  static FormatArg Outside(const std::string& text) {
    FormatArg arg(text.c_str());
    arg.outside = true;
    return arg;
  }
  const char* text = "";
  int number = 0;
  bool is_number = false;
  bool outside = false;
};

/// Writes `format` with its "%s" and "%d" conversions replaced by `args`
/// in order. Outside texts are shown for standard output's kind `shown`.
void Print(OutputBlock& out, const char* format, std::initializer_list<FormatArg> args,
           host::StdoutKind shown = host::StdoutKind::kRedirected);

/// `format` filled in, as a text (for the direct console and standard
/// error). Outside texts are shown for a stream of kind `shown`.
std::string Formatted(const char* format, std::initializer_list<FormatArg> args,
                      host::StdoutKind shown = host::StdoutKind::kRedirected);

/// An area name as standard output of kind `shown` wants it: the bytes as
/// they are when redirected or on a screen that shows CP437, the CP437
/// glyphs in UTF-8 on a UTF-8 terminal, printable ASCII and "?" for every
/// other byte on any other terminal.
void ShowName(OutputBlock& out, std::string_view name, host::StdoutKind shown);

/// A path or other outside text: as `ShowName`, except that a UTF-8
/// terminal gets the bytes as they are with control bytes shown as "?".
void ShowOutside(OutputBlock& out, std::string_view text, host::StdoutKind shown);

#endif  // ZARLO_SHOWN_TEXT_H_
