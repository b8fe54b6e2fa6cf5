#include "dos_harness.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "test_util.h"

namespace dos_harness {
namespace {

namespace fs = std::filesystem;

constexpr int kScreenBytes = 80 * 25 * 2;

// Harness file names are 8.3: "K" and the case's number, then the run's.
std::string CaseName(std::size_t index) {
  char name[24];
  std::snprintf(name, sizeof name, "K%04zu", index % 10000);
  return name;
}

std::string RunName(std::size_t index, std::size_t run) {
  return CaseName(index) + static_cast<char>('0' + run);
}

// A batch file's lines end in CR LF.
std::string BatchText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The IF ERRORLEVEL chain that writes the status of the program just run:
// "IF ERRORLEVEL n" holds for every status of n or more, so the test goes
// from the top down. Labels are kept within DOS's eight characters.
void AppendStatusChain(std::vector<std::string>& lines, std::size_t run, const std::string& file) {
  const std::string prefix = "R" + std::to_string(run) + "S";
  std::vector<int> levels = {255, 16};
  for (int level = 15; level >= 1; --level) levels.push_back(level);
  for (const int level : levels)
    lines.push_back("if errorlevel " + std::to_string(level) + " goto " + prefix +
                    std::to_string(level));
  lines.push_back("echo 0 >" + file);
  lines.push_back("goto " + prefix + "OK");
  for (const int level : levels) {
    lines.push_back(":" + prefix + std::to_string(level));
    lines.push_back("echo " + std::to_string(level) + " >" + file);
    lines.push_back("goto " + prefix + "OK");
  }
  lines.push_back(":" + prefix + "OK");
}

std::string CaseBatch(std::size_t index, const Setup& setup, const std::string& c_dir,
                      const std::string& f_dir, const std::string& image) {
  std::vector<std::string> lines = {"@echo off", "Z:", "mount -u c >NUL",
                                    "mount c " + c_dir + " >NUL"};
  if (setup.drive_f)
    lines.push_back("mount f " + f_dir + (setup.drive_f_cdrom ? " -t cdrom" : "") + " >NUL");
  if (setup.floppy) lines.push_back("imgmount e " + image + " -t floppy >NUL");
  for (const char* name : {"PB", "PROBOARD", "JFREQ", "ZARLO_USAGE"})
    lines.push_back(std::string("set ") + name + "=");
  for (const auto& [name, value] : setup.env) lines.push_back("set " + name + "=" + value);
  lines.push_back(setup.cwd.substr(0, 2));
  lines.push_back("cd " + (setup.cwd.size() > 2 ? setup.cwd.substr(2) : std::string("\\")));
  for (std::size_t run = 0; run < setup.runs.size(); ++run) {
    const Run& r = setup.runs[run];
    const std::string name = "Y:\\" + RunName(index, run);
    for (const auto& [variable, value] : r.env) lines.push_back("set " + variable + "=" + value);
    if (!r.keep_screen) lines.push_back("cls");
    if (r.usage_report) lines.push_back("set ZARLO_USAGE=" + name + ".USE");
    std::string command = "X:\\" + r.program + (r.args.empty() ? "" : " " + r.args);
    if (!r.to_screen) command += " >" + (r.out_path.empty() ? name + ".OUT" : r.out_path);
    lines.insert(lines.end(), r.before.begin(), r.before.end());
    lines.push_back(command);
    AppendStatusChain(lines, run, name + ".ST");
    lines.insert(lines.end(), r.after.begin(), r.after.end());
    lines.push_back("X:\\SCRDUMP.COM " + name + ".SCR");
    if (r.usage_report) lines.push_back("set ZARLO_USAGE=");
  }
  lines.push_back("Z:");
  if (setup.floppy) lines.push_back("mount -u e >NUL");
  if (setup.drive_f) lines.push_back("mount -u f >NUL");
  lines.push_back("echo end >Y:\\" + CaseName(index) + ".END");
  return BatchText(lines);
}

// DOSBox keeps its [autoexec] in a few KB: the cases of an instance are
// called from a batch file of their own, "I" and the instance's number.
std::string Conf(const std::string& bin, const std::string& y, int instance,
                 const std::vector<std::size_t>& cases) {
  std::string conf =
      "[sdl]\noutput=surface\n[render]\nframeskip=0\n[cpu]\ncycles=max\n"
      "[mixer]\nnosound=true\n[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
      "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n[midi]\nmpu401=none\n"
      "[dos]\nems=false\nxms=true\numb=true\n[autoexec]\n@echo off\n";
  conf += "mount x " + bin + " >NUL\n";
  conf += "mount y " + y + " >NUL\n";
  std::vector<std::string> calls;
  for (const std::size_t index : cases) calls.push_back("call Y:\\" + CaseName(index) + ".BAT");
  const std::string batch = "I" + std::to_string(instance) + ".BAT";
  WriteFile(y + "/" + batch, BatchText(calls));
  conf += "call Y:\\" + batch + "\n";
  conf += "exit\n";
  return conf;
}

// Starts DOSBox on `conf` under timeout(1), its output to `log`.
pid_t StartDosbox(const Options& options, const std::string& conf, const std::string& log,
                  const std::string& home) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid > 0) return pid;
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int null = ::open("/dev/null", O_RDONLY);
  if (fd >= 0) {
    ::dup2(fd, 1);
    ::dup2(fd, 2);
  }
  if (null >= 0) ::dup2(null, 0);
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  // DOSBox writes its own settings file below $HOME on its first start.
  ::setenv("HOME", home.c_str(), 1);
  const std::string seconds = std::to_string(options.timeout_seconds);
  ::execlp("timeout", "timeout", "-k", "5", seconds.c_str(), options.dosbox.c_str(), "-conf",
           conf.c_str(), static_cast<char*>(nullptr));
  ::_exit(127);
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text;
}

// "\n" as "\\n" and other control bytes as "\\xNN", for failure messages.
std::string Visible(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

std::string Screen::Row(int row) const {
  if (cells.size() != kScreenBytes || row < 0 || row >= 25) return std::string();
  std::string text;
  for (int column = 0; column < 80; ++column) text += cells[(row * 80 + column) * 2];
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

unsigned char Screen::Attribute(int row, int column) const {
  if (cells.size() != kScreenBytes || row < 0 || row >= 25 || column < 0 || column >= 80) return 0;
  return static_cast<unsigned char>(cells[(row * 80 + column) * 2 + 1]);
}

int Screen::Find(const std::string& text) const {
  for (int row = 0; row < 25; ++row)
    if (Row(row).find(text) != std::string::npos) return row;
  return -1;
}

std::string Screen::Dump() const {
  if (cells.size() != kScreenBytes) return "(no screen)\n";
  std::string dump;
  for (int row = 0; row < 25; ++row) {
    char number[8];
    std::snprintf(number, sizeof number, "%2d|", row);
    dump += number + Visible(Row(row)) + "\n";
  }
  return dump;
}

void Check::Equal(const std::string& actual, const std::string& expected, const std::string& what) {
  if (actual == expected) return;
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  Fail(what + " differs at byte " + std::to_string(at) + "\n--- expected:\n" + Visible(expected) +
       "\n--- actual:\n" + Visible(actual));
}

void Check::Equal(long actual, long expected, const std::string& what) {
  if (actual != expected)
    Fail(what + ": expected " + std::to_string(expected) + ", got " + std::to_string(actual));
}

std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int RunAll(const std::vector<Case>& cases, const Options& options) {
  ScopedTempDir root;
  const std::string bin = root / "bin", y = root / "y", home = root / "home";
  for (const std::string& dir : {bin, y, home, root / "c", root / "f", root / "e"})
    fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(options.programs)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".COM")
      fs::copy_file(entry.path(), bin + "/" + name);
  }
  if (!PathExists(bin + "/SCRDUMP.COM"))
    throw std::runtime_error("no SCRDUMP.COM in " + options.programs);

  // Every case's files and batch.
  std::vector<Outcome> outcomes(cases.size());
  std::vector<std::size_t> run_counts(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Setup setup;
    cases[i].prepare(setup);
    Outcome& outcome = outcomes[i];
    outcome.c_dir = root / ("c/" + CaseName(i));
    fs::create_directories(outcome.c_dir);
    for (const std::string& dir : setup.directories) fs::create_directories(outcome.c_dir + "/" + dir);
    if (setup.cwd.size() > 3 && setup.cwd.compare(0, 3, "C:\\") == 0) {
      std::string dir = setup.cwd.substr(3);
      std::replace(dir.begin(), dir.end(), '\\', '/');
      fs::create_directories(outcome.c_dir + "/" + dir);
    }
    for (const auto& [path, bytes] : setup.files) WriteFile(outcome.c_dir + "/" + path, bytes);
    std::string image;
    if (setup.floppy) {
      image = root / ("e/" + CaseName(i) + ".IMG");
      WriteFile(image, *setup.floppy);
    }
    if (setup.drive_f) {
      outcome.f_dir = root / ("f/" + CaseName(i));
      fs::create_directories(outcome.f_dir);
      for (const auto& [path, bytes] : *setup.drive_f) WriteFile(outcome.f_dir + "/" + path, bytes);
    }
    if (setup.runs.empty()) throw std::runtime_error(cases[i].label + ": no run");
    for (const Run& run : setup.runs)
      if (!PathExists(bin + "/" + run.program))
        throw std::runtime_error("no " + run.program + " in " + options.programs);
    if (setup.runs.size() > 9) throw std::runtime_error(cases[i].label + ": too many runs");
    run_counts[i] = setup.runs.size();
    WriteFile(y + "/" + CaseName(i) + ".BAT", CaseBatch(i, setup, outcome.c_dir, outcome.f_dir, image));
    if (setup.floppy) outcome.floppy = image;  // path for now; bytes after the run
  }

  // The DOSBox instances, each with its share of the cases.
  const int instances = std::max(1, std::min<int>(options.instances, static_cast<int>(cases.size())));
  std::vector<pid_t> pids;
  std::vector<std::string> logs;
  for (int instance = 0; instance < instances; ++instance) {
    std::vector<std::size_t> share;
    for (std::size_t i = static_cast<std::size_t>(instance); i < cases.size();
         i += static_cast<std::size_t>(instances))
      share.push_back(i);
    const std::string conf = root / ("dosbox" + std::to_string(instance) + ".conf");
    WriteFile(conf, Conf(bin, y, instance, share));
    logs.push_back(root / ("dosbox" + std::to_string(instance) + ".log"));
    pids.push_back(StartDosbox(options, conf, logs.back(), home));
  }
  std::vector<int> statuses;
  for (const pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    statuses.push_back(status);
  }

  int passed = 0, failed = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Outcome& outcome = outcomes[i];
    const int instance = static_cast<int>(i % static_cast<std::size_t>(instances));
    outcome.log = ReadFile(logs[static_cast<std::size_t>(instance)]);
    outcome.finished = PathExists(y + "/" + CaseName(i) + ".END");
    for (std::size_t run = 0; run < run_counts[i]; ++run) {
      RunResult result;
      const std::string name = y + "/" + RunName(i, run);
      result.finished = PathExists(name + ".ST");
      const std::string status = Trimmed(ReadFile(name + ".ST"));
      if (!status.empty()) result.status = std::stoi(status);
      result.out = ReadFile(name + ".OUT");
      result.screen.cells = ReadFile(name + ".SCR");
      result.usage = ReadFile(name + ".USE");
      outcome.runs.push_back(result);
    }
    if (outcome.floppy) outcome.floppy = ReadFile(*outcome.floppy);

    Check check;
    if (!outcome.finished) {
      const int status = statuses[static_cast<std::size_t>(instance)];
      const std::size_t tail = outcome.log.size() > 1500 ? outcome.log.size() - 1500 : 0;
      check.Fail("the case's batch did not finish: DOSBox hung or failed (wait status " +
                 std::to_string(status) + "); the end of its log:\n" + outcome.log.substr(tail));
    } else {
      for (std::size_t run = 0; run < outcome.runs.size(); ++run)
        check.True(outcome.runs[run].status >= 0,
                   "run " + std::to_string(run + 1) + ": no ERRORLEVEL recorded");
      if (check.failures().empty()) {
        try {
          cases[i].check(outcome, check);
        } catch (const std::exception& error) {
          check.Fail(std::string("check stopped: ") + error.what());
        }
      }
    }
    if (check.failures().empty()) {
      ++passed;
      if (options.verbose) std::printf("PASS %s\n", cases[i].label.c_str());
    } else {
      ++failed;
      std::printf("FAIL %s\n", cases[i].label.c_str());
      for (const std::string& message : check.failures()) std::printf("  %s\n", message.c_str());
      if (!outcome.runs.empty()) std::printf("  screen after the last run:\n%s", outcome.runs.back().screen.Dump().c_str());
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  return failed;
}

}  // namespace dos_harness
