#include "screens.h"

#include <cstring>

#include "build_stamp.h"
#include "host/console.h"
#include "host/file_io.h"
#include "output.h"
#include "run_settings.h"
#include "shown_text.h"
#include "texts/texts.h"

namespace {

constexpr char kUsageSyntax[] =
    "\n\n\t   %s [/?] [/N=nivel] [A=file] [/R=|FD|MD|JFREQ|XOR|PU] [/D] [/F]";
constexpr const char* kUsageTargets[] = {
    "\tFD    -> FrontDoor", "\tMD    -> MainDoor", "\tJFREQ -> JFreq",
    "\tXOR   -> XOR",       "\tPU    -> ProUni",
};
// The usage screen's closing description line, the same in both builds; with
// its four tabs it fits an 80-column screen.
constexpr char kUsageAbout[] = "\n\t\t\t\tFile areas of ProBoard as file-request lists";

const char* const msg[] = {"", "PB", "JFREQ"};

// A text, then a newline, as puts() writes it.
void PutLine(const char* text) {
  OutputBlock& out = StandardOutput();
  out.Append(text);
  out.Put('\n');
}

// The direct console, or standard output in order with the rest where the
// host has none.
void DirectWrite(const std::string& text) {
  OutputBlock& out = StandardOutput();
  out.Flush();
  if (host::ConsoleWrite(text.c_str())) return;
  out.Append(text.data(), text.size());
  out.Flush();
}

// Standard error takes each message whole, at once.
void WriteError(const std::string& text) {
  StandardOutput().Flush();
  int ignored = 0;
  host::WriteAll(host::kStandardError, text.data(), text.size(), ignored);
}

}  // namespace

int Uso() {
  OutputBlock& out = StandardOutput();
  Print(out, texts::kUsageTitle, {kProgramName, kProgramVersion});
  Print(out, kUsageSyntax, {kProgramName});
  PutLine(texts::kUsageHeading);
  for (const char* line : kUsageTargets) PutLine(line);
  for (const char* line : texts::kUsageOptions) PutLine(line);
  out.Append(kUsageAbout);
  const std::string date = BuildDate(), time = BuildTime();
  Print(out, texts::kBuildStamp, {date.c_str(), time.c_str()});
  return 0;
}

int UsoError(int i) {
  host::ConsoleSetBackground(host::kColourRed);
  host::ConsoleSetForeground(host::kColourBrightWhite);
  DirectWrite(Formatted(texts::kEnvironmentError, {msg[i]}));
  Uso();
  return 0;
}

int fin(std::uint16_t nivel) {
  PutLine("\n\t");
  if (nivel == kAllLevels)
    DirectWrite(texts::kSummaryAll);
  else
    DirectWrite(Formatted(texts::kSummaryBelow, {static_cast<int>(nivel)}));
  StandardOutput().Append("\n");
  return 0;
}

void ClearScreen() {
  StandardOutput().Flush();
  host::ConsoleClearScreen();
}

void ShowVersion() {
  OutputBlock& out = StandardOutput();
  Print(out, "%s %s\n", {kProgramName, kProgramVersion});
}

void ShowInputMissing(const std::string& path) {
  Print(StandardOutput(), texts::kInputMissing, {FormatArg::Outside(path)}, StandardOutputKind());
}

void ShowCannotCreate(const std::string& path) {
  Print(StandardOutput(), texts::kCannotCreate, {FormatArg::Outside(path)}, StandardOutputKind());
}

void ShowReason(const char* text, const std::string& path, const char* reason) {
  WriteError(Formatted(text, {path.c_str(), reason}));
}

void ShowStdoutError(const char* reason) {
  WriteError(Formatted(texts::kStdoutError, {reason}));
}

void ShowStdoutErrorListsKept(const char* reason) {
  WriteError(Formatted(texts::kStdoutErrorListsKept, {reason}));
}

void ShowRestoreError(const std::string& path, const std::string& kept) {
  WriteError(Formatted(texts::kRestoreError, {path.c_str(), kept.c_str()}));
}
