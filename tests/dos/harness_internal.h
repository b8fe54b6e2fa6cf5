#ifndef ZARLO_TESTS_DOS_HARNESS_INTERNAL_H_
#define ZARLO_TESTS_DOS_HARNESS_INTERNAL_H_

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "dos_harness.h"

// What the harness's two machines share: the case's batch, its files and
// results, and the tools the harness starts (each described where it is
// defined, in dos_harness.cc). DOSBox and the run of the cases are in
// dos_harness.cc, FreeDOS under qemu in freedos_machine.cc.
namespace dos_harness {
namespace detail {

constexpr int kScreenBytes = 80 * 25 * 2;

std::string CaseName(std::size_t index);

std::string BatchText(const std::vector<std::string>& lines);

void Put16(std::string& bytes, std::size_t at, unsigned value);

// Where a backend keeps the programs and the harness's files, as DOS sees
// them, and the batch lines around a case.
struct Layout {
  std::string programs;  // "X:\\"
  std::string results;   // "Y:\\"
  bool dosbox = true;
};

std::string CaseBatch(std::size_t index, const Setup& setup, const Layout& layout,
                      const std::string& c_dir, const std::string& f_dir, const std::string& image,
                      std::map<std::string, std::string>& extra);

std::vector<std::string> ToolEnvironment(const std::string& home);

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& log, int stdin_fd = -1, int stdout_fd = -1,
            const std::string& cwd = std::string());

int Wait(pid_t pid);

void Tool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& log);

void WriteTree(const Setup& setup, const std::string& dir);

void ReadResults(const std::string& y, std::size_t index, std::size_t runs, Outcome& outcome);

// The chosen cases on FreeDOS under qemu, one boot each, `options.instances`
// boots at once; `bin` holds the programs, `root` the machines' files.
void RunFreedos(const std::vector<Case>& cases, const std::vector<std::size_t>& chosen,
                const Options& options, const std::string& root, const std::string& bin,
                std::vector<Outcome>& outcomes);

}  // namespace detail
}  // namespace dos_harness

#endif  // ZARLO_TESTS_DOS_HARNESS_INTERNAL_H_
