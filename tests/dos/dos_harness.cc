#include "dos_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "harness_internal.h"
#include "test_util.h"

extern char** environ;

namespace dos_harness {

namespace fs = std::filesystem;

namespace detail {

// Harness file names are 8.3: "K" and the case's number, then the run's.
std::string CaseName(std::size_t index) {
  char name[24];
  std::snprintf(name, sizeof name, "K%04zu", index % 10000);
  return name;
}

namespace {

std::string RunName(std::size_t index, std::size_t run) {
  return CaseName(index) + static_cast<char>('0' + run);
}

}  // namespace

// A batch file's lines end in CR LF.
std::string BatchText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

namespace {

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

// The launcher, a .COM of 111 bytes of code followed by its data, which the
// harness fills in per run (offsets in the file; add 100h for memory):
//   80h  EXEC parameter block: environment 0 (the parent's), the command
//        tail at CS:240h, the FCBs at CS:5Ch and CS:6Ch
//   90h  action: 0 none, 1 close the handle, 2 the handle to a new file
//   91h  the handle
//   A0h  the program's path, NUL-terminated (80 bytes)
//   F0h  the file for action 2, NUL-terminated (80 bytes)
//   140h the command tail: its length, the text, CR
// It keeps 1 KB of memory (stack at 3F0h), does the action, runs the
// program (INT 21h AX=4B00h) and ends with its status (AH=4Dh), or with
// 255 when the program could not be started. Assembled from:
//   mov sp,3F0h; mov ax,4A00h; mov bx,40h; int 21h
//   mov al,[190h]; mov bl,[191h]; xor bh,bh
//   cmp al,1; jne L1; mov ah,3Eh; int 21h; jmp L2
//   L1: cmp al,2; jne L2; mov si,bx; mov ax,3C00h; xor cx,cx; mov dx,1F0h
//       int 21h; jc L3; mov bx,ax; mov cx,si; mov ah,46h; int 21h
//       mov ah,3Eh; int 21h
//   L2: mov [184h],cs; mov [188h],cs; mov [18Ch],cs
//       mov ax,4B00h; mov dx,1A0h; mov bx,180h; int 21h
//       mov dx,cs; mov ds,dx; mov es,dx; cli; mov ss,dx; mov sp,3F0h; sti
//       jc L3; mov ah,4Dh; int 21h; mov ah,4Ch; int 21h
//   L3: mov ax,4CFFh; int 21h
constexpr unsigned char kLauncherCode[] = {
    0xbc, 0xf0, 0x03, 0xb8, 0x00, 0x4a, 0xbb, 0x40, 0x00, 0xcd, 0x21, 0xa0, 0x90, 0x01, 0x8a,
    0x1e, 0x91, 0x01, 0x30, 0xff, 0x3c, 0x01, 0x75, 0x06, 0xb4, 0x3e, 0xcd, 0x21, 0xeb, 0x1e,
    0x3c, 0x02, 0x75, 0x1a, 0x89, 0xde, 0xb8, 0x00, 0x3c, 0x31, 0xc9, 0xba, 0xf0, 0x01, 0xcd,
    0x21, 0x72, 0x3a, 0x89, 0xc3, 0x89, 0xf1, 0xb4, 0x46, 0xcd, 0x21, 0xb4, 0x3e, 0xcd, 0x21,
    0x8c, 0x0e, 0x84, 0x01, 0x8c, 0x0e, 0x88, 0x01, 0x8c, 0x0e, 0x8c, 0x01, 0xb8, 0x00, 0x4b,
    0xba, 0xa0, 0x01, 0xbb, 0x80, 0x01, 0xcd, 0x21, 0x8c, 0xca, 0x8e, 0xda, 0x8e, 0xc2, 0xfa,
    0x8e, 0xd2, 0xbc, 0xf0, 0x03, 0xfb, 0x72, 0x08, 0xb4, 0x4d, 0xcd, 0x21, 0xb4, 0x4c, 0xcd,
    0x21, 0xb8, 0xff, 0x4c, 0xcd, 0x21};

}  // namespace

void Put16(std::string& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

namespace {

std::string Launcher(const Run& run, const std::string& program, const std::string& err_file) {
  std::string bytes(0x1C2, '\0');
  bytes.replace(0, sizeof kLauncherCode,
                std::string(reinterpret_cast<const char*>(kLauncherCode), sizeof kLauncherCode));
  Put16(bytes, 0x82, 0x240);
  Put16(bytes, 0x86, 0x5C);
  Put16(bytes, 0x8A, 0x6C);
  if (run.err_to_file) {
    bytes[0x90] = 2;
    bytes[0x91] = 2;
  } else if (run.closed_handle >= 0) {
    bytes[0x90] = 1;
    bytes[0x91] = static_cast<char>(run.closed_handle);
  }
  const std::string tail = run.args.empty() ? std::string() : " " + run.args;
  std::string raw = run.raw_tail;
  if (raw.empty()) raw = std::string(1, static_cast<char>(tail.size())) + tail + "\r";
  if (program.size() >= 80 || err_file.size() >= 80 || (run.raw_tail.empty() && tail.size() > 126) ||
      raw.size() > bytes.size() - 0x140)
    throw std::runtime_error("launcher: path or tail too long");
  bytes.replace(0xA0, program.size(), program);
  bytes.replace(0xF0, err_file.size(), err_file);
  bytes.replace(0x140, raw.size(), raw);
  return bytes;
}

// "X:\" in `text` as the programs' directory of `layout`.
void ProgramsDirectory(std::string& text, const Layout& layout) {
  for (std::size_t at = 0; (at = text.find("X:\\", at)) != std::string::npos; at += layout.programs.size())
    text.replace(at, 3, layout.programs);
}

}  // namespace

// The case's batch. Launchers it needs are added to `extra` by name.
std::string CaseBatch(std::size_t index, const Setup& setup, const Layout& layout,
                      const std::string& c_dir, const std::string& f_dir, const std::string& image,
                      std::map<std::string, std::string>& extra) {
  std::vector<std::string> lines = {"@echo off"};
  if (layout.dosbox) {
    lines.insert(lines.end(), {"Z:", "mount -u c >NUL", "mount c " + c_dir + " >NUL"});
    if (setup.drive_f)
      lines.push_back("mount f " + f_dir + (setup.drive_f_cdrom ? " -t cdrom" : "") + " >NUL");
    if (setup.floppy) lines.push_back("imgmount e " + image + " -t floppy >NUL");
  } else {
    lines.push_back("del C:\\RUN.BAT");  // C: holds the case's files only
  }
  for (const char* name : {"PB", "PROBOARD", "JFREQ", "ZARLO_USAGE"})
    lines.push_back(std::string("set ") + name + "=");
  for (const auto& [name, value] : setup.env) lines.push_back("set " + name + "=" + value);
  lines.push_back(setup.cwd.substr(0, 2));
  lines.push_back("cd " + (setup.cwd.size() > 2 ? setup.cwd.substr(2) : std::string("\\")));
  for (std::size_t run = 0; run < setup.runs.size(); ++run) {
    Run r = setup.runs[run];
    // "X:\" in the arguments and the commands around the run is the
    // programs' directory on either machine.
    ProgramsDirectory(r.args, layout);
    for (std::string& line : r.before) ProgramsDirectory(line, layout);
    for (std::string& line : r.after) ProgramsDirectory(line, layout);
    const std::string name = layout.results + RunName(index, run);
    for (const auto& [variable, value] : r.env) lines.push_back("set " + variable + "=" + value);
    if (!r.keep_screen) lines.push_back("cls");
    if (r.usage_report) lines.push_back("set ZARLO_USAGE=" + name + ".USE");
    for (const std::string& line : r.before) lines.push_back(line);
    std::string command;
    if (r.launcher || r.closed_handle >= 0 || r.err_to_file) {
      extra[RunName(index, run) + ".COM"] =
          Launcher(r, layout.programs + r.program, r.err_to_file ? name + ".ERR" : std::string());
      command = name + ".COM";
    } else {
      command = layout.programs + r.program + (r.args.empty() ? "" : " " + r.args);
    }
    if (!r.to_screen) command += " >" + (r.out_path.empty() ? name + ".OUT" : r.out_path);
    lines.push_back(command);
    AppendStatusChain(lines, run, name + ".ST");
    lines.insert(lines.end(), r.after.begin(), r.after.end());
    lines.push_back(layout.programs + "SCRDUMP.COM " + name + ".SCR");
    if (r.usage_report) lines.push_back("set ZARLO_USAGE=");
  }
  if (layout.dosbox) {
    lines.push_back("Z:");
    if (setup.floppy) lines.push_back("mount -u e >NUL");
    if (setup.drive_f) lines.push_back("mount -u f >NUL");
  }
  lines.push_back("echo end >" + layout.results + CaseName(index) + ".END");
  return BatchText(lines);
}

namespace {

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

}  // namespace

// The environment of the tools the harness starts: dates in UTC, so that a
// file's time means the same to DOS, DOSBox, mtools and the checks.
std::vector<std::string> ToolEnvironment(const std::string& home) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.rfind("TZ=", 0) == 0 || text.rfind("HOME=", 0) == 0) continue;
    env.push_back(text);
  }
  env.push_back("TZ=UTC");
  env.push_back("HOME=" + home);
  env.push_back("MTOOLS_SKIP_CHECK=1");
  env.push_back("SDL_VIDEODRIVER=dummy");
  env.push_back("SDL_AUDIODRIVER=dummy");
  return env;
}

// Starts `argv` in `cwd` with stdin from /dev/null (or `stdin_fd`), stdout
// and stderr to `log` (or `stdout_fd`). The strings are prepared before the fork, so
// that the child only calls async-signal-safe functions.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& log, int stdin_fd, int stdout_fd, const std::string& cwd) {
  std::vector<char*> args, envp;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // An emulator ends with the suite, even one killed alone (SIGTERM, so
    // that timeout(1) passes it on to DOSBox).
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(stdin_fd >= 0 ? stdin_fd : null, 0);
    ::dup2(stdout_fd >= 0 ? stdout_fd : log_fd, 1);
    ::dup2(log_fd, 2);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  if (log_fd >= 0) ::close(log_fd);
  if (null >= 0) ::close(null);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Runs a tool to its end; throws when it fails, with its output.
void Tool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& log) {
  const std::size_t before = ReadFile(log).size();
  const int status = Wait(Spawn(argv, env, log));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  std::string command;
  for (const std::string& arg : argv) command += " " + arg;
  throw std::runtime_error("failed:" + command + "\n" + ReadFile(log).substr(before));
}

namespace {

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

void SetTime(const std::string& path, std::time_t when) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

// A case's files as the set-up gives them, below `dir`.
void WriteTree(const Setup& setup, const std::string& dir) {
  fs::create_directories(dir);
  for (const std::string& sub : setup.directories) fs::create_directories(dir + "/" + sub);
  if (setup.cwd.size() > 3 && setup.cwd.compare(0, 3, "C:\\") == 0) {
    std::string sub = setup.cwd.substr(3);
    std::replace(sub.begin(), sub.end(), '\\', '/');
    fs::create_directories(dir + "/" + sub);
  }
  for (const auto& [path, bytes] : setup.files) WriteFile(dir + "/" + path, bytes);
  for (const auto& [path, when] : setup.times) SetTime(dir + "/" + path, when);
}

void ReadResults(const std::string& y, std::size_t index, std::size_t runs, Outcome& outcome) {
  outcome.finished = PathExists(y + "/" + CaseName(index) + ".END");
  for (std::size_t run = 0; run < runs; ++run) {
    RunResult result;
    const std::string name = y + "/" + RunName(index, run);
    result.finished = PathExists(name + ".ST");
    const std::string status = Trimmed(ReadFile(name + ".ST"));
    if (!status.empty()) result.status = std::stoi(status);
    result.out = ReadFile(name + ".OUT");
    result.err = ReadFile(name + ".ERR");
    result.screen.cells = ReadFile(name + ".SCR");
    result.usage = ReadFile(name + ".USE");
    outcome.runs.push_back(result);
  }
}

}  // namespace detail

using namespace detail;

namespace {

// ---------------------------------------------------------------------------
// DOSBox.

void RunDosbox(const std::vector<Case>& cases, const std::vector<std::size_t>& chosen,
               const Options& options, const std::string& root, const std::string& bin,
               std::vector<Outcome>& outcomes) {
  const std::string y = root + "/y", home = root + "/home";
  for (const std::string& dir : {y, root + "/c", root + "/f", root + "/e"}) fs::create_directories(dir);
  const Layout layout{"X:\\", "Y:\\", true};
  std::vector<std::size_t> run_counts(cases.size());
  std::vector<std::string> images(cases.size());
  for (const std::size_t i : chosen) {
    Setup setup;
    cases[i].prepare(setup);
    Outcome& outcome = outcomes[i];
    outcome.c_dir = root + "/c/" + CaseName(i);
    WriteTree(setup, outcome.c_dir);
    if (setup.floppy) {
      images[i] = root + "/e/" + CaseName(i) + ".IMG";
      WriteFile(images[i], *setup.floppy);
    }
    if (setup.drive_f) {
      outcome.f_dir = root + "/f/" + CaseName(i);
      fs::create_directories(outcome.f_dir);
      for (const auto& [path, bytes] : *setup.drive_f) WriteFile(outcome.f_dir + "/" + path, bytes);
    }
    if (setup.runs.empty()) throw std::runtime_error(cases[i].label + ": no run");
    for (const Run& run : setup.runs)
      if (!run.ctrl_c_on.empty()) throw std::runtime_error(cases[i].label + ": Ctrl-C needs FreeDOS");
    if (setup.runs.size() > 9) throw std::runtime_error(cases[i].label + ": too many runs");
    run_counts[i] = setup.runs.size();
    std::map<std::string, std::string> extra;
    WriteFile(y + "/" + CaseName(i) + ".BAT",
              CaseBatch(i, setup, layout, outcome.c_dir, outcome.f_dir, images[i], extra));
    for (const auto& [name, bytes] : extra) WriteFile(y + "/" + name, bytes);
  }

  // The DOSBox instances, each with its share of the cases.
  const int instances = std::max(1, std::min<int>(options.instances, static_cast<int>(chosen.size())));
  const std::vector<std::string> env = ToolEnvironment(home);
  std::vector<pid_t> pids;
  std::vector<std::string> logs;
  std::vector<int> instance_of(cases.size());
  for (int instance = 0; instance < instances; ++instance) {
    std::vector<std::size_t> share;
    for (std::size_t at = static_cast<std::size_t>(instance); at < chosen.size();
         at += static_cast<std::size_t>(instances)) {
      share.push_back(chosen[at]);
      instance_of[chosen[at]] = instance;
    }
    const std::string conf = root + "/dosbox" + std::to_string(instance) + ".conf";
    WriteFile(conf, Conf(bin, y, instance, share));
    logs.push_back(root + "/dosbox" + std::to_string(instance) + ".log");
    pids.push_back(Spawn({"timeout", "-k", "5", std::to_string(options.timeout_seconds), options.dosbox,
                          "-conf", conf},
                         env, logs.back()));
  }
  std::vector<int> statuses;
  for (const pid_t pid : pids) statuses.push_back(Wait(pid));

  for (const std::size_t i : chosen) {
    Outcome& outcome = outcomes[i];
    const int instance = instance_of[i];
    ReadResults(y, i, run_counts[i], outcome);
    outcome.log = ReadFile(logs[static_cast<std::size_t>(instance)]) + "\nDOSBox's wait status " +
                  std::to_string(statuses[static_cast<std::size_t>(instance)]);
    if (!images[i].empty()) outcome.floppy = ReadFile(images[i]);
  }
}

std::vector<CaseAdder>& Adders() {
  static std::vector<CaseAdder> adders;
  return adders;
}

}  // namespace

const char* BackendName(Backend backend) { return backend == Backend::kDosbox ? "DOSBox" : "FreeDOS"; }

Registration::Registration(CaseAdder add) { Adders().push_back(add); }

std::vector<Case> RegisteredCases() {
  std::vector<Case> cases;
  for (const CaseAdder add : Adders()) add(cases);
  return cases;
}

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

std::time_t FileTime(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return -1;
  return info.st_mtime;
}

int RunAll(const std::vector<Case>& cases, const Options& options) {
  // A monitor command to a qemu that has just ended must not end the suite.
  ::signal(SIGPIPE, SIG_IGN);
  ScopedTempDir root;
  const std::string bin = root / "bin";
  fs::create_directories(bin);
  fs::create_directories(root / "home");
  for (const auto& entry : fs::directory_iterator(options.programs)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".COM")
      fs::copy_file(entry.path(), bin + "/" + name);
  }
  if (!PathExists(bin + "/SCRDUMP.COM"))
    throw std::runtime_error("no SCRDUMP.COM in " + options.programs);

  const char* const backend = BackendName(options.backend);
  const Where other = options.backend == Backend::kDosbox ? Where::kFreedosOnly : Where::kDosboxOnly;
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].where == other) {
      if (options.verbose)
        std::printf("ELSEWHERE %s (%s only: %s)\n", cases[i].label.c_str(),
                    BackendName(options.backend == Backend::kDosbox ? Backend::kFreedos : Backend::kDosbox),
                    cases[i].why.c_str());
      continue;
    }
    chosen.push_back(i);
  }

  std::vector<Outcome> outcomes(cases.size());
  for (Outcome& outcome : outcomes) outcome.backend = options.backend;
  if (options.backend == Backend::kDosbox)
    RunDosbox(cases, chosen, options, root.path(), bin, outcomes);
  else
    RunFreedos(cases, chosen, options, root.path(), bin, outcomes);

  int passed = 0, failed = 0;
  for (const std::size_t i : chosen) {
    Outcome& outcome = outcomes[i];
    Check check;
    if (!outcome.finished) {
      const std::size_t tail = outcome.log.size() > 1500 ? outcome.log.size() - 1500 : 0;
      check.Fail(std::string("the case's batch did not finish: ") + backend +
                 " hung or failed; the end of its log:\n" + outcome.log.substr(tail));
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
      if (options.verbose) std::printf("PASS [%s] %s\n", backend, cases[i].label.c_str());
    } else {
      ++failed;
      std::printf("FAIL [%s] %s\n", backend, cases[i].label.c_str());
      for (const std::string& message : check.failures()) std::printf("  %s\n", message.c_str());
      if (!outcome.runs.empty())
        std::printf("  screen after the last run:\n%s", outcome.runs.back().screen.Dump().c_str());
    }
  }
  // ZARLO_DOS_KEEP: a copy of the disks, batches and logs, for a failure.
  if (const char* keep = std::getenv("ZARLO_DOS_KEEP"); keep != nullptr && *keep != '\0') {
    fs::copy(root.path(), keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::printf("the machines' files are in %s\n", keep);
  }
  std::printf("%s: %d passed, %d failed\n", backend, passed, failed);
  std::fflush(stdout);
  return failed;
}

}  // namespace dos_harness
