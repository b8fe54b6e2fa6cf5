// End-to-end, POSIX: what the built manual pages tell a user, checked by
// running the program as they say. Every command of each page's EXAMPLES
// is run as a shell would (cd, export, variables before the command), in a
// sandbox that stands for the page's /srv/bbs/c, once where no list was
// there yet and once over old lists and backups; each run must complete,
// write the lists the switches ask for with the areas each takes, keep (or,
// with /F, not keep) the backups the FILES section names, touch nothing
// else, and write every file the example's own text names. And every list
// and backup the FILES section names is written by some example.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_suite.h"
#include "command_line_model.h"

namespace {

namespace fs = std::filesystem;

// The roff of a page line as its reader sees it: escapes undone, font
// macros dropped.
std::string Plain(std::string line) {
  static const std::pair<const char*, const char*> kEscapes[] = {
      {"\\(aq", "'"}, {"\\(lq", "\""}, {"\\(rq", "\""}, {"\\-", "-"}, {"\\e", "\\"},
      {"\\fI", ""},   {"\\fR", ""},    {"\\fB", ""},    {"\\fP", ""}, {"\\('a", "a"},
      {"\\('e", "e"}, {"\\('i", "i"},  {"\\('o", "o"},  {"\\('u", "u"}};
  for (const auto& [from, to] : kEscapes)
    for (std::size_t at; (at = line.find(from)) != std::string::npos;)
      line.replace(at, std::strlen(from), to);
  for (const char* macro : {".B ", ".I ", ".BR ", ".IR ", ".IB ", ".RB "})
    if (line.rfind(macro, 0) == 0) line = line.substr(std::strlen(macro));
  return line;
}

// The lines of the section `title` (the next .SH ends it), plain.
std::vector<std::string> Section(const std::string& page, const std::string& title) {
  std::vector<std::string> lines;
  std::istringstream in(page);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH ", 0) == 0) {
      inside = Plain(line.substr(4)) == title;
      continue;
    }
    if (inside) lines.push_back(line);
  }
  return lines;
}

struct Example {
  std::string text;                  // what the page says it does
  std::vector<std::string> commands;
};

std::vector<Example> Examples(const std::string& page, const std::string& title) {
  std::vector<Example> examples(1);
  bool in_code = false;
  for (const std::string& raw : Section(page, title)) {
    if (raw == ".EX") {
      in_code = true;
    } else if (raw == ".EE") {
      in_code = false;
      examples.emplace_back();
    } else if (in_code) {
      examples.back().commands.push_back(Plain(raw));
    } else if (raw.empty() || raw[0] != '.' || raw.rfind(".I ", 0) == 0 ||
               raw.rfind(".B", 0) == 0) {
      examples.back().text += Plain(raw) + " ";
    }
  }
  examples.pop_back();
  return examples;
}

// The names the FILES section gives, as DOS paths ($PB, $JFREQ kept).
std::vector<std::string> FileNames(const std::string& page, const std::string& title) {
  std::vector<std::string> names;
  const std::vector<std::string> lines = Section(page, title);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    std::string name = Plain(lines[i + 1]);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    names.push_back(name);
  }
  return names;
}

// Words split as sh splits them, single quotes kept together.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (const char c : line) {
    if (c == '\'') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

using Env = std::map<std::string, std::string>;

// The host file a DOS path names under `env` from `cwd`, as the DOS PATHS
// section says; "" where it names none.
std::string HostOf(const std::string& dos, const Env& env, const std::string& cwd) {
  std::string base, rest = dos;
  if (dos.size() >= 2 && std::isalpha(static_cast<unsigned char>(dos[0])) && dos[1] == ':') {
    const auto drive = env.find("ZARLO_DRIVE_" + Upper(dos.substr(0, 1)));
    if (drive == env.end() || drive->second.empty()) return "";
    base = drive->second;
    rest = dos.substr(2);
  } else if (!dos.empty() && (dos[0] == '\\' || dos[0] == '/')) {
    const auto root = env.find("ZARLO_ROOT");
    base = root == env.end() || root->second.empty() ? "/" : root->second;
  } else {
    base = cwd;
  }
  std::string path = base;
  std::istringstream parts(std::regex_replace(rest, std::regex("\\\\"), "/"));
  for (std::string part; std::getline(parts, part, '/');)
    if (!part.empty()) path += (path.back() == '/' ? "" : "/") + part;
  return path;
}

// Areas of both kinds XOR tells apart, at levels on both sides of the
// examples' limits, and an empty slot.
const std::vector<AreaRow> kPageAreas = {
    {"Utilidades", "C:\\PB\\UTIL.LST", "D:\\FILES\\UTIL\\", 0, 0},
    {"CD", "C:\\PB\\CD.LST", "E:\\CD\\", 50, 1},
    {"", "C:\\PB\\EMPTY.LST", "D:\\FILES\\EMPTY\\", 0, 0},
    {"Juegos", "C:\\PB\\GAMES.LST", "D:\\FILES\\GAMES\\", 100, 0},
    {"Nodos", "C:\\PB\\NODES.LST", "D:\\FILES\\NODES\\", 99, 0},
    {"Sysop", "C:\\PB\\SYSOP.LST", "D:\\FILES\\SYSOP\\", 65535, 1},
    {"Otros CD", "C:\\PB\\CD2.LST", "E:\\CD2\\", 500, 1},
};

struct Page {
  const char* file;      // below the build's man/
  const char* program;   // the name its examples run
  const Build* build;
  const char* examples;  // the section titles in the page's language
  const char* files;
};

class ManualPage : public ::testing::TestWithParam<Page> {};

TEST_P(ManualPage, ExamplesWriteWhatTheyAndTheFilesSectionSay) {
  const Page& page_info = GetParam();
  const std::string page = ReadFile(std::string(ZARLO_MAN_DIR) + "/" + page_info.file);
  ASSERT_FALSE(page.empty()) << "no page " << page_info.file;
  const std::vector<Example> examples = Examples(page, page_info.examples);
  const std::vector<std::string> names = FileNames(page, page_info.files);
  ASSERT_FALSE(examples.empty());
  ASSERT_FALSE(names.empty());

  // The sandbox stands for the examples' /srv/bbs/c. As root the program
  // runs as nobody, who may not write /, so nothing of an example can land
  // outside the sandbox unseen.
  ScopedTempDir dir;
  const std::string drive = dir / "c";
  WriteFile(drive + "/PB/FILECFG.PRO", EncodeAreaFile(kPageAreas));
  const std::string binary = dir / ("bin/" + std::string(page_info.program));
  fs::create_directories(dir / "bin");
  fs::copy_file(page_info.build->binary, binary);
  // The directories the examples' texts name (ProBoard's, JFreq's, a
  // list's) stand on the BBS's drive C: as the texts say.
  for (const Example& example : examples) {
    const std::regex dos_path("C:((\\\\[A-Za-z0-9_]+)+)(\\.[A-Za-z]+)?");
    for (auto it = std::sregex_iterator(example.text.begin(), example.text.end(), dos_path);
         it != std::sregex_iterator(); ++it) {
      std::string path = (*it)[1].str();
      if ((*it)[3].matched) path = path.substr(0, path.rfind('\\'));
      fs::create_directories(drive + std::regex_replace(path, std::regex("\\\\"), "/"));
    }
  }
  std::set<std::string> written_names;  // what the runs wrote, as the pages name files
  for (const bool old_files : {false, true}) {
    SCOPED_TRACE(old_files ? "over old lists and backups" : "where no list was yet");
    Env exported;
    std::string cwd = dir.path();
    for (std::size_t n = 0; n < examples.size(); ++n) {
      const Example& example = examples[n];
      for (const std::string& line : example.commands) {
        std::vector<std::string> words;
        for (std::string word : Words(line))
          words.push_back(std::regex_replace(word, std::regex("/srv/bbs/c"), drive));
        if (words.empty()) continue;
        if (words[0] == "cd") {
          cwd = words.at(1);
          continue;
        }
        Env env = exported;
        std::size_t at = words[0] == "export" ? 1 : 0;
        for (; at < words.size() && words[at].find('=') != std::string::npos &&
               words[at][0] != '/' && words[at][0] != '-';
             ++at)
          (words[0] == "export" ? exported : env)[words[at].substr(0, words[at].find('='))] =
              words[at].substr(words[at].find('=') + 1);
        if (words[0] == "export") continue;
        for (const auto& [name, value] : exported) env.emplace(name, value);
        SCOPED_TRACE("example " + std::to_string(n + 1) + ": " + line);
        ASSERT_LT(at, words.size());
        ASSERT_EQ(words[at], page_info.program) << "an example runs another program";
        const std::vector<std::string> args(words.begin() + static_cast<long>(at) + 1, words.end());
        const model::CommandLine asked = model::CommandLineOf(args);
        const Target target = static_cast<Target>(asked.request);

        // The files the run may use, by the FILES section's names.
        const bool jfreq = target == Target::kJfreq;
        const std::string list =
            HostOf(jfreq ? env["JFREQ"] + "\\JFFC.CTL" : asked.list, env, cwd);
        const std::string second = HostOf("\\REQ_CD.LST", env, cwd);
        const std::string backup =
            jfreq ? HostOf(env["JFREQ"] + "\\JFFC.BAK", env, cwd) : cwd + "/request.bak";
        // Only files in the sandbox: a name the example's variables leave
        // outside it would be the machine's own.
        const auto inside = [&](const std::string& path) {
          return path.rfind(dir.path() + "/", 0) == 0;
        };
        ASSERT_TRUE(inside(list)) << "the list would be " << list << ", outside the BBS's drive";
        ASSERT_TRUE(target != Target::kXor || inside(second))
            << "XOR's second list would be " << second << ", outside the BBS's drive";
        ASSERT_TRUE(!asked.backups || inside(backup))
            << "the backup would be " << backup << ", outside the BBS's drive";
        for (const std::string& path : {list, second, backup})
          if (inside(path)) fs::remove(path);
        if (old_files) {
          WriteFile(list, "OLD MAIN LIST\n");
          if (target == Target::kXor) WriteFile(second, "OLD SECOND LIST\n");
          WriteFile(backup, "OLDER BACKUP\n");
        }
        for (const std::string& sub : {drive, drive + "/PB"}) ::chmod(sub.c_str(), 0777);
        for (auto it = fs::recursive_directory_iterator(dir.path());
             it != fs::recursive_directory_iterator(); ++it)
          ::chmod(it->path().c_str(), it->is_directory() ? 0777 : 0666);
        ::chmod(dir.path().c_str(), 0755);
        ::chmod(binary.c_str(), 0755);
        const std::map<std::string, std::string> before = FilesBelow(dir.path());
        const auto rel = [&](const std::string& path) { return path.substr(dir.path().size() + 1); };

        cli::RunOptions options;
        options.binary = binary;
        options.args = args;
        options.env.assign(env.begin(), env.end());
        options.cwd = cwd;
        options.as_unprivileged_user = true;
        const cli::RunResult result = cli::Run(options);
        ASSERT_TRUE(EndedWith(result, 0)) << "the example does not complete";

        // The lists the switches ask for, with the areas each takes; the
        // backup of an old main list unless /F; nothing else changed.
        const model::Expected lists = model::Expect(kPageAreas, {target, asked.nivel, asked.levels});
        std::map<std::string, std::string> want = before;
        want[rel(list)] = lists.main;
        if (target == Target::kXor) want[rel(second)] = lists.second;
        if (asked.backups && old_files) want[rel(backup)] = "OLD MAIN LIST\n";
        if (asked.backups && !old_files && jfreq) want.erase(rel(backup));
        const std::map<std::string, std::string> after = FilesBelow(dir.path());
        for (const auto& [path, bytes] : want) {
          const auto got = after.find(path);
          EXPECT_TRUE(got != after.end() && got->second == bytes)
              << path << (got == after.end() ? " is missing" : " holds " + got->second);
        }
        for (const auto& [path, bytes] : after)
          EXPECT_TRUE(want.count(path)) << path << " was written, and nothing says so";
        for (const auto& [path, bytes] : after)
          if (!before.count(path) || before.at(path) != bytes)
            written_names.insert(Upper(fs::path(path).filename().string()));
        if (!old_files) continue;
        // Every file the example's own text names was written.
        const std::regex named("[A-Za-z_:\\\\]*[A-Za-z_]+\\.(LST|CTL|BAK|bak)");
        for (auto it = std::sregex_iterator(example.text.begin(), example.text.end(), named);
             it != std::sregex_iterator(); ++it) {
          std::string name = it->str();
          name = name.substr(name.find_last_of("\\:") == std::string::npos
                                 ? 0
                                 : name.find_last_of("\\:") + 1);
          bool found = false;
          for (const auto& [path, bytes] : after)
            found = found || (Upper(fs::path(path).filename().string()) == Upper(name) &&
                               (!before.count(path) || before.at(path) != bytes));
          EXPECT_TRUE(found) << "the example says it writes " << it->str() << ": not written";
        }
      }
    }
  }
  // Every list and backup of the FILES section is written by some example.
  for (std::string name : names) {
    if (name.find("FILECFG.PRO") != std::string::npos) continue;
    name = Upper(name.substr(name.find_last_of('\\') == std::string::npos
                                 ? 0
                                 : name.find_last_of('\\') + 1));
    EXPECT_TRUE(written_names.count(name)) << "no example writes " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ManualPage,
    ::testing::Values(Page{"man1/zarlo-en.1", "zarlo-en", &kEnglish, "EXAMPLES", "FILES"},
                      Page{"man1/zarlo.1", "zarlo", &kSpanish, "EXAMPLES", "FILES"},
                      Page{"es/man1/zarlo.1", "zarlo", &kSpanish, "EJEMPLOS", "FICHEROS"}),
    [](const auto& info) {
      return std::string(info.index == 0 ? "EnglishPageOfZarloEn"
                         : info.index == 1 ? "EnglishPageOfZarlo"
                                           : "SpanishPageOfZarlo");
    });

}  // namespace
