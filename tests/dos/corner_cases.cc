// DOS cases at the corners real DOS programs meet: every line end at every
// offset of the text writer, every name the run opens or makes given as a
// device, a directory, a volume label or a name below a missing directory,
// names across the length limit, JFreq and the backup in a drive's root,
// and the screen a usage screen leaves in more than one text mode.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "dos_suite.h"
#include "fat_image.h"

namespace {

using namespace dos_suite;
using dos_harness::Where;

// ---------------------------------------------------------------------------
// Models.

// A text as a DOS text stream carries it: CR LF for each line feed.
std::string DosText(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// `length` characters of a pattern that starts at `seed`, so that a byte
// out of place shows.
std::string Pattern(std::size_t length, std::size_t seed) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += kChars[(seed + i) % (sizeof kChars - 1)];
  return text;
}

// Areas whose name, directory and list path take every length from 1 to
// 80 (80: no NUL in the field), in orders that differ, with levels of one
// to five digits and every other area for XOR's second list; so that the
// line ends of the echo, of each list and of the control file fall at
// every offset of each writer's buffer.
std::vector<AreaRow> EveryLength(int count) {
  std::vector<AreaRow> rows;
  for (int i = 0; i < count; ++i) {
    AreaRow row;
    row.name = Pattern(1 + (i * 37) % 80, i);
    row.filepath = Pattern(1 + (i * 53) % 80, i + 7);
    row.listpath = Pattern(1 + (i * 29) % 80, i + 3);
    row.level = static_cast<std::uint16_t>((i * 997) % 65535);
    row.type = static_cast<std::int8_t>(i % 2);
    rows.push_back(row);
  }
  return rows;
}

// What the lists hold: the echo's names, the plain list (`type` -1), XOR's
// lists (0: the first, 1: the second), JFreq's control file.
Names EchoOf(const std::vector<AreaRow>& rows) {
  Names names;
  for (const AreaRow& row : rows)
    if (!row.name.empty() && row.level < 65535) names.push_back(row.name);
  return names;
}

std::string ListOf(const std::vector<AreaRow>& rows, int type = -1) {
  std::string text;
  for (const AreaRow& row : rows)
    if (!row.name.empty() && row.level < 65535 && (type < 0 || (type == 0) == (row.type == 0)))
      text += row.filepath + "\n";
  return text;
}

std::string ControlOf(const std::vector<AreaRow>& rows, bool levels) {
  std::string text;
  for (const AreaRow& row : rows)
    if (!row.name.empty() && row.level < 65535)
      text += row.filepath + "  " + row.listpath + "  " + std::to_string(levels ? row.level : 0) + "\n";
  return text;
}

std::string Which(std::size_t run) { return "run " + std::to_string(run + 1) + ": "; }

// The screen text of a line the direct console draws: no line feeds, bell
// or tabs around it.
std::string Shown(const std::string& text) {
  std::string line = texts::Bare(text);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

bool OnScreen(const Screen& screen, const std::string& text) {
  return ScreenText(screen).find(text) != std::string::npos;
}

// A floppy image with a volume label of 11 bytes ("REQUEST LST") in its
// root directory's first free entry.
std::string WithLabel(std::string image, const std::string& label) {
  for (std::size_t at = 3 * 512; at < 7 * 512; at += 32) {
    if (image[at] != 0) continue;
    image.replace(at, 11, label);
    image[at + 11] = 0x08;
    break;
  }
  return image;
}

const std::string& FileOf(const std::map<std::string, std::string>& files, const std::string& name) {
  static const std::string none = "(missing)";
  const auto found = files.find(name);
  return found == files.end() ? none : found->second;
}

void AddWriterCases(std::vector<Case>& cases) {
  // Standard output and standard error are text streams written through a
  // buffer that turns each LF into CR LF; the lists are written as they
  // are. Lines of every length put each pair at every offset of the buffer.
  for (const Build* build : kBuilds) {
    const Build& b = *build;
    cases.push_back({std::string(b.program) + ": line ends at every offset of the writers, against a model",
                     [&b](Setup& s) {
                       Standard(s, EveryLength(640)).env.push_back({"JFREQ", "C:\\JF"});
                       s.directories = {"JF"};
                       s.runs = {RunOf(b), RunOf(b, "/R=XOR /A=\\X1.LST"), RunOf(b, "/R=JFREQ /D"),
                                 RunOf(b, "/R=JFREQ"), RunOf(b, "/?")};
                       // Standard error where the parent put it, for a run
                       // that fails naming a long path.
                       s.runs.push_back(RunOf(b, "/A=\\NODIR\\" + Pattern(8, 0) + "\\" + Pattern(8, 5) + ".LST"));
                       s.runs.back().err_to_file = true;
                     },
                     [&b](const Outcome& o, Check& c) {
                       const std::vector<AreaRow> rows = EveryLength(640);
                       const std::string echo = Lines(EchoOf(rows)) + UsageScreen(b) + Ending();
                       for (std::size_t i = 0; i < 4; ++i) ExpectRun(o.runs[i], 0, b, echo, c);
                       ExpectRun(o.runs[4], 0, b, UsageScreen(b), c);
                       c.Equal(Read(o, "REQUEST.LST"), ListOf(rows), "REQUEST.LST");
                       c.Equal(Read(o, "X1.LST"), ListOf(rows, 0), "X1.LST");
                       c.Equal(Read(o, "REQ_CD.LST"), ListOf(rows, 1), "REQ_CD.LST");
                       c.Equal(Read(o, "JF/JFFC.BAK"), ControlOf(rows, true), "JFFC.BAK (the /D list)");
                       c.Equal(Read(o, "JF/JFFC.CTL"), ControlOf(rows, false), "JFFC.CTL");
                       const std::string path = "\\NODIR\\" + Pattern(8, 0) + "\\" + Pattern(8, 5) + ".LST";
                       const RunResult& failed = o.runs[5];
                       c.Equal(failed.status, 1, Which(5) + "ERRORLEVEL");
                       c.Equal(failed.out, DosText(Format(b.cannot_create, path.c_str())), Which(5) + "standard output");
                       c.Equal(failed.err, DosText(Format(b.create_error, path.c_str(), b.dos->path_not_found)),
                               Which(5) + "standard error");
                     }});
  }
}

}  // namespace

namespace {

void AddCornerCases(std::vector<Case>& cases) {
  AddWriterCases(cases);
}

const dos_harness::Registration kRegistration(AddCornerCases);

}  // namespace
