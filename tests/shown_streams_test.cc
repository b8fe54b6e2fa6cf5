// What a user sees of every message, on every kind of standard output: a
// file, a pipe, a UTF-8 terminal, a terminal that is not UTF-8; with
// standard output and standard error sent to one place (2>&1) or apart, and
// the direct console on the terminal or joined to standard output. The
// expected bytes come from a model here: how each kind shows each byte, and
// which stream each piece of a run goes to, in order.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sandbox.h"

namespace {

const Build kStampedSpanish = {texts::kSpanish, ZARLO_ES_STAMPED_BINARY, ""};
const Build kStampedEnglish = {texts::kEnglish, ZARLO_EN_STAMPED_BINARY, ""};
const Build* const kBuilds[] = {&kStampedSpanish, &kStampedEnglish};

// The terminal's bytes for the clear screen and for the environment-error
// line's colours (bright white on red), and the end of those colours.
constexpr char kClear[] = "\x1b[H\x1b[2J";
constexpr char kWhiteOnRed[] = "\x1b[0;97;41m";
constexpr char kPlainColours[] = "\x1b[0m";

constexpr char kNoSuchFile[] = "No such file or directory";

using texts::Note;

// A reason for a host file below the drive root or the working directory,
// written with a mark that InSandbox turns into the sandbox's directory.
constexpr char kRootMark[] = "<root>";
constexpr char kCwdMark[] = "<cwd>";
std::string OnRoot(const std::string& relative, const char* reason) {
  return texts::OnHostFile(std::string(kRootMark) + "/" + relative, reason);
}
std::string OnCwd(const std::string& relative, const char* reason) {
  return texts::OnHostFile(std::string(kCwdMark) + "/" + relative, reason);
}

// Where the run's three outputs go.
enum class Place {
  kFile,                // stdout and stderr to one file (2>&1), no terminal
  kPipe,                // stdout and stderr to one pipe (2>&1), no terminal
  kUtf8Terminal,        // stdout on a UTF-8 terminal; stderr to a file of its own
  kAsciiTerminal,       // stdout on a terminal in the C locale; stderr to a file
  kAllOnTerminal,       // stdout and stderr on the (UTF-8) terminal
  kStdoutToFile,        // stdout to a file; stderr on the terminal
  kFileBesideTerminal,  // stdout and stderr to one file; a terminal beside it
};

const char* Name(Place place) {
  switch (place) {
    case Place::kFile:
      return "one file";
    case Place::kPipe:
      return "one pipe";
    case Place::kUtf8Terminal:
      return "UTF-8 terminal";
    case Place::kAsciiTerminal:
      return "C-locale terminal";
    case Place::kAllOnTerminal:
      return "all on the terminal";
    case Place::kStdoutToFile:
      return "stdout to a file, stderr on the terminal";
    case Place::kFileBesideTerminal:
      return "both to one file beside a terminal";
  }
  return "?";
}

bool HasTerminal(Place place) { return place != Place::kFile && place != Place::kPipe; }
bool StdoutOnTerminal(Place place) {
  return place == Place::kUtf8Terminal || place == Place::kAsciiTerminal ||
         place == Place::kAllOnTerminal;
}

// What a run left: the file or pipe its redirected streams went to (or
// stdout's capture), the terminal, and stderr when captured on its own.
struct Seen {
  cli::RunResult run;
  std::string redirected;
  std::string terminal;
  std::string err;
};

Seen RunAt(Place place, cli::RunOptions options, const Sandbox& box) {
  const char* locale = place == Place::kAsciiTerminal ? "C" : "C.UTF-8";
  options.env.emplace_back("LANG", locale);
  options.env.emplace_back("LC_ALL", locale);
  options.env.emplace_back("TERM", "xterm");
  options.raw_output = true;
  options.with_terminal = HasTerminal(place);
  options.stdout_on_terminal = StdoutOnTerminal(place);
  options.stderr_on_terminal = place == Place::kAllOnTerminal || place == Place::kStdoutToFile;
  Seen seen;
  if (place == Place::kPipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw cli::SetupError("pipe failed");
    options.out = options.err = ends[1];
    cli::Child child = cli::Start(options);
    ::close(ends[1]);
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) != 0;)
      if (got > 0) seen.redirected.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    seen.run = child.Wait();
    return seen;
  }
  int merged = -1;
  if (place == Place::kFile || place == Place::kFileBesideTerminal) {
    merged = ::open(box.Base("merged").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (merged < 0) throw cli::SetupError("cannot create the merged file");
    options.out = options.err = merged;
  }
  seen.run = cli::Run(options);
  if (merged >= 0) {
    ::close(merged);
    seen.redirected = ReadFile(box.Base("merged"));
  } else {
    seen.redirected = seen.run.out;
  }
  seen.terminal = seen.run.terminal;
  seen.err = seen.run.err;
  return seen;
}

// ---------------------------------------------------------------------------
// Where each piece of a run goes: standard output, standard error or the
// direct console (the clear screen too); wherever two of them meet, they
// meet in the order the run wrote them.

enum class Stream { kOut, kErr, kConsole, kColoured, kClear };
struct Piece {
  Stream stream;
  std::string text;
};

// What the run's pieces leave at `place`: the redirected file or pipe (or
// standard output's capture), the terminal, standard error's capture.
struct Expected {
  std::string redirected, terminal, err;
};

Expected Route(const std::vector<Piece>& pieces, Place place, bool no_colour = false) {
  Expected want;
  for (const Piece& piece : pieces) {
    std::string* to = nullptr;
    std::string text = piece.text;
    switch (piece.stream) {
      case Stream::kOut:
        to = StdoutOnTerminal(place) ? &want.terminal : &want.redirected;
        break;
      case Stream::kErr:
        to = place == Place::kAllOnTerminal || place == Place::kStdoutToFile ? &want.terminal
             : place == Place::kFileBesideTerminal || !HasTerminal(place)    ? &want.redirected
                                                                             : &want.err;
        break;
      case Stream::kConsole:
      case Stream::kColoured:
        // Without a terminal the direct console's texts join standard
        // output, with no colours.
        to = HasTerminal(place) ? &want.terminal : &want.redirected;
        if (piece.stream == Stream::kColoured && HasTerminal(place) && !no_colour)
          text = kWhiteOnRed + text + kPlainColours;
        break;
      case Stream::kClear:
        if (!HasTerminal(place)) continue;
        to = &want.terminal;
        break;
    }
    *to += text;
  }
  return want;
}

// `pieces` with the marks of OnRoot and OnCwd replaced by `box`'s directories.
std::vector<Piece> InSandbox(std::vector<Piece> pieces, const Sandbox& box) {
  for (Piece& piece : pieces) {
    for (const auto& [mark, directory] : {std::pair<std::string, std::string>{kRootMark, box.root()},
                                          {kCwdMark, box.cwd()}}) {
      for (std::size_t at = piece.text.find(mark); at != std::string::npos;
           at = piece.text.find(mark, at + directory.size()))
        piece.text.replace(at, mark.size(), directory);
    }
  }
  return pieces;
}

// ---------------------------------------------------------------------------
// How each kind of standard output shows a byte from outside the program.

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

// The UTF-8 glyph of `byte`, taken from its row.
std::string Glyph(unsigned char byte) {
  const std::string row = kCp437Rows[byte / 32];
  std::size_t at = 0;
  for (int skip = byte % 32; skip > 0; --skip) {
    ++at;
    while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80) ++at;
  }
  std::size_t end = at + 1;
  while (end < row.size() && (static_cast<unsigned char>(row[end]) & 0xC0) == 0x80) ++end;
  return row.substr(at, end - at);
}

bool PrintableAscii(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

// A path (or other outside text) as standard output at `place` shows it.
std::string ShownPath(const std::string& text, Place place) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (place == Place::kAsciiTerminal)
      shown += PrintableAscii(byte) ? c : '?';
    else if (place == Place::kUtf8Terminal || place == Place::kAllOnTerminal)
      shown += byte < 0x20 || byte == 0x7F ? '?' : c;
    else
      shown += c;
  }
  return shown;
}

// An outside text as standard error at `place` shows it: on the terminal
// (a UTF-8 one) without control bytes, anywhere else as it is.
std::string ShownOnStderr(const std::string& text, Place place) {
  const bool on_terminal = place == Place::kAllOnTerminal || place == Place::kStdoutToFile;
  return ShownPath(text, on_terminal ? Place::kUtf8Terminal : Place::kFile);
}

// The host file of a rooted DOS path that names nothing yet: below the
// drive root, each run of separators one '/'.
std::string RootedHostFile(const Sandbox& box, const std::string& dos_path) {
  std::string host = box.root();
  for (const char c : dos_path) {
    if (c != '\\' && c != '/')
      host += c;
    else if (host.back() != '/')
      host += '/';
  }
  return host;
}

// An area name as standard output at `place` shows it.
std::string ShownName(const std::string& name, Place place) {
  std::string shown;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (place == Place::kAsciiTerminal)
      shown += PrintableAscii(byte) ? c : '?';
    else if (place == Place::kUtf8Terminal || place == Place::kAllOnTerminal)
      shown += Glyph(byte);
    else
      shown += c;
  }
  return shown;
}

TEST(ShownStreams, TheGlyphRowsHoldOneGlyphPerByte) {
  for (const char* row : kCp437Rows) {
    std::size_t glyphs = 0;
    for (const char* c = row; *c != '\0'; ++c)
      glyphs += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
    EXPECT_EQ(glyphs, 32u) << row;
  }
  EXPECT_EQ(Glyph(0x1B), "\u2190");
  EXPECT_EQ(Glyph(0x7F), "\u2302");
  EXPECT_EQ(Glyph(0xA4), "\u00f1");
  EXPECT_EQ(Glyph(0xFF), "\u00a0");
}

// The bytes 1..255 in groups of 32 (the first without NUL).
std::vector<std::string> ByteGroups() {
  std::vector<std::string> groups;
  for (int first = 0; first < 256; first += 32) {
    std::string group;
    for (int b = first == 0 ? 1 : first; b < first + 32; ++b) group += static_cast<char>(b);
    groups.push_back(group);
  }
  return groups;
}

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Standard output of each kind; standard error with it or on its own.
const Place kOutputKinds[] = {Place::kFile, Place::kPipe, Place::kUtf8Terminal,
                              Place::kAsciiTerminal, Place::kFileBesideTerminal};
// Those, and standard error on the terminal.
const Place kEveryPlace[] = {Place::kFile,          Place::kPipe,          Place::kUtf8Terminal,
                             Place::kAsciiTerminal, Place::kAllOnTerminal, Place::kStdoutToFile,
                             Place::kFileBesideTerminal};

// Every message that names an outside path, with the path carrying every
// byte: what stdout shows of it for its kind, what stderr shows of it and of
// its host file (as they are, or as a terminal may see them), and every
// other byte of the run.
TEST(ShownStreams, PathsWithEveryByteOnEveryKindOfOutput) {
  enum Source { kProBoardDirectory, kProBoardFallback, kJfreqDirectory, kListSwitch };
  for (const Build* build : kBuilds) {
    const texts::Language& l = *build;
    std::string usage = texts::UsageScreen(l);
    usage.replace(usage.find(texts::kStampMark), std::strlen(texts::kStampMark), l.fixed_stamp);
    for (const std::string& group : ByteGroups()) {
      for (const Source source :
           {kProBoardDirectory, kProBoardFallback, kJfreqDirectory, kListSwitch}) {
        for (const Place place : kEveryPlace) {
          Sandbox box;
          box.WriteAreas(kSampleAreas);
          std::vector<std::string> args;
          std::string path;
          const std::string directory = "\\Z" + group;
          switch (source) {
            case kProBoardDirectory:
              box.SetEnv("PB", directory);
              path = directory + "\\FILECFG.PRO";
              break;
            case kProBoardFallback:
              box.UnsetEnv("PB");
              box.SetEnv("PROBOARD", directory);
              path = directory + "\\FILECFG.PRO";
              break;
            case kJfreqDirectory:
              box.SetEnv("JFREQ", directory);
              args = {"/R=JFREQ"};
              path = directory + "\\JFFC.CTL";
              break;
            case kListSwitch:
              args = {"/A=" + directory + "\\x.lst"};
              path = UpperAscii(directory + "\\x.lst");
              break;
          }
          const bool area_file = source == kProBoardDirectory || source == kProBoardFallback;
          const std::string shown = ShownPath(path, place);
          std::vector<Piece> pieces = {
              {Stream::kClear, kClear},
              {Stream::kOut, Format(area_file ? l.input_missing : l.cannot_create, shown.c_str())},
              {Stream::kErr,
               Format(area_file ? l.open_error : l.create_error,
                      ShownOnStderr(path, place).c_str(),
                      ShownOnStderr(texts::OnHostFile(RootedHostFile(box, path), kNoSuchFile), place)
                          .c_str())}};
          if (area_file) {
            pieces.push_back({Stream::kColoured, Format(l.env_error, "PB")});
            pieces.push_back({Stream::kOut, usage});
          }
          const Seen seen = RunAt(place, box.Options(build->binary, args), box);
          const Expected want = Route(pieces, place);
          const std::string where = std::string(l.label) + ", " + Name(place) + ", source " +
                                    std::to_string(source) + ", bytes from " +
                                    std::to_string(static_cast<unsigned char>(group.back()) - 31);
          EXPECT_TRUE(EndedWith(seen.run, 1)) << where;
          EXPECT_EQ(seen.redirected, want.redirected) << where;
          EXPECT_EQ(seen.terminal, want.terminal) << where;
          EXPECT_EQ(seen.err, want.err) << where;
        }
      }
    }
  }
}

// An argument that does nothing, carrying every byte, named as typed: as it
// is, or as a terminal may see it, wherever standard error goes.
TEST(ShownStreams, NotedArgumentsWithEveryByteWhereverStandardErrorGoes) {
  for (const Build* build : kBuilds) {
    const texts::Language& l = *build;
    std::string usage = texts::UsageScreen(l);
    usage.replace(usage.find(texts::kStampMark), std::strlen(texts::kStampMark), l.fixed_stamp);
    for (const std::string& group : ByteGroups()) {
      const std::string typed = "-Q" + group;
      for (const Place place : kEveryPlace) {
        Sandbox box;
        const Seen seen = RunAt(place, box.Options(build->binary, {typed, "/?"}), box);
        const Expected want = Route(
            {{Stream::kClear, kClear},
             {Stream::kOut, usage},
             {Stream::kErr, texts::Notes(l, {{ShownOnStderr(typed, place), Note::kNotASwitch}})}},
            place);
        const std::string where = std::string(l.label) + ", " + Name(place) + ", bytes from " +
                                  std::to_string(static_cast<unsigned char>(group.back()) - 31);
        EXPECT_TRUE(EndedWith(seen.run, 0)) << where;
        EXPECT_EQ(seen.redirected, want.redirected) << where;
        EXPECT_EQ(seen.terminal, want.terminal) << where;
        EXPECT_EQ(seen.err, want.err) << where;
      }
    }
  }
}

// Area names of every byte, echoed for each kind of standard output; the
// rest of a complete run around them.
TEST(ShownStreams, NamesWithEveryByteOnEveryKindOfOutput) {
  std::vector<AreaRow> rows;
  for (const std::string& group : ByteGroups()) rows.push_back({"N" + group, "", "C:\\X", 0, 0});
  for (const Build* build : kBuilds) {
    const texts::Language& l = *build;
    std::string usage = texts::UsageScreen(l);
    usage.replace(usage.find(texts::kStampMark), std::strlen(texts::kStampMark), l.fixed_stamp);
    for (const Place place : kOutputKinds) {
      Sandbox box;
      box.WriteAreas(rows);
      std::string echo;
      for (const AreaRow& row : rows) echo += ShownName(row.name, place) + "\n";
      const Seen seen = RunAt(place, box.Options(build->binary), box);
      const std::string where = std::string(l.label) + ", " + Name(place);
      EXPECT_TRUE(EndedWith(seen.run, 0)) << where;
      const Expected want = Route({{Stream::kOut, echo + usage + "\n\t\n"},
                                   {Stream::kConsole, l.summary_all},
                                   {Stream::kOut, "\n"}},
                                  place);
      EXPECT_EQ(seen.redirected, want.redirected) << where;
      EXPECT_EQ(seen.terminal, want.terminal) << where;
      EXPECT_EQ(seen.err, "") << where;
      std::string list;
      for (std::size_t i = 0; i < rows.size(); ++i) list += "C:\\X\n";
      EXPECT_EQ(ReadFile(box.Root("REQUEST.LST")), list) << where;
    }
  }
}

TEST(ShownStreams, EveryEndInOrderWhereverTheStreamsGo) {
  const Place places[] = {Place::kFile, Place::kPipe, Place::kAllOnTerminal, Place::kStdoutToFile,
                          Place::kFileBesideTerminal};
  std::vector<AreaRow> many(300, AreaRow{"A", "", std::string(79, 'D'), 0, 0});
  std::string many_echo;
  for (std::size_t i = 0; i < many.size(); ++i) many_echo += "A\n";
  for (const Build* build : kBuilds) {
    const texts::Language& l = *build;
    std::string usage = texts::UsageScreen(l);
    usage.replace(usage.find(texts::kStampMark), std::strlen(texts::kStampMark), l.fixed_stamp);
    const std::string area_file = "\\PB\\FILECFG.PRO";
    struct Case {
      const char* label;
      std::vector<std::string> args;
      std::function<void(Sandbox&, cli::RunOptions&)> prepare;
      int status;
      std::vector<Piece> pieces;
    };
    const auto areas = [](Sandbox& box, cli::RunOptions&) { box.WriteAreas(kSampleAreas); };
    const std::vector<Case> cases = {
        {"no PB",
         {},
         [](Sandbox& box, cli::RunOptions&) { box.UnsetEnv("PB"); },
         1,
         {{Stream::kClear, kClear},
          {Stream::kColoured, Format(l.env_error, "PB")},
          {Stream::kOut, usage}}},
        {"no JFREQ",
         {"/R=JFREQ"},
         areas,
         1,
         {{Stream::kClear, kClear},
          {Stream::kColoured, Format(l.env_error, "JFREQ")},
          {Stream::kOut, usage}}},
        {"no area file",
         {},
         [](Sandbox&, cli::RunOptions&) {},
         1,
         {{Stream::kClear, kClear},
          {Stream::kOut, Format(l.input_missing, area_file.c_str())},
          {Stream::kErr, Format(l.open_error, area_file.c_str(), OnRoot("PB/FILECFG.PRO", kNoSuchFile).c_str())},
          {Stream::kColoured, Format(l.env_error, "PB")},
          {Stream::kOut, usage}}},
        {"area file unreadable",
         {},
         [](Sandbox& box, cli::RunOptions& options) {
           box.WriteAreas(kSampleAreas);
           options.env.emplace_back("LD_PRELOAD", ZARLO_READ_FAULT_SHIM);
           options.env.emplace_back("ZARLO_FAIL_READ_PATH", box.AreaFile());
           options.env.emplace_back("ZARLO_FAIL_READ_AFTER", "0");
           // A sanitizer build wants its runtime first; the library comes first.
           options.env.emplace_back("ASAN_OPTIONS", "verify_asan_link_order=0");
         },
         1,
         {{Stream::kClear, kClear},
          {Stream::kOut, Format(l.input_missing, area_file.c_str())},
          {Stream::kErr, Format(l.read_error, area_file.c_str(),
                                OnRoot("PB/FILECFG.PRO", "Input/output error").c_str())},
          {Stream::kColoured, Format(l.env_error, "PB")},
          {Stream::kOut, usage}}},
        {"list cannot be created",
         {"/A=\\NODIR\\X.LST"},
         areas,
         1,
         {{Stream::kClear, kClear},
          {Stream::kOut, Format(l.cannot_create, "\\NODIR\\X.LST")},
          {Stream::kErr, Format(l.create_error, "\\NODIR\\X.LST", OnRoot("NODIR/X.LST", kNoSuchFile).c_str())}}},
        {"backup cannot be made",
         {},
         [](Sandbox& box, cli::RunOptions&) {
           box.WriteAreas(kSampleAreas);
           WriteFile(box.Root("REQUEST.LST"), "OLD\n");
           Sandbox::MakeDir(box.Cwd("request.bak"));
         },
         1,
         {{Stream::kClear, kClear},
          {Stream::kOut, Format(l.cannot_create, "request.bak")},
          {Stream::kErr, Format(l.create_error, "request.bak",
                                OnCwd("request.bak", l.reason_directory).c_str())}}},
        {"second XOR list cannot be created",
         {"/R=XOR"},
         [](Sandbox& box, cli::RunOptions&) {
           box.WriteAreas(kSampleAreas);
           Sandbox::MakeDir(box.Root("REQ_CD.LST"));
         },
         1,
         {{Stream::kClear, kClear},
          {Stream::kOut, Format(l.cannot_create, "\\REQ_CD.LST")},
          {Stream::kErr, Format(l.create_error, "\\REQ_CD.LST", OnRoot("REQ_CD.LST", l.reason_directory).c_str())}}},
        {"list cannot be written",
         {},
         [&](Sandbox& box, cli::RunOptions& options) {
           box.WriteAreas(many);
           options.file_size_limit = 8192;
         },
         1,
         {{Stream::kOut, many_echo},
          {Stream::kClear, kClear},
          {Stream::kErr, Format(l.write_error, "\\REQUEST.LST", OnRoot("REQUEST.LST", "File too large").c_str())}}},
        {"complete run",
         {},
         areas,
         0,
         {{Stream::kOut, Lines(kSampleEcho) + usage + "\n\t\n"},
          {Stream::kConsole, l.summary_all},
          {Stream::kOut, "\n"}}},
        {"complete run below a level",
         {"/N=10"},
         areas,
         0,
         {{Stream::kOut, "Utilidades\n" + usage + "\n\t\n"},
          {Stream::kConsole, Format(l.summary_below, 10u)},
          {Stream::kOut, "\n"}}},
        {"usage request", {"/?"}, areas, 0, {{Stream::kClear, kClear}, {Stream::kOut, usage}}},
        {"version", {"--version"}, areas, 0, {{Stream::kOut, "ZARLO 1.2\n"}}},
        // Arguments that do nothing are named after everything else.
        {"complete run with noted arguments",
         {"a=\\x.lst", "/N=abc"},
         areas,
         0,
         {{Stream::kOut, usage + "\n\t\n"},
          {Stream::kConsole, Format(l.summary_below, 0u)},
          {Stream::kOut, "\n"},
          {Stream::kErr, texts::Notes(l, {{"a=\\x.lst", Note::kLetterFirst},
                                          {"/N=abc", Note::kNoLevel}})}}},
        {"no PB with a noted argument",
         {"-h"},
         [](Sandbox& box, cli::RunOptions&) { box.UnsetEnv("PB"); },
         1,
         {{Stream::kClear, kClear},
          {Stream::kColoured, Format(l.env_error, "PB")},
          {Stream::kOut, usage},
          {Stream::kErr, texts::Notes(l, {{"-h", Note::kHelpWord}})}}},
        {"usage request after a noted argument",
         {"/R=MAIN", "/?", "-v"},
         areas,
         0,
         {{Stream::kClear, kClear},
          {Stream::kOut, usage},
          {Stream::kErr, texts::Notes(l, {{"/R=MAIN", Note::kUnknownTarget}})}}},
    };
    for (const Case& c : cases) {
      for (const Place place : places) {
        // NO_COLOR with a value leaves the colours out; nothing else changes.
        for (const bool no_colour : {false, true}) {
          if (no_colour && !HasTerminal(place)) continue;
          Sandbox box;
          // The case's tree and environment first, then its run's own additions.
          cli::RunOptions additions;
          c.prepare(box, additions);
          cli::RunOptions options = box.Options(build->binary, c.args);
          options.env.insert(options.env.end(), additions.env.begin(), additions.env.end());
          options.file_size_limit = additions.file_size_limit;
          if (no_colour) options.env.emplace_back("NO_COLOR", "1");
          const Seen seen = RunAt(place, options, box);
          const Expected want = Route(InSandbox(c.pieces, box), place, no_colour);
          const std::string where = std::string(l.label) + ", " + c.label + ", " + Name(place) +
                                    (no_colour ? ", NO_COLOR" : "");
          EXPECT_TRUE(EndedWith(seen.run, c.status)) << where;
          EXPECT_EQ(seen.redirected, want.redirected) << where;
          EXPECT_EQ(seen.terminal, want.terminal) << where;
          EXPECT_EQ(seen.err, want.err) << where;
        }
      }
    }
  }
}

// The terminal's character set is the locale's, as LC_ALL, LC_CTYPE and LANG
// choose it in that order; a locale the system lacks is no UTF-8.
TEST(ShownStreams, TheTerminalsCharacterSetComesFromTheLocale) {
  using Env = std::vector<std::pair<std::string, std::string>>;
  const struct {
    Env env;
    bool utf8;
  } cases[] = {
      {{{"LANG", "C.UTF-8"}}, true},
      {{{"LANG", "C.utf8"}}, true},
      {{{"LC_CTYPE", "C.UTF-8"}}, true},
      {{{"LC_ALL", "C.UTF-8"}}, true},
      {{{"LANG", "C"}, {"LC_CTYPE", "C.UTF-8"}}, true},
      {{{"LC_CTYPE", "C"}, {"LC_ALL", "C.UTF-8"}}, true},
      {{}, false},
      {{{"LANG", "C.UTF-8"}, {"LC_ALL", "C"}}, false},
      {{{"LANG", "C.UTF-8"}, {"LC_CTYPE", "POSIX"}}, false},
      {{{"LC_MESSAGES", "C.UTF-8"}}, false},
      {{{"LANG", "xx_XX.UTF-8"}}, false},
  };
  for (const auto& c : cases) {
    Sandbox box;
    box.WriteAreas(
        {{"Espa\xa4"
          "a \x1b[31m",
          "", "C:\\ES", 0, 0}});
    box.SetEnv("PB", "\\PB");
    cli::RunOptions options = box.Options(kStampedEnglish.binary);
    options.env.insert(options.env.end(), c.env.begin(), c.env.end());
    options.with_terminal = true;
    options.stdout_on_terminal = true;
    const cli::RunResult run = cli::Run(options);
    std::string where;
    for (const auto& [name, value] : c.env) where += name + "=" + value + " ";
    EXPECT_TRUE(EndedWith(run, 0)) << where;
    const std::string echo = c.utf8 ? "Espa\u00f1a \u2190[31m\n" : "Espa?a ?[31m\n";
    EXPECT_EQ(run.terminal.substr(0, echo.size()), echo) << where;
  }
}

}  // namespace
