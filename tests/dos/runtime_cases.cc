// The DOS runtime and host as a DOS parent meets them: exit statuses over
// their range and the exit hook (RTTEST.COM), the direct console's tabs,
// wrapping and colours (RTTEST.COM and the screen), and the reason of each
// DOS error and each critical error a call can fail with (FAULT.COM), in
// both languages.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "dos_harness.h"
#include "dos_suite.h"
#include "expected_texts.h"
#include "fat_image.h"
#include "test_util.h"

namespace {

using dos_harness::Where;
using namespace dos_suite;

// One check per run; a case holds at most 9 runs, so a longer list of
// runs becomes several cases ("label (1/3)", ...).
struct Trial {
  Run run;
  std::function<void(const RunResult&, Check&)> check;
};

void AddTrials(std::vector<Case>& cases, const std::string& label, std::function<void(Setup&)> base,
               const std::vector<Trial>& trials, Where where, const std::string& why) {
  constexpr std::size_t kRunsPerCase = 9;
  const std::size_t parts = (trials.size() + kRunsPerCase - 1) / kRunsPerCase;
  for (std::size_t part = 0; part < parts; ++part) {
    const std::vector<Trial> chunk(trials.begin() + static_cast<long>(part * kRunsPerCase),
                                   trials.begin() + static_cast<long>(std::min(trials.size(), (part + 1) * kRunsPerCase)));
    cases.push_back({label + " (" + std::to_string(part + 1) + "/" + std::to_string(parts) + ")",
                     [base, chunk](Setup& s) {
                       if (base) base(s);
                       for (const Trial& trial : chunk) s.runs.push_back(trial.run);
                     },
                     [chunk](const Outcome& o, Check& c) {
                       for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i].check(o.runs[i], c);
                     },
                     where, why});
  }
}

Run RttestRun(const std::string& args) {
  Run run;
  run.program = "RTTEST.COM";
  run.args = args;
  return run;
}

// ERRORLEVEL as the harness's IF ERRORLEVEL chain records it: 0..15 and
// 255 exactly, 16 for 16..254.
int Recorded(int status) {
  status &= 0xFF;
  return status <= 16 || status == 255 ? status : 16;
}

// The whole range of exit(): the low byte is DOS's status.
const int kExitStatuses[] = {0, 1, 2, 7, 8, 15, 16, 100, 127, 128, 129, 200, 254, 255, 256, 257, 271, 383, 511};

void AddExitCases(std::vector<Case>& cases) {
  std::vector<Trial> trials;
  for (const int status : kExitStatuses)
    trials.push_back({RttestRun("EXIT " + std::to_string(status)), [status](const RunResult& r, Check& c) {
                        const std::string which = "exit(" + std::to_string(status) + ")";
                        c.Equal(r.status, Recorded(status), which + ": ERRORLEVEL");
                        c.Equal(r.out, "", which + ": standard output");
                      }});
  for (const int status : {6, 254, 0})
    trials.push_back({RttestRun("EXIT " + std::to_string(status) + " HOOK"), [status](const RunResult& r, Check& c) {
                        const std::string which = "exit(" + std::to_string(status) + ") with the hook";
                        c.Equal(r.status, Recorded(status + 1), which + ": ERRORLEVEL (the hook's exit)");
                        c.Equal(r.out, "exit hook\r\n", which + ": standard output (the hook once)");
                      }});
  trials.push_back({RttestRun("NEW"), [](const RunResult& r, Check& c) {
                      c.Equal(r.status, 1, "new beyond the heap: ERRORLEVEL");
                      c.Equal(r.out, "", "new beyond the heap: standard output");
                      c.Equal(r.screen.Row(0), "ZARLO ran out of memory.", "new beyond the heap: the screen");
                    }});
  AddTrials(cases, "RTTEST.COM: ERRORLEVEL of exit(N) over N's range; the exit hook runs once, also when it ends the process",
            nullptr, trials, Where::kDosboxOnly, "the runtime is the same on every DOS");
}

// The direct console as a model: an 80-column screen, the cursor moved on
// by each cell and wrapped at the right edge, a tab as blanks up to the
// next column that is a multiple of 8 (at least one), CR and LF as on DOS.
struct ConsoleModel {
  std::string chars = std::string(80 * 25, ' ');
  std::string attributes = std::string(80 * 25, '\x07');
  std::vector<bool> written = std::vector<bool>(80 * 25, false);
  int row = 0, column = 0;
  unsigned char attribute = 0x07;

  void Cell(char c) {
    chars[static_cast<std::size_t>(row * 80 + column)] = c;
    attributes[static_cast<std::size_t>(row * 80 + column)] = static_cast<char>(attribute);
    written[static_cast<std::size_t>(row * 80 + column)] = true;
    if (++column == 80) column = 0, ++row;
  }
  void Write(const std::string& text) {
    for (const char c : text) {
      if (c == '\r')
        column = 0;
      else if (c == '\n')
        ++row;
      else if (c == '\t')
        do Cell(' '); while (column % 8 != 0);
      else
        Cell(c);
    }
  }
};

struct ConsoleRun {
  int from, count;
  unsigned char attribute;  // in the cell at the cursor when the run starts
};
// Every column 0..79 before a tab, over runs that each fit on the screen
// (lines of 72 'x' and more wrap onto a second row).
const ConsoleRun kConsoleRuns[] = {{0, 22, 0x00}, {22, 22, 0x1E}, {44, 22, 0x70}, {66, 14, 0x07}};

ConsoleModel ModelOf(const ConsoleRun& run) {
  ConsoleModel model;
  // A cell never written may hold 0: then the screen's colours are 07h.
  model.attribute = run.attribute == 0 ? 0x07 : run.attribute;
  model.Write("<\t>\r\n");
  for (int c = run.from; c < run.from + run.count; ++c) {
    if (c % 3 != 2) model.attribute = static_cast<unsigned char>((model.attribute & 0xF0) | (c % 16));
    if (c % 3 != 1) model.attribute = static_cast<unsigned char>((model.attribute & 0x0F) | ((c / 5) % 16) << 4);
    model.Write(std::string(static_cast<std::size_t>(c), 'x') + "\t|\r\n");
  }
  return model;
}

void AddConsoleCases(std::vector<Case>& cases) {
  cases.push_back(
      {"RTTEST.COM: the direct console: a tab after every column 0..79, wrapping, colours and the screen's own",
       [](Setup& s) {
         for (const ConsoleRun& run : kConsoleRuns) {
           s.runs.push_back(RttestRun("CONSOLE " + std::to_string(run.from) + " " + std::to_string(run.count) +
                                      " " + std::to_string(run.attribute)));
           s.runs.back().to_screen = true;
         }
       },
       [](const Outcome& o, Check& c) {
         for (std::size_t i = 0; i < std::size(kConsoleRuns); ++i) {
           const ConsoleModel model = ModelOf(kConsoleRuns[i]);
           const Screen& screen = o.runs[i].screen;
           const std::string which = Which(i);
           c.Equal(o.runs[i].status, 0, which + "ERRORLEVEL");
           if (screen.cells.size() != 4000) {
             c.Fail(which + "no screen");
             continue;
           }
           int wrong = 0;
           for (int row = 0; row < 25 && wrong < 5; ++row) {
             std::string text = model.chars.substr(static_cast<std::size_t>(row * 80), 80);
             while (!text.empty() && text.back() == ' ') text.pop_back();
             if (screen.Row(row) != text) {
               c.Equal(screen.Row(row), text, which + "row " + std::to_string(row));
               ++wrong;
             }
             for (int column = 0; column < 80 && wrong < 5; ++column) {
               const std::size_t at = static_cast<std::size_t>(row * 80 + column);
               if (!model.written[at]) continue;
               if (screen.Attribute(row, column) != static_cast<unsigned char>(model.attributes[at])) {
                 c.Equal(screen.Attribute(row, column), static_cast<unsigned char>(model.attributes[at]),
                         which + "attribute at row " + std::to_string(row) + " column " + std::to_string(column));
                 ++wrong;
               }
             }
           }
           if (wrong > 0) c.Fail(which + "the screen:\n" + screen.Dump());
         }
       },
       Where::kDosboxOnly, "the video BIOS is the emulator's on both machines"});
}

// DOS error codes that FAULT.COM gives the first file call: known ones
// (1Ch is FreeDOS's own code for a full disk) and ones the program has no
// text of its own for.
const int kErrors[] = {0x02, 0x05, 0x07, 0x13, 0x15, 0x1C, 0x1F, 0x20, 0x27, 0x50, 0x53, 0x7F};
// Critical errors (the low byte of DI in the INT 24h handler). The reason
// is DOS's extended error 13h + code; codes above 0Ch leave the call's own
// error (FAULT.COM gives 03h, path not found, as FreeDOS does). A printer
// out of paper (09h) would make 1Ch, FreeDOS's full disk: it reads as an
// I/O error instead, the reason of no code of DOS's.
const int kCritical[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                         0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0F, 0x13};
const char* ReasonOfCritical(const Build& b, int code) {
  if (code == 0x09) return b.dos->other_reason;
  return b.dos->Reason(code <= 0x0C ? 0x13 + code : texts::kPathNotFound);
}

std::string Hex(int code) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", code);
  return text;
}

// The first file call of a run opens FILECFG.PRO: failed there, the reason
// is on the screen after the file's name.
void AddErrorCases(std::vector<Case>& cases, const Build& b) {
  std::vector<Trial> trials;
  for (const auto& [table, count, mode] : {std::tuple{kErrors, std::size(kErrors), 'E'},
                                           std::tuple{kCritical, std::size(kCritical), 'K'}}) {
    for (std::size_t i = 0; i < count; ++i) {
      const int code = table[i];
      Run run = RunOf(b);
      run.program = "FAULT.COM";
      run.args = mode + Hex(code) + " 1 X:\\" + b.program;
      const std::string which = std::string(mode == 'E' ? "error " : "critical error ") + Hex(code) + ": ";
      // FAULT.COM ends the program with 12 where its handler does not answer Fail.
      const std::string status = which + (mode == 'E' ? "ERRORLEVEL" : "ERRORLEVEL (12: not answered Fail)");
      const std::string shown = ScreenLine(
          Format(b.open_error, "C:\\PB\\FILECFG.PRO", mode == 'E' ? b.dos->Reason(code) : ReasonOfCritical(b, code)));
      trials.push_back({run, [which, status, shown](const RunResult& r, Check& c) {
                          c.Equal(r.status, 1, status);
                          c.True(OnScreen(r.screen, shown),
                                 which + "not on the screen: \"" + shown + "\"\n" + r.screen.Dump());
                        }});
    }
  }
  AddTrials(cases, std::string(b.program) + ": FAULT.COM: the reason of each DOS error and each critical error, on the screen",
            [](Setup& s) { Standard(s); }, trials, Where::kBoth, "");
}

// A write that DOS cuts short by one byte (a full disk), at each write to
// a file of the run in turn: the run fails with the disk-full reason and
// leaves every file as it found it, no partial copy or new list behind;
// past the last write the run is complete. The old list takes three
// writes to copy.
void AddShortWriteCases(std::vector<Case>& cases, const Build& b) {
  std::string old_list;
  for (int i = 0; i < 100; ++i) old_list += "D:\\OLD\\AREA" + std::to_string(100 + i) + "\\\n";
  const std::map<std::string, std::string> before = {
      {"PB/FILECFG.PRO", EncodeAreaFile(dos_suite::kSampleAreas)}, {"REQUEST.LST", old_list}, {"WORK/REQUEST.BAK", "older\n"}};
  const std::map<std::string, std::string> after = {
      {"PB/FILECFG.PRO", EncodeAreaFile(dos_suite::kSampleAreas)}, {"REQUEST.LST", Lines(dos_suite::kSampleDirs)},
      {"WORK/REQUEST.BAK", old_list}};
  constexpr int kWalk = 7;
  std::vector<Trial> trials;
  auto fired = std::make_shared<int>(0);
  for (int n = 1; n <= kWalk; ++n) {
    Run run = RunOf(b);
    run.program = "FAULT.COM";
    run.args = "S " + std::to_string(n) + " X:\\" + b.program;
    trials.push_back({run, [&b, n, fired](const RunResult& r, Check& c) {
                        const std::string which = "short write " + std::to_string(n) + ": ";
                        const bool came = r.status < 8;
                        if (came) {
                          ++*fired;
                          c.Equal(r.status, 1, which + "ERRORLEVEL");
                          c.True(OnScreen(r.screen, b.dos->Reason(texts::kDiskFull)),
                                 which + "no \"" + b.dos->Reason(texts::kDiskFull) + "\" on the screen\n" + r.screen.Dump());
                        } else {
                          c.Equal(r.status, 8, which + "ERRORLEVEL of a run past its last write");
                        }
                        if (n == kWalk) c.True(!came, "the run made more writes than the walk tries");
                        if (n == kWalk) c.True(*fired >= 4, "fewer than 4 writes to files: " + std::to_string(*fired));
                      }});
  }
  // One run per case, so that each finds the files as they were.
  for (std::size_t i = 0; i < trials.size(); ++i) {
    const Trial trial = trials[i];
    cases.push_back({std::string(b.program) + ": FAULT.COM: a write cut short by a full disk, at write " +
                         std::to_string(i + 1),
                     [before, trial](Setup& s) {
                       Standard(s);
                       s.files = before;
                       s.runs = {trial.run};
                     },
                     [before, after, trial](const Outcome& o, Check& c) {
                       trial.check(o.runs[0], c);
                       const auto found = FilesBelow(o.c_dir);
                       const auto& expected = o.runs[0].status == 8 ? after : before;
                       if (found != expected)
                         c.Fail("files after the run:\n" + Listed(found) + "expected:\n" + Listed(expected));
                       for (const auto& [name, bytes] : expected)
                         if (found.count(name) != 0) c.Equal(found.at(name), bytes, name);
                     },
                     Where::kBoth, ""});
  }
}

// The backup copy takes over the old list's date and time: FAULT.COM L
// logs each AH=57h call (DOSBox would ignore a set). The copy's one set
// must ask for what the get of the old list gave, its time on the disk.
void AddBackupDateCases(std::vector<Case>& cases, const Build& b) {
  // 2019-06-15 13:45:30 UTC: DOS's time 6DAFh, date 4ECFh.
  constexpr std::time_t kOldTime = 1560606330;
  cases.push_back(
      {std::string(b.program) + ": FAULT.COM: the backup copy is given the old list's date and time",
       [&b](Setup& s) {
         Standard(s);
         s.files["REQUEST.LST"] = "D:\\OLD\\\n";
         s.files["WORK/REQUEST.BAK"] = "older\n";
         s.times["REQUEST.LST"] = kOldTime;
         Run run = RunOf(b);
         run.program = "FAULT.COM";
         run.args = std::string("L 1 X:\\") + b.program;
         s.runs = {run};
       },
       [](const Outcome& o, Check& c) {
         c.Equal(o.runs[0].status, 0, "ERRORLEVEL");
         std::vector<std::string> gets, sets;
         const std::string& out = o.runs[0].out;
         for (std::size_t at = 0; (at = out.find("57 ", at)) != std::string::npos; at += 3) {
           if (at != 0 && out[at - 1] != '\n') continue;
           const std::string fields = out.substr(at + 3, 17);  // "AL BX CX DX" less "57 "
           (fields.compare(0, 2, "01") == 0 ? sets : gets).push_back(fields.substr(8));
         }
         c.Equal(static_cast<long>(sets.size()), 1, "date and time sets (the backup copy's)\n" + out);
         c.True(std::find(gets.begin(), gets.end(), "6DAF 4ECF") != gets.end(),
                "no get gave the old list's time 6DAFh and date 4ECFh\n" + out);
         if (sets.size() == 1) c.Equal(sets[0], "6DAF 4ECF", "the time and date set on the copy");
         c.Equal(Read(o, "WORK/REQUEST.BAK"), "D:\\OLD\\\n", "REQUEST.BAK");
       },
       Where::kBoth});
}

// A parent that closed handle 0, 1 or 2 (FAULT.COM H, which also refuses
// writes to a handle opened read-only, as FreeDOS does): the run is
// complete, its list written, the other standard streams as always.
void AddClosedHandleCases(std::vector<Case>& cases, const Build& b) {
  std::vector<Trial> trials;
  for (const int handle : {0, 1, 2}) {
    Run run = RunOf(b);
    run.program = "FAULT.COM";
    run.args = "H " + std::to_string(handle) + " X:\\" + b.program + (handle == 2 ? " /A=\\TWO.LST" : "");
    trials.push_back({run, [&b, handle](const RunResult& r, Check& c) {
                        const std::string which = "handle " + std::to_string(handle) + " closed: ";
                        c.Equal(r.status, 0, which + "ERRORLEVEL");
                        if (handle == 1)
                          c.Equal(r.out, "", which + "standard output");
                        else
                          c.Equal(Canonical(b, r.out, c), Lines(dos_suite::kSampleEcho) + UsageScreen(b) + texts::Frame(),
                                  which + "standard output");
                        c.True(r.screen.Find(b.summary_all) >= 0, which + "no summary on the screen\n" + r.screen.Dump());
                      }});
  }
  AddTrials(cases, std::string(b.program) + ": FAULT.COM: a parent that closed handle 0, 1 or 2, on a DOS strict about read-only handles",
            [](Setup& s) { Standard(s); }, trials, Where::kBoth, "");
  cases.back().check = [inner = cases.back().check](const Outcome& o, Check& c) {
    inner(o, c);
    c.Equal(Read(o, "REQUEST.LST"), Lines(dos_suite::kSampleDirs), "REQUEST.LST");
    c.Equal(Read(o, "TWO.LST"), Lines(dos_suite::kSampleDirs), "TWO.LST");
  };
}

// The area file is only read: a read-only FILECFG.PRO gives the same run
// as any other (under FAULT.COM H, which refuses to open a read-only file
// for writing, as DOS does and DOSBox's floppy images do not).
void AddReadOnlyAreaFileCases(std::vector<Case>& cases, const Build& b) {
  cases.push_back(
      {std::string(b.program) + ": a read-only FILECFG.PRO is read as any other",
       [&b](Setup& s) {
         s.floppy = fat::MakeImage({{"FILECFG.PRO", EncodeAreaFile(dos_suite::kSampleAreas)}}, {"FILECFG.PRO"});
         s.env = {{"PB", "E:\\"}};
         s.runs = {RunOf(b, "/A=C:\\OUT.LST")};
         s.runs[0].program = "FAULT.COM";  // strict about read-only files
         s.runs[0].args = std::string("H 9 X:\\") + b.program + " " + s.runs[0].args;
       },
       [&b](const Outcome& o, Check& c) {
         ExpectRun(o.runs[0], 0, b, Lines(dos_suite::kSampleEcho) + UsageScreen(b) + texts::Frame(), c);
         c.Equal(Read(o, "OUT.LST"), Lines(dos_suite::kSampleDirs), "OUT.LST");
         const auto files = fat::ReadImage(o.floppy.value_or(std::string()));
         c.Equal(static_cast<long>(files.size()), 1, "files on E:");
       }});
}

// The run's temporary names taken by someone else as it asks for them
// (FAULT.COM T: the first N free ZAR names it creates or looks at): each
// taken name is left as it was, the run goes on under other names and is
// complete. Over the old list and backup (both kept aside) and with XOR's
// two lists.
struct TakenTarget {
  const char* label;
  const char* args;
  std::map<std::string, std::string> before, after;
};

void AddTakenNameCases(std::vector<Case>& cases, const Build& b) {
  const std::string old_list = "D:\\OLD\\\n";
  const std::map<std::string, std::string> area = {{"PB/FILECFG.PRO", EncodeAreaFile(dos_suite::kSampleAreas)}};
  std::vector<TakenTarget> targets = {
      {"plain list over an old list and backup", "",
       {{"REQUEST.LST", old_list}, {"WORK/REQUEST.BAK", "older\n"}},
       {{"REQUEST.LST", Lines(dos_suite::kSampleDirs)}, {"WORK/REQUEST.BAK", old_list}}},
      {"/A=\\OUT.LST, no old list", "/A=\\OUT.LST", {}, {{"OUT.LST", Lines(dos_suite::kSampleDirs)}}},
  };
  for (TakenTarget& target : targets) {
    target.before.insert(area.begin(), area.end());
    target.after.insert(area.begin(), area.end());
  }
  for (const TakenTarget& target : targets) {
    for (const int taken : {1, 2, 3, 5, 8}) {
      cases.push_back(
          {std::string(b.program) + ": FAULT.COM: " + target.label + ", the first " + std::to_string(taken) +
               " temporary names taken",
           [&b, target, taken](Setup& s) {
             Standard(s);
             s.files = target.before;
             Run run = RunOf(b);
             run.program = "FAULT.COM";
             run.args = "T " + std::to_string(taken) + " X:\\" + b.program + (*target.args ? " " : "") + target.args;
             s.runs = {run};
           },
           [target, taken](const Outcome& o, Check& c) {
             c.Equal(o.runs[0].status, 0, "ERRORLEVEL");
             auto found = FilesBelow(o.c_dir);
             int taken_found = 0;
             for (auto it = found.begin(); it != found.end();) {
               const std::string leaf = std::filesystem::path(it->first).filename().string();
               if (leaf.compare(0, 3, "ZAR") == 0) {
                 c.Equal(it->second, "TAKEN", it->first + " (a taken name)");
                 ++taken_found;
                 it = found.erase(it);
               } else {
                 ++it;
               }
             }
             c.Equal(taken_found, taken, "taken names left as they were");
             if (found != target.after)
               c.Fail("files after the run:\n" + Listed(found) + "expected:\n" + Listed(target.after));
             for (const auto& [name, bytes] : target.after)
               if (found.count(name) != 0) c.Equal(found.at(name), bytes, name);
           },
           Where::kBoth, ""});
    }
  }
}

// Names an earlier run left (a reset in the middle of it): with the tick
// count held (FAULT.COM T 0) the program's names are known: its counter
// starts at 12340h and goes up by one a name. Every other number is taken
// for both kinds, beside the lists and the backup, so that each name the
// program picks is first found taken; those files stay as they were.
void AddLeftoverNameCases(std::vector<Case>& cases, const Build& b) {
  for (const TakenTarget& target : {TakenTarget{"plain list over an old list and backup", "",
                                                {{"REQUEST.LST", "D:\\OLD\\\n"}, {"WORK/REQUEST.BAK", "older\n"}},
                                                {{"REQUEST.LST", Lines(dos_suite::kSampleDirs)},
                                                 {"WORK/REQUEST.BAK", "D:\\OLD\\\n"}}}}) {
    std::map<std::string, std::string> before = target.before, after = target.after;
    before["PB/FILECFG.PRO"] = after["PB/FILECFG.PRO"] = EncodeAreaFile(dos_suite::kSampleAreas);
    for (const char* dir : {"", "WORK/"})
      for (const char* extension : {"$$$", "OLD"})
        for (int j = 0; j < 32; j += 2) {
          char leaf[16];
          std::snprintf(leaf, sizeof leaf, "ZAR%05X.%s", 0x12340 + j, extension);
          const std::string name = std::string(dir) + leaf;
          before[name] = after[name] = "LEFT " + name + "\n";
        }
    cases.push_back({std::string(b.program) + ": FAULT.COM: " + target.label + ", the first temporary names left by an earlier run",
                     [&b, before](Setup& s) {
                       Standard(s);
                       s.files = before;
                       Run run = RunOf(b);
                       run.program = "FAULT.COM";
                       run.args = "T 0 X:\\" + std::string(b.program);
                       s.runs = {run};
                     },
                     [after](const Outcome& o, Check& c) {
                       c.Equal(o.runs[0].status, 0, "ERRORLEVEL");
                       const auto found = FilesBelow(o.c_dir);
                       if (found != after) c.Fail("files after the run:\n" + Listed(found) + "expected:\n" + Listed(after));
                       for (const auto& [name, bytes] : after)
                         if (found.count(name) != 0) c.Equal(found.at(name), bytes, name);
                     },
                     Where::kBoth, ""});
  }
}

// The command tail split as a model of DOS programs' rule: blanks and tabs
// separate, a double quote starts or ends a run in which they are kept and
// is itself dropped, everything else is kept, at most 127 characters.
std::vector<std::string> SplitModel(const std::string& tail) {
  std::vector<std::string> out;
  std::size_t at = 0;
  const std::string text = tail.substr(0, 127);
  while (true) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at >= text.size()) break;
    std::string argument;
    bool quoted = false;
    while (at < text.size() && (quoted || (text[at] != ' ' && text[at] != '\t'))) {
      if (text[at] == '"')
        quoted = !quoted;
      else
        argument += text[at];
      ++at;
    }
    out.push_back(argument);
  }
  return out;
}

void AddTailCases(std::vector<Case>& cases) {
  std::vector<std::string> tails = {
      "",
      " ",
      "\t",
      "one",
      "one\ttwo  three\t\t four \t",
      "\"two  words\" \"\" x\"y z\"w \"\"\"",
      "\"open to the end\t ",
      "a\"\"b \"\" \"\"\"\" c\\\"d",
      "C:\\DIR\\ \"C:\\A B\\\" /A=E:\\X.LST\t/N=5",
  };
  // A full tail of 60 one-letter arguments, and 110 bytes without a blank.
  std::string letters;
  for (int i = 0; i < 60; ++i) letters += std::string(1, static_cast<char>('a' + i % 26)) + (i < 59 ? " " : "");
  tails.push_back(letters);
  tails.push_back(std::string(110, 'q') + "\t\"r s\"");
  std::string every;
  for (int c = 0x21; c < 0x7F; ++c) every += static_cast<char>(c);
  tails.push_back(every.substr(0, 94));
  std::vector<Trial> trials;
  for (const std::string& tail : tails) {
    Run run = RttestRun("ARGS" + (tail.empty() ? std::string() : " " + tail));
    run.launcher = true;
    std::string expected;
    const std::vector<std::string> arguments = SplitModel(" ARGS" + (tail.empty() ? std::string() : " " + tail));
    for (std::size_t i = 1; i < arguments.size(); ++i) expected += "[" + arguments[i] + "]\r\n";
    expected += "end\r\n";
    const int count = static_cast<int>(arguments.size()) - 1;
    trials.push_back({run, [tail, expected, count](const RunResult& r, Check& c) {
                        c.Equal(r.out, expected, "arguments of \"" + tail + "\"");
                        c.Equal(r.status, count < 16 ? count : 16, "argument count of \"" + tail + "\"");
                      }});
  }
  AddTrials(cases, "RTTEST.COM: the command tail split into arguments, byte for byte from the parent", nullptr,
            trials, Where::kDosboxOnly, "the runtime is the same on every DOS");
}

// What a program finds at PSP:80h when its parent hands `raw` over (the
// length byte, the text, maybe a CR): DOS copies the first 128 bytes. The
// text it reads: as many bytes as the length byte says, at most 127, up to
// the first CR.
std::string TailSeen(const std::string& raw) {
  const std::string psp = raw.substr(0, 128);
  const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(psp[0]), 127);
  const std::string text = psp.substr(1, length);
  return text.substr(0, text.find('\r'));
}

// " ARGS" and words of ten letters ("aaaaaaaaa0 bbbbbbbbb1 ...") up to
// `size` bytes, so that where it was cut shows in the last argument.
std::string TailText(std::size_t size) {
  std::string text = " ARGS";
  for (int word = 0; text.size() < size; ++word) {
    std::string next = " " + std::string(9, static_cast<char>('a' + word % 26)) + std::to_string(word % 10);
    text += next;
  }
  return text.substr(0, size);
}

std::string ExpectedArguments(const std::string& text, int& count) {
  const std::vector<std::string> arguments = SplitModel(text);
  std::string expected;
  for (std::size_t i = 1; i < arguments.size(); ++i) expected += "[" + arguments[i] + "]\r\n";
  count = static_cast<int>(arguments.size()) - 1;
  return expected + "end\r\n";
}

// The tail at the PSP's limit: 126 bytes and a CR fill it; a parent that
// hands over 127 or 128 bytes (the length byte says so, no room is left
// for the CR) or no CR at all, or a CR before the length's end. Each DOS
// copies the first 128 bytes; the program reads at most 127, up to a CR.
void AddTailLimitCases(std::vector<Case>& cases) {
  struct Tail {
    const char* label;
    std::string raw;
  };
  const std::string text127 = TailText(127), text128 = TailText(128), text126 = TailText(126);
  std::string cut = text127;
  cut[100] = '\r';
  const std::vector<Tail> tails = {
      {"125 bytes and a CR", std::string(1, '\x7d') + TailText(125) + "\r"},
      {"126 bytes and a CR", std::string(1, '\x7e') + text126 + "\r"},
      {"126 bytes and no CR", std::string(1, '\x7e') + text126 + "Z"},
      {"127 bytes, then a CR", std::string(1, '\x7f') + text127 + "\r"},
      {"128 bytes, then a CR", std::string(1, '\x80') + text128 + "\r"},
      {"a length byte of 255 over 127 bytes", std::string(1, '\xff') + text127 + "\r"},
      {"127 bytes with a CR at byte 100", std::string(1, '\x7f') + cut + "\r"},
      {"a length byte of 40 over 126 bytes", std::string(1, '\x28') + text126 + "\r"},
  };
  std::vector<Trial> trials;
  for (const Tail& tail : tails) {
    Run run = RttestRun("");
    run.launcher = true;
    run.raw_tail = tail.raw;
    int count = 0;
    const std::string expected = ExpectedArguments(TailSeen(tail.raw), count);
    const std::string label = tail.label;
    trials.push_back({run, [label, expected, count](const RunResult& r, Check& c) {
                        c.Equal(r.out, expected, "arguments of a tail of " + label);
                        c.Equal(r.status, count < 16 ? count : 16, "argument count of a tail of " + label);
                      }});
  }
  AddTrials(cases, "RTTEST.COM: command tails at the PSP's 128 bytes, byte for byte from the parent", nullptr,
            trials, Where::kBoth, "");

  // A command line typed into a batch file: the shell makes the tail. What
  // the program sees is all that was typed or, past the PSP's room, its
  // first 126 or 127 bytes, split as the model splits them; FreeCOM instead
  // refuses a line whose tail is past its own limit ("Line too long") and
  // runs nothing.
  static const std::size_t kTyped[] = {120, 122, 123, 124, 125, 126, 127, 128, 140};
  cases.push_back(
      {"RTTEST.COM: command tails typed in a batch file, up to and past the PSP's room",
       [](Setup& s) {
         for (const std::size_t size : kTyped) s.runs.push_back(RttestRun(TailText(size).substr(1)));
       },
       [](const Outcome& o, Check& c) {
         for (std::size_t i = 0; i < std::size(kTyped); ++i) {
           const std::size_t size = kTyped[i];
           const std::string text = TailText(size), which = "a typed tail of " + std::to_string(size) + " bytes";
           const std::string& out = o.runs[i].out;
           if (out.empty() && o.backend == dos_harness::Backend::kFreedos) {
             std::printf("  %s: the shell refused the line\n", which.c_str());
             continue;
           }
           int count = 0;
           std::size_t kept = std::min<std::size_t>(size, 127);
           while (kept > 0 && out != ExpectedArguments(text.substr(0, kept), count)) --kept;
           if (out != ExpectedArguments(text.substr(0, kept), count)) {
             c.Fail(which + ": the arguments are no start of it:\n" + out);
             continue;
           }
           c.True(kept == size || (size > 126 && kept >= 126), which + ": " + std::to_string(kept) + " bytes arrive");
           std::printf("  %s: the program sees %zu\n", which.c_str(), kept);
         }
       }});
}

void AddRuntimeCases(std::vector<Case>& cases) {
  AddTailCases(cases);
  AddTailLimitCases(cases);
  AddExitCases(cases);
  AddConsoleCases(cases);
  for (const Build* build : kBuilds) AddErrorCases(cases, *build);
  for (const Build* build : kBuilds) AddShortWriteCases(cases, *build);
  for (const Build* build : kBuilds) AddBackupDateCases(cases, *build);
  for (const Build* build : kBuilds) AddClosedHandleCases(cases, *build);
  for (const Build* build : kBuilds) AddReadOnlyAreaFileCases(cases, *build);
  for (const Build* build : kBuilds) AddTakenNameCases(cases, *build);
  for (const Build* build : kBuilds) AddLeftoverNameCases(cases, *build);
}

const dos_harness::Registration kRegistration(AddRuntimeCases);

}  // namespace
