#include "screens.h"

#include <cstdio>

#include "build_stamp.h"
#include "host/console.h"
#include "texts/texts.h"

namespace {

constexpr char kUsageSyntax[] =
    "\n\n\t   %s [/?] [/N=nivel] [A=file] [/R=|FD|MD|JFREQ|XOR|PU] [/D] [/F]";
constexpr const char* kUsageTargets[] = {
    "\tFD    -> FrontDoor", "\tMD    -> MainDoor", "\tJFREQ -> JFreq",
    "\tXOR   -> XOR",       "\tPU    -> ProUni",
};
// The usage screen's closing description line, the same in both builds.
constexpr char kUsageAbout[] = "\n\t\t\t\tWrites the file areas of ProBoard as file-request lists";

const char* const msg[] = {"", "PB", "JFREQ"};

// printf into a string, for texts bound for the direct console.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  const int length = std::snprintf(nullptr, 0, format, args...);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

}  // namespace

int Uso() {
  std::printf(texts::kUsageTitle, kProgramName, kProgramVersion);
  std::printf(kUsageSyntax, kProgramName);
  std::puts(texts::kUsageHeading);
  for (const char* line : kUsageTargets) std::puts(line);
  for (const char* line : texts::kUsageOptions) std::puts(line);
  std::fputs(kUsageAbout, stdout);
  std::printf(texts::kBuildStamp, BuildDate().c_str(), BuildTime().c_str());
  return 0;
}

int UsoError(int i) {
  host::ConsoleSetBackground(host::kColourRed);
  host::ConsoleSetForeground(host::kColourBrightWhite);
  host::ConsoleWrite(Format(texts::kEnvironmentError, msg[i]).c_str());
  Uso();
  return 0;
}

int fin(std::uint16_t nivel) {
  std::puts("\n\t");
  if (nivel == 65535)
    host::ConsoleWrite(texts::kSummaryAll);
  else
    host::ConsoleWrite(Format(texts::kSummaryBelow, static_cast<int>(nivel)).c_str());
  std::fputs("\n", stdout);
  return 0;
}

void ShowInputMissing(const std::string& path) { std::printf(texts::kInputMissing, path.c_str()); }

void ShowCannotCreate(const std::string& path) { std::printf(texts::kCannotCreate, path.c_str()); }

void ShowWriteError(const std::string& path, const char* reason) {
  std::fflush(stdout);
  std::fprintf(stderr, texts::kWriteError, path.c_str(), reason);
}
