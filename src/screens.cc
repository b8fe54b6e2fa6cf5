/*
 * Sends the run's texts down three routes: the shared standard-output block, the direct console
 * and standard error. Writes to the console or standard error flush the block first, because they
 * bypass it and would otherwise overtake text still waiting there. Reason lines pass through a
 * host path lookup before they are formatted. Notes on arguments are parked in one holder for the
 * whole process, so they have to be held before they can be shown.
 */
#include "screens.h"

#include <cstring>

#include "build_stamp.h"
#include "host/console.h"
#include "host/dos_path.h"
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

// UsoError uses its argument unchecked as the index, so the order is fixed and `i` must lie within
// 0 to 2.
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
  // The fallback text is pushed out at once too, so it keeps its place before any later console
  // call.
  out.Flush();
}

// Standard error takes each message whole, at once.
void WriteError(const std::string& text) {
  StandardOutput().Flush();
  int ignored = 0;
  host::WriteAll(host::kStandardError, text.data(), text.size(), ignored);
}

// A failure's reason as this host can best explain it.
std::string ExplainedReason(const std::string& path, const char* reason) {
  const host::HostMapping mapping = host::MappingOf(path);
  if (mapping.unmapped_drive != '\0') {
    // Drive 'C' becomes the text "C:". The array only has to last until Formatted has copied it
    // into its result.
    const char drive[] = {mapping.unmapped_drive, ':', '\0'};
    return Formatted(texts::kReasonUnmappedDrive, {drive, mapping.drive_variable.c_str()});
  }
  if (mapping.host_file.empty()) return reason;
  return mapping.host_file + ": " + reason;
}

const char* NoteText(ArgumentNote note) {
  switch (note) {
    case ArgumentNote::kNotASwitch:
      return texts::kNoteNotASwitch;
    case ArgumentNote::kLetterFirst:
      return texts::kNoteLetterFirst;
    case ArgumentNote::kHelpWord:
      return texts::kNoteHelpWord;
    case ArgumentNote::kVersionWord:
      return texts::kNoteVersionWord;
    case ArgumentNote::kUnknownTarget:
      return texts::kNoteUnknownTarget;
    case ArgumentNote::kNoLevel:
      // Leaves the switch for the return below it, which also gives a text to a value outside the
      // enumerators.
      break;
  }
  return texts::kNoteNoLevel;
}

struct HeldNotes {
  std::vector<NotedArgument> notes;
  // Borrowed, not copied: the array must stay valid until ShowArgumentNotes has run, since the
  // notes hold only indexes into it.
  const char* const* argv = nullptr;
};

HeldNotes& TheHeldNotes() {
  static HeldNotes held;
  return held;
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
  // The strings are kept in locals because a FormatArg stores just the pointer from c_str().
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
  // 65535 selects the all-areas text; a level such as 30 is passed as a number to the other one.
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
  // The stream's kind must be passed, as the default treats the output as redirected and lets
  // every byte through. On a UTF-8 terminal an escape byte (0x1B) in the path then shows as "?".
  Print(StandardOutput(), texts::kInputMissing, {FormatArg::Outside(path)}, StandardOutputKind());
}

void ShowCannotCreate(const std::string& path) {
  Print(StandardOutput(), texts::kCannotCreate, {FormatArg::Outside(path)}, StandardOutputKind());
}

void ShowReason(const char* text, const std::string& path, const char* reason) {
  const std::string explained = ExplainedReason(path, reason);
  WriteError(Formatted(text, {FormatArg::Outside(path), FormatArg::Outside(explained)},
                       StandardErrorKind()));
}

void HoldArgumentNotes(std::vector<NotedArgument> notes, const char* const* argv) {
  TheHeldNotes() = {std::move(notes), argv};
}

void ShowArgumentNotes() {
  HeldNotes& held = TheHeldNotes();
  if (held.notes.empty()) return;
  std::string text = "\n";
  for (const NotedArgument& noted : held.notes) {
    const std::string typed = held.argv[noted.index];
    // The typed argument is given twice to suit texts with one or two conversions; FillIn ignores
    // surplus arguments.
    text += Formatted(NoteText(noted.note), {FormatArg::Outside(typed), FormatArg::Outside(typed)},
                      StandardErrorKind());
  }
  // Emptying the list makes a second call return at the check above without writing even the line
  // feed.
  held.notes.clear();
  WriteError(text);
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
