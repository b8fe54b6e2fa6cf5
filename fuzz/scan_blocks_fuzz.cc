// Fuzzes the whole scan with block sizes and the console kind taken from the
// input: the first bytes pick the target, the console kind, the limit, the
// read block and the size of each write block (from the smallest a block may
// be); the rest is FILECFG.PRO.
//
// Each block is exactly its size in memory, so AddressSanitizer sees any
// record read or byte written past its end. The output is compared with the
// tests' model of the lists and the echo (tests/list_model.h).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "area_scan.h"
#include "fuzz_check.h"
#include "list_model.h"
#include "memory_file.h"
#include "test_hooks.h"

namespace {

constexpr std::size_t kRecord = 266;
constexpr std::size_t kHeader = 12;
constexpr std::size_t kSmallestBlock = 240;

// An output block of a chosen size, in memory of exactly that size.
struct SizedOut {
  MemoryFile file;
  std::unique_ptr<char[]> memory;
  OutputBlock block;
  explicit SizedOut(std::size_t size) : memory(new char[size]) {
    FUZZ_CHECK(file.fd >= 0);
    OpenOutputIn(block, file.fd, memory.get(), size);
  }
  std::string Text() {
    FUZZ_CHECK(block.Flush());
    return file.Text();
  }
};

std::size_t BlockSize(const std::uint8_t* bytes) {
  return kSmallestBlock + ((bytes[0] | bytes[1] << 8) % 4096u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  static const struct {
    host::StdoutKind kind;
    model::Shown shown;
  } kKinds[] = {{host::StdoutKind::kRedirected, model::Shown::kBytes},
                {host::StdoutKind::kUtf8Terminal, model::Shown::kUtf8},
                {host::StdoutKind::kTerminal, model::Shown::kAscii},
                {host::StdoutKind::kCp437Terminal, model::Shown::kBytes}};
  // Plain, JFreq, JFreq /D, XOR, XOR on one stream.
  static const struct {
    std::int16_t request;
    bool levels, one_stream;
    model::Target model;
  } kTargets[] = {{kTargetPlain, false, false, model::Target::kPlain},
                  {kTargetJfreq, false, false, model::Target::kJfreq},
                  {kTargetJfreq, true, false, model::Target::kJfreq},
                  {kTargetXor, false, false, model::Target::kXor},
                  {kTargetXor, false, true, model::Target::kXor}};
  const auto& target = kTargets[data[0] % 5];
  const auto& kind = kKinds[data[1] % 4];
  RunSettings settings;
  settings.request = target.request;
  settings.nivel_jfreq = target.levels ? 1 : 0;
  settings.nivel = static_cast<std::uint16_t>(data[2] | data[3] << 8);
  const std::size_t read_bytes = static_cast<std::size_t>(data[4] | data[5] << 8);
  const std::uint8_t* file = data + kHeader;
  const std::size_t file_size = size - kHeader;

  MemoryFile input;
  FUZZ_CHECK(input.fd >= 0);
  if (file_size > 0)
    FUZZ_CHECK(::write(input.fd, file, file_size) == static_cast<ssize_t>(file_size));
  ::lseek(input.fd, 0, SEEK_SET);
  SizedOut list(BlockSize(data + 6)), second(BlockSize(data + 8)), echo(BlockSize(data + 10));
  const bool one_stream = target.one_stream;

  ScanStreams streams;
  streams.fp1 = input.fd;
  streams.fp1_final = static_cast<std::int64_t>(file_size);
  streams.fp2 = &list.block;
  streams.fp3 = one_stream ? &list.block : &second.block;
  streams.echo = &echo.block;
  streams.echo_kind = kind.kind;
  // The read block too is exactly its size, when the input chose one.
  std::unique_ptr<area_file[]> read_block;
  if (read_bytes != 0)
    read_block.reset(new area_file[read_bytes / kRecord > 0 ? read_bytes / kRecord : 1]);
  const ScanResult result = ScanAreasInBlock(streams, settings, read_bytes, read_block.get());

  const model::Expected want =
      model::Expect(std::string(reinterpret_cast<const char*>(file), file_size),
                    {target.model, settings.nivel, target.levels}, kind.shown);
  FUZZ_CHECK(result.records == want.records);
  FUZZ_CHECK(result.listed == want.listed);
  FUZZ_CHECK(!result.read_failed);
  FUZZ_CHECK(echo.Text() == want.echo);
  FUZZ_CHECK(list.Text() == (one_stream ? want.all : want.main));
  FUZZ_CHECK(second.Text() == (one_stream ? std::string() : want.second));
  return 0;
}
