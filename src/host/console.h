#ifndef ZARLO_HOST_CONSOLE_H_
#define ZARLO_HOST_CONSOLE_H_

// The console the program draws on, beside standard output: a direct
// console that writes at the cursor in the current colours whatever standard
// output is redirected to. Where the host has no console, direct writes go to
// standard output, in order with the rest.

namespace host {

/// Text-palette colours used by the program.
constexpr int kColourRed = 4;
constexpr int kColourBrightWhite = 15;

/// Clears the whole screen and homes the cursor (the console only, never a
/// redirected standard output).
void ConsoleClearScreen();

/// Sets the colours of later direct-console writes (0..15 text palette).
void ConsoleSetBackground(int colour);
void ConsoleSetForeground(int colour);

/// Writes `text` on the direct console in the current colours; standard output
/// is flushed first so the screen shows texts in the order they were written.
void ConsoleWrite(const char* text);

/// True when standard output is a terminal whose locale (LC_CTYPE from the
/// environment) uses UTF-8, so CP437 names must be converted to show their
/// glyphs. The locale of the program itself is left as it was.
bool StdoutIsUtf8Terminal();

}  // namespace host

#endif  // ZARLO_HOST_CONSOLE_H_
