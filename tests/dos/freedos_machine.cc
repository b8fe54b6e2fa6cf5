#include "harness_internal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "fat_image.h"
#include "test_util.h"

namespace dos_harness {
namespace detail {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// FreeDOS under qemu.

constexpr std::size_t kSector = 512;
constexpr unsigned kHeads = 16, kTrackSectors = 63;
constexpr std::size_t kPartitionStart = 63;  // sectors
constexpr unsigned kDiskCylinders = 40;      // 20 MB: FAT16 with 2 KB clusters

std::string Chs(std::size_t lba) {
  std::size_t cylinder = lba / (kHeads * kTrackSectors);
  const std::size_t head = (lba / kTrackSectors) % kHeads, sector = lba % kTrackSectors + 1;
  if (cylinder > 1023) cylinder = 1023;
  return std::string{static_cast<char>(head), static_cast<char>(((cylinder >> 2) & 0xC0) | sector),
                     static_cast<char>(cylinder & 0xFF)};
}

// A hard-disk image of `cylinders`, with an MBR whose one primary partition
// starts at sector 63 and holds `partition` (or the rest of the disk, to be
// formatted, when it is empty).
void WriteDisk(const std::string& path, unsigned cylinders, const std::string& partition,
               unsigned char type) {
  const std::size_t total = std::size_t{cylinders} * kHeads * kTrackSectors;
  const std::size_t size = partition.empty() ? total - kPartitionStart : partition.size() / kSector;
  std::string mbr(kSector, '\0');
  std::string entry = std::string(1, '\x80') + Chs(kPartitionStart) + static_cast<char>(type) +
                      Chs(kPartitionStart + size - 1) + std::string(8, '\0');
  for (int i = 0; i < 4; ++i) {
    entry[8 + i] = static_cast<char>((kPartitionStart >> (8 * i)) & 0xFF);
    entry[12 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  }
  mbr.replace(446, 16, entry);
  Put16(mbr, 510, 0xAA55);
  std::string bytes = mbr;
  bytes.resize(kPartitionStart * kSector, '\0');
  bytes += partition;
  WriteFile(path, bytes);
  if (::truncate(path.c_str(), static_cast<off_t>(total * kSector)) != 0)
    throw std::runtime_error("cannot size " + path);
}

std::string Partition(const std::string& image) { return image + "@@" + std::to_string(kPartitionStart * kSector); }

// A formatted FAT16 disk holding the files below `tree`.
void MakeFatDisk(const std::string& path, const std::string& tree, const std::vector<std::string>& env,
                 const std::string& log) {
  WriteDisk(path, kDiskCylinders, std::string(), 0x06);
  Tool({"mformat", "-i", Partition(path), "-h", "16", "-s", "63", "-t", std::to_string(kDiskCylinders),
        "-H", "63", "-c", "4", "::"},
       env, log);
  std::vector<std::string> copy = {"mcopy", "-s", "-m", "-i", Partition(path)};
  for (const std::string& name : Entries(tree)) copy.push_back(tree + "/" + name);
  if (copy.size() == 5) return;
  copy.push_back("::/");
  Tool(copy, env, log);
}

// Every file and directory of a disk, into `tree`. An empty disk has
// nothing to copy, which mcopy reports as a failure: only the copy's
// result counts, through the checks.
void ReadFatDisk(const std::string& path, const std::string& tree, const std::vector<std::string>& env,
                 const std::string& log) {
  fs::create_directories(tree);
  Wait(Spawn({"mcopy", "-s", "-m", "-n", "-i", Partition(path), "::*", tree + "/"}, env, log));
}

// The qemu monitor on the process's standard input and output.
class Monitor {
 public:
  Monitor(int to_qemu, int from_qemu) : to_(to_qemu), from_(from_qemu) {}
  // Sends a command and waits for the next prompt (or `timeout_ms`).
  bool Command(const std::string& line, int timeout_ms = 2000) {
    const std::string text = line + "\n";
    if (::write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
    return Prompt(timeout_ms);
  }
  bool Prompt(int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const std::size_t at = buffer_.find("(qemu) ");
      if (at != std::string::npos) {
        buffer_.erase(0, at + 7);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      struct pollfd fd = {from_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(from_, chunk, sizeof chunk);
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  int to_, from_;
  std::string buffer_;
};

// DOS asking the user something, a batch that waits for an answer, or a
// shell that has stopped the machine (a Ctrl-C that reached FreeCOM itself).
constexpr char kBatchQuestion[] = "Terminate batch";
const char* const kPrompts[] = {"Abort, Retry", kBatchQuestion, "Insert diskette", "Press any key",
                                "System halted"};

struct BootResult {
  int wait_status = 0;
  bool timed_out = false;
  std::string prompt;             // the row of a question DOS asked
  Screen last_screen;             // the screen when the machine was last looked at
  std::vector<bool> ctrl_c_sent;  // per run
  std::vector<bool> ctrl_c_late;  // per run: the key reached the shell
};

// Boots qemu with `argv`, watching the screen: presses Ctrl-C at the runs'
// texts in order and stops the machine when DOS asks a question. After a
// press the next run's text counts only once the screen has been seen
// without the last one (each run starts on a cleared screen), so that one
// text on the screen is never a reason for two presses.
BootResult Boot(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::string& log, const std::string& dir,
                const std::vector<Run>& runs, int timeout_seconds) {
  // The monitor reads the size and the name as one expression: a name with
  // a '/' would be a division, so the screens go to names in qemu's own
  // directory, a new one each time: a prompt missed once makes the replies
  // come one command late, and the newest whole file is the screen anyway.
  unsigned screens = 0;
  const auto screen_name = [](unsigned n) { return "screen" + std::to_string(n) + ".bin"; };
  BootResult result;
  result.ctrl_c_sent.assign(runs.size(), false);
  result.ctrl_c_late.assign(runs.size(), false);
  int to_qemu[2], from_qemu[2];
  if (::pipe2(to_qemu, O_CLOEXEC) != 0 || ::pipe2(from_qemu, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  const pid_t pid = Spawn(argv, env, log, to_qemu[0], from_qemu[1], dir);
  ::close(to_qemu[0]);
  ::close(from_qemu[1]);
  Monitor monitor(to_qemu[1], from_qemu[0]);
  monitor.Prompt(10000);
  std::size_t trigger = 0;
  while (trigger < runs.size() && runs[trigger].ctrl_c_on.empty()) ++trigger;
  std::string pressed_at;  // the text of the last press, until it is gone
  std::size_t last_pressed = runs.size();
  bool answered = false;  // the shell's question after a late key, answered
  bool skipped_wait = false;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      result.wait_status = status;
      break;
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(timeout_seconds)) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      result.wait_status = Wait(pid);
      break;
    }
    Screen screen;
    monitor.Command("pmemsave 0xb8000 " + std::to_string(kScreenBytes) + " " + screen_name(screens++));
    for (unsigned n = screens; n-- > 0 && n + 3 > screens;) {
      const std::string file = dir + "/" + screen_name(n);
      screen.cells = ReadFile(file);
      if (screen.cells.size() != kScreenBytes) continue;
      for (unsigned old = n; old-- > 0 && old + 8 > n;) ::unlink((dir + "/" + screen_name(old)).c_str());
      break;
    }
    if (screen.cells.size() != kScreenBytes) screen.cells.clear();
    if (!screen.cells.empty()) result.last_screen = screen;
    // The kernel waits two seconds for F5 or F8 before CONFIG.SYS; any other
    // key ends the wait (it reads the key, so none is left behind).
    if (!skipped_wait && screen.Find("Press F8 to trace") >= 0) {
      monitor.Command("sendkey spc");
      skipped_wait = true;
    }
    // A key that came after the run had ended reaches the shell, which asks
    // whether to end the batch: answered "No" once per press, and recorded.
    if (screen.Find(kBatchQuestion) < 0) {
      answered = false;
    } else if (!answered && last_pressed < runs.size() && !result.ctrl_c_late[last_pressed]) {
      monitor.Command("sendkey n");
      result.ctrl_c_late[last_pressed] = true;
      answered = true;
    }
    for (const char* prompt : kPrompts) {
      if (answered && std::strcmp(prompt, kBatchQuestion) == 0) continue;
      const int row = screen.Find(prompt);
      if (row >= 0 && result.prompt.empty()) result.prompt = screen.Row(row) + "\n" + screen.Dump();
    }
    if (!result.prompt.empty()) {
      ::kill(pid, SIGKILL);
      result.wait_status = Wait(pid);
      break;
    }
    if (!pressed_at.empty() && screen.cells.size() == kScreenBytes && screen.Find(pressed_at) < 0)
      pressed_at.clear();
    if (pressed_at.empty() && trigger < runs.size() && screen.Find(runs[trigger].ctrl_c_on) >= 0) {
      monitor.Command("sendkey ctrl-c");
      result.ctrl_c_sent[trigger] = true;
      pressed_at = runs[trigger].ctrl_c_on;
      last_pressed = trigger;
      do ++trigger;
      while (trigger < runs.size() && runs[trigger].ctrl_c_on.empty());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ::close(to_qemu[1]);
  ::close(from_qemu[0]);
  return result;
}

struct FreedosRun {
  const Options& options;
  std::string root, boot_image, bin;
  std::vector<std::string> env;
};

// One case, one boot: the disks, the machine, the results read back.
// Runs one case's batch on a machine of its own. False when the machine
// itself failed: it neither powered off at the batch's end nor stopped at
// a question DOS asked (it hung, or qemu died).
bool RunOnFreedos(const FreedosRun& machine, std::size_t index, const Setup& setup, Outcome& outcome) {
  const std::string dir = machine.root + "/fd/" + CaseName(index);
  const std::string log = dir + "/log";
  fs::create_directories(dir);
  WriteFile(log, "");
  WriteFile(dir + "/com1.out", "");

  WriteTree(setup, dir + "/c");
  WriteFile(dir + "/c/RUN.BAT", BatchText({"@echo off", "D:\\" + CaseName(index) + ".BAT"}));
  MakeFatDisk(dir + "/c.img", dir + "/c", machine.env, log);

  const std::string y = dir + "/d";
  fs::create_directories(y);
  for (const std::string& name : Entries(machine.bin)) fs::copy_file(machine.bin + "/" + name, y + "/" + name);
  std::map<std::string, std::string> extra;
  const Layout layout{"D:\\", "D:\\", false};
  WriteFile(y + "/" + CaseName(index) + ".BAT", CaseBatch(index, setup, layout, "", "", "", extra));
  for (const auto& [name, bytes] : extra) WriteFile(y + "/" + name, bytes);
  MakeFatDisk(dir + "/d.img", y, machine.env, log);

  // E: and F: keep their letters: E: is there whenever F: is.
  std::vector<std::string> argv = {
      machine.options.qemu, "-display", "none", "-m", "16", "-no-reboot", "-boot", "a", "-net", "none",
      "-rtc", "base=utc", "-serial", "file:" + dir + "/com1.out", "-parallel", "none", "-monitor", "stdio",
      "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
      "-drive", "file=" + machine.boot_image + ",format=raw,if=floppy,index=0,readonly=on",
      "-drive", "if=floppy,index=1",
      "-drive", "file=" + dir + "/c.img,format=raw,if=virtio",
      "-drive", "file=" + dir + "/d.img,format=raw,if=virtio"};
  if (setup.floppy || setup.drive_f) {
    WriteDisk(dir + "/e.img", 1, setup.floppy ? *setup.floppy : fat::MakeImage({}), 0x01);
    argv.insert(argv.end(), {"-drive", "file=" + dir + "/e.img,format=raw,if=virtio"});
  }
  if (setup.drive_f) {
    const Setup f_setup = [&] {
      Setup s;
      s.files = *setup.drive_f;
      s.cwd.clear();
      return s;
    }();
    WriteTree(f_setup, dir + "/f");
    MakeFatDisk(dir + "/f.img", dir + "/f", machine.env, log);
    argv.insert(argv.end(), {"-drive", "file=" + dir + "/f.img,format=raw,if=virtio" +
                                           std::string(setup.drive_f_cdrom ? ",readonly=on" : "")});
  }

  const BootResult boot =
      Boot(argv, machine.env, log, dir, setup.runs, machine.options.timeout_seconds);

  const std::string results = dir + "/results";
  ReadFatDisk(dir + "/d.img", results, machine.env, log);
  ReadResults(results, index, setup.runs.size(), outcome);
  for (std::size_t run = 0; run < outcome.runs.size(); ++run) {
    outcome.runs[run].ctrl_c_sent = boot.ctrl_c_sent[run];
    outcome.runs[run].ctrl_c_after_end = boot.ctrl_c_late[run];
  }
  outcome.c_dir = dir + "/after_c";
  ReadFatDisk(dir + "/c.img", outcome.c_dir, machine.env, log);
  if (setup.floppy) {
    const std::string disk = ReadFile(dir + "/e.img");
    outcome.floppy = disk.substr(kPartitionStart * kSector, setup.floppy->size());
  }
  if (setup.drive_f) {
    outcome.f_dir = dir + "/after_f";
    ReadFatDisk(dir + "/f.img", outcome.f_dir, machine.env, log);
  }
  outcome.serial = ReadFile(dir + "/com1.out");
  outcome.log = ReadFile(log);
  // The disks are read back: a thousand cases would otherwise keep a
  // thousand sets of them until the end (ZARLO_DOS_KEEP keeps them).
  if (const char* keep = std::getenv("ZARLO_DOS_KEEP"); keep == nullptr || *keep == '\0') {
    std::error_code ignored;
    for (const char* disk : {"c.img", "d.img", "e.img", "f.img"}) fs::remove(dir + "/" + disk, ignored);
    fs::remove_all(y, ignored);
  }
  if (!boot.prompt.empty()) {
    outcome.log += "\nDOS waited for an answer: " + boot.prompt;
    return true;
  }
  if (boot.timed_out) {
    outcome.log += "\nthe boot did not end within " + std::to_string(machine.options.timeout_seconds) +
                   " s; the screen then:\n" + boot.last_screen.Dump();
    return false;
  }
  if (!WIFEXITED(boot.wait_status) || WEXITSTATUS(boot.wait_status) != 1) {
    outcome.log += "\nqemu ended with wait status " + std::to_string(boot.wait_status) +
                   " (1 after the batch's power-off)";
    return false;
  }
  return true;
}

}  // namespace

void RunFreedos(const std::vector<Case>& cases, const std::vector<std::size_t>& chosen,
                const Options& options, const std::string& root, const std::string& bin,
                std::vector<Outcome>& outcomes) {
  FreedosRun machine{options, root, root + "/boot.img", bin, ToolEnvironment(root + "/home")};
  const std::string log = root + "/tools.log";
  const std::string& image = options.freedos_image;
  if (image.size() > 3 && image.compare(image.size() - 3, 3, ".gz") == 0) {
    const int out = ::open(machine.boot_image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int status = Wait(Spawn({"gzip", "-dc", image}, machine.env, log, -1, out));
    ::close(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      throw std::runtime_error("cannot unpack " + image + ": " + ReadFile(log));
  } else {
    fs::copy_file(image, machine.boot_image);
  }
  // The cases' set-ups are made here, one after the other, so that no
  // prepare function runs on two threads at once; the boots run on several.
  std::vector<Setup> setups(chosen.size());
  for (std::size_t at = 0; at < chosen.size(); ++at) {
    const Case& test = cases[chosen[at]];
    test.prepare(setups[at]);
    if (setups[at].runs.empty()) throw std::runtime_error(test.label + ": no run");
    if (setups[at].runs.size() > 9) throw std::runtime_error(test.label + ": too many runs");
  }
  std::atomic<std::size_t> next{0};
  std::mutex errors_lock;
  std::vector<std::string> errors;
  auto worker = [&] {
    for (;;) {
      const std::size_t at = next++;
      if (at >= chosen.size()) return;
      const std::size_t i = chosen[at];
      try {
        // A machine that failed (emulated time stalls when the host is
        // loaded) gets one more boot from fresh disks; a program that hangs
        // hangs there too, and a wrong result is never run again.
        if (!RunOnFreedos(machine, i, setups[at], outcomes[i])) {
          std::fprintf(stderr, "%s: the machine did not end its batch; booted once more\n",
                       cases[i].label.c_str());
          fs::remove_all(machine.root + "/fd/" + CaseName(i));
          const Backend backend = outcomes[i].backend;
          outcomes[i] = Outcome();
          outcomes[i].backend = backend;
          RunOnFreedos(machine, i, setups[at], outcomes[i]);
        }
      } catch (const std::exception& error) {
        const std::lock_guard<std::mutex> hold(errors_lock);
        errors.push_back(cases[i].label + ": " + error.what());
      }
    }
  };
  std::vector<std::thread> workers;
  for (int n = 0; n < std::max(1, options.instances); ++n) workers.emplace_back(worker);
  for (std::thread& thread : workers) thread.join();
  if (!errors.empty()) throw std::runtime_error(errors.front());
}

}  // namespace detail
}  // namespace dos_harness
