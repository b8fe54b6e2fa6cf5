// Fuzzes the whole scan with block sizes and the console kind taken from the
// input: the first bytes pick the target, the console kind, the limit, the
// read block and the size of each write block (from the smallest a block may
// be); the rest is FILECFG.PRO.
//
// Each block is exactly its size in memory, so AddressSanitizer sees any
// record read or byte written past its end. The output is compared with a model of the
// record layout and the list formats written here; names for a UTF-8
// terminal are encoded here from the code point of each byte's glyph.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "area_scan.h"
#include "cp437.h"
#include "fuzz_check.h"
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

std::string Field(const std::uint8_t* record, std::size_t offset) {
  std::size_t length = 0;
  while (length < 80 && record[offset + length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(record + offset), length);
}

void PutUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

std::string Shown(const std::string& name, host::StdoutKind kind) {
  std::string shown;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (kind == host::StdoutKind::kUtf8Terminal)
      PutUtf8(cp437::kToUnicode[b], shown);
    else if (kind == host::StdoutKind::kTerminal)
      shown += (b >= 0x20 && b < 0x7f) ? c : '?';
    else
      shown += c;
  }
  return shown;
}

std::size_t BlockSize(const std::uint8_t* bytes) {
  return kSmallestBlock + ((bytes[0] | bytes[1] << 8) % 4096u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  static const host::StdoutKind kKinds[] = {
      host::StdoutKind::kRedirected, host::StdoutKind::kUtf8Terminal,
      host::StdoutKind::kTerminal, host::StdoutKind::kCp437Terminal};
  const int target = data[0] % 5;  // plain, JFreq, JFreq /D, XOR, XOR on one stream
  const host::StdoutKind kind = kKinds[data[1] % 4];
  RunSettings settings;
  settings.request = target == 0 ? kTargetPlain : target <= 2 ? kTargetJfreq : kTargetXor;
  settings.nivel_jfreq = target == 2 ? 1 : 0;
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
  const bool one_stream = target == 4;

  ScanStreams streams;
  streams.fp1 = input.fd;
  streams.fp1_final = static_cast<std::int64_t>(file_size);
  streams.fp2 = &list.block;
  streams.fp3 = one_stream ? &list.block : &second.block;
  streams.echo = &echo.block;
  streams.echo_kind = kind;
  // The read block too is exactly its size, when the input chose one.
  std::unique_ptr<area_file[]> read_block;
  if (read_bytes != 0)
    read_block.reset(new area_file[read_bytes / kRecord > 0 ? read_bytes / kRecord : 1]);
  const ScanResult result = ScanAreasInBlock(streams, settings, read_bytes, read_block.get());

  std::string want_list, want_second, want_echo;
  std::int64_t listed = 0;
  for (std::size_t at = 0; at + kRecord <= file_size; at += kRecord) {
    const std::uint8_t* record = file + at;
    const unsigned level = record[240] | record[241] << 8;
    if (record[0] == 0 || level >= settings.nivel) continue;
    ++listed;
    want_echo += Shown(Field(record, 0), kind) + "\n";
    if (settings.request == kTargetJfreq) {
      want_list += Field(record, 160) + "  " + Field(record, 80) + "  " +
                   std::to_string(settings.nivel_jfreq ? level : 0) + "\n";
    } else {
      ((settings.request == kTargetXor && record[246] != 0 && !one_stream) ? want_second : want_list) +=
          Field(record, 160) + "\n";
    }
  }
  FUZZ_CHECK(result.records == static_cast<std::int64_t>(file_size / kRecord));
  FUZZ_CHECK(result.listed == listed);
  FUZZ_CHECK(!result.read_failed);
  FUZZ_CHECK(echo.Text() == want_echo);
  FUZZ_CHECK(list.Text() == want_list);
  FUZZ_CHECK(second.Text() == want_second);
  return 0;
}
