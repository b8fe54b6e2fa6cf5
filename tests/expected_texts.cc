/*
 * Builds the exact screens and messages the tests expect by filling a Language's formats and
 * joining them with the shared constants. Larger screens nest smaller ones: the missing-input
 * screen ends in the environment-error screen, which ends in the usage screen. That one carries
 * kStampMark for the build stamp, so real output goes through Canonical before a comparison, or
 * StampedUsageScreen supplies the fixed stamp instead.
 */
#include "expected_texts.h"

#include <regex>

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

namespace texts {

std::string Bare(const std::string& text) {
  const std::size_t first = text.find_first_not_of("\n\a");
  // A text of nothing but line feeds and bells has no first character to keep, and substr would
  // throw on npos.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of("\n\a") - first + 1);
}

std::string OnHostFile(const std::string& host_file, const std::string& reason) {
  return host_file + ": " + reason;
}

std::string Notes(const Language& language, const std::vector<std::pair<std::string, Note>>& typed) {
  if (typed.empty()) return std::string();
  // Indexed by Note's value, so the order must follow the enum: kLetterFirst is 1 and picks
  // note_letter_first.
  const char* const Language::*const kFormats[] = {
      &Language::note_not_a_switch, &Language::note_letter_first,   &Language::note_help_word,
      &Language::note_version_word, &Language::note_unknown_target, &Language::note_no_level};
  std::string text = "\n";
  // The argument goes in twice because note_letter_first has two %s; printf ignores the surplus
  // one for the other formats.
  for (const auto& [argument, note] : typed)
    text += Format(language.*kFormats[static_cast<int>(note)], argument.c_str(), argument.c_str());
  return text;
}

std::string VersionLine() { return std::string(kProgram) + " " + kVersion + "\n"; }

std::string UsageScreen(const Language& language) {
  std::string text = Format(language.usage_title, kProgram, kVersion) + Format(kUsageSyntax, kProgram);
  text += std::string(language.usage_heading) + "\n";
  for (const char* line : kUsageTargets) text += std::string(line) + "\n";
  for (const char* line : language.options) text += std::string(line) + "\n";
  return text + kUsageAbout + kStampMark;
}

std::string StampedUsageScreen(const Language& language) {
  std::string text = UsageScreen(language);
  // sizeof counts the closing NUL, hence the - 1.
  return text.replace(text.find(kStampMark), sizeof kStampMark - 1, language.fixed_stamp);
}

std::string Canonical(const Language& language, const std::string& out) {
  return std::regex_replace(out, std::regex(language.stamp_pattern), kStampMark);
}

std::string Ending(const Language& language, unsigned nivel) {
  const std::string summary =
      nivel == 65535 ? std::string(language.summary_all) : Format(language.summary_below, nivel);
  return kFrameBefore + summary + kFrameAfter;
}

std::string Frame() { return std::string(kFrameBefore) + kFrameAfter; }

std::string EnvErrorScreen(const Language& language, const char* variable) {
  return Format(language.env_error, variable) + UsageScreen(language);
}

std::string InputMissingScreen(const Language& language, const std::string& dos_path) {
  return Format(language.input_missing, dos_path.c_str()) + EnvErrorScreen(language, "PB");
}

std::string CannotCreate(const Language& language, const std::string& dos_path) {
  return Format(language.cannot_create, dos_path.c_str());
}

bool IsReasonLine(const char* format, const std::string& dos_path, const std::string& text,
                  const std::string& reason_end) {
  // Byte 1 marks the reason's place, splitting the line into what must precede and follow it; the
  // path must not contain that byte.
  const std::string line = Format(format, dos_path.c_str(), "\x01");
  const std::size_t mark = line.find('\x01');
  const std::string before = line.substr(0, mark), after = line.substr(mark + 1);
  // Keeps both parts from overlapping in a short text and the reason's length from wrapping below
  // zero.
  if (text.size() <= before.size() + after.size()) return false;
  if (text.compare(0, before.size(), before) != 0) return false;
  if (text.compare(text.size() - after.size(), after.size(), after) != 0) return false;
  const std::string reason = text.substr(before.size(), text.size() - before.size() - after.size());
  // Strictly longer, so something must precede the ending: for ": it is a link", "/x: it is a
  // link" passes and the ending alone fails.
  return reason.find('\n') == std::string::npos && reason.size() > reason_end.size() &&
         reason.compare(reason.size() - reason_end.size(), reason_end.size(), reason_end) == 0;
}

}  // namespace texts
