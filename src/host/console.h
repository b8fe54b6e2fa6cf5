#ifndef ZARLO_HOST_CONSOLE_H_
#define ZARLO_HOST_CONSOLE_H_

// The console the program draws on, beside standard output: a direct
// console that writes at the cursor in the current colours whatever standard
// output is redirected to. The caller flushes its standard output before
// each call, so the screen shows texts in the order they were written.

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

/// Writes `text` on the direct console in the current colours. False when
/// the host has no console: the caller then writes it with standard output.
bool ConsoleWrite(const char* text);

/// 0, or the reason the first direct-console write that failed gave (a
/// terminal that hung up): what the run showed there did not all arrive.
int ConsoleWriteError();

/// False when NO_COLOR is set to a non-empty value: the direct console then
/// writes in the screen's own colours (POSIX and Windows; DOS has none).
bool ColoursWanted();

/// What standard output is, for texts that carry bytes from outside the
/// program (area names, paths).
enum class StdoutKind {
  kRedirected,     ///< A file, pipe or device: bytes go as they are.
  kTerminal,       ///< A terminal that does not expect UTF-8.
  kUtf8Terminal,   ///< A terminal whose character set is UTF-8.
  kCp437Terminal,  ///< A screen that shows code page 437 itself.
};
StdoutKind KindOfStandardOutput();
/// The same for standard error.
StdoutKind KindOfStandardError();

}  // namespace host

#endif  // ZARLO_HOST_CONSOLE_H_
